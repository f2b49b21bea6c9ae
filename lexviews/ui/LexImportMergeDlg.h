// "Lexicon Importing/Merging": the kind of source to import from and the
// formula that merges it into the lexicon.
#pragma once

#include "lexicon/LexImportDialogs.h"
#include "util/ui/DataExchange.h"

class CLexImportMergeDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CLexImportMergeDlg(QWidget* parent = nullptr);

  // In: the enabled formulas; out after OK: the kind (1 to 7) and the
  // formula (1 to 8).  Both -1 until chosen.
  LexImportMergeDialogData m_data;

  // Formula buttons by the flags, kind 5 and formula 1 checked, on top.
  void OnInitDialog();

  // The ids of the source buttons (kinds 1 to 7) and formula buttons
  // (formulas 1 to 8), in that order.
  static const std::vector<int>& SourceIds();
  static const std::vector<int>& FormulaIds();

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  void accept() override;
};
