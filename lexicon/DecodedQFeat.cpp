/*
 * Takes quick-feature bits apart into value indices, carries those over to another feature set and
 * packs them into bits again. Each function walks from the last item to the first, so remapping
 * reverses the order that decoding produced.
 */
#include "lexicon/DecodedQFeat.h"

#include "engine/QuickFeature.h"
#include "engine/QuickFeatureRemap.h"

void DecodeQFeatBits(const CQuickFeatureSet& set, int32_t cls, uint32_t bits, CDecodedQFeatList& out) {
  out.Free();
  const uint32_t relevant = set.GetClassMask(cls);
  for (int i = set.GetFeatureCount() - 1; i >= 0; --i) {
    if (!(relevant & QuickFeatureBit(i))) continue;
    const CQuickFeature& feature = set.GetFeature(i);
    CDecodedQFeat decoded;
    decoded.m_nFeature = i;
    if (feature.m_bCombinable) {
      for (int k = 0; k < feature.GetValueCount(); ++k)
        if (feature.GetValue(k).m_nPattern & bits) decoded.m_values.push_back(k);
    } else {
      // With mask 0x0C, bits 0x0D give the field 0x0C, and the value with exactly that pattern is
      // taken.
      const uint32_t field = bits & feature.m_nMask;
      for (int k = 0; k < feature.GetValueCount(); ++k) {
        if (feature.GetValue(k).m_nPattern == field) {
          decoded.m_values.push_back(k);
          break;
        }
      }
    }
    // A relevant feature is listed even when no value matched.
    out.m_features.push_back(std::move(decoded));
  }
}

void RemapDecodedQFeats(const CDecodedQFeatList& decoded, const CQuickFeatureRemap& remap, CDecodedQFeatList& out) {
  out.Free();
  for (int32_t i = decoded.GetCount() - 1; i >= 0; --i) {
    const CDecodedQFeat& old = decoded.m_features[static_cast<size_t>(i)];
    const int32_t feature = remap.NewFeatureIndex(old.m_nFeature);
    if (feature < 0) continue;
    CDecodedQFeat moved;
    moved.m_nFeature = feature;
    for (int32_t k = old.GetValueCount() - 1; k >= 0; --k) {
      const int32_t value = remap.NewValueIndex(old.m_nFeature, old.m_values[static_cast<size_t>(k)]);
      if (value >= 0) moved.m_values.push_back(value);
    }
    // A feature that lost all its values stays listed; encoding it adds nothing.
    out.m_features.push_back(std::move(moved));
  }
}

uint32_t EncodeQFeatBits(const CQuickFeatureSet& set, const CDecodedQFeatList& decoded) {
  uint32_t bits = 0;
  for (int32_t i = decoded.GetCount() - 1; i >= 0; --i) {
    const CDecodedQFeat& d = decoded.m_features[static_cast<size_t>(i)];
    if (d.m_nFeature < 0 || d.m_nFeature >= set.GetFeatureCount()) continue;
    const CQuickFeature& feature = set.GetFeature(d.m_nFeature);
    for (int32_t k = d.GetValueCount() - 1; k >= 0; --k) {
      const int32_t v = d.m_values[static_cast<size_t>(k)];
      if (v < 0 || v >= feature.GetValueCount()) continue;
      const uint32_t pattern = feature.GetValue(v).m_nPattern;
      // Other features clear their field first: mask 0x0C, bits 0x09 and pattern 0x04 give 0x04 |
      // 0x01 = 0x05. With several values listed, the one at the lowest position is therefore the
      // one that stays.
      bits = feature.m_bCombinable ? bits | pattern : pattern | (bits & ~feature.m_nMask);
    }
  }
  return bits;
}
