/*
 * Holds the quick-feature model and computes its bit layout. Features whose relevance bits occur
 * together in a class or phrase mask, directly or through a chain of others, form a family, and
 * the members of a family get disjoint bit fields in one 32-bit word. AssignBits derives the
 * families from the masks, then writes the feature masks, the value patterns and finally the
 * combination patterns built from them. Loading leaves the layout unassigned, so AssignBits has to
 * run after it. Across a change of classes or phrases, MasksToText must run with the old names
 * before MasksFromText runs with the new ones.
 */
#include "engine/QuickFeature.h"

#include <algorithm>
#include <array>

#include "util/Messages.h"

// The 256 given here is separate from the version word each Serialize writes itself; a feature
// record writes 258.
SX_IMPLEMENT_SERIAL(CQuickFeatureValue, CObject, 256)
SX_IMPLEMENT_SERIAL(CQuickFeatureValueCombination, CObject, 256)
SX_IMPLEMENT_SERIAL(CQuickFeature, CObject, 256)
SX_IMPLEMENT_SERIAL(CQuickFeatureSet, CObject, 256)

namespace {

constexpr int32_t kValueVersion = 256;
constexpr int32_t kCombinationVersion = 256;
constexpr int32_t kFeatureVersion = 258;
constexpr int32_t kSetVersion = 256;
// The version an "old version" load takes: no version word, no masks.
constexpr int32_t kOldSetVersion = 153;

// Smallest stored sizes, for checking counts against the bytes left.
constexpr size_t kMinValueBytes = 4 + 1 + 4 + 4;
constexpr size_t kMinCombinationBytes = 4 + 1 + 4;
// This is the size of the oldest feature layout: version, empty name, one skipped word and value
// count. Newer layouts are larger, so the bound holds for them too.
constexpr size_t kMinFeatureBytes = 4 + 1 + 4 + 4;
// More features than this cannot be meant (relevance bits are 32).
constexpr uint32_t kMaxStoredFeatures = 1024;

// Fresh deep copies (T::Copy) of the objects of `from`, appended to `to`.
template <class T>
void AppendCopies(std::vector<std::unique_ptr<T>>& to, const std::vector<std::unique_ptr<T>>& from) {
  to.reserve(to.size() + from.size());
  for (const auto& item : from) {
    auto copy = std::make_unique<T>();
    copy->Copy(*item);
    to.push_back(std::move(copy));
  }
}

// `n` new objects, each loaded from its record, appended to `to`.
template <class T>
void AppendLoaded(CArchive& ar, std::vector<std::unique_ptr<T>>& to, uint32_t n) {
  to.reserve(to.size() + n);
  for (uint32_t i = 0; i < n; ++i) {
    // The item joins the list only after its record has loaded, so an archive exception leaves
    // just the complete items in the list.
    auto item = std::make_unique<T>();
    item->Serialize(ar);
    to.push_back(std::move(item));
  }
}

// Gives `width` ones starting at bit `start`: FieldMask(3, 2) is 3 << 3 = 0x18. Width 32 is
// handled apart because shifting a 32-bit value by 32 is undefined. The caller keeps start + width
// within 32.
uint32_t FieldMask(int start, int width) {
  if (width <= 0) return 0;
  const uint32_t ones = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
  return ones << start;
}

}  // namespace

// --- CQuickFeatureValue ---

void CQuickFeatureValue::Copy(const CQuickFeatureValue& other) {
  m_strName = other.m_strName;
  m_bFlag = other.m_bFlag;
  m_nPattern = other.m_nPattern;
}

void CQuickFeatureValue::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kValueVersion << m_strName << int32_t{m_bFlag ? 1 : 0} << m_nPattern;
  } else {
    (void)ar.ReadInt32();
    ar >> m_strName;
    m_bFlag = ar.ReadInt32() != 0;
    // The stored pattern is kept as read, although the owning feature's mask is 0 after a load;
    // the two agree again only once AssignBits has rewritten both.
    m_nPattern = ar.ReadUInt32();
  }
}

// --- CQuickFeatureValueCombination ---

void CQuickFeatureValueCombination::Clear() {
  m_valueIndices.Free();
  m_nPattern = 0;
  m_strName.clear();
}

void CQuickFeatureValueCombination::Copy(const CQuickFeatureValueCombination& other) {
  if (this == &other) return;
  Clear();
  m_strName = other.m_strName;
  m_valueIndices = other.m_valueIndices;
  m_nPattern = other.m_nPattern;
}

void CQuickFeatureValueCombination::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kCombinationVersion << m_strName << m_valueIndices.GetCount();
    for (int32_t v : m_valueIndices.m_items) ar << v;
  } else {
    Clear();
    (void)ar.ReadInt32();
    ar >> m_strName;
    // Each index takes 4 bytes in the record. The indices are not range-checked here because a
    // combination does not know its feature; CQuickFeature::Serialize checks those of the named
    // combinations once the values are loaded.
    const uint32_t n = ar.ReadInt32Count(4);
    m_valueIndices.m_items.resize(n);
    for (uint32_t i = 0; i < n; ++i) m_valueIndices.m_items[i] = ar.ReadInt32();
  }
}

// Keeps the indices pointing at the same values after one value is erased. With indices 0, 2, 3
// and value 2 removed, 2 is dropped and 3 becomes 2, which leaves 0, 2.
void CQuickFeatureValueCombination::RenumberAfterRemoval(int32_t removed) {
  std::vector<int32_t> kept;
  kept.reserve(m_valueIndices.m_items.size());
  for (int32_t v : m_valueIndices.m_items) {
    if (v == removed) continue;
    kept.push_back(v > removed ? v - 1 : v);
  }
  m_valueIndices.m_items = std::move(kept);
}

// --- CQuickFeature ---

CQuickFeature::~CQuickFeature() { Clear(); }

void CQuickFeature::Clear() {
  m_strName.clear();
  m_values.clear();
  m_combinations.clear();
  m_bCombinable = false;
  m_nMask = 0;
}

void CQuickFeature::Copy(const CQuickFeature& other) {
  // Without this test a self-copy would lose its values, since Clear runs before anything is read
  // from `other`. Clear leaves the default combination alone, but the copy below overwrites it.
  if (this == &other) return;
  Clear();
  m_strName = other.m_strName;
  m_bCombinable = other.m_bCombinable;
  AppendCopies(m_values, other.m_values);
  m_defaultCombination.Copy(other.m_defaultCombination);
  m_combinations.resize(other.m_combinations.size());
  for (size_t i = 0; i < m_combinations.size(); ++i) m_combinations[i].Copy(other.m_combinations[i]);
  m_nMask = other.m_nMask;
}

void CQuickFeature::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kFeatureVersion << m_strName;
    m_defaultCombination.Serialize(ar);
    ar << static_cast<int32_t>(m_combinations.size());
    for (auto& c : m_combinations) c.Serialize(ar);
    ar << int32_t{m_bCombinable ? 1 : 0};
    ar << static_cast<int32_t>(m_values.size());
    for (auto& v : m_values) v->Serialize(ar);
    return;
  }
  Clear();
  // The version selects the layout. From 257 on, the default and named combinations follow the
  // name; a 256 record has a single word there, which is skipped. From 258 on, the combinable flag
  // precedes the values; for older records it stays false from Clear.
  const int32_t version = ar.ReadInt32();
  ar >> m_strName;
  if (version >= 257) {
    m_defaultCombination.Serialize(ar);
    const uint32_t c = ar.ReadInt32Count(kMinCombinationBytes);
    m_combinations.resize(c);
    for (auto& comb : m_combinations) comb.Serialize(ar);
  } else {
    (void)ar.ReadInt32();
    m_defaultCombination.Clear();  // a loaded feature keeps nothing of before
  }
  if (version >= 258) m_bCombinable = ar.ReadInt32() != 0;
  AppendLoaded(ar, m_values, ar.ReadInt32Count(kMinValueBytes));
  // Named combinations list values of this feature only; the default may
  // keep stale indices (they add nothing to its pattern).
  for (const auto& comb : m_combinations)
    for (int32_t idx : comb.m_valueIndices.m_items) ar.CheckIndex(idx, m_values.size(), "combination value index");
  m_nMask = 0;
}

int CQuickFeature::FindValue(const std::string& name) const {
  for (int i = GetValueCount() - 1; i >= 0; --i)
    if (m_values[static_cast<size_t>(i)]->m_strName == name) return i;
  return -1;
}

bool CQuickFeature::AddValue(const std::string& name) {
  if (FindValue(name) >= 0) return false;
  m_values.push_back(std::make_unique<CQuickFeatureValue>(name));
  return true;
}

bool CQuickFeature::RemoveValue(const std::string& name) {
  const int i = FindValue(name);
  if (i < 0) return false;
  m_values.erase(m_values.begin() + i);
  // Every combination stores positions in m_values, so the named ones and the default must all be
  // renumbered with the index just erased. The patterns are not recomputed here.
  for (auto& comb : m_combinations) comb.RenumberAfterRemoval(i);
  m_defaultCombination.RenumberAfterRemoval(i);
  return true;
}

// --- CQuickFeatureSet ---

CQuickFeatureSet::~CQuickFeatureSet() { Clear(); }

void CQuickFeatureSet::Clear() {
  while (!m_features.empty()) m_features.pop_back();
  // The remembered name and mask lists go as well, so a text state begun by MasksToText ends here.
  m_classMasks.clear();
  m_phraseMasks.clear();
  m_strName = "Invalid";
  m_bMasksSaved = false;
  m_savedClassMasks.clear();
  m_savedPhraseMasks.clear();
}

void CQuickFeatureSet::Copy(const CQuickFeatureSet& other) {
  if (this == &other) return;
  Clear();
  m_strName = other.m_strName;
  AppendCopies(m_features, other.m_features);
  m_classMasks = other.m_classMasks;
  m_phraseMasks = other.m_phraseMasks;
  m_bBitsAssigned = other.m_bBitsAssigned;
  m_bMasksSaved = other.m_bMasksSaved;
  m_savedClassMasks = other.m_savedClassMasks;
  m_savedPhraseMasks = other.m_savedPhraseMasks;
}

void CQuickFeatureSet::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kSetVersion << m_strName << static_cast<int32_t>(m_features.size());
    for (auto& f : m_features) f->Serialize(ar);
    ar << static_cast<int32_t>(m_classMasks.size());
    for (uint32_t m : m_classMasks) ar << m;
    ar << static_cast<int32_t>(m_phraseMasks.size());
    for (uint32_t m : m_phraseMasks) ar << m;
    return;
  }
  Clear();
  m_bBitsAssigned = false;
  try {
    // An old record has no version word, so none may be read or the name would start 4 bytes late.
    // The substitute 153 is below 256, which also skips the mask lists; they stay empty and every
    // relevance query then answers 0.
    const int32_t version = m_bLoadOldVersion ? kOldSetVersion : ar.ReadInt32();
    ar >> m_strName;
    AppendLoaded(ar, m_features, ar.ReadInt32Count(kMinFeatureBytes, kMaxStoredFeatures));
    if (version >= 256) {
      m_classMasks.resize(ar.ReadInt32Count(4));
      for (uint32_t& m : m_classMasks) m = ar.ReadUInt32();
      m_phraseMasks.resize(ar.ReadInt32Count(4));
      for (uint32_t& m : m_phraseMasks) m = ar.ReadUInt32();
    }
  } catch (const CArchiveException&) {
    PrMessageBox("File Format error", MB_OK | MB_ICONWARNING, "%s",
                 "Incompatible in submodule CQuickFeatureSet. You can probably load it but you must specify "
                 "'old version'");
    // The set is not rolled back: the name and the features read before the error remain in it,
    // and the caller learns of the failure through the exception.
    throw;
  }
}

bool CQuickFeatureSet::AddFeature(const std::string& name) {
  if (GetFeatureCount() >= kMaxQuickFeatures) {
    PrMessageBox("Quick Features", MB_OK | MB_ICONWARNING,
                 "Can't add Quick Feature <%s>: a grammar or lexicon holds at most %d Quick Features.", name.c_str(),
                 kMaxQuickFeatures);
    return false;
  }
  // The new feature starts with no values and mask 0; it gets a bit field only from a later
  // AssignBits.
  m_features.push_back(std::make_unique<CQuickFeature>(name));
  return true;
}

int CQuickFeatureSet::FindFeature(const std::string& name) const {
  for (int i = 0; i < GetFeatureCount(); ++i)
    if (m_features[static_cast<size_t>(i)]->m_strName == name) return i;
  return -1;
}

int CQuickFeatureSet::FindFeatureLast(const std::string& name) const {
  for (int i = GetFeatureCount() - 1; i >= 0; --i)
    if (m_features[static_cast<size_t>(i)]->m_strName == name) return i;
  return -1;
}

uint32_t CQuickFeatureSet::GetClassMask(int cls) const {
  return cls >= 0 && cls < GetClassMaskCount() ? m_classMasks[static_cast<size_t>(cls)] : 0;
}

uint32_t CQuickFeatureSet::GetPhraseMask(int phrase) const {
  return phrase >= 0 && phrase < GetPhraseMaskCount() ? m_phraseMasks[static_cast<size_t>(phrase)] : 0;
}

// --- bit assignment ---

bool CQuickFeatureSet::FeaturesShareMask(int a, int b) const {
  // Both bits must lie in the same mask. Class masks 1 and 2 do not link features 0 and 1, while a
  // single mask 3 does.
  const uint32_t both = QuickFeatureBit(a) | QuickFeatureBit(b);
  for (size_t i = m_classMasks.size(); i-- > 0;)
    if ((m_classMasks[i] & both) == both) return true;
  for (size_t i = m_phraseMasks.size(); i-- > 0;)
    if ((m_phraseMasks[i] & both) == both) return true;
  return false;
}

// Keeps the members unique. Collect searches on from a feature only when this returns true, so
// each feature is expanded at most once after joining and the search ends even when the links form
// a cycle.
bool CQuickFeatureSet::AddMember(CQuickFeatureFamily& family, int feature) {
  for (size_t i = family.m_members.size(); i-- > 0;)
    if (family.m_members[i] == feature) return false;
  family.m_members.push_back(feature);
  return true;
}

namespace {

// For each relevance bit x, the OR of every mask that has bit x: features a
// and b share a mask exactly when bit (b mod 32) is in linked[a mod 32].
std::array<uint32_t, 32> LinkedBits(const std::vector<uint32_t>& classMasks,
                                    const std::vector<uint32_t>& phraseMasks) {
  // Masks 3 and 6 give linked[0] = 3, linked[1] = 7 and linked[2] = 6. Features 0 and 2 are
  // therefore not linked directly; Collect joins them through feature 1. Building the table once
  // spares a scan of all masks for each pair.
  std::array<uint32_t, 32> linked{};
  for (const auto* list : {&classMasks, &phraseMasks})
    for (uint32_t m : *list)
      for (int x = 0; x < 32; ++x)
        if (m & (1u << x)) linked[static_cast<size_t>(x)] |= m;
  return linked;
}

// The family search: from feature a, the features i from n-1 down that
// share a mask and are new join, each searched from at once (depth first).
// Kept iterative so that a long chain cannot exhaust the stack.
bool Collect(int a, int n, const std::array<uint32_t, 32>& linked, CQuickFeatureFamily& family) {
  struct Frame {
    int a;
    int next;
  };
  bool added = false;
  std::vector<Frame> stack{{a, n - 1}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < 0) {
      stack.pop_back();
      continue;
    }
    // `next` is stepped before any push, because push_back may move the frames and leave `top`
    // dangling. When this frame is on top again it continues with the following candidate.
    const int i = top.next--;
    if (i == top.a) continue;
    const bool share = (linked[static_cast<unsigned>(top.a) & 31u] & QuickFeatureBit(i)) != 0;
    if (share && CQuickFeatureSet::AddMember(family, i)) {
      added = true;
      stack.push_back({i, n - 1});
    }
  }
  return added;
}

}  // namespace

// Put `a` into the family before the call. Otherwise a linked feature finds `a` as its own
// neighbour and adds it later in the order.
bool CQuickFeatureSet::CollectFamily(int a, CQuickFeatureFamily& family) const {
  return Collect(a, GetFeatureCount(), LinkedBits(m_classMasks, m_phraseMasks), family);
}

int CQuickFeatureSet::BitsForValueCount(int n) {
  // The width is the position of the highest set bit of n - 1, plus one: 5 values need 3 bits,
  // since 4 is binary 100, and 4 values need 2. The early return also keeps n - 1 from being 0,
  // for which the loop below would find no bit.
  if (n < 2) return 0;
  uint32_t v = static_cast<uint32_t>(n - 1);
  int high = 31;
  while ((v & (1u << high)) == 0) --high;
  return high + 1;
}

int CQuickFeatureSet::LowestSetBit(uint32_t value) {
  // For 0 the loop would find no bit to stop at. AssignBits takes the -1 to mean that the feature
  // has no field.
  if (value == 0) return -1;
  int b = 0;
  while ((value & (1u << b)) == 0) ++b;
  return b;
}

bool CQuickFeatureSet::AssignBits() {
  const int n = GetFeatureCount();
  const auto linked = LinkedBits(m_classMasks, m_phraseMasks);

  // 1. Families.
  std::vector<CQuickFeatureFamily> families;
  // Sharing a mask is symmetric, so a family started later cannot reach a feature already placed;
  // each feature ends up in exactly one family.
  std::vector<char> placed(static_cast<size_t>(n), 0);
  for (int j = 0; j < n; ++j) {
    if (placed[static_cast<size_t>(j)]) continue;
    // A feature relevant nowhere still makes a family of its own. 33 loaded features with all
    // masks 0 therefore fail here.
    if (families.size() >= 32) {
      PrGetch("AssignBits failed: Too many Quick Feature Families, maximum is %d", 32);
      return false;
    }
    families.emplace_back();
    CQuickFeatureFamily& family = families.back();
    AddMember(family, j);
    Collect(j, n, linked, family);
    for (int32_t m : family.m_members) placed[static_cast<size_t>(m)] = 1;
  }

  // 2. Widths and fields, into a copy: nothing changes unless all fit.
  auto widthOf = [&](int f) {
    // A combinable feature needs one bit per value so that its values can be ORed without
    // colliding; otherwise the field holds the value's index. Three values take 3 bits in the
    // first case and 2 in the second.
    const CQuickFeature& feature = GetFeature(f);
    return feature.m_bCombinable ? feature.GetValueCount() : BitsForValueCount(feature.GetValueCount());
  };
  std::vector<uint32_t> masks(static_cast<size_t>(n), 0);
  for (size_t fam = families.size(); fam-- > 0;) {
    const auto& members = families[fam].m_members;
    // A 64-bit sum cannot overflow when the value counts of combinable features are added up.
    int64_t sum = 0;
    for (size_t k = members.size(); k-- > 0;) sum += widthOf(members[k]);
    if (sum > 32) {
      PrGetch("%s", "AssignBits failed: Error in grammar design: too many Quick Features/Values");
      return false;
    }
    // Each family starts again at bit 0, so fields of different families may overlap; only members
    // of one family are kept apart. Fields are laid from the last member to the first: with
    // members 0 and 2 of widths 2 and 3, feature 2 gets mask 0x07 and feature 0 gets 0x18.
    int start = 0;
    for (size_t k = members.size(); k-- > 0;) {
      const int width = widthOf(members[k]);
      masks[static_cast<size_t>(members[k])] = FieldMask(start, width);
      start += width;
    }
  }

  // 3. Commit masks and patterns.
  for (int f = 0; f < n; ++f) {
    CQuickFeature& feature = GetFeature(f);
    feature.m_nMask = masks[static_cast<size_t>(f)];
    const int b = LowestSetBit(feature.m_nMask);
    for (int k = 0; k < feature.GetValueCount(); ++k) {
      uint32_t pattern = 0;
      if (b >= 0) {
        // With the field at bit 3, value 2 becomes 1 << 5 = 32 when the feature is combinable and
        // 2 << 3 = 16 when it is not. A feature of width 0 has no field, and its values keep
        // pattern 0.
        pattern = feature.m_bCombinable ? (1u << (b + k)) : (static_cast<uint32_t>(k) << b);
      }
      feature.GetValue(k).m_nPattern = pattern;
    }
    // Runs after the loop above because it ORs the fresh value patterns. For a combinable feature
    // at bit 3, indices 0 and 2 give 8 | 32 = 40.
    auto combine = [&](CQuickFeatureValueCombination& comb) {
      uint32_t p = 0;
      for (int32_t idx : comb.m_valueIndices.m_items)
        if (idx >= 0 && idx < feature.GetValueCount()) p |= feature.GetValue(idx).m_nPattern;
      comb.m_nPattern = p;
    };
    combine(feature.m_defaultCombination);
    for (auto& comb : feature.m_combinations) combine(comb);
  }

  // 4.
  m_bBitsAssigned = true;
  return true;
}

// --- relevance masks across a change of classes or phrases ---

bool CQuickFeatureSet::MasksToText(const std::vector<std::string>& classNames,
                                   const std::vector<std::string>& phraseNames) {
  // A second call replaces what the first remembered. A name beyond the end of the current mask
  // list is remembered with mask 0.
  m_savedClassMasks.clear();
  m_savedPhraseMasks.clear();
  for (size_t i = 0; i < classNames.size(); ++i)
    m_savedClassMasks.emplace_back(classNames[i], GetClassMask(static_cast<int>(i)));
  for (size_t i = 0; i < phraseNames.size(); ++i)
    m_savedPhraseMasks.emplace_back(phraseNames[i], GetPhraseMask(static_cast<int>(i)));
  m_bMasksSaved = true;
  return true;
}

std::vector<uint32_t> CQuickFeatureSet::MasksByName(const std::vector<std::pair<std::string, uint32_t>>& saved,
                                                    const std::vector<std::string>& names) {
  std::vector<uint32_t> masks(names.size(), 0);
  for (size_t j = 0; j < names.size(); ++j) {
    // Searching from the end lets the last entry win when a name was saved twice: with A saved as
    // 1 and then as 4, every A in `names` gets 4. A renamed class or phrase matches nothing under
    // its new name and gets 0.
    for (size_t k = saved.size(); k-- > 0;) {
      if (saved[k].first == names[j]) {
        masks[j] = saved[k].second;
        break;
      }
    }
  }
  return masks;
}

bool CQuickFeatureSet::MasksFromText(const std::vector<std::string>& classNames,
                                     const std::vector<std::string>& phraseNames) {
  if (!m_bMasksSaved) {
    // Nothing remembered: keep the masks by position at the current counts.
    m_classMasks.resize(classNames.size(), 0);
    m_phraseMasks.resize(phraseNames.size(), 0);
    return true;
  }
  // Masks follow names here, not positions, so classes and phrases may have been reordered, added
  // or removed since MasksToText. The saved lists are then dropped, and a further call only
  // resizes by position.
  m_classMasks = MasksByName(m_savedClassMasks, classNames);
  m_phraseMasks = MasksByName(m_savedPhraseMasks, phraseNames);
  m_savedClassMasks.clear();
  m_savedPhraseMasks.clear();
  m_bMasksSaved = false;
  return true;
}
