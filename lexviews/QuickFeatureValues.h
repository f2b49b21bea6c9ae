// How a reading's quick-feature bits read as values of a feature.
#pragma once

#include <cstdint>

#include "engine/QuickFeature.h"

// The bits of a reading that never got values (all set).
constexpr uint32_t kUnsetQuickFeatureBits = 0xFFFFFFFFu;
// How such a reading's values read.
constexpr const char* kUnsetQuickFeatureText = "Not yet specified";

// Whether `bits` hold value `v` of `feature`; unset bits hold none.
inline bool HoldsQuickFeatureValue(const CQuickFeature& feature, int v, uint32_t bits) {
  if (bits == kUnsetQuickFeatureBits || v < 0 || v >= feature.GetValueCount()) return false;
  const uint32_t pattern = feature.GetValue(v).m_nPattern;
  return feature.m_bCombinable ? (pattern & bits) != 0 : (bits & feature.m_nMask) == pattern;
}
