// (interface published)
// Old-to-new index table from one quick-feature set onto the same-named
// features and values of another; -1 where a name is gone.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/IntList.h"

class CQuickFeatureSet;

class CQuickFeatureRemap {
 public:
  CQuickFeatureRemap() = default;
  // Sized for an old set of n features.
  explicit CQuickFeatureRemap(int32_t n);

  // Fills the table by name (exact bytes; the last same-named feature or
  // value of the new set wins).  Resizes to the old set's feature count.
  void Build(const CQuickFeatureSet& oldSet, const CQuickFeatureSet& newSet);

  int32_t GetCount() const { return m_nCount; }
  // New index of old feature i, -1 when gone or out of range.
  int32_t NewFeatureIndex(int32_t oldFeature) const;
  // Old value count of feature i (0 when gone); new index of its value k.
  int32_t ValueCount(int32_t oldFeature) const;
  int32_t NewValueIndex(int32_t oldFeature, int32_t oldValue) const;

  // Views for the consumers: {count, new feature index} and
  // {value count i, value map i}.
  CIntList FeatureMap() const { return CIntList(m_newFeatureIndex); }
  CIntList ValueMap(int32_t oldFeature) const;

  int32_t m_nCount = 0;
  std::vector<int32_t> m_newFeatureIndex;         // m_nCount entries
  std::vector<std::vector<int32_t>> m_valueMap;   // per old value; empty where gone / no values
};
