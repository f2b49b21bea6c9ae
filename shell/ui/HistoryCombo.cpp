/*
 * Keeps a most-recent-first list of texts and stores it as numbered profile values. LoadHistory
 * sets the section and prefix, and their presence switches AddString from a plain add to history
 * behaviour. SaveHistory and ClearHistory work on the same names, and DropSection forgets them.
 */
#include "shell/ui/HistoryCombo.h"

#include <QLineEdit>
#include <cctype>

#include "platform/docview/ProfileStore.h"
#include "shell/app/WorkbenchApp.h"
#include "platform/qt/QtText.h"

namespace {

// Strips either blanks only or all white space. A text of nothing else gives an empty string,
// because both ends meet at `e`. The cast matters, since std::isspace is undefined for negative
// char values.
std::string Trim(const std::string& s, bool anyWhiteSpace) {
  auto blank = [anyWhiteSpace](char c) { return anyWhiteSpace ? std::isspace(static_cast<unsigned char>(c)) != 0 : c == ' '; };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// ASCII case folding only, as every comparison of the workbench.
QString Folded(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c.unicode() < 128) c = QChar(static_cast<char16_t>(std::tolower(c.unicode())));
  return out;
}

}  // namespace

CHistoryCombo::CHistoryCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Stops QComboBox from adding the text itself on Enter, so entries come in through AddString
  // with its trimming and duplicate handling.
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(16);
}

CProfileStore& CHistoryCombo::Profile() const { return m_pProfile ? *m_pProfile : theApp.GetProfile(); }

std::string CHistoryCombo::CurrentTextKey() const {
  if (!m_strCurrentKey.empty()) return m_strCurrentKey;
  if (!m_strKeyPrefix.empty()) return m_strKeyPrefix;
  return "Last";
}

int CHistoryCombo::FindExact(const QString& text, int from) const {
  const QString folded = Folded(text);
  for (int i = std::max(0, from); i < count(); ++i)
    if (Folded(itemText(i)) == folded) return i;
  return -1;
}

int CHistoryCombo::AddString(const std::string& text) {
  if (m_strSection.empty() || m_strKeyPrefix.empty()) {
    const QString item = TextFromBytes(text);
    int at = count();
    // The `<=` steps past equal items, so a new one lands after them: "Apple" added to "apple",
    // "Berry" goes to index 1.
    if (m_bSorted) {
      const QString folded = Folded(item);
      at = 0;
      while (at < count() && Folded(itemText(at)) <= folded) ++at;
    }
    insertItem(at, item, -1);
    return at;
  }
  const QString item = TextFromBytes(Trim(text, false));
  insertItem(0, item, -1);
  // The new entry already sits at 0, so the search for its older twin starts at 1. The latest
  // spelling therefore wins: adding "noun" removes an earlier "Noun".
  if (const int old = FindExact(item, 1); old >= 0) removeItem(old);
  setCurrentIndex(0);
  return 0;
}

std::string CHistoryCombo::GetTrimmedText() const {
  return Trim(BytesFromText(isEditable() ? lineEdit()->text() : currentText()), true);
}

// Appends to what the box already holds, so loading twice without clearing lists the entries
// twice.
std::string CHistoryCombo::LoadHistory(const char* section, const char* keyPrefix, bool rememberCurrent,
                                       const char* currentKey) {
  if (!section || !*section || !keyPrefix) return {};
  m_strSection = section;
  m_strKeyPrefix = keyPrefix;
  m_bRememberCurrent = rememberCurrent ? 1 : 0;
  m_strCurrentKey = currentKey ? currentKey : "";
  CProfileStore& profile = Profile();
  for (int n = 0;; ++n) {
    const std::string value = profile.GetString(m_strSection, m_strKeyPrefix + std::to_string(n), "");
    if (value.empty()) break;
    insertItem(count(), TextFromBytes(value), -1);
  }
  if (!m_bRememberCurrent) return {};
  const std::string current = profile.GetString(m_strSection, CurrentTextKey(), "");
  if (!current.empty()) {
    // A match selects the list item, whose case may differ from the stored text; the return value
    // is the text as stored.
    if (const int match = FindExact(TextFromBytes(current), 0); match >= 0) setCurrentIndex(match);
    else if (isEditable()) lineEdit()->setText(TextFromBytes(current));
  }
  return current;
}

void CHistoryCombo::SaveHistory(bool addCurrentText) {
  if (m_strSection.empty()) return;
  // Read before AddString, which selects the trimmed entry and so replaces the edit text. The
  // remembered current text is to keep its outer blanks.
  const std::string edited = BytesFromText(isEditable() ? lineEdit()->text() : currentText());
  if (addCurrentText) {
    const std::string typed = Trim(edited, false);
    if (!typed.empty()) AddString(typed);
  }
  CProfileStore& profile = Profile();
  // With m_nMaxItems at 15, a list of 20 writes entries 0 to 15; the rest stay in the box only.
  const int n = std::min(count(), m_nMaxItems + 1);
  for (int i = 0; i < n; ++i) profile.WriteString(m_strSection, m_strKeyPrefix + std::to_string(i), BytesFromText(itemText(i)));
  if (m_bRememberCurrent) profile.WriteString(m_strSection, CurrentTextKey(), edited);
}

// Removing the saved values needs the section and prefix, so call this before DropSection if they
// are to go as well.
void CHistoryCombo::ClearHistory(bool deleteSaved) {
  clear();
  if (!deleteSaved || m_strSection.empty()) return;
  CProfileStore& profile = Profile();
  for (int i = 0; i <= m_nMaxItems; ++i) profile.RemoveEntry(m_strSection, m_strKeyPrefix + std::to_string(i));
  profile.RemoveEntry(m_strSection, CurrentTextKey());
}

void CHistoryCombo::DropSection() {
  m_strSection.clear();
  m_strKeyPrefix.clear();
  m_strCurrentKey.clear();
}
