// A scripted user interface for tests: questions take queued answers (an
// unexpected question fails the test), notices and texts are recorded, and
// nothing ever sleeps.  Installs itself for its lifetime.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/core/UiBackend.h"

class ScriptedUi : public UiBackend {
 public:
  ScriptedUi();
  ~ScriptedUi() override;

  // Queue the answers, consumed in order by whichever question comes next.
  // Message boxes take an ID* code; questions take "y", "n", a typed text,
  // or kCancel.
  void AnswerBox(int id) { m_boxAnswers.push_back(id); }
  void Answer(const std::string& text) { m_questionAnswers.push_back(text); }
  static constexpr const char* kCancel = "\x1b";

  struct Shown {
    std::string kind;  // "box", "question", "yesno", "flash"
    std::string caption;
    std::string text;
    unsigned type = 0;
    int ms = 0;
  };
  const std::vector<Shown>& Shown_() const { return m_shown; }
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

  // When set, unexpected questions are answered neutrally instead of
  // failing the test (boxes: IDOK for MB_OK, else 0).
  void SetLenient(bool lenient) { m_lenient = lenient; }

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
  std::deque<int> m_boxAnswers;
  std::deque<std::string> m_questionAnswers;
  std::vector<Shown> m_shown;
  std::vector<std::string> m_status;
  std::vector<std::pair<int, int>> m_progress;
  std::vector<std::string> m_traces;
  int m_exitCode = -1;
  int m_beeps = 0;
};
