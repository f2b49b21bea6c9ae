// Quick-feature values taken apart: per feature the indices of its values.
// The form in which a class possibility's quick-feature bits are decoded
// against one set, remapped onto another and encoded again, and the
// intermediate form of imported entries.
//
// Ownership: each record owns what it lists; Copy is deep.
#pragma once

#include <cstdint>
#include <vector>

class CQuickFeatureRemap;
class CQuickFeatureSet;

class CDecodedQFeat {
 public:
  int32_t GetValueCount() const { return static_cast<int32_t>(m_values.size()); }
  // No values, feature index -1.
  void Free() {
    m_values.clear();
    m_values.shrink_to_fit();
    m_nFeature = -1;
  }
  void Copy(const CDecodedQFeat& other) { *this = other; }
  bool operator==(const CDecodedQFeat& other) const = default;

  int32_t m_nFeature = -1;        // feature index, -1 none
  std::vector<int32_t> m_values;  // value indices of that feature
};

// The decoded features of one class possibility.
class CDecodedQFeatList {
 public:
  int32_t GetCount() const { return static_cast<int32_t>(m_features.size()); }
  void Free() {
    m_features.clear();
    m_features.shrink_to_fit();
  }
  void Copy(const CDecodedQFeatList& other) { *this = other; }
  bool operator==(const CDecodedQFeatList& other) const = default;

  std::vector<CDecodedQFeat> m_features;
};

// One list per class possibility of one imported entry.
class CDecodedQFeatTable {
 public:
  int32_t GetCount() const { return static_cast<int32_t>(m_lists.size()); }
  void Free() {
    m_lists.clear();
    m_lists.shrink_to_fit();
  }
  void Copy(const CDecodedQFeatTable& other) { *this = other; }
  bool operator==(const CDecodedQFeatTable& other) const = default;

  std::vector<CDecodedQFeatList> m_lists;
};

// Takes a possibility's bits apart for class `cls`: for every feature
// relevant to the class (from the last), a combinable feature lists every
// value whose pattern shares a bit with `bits`, any other feature the first
// value whose pattern equals `bits` masked with the feature's mask (or no
// value).  The set's bits must be assigned.
void DecodeQFeatBits(const CQuickFeatureSet& set, int32_t cls, uint32_t bits, CDecodedQFeatList& out);

// The decoded features carried over to the new set: each feature that
// survives (from the last) under its new index, with its surviving values
// (from the last).
void RemapDecodedQFeats(const CDecodedQFeatList& decoded, const CQuickFeatureRemap& remap, CDecodedQFeatList& out);

// Packs decoded features into bits against `set`: for every feature and
// value (both from the last) a combinable feature adds the value's pattern,
// any other feature replaces its field by it.  Negative values and indices
// outside the set are skipped.
uint32_t EncodeQFeatBits(const CQuickFeatureSet& set, const CDecodedQFeatList& decoded);
