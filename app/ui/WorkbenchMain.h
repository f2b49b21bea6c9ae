// The whole run of the workbench, as main() makes it: start-up, the message
// loop, the end of a session from outside (signals, the session manager)
// and the shut-down that writes the options and the display settings while
// the windows still exist.
//
// SX_SCREENSHOT=<file.png> saves a picture of the main window after start-up
// (SX_SCREENSHOT_DELAY milliseconds later, default 1500) and closes it.
#pragma once

#include <functional>

class UiBackend;

struct WorkbenchRun {
  // The message helpers' user interface; null for the Qt dialogs.
  UiBackend* backend = nullptr;
  // Runs once, when the message loop has started.
  std::function<void()> started;
};

// The exit code: 0, 1 when start-up failed, 128 + a signal's number when
// a signal ended the run.
int RunWorkbench(int argc, char** argv, const WorkbenchRun& run = {});
