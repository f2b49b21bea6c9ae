// The Qt sound output on a machine without an audio device (as in CI): the
// tones take their time in silence, files are silent, and nothing is shown.
#include "platform/audio/ui/QtSoundOutput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <fstream>

#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

TEST(QtSoundOutput, PlaysToTheEndAndStaysSilentWithoutADevice) {
  static int argc = 1;
  static char name[] = "sound_test";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ScriptedUi ui;  // any box fails the test
  CQtSoundOutput sound;
  const std::vector<Tone> tones = {{220, 100}, {110, 100}};
  QElapsedTimer clock;
  clock.start();
  sound.PlayTones(tones);
  // Blocks for the tones' length, with a device or without.
  EXPECT_GE(clock.elapsed(), TonesDurationMs(tones) - 5);

  TempDir dir("sx-sound");
  const std::string wav = (dir / "Logo1.wav").string();
  std::ofstream(wav, std::ios::binary) << "RIFF";
  for (const std::string& path : {std::string(), (dir / "missing.wav").string(), wav}) {
    sound.PlayFileAsync(path);
    if (QMediaDevices::audioOutputs().isEmpty() || path != wav) {
      EXPECT_FALSE(sound.IsPlayingFile()) << path;
    }
    sound.StopFile();
    EXPECT_FALSE(sound.IsPlayingFile());
  }
}

}  // namespace
