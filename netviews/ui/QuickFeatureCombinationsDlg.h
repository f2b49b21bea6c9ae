// The named value combinations of a combinable quick feature: add and
// delete names, and choose the values of the selected one.  Works on the
// caller's copies.
#pragma once

#include <vector>

#include "engine/QuickFeature.h"
#include "util/ui/DataExchange.h"

class QListWidget;

class CQuickFeatureCombinationsDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CQuickFeatureCombinationsDlg(QWidget* parent = nullptr);

  std::string m_strNewName;
  const CQuickFeature* m_pFeature = nullptr;
  int32_t m_nCombinations = 0;
  std::vector<CQuickFeatureValueCombination> m_pCombinations;

  void OnInitDialog();
  void OnAdd();
  void OnDelete();
  void OnCombinationSelChange();
  void OnValueSelChange();
  void OnNameEditFocus();
  void OnCombinationListFocus();
  void OnValueListFocus();
  int DoModal();

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CQuickFeatureValueCombination* Selected();
  void SelectValues(const CQuickFeatureValueCombination& combination);
  void AfterListChange();
  QListWidget* m_pNames;
  QListWidget* m_pValues;
  bool m_bFilling = false;
};
