// "Lexicon Import Format (ASCII/txt)": the layout of an entry list's lines
// (separators, the fields with prefix, quotes, order or column, embedding
// and sub-delimiters) in a copy of a recipe's field table.  Every edit
// reads the whole dialog back and rebuilds the example line.
#pragma once

#include <string>

#include "lexviews/LexImportFormatEdit.h"
#include "util/ui/DataExchange.h"

class CLexiconDoc;
class QLineEdit;

class CLexImportFormatDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CLexImportFormatDlg(QWidget* parent = nullptr);

  // The copy of the table, the first line and the changed flag; the
  // caller fills them before the dialog runs.
  CLexImportFormatEdit m_edit;
  CLexiconDoc* m_pLexDoc = nullptr;
  std::string m_strPath;  // the entry list, for "Try Auto Fillout"

  // Shows the table (an empty separator set as a TAB, 6 importable).
  void LoadTable();
  // Reads every control into the table, guesses missing sub-delimiters
  // and rebuilds the example line.
  void ReadBack();
  // "Try Auto Fillout": the layout guessed from the entry list into the
  // copy, which is shown again.  Its button stays disabled.
  void OnTryAutoFillout();

  QLineEdit* Edit(int id) const;

 protected:
  void DoDataExchange(CDataExchange& dx) override;

 private:
  // A control changed: ignored while the dialog writes its own controls.
  void OnControlChanged();
  void ShowEnabling();
  void ShowExample();

  bool m_bWriting = false;
};
