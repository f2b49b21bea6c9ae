// The probability dialog's arithmetic, in single precision: a slider
// released at a (thousandths) gives its transition a / 1000 and the others
// the rest in their old proportions (equal shares when they were all 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CProcProbabilities {
 public:
  // Unset probabilities (below 0) count as equal shares.
  explicit CProcProbabilities(std::vector<float> probabilities);

  int32_t Count() const { return static_cast<int32_t>(m_values.size()); }
  float Value(int32_t i) const { return m_values[static_cast<size_t>(i)]; }
  // Slider position: value x 1000, truncated.
  int32_t SliderPosition(int32_t i) const;
  // Value field: value x 1000 + 0.5, truncated.
  int32_t FieldValue(int32_t i) const;
  void Rebalance(int32_t moved, int32_t position);
  // What OK stores: the rebalanced values, scaled to sum 1.
  std::vector<float> Accepted() const;
  bool Touched() const { return m_bTouched; }

 private:
  std::vector<float> m_values;
  bool m_bTouched = false;
};
