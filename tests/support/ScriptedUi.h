// A scripted user interface for tests: message boxes and questions take
// queued answers; every box, question, notice and text is recorded, and
// nothing ever sleeps.  Installs itself for its lifetime.
//
// A question that nothing was queued for fails the test at once.  A box is
// expected when an answer was queued for it (AnswerBox, ExpectBox) or when
// the test looked at it afterwards (Boxes(), Shown_() or Clear() after it
// was shown); any other box, an OK box too, fails the test when the
// ScriptedUi goes, so that spurious error boxes do not pass unnoticed.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/UiBackend.h"

class ScriptedUi : public UiBackend {
 public:
  ScriptedUi();
  ~ScriptedUi() override;

  // Queue the answers, consumed in order by whichever question comes next.
  // Message boxes take an ID* code; questions take "y", "n", a typed text,
  // or kCancel.
  void AnswerBox(int id) { m_boxAnswers.push_back({id, {}}); }
  // Expects a box whose text contains `part` (any text when empty) and
  // answers it with `id`; a box with another text fails the test.
  void ExpectBox(const std::string& part = {}, int id = IDOK) { m_boxAnswers.push_back({id, part}); }
  void Answer(const std::string& text) { m_questionAnswers.push_back(text); }
  static constexpr const char* kCancel = "\x1b";

  struct Shown {
    std::string kind;  // "box", "question", "yesno", "flash"
    std::string caption;
    std::string text;
    unsigned type = 0;
    int ms = 0;
  };
  const std::vector<Shown>& Shown_() const {
    m_nSeen = m_shown.size();
    return m_shown;
  }
  std::vector<std::string> Flashes() const;
  std::vector<std::string> Boxes() const;
  std::vector<std::string> Questions() const;  // questions and yes/no texts
  const std::vector<std::string>& StatusTexts() const { return m_status; }
  const std::vector<std::pair<int, int>>& ProgressValues() const { return m_progress; }
  const std::vector<std::string>& Traces() const { return m_traces; }
  int ExitCode() const { return m_exitCode; }  // -1 while the program was not ended
  int Beeps() const { return m_beeps; }
  bool AllAnswersUsed() const { return m_boxAnswers.empty() && m_questionAnswers.empty(); }
  void Clear();

  // When set, unexpected boxes and questions are answered neutrally instead
  // of failing the test (boxes: IDOK for MB_OK, else 0).
  void SetLenient(bool lenient) { m_lenient = lenient; }
  // Runs while a notice shows (after it is recorded), as the event loop of
  // the program's notice runs: a test lets its events arrive there.
  void SetFlashHook(std::function<void(const std::string&)> hook) { m_onFlash = std::move(hook); }

  int MessageBox(const std::string& caption, unsigned type, const std::string& text) override;
  int Question(const std::string& text, std::string& answer) override;
  int YesNo(const std::string& text, std::string& answer) override;
  void Flash(int ms, const std::string& text) override;
  void StatusText(const std::string& text) override { m_status.push_back(text); }
  void Progress(int barId, int value) override { m_progress.emplace_back(barId, value); }
  void Trace(const std::string& text) override { m_traces.push_back(text); }
  void Beep() override { ++m_beeps; }
  void ExitProgram(int code) override { m_exitCode = code; }

 private:
  UiBackend* m_previous;
  bool m_lenient = false;
  std::function<void(const std::string&)> m_onFlash;
  struct BoxAnswer {
    int id;
    std::string part;  // the text the box must contain
  };
  std::deque<BoxAnswer> m_boxAnswers;
  std::deque<std::string> m_questionAnswers;
  std::vector<Shown> m_shown;
  mutable size_t m_nSeen = 0;        // records the test has looked at
  std::vector<size_t> m_unanswered;  // boxes shown without a queued answer
  std::vector<std::string> m_status;
  std::vector<std::pair<int, int>> m_progress;
  std::vector<std::string> m_traces;
  int m_exitCode = -1;
  int m_beeps = 0;
};
