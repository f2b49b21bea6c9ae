// "Edit Phrase Variables": the phrase's inherent quick-feature variables
// and its own variables; adds and deletes variables in a copy of the
// scene's set.  The caller takes the copy (and the renumbering of the
// remaining variables) back after OK.
#pragma once

#include <functional>
#include <string>

#include "netviews/VarEditing.h"
#include "util/ui/DataExchange.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

class CEditPhraseVariablesDlg : public CQtDialog {
  Q_OBJECT
 public:
  CEditPhraseVariablesDlg(const CAtnDat* grammar, int32_t phrase, const std::string& phraseName,
                          const CVariableSet& variables, QWidget* parent = nullptr);

  // Where an original variable is used ("" when unused); deleting a used
  // one is refused.
  std::function<std::string(int32_t variable)> m_usedWhere;

  const CVarPhraseVariablesModel& Model() const { return m_model; }
  void FillVariableList();
  void SetValueType(int32_t type);
  void OnSelectVariable();
  void OnTypeChanged();
  void OnAdd();
  void OnDelete();

 protected:
  void DoDataExchange(CDataExchange& dx) override;

 private:
  CVarPhraseVariablesModel m_model;
  std::string m_strPhrase;
  int32_t m_nValueType = -1;
  QListWidget* m_pList;
  QLineEdit* m_pName;
  QComboBox* m_pType;
  QLabel* m_pValueLabel;
  QStackedWidget* m_pValueStack;
  QComboBox* m_pValueCombo;
  QLineEdit* m_pValueEdit;
  bool m_bFilling = false;
};
