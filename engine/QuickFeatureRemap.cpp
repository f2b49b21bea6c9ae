/*
 * Translates the feature and value indices of an old quick-feature set into those of a new one by
 * comparing names. Build fills both tables row by row; the lookups only read them and answer -1 or
 * an empty result for an index outside the table, so callers need no range check of their own.
 */
#include "engine/QuickFeatureRemap.h"

#include "engine/QuickFeature.h"

CQuickFeatureRemap::CQuickFeatureRemap(int32_t n)
    : m_nCount(n > 0 ? n : 0),
      m_newFeatureIndex(static_cast<size_t>(m_nCount), -1),
      m_valueMap(static_cast<size_t>(m_nCount)) {}

void CQuickFeatureRemap::Build(const CQuickFeatureSet& oldSet, const CQuickFeatureSet& newSet) {
  // Both vectors must have m_nCount rows; replacing the whole object resizes them together. With
  // an equal count the rows are reused, and the loop overwrites each one.
  if (m_nCount != oldSet.GetFeatureCount()) *this = CQuickFeatureRemap(oldSet.GetFeatureCount());
  for (int32_t i = m_nCount - 1; i >= 0; --i) {
    const CQuickFeature& oldFeature = oldSet.GetFeature(i);
    const size_t ii = static_cast<size_t>(i);
    const int32_t found = newSet.FindFeatureLast(oldFeature.m_strName);
    m_newFeatureIndex[ii] = found;
    m_valueMap[ii].clear();
    // A feature that is gone keeps the row just cleared, so ValueCount gives 0 and NewValueIndex
    // -1 for it.
    if (found < 0) continue;
    const CQuickFeature& newFeature = newSet.GetFeature(found);
    const int32_t values = oldFeature.GetValueCount();
    // Old values a, b, c against new values c, a give the row 1, -1, 0.
    m_valueMap[ii].assign(static_cast<size_t>(values), -1);
    for (int32_t k = values - 1; k >= 0; --k)
      m_valueMap[ii][static_cast<size_t>(k)] = newFeature.FindValue(oldFeature.GetValue(k).m_strName);
  }
}

int32_t CQuickFeatureRemap::NewFeatureIndex(int32_t oldFeature) const {
  if (oldFeature < 0 || oldFeature >= m_nCount) return -1;
  return m_newFeatureIndex[static_cast<size_t>(oldFeature)];
}

int32_t CQuickFeatureRemap::ValueCount(int32_t oldFeature) const {
  if (oldFeature < 0 || oldFeature >= m_nCount) return 0;
  return static_cast<int32_t>(m_valueMap[static_cast<size_t>(oldFeature)].size());
}

int32_t CQuickFeatureRemap::NewValueIndex(int32_t oldFeature, int32_t oldValue) const {
  // ValueCount is 0 for a feature out of range, so this test guards both subscripts below.
  if (oldValue < 0 || oldValue >= ValueCount(oldFeature)) return -1;
  return m_valueMap[static_cast<size_t>(oldFeature)][static_cast<size_t>(oldValue)];
}

CIntList CQuickFeatureRemap::ValueMap(int32_t oldFeature) const {
  if (oldFeature < 0 || oldFeature >= m_nCount) return {};
  return CIntList(m_valueMap[static_cast<size_t>(oldFeature)]);
}
