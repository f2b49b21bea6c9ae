// Rescue saves: on a timer every modified language of the workspace is
// saved into "RescueDir" under a name that rotates so that older copies
// survive at widening intervals (A every saving tick, B every 4th, C every
// 16th, D every 64th, E every 256th, each over four numbers).  The copy
// written last is named in "RescueDir/LastRescueFileName.txt", from which
// the workspace's "Add Last Rescued Language" puts it back in place.  A
// rescue copy is no real save: the language stays modified.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/docview/Timer.h"

class CLingWorkSpaceDoc;

inline constexpr const char* kRescueDir = "RescueDir";
inline constexpr const char* kLastRescueFile = "RescueDir/LastRescueFileName.txt";

struct RescueFileChoice {
  char letter;  // 'A' to 'E'
  int number;   // 0 to 3
  bool operator==(const RescueFileChoice&) const = default;
};
// The letter and number of rescue counter `counter`.
RescueFileChoice ChooseRescueFile(uint32_t counter);
// "RescueDir/Rescue<letter>_<number>_<language>.lng".
std::string RescueFileName(uint32_t counter, const std::string& language);
// The language name of a stored rescue path: "RescueDir", '/' or '\',
// "Rescue", A to E, '_', 0 to 3, '_', a plain file name, ".lng".  False for
// anything else.
bool ParseRescuePath(const std::string& stored, std::string& language);

// "LastRescueFileName.txt": an archive of one string.  Writing replaces the
// file atomically; both report nothing and return false on failure.
bool WriteLastRescueFile(const std::string& path, const std::string& rescuePath);
bool ReadLastRescueFile(const std::string& path, std::string& rescuePath);

// The rescue timer of a workspace and its restore command.
class CWorkspaceRescue {
 public:
  explicit CWorkspaceRescue(CLingWorkSpaceDoc& doc);

  // Starts (or restarts) the one-shot timer with the period of the options
  // (m_nSaveEveryNMinutes minutes); false when it cannot run.
  bool StartTimer();
  CTimer& Timer() { return m_timer; }

  // One tick.  A tick inside a running tick is ignored.  While the
  // application lock is held or an import runs it saves nothing and only
  // restarts the timer.  Otherwise, with time-based saving and auto-save on,
  // every modified language (last slot first) is saved to the rescue file
  // of the counter, between the start and the end beeps; the counter grows
  // when anything was saved.  The timer restarts.
  void OnRescueTimer();

  // "Add Last Rescued Language": copies the last rescue file into the
  // working directory (never over a file) and adds its language when no
  // slot has its name.  `onAdded(slot)` inserts the new slot's tree items.
  void RestoreLastRescued(const std::function<void(int slot)>& onAdded);

  uint32_t m_nRescueCounter = 1;

 private:
  CLingWorkSpaceDoc& m_doc;
  CTimer m_timer;
};

// Set while a rescue tick is handled.
extern bool s_bRescueSaveRunning;
