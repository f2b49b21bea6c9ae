// The program's sound: tone sequences synthesised as PCM and played to their
// end, and sound files played in the background.  The output is one
// process-wide object; the default is silent (tones still take their time),
// the Qt program installs one that plays through the audio device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Tone {
  int hz;  // 0 for a pause
  int ms;
};

// Total length of the tones in milliseconds.
int TonesDurationMs(const std::vector<Tone>& tones);

// Signed 16-bit mono samples of the tones at `sampleRate`: each tone a sine
// of its frequency starting at phase 0, with ramps of a millisecond at both
// ends against clicks; pauses (and tones of no frequency) are silence.  Each
// tone takes exactly round(ms * rate / 1000) samples.
std::vector<int16_t> SynthesiseTones(const std::vector<Tone>& tones, int sampleRate, double amplitude = 0.3);

class ISoundOutput {
 public:
  virtual ~ISoundOutput() = default;
  // Plays the tones and returns once they have ended.
  virtual void PlayTones(const std::vector<Tone>& tones) = 0;
  // Starts the sound file and returns at once; a missing or unreadable file
  // is silent.
  virtual void PlayFileAsync(const std::string& path) = 0;
  // Stops a sound file that is still playing; nothing when none is.
  virtual void StopFile() = 0;
};

// The current output.
ISoundOutput& SoundOutput();
// Installs `output` (nullptr restores the silent default) and returns the
// one installed before (nullptr for the default).
ISoundOutput* SetSoundOutput(ISoundOutput* output);

// The silent output: PlayTones sleeps for the tones' length, files are
// ignored.
class CSilentSoundOutput : public ISoundOutput {
 public:
  void PlayTones(const std::vector<Tone>& tones) override;
  void PlayFileAsync(const std::string&) override {}
  void StopFile() override {}
};
