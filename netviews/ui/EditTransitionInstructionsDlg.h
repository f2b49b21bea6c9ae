// "Edit Transition Instructions": the instructions of one transition (or
// the phrase's init or exit) as conditions, settings and the settings'
// specific conditions.  The lists live in the model; the opener turns them
// into the tree after OK.
#pragma once

#include <functional>

#include "netviews/XuInstructionEditor.h"
#include "util/ui/DataExchange.h"

class CQuickFeatureRemap;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

class CEditTransitionInstructionsDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CEditTransitionInstructionsDlg(QWidget* parent = nullptr);

  // Set before the dialog runs (OnInitDialog fills the combos from it).
  CXuInstructionEditorModel m_model;
  // Runs the grammar's quick-feature edit on the feature and class or
  // phrase a refusal names, and brings the model's grammar-dependent inputs
  // up to date; true when a change was applied (`applied` then holds its
  // indices).  Unset: the refusal only says what to do.
  std::function<bool(const XuEditorMisfit&, CQuickFeatureRemap& applied)> m_editQuickFeatures;

  void OnInitDialog();
  // Value side 0 (condition), 1 (setting), 2 (specific condition).
  void FillValueChoices(int side);
  void SetValueType(int side, int32_t type);
  void OnAddCondition();
  void OnAddAction();
  void OnAddSpecificCondition();
  void OnDeleteCondition();
  void OnDeleteAction();
  void OnDeleteSpecificCondition();
  void ShowSummaries();
  void ShowSpecificConditions();

 public:
  // OK keeps the dialog open, with what was typed, while the lists give a
  // tree the check would remove: a box says what does not fit.  When a
  // feature's relevance is the reason, the box offers the quick-feature
  // edit; after it the lists are renumbered, the choices refilled and the
  // check made again (OK goes on when they fit now).
  void accept() override;

 protected:
  // Enter in a row's controls adds that row's entry; elsewhere it is OK.
  void keyPressEvent(QKeyEvent* event) override;
  void DoDataExchange(CDataExchange& dx) override;

 private:
  struct ValueSide {
    QComboBox* left = nullptr;
    QStackedWidget* stack = nullptr;
    QComboBox* combo = nullptr;
    QLineEdit* edit = nullptr;
    QLineEdit* typeField = nullptr;
    QPushButton* add = nullptr;
    std::vector<XuValueChoice> choices;
    int32_t type = -1;
  };
  ValueSide m_sides[3];
  QComboBox* m_pLogic = nullptr;
  QComboBox* m_pSpecificLogic = nullptr;
  QListWidget* m_pConditions = nullptr;
  QListWidget* m_pActions = nullptr;
  QListWidget* m_pSpecific = nullptr;
  QLineEdit* m_pLabelName = nullptr;
  QLineEdit* m_pLabelKind = nullptr;
};
