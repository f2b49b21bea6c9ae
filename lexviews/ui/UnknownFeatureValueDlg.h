// "As yet Unknown Feature Value found": what the import does with a quick-
// feature value that its feature set does not know.  "Retry" and Escape
// cancel the run, and the import opens the dialog again on a fresh copy of
// its set.
#pragma once

#include "lexviews/UnknownValueAnswer.h"
#include "util/ui/DataExchange.h"

class QCheckBox;
class QComboBox;
class QListWidget;

class CUnknownFeatureValueDlg : public CQtDialog {
  Q_OBJECT
 public:
  // Works on the import's record (not owned; outlives the dialog).
  CUnknownFeatureValueDlg(UnknownFeatureValueDialogData& data, QWidget* parent = nullptr);

  // The record (m_quickFeatures, m_strFoundValue, ... m_bInitialised).
  UnknownFeatureValueDialogData& m_data;
  CUnknownValueAnswer m_answer;

  // Shows the value, the line and the features; the first run of a record
  // answers "Ignore just this occurrence.".
  void OnInitDialog();
  void OnAnswer(int32_t answer);
  void OnChooseFeature(int index);
  void OnAddFeature();
  void OnRetry() { reject(); }

  QComboBox* m_pFeatures = nullptr;
  QListWidget* m_pValues = nullptr;
  QCheckBox* m_pCombinable = nullptr;

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  void accept() override;

 private:
  void EnableFeatureControls(bool enable);
  // The list's chosen feature, -1 when the text names none of its entries.
  int32_t ChosenFeature() const;
  void ShowFeature(int32_t feature);
};
