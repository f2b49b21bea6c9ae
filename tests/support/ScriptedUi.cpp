/*
 * Replaces the program's UI backend with one that answers from two queues, one for message boxes
 * and one shared by questions and yes/no prompts. Each prompt is recorded in m_shown before its
 * queue is consulted, so the record exists even when no answer was queued. Unanswered boxes are
 * kept as indices into m_shown and judged only in the destructor, which first puts the previous
 * backend back.
 */
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>

ScriptedUi::ScriptedUi() : m_previous(SetUiBackend(this)) {}

ScriptedUi::~ScriptedUi() {
  SetUiBackend(m_previous);
  if (m_lenient) return;
  // m_nSeen counts records from the front: with three records and m_nSeen 1, an unanswered box at
  // index 0 passes and one at index 2 fails.
  for (size_t i : m_unanswered)
    if (i >= m_nSeen && i < m_shown.size())
      ADD_FAILURE() << "unexpected message box [" << m_shown[i].caption << "] " << m_shown[i].text;
}

void ScriptedUi::Clear() {
  // What the test clears it has dealt with.
  m_unanswered.clear();
  // Must restart with m_shown, or new boxes at low indices would count as seen. Queued answers,
  // beeps and the exit code survive.
  m_nSeen = 0;
  m_shown.clear();
  m_status.clear();
  m_progress.clear();
  m_traces.clear();
}

namespace {
std::vector<std::string> TextsOf(const std::vector<ScriptedUi::Shown>& shown, std::initializer_list<const char*> kinds) {
  std::vector<std::string> out;
  for (const auto& s : shown)
    for (const char* k : kinds)
      if (s.kind == k) out.push_back(s.text);
  return out;
}
}  // namespace

std::vector<std::string> ScriptedUi::Flashes() const { return TextsOf(m_shown, {"flash"}); }
std::vector<std::string> ScriptedUi::Boxes() const {
  // Flashes() and Questions() leave this mark alone.
  m_nSeen = m_shown.size();
  return TextsOf(m_shown, {"box"});
}
std::vector<std::string> ScriptedUi::Questions() const { return TextsOf(m_shown, {"question", "yesno"}); }

int ScriptedUi::MessageBox(const std::string& caption, unsigned type, const std::string& text) {
  m_shown.push_back({"box", caption, text, type, 0});
  if (!m_boxAnswers.empty()) {
    const BoxAnswer answer = m_boxAnswers.front();
    m_boxAnswers.pop_front();
    if (!answer.part.empty() && text.find(answer.part) == std::string::npos)
      ADD_FAILURE() << "message box [" << caption << "] " << text << " where one with \"" << answer.part
                    << "\" was expected";
    return answer.id;
  }
  // Fails the test unless the test looks at it later (see the header).
  m_unanswered.push_back(m_shown.size() - 1);
  // The mask drops icon and other flag bits, so an OK box with an icon still gets IDOK.
  return (type & MB_TYPEMASK) == MB_OK ? IDOK : 0;
}

int ScriptedUi::Question(const std::string& text, std::string& answer) {
  m_shown.push_back({"question", "Question", text, 0, 0});
  if (m_questionAnswers.empty()) {
    if (!m_lenient) ADD_FAILURE() << "unexpected question: " << text;
    return 0;
  }
  std::string a = m_questionAnswers.front();
  m_questionAnswers.pop_front();
  // On cancel, the caller's `answer` stays untouched.
  if (a == kCancel) return 0;
  answer = a.empty() ? "y" : a;
  return 1;
}

int ScriptedUi::YesNo(const std::string& text, std::string& answer) {
  m_shown.push_back({"yesno", "Question", text, 0, 0});
  if (m_questionAnswers.empty()) {
    if (!m_lenient) ADD_FAILURE() << "unexpected yes/no question: " << text;
    answer = "n";
    return 1;
  }
  std::string a = m_questionAnswers.front();
  m_questionAnswers.pop_front();
  // Only a leading lowercase "y" means yes; kCancel becomes "n".
  answer = (!a.empty() && a[0] == 'y') ? "y" : "n";
  return 1;
}

void ScriptedUi::Flash(int ms, const std::string& text) {
  m_shown.push_back({"flash", "Flash", text, 0, ms});
  if (m_onFlash) m_onFlash(text);
}
