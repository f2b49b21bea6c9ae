// The values of a quick feature's default combination, on a copy.
#pragma once

#include "engine/QuickFeature.h"
#include "util/ui/DataExchange.h"

class QListWidget;

class CQuickFeatureDefaultCombinationDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CQuickFeatureDefaultCombinationDlg(QWidget* parent = nullptr);

  CQuickFeatureValueCombination m_combination;
  const CQuickFeature* m_pFeature = nullptr;

  void OnInitDialog();
  void OnValueSelChange();
  int DoModal();

 protected:
  void DoDataExchange(CDataExchange&) override {}

 private:
  QListWidget* m_pValues;
  bool m_bFilling = false;
};
