/*
 * Holds a set of probabilities while sliders change them: unset ones are settled at construction,
 * Rebalance sets one and shares the remainder among the others, and Accepted returns a normalised
 * copy.
 */
#include "netviews/ProcProbabilities.h"

#include <algorithm>

#include "netviews/ProcEditRules.h"

CProcProbabilities::CProcProbabilities(std::vector<float> probabilities) : m_values(std::move(probabilities)) {
  ProcResolveUnset(m_values);
}

// The products are taken in double precision: a value just below a
// thousandth shows the lower slider position.
int32_t CProcProbabilities::SliderPosition(int32_t i) const {
  return static_cast<int32_t>(static_cast<double>(Value(i)) * 1000.0);
}

// Rounds where SliderPosition cuts off: 0.2996 gives 300 here and 299 there.
int32_t CProcProbabilities::FieldValue(int32_t i) const {
  return static_cast<int32_t>(static_cast<double>(Value(i)) * 1000.0 + 0.5);
}

void CProcProbabilities::Rebalance(int32_t moved, int32_t position) {
  if (moved < 0 || moved >= Count()) return;
  m_bTouched = true;
  const float q = static_cast<float>(std::clamp(position, 0, 1000)) * 0.001f;
  const float rest = 1.0f - q;
  std::vector<float> work = m_values;
  float s = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (i != moved) s += work[static_cast<size_t>(i)];
  for (int32_t i = 0; i < Count(); ++i) {
    if (i == moved) continue;
    float& w = work[static_cast<size_t>(i)];
    // Others keep their proportions: {0.5, 0.3, 0.2} with the first moved to 800 gives 0.8, 0.12,
    // 0.08. A lone value never gets here, so the divisor is at least 1.
    w = s > 0 ? w / s : 1.0f / static_cast<float>(Count() - 1);
  }
  for (int32_t i = 0; i < Count(); ++i)
    m_values[static_cast<size_t>(i)] = i == moved ? q : std::min(1.0f, rest * work[static_cast<size_t>(i)]);
}

std::vector<float> CProcProbabilities::Accepted() const {
  std::vector<float> out = m_values;
  float sum = 0;
  for (float v : out) sum += v;
  // All zeros are returned unchanged.
  if (sum > 0)
    for (float& v : out) v /= sum;
  return out;
}
