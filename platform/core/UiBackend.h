// The one interface through which headless code reaches the user.
// The workbench installs a Qt backend; tests install a scripted one.  With
// none installed, a silent backend answers every question neutrally.
#pragma once

#include <string>

// Message-box types and answers, numbered as the stored option values and
// callers expect.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
};

enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

class UiBackend {
 public:
  virtual ~UiBackend() = default;

  // A standard message box; returns the ID* of the button pressed, or 0 when
  // the box could not be shown.
  virtual int MessageBox(const std::string& caption, unsigned type, const std::string& text) = 0;

  // The question dialog (Yes, No, Ok with an edit field, Esc).  Returns 1 with
  // `answer` set to "y", "n" or the typed text (Ok on an empty field gives
  // "y"); 0 when cancelled (answer untouched); -1 when it cannot be shown.
  virtual int Question(const std::string& text, std::string& answer) = 0;

  // The yes/no dialog: only Yes and No close it.  Returns 1 with answer "y"
  // or "n"; -1 when it cannot be shown.
  virtual int YesNo(const std::string& text, std::string& answer) = 0;

  // A notice shown for `ms` milliseconds; returns when it has closed.
  virtual void Flash(int ms, const std::string& text) = 0;

  // Pane 1 of the status bar.
  virtual void StatusText(const std::string& text) = 0;

  // Position of progress bar `barId` (154 upper, 155 lower), 0 to 1000.
  virtual void Progress(int barId, int thousandths) = 0;

  // Trace texts for the developer console.
  virtual void Trace(const std::string& text) = 0;

  // The bell.
  virtual void Beep() {}

  // Ends the program after the user confirmed an abort; tests replace it.
  virtual void ExitProgram(int code);
};

// Shows nothing and answers No to every question (OK to a box that has
// only OK): for work that nobody asked to see.
class MutedUiBackend : public UiBackend {
 public:
  int MessageBox(const std::string& caption, unsigned type, const std::string& text) override;
  int Question(const std::string& text, std::string& answer) override;
  int YesNo(const std::string& text, std::string& answer) override;
  void Flash(int, const std::string&) override {}
  void StatusText(const std::string&) override {}
  void Progress(int, int) override {}
  void Trace(const std::string&) override {}
};

// The backend in force (never null).
UiBackend& Ui();

// Installs a backend (null restores the silent one); returns the previous.
UiBackend* SetUiBackend(UiBackend* backend);
