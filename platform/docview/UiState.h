// Application-wide user-interface state that headless code consults: the
// wait cursor shown during long operations (compile, import, rescue save)
// and whether a modal dialog or a popup menu is in front (animations skip
// their frames then).  The Qt side installs a backend that shows the
// cursor and asks the toolkit; without one only the counts below are kept.
#pragma once

class CUiStateBackend {
 public:
  virtual ~CUiStateBackend() = default;
  // The wait cursor goes on (first CWaitCursor) and off (last one gone).
  virtual void ShowWaitCursor(bool on) = 0;
  // True while a modal dialog, a message box or a popup menu is open.
  virtual bool IsModalActive() const = 0;
};

// Installs a backend (null: none); returns the previous one.
CUiStateBackend* SetUiStateBackend(CUiStateBackend* backend);
CUiStateBackend* GetUiStateBackend();

// The wait cursor while the object lives; objects nest.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  // Shows the cursor again after a dialog replaced it.
  void Restore();
};
// Number of live CWaitCursor objects.
int WaitCursorDepth();

// Marks the program modal while the object lives (code that runs a loop of
// its own; tests).
class CModalScope {
 public:
  CModalScope();
  ~CModalScope();
  CModalScope(const CModalScope&) = delete;
  CModalScope& operator=(const CModalScope&) = delete;
};

// True while a modal dialog or popup is open, or a CModalScope lives.
bool IsModalStateActive();
