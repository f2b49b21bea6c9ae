/*
 * Turns tone lists into 16-bit samples and holds the one process-wide output pointer, falling back
 * to a silent output while none is installed.
 */
#include "platform/audio/Sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

int TonesDurationMs(const std::vector<Tone>& tones) {
  int ms = 0;
  for (const Tone& tone : tones) ms += std::max(0, tone.ms);
  return ms;
}

std::vector<int16_t> SynthesiseTones(const std::vector<Tone>& tones, int sampleRate, double amplitude) {
  std::vector<int16_t> samples;
  if (sampleRate <= 0) return samples;
  const double peak = std::clamp(amplitude, 0.0, 1.0) * 32767.0;
  // One millisecond in samples, 44 at 44100 Hz; the floor of 1 keeps the division by ramp valid
  // for rates under 1000.
  const size_t ramp = std::max<size_t>(1, static_cast<size_t>(sampleRate / 1000));
  for (const Tone& tone : tones) {
    const size_t n = static_cast<size_t>(std::llround(std::max(0, tone.ms) * static_cast<double>(sampleRate) / 1000.0));
    // A frequency above half the rate cannot be represented, so the tone becomes silence of equal
    // length and later tones keep their place.
    if (tone.hz <= 0 || tone.hz * 2 > sampleRate) {
      samples.insert(samples.end(), n, 0);
      continue;
    }
    const double step = 2.0 * M_PI * tone.hz / sampleRate;
    for (size_t i = 0; i < n; ++i) {
      const size_t edge = std::min(i, n - 1 - i);
      const double gain = edge < ramp ? static_cast<double>(edge) / ramp : 1.0;
      samples.push_back(static_cast<int16_t>(std::lround(peak * gain * std::sin(step * static_cast<double>(i)))));
    }
  }
  return samples;
}

void CSilentSoundOutput::PlayTones(const std::vector<Tone>& tones) {
  std::this_thread::sleep_for(std::chrono::milliseconds(TonesDurationMs(tones)));
}

namespace {
ISoundOutput*& Current() {
  static ISoundOutput* current = nullptr;
  return current;
}
}  // namespace

ISoundOutput& SoundOutput() {
  static CSilentSoundOutput silent;
  return Current() ? *Current() : silent;
}

// Only the pointer is stored: the caller keeps ownership, and the output must live for as long as
// it is installed.
ISoundOutput* SetSoundOutput(ISoundOutput* output) {
  ISoundOutput* previous = Current();
  Current() = output;
  return previous;
}
