// The Add Entry dialog as the sentence road sees it: the short entry editor
// offered for a word that no lexicon knows.  The lexicon dialogs install
// the real dialog; without one every request is cancelled.
#pragma once

#include <cstdint>

#include "engine/LexiconDat.h"

struct AddEntryDialogData {
  // In: the target lexicon's kind (0 word, 1 morpheme) and class list in
  // use (not owned), the entry with the unknown word as its text.
  int32_t m_nLexiconKind = 0;
  const CClassNameList* m_pClassList = nullptr;
  // Out, after OK: the edited text and the chosen classes.
  CLexEntry m_entry;
};

class AddEntryDialog {
 public:
  virtual ~AddEntryDialog() = default;
  // True for OK.
  virtual bool Run(AddEntryDialogData& data) = 0;
};

// Installs a dialog (null for none); returns the previous one.
AddEntryDialog* SetAddEntryDialog(AddEntryDialog* dialog);
// The installed dialog, null for none.
AddEntryDialog* GetAddEntryDialog();
// Runs the installed dialog; false (cancelled) without one.
bool RunAddEntryDialog(AddEntryDialogData& data);
