#include "util/Messages.h"

#include <cstdio>

namespace {
constexpr size_t kMessageBytes = 1024;
constexpr size_t kFlashBytes = 252;
}  // namespace

std::string FormatMessageText(const char* format, va_list args) {
  char buf[kMessageBytes];
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  if (n < 0) return {};
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

std::string FormatMessageTextF(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = FormatMessageText(format, ap);
  va_end(ap);
  return s;
}

#define SX_FORMAT_ARGS(text, format)   \
  va_list ap_;                         \
  va_start(ap_, format);               \
  std::string text = FormatMessageText(format, ap_); \
  va_end(ap_)

int PrMessageBox(const char* caption, unsigned type, const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  const int answer = Ui().MessageBox(caption ? caption : "", type, text);
  if (answer != IDCANCEL && answer != IDABORT) return answer;
  const int confirm = Ui().MessageBox("Attention", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                                      "Do you REALLY want to ABORT the program?");
  if (confirm == IDYES) Ui().ExitProgram(1);
  return IDNO;
}

int PrGetch(const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  std::string answer;
  const int r = Ui().Question(text, answer);
  if (r == -1) Ui().MessageBox("You shouldn't continue", MB_OK, "Error during PrGetch");
  if (r != 1 || answer.empty()) return 0;
  return static_cast<signed char>(answer[0]);
}

std::string PrGetString(const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  std::string answer;
  if (Ui().Question(text, answer) != 1) return {};
  if (answer == "y") answer.clear();
  if (answer.size() > 255) answer.resize(255);
  return answer;
}

int PrYesNo(const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  std::string answer;
  if (Ui().YesNo(text, answer) != 1 || answer.empty()) return 'n';
  return answer[0] == 'y' ? 'y' : 'n';
}

void FlashMessage(int ms, const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  if (text.size() >= kFlashBytes - 2) text.resize(kFlashBytes - 3);  // the box holds 249 characters
  Ui().Flash(ms, text);
}

void SetStatusBarText(const std::string& text) { Ui().StatusText(text); }

void SetProgressBar(int barId, int thousandths) { Ui().Progress(barId, thousandths); }

void TraceText(const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  Ui().Trace(text);
}
