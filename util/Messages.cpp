/*
 * Formats messages, passes them to the UI backend and turns its answers into the return values
 * callers use. The variadic helpers format first; then an active MessageBudget may hold back a
 * plain box or a notice. Ordinary boxes and questions that go through leave their text in a shared
 * state, which the accessors expose. That state and the budget slot are function-local statics
 * used without a lock.
 */
#include "util/Messages.h"

#include <cstdio>

#include "platform/core/SystemError.h"

namespace {

constexpr size_t kRetryTextLimit = 511;
constexpr size_t kRetryCaptionLimit = 127;

struct MessageState {
  std::string messageText;
  std::string answerText;
  DialogPosition questionPos;
  DialogPosition yesNoPos;
  int depth = 0;
  void* stack[kDialogStackEntries] = {};
};

MessageState& State() {
  static MessageState state;
  return state;
}

MessageBudget*& BudgetSlot() {
  static MessageBudget* budget = nullptr;
  return budget;
}

// Ends a run of equal notices in the budget, if one is in force.
void InterruptBudget() {
  if (MessageBudget* b = ActiveMessageBudget()) b->Interrupt();
}

// Keeps an answer as the last answer text.
void KeepAnswer(std::string answer) {
  CutText(answer, kAnswerTextLimit);
  State().answerText = std::move(answer);
}

// Drops a multi-byte character that a cut left incomplete at the end.
void DropSplitCharacter(std::string& text) {
  size_t lead = text.size();
  // Steps back over at most three continuation bytes (10xxxxxx), the most a UTF-8 character has,
  // to reach its lead byte.
  for (int back = 0; back < 3 && lead > 0; ++back) {
    const auto c = static_cast<unsigned char>(text[lead - 1]);
    if ((c & 0xC0) != 0x80) break;
    --lead;
  }
  if (lead == 0) return;
  const auto c = static_cast<unsigned char>(text[lead - 1]);
  // The lead byte tells the full length. If the text ends in E2 82, need is 3 but only 2 bytes are
  // there, so both go; a complete E2 82 AC stays.
  const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (lead - 1 + need > text.size()) text.resize(lead - 1);
}

}  // namespace

void CutText(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  text.resize(limit);
  DropSplitCharacter(text);
}

std::string FormatMessageText(const char* format, va_list args) {
  if (!format) return {};
  char buf[kMessageTextLimit + 1];
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  if (n < 0) return {};
  // vsnprintf returns the length the full text would have had, so an n above the limit means that
  // buf holds only the first 1023 bytes.
  if (static_cast<size_t>(n) <= kMessageTextLimit) return std::string(buf, static_cast<size_t>(n));
  // Cut short by the formatter, maybe inside a character.
  std::string text(buf, kMessageTextLimit);
  DropSplitCharacter(text);
  return text;
}

std::string FormatMessageTextF(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = FormatMessageText(format, ap);
  va_end(ap);
  return s;
}

// A macro because va_start must run in the variadic function itself. It declares both text and
// ap_, so it fits once per scope.
#define SX_FORMAT_ARGS(text, format)                 \
  va_list ap_;                                       \
  va_start(ap_, format);                             \
  std::string text = FormatMessageText(format, ap_); \
  va_end(ap_)

int PrMessageBox(const char* caption, unsigned type, const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  if (MessageBudget* b = ActiveMessageBudget()) {
    b->Interrupt();
    // A held box counts as answered with OK. Boxes with other buttons skip Admit, as the caller
    // needs a real answer, and use up none of the budget.
    if ((type & MB_TYPEMASK) == MB_OK && !b->Admit(caption ? caption : "", text)) return IDOK;
  }
  State().messageText = text;
  const int answer = Ui().MessageBox(caption ? caption : "", type, text);
  if (answer != IDCANCEL && answer != IDABORT) return answer;
  const int confirm = Ui().MessageBox("Attention", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                                      "Do you REALLY want to ABORT the program?");
  if (confirm == IDYES) Ui().ExitProgram(kUserAbortExitCode);
  return IDNO;
}

int PrGetch(const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  InterruptBudget();
  State().messageText = text;
  std::string answer;
  const int r = Ui().Question(text, answer);
  if (r == -1) {
    Ui().MessageBox("You shouldn't continue", MB_OK, "Error during PrGetch");
    return 0;
  }
  if (r != 1) return 0;
  // Ok on an empty field counts as y. This also keeps answerText[0] from being the terminator,
  // which would read as a cancelled question.
  KeepAnswer(answer.empty() ? "y" : answer);
  // Bytes from 0x80 up come back negative.
  return static_cast<signed char>(State().answerText[0]);
}

std::string PrGetString(const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  InterruptBudget();
  State().messageText = text;
  std::string answer;
  if (Ui().Question(text, answer) != 1) return {};
  KeepAnswer(answer.empty() || answer == "y" ? std::string() : answer);
  return State().answerText;
}

int PrYesNo(const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  InterruptBudget();
  State().messageText = text;
  std::string answer;
  if (Ui().YesNo(text, answer) != 1 || answer.empty()) return 0;
  // Whatever doesn't begin with a small y counts as No.
  KeepAnswer(answer[0] == 'y' ? "y" : "n");
  return State().answerText[0];
}

void FlashMessage(int ms, const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  // The repeat test comes first, so a notice repeated at once neither uses up the budget nor gets
  // held.
  if (MessageBudget* b = ActiveMessageBudget(); b && (!b->AdmitNotice(text) || !b->Admit("Notice", text))) return;
  if (text.size() >= kFlashTextLimit - 1) PrGetch("Err");
  CutText(text, kFlashTextLimit);
  Ui().Flash(ms < 0 ? 0 : ms, text);
}

std::string RetryBoxErrorName(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BAD_PATHNAME:
      return SystemErrorName(code);
    default:
      return "Look up this rare error code in <search: Error codes> (2nd item): numerical listing";
  }
}

bool AskRetryOnError(const char* format, ...) {
  SX_FORMAT_ARGS(operation, format);
  InterruptBudget();
  std::string text = "Error in " + operation;
  CutText(text, kRetryTextLimit);
  const int code = GetLastSystemError();
  std::string caption = FormatMessageTextF("Application Level Error #%d <%s>", code, RetryBoxErrorName(code).c_str());
  CutText(caption, kRetryCaptionLimit);
  // Goes to the backend directly: through PrMessageBox an Abort would lead to the question about
  // ending the program.
  return Ui().MessageBox(caption, MB_ABORTRETRYIGNORE | MB_ICONWARNING, text) == IDRETRY;
}

void SetStatusBarText(const std::string& text) { Ui().StatusText(text); }

void SetProgressBar(int barId, int thousandths) { Ui().Progress(barId, thousandths); }

void TraceText(const char* format, ...) {
  SX_FORMAT_ARGS(text, format);
  Ui().Trace(text);
}

const std::string& LastMessageText() { return State().messageText; }
const std::string& LastAnswerText() { return State().answerText; }
DialogPosition& QuestionDialogPosition() { return State().questionPos; }
DialogPosition& YesNoDialogPosition() { return State().yesNoPos; }

DialogNesting::DialogNesting(void* window) {
  MessageState& s = State();
  if (s.depth < kDialogStackEntries) s.stack[s.depth] = window;
  ++s.depth;
}

DialogNesting::~DialogNesting() {
  MessageState& s = State();
  --s.depth;
  // After the decrement, depth is the index this level was pushed at. That holds only while the
  // objects end in reverse order of their creation.
  if (s.depth < kDialogStackEntries) s.stack[s.depth] = nullptr;
}

int DialogNestingDepth() { return State().depth; }

void* InnermostDialogWindow() {
  const MessageState& s = State();
  if (s.depth <= 0) return nullptr;
  // With 10 dialogs open this gives stack[7], the deepest one kept.
  return s.stack[(s.depth < kDialogStackEntries ? s.depth : kDialogStackEntries) - 1];
}

void ResetMessageState() {
  // depth and stack are left alone, because live DialogNesting objects still have to count them
  // down.
  MessageState& s = State();
  s.messageText.clear();
  s.answerText.clear();
  s.questionPos = {};
  s.yesNoPos = {};
}

// --- MessageBudget ---

MessageBudget::MessageBudget(std::string what, int shown) : m_what(std::move(what)), m_shown(shown) {
  // A nested budget finds the slot taken and stays out of force; messages go on counting against
  // the outer one.
  if (!BudgetSlot()) BudgetSlot() = this;
}

MessageBudget::~MessageBudget() {
  if (BudgetSlot() != this) return;
  // Cleared before any box is shown; otherwise PrMessageBox would offer the closing OK box to this
  // same spent budget, which would hold it instead of showing it.
  BudgetSlot() = nullptr;
  if (m_held.empty()) return;
  // A destructor is noexcept by default, so an exception leaving it would end the program.
  try {
    // After 12 plain boxes with 5 shown, n is 7; the boxes then count from 1 of 7 to 6 of 7, and
    // the last has only OK.
    const int n = HeldCount();
    // No is the default: a reflexive Enter must not walk through them all.
    if (PrMessageBox("Question", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                     "%d more problem%s in %s %s not shown.\n\nShow %s one by one?", n, n == 1 ? "" : "s",
                     m_what.c_str(), n == 1 ? "was" : "were", n == 1 ? "it" : "them") != IDYES)
      return;
    for (size_t i = 0; i < m_held.size(); ++i) {
      const Held& h = m_held[i];
      if (i + 1 == m_held.size()) {
        PrMessageBox(h.caption.c_str(), MB_OK | MB_ICONWARNING, "%s", h.text.c_str());
        break;
      }
      if (PrMessageBox(h.caption.c_str(), MB_YESNO | MB_ICONWARNING, "%s\n\n(%d of %d more) Show the next one?",
                       h.text.c_str(), int(i + 1), n) != IDYES)
        break;
    }
  } catch (...) {
    // A backend that fails while unwinding tells nothing more.
  }
}

bool MessageBudget::Admit(const std::string& caption, const std::string& text) {
  if (m_nShown < m_shown) {
    ++m_nShown;
    return true;
  }
  m_held.push_back({caption, text});
  return false;
}

bool MessageBudget::AdmitNotice(const std::string& text) {
  // An empty m_lastNotice means no run is in progress. Interrupt clears it, so the same notice
  // counts as new after another message.
  if (!m_lastNotice.empty() && text == m_lastNotice) return false;
  m_lastNotice = text;
  return true;
}

MessageBudget* ActiveMessageBudget() { return BudgetSlot(); }
