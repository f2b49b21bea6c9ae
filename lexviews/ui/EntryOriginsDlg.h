// "The origins of entries in the lexicon": the origin list of a lexicon
// with the count of entries and the first and last use of each origin;
// origins can be added, renamed, deleted and, in choose mode, chosen.  The
// dialog works on a copy (COriginListEdit).
#pragma once

#include "lexicon/LexiconDoc.h"
#include "lexviews/OriginListEdit.h"
#include "util/ui/DataExchange.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class CEntryOriginsDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CEntryOriginsDlg(QWidget* parent = nullptr);

  // The copy, the flags and the results (m_origins, m_bChooseMode,
  // m_bNoEditing, m_bChanged, m_nChosen, m_strProposed, m_pLexDoc).
  COriginListEdit m_edit;

  // Caption, proposal and disabled buttons by the flags; the list shown.
  void OnInitDialog();

  void OnSelectRow(int row);
  void OnDoubleClickRow(int row);
  void OnAdd();
  void OnModify();
  void OnDelete();
  void OnRecount();

  QListWidget* m_pList = nullptr;
  QLineEdit* m_pOrigin = nullptr;

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  void accept() override;

 private:
  void FillList();
};

// The dialog behind CLexiconDoc::EditOrigins and the view's "View Origin";
// install with SetEntryOriginsDialog.  Its dialogs open over `parent`.
class CEntryOriginsDialogRunner : public EntryOriginsDialog {
 public:
  explicit CEntryOriginsDialogRunner(QWidget* parent = nullptr) : m_pParent(parent) {}
  bool Run(EntryOriginsDialogData& data) override;

 private:
  QWidget* m_pParent;
};
