// The workbench's user interface for the message helpers: real dialogs and
// message boxes owned by the message owner window (the main frame).  Status
// text, progress, trace and beep go to hooks that the shell sets.
#pragma once

#include <functional>
#include <string>

#include "platform/core/UiBackend.h"

class QWidget;

// The owner of every box and dialog of the library (null: centred on the
// screen).  The shell sets it to the main frame once that exists.
void SetMessageOwnerWindow(QWidget* owner);
QWidget* MessageOwnerWindow();

class QtUiBackend : public UiBackend {
 public:
  // Installs itself as the backend in force; the destructor restores the
  // previous one.
  QtUiBackend();
  ~QtUiBackend() override;
  QtUiBackend(const QtUiBackend&) = delete;
  QtUiBackend& operator=(const QtUiBackend&) = delete;

  int MessageBox(const std::string& caption, unsigned type, const std::string& text) override;
  int Question(const std::string& text, std::string& answer) override;
  int YesNo(const std::string& text, std::string& answer) override;
  void Flash(int ms, const std::string& text) override;
  void StatusText(const std::string& text) override;
  void Progress(int barId, int thousandths) override;
  void Trace(const std::string& text) override;
  void Beep() override;

  // Set by the shell; unset hooks do nothing (beep: the display's bell;
  // trace: stderr when SX_TRACE is set).
  std::function<void(const std::string&)> onStatusText;
  std::function<void(int barId, int thousandths)> onProgress;
  std::function<void(const std::string&)> onTrace;
  std::function<void()> onBeep;

 private:
  UiBackend* m_previous;
};
