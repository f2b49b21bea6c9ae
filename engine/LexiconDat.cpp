/*
 * Implements a lexicon held in memory: entries with a text and weighted class alternatives, the
 * class name list and quick feature set they refer to, and their archive format. Each entry sits
 * in a slot beside a 64-bit key made from the start of its text, and sorted lookup searches these
 * keys before comparing full texts. m_bSorted selects between binary and linear search, so code
 * that adds, installs or sorts entries has to keep it true to the order. Loading reads the older
 * layouts by version number, drops alternatives outside the class list and then checks
 * consistency. The class list and feature set are either owned or borrowed, and the plain pointers
 * used for access must follow the owning ones.
 */
#include "engine/LexiconDat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/LanguageDat.h"
#include "platform/core/ArchiveConvention.h"
#include "util/Messages.h"

SX_IMPLEMENT_DYNAMIC(CLexAlternative, CObject, 0xFFFF)
SX_IMPLEMENT_DYNAMIC(CLexEntry, CObject, 0xFFFF)

namespace {

// Written ahead of each coword and each class name list. The readers consume this number without
// checking it, so changing it alone does not change how a record is read.
constexpr int32_t kRecordVersion = 256;

// Smallest stored sizes, to bound counts read from a file.
constexpr size_t kMinStringBytes = 1;
// Version, the shortest string and the class: 9 bytes.
constexpr size_t kMinCowordBytes = 4 + 1 + 4;
constexpr size_t kMinAlternativeBytes = 4 * 4;  // the oldest layout
// The older entry layout without version and frequencies: two strings of at least one byte each,
// the count of extra strings and the count of alternatives, 10 bytes together.
constexpr size_t kMinEntryBytes = 1 + 1 + 4 + 4;
constexpr size_t kMinTaskStateBytes = 4 + 4 + 4;

void WriteStrings(CArchive& ar, const std::vector<std::string>& strings) {
  ar << static_cast<int32_t>(strings.size());
  for (const std::string& s : strings) ar << s;
}

void ReadStrings(CArchive& ar, std::vector<std::string>& strings) {
  strings.clear();
  const uint32_t n = ar.ReadInt32Count(kMinStringBytes);
  strings.reserve(n);
  for (uint32_t i = 0; i < n; ++i) strings.push_back(ar.ReadString());
}

// The limit is inclusive and counts bytes, not characters, so a multi-byte character uses up more
// than one of them.
bool IsValidName(const std::string& s, size_t maxBytes) { return !s.empty() && s.size() <= maxBytes; }

// Unset weights take `unsetValue`, negative ones (and NaN) become 0; the
// sum of the weights is returned.
double SettleWeights(std::vector<CLexAlternative>& alternatives, float unsetValue) {
  // Summed in double so that many small float weights lose little precision. The caller must test
  // the sum before dividing, since it is 0 when every weight settles at 0.
  double sum = 0.0;
  for (CLexAlternative& a : alternatives) {
    if (!a.IsProbabilitySet()) a.m_fProbability = unsetValue;
    else if (!(a.m_fProbability >= 0.0f)) a.m_fProbability = 0.0f;
    sum += a.m_fProbability;
  }
  return sum;
}

}  // namespace

// Orders by unsigned bytes, with a prefix before the longer text: "ab" < "abc", and "Z" (0x5A)
// before "a" (0x61). SearchKey relies on exactly this order, so a change to language-aware
// collation here would break the binary search.
int CompareLexTexts(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  // An empty string_view may hold a null data pointer, which must not reach memcmp.
  if (n) {
    const int c = std::memcmp(a.data(), b.data(), n);
    if (c) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// ---------------------------------------------------------------- Coword

void Coword::Write(CArchive& ar) const { ar << kRecordVersion << m_strText << m_nClass; }

void Coword::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    Write(ar);
  } else {
    // The record version is read only to advance the archive.
    ar.ReadInt32();
    m_strText = ar.ReadString();
    m_nClass = ar.ReadInt32();
  }
}

// ------------------------------------------------------- CLexAlternative

const CLexAlternative::TextParts CLexAlternative::kNoTexts;

// Written out because the unique_ptr to the texts cannot be copied by default; the copy gets its
// own TextParts, or none when the source has none. A member added to the class must be added here
// too, or copies silently lose it.
CLexAlternative::CLexAlternative(const CLexAlternative& other)
    : CObject(other),
      m_fProbability(other.m_fProbability),
      m_nExtra(other.m_nExtra),
      m_fExtra(other.m_fExtra),
      m_nClass(other.m_nClass),
      m_nQFeatBits(other.m_nQFeatBits),
      m_nCheckValue(other.m_nCheckValue),
      m_nUnstored(other.m_nUnstored),
      m_pTexts(other.m_pTexts ? std::make_unique<TextParts>(*other.m_pTexts) : nullptr) {}

// Builds a complete copy first and then moves it in, so if allocating the texts throws, this
// object is still unchanged.
CLexAlternative& CLexAlternative::operator=(const CLexAlternative& other) {
  if (&other != this) *this = CLexAlternative(other);
  return *this;
}

void CLexAlternative::Clear() { *this = CLexAlternative(); }

// Stores the current layout only, but loads five: versions 256 to 259 and an unversioned one.
// Version 257 added the two extra values, 258 gave cowords a record with a class, and 259 added
// the check value.
void CLexAlternative::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kLexAlternativeVersion << m_fProbability << m_nExtra << m_fExtra << m_nClass << m_nQFeatBits
       << m_nCheckValue << int32_t{0};
    // Access through a const reference picks the const accessors, so storing does not alter the
    // alternative.
    const CLexAlternative& self = *this;
    WriteStrings(ar, self.Strings());
    ar << self.GetCowordCount();
    for (const Coword& c : self.Cowords()) c.Write(ar);
    return;
  }
  Clear();
  const int32_t v = ar.ReadInt32();
  // The oldest layout has no version word, so a first number outside 256..259 is taken as the
  // weight itself. The record is then four 32-bit words, the last of which is read and ignored,
  // and it has no strings or cowords.
  if (v < 256 || v > 259) {
    // Oldest layout: the first word is the probability as a number.
    m_fProbability = static_cast<float>(v);
    m_nClass = ar.ReadInt32();
    m_nQFeatBits = ar.ReadInt32();
    ar.ReadInt32();
    return;
  }
  m_fProbability = ar.ReadFloat();
  if (v >= 257) {
    m_nExtra = ar.ReadInt32();
    m_fExtra = ar.ReadFloat();
  }
  m_nClass = ar.ReadInt32();
  m_nQFeatBits = ar.ReadInt32();
  if (v == 259) m_nCheckValue = ar.ReadInt32();
  // Matches the constant 0 written when storing; leaving out this read would shift everything
  // after it.
  ar.ReadInt32();
  std::vector<std::string> strings;
  ReadStrings(ar, strings);
  if (!strings.empty()) Strings() = std::move(strings);
  // Before version 258 a coword was a bare string, so its smallest size is 1 byte instead of 9,
  // and its class is filled in as kFirstUserClass.
  const uint32_t n = ar.ReadInt32Count(v < 258 ? kMinStringBytes : kMinCowordBytes);
  if (!n) return;
  std::vector<Coword>& cowords = Cowords();
  cowords.resize(n);
  for (Coword& c : cowords) {
    if (v < 258) {
      c.m_strText = ar.ReadString();
      c.m_nClass = kFirstUserClass;
    } else {
      c.Serialize(ar);
    }
  }
}

// A class outside the range makes the alternative invalid, while a set weight outside 0..1 is only
// reset to unset, so this check can modify the object. A classCount of -1 means there is no list,
// and kMaxClassWithoutList is then the highest class allowed. With classCount 5, class 4 passes
// and class 5 fails.
bool CLexAlternative::IsValid(int32_t classCount, int32_t firstClass) {
  if (m_nClass < firstClass) return false;
  if (classCount == -1 ? m_nClass > kMaxClassWithoutList : m_nClass >= classCount) return false;
  if (IsProbabilitySet() && !(m_fProbability >= 0.0f && m_fProbability <= 1.0f)) m_fProbability = kUnsetProbability;
  return true;
}

// ------------------------------------------------------ entry parts

void EntryOriginRef::Serialize(CArchive& ar) {
  if (ar.IsStoring()) ar << m_nIndex;
  else m_nIndex = ar.ReadInt32();
}

void TaskReadiness::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nReadiness;
    ar.WriteTime(m_tLastReadinessChangeTime);
  } else {
    m_nReadiness = ar.ReadInt32();
    m_tLastReadinessChangeTime = ar.ReadTime();
  }
}

// Searches from the back, so the last state wins if a loaded record holds the same task twice.
// Returns -1 when the task has no state.
int32_t EntryTaskStates::Find(int32_t taskId) const {
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    if (GetTaskId(i) == taskId) return i;
  return -1;
}

// Replaces the state of a known task and appends one otherwise, so calls to this method do not
// create duplicates.
void EntryTaskStates::Set(int32_t taskId, int32_t readiness, int64_t changeTime) {
  int32_t i = Find(taskId);
  if (i < 0) {
    m_items.push_back({taskId, {}});
    i = GetCount() - 1;
  }
  m_items[static_cast<size_t>(i)].m_readiness = {readiness, changeTime};
}

void EntryTaskStates::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << GetCount();
    // The states are stored last to first, and loading fills the slots in the same backward order,
    // which restores the original sequence. Both loops must keep the same direction.
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
      ar << m_items[static_cast<size_t>(i)].m_nTaskId;
      m_items[static_cast<size_t>(i)].m_readiness.Serialize(ar);
    }
    return;
  }
  Free();
  m_items.resize(ar.ReadInt32Count(kMinTaskStateBytes));
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    m_items[static_cast<size_t>(i)].m_nTaskId = ar.ReadInt32();
    m_items[static_cast<size_t>(i)].m_readiness.Serialize(ar);
  }
}

// ------------------------------------------------------------- CLexEntry

void CLexEntry::Clear() {
  // Text, second text, version and origin are left alone; only the contents go. The -1 values mark
  // the frequencies as unknown.
  m_extraStrings.clear();
  m_alternatives.clear();
  m_multiwords.clear();
  m_taskStates.Free();
  m_nAbsFreq = -1;
  m_fRelFreq = -1.0f;
}

void CLexEntry::Copy(const CLexEntry& other) {
  if (&other == this) return;
  Clear();
  m_strText = other.m_strText;
  m_strSecondText = other.m_strSecondText;
  // The copy keeps the frequencies: the entry dialogs edit through copies,
  // and leaving them unknown would lose the counts on every edit.
  m_nAbsFreq = other.m_nAbsFreq;
  m_fRelFreq = other.m_fRelFreq;
  m_extraStrings = other.m_extraStrings;
  m_alternatives = other.m_alternatives;
  m_multiwords = other.m_multiwords;
  m_taskStates.Copy(other.m_taskStates);
  m_origin.Copy(other.m_origin);
}

void CLexEntry::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // An empty second text is how the loader recognises the older layout without version and
    // frequencies. Storing therefore replaces it with "-", which changes the entry itself, because
    // an empty one would make the loader skip three fields that are present.
    if (m_strSecondText.empty()) {
      m_strSecondText = "-";
      m_nVersion = kLexEntryVersion;
    }
    ar << m_strText << m_strSecondText << m_nVersion << m_nAbsFreq << m_fRelFreq;
    WriteStrings(ar, m_extraStrings);
    ar << GetAlternativeCount();
    for (CLexAlternative& a : m_alternatives) a.Serialize(ar);
    // The version written above decides whether task states and origin follow, and loading makes
    // the same test. An entry loaded with a lower version keeps it and is stored again without
    // these two parts.
    if (m_nVersion >= kLexEntryVersion) {
      m_taskStates.Serialize(ar);
      m_origin.Serialize(ar);
    }
    return;
  }
  m_strText = ar.ReadString();
  m_strSecondText = ar.ReadString();
  if (m_strSecondText.empty()) {
    // Older layout: no version and no frequencies.
    m_strSecondText = "-";
  } else {
    m_nVersion = ar.ReadInt32();
    m_nAbsFreq = ar.ReadInt32();
    m_fRelFreq = ar.ReadFloat();
  }
  ReadStrings(ar, m_extraStrings);
  m_alternatives.clear();
  m_alternatives.resize(ar.ReadInt32Count(kMinAlternativeBytes));
  for (CLexAlternative& a : m_alternatives) a.Serialize(ar);
  if (m_nVersion >= kLexEntryVersion) {
    m_taskStates.Serialize(ar);
    m_origin.Serialize(ar);
  }
}

// Only a bad text or a bad alternative makes the entry invalid. One bad extra string instead
// clears all extra strings, and the check goes on, so calling this can change the entry.
bool CLexEntry::IsValid(int32_t classCount, int32_t firstClass) {
  if (!IsValidName(m_strText, kMaxEntryTextBytes)) return false;
  for (size_t i = m_extraStrings.size(); i-- > 0;) {
    if (!IsValidName(m_extraStrings[i], kMaxExtraStringBytes)) {
      m_extraStrings.clear();
      break;
    }
  }
  for (size_t i = m_alternatives.size(); i-- > 0;)
    if (!m_alternatives[i].IsValid(classCount, firstClass)) return false;
  return true;
}

// Returns the last alternative with this class, or -1.
int32_t CLexEntry::FindAlternative(int32_t cls) const {
  for (int32_t i = GetAlternativeCount() - 1; i >= 0; --i)
    if (GetAlternative(i).m_nClass == cls) return i;
  return -1;
}

// Unset weights take `unsetValue`, negative ones count as 0; then the
// weights are divided by their sum, or all become 1/N when it is not
// positive.
void CLexEntry::NormaliseAfterChange(float unsetValue) {
  // Weights 0.5 and 0.3 sum to 0.8 and become 0.625 and 0.375; four weights of 0 become 0.25 each.
  const size_t n = m_alternatives.size();
  if (!n) return;
  const double sum = SettleWeights(m_alternatives, unsetValue);
  const float equal = 1.0f / static_cast<float>(n);
  for (CLexAlternative& a : m_alternatives)
    a.m_fProbability = sum > 0.0 ? static_cast<float>(a.m_fProbability / sum) : equal;
}

// Adds a class once and gives it an equal share; false means the class was already there and
// nothing changed.
bool CLexEntry::AddAlternative(int32_t cls) {
  if (FindAlternative(cls) >= 0) return false;
  m_alternatives.emplace_back(cls);
  const float n = static_cast<float>(m_alternatives.size());
  // Existing weights shrink by (n-1)/n to make room for a newcomer of 1/n. Weights 0.6 and 0.4
  // become 0.4 and about 0.267, the third gets about 0.333, and the sum stays 1.
  for (CLexAlternative& a : m_alternatives)
    if (a.IsProbabilitySet()) a.m_fProbability = std::max(a.m_fProbability, 0.0f) * (n - 1.0f) / n;
  NormaliseAfterChange(1.0f / n);
  return true;
}

bool CLexEntry::RemoveAlternative(int32_t cls) {
  const int32_t i = FindAlternative(cls);
  if (i < 0) return false;
  m_alternatives.erase(m_alternatives.begin() + i);
  // Removing the last alternative succeeds and leaves an empty entry; returning here also avoids
  // dividing by a size of 0.
  if (m_alternatives.empty()) return true;
  NormaliseAfterChange(1.0f / static_cast<float>(m_alternatives.size()));
  return true;
}

bool CLexEntry::MergeAlternatives(const CLexEntry& other) {
  // The smallest own weight, an unset one counting as 1.0, within 0..1.
  float m = 1.0f;
  for (const CLexAlternative& a : m_alternatives) m = std::min(m, std::clamp(a.GetWeight(), 0.0f, 1.0f));
  std::vector<size_t> added;
  for (const CLexAlternative& o : other.m_alternatives) {
    // A class present on both sides keeps this entry's alternative; the other's weight and texts
    // for it are ignored.
    if (!AddAlternative(o.m_nClass)) continue;
    CLexAlternative& a = m_alternatives.back();
    const float given = a.m_fProbability;  // the share AddAlternative gave it
    a.Copy(o);
    a.m_fProbability = o.IsProbabilitySet() ? std::clamp(o.m_fProbability, 0.0f, 1.0f) : given;
    // Indexes are kept rather than pointers, because a later AddAlternative can reallocate the
    // vector.
    added.push_back(m_alternatives.size() - 1);
  }
  // Applied only after all additions, since each AddAlternative rescales the weights that are
  // already there. The factor scales with this entry's smallest weight, so newcomers rank low next
  // to the existing readings.
  for (size_t i : added) m_alternatives[i].m_fProbability *= 0.5f * m;
  if (m_alternatives.empty()) return false;
  const double sum = SettleWeights(m_alternatives, 1.0f / static_cast<float>(m_alternatives.size()));
  if (!(sum > 0.0)) return false;
  for (CLexAlternative& a : m_alternatives) a.m_fProbability = static_cast<float>(a.m_fProbability / sum);
  return true;
}

// ------------------------------------------------------- small records

bool AddOrAccumulateAlternative(WordAnalysisCell& cell, const CLexAlternative& alternative) {
  // An alternative of a class already in the cell only adds its weight, capped at 1: 0.3 and 0.4
  // give 0.7, while 0.7 and 0.6 give 1.0. Two unset weights stay unset. The result is true only
  // when a new alternative was appended.
  for (size_t i = cell.m_alternatives.size(); i-- > 0;) {
    CLexAlternative& a = cell.m_alternatives[i];
    if (a.m_nClass != alternative.m_nClass) continue;
    if (a.IsProbabilitySet() || alternative.IsProbabilitySet())
      a.m_fProbability = std::min(1.0f, a.GetWeight() + alternative.GetWeight());
    return false;
  }
  cell.m_alternatives.push_back(alternative);
  return true;
}

// Scales the values to sum 1, so 1, 3, 0 becomes 0.25, 0.75, 0. Returns false and leaves the
// values untouched when there are none or their sum is not positive.
bool FloatVector::Normalize() {
  if (m_values.empty()) return false;
  double sum = 0.0;
  for (float v : m_values) sum += v;
  if (!(sum > 0.0)) return false;
  for (float& v : m_values)
    if (v != 0.0f) v = static_cast<float>(v / sum);
  return true;
}

int32_t CClassNameList::Find(std::string_view name) const {
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    if (NameAt(i) == name) return i;
  return -1;
}

void CClassNameList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kRecordVersion;
    WriteStrings(ar, m_names);
  } else {
    RemoveAll();
    ar.ReadInt32();
    ReadStrings(ar, m_names);
  }
}

// ----------------------------------------------------------- CLexiconDat

CLexiconDat::CLexiconDat() = default;

CLexiconDat::~CLexiconDat() {
  Free();
  ClearLoaded();
}

// Drops entries, class list and feature set, owned or borrowed. The access pointers are cleared
// along with the owners so that they cannot dangle. Kind and owner are kept, and Load depends on
// that because it calls this before it uses them.
void CLexiconDat::Free() {
  m_entries.clear();
  m_entries.shrink_to_fit();
  m_nCapacity = -1;
  m_pClassList = nullptr;
  m_pOwnedClassList.reset();
  m_pQFeatSet = nullptr;
  m_pOwnedQFeatSet.reset();
  ClearLoaded();
  m_bSorted = 0;
  m_bCoupled = 0;
}

// Entries and owned lists are duplicated, but a borrowed class list or feature set is shared by
// pointer and must outlive this copy too. The owner is not taken over, and the copy starts
// uncoupled.
void CLexiconDat::Copy(const CLexiconDat& other) {
  if (&other == this) return;
  Free();
  CDatBase::Copy(other);
  m_bSorted = other.m_bSorted;
  m_entries.reserve(other.m_entries.size());
  for (const EntrySlot& e : other.m_entries) {
    auto copy = std::make_unique<CLexEntry>();
    copy->Copy(*e.m_pEntry);
    m_entries.push_back(MakeSlot(std::move(copy)));
  }
  m_nCapacity = GetEntryCount();
  m_nKind = other.m_nKind;
  if (other.m_pOwnedClassList) {
    auto list = std::make_unique<CClassNameList>();
    list->Copy(*other.m_pOwnedClassList);
    SetOwnClassList(std::move(list));
  } else {
    m_pClassList = other.m_pClassList;
  }
  if (other.m_pOwnedQFeatSet) {
    auto set = std::make_unique<CQuickFeatureSet>();
    set->Copy(*other.m_pOwnedQFeatSet);
    SetOwnQuickFeatureSet(std::move(set));
  } else {
    m_pQFeatSet = other.m_pQFeatSet;
  }
  m_bCoupled = 0;
}

// Needs a class list, valid names and valid entries. Outside multiword lexicons, a list of three
// or more names must start with "O", "Begin", "End". Not const, because validating the entries can
// reset weights and clear extra strings.
bool CLexiconDat::IsConsistent() {
  if (!m_pClassList) return false;
  const CClassNameList& list = *m_pClassList;
  for (int32_t i = list.GetCount() - 1; i >= 0; --i)
    if (!IsValidName(list.NameAt(i), kMaxClassNameBytes)) return false;
  if (!IsMultiwordLexicon() && list.GetCount() >= 3 &&
      (list.NameAt(0) != "O" || list.NameAt(1) != "Begin" || list.NameAt(2) != "End"))
    return false;
  const int32_t first = GetFirstClass();
  for (size_t i = m_entries.size(); i-- > 0;)
    if (!m_entries[i].m_pEntry->IsValid(list.GetCount(), first)) return false;
  return true;
}

// Archive errors are reported here and then passed on, so the caller still learns that the record
// is unusable.
void CLexiconDat::Serialize(CArchive& ar) {
  try {
    if (ar.IsStoring()) Store(ar);
    else Load(ar);
  } catch (const CArchiveException&) {
    ReportIncompatible("CLexiconDat", "File format error");
    throw;
  }
}

// An inconsistent lexicon is announced but written all the same. The order of the fields must
// match Load step by step.
void CLexiconDat::Store(CArchive& ar) {
  ar << kLexiconDatVersion;
  if (IsConsistent()) m_bLoaded = 1;
  else FlashMessage(3000, "Lexicon not consistent!");
  // Without a class list the names are written as an empty list.
  static const std::vector<std::string> kNoNames;
  const std::vector<std::string>& names = m_pClassList ? m_pClassList->m_names : kNoNames;
  // The names go out twice, here with WriteCount and after the entries with a 32-bit count. Load
  // reads both, so neither can be dropped without a new version.
  ar.WriteCount(static_cast<uint32_t>(names.size()));
  for (const std::string& s : names) ar << s;
  ar << GetEntryCount();
  for (EntrySlot& e : m_entries) e.m_pEntry->Serialize(ar);
  WriteStrings(ar, names);
  // An owned feature set or class list is written only when the owner holds no grammar for this
  // lexicon kind. Otherwise a 0 stands in its place, so the loader still finds both flags.
  const bool paired = GetPairedGrammar() != nullptr;
  if (!paired && m_pOwnedQFeatSet) {
    ar << int32_t{1};
    m_pOwnedQFeatSet->Serialize(ar);
  } else {
    ar << int32_t{0};
  }
  if (!paired && m_pOwnedClassList) {
    ar << int32_t{1};
    m_pOwnedClassList->Serialize(ar);
  } else {
    ar << int32_t{0};
  }
  ar << static_cast<int32_t>(m_bSorted ? 1 : 0) << static_cast<int32_t>(m_bCoupled ? 1 : 0);
}

void CLexiconDat::Load(CArchive& ar) {
  const int32_t version = ar.ReadInt32();
  // The former content is gone from here on, so an exception further down leaves the lexicon empty
  // or partly filled.
  Free();
  SetOwnClassList(std::make_unique<CClassNameList>());
  {
    const uint32_t n = ar.ReadCount(kMinStringBytes);
    auto& names = m_pOwnedClassList->m_names;
    names.reserve(n);
    for (uint32_t i = 0; i < n; ++i) names.push_back(ar.ReadString());
  }
  const uint32_t count = ar.ReadInt32Count(kMinEntryBytes);
  m_entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto e = std::make_unique<CLexEntry>();
    e->Serialize(ar);
    // An entry without text is still read in full, to keep the archive position right, and then
    // discarded.
    if (e->m_strText.empty()) continue;  // dropped
    m_entries.push_back(MakeSlot(std::move(e)));
    KeepCapacity();
  }
  // Replaces the names read at the start; from version 263 on, a separately stored class list may
  // replace them once more.
  ReadStrings(ar, m_pOwnedClassList->m_names);
  if (version >= 258 && ar.ReadInt32() != 0) {
    auto set = std::make_unique<CQuickFeatureSet>();
    set->Serialize(ar);
    SetOwnQuickFeatureSet(std::move(set));
  }
  if (version >= 263 && ar.ReadInt32() != 0) m_pOwnedClassList->Serialize(ar);
  m_bSorted = ar.ReadInt32() != 0 ? 1 : 0;
  if (version >= 262) m_bCoupled = ar.ReadInt32() != 0 ? 1 : 0;
  // Must precede the consistency check, which would otherwise fail over a single alternative with
  // a class beyond the list.
  DropPossibilitiesOfUnknownClasses();
  if (!IsConsistent()) FlashMessage(3000, "Loaded Lexicon not consistent!");
  // The coupled flag is read to stay in step with the file, but a freshly loaded lexicon starts
  // uncoupled.
  m_bCoupled = 0;
  m_nCapacity = GetEntryCount();
  m_bLoaded = 1;
  SetStatusBarText("Done");
}

// ---------------------------------------------------------------- entries

void CLexiconDat::ReserveEntries(int32_t n) {
  // The capacity never goes below the number of entries. m_nCapacity records the request, not what
  // the vector really allocated.
  if (n < GetEntryCount()) n = GetEntryCount();
  m_entries.reserve(static_cast<size_t>(n));
  m_nCapacity = n;
}

namespace {

// Packs the first 8 bytes with the first one highest, so comparing two integers equals comparing
// the bytes: "ab" gives 0x6162000000000000. The cast to uint8_t keeps bytes from 0x80 up from
// being sign-extended into the higher positions.
uint64_t SearchKey(std::string_view text) {
  uint64_t key = 0;
  const size_t n = std::min<size_t>(text.size(), 8);
  for (size_t i = 0; i < n; ++i) key |= static_cast<uint64_t>(static_cast<uint8_t>(text[i])) << (56 - 8 * i);
  return key;
}

}  // namespace

// The key is computed before the entry is moved into the slot. It does not follow later edits of
// the text; RefreshSearchKeys brings it up to date.
CLexiconDat::EntrySlot CLexiconDat::MakeSlot(std::unique_ptr<CLexEntry> entry) {
  EntrySlot slot;
  slot.m_nKey = SearchKey(entry->m_strText);
  slot.m_pEntry = std::move(entry);
  return slot;
}

void CLexiconDat::RefreshSearchKeys() const {
  for (const EntrySlot& e : m_entries) e.m_nKey = SearchKey(e.m_pEntry->m_strText);
}

// Keys order like the texts they begin (a shorter text is padded with 0
// bytes, which sorts it first), so a different key decides; equal keys fall
// back to the full texts.
size_t CLexiconDat::KeySearch(std::string_view text, uint64_t key) const {
  // Binary search for the first entry that does not sort before the text: everything below lo
  // does, everything from hi on does not. "wordform" and "wordforms" share a key, as only 8 bytes
  // count, and are told apart by their full texts.
  size_t lo = 0, hi = m_entries.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const EntrySlot& e = m_entries[mid];
    const bool before = e.m_nKey != key ? e.m_nKey < key : CompareLexTexts(e.m_pEntry->m_strText, text) < 0;
    if (before) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Returns the place of the text or, if it is missing, where it belongs, and sets `exact`
// accordingly. An entry's text may have changed since its key was made, so the result is checked
// against the neighbours' real texts; on a mismatch in a sorted lexicon the keys are rebuilt and
// the search runs once more. For "b" among "a" and "c" it returns 1 with `exact` false.
size_t CLexiconDat::SearchPosition(std::string_view text, bool& exact) const {
  const uint64_t key = SearchKey(text);
  for (int attempt = 0;; ++attempt) {
    const size_t at = KeySearch(text, key);
    const int here = at < m_entries.size() ? CompareLexTexts(m_entries[at].m_pEntry->m_strText, text) : 1;
    exact = here == 0;
    // Checked with the full texts: the entry at the place does not sort
    // before the text, the one before it does.
    const bool placed = here >= 0 && (at == 0 || CompareLexTexts(m_entries[at - 1].m_pEntry->m_strText, text) < 0);
    if (exact || placed || attempt > 0 || !m_bSorted) return at;
    RefreshSearchKeys();
  }
}

int32_t CLexiconDat::LowerBound(std::string_view text) const {
  bool exact = false;
  return static_cast<int32_t>(SearchPosition(text, exact));
}

// Meaningful only while the entries are sorted; FindEntryIndexAnyOrder chooses the search that
// fits the flag.
int32_t CLexiconDat::FindEntryIndex(std::string_view text) const {
  bool exact = false;
  const size_t at = SearchPosition(text, exact);
  return exact ? static_cast<int32_t>(at) : -1;
}

int32_t CLexiconDat::FindEntryIndexFromFirst(std::string_view text) const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].m_pEntry->m_strText == text) return static_cast<int32_t>(i);
  return -1;
}

int32_t CLexiconDat::FindEntryIndexFromLast(std::string_view text) const {
  for (size_t i = m_entries.size(); i-- > 0;)
    if (m_entries[i].m_pEntry->m_strText == text) return static_cast<int32_t>(i);
  return -1;
}

int32_t CLexiconDat::FindEntryIndexAnyOrder(std::string_view text) const {
  return m_bSorted ? FindEntryIndex(text) : FindEntryIndexFromFirst(text);
}

// Tests the real order and accepts equal neighbours. It neither reads nor sets m_bSorted.
bool CLexiconDat::CheckSorted() const {
  for (size_t i = 1; i < m_entries.size(); ++i)
    if (CompareLexEntries(*m_entries[i - 1].m_pEntry, *m_entries[i].m_pEntry) > 0) return false;
  return true;
}

int32_t CLexiconDat::AddEntry(CLexEntry entry) {
  // Appending keeps the sorted flag only if the new entry does not sort before the last one. The
  // comparison has to come first, because the next line moves the entry away.
  if (m_bSorted && !m_entries.empty() && CompareLexEntries(*m_entries.back().m_pEntry, entry) > 0) m_bSorted = 0;
  m_entries.push_back(MakeSlot(std::make_unique<CLexEntry>(std::move(entry))));
  KeepCapacity();
  return GetEntryCount() - 1;
}

// Inserts behind all entries with the same text, so equal ones stay in order of arrival. An
// unsorted lexicon has no proper place, so the entry is appended instead.
int32_t CLexiconDat::InsertEntrySorted(CLexEntry entry) {
  if (!m_bSorted) return AddEntry(std::move(entry));
  // After every equal text.
  bool exact = false;
  size_t at = SearchPosition(entry.m_strText, exact);
  while (at < m_entries.size() && m_entries[at].m_pEntry->m_strText == entry.m_strText) ++at;
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), MakeSlot(std::make_unique<CLexEntry>(std::move(entry))));
  KeepCapacity();
  return static_cast<int32_t>(at);
}

// An index out of range is ignored. Removal cannot disturb the order, so the sorted flag stays.
void CLexiconDat::RemoveEntry(int32_t i) {
  if (!IsEntryIndex(i)) return;
  m_entries.erase(m_entries.begin() + i);
}

void CLexiconDat::RemoveAllEntries() {
  m_entries.clear();
  m_entries.shrink_to_fit();
  m_nCapacity = -1;
}

// Takes ownership of the given entries in place of the present ones, skipping null pointers and
// building fresh keys. `sorted` is the caller's statement and is not checked; CheckSorted can
// verify it.
void CLexiconDat::InstallEntries(std::vector<std::unique_ptr<CLexEntry>> entries, bool sorted) {
  m_entries.clear();
  m_entries.reserve(entries.size());
  for (auto& e : entries)
    if (e) m_entries.push_back(MakeSlot(std::move(e)));
  m_entries.shrink_to_fit();
  m_nCapacity = GetEntryCount();
  m_bSorted = sorted ? 1 : 0;
}

// Hands all entries to the caller and leaves the lexicon empty, though the sorted flag keeps its
// value. InstallEntries is the way back.
std::vector<std::unique_ptr<CLexEntry>> CLexiconDat::TakeEntries() {
  std::vector<std::unique_ptr<CLexEntry>> out;
  out.reserve(m_entries.size());
  for (EntrySlot& e : m_entries) out.push_back(std::move(e.m_pEntry));
  m_entries.clear();
  m_entries.shrink_to_fit();
  m_nCapacity = -1;
  return out;
}

void CLexiconDat::SortEntries() {
  // Keys must be current, because the comparison below looks at them first. That shortcut also
  // needs CompareLexEntries to order by text before anything else.
  RefreshSearchKeys();
  std::stable_sort(m_entries.begin(), m_entries.end(), [](const EntrySlot& a, const EntrySlot& b) {
    if (a.m_nKey != b.m_nKey) return a.m_nKey < b.m_nKey;
    return CompareLexEntries(*a.m_pEntry, *b.m_pEntry) < 0;
  });
  m_bSorted = 1;
}

void CLexiconDat::ClearMultiwordBackLists() {
  for (EntrySlot& e : m_entries) {
    e.m_pEntry->m_multiwords.clear();
    e.m_pEntry->m_multiwords.shrink_to_fit();
  }
}

void CLexiconDat::FillAnalysisCell(int32_t i, WordAnalysisCell& cell) const {
  const CLexEntry& e = GetEntry(i);
  // The cell gets its own copy, so weights accumulated in it do not reach the lexicon.
  cell.m_alternatives = e.m_alternatives;
  cell.m_nEntry = i;
  cell.m_bFound = 1;
}

// In an unsorted lexicon the last entry with the text wins, unlike FindEntryIndexAnyOrder, which
// takes the first. On a miss only m_bFound is reset; the cell's alternatives and entry index keep
// their earlier values.
bool CLexiconDat::LookupReadings(std::string_view word, WordAnalysisCell& cell) const {
  const int32_t i = m_bSorted ? FindEntryIndex(word) : FindEntryIndexFromLast(word);
  if (i < 0) {
    cell.m_bFound = 0;
    return false;
  }
  FillAnalysisCell(i, cell);
  return true;
}

// ----------------------------------------------- classes and features

int32_t CLexiconDat::FindClass(std::string_view name) const { return m_pClassList ? m_pClassList->Find(name) : -1; }

// Destroys the previously owned list and points access at the new one; a null list leaves the
// lexicon without classes.
void CLexiconDat::SetOwnClassList(std::unique_ptr<CClassNameList> list) {
  m_pOwnedClassList = std::move(list);
  m_pClassList = m_pOwnedClassList.get();
}

void CLexiconDat::DeleteOwnClassList() {
  // A borrowed list stays in use; only a pointer to the list about to be destroyed is cleared.
  // DeleteOwnQuickFeatureSet follows the same rule.
  if (m_pClassList == m_pOwnedClassList.get()) m_pClassList = nullptr;
  m_pOwnedClassList.reset();
}

void CLexiconDat::SetOwnQuickFeatureSet(std::unique_ptr<CQuickFeatureSet> set) {
  m_pOwnedQFeatSet = std::move(set);
  m_pQFeatSet = m_pOwnedQFeatSet.get();
}

void CLexiconDat::DeleteOwnQuickFeatureSet() {
  if (m_pQFeatSet == m_pOwnedQFeatSet.get()) m_pQFeatSet = nullptr;
  m_pOwnedQFeatSet.reset();
}

// Kind 0 pairs with the owner's syntactic grammar and kind 1 with its morphological one. Other
// kinds, or a lexicon without an owner, have none.
CAtnDat* CLexiconDat::GetPairedGrammar() const {
  if (!m_pOwner) return nullptr;
  if (m_nKind == 0) return m_pOwner->m_pSynGrammar.get();
  if (m_nKind == 1) return m_pOwner->m_pMorphGrammar.get();
  return nullptr;
}

// Removes alternatives with a class below -1 or beyond the list and returns how many. With 10
// names the last class is 9, so class 10 is dropped while -1 stays. Without names
// kMaxClassWithoutList is the limit. Multiword lexicons are left alone.
int32_t CLexiconDat::DropPossibilitiesOfUnknownClasses() {
  if (IsMultiwordLexicon()) return 0;
  const int32_t names = m_pClassList ? m_pClassList->GetCount() : 0;
  const int32_t last = names > 0 ? names - 1 : kMaxClassWithoutList;
  int32_t dropped = 0;
  for (EntrySlot& slot : m_entries) {
    std::vector<CLexAlternative>& alternatives = slot.m_pEntry->m_alternatives;
    const size_t before = alternatives.size();
    std::erase_if(alternatives, [&](const CLexAlternative& a) { return a.m_nClass < -1 || a.m_nClass > last; });
    dropped += static_cast<int32_t>(before - alternatives.size());
  }
  if (dropped > 0)
    FlashMessage(3000, "Damaged lexicon: %d class possibilities of classes outside the class list dropped", dropped);
  return dropped;
}

// Gives kFirstUserClass to entries that have no alternative, or a single one with class 0 or
// below; entries with two or more are not touched. It needs more than three class names, that is,
// at least one beyond the three reserved at the start. Returns whether anything changed.
bool CLexiconDat::RepairMissingClasses() {
  if (IsMultiwordLexicon() || !m_pClassList || m_pClassList->GetCount() <= 3) return false;
  bool changed = false;
  for (EntrySlot& slot : m_entries) {
    CLexEntry* e = slot.m_pEntry.get();
    if (e->GetAlternativeCount() == 1 && e->GetAlternative(0).m_nClass <= 0) {
      e->GetAlternative(0).m_nClass = kFirstUserClass;
      changed = true;
    } else if (e->GetAlternativeCount() == 0) {
      e->AddAlternative(kFirstUserClass);
      changed = true;
    }
  }
  return changed;
}
