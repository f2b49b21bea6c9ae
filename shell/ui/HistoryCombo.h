// An editable combo box whose entries can persist in a profile section, so
// that what the user typed before is offered again: entry n under
// prefix + n ("%s%d"), the current text under its own name.  Without a
// section it is a plain list (the main frame's phrase boxes).
//
// History entries carry item data -1.  Matches ignore ASCII case.
#pragma once

#include <QComboBox>
#include <string>

class CProfileStore;

class CHistoryCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit CHistoryCombo(QWidget* parent = nullptr);

  // The profile the entries persist in; the application's by default.
  void SetProfile(CProfileStore* profile) { m_pProfile = profile; }
  // Whether plain adds keep the list sorted (ignoring ASCII case).
  void SetSorted(bool sorted) { m_bSorted = sorted; }

  // With a section and a key prefix: `text` trimmed of blanks goes to the
  // top (an older equal entry goes) and is selected; else a plain add.
  // Returns the item's index.
  int AddString(const std::string& text);
  // The edit field's text without leading and trailing white space.
  std::string GetTrimmedText() const;
  // Takes the section, the prefix, the remember flag and the current-text
  // name (may be null), then adds prefix + 0, prefix + 1, ... up to the
  // first missing or empty value; restores the current text when
  // remembering.  Returns the current text read; "" and nothing changed
  // without a section or a prefix.
  std::string LoadHistory(const char* section, const char* keyPrefix, bool rememberCurrent = true,
                          const char* currentKey = nullptr);
  // Writes the first m_nMaxItems + 1 entries (after adding the edit field's
  // trimmed text when asked) and, when remembering, the untrimmed current
  // text.  Nothing without a section.
  void SaveHistory(bool addCurrentText = true);
  // Empties the list; with `deleteSaved` also removes prefix + 0 to
  // prefix + m_nMaxItems and the current-text value from the section.
  void ClearHistory(bool deleteSaved = true);
  // Makes the box a plain list again (it no longer persists anything).
  void DropSection();

  // The name the current text is stored under: m_strCurrentKey, else the
  // prefix, else "Last".
  std::string CurrentTextKey() const;

  std::string m_strSection;
  std::string m_strKeyPrefix;
  std::string m_strCurrentKey;
  int32_t m_bRememberCurrent = 1;
  int32_t m_nMaxItems = 15;

 private:
  CProfileStore& Profile() const;
  // The first item from `from` on equal to `text` ignoring ASCII case.
  int FindExact(const QString& text, int from) const;

  CProfileStore* m_pProfile = nullptr;
  bool m_bSorted = false;
};
