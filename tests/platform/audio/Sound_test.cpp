// Tone synthesis: each tone at its frequency (counted by zero crossings) and
// length, pauses silent, and the sound output that can be replaced.
#include "platform/audio/Sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Sign changes between strictly positive and strictly negative samples.
int ZeroCrossings(const std::vector<int16_t>& s, size_t from, size_t to) {
  int crossings = 0, last = 0;
  for (size_t i = from; i < to; ++i) {
    const int sign = (s[i] > 0) - (s[i] < 0);
    if (sign != 0 && last != 0 && sign != last) ++crossings;
    if (sign != 0) last = sign;
  }
  return crossings;
}

int Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int(s[i])));
  return peak;
}

TEST(ToneSynthesis, EachToneHasItsFrequencyAndLength) {
  struct Case {
    int hz, ms;
  } const cases[] = {{500, 50}, {1000, 50}, {1500, 50}, {220, 100}, {110, 100}};
  for (int rate : {44100, 48000, 22050}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.hz << " Hz, " << c.ms << " ms at " << rate);
      const std::vector<int16_t> s = SynthesiseTones({{c.hz, c.ms}}, rate);
      ASSERT_EQ(s.size(), size_t(std::lround(rate * c.ms / 1000.0)));
      const double seconds = c.ms / 1000.0;
      const double hz = (ZeroCrossings(s, 0, s.size()) + 1) / (2 * seconds);
      EXPECT_NEAR(hz, c.hz, c.hz * 0.01);
      EXPECT_NEAR(Peak(s, 0, s.size()), 0.3 * 32767, 0.01 * 32767);
      // Ramps at both ends: no click.
      EXPECT_EQ(s.front(), 0);
      EXPECT_LT(std::abs(int(s.back())), 0.3 * 32767 / 10);
    }
  }
}

TEST(ToneSynthesis, ASequenceKeepsItsRunsAndItsSilences) {
  // Three runs of three tones with pauses between them, as a rescue save
  // starts.
  std::vector<Tone> tones;
  for (int run = 0; run < 3; ++run) {
    for (int hz : {500, 1000, 1500}) tones.push_back({hz, 50});
    if (run < 2) tones.push_back({0, 150});
  }
  EXPECT_EQ(TonesDurationMs(tones), 9 * 50 + 2 * 150);
  const int rate = 44100;
  const std::vector<int16_t> s = SynthesiseTones(tones, rate);
  ASSERT_EQ(s.size(), size_t(rate) * TonesDurationMs(tones) / 1000);
  size_t at = 0;
  for (const Tone& tone : tones) {
    SCOPED_TRACE(testing::Message() << tone.hz << " Hz at sample " << at);
    const size_t n = size_t(rate) * tone.ms / 1000;
    if (tone.hz == 0) {
      EXPECT_EQ(Peak(s, at, at + n), 0);
    } else {
      EXPECT_NEAR((ZeroCrossings(s, at, at + n) + 1) / (2 * tone.ms / 1000.0), tone.hz, tone.hz * 0.01);
    }
    at += n;
  }
  // Nothing to sound: no frequency, or one the rate cannot carry, is
  // silence; no rate gives no samples.
  EXPECT_EQ(Peak(SynthesiseTones({{0, 20}, {30000, 20}}, rate), 0, size_t(rate) * 40 / 1000), 0);
  EXPECT_TRUE(SynthesiseTones({{500, 50}}, 0).empty());
  EXPECT_TRUE(SynthesiseTones({{500, -5}}, rate).empty());
}

TEST(SoundOutput, IsReplaceableAndSilentByDefault) {
  struct Recording : ISoundOutput {
    void PlayTones(const std::vector<Tone>& t) override { tones += int(t.size()); }
    void PlayFileAsync(const std::string& path) override { files.push_back(path); }
    void StopFile() override { ++stops; }
    int tones = 0, stops = 0;
    std::vector<std::string> files;
  } recording;
  ISoundOutput& silent = SoundOutput();
  EXPECT_NE(dynamic_cast<CSilentSoundOutput*>(&silent), nullptr);
  EXPECT_EQ(SetSoundOutput(&recording), nullptr);
  SoundOutput().PlayTones({{500, 50}, {0, 10}});
  SoundOutput().PlayFileAsync("Logo1.wav");
  SoundOutput().StopFile();
  EXPECT_EQ(recording.tones, 2);
  EXPECT_EQ(recording.files, std::vector<std::string>{"Logo1.wav"});
  EXPECT_EQ(recording.stops, 1);
  EXPECT_EQ(SetSoundOutput(nullptr), &recording);
  EXPECT_EQ(&SoundOutput(), &silent);
}

}  // namespace
