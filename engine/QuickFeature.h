// (interface published)
// The quick-feature model: small enumerated features (number, gender, ...)
// whose values are packed into one 32-bit word per word class or phrase.
// A set lists its features; a feature lists its values, a default
// combination and named combinations.  The set keeps one 32-bit relevance
// mask per class and per phrase (bit i mod 32 = feature i matters there).
// AssignBits computes the bit layout (masks and patterns).
//
// Ownership: every object owns what it lists (values, features) outright;
// Copy always makes an independent deep copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/IntList.h"
#include "platform/core/Archive.h"
#include "platform/core/RuntimeClass.h"

// At most this many features: relevance masks are 32 bits in the files.
constexpr int kMaxQuickFeatures = 32;

// The relevance bit of feature i.
inline uint32_t QuickFeatureBit(int feature) { return 1u << (static_cast<unsigned>(feature) & 31u); }

class CQuickFeatureValue : public CObject {
  SX_DECLARE_SERIAL(CQuickFeatureValue)
 public:
  CQuickFeatureValue() = default;
  explicit CQuickFeatureValue(std::string name) : m_strName(std::move(name)) {}
  ~CQuickFeatureValue() override = default;

  void Copy(const CQuickFeatureValue& other);
  // QuickFeatureValueRecord (version 256): name, flag, pattern.
  void Serialize(CArchive& ar) override;

  std::string m_strName = "Invalid";
  bool m_bFlag = false;       // copied and stored; no meaning here
  uint32_t m_nPattern = 0;    // the value's bits in its family word
};

class CQuickFeatureValueCombination : public CObject {
  SX_DECLARE_SERIAL(CQuickFeatureValueCombination)
 public:
  CQuickFeatureValueCombination() = default;
  CQuickFeatureValueCombination(const CQuickFeatureValueCombination&) = default;
  CQuickFeatureValueCombination& operator=(const CQuickFeatureValueCombination&) = default;
  ~CQuickFeatureValueCombination() override = default;

  // Frees the indices, pattern 0, name emptied.
  void Clear();
  void Copy(const CQuickFeatureValueCombination& other);
  // QuickFeatureValueCombinationRecord (version 256): name, count, indices.
  // The pattern is not stored; loading leaves it 0.
  void Serialize(CArchive& ar) override;

  // Drops `removed` from the indices and renumbers the indices above it.
  void RenumberAfterRemoval(int32_t removed);

  CIntList m_valueIndices;  // indices into the owning feature's values
  std::string m_strName;
  uint32_t m_nPattern = 0;  // OR of the listed values' patterns
};

class CQuickFeature : public CObject {
  SX_DECLARE_SERIAL(CQuickFeature)
 public:
  CQuickFeature() = default;
  explicit CQuickFeature(std::string name) : m_strName(std::move(name)) {}
  // Deep copies (Copy).
  CQuickFeature(const CQuickFeature& other) : CObject() { Copy(other); }
  CQuickFeature& operator=(const CQuickFeature& other) {
    Copy(other);
    return *this;
  }
  CQuickFeature(CQuickFeature&&) noexcept = default;
  CQuickFeature& operator=(CQuickFeature&&) noexcept = default;
  ~CQuickFeature() override;

  // Empties the name, deletes values and named combinations, combinable
  // false, mask 0.  The default combination stays.
  void Clear();
  // Deep copy: values, default and named combinations, combinable, mask.
  void Copy(const CQuickFeature& other);
  // QuickFeatureRecord (current version 258; reads 256 to 258).
  void Serialize(CArchive& ar) override;

  // False when a value of that name exists (exact bytes); else appends it.
  bool AddValue(const std::string& name);
  // False when no value has that name; else removes the last value of that
  // name and renumbers the named combinations and the default combination.
  bool RemoveValue(const std::string& name);
  // Index of the last value of that name, -1 when none.
  int FindValue(const std::string& name) const;

  int GetValueCount() const { return static_cast<int>(m_values.size()); }
  CQuickFeatureValue& GetValue(int i) { return *m_values[static_cast<size_t>(i)]; }
  const CQuickFeatureValue& GetValue(int i) const { return *m_values[static_cast<size_t>(i)]; }
  int GetCombinationCount() const { return static_cast<int>(m_combinations.size()); }
  CQuickFeatureValueCombination& GetCombination(int i) { return m_combinations[static_cast<size_t>(i)]; }
  const CQuickFeatureValueCombination& GetCombination(int i) const { return m_combinations[static_cast<size_t>(i)]; }

  std::string m_strName = "Invalid";
  bool m_bCombinable = false;  // one bit per value instead of an index field
  std::vector<std::unique_ptr<CQuickFeatureValue>> m_values;      // in value-index order
  std::vector<CQuickFeatureValueCombination> m_combinations;      // the named combinations
  CQuickFeatureValueCombination m_defaultCombination;
  uint32_t m_nMask = 0;  // the feature's bit field in its family word; not stored
};

// Working record of one family during AssignBits.
struct CQuickFeatureFamily {
  std::vector<int32_t> m_members;  // feature indices in joining order
  int32_t GetCount() const { return static_cast<int32_t>(m_members.size()); }
};

class CQuickFeatureSet : public CObject {
  SX_DECLARE_SERIAL(CQuickFeatureSet)
 public:
  CQuickFeatureSet() = default;
  // Deep copies (Copy).
  CQuickFeatureSet(const CQuickFeatureSet& other) : CObject() { Copy(other); }
  CQuickFeatureSet& operator=(const CQuickFeatureSet& other) {
    Copy(other);
    return *this;
  }
  CQuickFeatureSet(CQuickFeatureSet&&) noexcept = default;
  CQuickFeatureSet& operator=(CQuickFeatureSet&&) noexcept = default;
  ~CQuickFeatureSet() override;

  // Deletes the features, frees both mask lists, name "Invalid".  The
  // bits-assigned flag stays.
  void Clear();
  // Deep copy of everything, the bits-assigned flag included (the old
  // version switch stays).
  void Copy(const CQuickFeatureSet& other);
  // QuickFeatureSetRecord (current version 256).  Loading ends with bits not
  // assigned, every feature mask and combination pattern 0.  An archive
  // error shows "Incompatible in submodule CQuickFeatureSet. ..." under
  // "File Format error" and is passed on.
  void Serialize(CArchive& ar) override;

  // Appends a feature of that name (no test for an existing name).  A
  // 33rd feature is refused with a message: false.
  bool AddFeature(const std::string& name);
  // Index of the first / last feature of that name, -1 when none.
  int FindFeature(const std::string& name) const;
  int FindFeatureLast(const std::string& name) const;

  int GetFeatureCount() const { return static_cast<int>(m_features.size()); }
  CQuickFeature& GetFeature(int i) { return *m_features[static_cast<size_t>(i)]; }
  const CQuickFeature& GetFeature(int i) const { return *m_features[static_cast<size_t>(i)]; }
  int GetClassMaskCount() const { return static_cast<int>(m_classMasks.size()); }
  int GetPhraseMaskCount() const { return static_cast<int>(m_phraseMasks.size()); }
  // The relevance mask of a class / phrase, 0 outside the lists.
  uint32_t GetClassMask(int cls) const;
  uint32_t GetPhraseMask(int phrase) const;
  bool IsRelevantToClass(int feature, int cls) const { return (GetClassMask(cls) & QuickFeatureBit(feature)) != 0; }
  bool IsRelevantToPhrase(int feature, int phrase) const {
    return (GetPhraseMask(phrase) & QuickFeatureBit(feature)) != 0;
  }

  // --- bit assignment ---
  // Gives every feature of every family its bit field and every value and
  // combination its pattern; true on success.  All or nothing: when a family
  // does not fit (more than 32 families, or more than 32 bits in one
  // family), a message is shown and every mask, pattern and the
  // bits-assigned flag stay as they were; false.
  bool AssignBits();
  // Some class mask, or else some phrase mask, has both bits a and b.
  bool FeaturesShareMask(int a, int b) const;
  // Adds every feature linked to `a` by shared masks (depth first, from the
  // last feature down); true when it added anything.
  bool CollectFamily(int a, CQuickFeatureFamily& family) const;
  static bool AddMember(CQuickFeatureFamily& family, int feature);
  // Bits needed for the numbers 0 .. n-1 (0 for n < 2).
  static int BitsForValueCount(int n);
  // Index of the lowest set bit, -1 for 0.
  static int LowestSetBit(uint32_t value);

  // --- relevance masks across a change of classes or phrases ---
  // Remembers each class's and phrase's mask under its current name (a
  // (name, mask) side list; names may hold any bytes).  True.
  bool MasksToText(const std::vector<std::string>& classNames, const std::vector<std::string>& phraseNames);
  // Rebuilds both mask lists for the current names: a name keeps the mask of
  // its last remembered entry, a new name gets 0.  Ends the text state; true.
  bool MasksFromText(const std::vector<std::string>& classNames, const std::vector<std::string>& phraseNames);
  bool IsInTextState() const { return m_bMasksSaved; }

  std::string m_strName = "Invalid";
  bool m_bBitsAssigned = false;  // not stored; false after every load
  // Loading reads a record of an old version, which has no version word;
  // not stored.  The grammar document sets it from the program's switch.
  bool m_bLoadOldVersion = false;
  std::vector<std::unique_ptr<CQuickFeature>> m_features;  // in feature-index order
  std::vector<uint32_t> m_classMasks;   // one per word class, class-index order
  std::vector<uint32_t> m_phraseMasks;  // one per phrase, phrase-index order

 private:
  static std::vector<uint32_t> MasksByName(const std::vector<std::pair<std::string, uint32_t>>& saved,
                                           const std::vector<std::string>& names);
  bool m_bMasksSaved = false;
  std::vector<std::pair<std::string, uint32_t>> m_savedClassMasks;
  std::vector<std::pair<std::string, uint32_t>> m_savedPhraseMasks;
};
