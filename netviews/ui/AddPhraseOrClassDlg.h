// Asks for the name of a grammar item: adding (class, phrase or
// pseudo-phrase, "Next" for one more) or renaming (the name only).  Empty
// names and names that an item of the same kind has are refused and the
// dialog stays open; the caller changes the grammar.
#pragma once

#include <cstdint>
#include <string>

#include "util/ui/DataExchange.h"

class CAtnDoc;

class CAddPhraseOrClassDlg : public CQtDialog {
  Q_OBJECT
 public:
  // `item`: the item index being renamed, -1 when adding.
  CAddPhraseOrClassDlg(CAtnDoc* doc, bool addMode, int32_t item, QWidget* parent = nullptr);

  int32_t m_bClass = 0;
  int32_t m_bPseudoPhrase = 0;
  std::string m_strName;
  CAtnDoc* m_pDoc;
  uint8_t m_bNameLocked = 0;
  uint8_t m_bAddMode;
  int32_t m_nItem;
  int32_t m_nSkipClass = -1;
  int32_t m_nSkipPhrase = -1;
  int32_t m_nSkipPseudoPhrase = -1;
  uint8_t m_bNext = 0;

  // Whether the class choice was on in the last accepted addition (all
  // grammar views).
  static uint8_t s_bLastAddWasClass;

  // Button 1: an empty edit is refused, else OK.
  void OnOK();
  // Button 3: OK, and the next mark (also when refused).
  void OnNext();
  void accept() override;

 protected:
  void DoDataExchange(CDataExchange& dx) override;
};
