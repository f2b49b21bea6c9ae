// "Change Transition Probability (relative to other Transitions from same
// Node)": one slider per transition leaving a station, the picked one on
// top, the others in a scroll area below; releasing a slider (or moving it
// with the keys) rebalances the others.  OK keeps the rebalanced values.
#pragma once

#include <QSlider>
#include <vector>

#include "netviews/ProcProbabilities.h"
#include "util/ui/DataExchange.h"

class QLineEdit;

class CChangeTransitionProbabilityDlg : public CQtDialog {
  Q_OBJECT
 public:
  struct Row {
    std::string m_strFullLabel;
    int32_t m_nTarget = -1;
    float m_fProbability = -1.0f;
  };
  // `rows` in list order; `picked` is the top row.
  CChangeTransitionProbabilityDlg(std::vector<Row> rows, int32_t picked, QWidget* parent = nullptr);

  const CProcProbabilities& Probabilities() const { return m_model; }
  // The slider of list position k (1154 for the picked one).
  QSlider* SliderOf(int32_t k) const { return m_sliders[static_cast<size_t>(k)]; }
  QLineEdit* ValueFieldOf(int32_t k) const { return m_values[static_cast<size_t>(k)]; }
  // A slider of list position k released at `position`.
  void OnSliderReleased(int32_t k, int position);

 protected:
  void DoDataExchange(CDataExchange& dx) override;

 private:
  void ShowValues();

  std::vector<Row> m_rows;
  int32_t m_nPicked;
  CProcProbabilities m_model;
  std::vector<QSlider*> m_sliders;
  std::vector<QLineEdit*> m_values;
  bool m_bShowing = false;
};
