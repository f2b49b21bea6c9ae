// Lexicon data: the sorted entries of a word, morpheme or multiword lexicon,
// their class possibilities (readings) with weights, quick-feature bits and
// cowords, frequencies, origin, task states and multiword anchors, and the
// class list and quick features the lexicon names them with.
//
// Ownership: a CLexiconDat owns its entries (each held in its own heap
// object, so a CLexEntry& stays valid while other entries are inserted,
// removed or sorted; only removing the entry itself ends it), its owned
// class list and its owned quick-feature set.  The class list and the
// quick-feature set "in use" are non-owning: either the owned ones or the
// paired grammar's, which outlives the coupling.  Nothing outside should
// keep a pointer into a growing array: keep entry indices, and look them up
// again after the lexicon was sorted or changed.
//
// Texts are byte strings as stored; all comparisons are byte comparisons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AtnDat.h"
#include "engine/DatBase.h"
#include "engine/QuickFeature.h"
#include "platform/core/Archive.h"
#include "platform/core/RuntimeClass.h"

// Reserved classes (kClassO, kClassBegin, kClassEnd) and kFirstUserClass
// come with the grammar data.

constexpr float kUnsetProbability = -1.0f;
constexpr int32_t kLexAlternativeCheckValue = 12345678;
constexpr int32_t kLexAlternativeVersion = 259;
constexpr int32_t kLexEntryVersion = 258;
constexpr int32_t kLexiconDatVersion = 263;

// Longest texts of a valid lexicon.
constexpr size_t kMaxEntryTextBytes = 256;
constexpr size_t kMaxExtraStringBytes = 128;
constexpr size_t kMaxClassNameBytes = 128;
// With an unknown class count, a class index up to this is accepted.
constexpr int32_t kMaxClassWithoutList = 100;

// Sort and search order of entry texts: unsigned bytes, a prefix first.
int CompareLexTexts(std::string_view a, std::string_view b);

// One coword of a class possibility.
struct Coword {
  std::string m_strText;
  int32_t m_nClass = -1;

  void Clear() { m_strText.clear(); m_nClass = -1; }
  void Copy(const Coword& other) { *this = other; }
  // int32 256, string text, int32 class index.
  void Serialize(CArchive& ar);
  void Write(CArchive& ar) const;
};

// One class possibility (reading) of an entry.
class CLexAlternative : public CObject {
  SX_DECLARE_DYNAMIC(CLexAlternative)
 public:
  CLexAlternative() = default;
  explicit CLexAlternative(int32_t cls) : m_nClass(cls) {}
  CLexAlternative(const CLexAlternative& other);
  CLexAlternative& operator=(const CLexAlternative& other);
  CLexAlternative(CLexAlternative&&) noexcept = default;
  CLexAlternative& operator=(CLexAlternative&&) noexcept = default;
  ~CLexAlternative() override = default;

  // Probability and the float -1.0, the int32 fields -1, check value
  // 12345678, no strings or cowords.
  void Clear();
  void Copy(const CLexAlternative& other) { *this = other; }
  // Current version 259; reads 256 to 259 and the oldest layout.
  void Serialize(CArchive& ar) override;
  // Class index at least `firstClass` and below `classCount` (at most 100
  // for classCount -1); a set probability outside 0..1 becomes unset.
  bool IsValid(int32_t classCount, int32_t firstClass = kFirstUserClass);

  bool IsProbabilitySet() const { return m_fProbability != kUnsetProbability; }
  // The weight to multiply with, within 0..1: an unset probability, or one
  // outside 0..1 (which the validity check would reset), counts as 1.0.
  float GetWeight() const { return m_fProbability >= 0.0f && m_fProbability <= 1.0f ? m_fProbability : 1.0f; }

  float m_fProbability = kUnsetProbability;  // weight of this class, 0..1
  int32_t m_nExtra = -1;                     // carried and stored, no meaning here
  float m_fExtra = -1.0f;                    // carried and stored, no meaning here
  int32_t m_nClass = -1;                     // class index, -1 none
  int32_t m_nQFeatBits = -1;                 // encoded quick-feature values, -1 none
  int32_t m_nCheckValue = kLexAlternativeCheckValue;
  int32_t m_nUnstored = -1;                  // copied, never stored

  // Free strings and cowords.  Most readings have none, so they are held
  // apart; the non-const accessors make room on first use.
  const std::vector<std::string>& Strings() const { return m_pTexts ? m_pTexts->m_strings : kNoTexts.m_strings; }
  std::vector<std::string>& Strings() { return Texts().m_strings; }
  const std::vector<Coword>& Cowords() const { return m_pTexts ? m_pTexts->m_cowords : kNoTexts.m_cowords; }
  std::vector<Coword>& Cowords() { return Texts().m_cowords; }
  int32_t GetCowordCount() const { return static_cast<int32_t>(Cowords().size()); }

 private:
  struct TextParts {
    std::vector<std::string> m_strings;
    std::vector<Coword> m_cowords;
  };
  static const TextParts kNoTexts;
  TextParts& Texts() {
    if (!m_pTexts) m_pTexts = std::make_unique<TextParts>();
    return *m_pTexts;
  }
  std::unique_ptr<TextParts> m_pTexts;  // null while there are none
};

// Index of an entry's origin in the document's origin list, -1 unknown.
struct EntryOriginRef {
  int32_t m_nIndex = -1;

  void Init() { m_nIndex = -1; }
  void Copy(const EntryOriginRef& other) { m_nIndex = other.m_nIndex; }
  void Serialize(CArchive& ar);
};

enum : int32_t { kNotDone = 0, kPartial = 1, kUnchecked = 2, kReady = 3 };

struct TaskReadiness {
  int32_t m_nReadiness = kNotDone;
  int64_t m_tLastReadinessChangeTime = 0;  // seconds; 32 bits in the file

  void Clear() { m_nReadiness = kNotDone; }  // the time stays
  // int32 readiness, time.
  void Serialize(CArchive& ar);
};

// An entry's readiness for each lexical task, by task id.
class EntryTaskStates {
 public:
  struct Item {
    int32_t m_nTaskId = 0;
    TaskReadiness m_readiness;
  };

  int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
  int32_t GetTaskId(int32_t i) const { return m_items[static_cast<size_t>(i)].m_nTaskId; }
  TaskReadiness& GetReadiness(int32_t i) { return m_items[static_cast<size_t>(i)].m_readiness; }
  const TaskReadiness& GetReadiness(int32_t i) const { return m_items[static_cast<size_t>(i)].m_readiness; }
  // Position of the task's state, -1 when the entry has none.
  int32_t Find(int32_t taskId) const;
  // Sets (or adds) the state of a task.
  void Set(int32_t taskId, int32_t readiness, int64_t changeTime);

  void Clear() { m_items.clear(); }
  void Free() { m_items.clear(); m_items.shrink_to_fit(); }
  void Copy(const EntryTaskStates& other) { m_items = other.m_items; }
  // int32 count, then from the last state to the first: int32 task id and
  // the readiness.
  void Serialize(CArchive& ar);

  std::vector<Item> m_items;
};

// One lexicon entry.
class CLexEntry : public CObject {
  SX_DECLARE_DYNAMIC(CLexEntry)
 public:
  CLexEntry() = default;
  explicit CLexEntry(std::string text) : m_strText(std::move(text)) {}

  // Frees strings, possibilities, back-list and task states; frequencies
  // unknown.  Text, second text, version and origin stay.
  void Clear();
  // Deep copy of everything but the version, which stays this entry's own;
  // the frequencies are copied too (the entry dialogs edit through copies).
  void Copy(const CLexEntry& other);
  // Text, second text, [version, AbsFreq, RelFreq], strings, possibilities,
  // [task states and origin from version 258].
  void Serialize(CArchive& ar) override;
  // Text of 1 to 256 bytes and every possibility valid; bad extra strings
  // (empty or over 128 bytes) drop all extra strings.
  bool IsValid(int32_t classCount, int32_t firstClass = kFirstUserClass);

  int32_t GetAlternativeCount() const { return static_cast<int32_t>(m_alternatives.size()); }
  CLexAlternative& GetAlternative(int32_t i) { return m_alternatives[static_cast<size_t>(i)]; }
  const CLexAlternative& GetAlternative(int32_t i) const { return m_alternatives[static_cast<size_t>(i)]; }
  // Position of the (last) possibility of that class, -1 when none.
  int32_t FindAlternative(int32_t cls) const;

  // Adds a possibility of the class and shares the weights out again;
  // false when the class is present.
  bool AddAlternative(int32_t cls);
  // Removes the possibility of the class and renormalises; false when
  // absent.
  bool RemoveAlternative(int32_t cls);
  // Adds the other entry's classes at a reduced weight and renormalises;
  // false when no possibility is left or the weights do not sum up to a
  // positive value.  Never yields a negative weight.
  bool MergeAlternatives(const CLexEntry& other);

  int32_t m_nVersion = kLexEntryVersion;
  int32_t m_nAbsFreq = -1;    // -1 unknown
  float m_fRelFreq = -1.0f;   // -1.0 unknown
  EntryOriginRef m_origin;
  std::string m_strText;
  std::string m_strSecondText = "-";
  std::vector<std::string> m_extraStrings;
  std::vector<CLexAlternative> m_alternatives;
  EntryTaskStates m_taskStates;
  std::vector<int32_t> m_multiwords;  // multiwords anchored here; not stored

 private:
  void NormaliseAfterChange(float unsetValue);
};

inline int CompareLexEntries(const CLexEntry& a, const CLexEntry& b) {
  return CompareLexTexts(a.m_strText, b.m_strText);
}

// The result of a word lookup: copies of the entry's possibilities.
struct WordAnalysisCell {
  uint8_t m_bFound = 0;
  int32_t m_nEntry = -1;  // entry index, -1 none
  std::vector<CLexAlternative> m_alternatives;

  int32_t GetCount() const { return static_cast<int32_t>(m_alternatives.size()); }
  // Found 0, no possibilities; the entry index stays.
  void Free() { m_bFound = 0; m_alternatives.clear(); m_alternatives.shrink_to_fit(); }
};

// Adds the possibility's weight to the cell's possibility of the same class
// (capped at 1.0; an unset weight counts as 1.0) and returns false, or
// appends a copy and returns true.
bool AddOrAccumulateAlternative(WordAnalysisCell& cell, const CLexAlternative& alternative);

// A counted float vector: probabilities over the syntactic classes.
struct FloatVector {
  std::vector<float> m_values;

  int32_t GetCount() const { return static_cast<int32_t>(m_values.size()); }
  float& operator[](int32_t i) { return m_values[static_cast<size_t>(i)]; }
  float operator[](int32_t i) const { return m_values[static_cast<size_t>(i)]; }
  void AllocZeroed(int32_t n) { m_values.assign(n > 0 ? static_cast<size_t>(n) : 0, 0.0f); }
  void Free() { m_values.clear(); m_values.shrink_to_fit(); }
  // Divides every non-zero element by the sum; false for an empty vector
  // or a sum that is not positive.
  bool Normalize();
};

// Class names shared by a grammar and its lexicon: "O", "Begin", "End"
// first (except in the multiword lexicon).
class CClassNameList {
 public:
  int32_t GetCount() const { return static_cast<int32_t>(m_names.size()); }
  // The index must be valid.
  std::string GetName(int32_t i) const { return m_names[static_cast<size_t>(i)]; }
  const std::string& NameAt(int32_t i) const { return m_names[static_cast<size_t>(i)]; }
  // Index of the last name equal to `name`, -1 when none.
  int32_t Find(std::string_view name) const;
  void Add(std::string name) { m_names.push_back(std::move(name)); }

  void RemoveAll() { m_names.clear(); }
  void Copy(const CClassNameList& other) { m_names = other.m_names; }
  void ResetToReserved() { m_names = {"O", "Begin", "End"}; }
  // int32 256, int32 count, the names.
  void Serialize(CArchive& ar);

  std::vector<std::string> m_names;
};

class CLexiconDat : public CDatBase {
 public:
  CLexiconDat();
  ~CLexiconDat() override;
  CLexiconDat(const CLexiconDat&) = delete;
  CLexiconDat& operator=(const CLexiconDat&) = delete;

  // Deletes entries, owned class list and quick features; nothing in use;
  // loaded, sorted and coupled flags cleared.  Kind and owner stay.
  void Free();
  // Deep copy; an owned class list or set is copied, a borrowed one shared.
  // The copy is not coupled.
  void Copy(const CLexiconDat& other);
  // The lexicon body (current version 263; reads every older version).
  // Not virtual: documents call it for their body.
  void Serialize(CArchive& ar);
  // Class list present, names of 1 to 128 bytes, the reserved names first
  // (not in a multiword lexicon), every entry valid.  Drops bad extra
  // strings and resets bad probabilities on the way.
  bool IsConsistent();

  // A multiword lexicon names multiword kinds 0 to 5 instead of reserved
  // and user classes.
  virtual bool IsMultiwordLexicon() const { return m_nKind == 2; }
  int32_t GetFirstClass() const { return IsMultiwordLexicon() ? 0 : kFirstUserClass; }

  // --- entries ---
  int32_t GetEntryCount() const { return static_cast<int32_t>(m_entries.size()); }
  CLexEntry& GetEntry(int32_t i) { return *m_entries[static_cast<size_t>(i)].m_pEntry; }
  const CLexEntry& GetEntry(int32_t i) const { return *m_entries[static_cast<size_t>(i)].m_pEntry; }
  bool IsEntryIndex(int32_t i) const { return i >= 0 && i < GetEntryCount(); }
  // Slots of the entry array: -1 before any array was installed.
  int32_t GetCapacity() const { return m_nCapacity; }
  // Makes room for at least n entries (capacity n).
  void ReserveEntries(int32_t n);

  // Binary search in a sorted lexicon (the caller makes sure it is): index
  // of an entry with that text, -1 when none.
  int32_t FindEntryIndex(std::string_view text) const;
  // First position whose text does not sort before `text` (sorted lexicon).
  int32_t LowerBound(std::string_view text) const;
  // Linear searches: the first / the last entry with that text, -1 none.
  int32_t FindEntryIndexFromFirst(std::string_view text) const;
  int32_t FindEntryIndexFromLast(std::string_view text) const;
  // Binary search when sorted, else the linear search from the first.
  int32_t FindEntryIndexAnyOrder(std::string_view text) const;
  // Whether the entries are in CompareLexEntries order.
  bool CheckSorted() const;

  // Appends an entry; the sorted flag stays only when the order holds.
  int32_t AddEntry(CLexEntry entry);
  // Inserts at its sorted place (after equal texts) when the lexicon is
  // sorted, else appends.  Returns the new entry's index.
  int32_t InsertEntrySorted(CLexEntry entry);
  // Removes one entry, keeping the order of the others.
  void RemoveEntry(int32_t i);
  // No entries, capacity -1.
  void RemoveAllEntries();
  // Replaces all entries (capacity = their number); the sorted flag is
  // cleared unless `sorted`.
  void InstallEntries(std::vector<std::unique_ptr<CLexEntry>> entries, bool sorted = false);
  // Takes the entries out (capacity -1).
  std::vector<std::unique_ptr<CLexEntry>> TakeEntries();
  // Stable sort by CompareLexEntries; sets the sorted flag.
  void SortEntries();
  // Empties every entry's multiword back-list.
  void ClearMultiwordBackLists();

  // Looks a word up (binary search when sorted, else from the last entry)
  // and fills the cell: found flag, entry index, copies of the readings.
  // Not found: found 0, the cell otherwise untouched.  Returns found.
  bool LookupReadings(std::string_view word, WordAnalysisCell& cell) const;
  // Fills the cell from entry i.
  void FillAnalysisCell(int32_t i, WordAnalysisCell& cell) const;

  // --- classes and quick features ---
  CClassNameList* GetClassList() const { return m_pClassList; }
  // -1 without a class list.
  int32_t GetClassCount() const { return m_pClassList ? m_pClassList->GetCount() : -1; }
  // Index of the last class of that name in the list in use, -1 absent.
  int32_t FindClass(std::string_view name) const;
  // Uses a list the lexicon does not own (the paired grammar's), or none.
  void UseClassList(CClassNameList* list) { m_pClassList = list; }
  // Takes the list as its own and uses it.
  void SetOwnClassList(std::unique_ptr<CClassNameList> list);
  // Drops the owned list (and stops using it when it was in use).
  void DeleteOwnClassList();
  CClassNameList* GetOwnedClassList() const { return m_pOwnedClassList.get(); }

  CQuickFeatureSet* GetQuickFeatureSet() const { return m_pQFeatSet; }
  void UseQuickFeatureSet(CQuickFeatureSet* set) { m_pQFeatSet = set; }
  void SetOwnQuickFeatureSet(std::unique_ptr<CQuickFeatureSet> set);
  void DeleteOwnQuickFeatureSet();
  CQuickFeatureSet* GetOwnedQuickFeatureSet() const { return m_pOwnedQFeatSet.get(); }

  // The owner's syntactic grammar for a word lexicon, its morphological
  // grammar for a morpheme lexicon; null otherwise.
  CAtnDat* GetPairedGrammar() const;

  // After loading a lexicon whose list holds user classes: a single
  // possibility of class 0 or less becomes class 3, an entry without one
  // gets class 3.  Multiword kinds are left as stored.  True when
  // something changed.
  bool RepairMissingClasses();

  // After loading: drops every class possibility whose class lies outside
  // the class list (beyond kMaxClassWithoutList for a list without names,
  // below -1 always), so that no class number read from a file indexes past
  // a class table.  Multiword kinds are left as stored.  Flashes a notice
  // and returns the number dropped.
  int32_t DropPossibilitiesOfUnknownClasses();

  uint8_t m_bSorted = 0;     // entries in CompareLexEntries order
  uint8_t m_bCoupled = 0;    // classes and features are the paired grammar's, current
  uint8_t m_bImporting = 0;  // an import runs on this lexicon
  int32_t m_nKind = -1;      // -1 unset, 0 word, 1 morpheme, 2 multiword; not stored

 private:
  void Store(CArchive& ar);
  void Load(CArchive& ar);
  void KeepCapacity() {
    if (m_nCapacity < GetEntryCount()) m_nCapacity = GetEntryCount();
  }

  // An entry with its search key: the first eight text bytes, big-endian
  // and zero-padded, so that most steps of a binary search compare keys in
  // one compact array.  Keys are refreshed by every operation on the array;
  // a text edited through GetEntry can leave a stale key, which a search
  // notices (its result is checked with full texts) and then refreshes.
  struct EntrySlot {
    mutable uint64_t m_nKey = 0;
    std::unique_ptr<CLexEntry> m_pEntry;
  };
  static EntrySlot MakeSlot(std::unique_ptr<CLexEntry> entry);
  // Position of the first entry not sorting before `text`; `exact` set
  // when that entry's text equals it.
  size_t SearchPosition(std::string_view text, bool& exact) const;
  size_t KeySearch(std::string_view text, uint64_t key) const;
  void RefreshSearchKeys() const;

  std::vector<EntrySlot> m_entries;
  int32_t m_nCapacity = -1;
  CClassNameList* m_pClassList = nullptr;  // in use, not owned
  std::unique_ptr<CClassNameList> m_pOwnedClassList;
  std::unique_ptr<CQuickFeatureSet> m_pOwnedQFeatSet;
  CQuickFeatureSet* m_pQFeatSet = nullptr;  // in use, not owned
};

// Word and morpheme lexicon data of a language.
class CSynLexDat : public virtual CLexiconDat {
 public:
  CSynLexDat() { m_nKind = 0; }
};

class CMorphLexDat : public virtual CLexiconDat {
 public:
  CMorphLexDat() { m_nKind = 1; }
};
