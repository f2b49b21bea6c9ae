// Sound through Qt Multimedia: tones as PCM through an audio sink, sound
// files through a sound effect.  A machine without an audio output stays
// silent; the device is looked up on first use.
#pragma once

#include <memory>

#include "platform/audio/Sound.h"

class QSoundEffect;

class CQtSoundOutput : public ISoundOutput {
 public:
  CQtSoundOutput();
  ~CQtSoundOutput() override;
  // Blocks until the tones have ended (for their length also when silent).
  void PlayTones(const std::vector<Tone>& tones) override;
  void PlayFileAsync(const std::string& path) override;
  void StopFile() override;
  // True while a sound file plays.
  bool IsPlayingFile() const;

 private:
  std::unique_ptr<QSoundEffect> m_effect;
};
