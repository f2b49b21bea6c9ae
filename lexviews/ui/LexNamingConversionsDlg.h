// "Lexicon Import Naming Conversions": From -> To renaming rules of an
// import recipe, on a copy of its conversion list.
#pragma once

#include "lexviews/NamingConversionsEdit.h"
#include "util/ui/DataExchange.h"

class QLineEdit;
class QListWidget;

class CLexNamingConversionsDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CLexNamingConversionsDlg(QWidget* parent = nullptr);

  // The copy (m_conversions) and m_bChanged.
  CNamingConversionsEdit m_edit;

  void OnAdd();
  void OnDelete();

  QListWidget* m_pList = nullptr;

 protected:
  void DoDataExchange(CDataExchange& dx) override;

 private:
  void FillList();
};
