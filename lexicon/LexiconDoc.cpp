/*
 * Stores, loads, searches and edits a lexicon document whose readings refer to classes and quick
 * features by number. A change to the class list or the feature set therefore takes two steps: a
 * Pre call that warns or asks, and a Post call that converts the readings and takes over the new
 * list or set. How a word is looked up depends on the sorted flag, which AddWordEntry clears.
 * Loading accepts several record versions and repairs missing classes at the end. The derived
 * kinds wrap the common record in their own class record and remember the document loaded last.
 */
#include "lexicon/LexiconDoc.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>

#include "engine/QuickFeature.h"
#include "engine/QuickFeatureRemap.h"
#include "grammar/AtnDoc.h"
#include "grammar/ComponentFile.h"
#include "platform/core/ArchiveConvention.h"
#include "platform/core/Clock.h"
#include "platform/core/UserName.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"

SX_IMPLEMENT_SERIAL(CLexiconDoc, CHieraDocument, CLexiconDoc::kSchema)
SX_IMPLEMENT_SERIAL(CSynLexDoc, CLexiconDoc, CSynLexDoc::kSchema)
SX_IMPLEMENT_SERIAL(CMorphLexDoc, CLexiconDoc, CMorphLexDoc::kSchema)
SX_IMPLEMENT_SERIAL(CMultiwordLexDoc, CLexiconDoc, CMultiwordLexDoc::kSchema)

namespace {

EntryOriginsDialog*& InstalledOriginsDialog() {
  static EntryOriginsDialog* dialog = nullptr;
  return dialog;
}

// More decoded values than this for one feature mean damaged bits.
constexpr int32_t kMaxDecodedValues = 255;

// The date of an origin text in the C locale's names: " on <14 Dec 2026>".
std::string OriginDateText(int64_t seconds) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // A time that cannot be converted to local time gives empty brackets, so the caller still gets a
  // usable origin text.
  if (!::localtime_r(&t, &local)) return " on <>";
  // tm_year counts from 1900, so 126 is printed as 2026.
  return FormatMessageTextF(" on <%02d %s %d>", local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900);
}

// Whether the reading's class has a relevance mask in `set`; a deleted
// class (-1) or one added since the masks were made has none.
bool HasClassMask(const CQuickFeatureSet& set, int32_t cls) { return cls >= 0 && cls < set.GetClassMaskCount(); }

// A multiword lexicon works with a fixed list of kinds as its classes. DeleteContents installs it
// again after freeing the data, so such a lexicon is not left without classes.
void InstallMultiwordKinds(CLexiconDat& data) {
  auto list = std::make_unique<CClassNameList>();
  for (const char* name : kMultiwordKindNames) list->Add(name);
  data.SetOwnClassList(std::move(list));
}

}  // namespace

// Returns the dialog installed before, so that a caller can put it back. With null installed,
// EditOrigins returns -1.
EntryOriginsDialog* SetEntryOriginsDialog(EntryOriginsDialog* dialog) {
  return std::exchange(InstalledOriginsDialog(), dialog);
}

int CompareNamePointers(const std::string& a, const std::string& b) { return CompareLexTexts(a, b); }

// ------------------------------------------------------- construction

CLexiconDoc::CLexiconDoc() = default;

// The destructors free the data without DeleteContents' modified mark, which
// would reach into a parent that may be closing.
CLexiconDoc::~CLexiconDoc() {
  m_bContentValid = 0;
  CLexiconDat::Free();
  m_bNoDuplicates = m_bStateByte2 = m_bStateByte3 = m_bStateByte4 = 0;
}

void CLexiconDoc::DeleteContents() {
  // Raised on every call, also when a load empties the document first; LoadRecord lowers it again
  // once the data is in.
  SetModifiedFlag(true);
  CLexiconDat::Free();
  if (IsMultiwordLexicon()) InstallMultiwordKinds(*this);
}

// ------------------------------------------------------------ archive

namespace {

// Fewest bytes of a stored entry: two empty texts and two int32 counts.
constexpr size_t kMinInlineEntryBytes = 10;

// The own class record of a kind around the CLexiconDoc record; the
// "Incompatible" box is the CLexiconDoc record's.
template <class Doc>
void SerializeKind(CArchive& ar, Doc& doc, Doc*& lastLoaded) {
  ClassRecordOptions options;
  options.errorBox = false;
  SerializeVersioned(
      ar, doc.GetRuntimeClass(), [&](uint32_t) { doc.CLexiconDoc::Serialize(ar); }, options);
  // Set only after the record has gone through: an exception on the way leaves the pointer as it
  // was.
  if (ar.IsLoading()) lastLoaded = &doc;
}

// The global pointer does not own its document, so the destructor of each kind calls this to keep
// it from dangling. A pointer to another document is left alone.
template <class Doc>
void ForgetLastLoaded(Doc* doc, Doc*& lastLoaded) {
  if (lastLoaded == doc) lastLoaded = nullptr;
}

}  // namespace

void CLexiconDoc::Serialize(CArchive& ar) {
  if (ar.IsLoading()) CHieraDocument::Serialize(ar);
  SerializeVersioned(ar, SX_RUNTIME_CLASS(CLexiconDoc), [&](uint32_t version) {
    if (ar.IsStoring()) StoreRecord(ar);
    else LoadRecord(ar, version);
  });
}

void CLexiconDoc::StoreRecord(CArchive& ar) {
  if (CAtnDoc* grammar = GetPairedGrammarDoc()) grammar->CoupleWithLexicon(*this);
  // The coupling may have given the list its user classes: what the next
  // load would repair is repaired before it is written.
  RepairMissingClasses();
  // The data's own store reports an inconsistent lexicon.
  if (IsConsistent()) m_bContentValid = 1;
  // LoadRecord reads these three in the same order for versions from 261 on, so both places must
  // change together.
  ar << static_cast<int32_t>(m_bNoDuplicates) << static_cast<int32_t>(m_bStateByte2)
     << static_cast<int32_t>(m_bStateByte3);
  CLexiconDat::Serialize(ar);
  m_origins.Serialize(ar);
  m_tasks.Serialize(ar);
}

// Three layouts are told apart. From version 261 the flags come first and the data follows as its
// own record; below that the data stands inline with its flags at the end; origins and tasks
// follow from version 260 on.
void CLexiconDoc::LoadRecord(CArchive& ar, uint32_t version) {
  DeleteContents();
  bool reported = false;  // the data's own load flashed the inconsistency
  if (version >= 261) {
    m_bNoDuplicates = ar.ReadInt32() != 0 ? 1 : 0;
    m_bStateByte2 = ar.ReadInt32() != 0 ? 1 : 0;
    m_bStateByte3 = ar.ReadInt32() != 0 ? 1 : 0;
    // Version 261 alone holds this fourth flag. It must be read to keep the position in the
    // archive, although the lexicon counts as uncoupled after every load and the value is cleared
    // below.
    if (version == 261) m_bCoupled = ar.ReadInt32() != 0 ? 1 : 0;
    CLexiconDat::Serialize(ar);
    reported = !IsConsistent();
  } else {
    LoadInlineData(ar, version);
    DropPossibilitiesOfUnknownClasses();
  }
  if (version >= 260) {
    m_origins.Serialize(ar);
    m_tasks.Serialize(ar);
  }
  ReserveEntries(GetEntryCount());
  // Takes back the mark that DeleteContents set at the top, since a lexicon just read does not
  // differ from its file.
  SetModifiedFlag(false);
  m_bCoupled = 0;
  RepairMissingClasses();
  m_bStateByte4 = 0;
  if (!IsConsistent() && !reported) FlashMessage(3000, "Loaded Lexicon not consistent!");
  // Reached after the message too: an inconsistent lexicon is reported but stays loaded.
  m_bContentValid = 1;
  m_bLoaded = 1;
}

// Reads the data of records below version 261, where names, entries, features and flags follow one
// another without a record of their own. The order of the reads is the file format, and the tests
// on the version guard the parts that older records lack.
void CLexiconDoc::LoadInlineData(CArchive& ar, uint32_t version) {
  SetOwnClassList(std::make_unique<CClassNameList>());
  // A reference into the list the lexicon now owns, so the names read below go straight into its
  // class list.
  std::vector<std::string>& names = GetOwnedClassList()->m_names;
  // These names are replaced by the second list behind the entries, but they must be read to reach
  // the entries.
  const uint32_t nameCount = ar.ReadCount(1);
  names.reserve(nameCount);
  for (uint32_t i = 0; i < nameCount; ++i) names.push_back(ar.ReadString());

  const uint32_t count = ar.ReadInt32Count(kMinInlineEntryBytes);
  std::vector<std::unique_ptr<CLexEntry>> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto e = std::make_unique<CLexEntry>();
    e->Serialize(ar);
    // An entry without text is read to keep the position and then dropped, so fewer entries may be
    // installed than the file counts.
    if (!e->m_strText.empty()) entries.push_back(std::move(e));
  }
  InstallEntries(std::move(entries));

  const uint32_t classCount = ar.ReadInt32Count(1);
  names.assign(classCount, std::string());
  for (std::string& name : names) name = ar.ReadString();

  // The int32 says whether a feature set follows. The version is tested first because a record
  // below 258 has no such value, and reading one would swallow the sorted flag.
  if (version >= 258 && ar.ReadInt32() != 0) {
    auto set = std::make_unique<CQuickFeatureSet>();
    set->Serialize(ar);
    SetOwnQuickFeatureSet(std::move(set));
  }
  m_bSorted = ar.ReadInt32() != 0 ? 1 : 0;
  // Below 257 these flags are not in the file and are left alone here.
  if (version >= 257) {
    m_bNoDuplicates = ar.ReadInt32() != 0 ? 1 : 0;
    m_bStateByte2 = ar.ReadInt32() != 0 ? 1 : 0;
    m_bStateByte3 = ar.ReadInt32() != 0 ? 1 : 0;
  }
}

void CSynLexDoc::Serialize(CArchive& ar) { SerializeKind(ar, *this, theApp.LastLoadedSynLexDoc); }
void CMorphLexDoc::Serialize(CArchive& ar) { SerializeKind(ar, *this, theApp.LastLoadedMorphLexDoc); }
void CMultiwordLexDoc::Serialize(CArchive& ar) { SerializeKind(ar, *this, theApp.LastLoadedMultiwordLexDoc); }

// --------------------------------------------------------- side files

CDocTemplate* CLexiconDoc::KindTemplate() const {
  // Kind 0 is syntactic, 1 morphological and 2 multiword. For any other kind the side file
  // functions are handed a null template.
  switch (m_nKind) {
    case 0: return theApp.m_pSynLexTemplate;
    case 1: return theApp.m_pMorphLexTemplate;
    case 2: return theApp.m_pMultiwordLexTemplate;
    default: return nullptr;
  }
}

bool CLexiconDoc::OpenSideFile(const std::string& path) { return OpenComponentFile(*this, KindTemplate(), path); }

void CLexiconDoc::AttachSideFile(const std::string& path) {
  AttachComponentFile(*this, KindTemplate(), path, ShortNameOfPath(path));
}

void CLexiconDoc::CopyFrom(const CLexiconDoc& other) {
  // Without this test, copying a lexicon onto itself would free the data before reading it.
  if (&other == this) return;
  DeleteContents();
  CLexiconDat::Copy(other);
  m_bNoDuplicates = other.m_bNoDuplicates;
  m_bStateByte2 = other.m_bStateByte2;
  m_bStateByte3 = other.m_bStateByte3;
  m_bStateByte4 = other.m_bStateByte4;
  m_nCellWidth = other.m_nCellWidth;
  m_nCellHeight = other.m_nCellHeight;
  m_origins.Copy(other.m_origins);
  m_tasks.Copy(other.m_tasks);
}

void CLexiconDoc::RemoveAllEntries() {
  CLexiconDat::RemoveAllEntries();
  SetModifiedFlag(true);
}

// Makes the parent language drop its pointer to this document; the destructors of the three kinds
// call it before they free the data. With no parent, or one that is not a lexicon language, the
// cast gives null and nothing happens.
void CLexiconDoc::DetachFromLanguage() {
  if (auto* language = dynamic_cast<CLexiconLanguage*>(m_pParentDoc)) language->ForgetLexiconDoc(this, m_nKind);
}

CSynLexDoc::~CSynLexDoc() {
  ForgetLastLoaded(this, theApp.LastLoadedSynLexDoc);
  DetachFromLanguage();
  // The base destructor runs next and frees the data again, so CLexiconDat::Free must bear a
  // second call.
  CLexiconDat::Free();
}

CMorphLexDoc::~CMorphLexDoc() {
  ForgetLastLoaded(this, theApp.LastLoadedMorphLexDoc);
  DetachFromLanguage();
  CLexiconDat::Free();
}

CMultiwordLexDoc::CMultiwordLexDoc() { m_nKind = 2; }

CMultiwordLexDoc::~CMultiwordLexDoc() {
  ForgetLastLoaded(this, theApp.LastLoadedMultiwordLexDoc);
  DetachFromLanguage();
  FreeReferences();
  CLexiconDat::Free();
}

// ------------------------------------------------- sorting and lookup

void CLexiconDoc::SortEntries() {
  CLexiconDat::SortEntries();
  SetModifiedFlag(true);
}

// May ask the user a question. Yes sorts the lexicon, after which entry indexes held from before
// may mean other entries; any other answer searches the unsorted list. A negative result means
// that the word was not found.
int32_t CLexiconDoc::FindEntry(std::string_view word) {
  if (!m_bSorted) {
    const int answer = PrMessageBox("", MB_YESNO, "Tip: %s not yet sorted. Lookup can be very slow like that. Sort now?",
                                    GetShortName().c_str());
    if (answer != IDYES) return FindEntryIndexFromFirst(word);
    SortEntries();
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
  }
  return FindEntryIndex(word);
}

bool CLexiconDoc::LookupWord(std::string_view word, WordAnalysisCell& cell) {
  if (!m_bSorted &&
      PrMessageBox("Sintarix User Question", MB_YESNO, "Lexicon not sorted yet. Lookup will be very slow. Sort now?") ==
          IDYES) {
    SortEntries();
    // False does not mean failure here: it says that duplicates were found and merged.
    if (!UnifyDuplicates()) FlashMessage(800, "Lexicon Duplicates found and unified");
    FlashMessage(800, "Sorting done.");
  }
  // If the lexicon stayed unsorted, FindEntry would put its own sort question right after this
  // one, so that case is searched directly.
  const int32_t i = m_bSorted ? FindEntry(word) : FindEntryIndexFromLast(word);
  if (i < 0) {
    cell.m_bFound = 0;
    return false;
  }
  FillAnalysisCell(i, cell);
  return true;
}

// Merges each run of entries with equal text into the first of the run, which relies on sorting to
// put equal texts side by side. For the texts a, a, b the second a gives its readings to the first
// and is cleared, and the result is false. True means that no duplicates were found, or that the
// lexicon is unsorted and was left as it was.
bool CLexiconDoc::UnifyDuplicates() {
  if (!m_bSorted) {
    FlashMessage(3000, "Lexicon Not sorted yet!!!");
    return true;
  }
  m_bNoDuplicates = 1;
  // The lexicon is without its entries from here until InstallEntries puts them back, so nothing
  // in between may look a word up.
  std::vector<std::unique_ptr<CLexEntry>> entries = TakeEntries();
  for (size_t ref = 0; ref < entries.size();) {
    size_t next = ref + 1;
    const std::string& text = entries[ref]->m_strText;
    // The test for empty text keeps entries without text from being merged with each other.
    for (; next < entries.size() && !text.empty() && entries[next]->m_strText == text; ++next) {
      m_bNoDuplicates = 0;
      entries[ref]->MergeAlternatives(*entries[next]);
      entries[next]->Clear();
    }
    ref = next;
  }
  std::vector<std::unique_ptr<CLexEntry>> kept;
  kept.reserve(entries.size());
  // Drops the cleared duplicates, and with them any entry that had no readings to begin with.
  for (auto& e : entries)
    if (e->GetAlternativeCount() > 0) kept.push_back(std::move(e));
  InstallEntries(std::move(kept), true);
  return m_bNoDuplicates != 0;
}

// ----------------------------------------------------------- insertion

void CLexiconDoc::GrowWhenFull() {
  // One growth step is enough, since both callers add a single entry after it.
  if (GetCapacity() <= GetEntryCount()) ReserveEntries(GetCapacity() + kLexiconGrowth);
}

bool CLexiconDoc::AddClassToEntry(int32_t entry, int32_t cls) {
  if (!IsEntryIndex(entry)) return false;
  return GetEntry(entry).AddAlternative(cls);
}

// Adds the word without looking for it first, so duplicates can arise, and leaves the lexicon
// unsorted until a lookup or the user sorts it. AddEntry instead refuses a word that is already
// there.
bool CLexiconDoc::AddWordEntry(const std::string& word, int32_t cls) {
  if (GetEntryCount() >= kMaxLexiconEntries) return false;
  GrowWhenFull();
  const int32_t i = CLexiconDat::AddEntry(CLexEntry(word));
  AddClassToEntry(i, cls);
  m_bSorted = 0;
  return true;
}

// Sorts the lexicon after each insertion, so adding many words this way repeats the sort for each
// of them. The lookup at the start may also ask the user to sort.
bool CLexiconDoc::AddEntry(const CLexEntry& entry) {
  if (FindEntry(entry.m_strText) >= 0) {
    FlashMessage(1000, "%s already in lexicon!", entry.m_strText.c_str());
    return false;
  }
  if (GetEntryCount() >= kMaxLexiconEntries) {
    FlashMessage(2000, "Lexicon full (%d entries)", kMaxLexiconEntries);
    return false;
  }
  GrowWhenFull();
  // The lexicon takes its entry by move, so it gets a copy and the caller's entry stays intact.
  CLexEntry copy;
  copy.Copy(entry);
  CLexiconDat::AddEntry(std::move(copy));
  m_bSorted = 0;
  SortEntries();
  SetModifiedFlag(true);
  return true;
}

// Gives up to three words, searched from the end of the lexicon. Only entries with a single
// reading qualify, so that an example stands for this class alone.
std::vector<std::string> CLexiconDoc::GetClassExamples(int cls) {
  std::vector<std::string> out;
  for (int32_t i = GetEntryCount() - 1; i >= 0 && out.size() < 3; --i) {
    const CLexEntry& e = GetEntry(i);
    if (e.GetAlternativeCount() == 1 && e.GetAlternative(0).m_nClass == cls) out.push_back(e.m_strText);
  }
  return out;
}

CAtnDoc* CLexiconDoc::GetPairedGrammarDoc() const {
  // Without a language there is no grammar to pair with. A multiword lexicon has none either, so
  // StoreRecord skips the coupling for it.
  IGrammarLanguage* language = LanguageOf(this);
  if (!language) return nullptr;
  // Grammar kinds: 1 syntactic, 2 morphological.
  if (m_nKind == 0) return language->GetGrammarDoc(1);
  if (m_nKind == 1) return language->GetGrammarDoc(2);
  return nullptr;
}

// ------------------------------------------ classes and quick features

void CLexiconDoc::EnsureOwnClassesAndFeatures() {
  // Afterwards the lexicon owns both a class list and a feature set, and ClearClasses uses them
  // without a null test. Editing these copies leaves a list or set shared with others unchanged.
  // Each new copy ends the coupling.
  if (!GetOwnedClassList()) {
    auto list = std::make_unique<CClassNameList>();
    // Copies, or the reserved classes every list starts with: no class is
    // added, so nothing a file would hold changes.
    if (CClassNameList* inUse = GetClassList()) list->Copy(*inUse);
    else list->ResetToReserved();
    SetOwnClassList(std::move(list));
    m_bCoupled = 0;
  }
  if (!GetOwnedQuickFeatureSet()) {
    auto set = std::make_unique<CQuickFeatureSet>();
    // A set in use that has no features is not copied; the lexicon then starts with a new set.
    if (CQuickFeatureSet* inUse = GetQuickFeatureSet(); inUse && inUse->GetFeatureCount() > 0) set->Copy(*inUse);
    SetOwnQuickFeatureSet(std::move(set));
    m_bCoupled = 0;
  } else if (GetOwnedQuickFeatureSet() != GetQuickFeatureSet()) {
    // The lexicon has a set of its own but was working with another one; edits must go to its own.
    UseQuickFeatureSet(GetOwnedQuickFeatureSet());
    m_bCoupled = 0;
  }
}

void CLexiconDoc::ClearClasses() {
  EnsureOwnClassesAndFeatures();
  GetOwnedClassList()->RemoveAll();
  CQuickFeatureSet* set = GetOwnedQuickFeatureSet();
  // The masks are indexed by class number, so they go with the classes; one left behind would
  // apply to whichever class gets that number next.
  set->m_classMasks.clear();
  set->m_classMasks.shrink_to_fit();
  m_bCoupled = 0;
  SetModifiedFlag(true);
}

void CLexiconDoc::ResetClassesToReserved() {
  ClearClasses();
  GetOwnedClassList()->ResetToReserved();
  // Empty masks: no quick feature is relevant to these classes until one is set.
  GetOwnedQuickFeatureSet()->m_classMasks.assign(3, 0);
  SetModifiedFlag(true);
}

// With `commit` false this is a question: true means that the class to be deleted is still in use
// and the user was warned, false that there was nothing to warn about. With `commit` true it
// prepares the lexicon for the change and returns true. An operation outside the known range
// returns true at once.
bool CLexiconDoc::PreClassChange(int operation, bool commit, int cls) {
  if (operation < kClassAdded || operation > kClassesSorted) return true;
  if (commit) {
    if (operation != kClassDeleted) EnsureOwnClassesAndFeatures();
    return true;
  }
  if (operation != kClassDeleted) return false;
  // Class numbers stand in two places, the readings and their cowords, and PostClassChange
  // renumbers both.
  int32_t readings = 0, cowords = 0;
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    for (const CLexAlternative& a : GetEntry(i).m_alternatives) {
      if (a.m_nClass == cls) ++readings;
      for (const Coword& c : a.Cowords())
        if (c.m_nClass == cls) ++cowords;
    }
  }
  if (readings + cowords == 0) return false;
  PrMessageBox("Warning", MB_OK,
               "Caution: the class you want to delete is referred to %d times in the corresponding lexicon! Advice: "
               "Don't delete it yet, first give all those references in the lexicon another class. Otherways Class "
               "possibilities, possibly even Entries will vanish!",
               readings + cowords);
  if (cowords > 0) PrMessageBox("By the way", MB_OK, "%d of these references are in the Cowords", cowords);
  return true;
}

// Brings the class numbers in line with the changed list and then takes that list over. Only
// deleting and sorting move existing numbers, so other operations leave the readings alone.
bool CLexiconDoc::PostClassChange(int operation, const CIntList* map, std::unique_ptr<CClassNameList> classes) {
  if (operation < kClassAdded || operation > kClassesSorted) return true;
  if ((operation == kClassDeleted || operation == kClassesSorted) && map) {
    auto renumber = [map](int32_t& cls) {
      // With the map 0, 1, -1, 2 a reading of class 3 becomes class 2, and one of class 2 becomes
      // -1. Numbers outside the map stay, so a reading that is already -1 is not used as an index.
      if (cls >= 0 && cls < map->GetCount()) cls = map->GetAt(cls);
    };
    for (int32_t i = 0; i < GetEntryCount(); ++i) {
      for (CLexAlternative& a : GetEntry(i).m_alternatives) {
        renumber(a.m_nClass);
        if (a.GetCowordCount() > 0)
          for (Coword& c : a.Cowords()) renumber(c.m_nClass);
      }
    }
  }
  // The old list goes even when no new one is passed; the lexicon then has no class list of its
  // own.
  DeleteOwnClassList();
  if (classes) SetOwnClassList(std::move(classes));
  return true;
}

// Looks for readings that still use a feature or value about to be deleted, which the remap shows
// by a negative new index. Each such use leads to a question of its own. The first answer other
// than Yes returns false, and since nothing is changed here, the lexicon is as it was.
bool CLexiconDoc::PreQFeatSetChange(const CQuickFeatureRemap& remap) {
  const CQuickFeatureSet* set = GetQuickFeatureSet();
  if (!set) return true;
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    const CLexEntry& entry = GetEntry(i);
    for (int32_t a = entry.GetAlternativeCount() - 1; a >= 0; --a) {
      const CLexAlternative& alt = entry.GetAlternative(a);
      // The same test as in PostQFeatSetChange, so the user is asked only about readings whose
      // bits would be converted there.
      if (alt.m_nQFeatBits == -1 || !HasClassMask(*set, alt.m_nClass)) continue;
      const uint32_t bits = static_cast<uint32_t>(alt.m_nQFeatBits);
      const uint32_t relevant = set->GetClassMask(alt.m_nClass);
      for (int k = set->GetFeatureCount() - 1; k >= 0; --k) {
        // Bits of a feature that is not relevant to the reading's class do not count as a use of
        // it.
        if (!(relevant & QuickFeatureBit(k))) continue;
        const CQuickFeature& feature = set->GetFeature(k);
        if (remap.NewFeatureIndex(k) < 0) {
          if (!(bits & feature.m_nMask)) continue;
          if (PrMessageBox("Serious Warning", MB_YESNO | MB_ICONWARNING,
                           "You want to delete Feature <%s>, but it is still referred to in the Lexicon (ex: <<%s>>)! "
                           "Go on anyway? (disadvised)",
                           feature.m_strName.c_str(), entry.m_strText.c_str()) != IDYES)
            return false;
          // The feature goes as a whole, so its values need no questions of their own.
          continue;
        }
        for (int l = feature.GetValueCount() - 1; l >= 0; --l) {
          if (remap.NewValueIndex(k, l) >= 0) continue;
          const CQuickFeatureValue& value = feature.GetValue(l);
          if (!(bits & value.m_nPattern) || !(bits & feature.m_nMask)) continue;
          if (PrMessageBox("Serious Warning", MB_YESNO | MB_ICONWARNING,
                           "You want to delete Value <%s> of Feature <%s>, but it is still referred to in the Lexicon "
                           "(ex: <<%s>>)! Go on anyway? (disadvised)",
                           value.m_strName.c_str(), feature.m_strName.c_str(), entry.m_strText.c_str()) != IDYES)
            return false;
        }
      }
    }
  }
  return true;
}

// Converts the bits of the readings from the old set to the new one by decoding, remapping and
// encoding them. The results are collected first and written only when all have succeeded, so a
// return of false leaves the readings untouched. Both sets must have their bits assigned, since
// decoding and encoding depend on them.
bool CLexiconDoc::PostQFeatSetChange(const CQuickFeatureSet& oldSet, const CQuickFeatureSet& newSet,
                                     const CQuickFeatureRemap& remap) {
  if (!oldSet.m_bBitsAssigned) {
    FlashMessage(1000, "Old Bits not yet assigned");
    return false;
  }
  if (!newSet.m_bBitsAssigned) {
    FlashMessage(1000, "New Bits not yet assigned");
    return false;
  }
  // The new bits of every reading, computed before any is changed.
  struct Change {
    // Points into the lexicon's entries, so none may be added, removed or moved until the changes
    // are written.
    CLexAlternative* reading;
    int32_t bits;
  };
  std::vector<Change> changes;
  CDecodedQFeatList decoded, remapped;
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
    CLexEntry& entry = GetEntry(i);
    for (int32_t a = entry.GetAlternativeCount() - 1; a >= 0; --a) {
      CLexAlternative& alt = entry.GetAlternative(a);
      if (alt.m_nQFeatBits == -1 || !HasClassMask(oldSet, alt.m_nClass)) continue;
      DecodeQFeatBits(oldSet, alt.m_nClass, static_cast<uint32_t>(alt.m_nQFeatBits), decoded);
      for (const CDecodedQFeat& f : decoded.m_features) {
        if (f.GetValueCount() > kMaxDecodedValues) {
          PrGetch("Err: PostQFeatSetChange(): abnormally large ValueNrNrMax: %d", f.GetValueCount());
          return false;
        }
      }
      RemapDecodedQFeats(decoded, remap, remapped);
      changes.push_back({&alt, static_cast<int32_t>(EncodeQFeatBits(newSet, remapped))});
    }
  }
  for (const Change& c : changes) c.reading->m_nQFeatBits = c.bits;
  // `newSet` may be the lexicon's own set, and then it only has to be put into use. Any other set
  // is copied, so that the lexicon does not depend on how long the caller keeps it.
  if (GetOwnedQuickFeatureSet() != &newSet) {
    auto set = std::make_unique<CQuickFeatureSet>();
    set->Copy(newSet);
    SetOwnQuickFeatureSet(std::move(set));
  } else {
    UseQuickFeatureSet(GetOwnedQuickFeatureSet());
  }
  return true;
}

// Works on the entries passed in, not on those of the lexicon: table i belongs to entry i, and
// list a in it to reading a. Where the sizes differ the smallest counts: with a count of 10, 8
// tables and 9 entries, the first 8 entries get bits and the ninth stays as it is. A negative
// count is taken as 0.
bool CLexiconDoc::EncodeImportedQFeatBits(const CQuickFeatureSet& set, const std::vector<CDecodedQFeatTable>& tables,
                                          int32_t count, std::vector<CLexEntry>& entries) {
  if (!set.m_bBitsAssigned) {
    FlashMessage(1000, "New Bits not yet assigned");
    return false;
  }
  const size_t n = std::min({count > 0 ? static_cast<size_t>(count) : 0, tables.size(), entries.size()});
  // Counts down with an unsigned index: the test comes before the decrement, so the body sees n -
  // 1 down to 0 and does not run when n is 0.
  for (size_t i = n; i-- > 0;) {
    CLexEntry& entry = entries[i];
    const CDecodedQFeatTable& table = tables[i];
    const int32_t readings = std::min(table.GetCount(), entry.GetAlternativeCount());
    for (int32_t a = readings - 1; a >= 0; --a)
      entry.GetAlternative(a).m_nQFeatBits =
          static_cast<int32_t>(EncodeQFeatBits(set, table.m_lists[static_cast<size_t>(a)]));
  }
  return true;
}

// -------------------------------------------------------------- origins

int32_t CLexiconDoc::CountEntriesOfOrigin(int32_t origin) {
  if (!m_origins.IsIndex(origin)) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < GetEntryCount(); ++i)
    if (GetEntry(i).m_origin.m_nIndex == origin) ++n;
  // Tells RecountOrigins that this origin needs no new count; storing the returned number is left
  // to the caller.
  m_origins.GetAt(origin).m_bCounted = 1;
  return n;
}

bool CLexiconDoc::RecountOrigins() {
  // Each count walks the whole lexicon, so only origins whose mark is down are counted.
  for (int32_t i = m_origins.GetCount() - 1; i >= 0; --i)
    if (!m_origins.GetAt(i).m_bCounted) m_origins.GetAt(i).m_nEntryCount = CountEntriesOfOrigin(i);
  return true;
}

// Runs the origins dialog and returns the index of the chosen origin, or -1 when there is no
// dialog, the user cancels or the choice is not a valid index. The counts are brought up to date
// first, so that the dialog gets current numbers.
int32_t CLexiconDoc::EditOrigins(const std::string& proposal, bool chooseOnly) {
  RecountOrigins();
  EntryOriginsDialog* dialog = InstalledOriginsDialog();
  if (!dialog) return -1;
  EntryOriginsDialogData data;
  // The dialog edits a copy, so a cancelled run leaves the lexicon's origins as they were.
  data.m_origins.Copy(m_origins);
  data.m_strProposal = proposal;
  data.m_bProposalGiven = true;
  data.m_bChooseOnly = chooseOnly;
  data.m_pLexDoc = this;
  if (!dialog->Run(data)) return -1;
  if (data.m_bChanged) {
    // The entries refer to origins by index, so they must be renumbered together with the exchange
    // of the list, or they would name other origins. With an empty map the indexes stay as they
    // are.
    if (!data.m_oldToNew.IsEmpty()) RemapEntryOrigins(data.m_oldToNew);
    m_origins.Copy(data.m_origins);
    SetModifiedFlag(true);
  }
  // Tested against the list as it stands after the edit, since the dialog may have removed or
  // added origins.
  return m_origins.IsIndex(data.m_nChosen) ? data.m_nChosen : -1;
}

int32_t CLexiconDoc::RegisterImportOrigin(const std::string& path) {
  const int64_t now = NowSeconds();
  const std::string text = "Imported from " + path + " by " + LoggedOnUserName() + OriginDateText(now);
  const int32_t index = EditOrigins(text, false);
  if (index < 0) return index;
  CEntryOrigin& origin = m_origins.GetAt(index);
  // The user may have chosen an origin that already exists: the time of its first use is kept and
  // only the last one moves on. Zero stands for a time not yet set.
  if (origin.m_tFirstTap == 0) origin.m_tFirstTap = now;
  origin.m_tLastTap = now;
  // The stored count no longer holds once entries are imported under this origin, so the next
  // RecountOrigins has to count it again.
  origin.m_bCounted = 0;
  SetModifiedFlag(true);
  return index;
}

void CLexiconDoc::RemapEntryOrigins(const CIntList& oldToNew) {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    EntryOriginRef& ref = GetEntry(i).m_origin;
    // A negative index means that the entry has no origin, and it stays that way.
    if (ref.m_nIndex >= 0) ref.m_nIndex = oldToNew.MapIndex(ref.m_nIndex);
  }
}

void CLexiconDoc::RemapEntryTaskStates(const CIntList& oldToNew) {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    std::vector<EntryTaskStates::Item>& items = GetEntry(i).m_taskStates.m_items;
    std::vector<EntryTaskStates::Item> kept;
    kept.reserve(items.size());
    for (EntryTaskStates::Item& item : items) {
      const int32_t task = oldToNew.MapIndex(item.m_nTaskId);
      // The state of a task without a new number is removed from the entry, while the remaining
      // states keep their order.
      if (task < 0) continue;
      item.m_nTaskId = task;
      kept.push_back(item);
    }
    items = std::move(kept);
  }
}
