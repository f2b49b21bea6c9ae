// Message helpers: every report, question and notice of the system goes
// through these.  They format printf-style (never pass data as the format),
// block until answered, and dispatch to the installed UiBackend.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/core/UiBackend.h"

#define SX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// Texts are cut to these sizes (bytes, without the terminator).
constexpr size_t kMessageTextLimit = 1023;
constexpr size_t kAnswerTextLimit = 255;
constexpr size_t kFlashTextLimit = 251;

// The exit code of a program ended by a confirmed abort.
constexpr int kUserAbortExitCode = 1;

// A standard message box.  A Cancel or Abort answer first asks "Do you REALLY
// want to ABORT the program?"; Yes ends the program (non-zero exit), No
// returns IDNO.  Never returns IDCANCEL or IDABORT; 0 when the box could not
// be shown.
int PrMessageBox(const char* caption, unsigned type, const char* format, ...) SX_PRINTF(3, 4);

// A question answered with one character: 'y' (Yes, or Ok on an empty
// field), 'n' (No), the first typed character; 0 when cancelled or when the
// dialog cannot be shown.
int PrGetch(const char* format, ...) SX_PRINTF(1, 2);

// A question answered with a line (at most 255 bytes); Yes, Ok on an empty
// field and a typed "y" give the empty string, No gives "n", a cancelled
// question "".
std::string PrGetString(const char* format, ...) SX_PRINTF(1, 2);

// A question with only Yes and No: 'y' or 'n'; 0 when it cannot be shown.
int PrYesNo(const char* format, ...) SX_PRINTF(1, 2);

// A notice shown for `ms` milliseconds (blocking).  Texts of 250 bytes or
// more first raise the question "Err" and are cut to 251 bytes.
void FlashMessage(int ms, const char* format, ...) SX_PRINTF(2, 3);

// The Abort/Retry/Ignore box for a failed file operation: "Error in "
// followed by the formatted text, captioned "Application Level Error #%d
// <%s>" with the last system error code and its name.  True for Retry; Abort
// and Ignore give up (they never end the program).
bool AskRetryOnError(const char* format, ...) SX_PRINTF(1, 2);

// The name the retry box gives a code: the symbolic name of the common file
// errors, else a hint to look the code up.
std::string RetryBoxErrorName(int code);

// Status pane 1, the two progress bars (154 upper, 155 lower; 0 to 1000)
// and trace texts.
void SetStatusBarText(const std::string& text);
void SetProgressBar(int barId, int thousandths);
void TraceText(const char* format, ...) SX_PRINTF(1, 2);

// Formats like vsnprintf into at most 1023 bytes.
std::string FormatMessageText(const char* format, va_list args) SX_PRINTF(1, 0);
std::string FormatMessageTextF(const char* format, ...) SX_PRINTF(1, 2);

// Cuts `text` to at most `limit` bytes, never inside a UTF-8 sequence.
void CutText(std::string& text, size_t limit);

// The problems of reading one file (or of one operation) are told within a
// budget: while a MessageBudget lives, the first `shown` plain boxes (OK
// only) and notices are shown as usual and the rest are held; the same
// notice repeated at once is shown once.  When the budget ends, one box
// says how many more problems `what` had and offers to show them one by
// one, each with the offer to stop.  Questions are always asked.  Budgets
// nest: the outermost one counts for all.
constexpr int kShownProblemsPerFile = 5;
class MessageBudget {
 public:
  explicit MessageBudget(std::string what, int shown = kShownProblemsPerFile);
  ~MessageBudget();
  MessageBudget(const MessageBudget&) = delete;
  MessageBudget& operator=(const MessageBudget&) = delete;

  // False when the budget is spent: the message is held instead.
  bool Admit(const std::string& caption, const std::string& text);
  // False for a notice just like the last one.
  bool AdmitNotice(const std::string& text);
  // Any other message ends a run of equal notices.
  void Interrupt() { m_lastNotice.clear(); }
  int HeldCount() const { return static_cast<int>(m_held.size()); }

 private:
  struct Held {
    std::string caption;
    std::string text;
  };
  std::string m_what;
  int m_shown;
  int m_nShown = 0;
  std::vector<Held> m_held;
  std::string m_lastNotice;
};

// The outermost budget in force, or null.
MessageBudget* ActiveMessageBudget();

// --- Module state shared with the dialog backends ---

// The text of the last box or question, and the answer of the last question
// that was answered (kept from one question to the next, for display; a
// cancelled question leaves it as it was but never returns it).
const std::string& LastMessageText();
const std::string& LastAnswerText();

// Where the question dialog and the yes/no dialog were last moved to, in
// screen pixels; unplaced dialogs are centred over the owner.  Kept for the
// life of the process.
struct DialogPosition {
  bool placed = false;
  int x = 0;
  int y = 0;
};
DialogPosition& QuestionDialogPosition();
DialogPosition& YesNoDialogPosition();

// The library dialogs open at this moment, innermost last: a question asked
// while one of them is open is owned by the innermost.  At most 8 windows are
// kept; deeper levels are counted but not kept, so pushes and pops stay
// balanced.
constexpr int kDialogStackEntries = 8;
class DialogNesting {
 public:
  explicit DialogNesting(void* window);
  ~DialogNesting();
  DialogNesting(const DialogNesting&) = delete;
  DialogNesting& operator=(const DialogNesting&) = delete;
};
int DialogNestingDepth();
void* InnermostDialogWindow();  // null when none is kept

// Back to the state at start-up (tests).
void ResetMessageState();
