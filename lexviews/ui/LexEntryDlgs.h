// The lexicon view's entry dialogs: "Edit Lexical Entry" (the full entry
// editor, also for inserting, with "OK+Next Insert"), "Add Entry" (the
// short form for an unknown word), "Edit a Selection of Entries together"
// and "Search Entry".  The editing itself is the headless models'
// (lexviews/LexEntryEdit.h); these are their faces.  Controls carry their
// ids as object names.
#pragma once

#include <string>
#include <vector>

#include "lexviews/LexEntryEdit.h"
#include "util/ui/DataExchange.h"

class CClassNameList;
class CLexiconDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;

class CEditLexicalEntryDlg : public CQtDialog {
  Q_OBJECT
 public:
  CEditLexicalEntryDlg(CLexiconDoc& doc, bool showNextInsert, QWidget* parent = nullptr);

  // The entry being edited (copy in before DoModal, out after OK).
  CLexEntry& Entry() { return m_model.m_entry; }
  CLexEntryEditModel m_model;
  bool m_bShowNextInsert;
  bool m_bNextInsert = false;
  bool m_bEntryTextChanged = false;

  // Both lists, the drop-downs, the origin and the type rebuilt.
  void LoadLists();
  // The handlers (tests reach them too).
  void OnSummaryRow(int row);
  void OnScroll(int action);
  void OnAddClass();
  void OnDeleteClass();
  void OnSummaryDeleteKey();
  void OnClassChosen();
  void OnFeatureChosen();
  void OnValueClicked(int row);
  void OnReadinessDoubleClick(int row);
  void OnAddCoword();
  void OnChangeOrigin();
  void OnNextInsert();
  // OK: the checks on the entry, then the dialog ends.
  void accept() override;

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillReadiness();
  void ShowCowords(int alt);
  int32_t SelectedAlternative() const;  // of the classes list 1139
  void SetScroll(int32_t alt);

  CLexiconDoc& m_doc;
  QLineEdit* m_pText;
  QLineEdit* m_pOrigin;
  QLineEdit* m_pType;
  QListWidget* m_pSummary;
  QScrollBar* m_pScroll;
  QListWidget* m_pReadiness;
  QComboBox* m_pAddClass;
  QListWidget* m_pClasses;
  QComboBox* m_pFeature;
  QListWidget* m_pValues;
  QCheckBox* m_pCombinable;
  QComboBox* m_pCowordClass;
  QListWidget* m_pCowords;
  QLineEdit* m_pCoword;
  QLineEdit* m_pNumber;
  QPushButton* m_pNextInsert;
  bool m_bLoading = false;
};

class CAddEntryDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CAddEntryDlg(QWidget* parent = nullptr);
  int32_t m_nLexiconKind = 0;
  const CClassNameList* m_pClassList = nullptr;
  CLexEntry m_entry;
  void accept() override;

 protected:
  void DoDataExchange(CDataExchange& dx) override;

 private:
  QLineEdit* m_pText;
  QListWidget* m_pClasses;
};

class CEditSelectionDlg : public CQtDialog {
  Q_OBJECT
 public:
  CEditSelectionDlg(CLexiconDoc& doc, const std::vector<int32_t>& entries, QWidget* parent = nullptr);
  CEditSelectionModel m_model;

  void OnClass1Chosen();
  void OnFeatureChosen();
  void OnActionChosen();
  void OnDoAction();

 protected:
  void DoDataExchange(CDataExchange&) override {}

 private:
  CLexiconDoc& m_doc;
  QListWidget* m_pEntries;
  QListWidget* m_pClass1;
  QListWidget* m_pClass2;
  QListWidget* m_pFeatures;
  QListWidget* m_pValues;
  std::vector<int32_t> m_listedFeatures;
};

class CSearchEntryDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CSearchEntryDlg(QWidget* parent = nullptr);
  int32_t m_bCaseSensitive = 1;
  int32_t m_bWholeWord = 1;
  std::string m_strSearch;

 protected:
  void DoDataExchange(CDataExchange& dx) override;
};
