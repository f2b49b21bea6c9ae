// The load/import command, the merge of imported entries and the end of a
// recipe import.
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/QuickFeature.h"
#include "grammar/AtnDoc.h"
#include "grammar/ComponentFile.h"
#include "lexicon/LexImportDialogs.h"
#include "lexicon/LexiconDoc.h"
#include "platform/docview/FileDialog.h"
#include "shell/app/WorkbenchApp.h"
#include "util/FileHandles.h"
#include "util/Messages.h"

namespace {

// Sets the application's and the lexicon's import flags for its life.
class ImportFlags {
 public:
  // Both flags are set together, so code that looks at only the document or only the application
  // sees the import as running.
  explicit ImportFlags(CLexiconDat& data) : m_data(data) {
    m_data.m_bImporting = 1;
    theApp.m_bImporting = true;
  }
  // The flags are cleared, not put back to an earlier value, so two of these objects must not
  // overlap: the inner one would end the import for the outer one.
  ~ImportFlags() {
    m_data.m_bImporting = 0;
    theApp.m_bImporting = false;
  }
  // A copy would clear the flags in its own destructor while the first object is still in scope.
  ImportFlags(const ImportFlags&) = delete;
  ImportFlags& operator=(const ImportFlags&) = delete;

 private:
  // Held by reference, so the document must outlive this object.
  CLexiconDat& m_data;
};

// Keeps the application's last loaded lexicons while a scratch document
// loads: afterwards each one that became the scratch document is `loaded`
// (the document the content went to) or back as it was.
class LastLoadedLexicons {
 public:
  // Records the three pointers as they are now, so the object must be constructed before the
  // scratch document starts to load.
  LastLoadedLexicons()
      : m_syn(theApp.LastLoadedSynLexDoc), m_morph(theApp.LastLoadedMorphLexDoc),
        m_multi(theApp.LastLoadedMultiwordLexDoc) {}
  // Call this after the load whether it worked or not, and while the scratch document still
  // exists. A null `loaded` means failure and brings the earlier pointers back.
  void Settle(const CLexiconDoc* scratch, CLexiconDoc* loaded) {
    Settle(theApp.LastLoadedSynLexDoc, m_syn, scratch, loaded);
    Settle(theApp.LastLoadedMorphLexDoc, m_morph, scratch, loaded);
    Settle(theApp.LastLoadedMultiwordLexDoc, m_multi, scratch, loaded);
  }

 private:
  template <class Doc>
  static void Settle(Doc*& member, Doc* before, const CLexiconDoc* scratch, CLexiconDoc* loaded) {
    // A member that the load did not point at the scratch document is left alone.
    if (static_cast<const CLexiconDoc*>(member) != scratch) return;
    // The cast gives null when the receiving document is of another lexicon kind than this member
    // holds; the member then falls back to its earlier value.
    Doc* target = loaded ? dynamic_cast<Doc*>(loaded) : nullptr;
    member = target ? target : before;
  }
  CSynLexDoc* m_syn;
  CMorphLexDoc* m_morph;
  CMultiwordLexDoc* m_multi;
};

// The file dialog of a source kind; false when cancelled.
bool ChooseSourceFile(int32_t kind, std::string& path) {
  FileDialogRequest request;
  switch (kind) {
    case kImportSlxFile: request.defaultExt = "slx"; break;
    case kImportMlxFile: request.defaultExt = "mlx"; break;
    case kImportLexFile: request.defaultExt = "lex"; break;
    case kImportMwlFile: request.defaultExt = "mwl"; break;
    case kImportAsciiWordList:
      request.defaultExt = "txt";
      request.title = "Open LEXICON (ASCII Entry List) File to import";
      break;
    case kImportAsciiText: request.defaultExt = "txt"; break;
    default: return false;
  }
  // Built from the extension chosen above: "slx" gives "*.slx".
  request.filter = "*." + request.defaultExt;
  return RunFileDialog(request, path) && !path.empty();
}

// Adds in 64 bits and caps the result: 2147483647 + 1 stays 2147483647 instead of overflowing.
// Only the upper end is capped, so callers pass values that are not negative.
int32_t AddFrequencies(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

}  // namespace

bool CLexiconDoc::LoadOrImport() {
  // The question is put only when there are unsaved changes and at least one entry to lose. Any
  // answer but Yes stops here, with nothing touched.
  if (IsModified() && GetEntryCount() > 0 &&
      Ui().MessageBox("Warning", MB_YESNOCANCEL, "Are you sure you want to change the present content?") != IDYES)
    return false;

  LexImportDialogs* dialogs = InstalledLexImportDialogs();
  if (!dialogs) return false;
  LexImportMergeDialogData choice;
  // The array is indexed by formula value minus one. Every formula is offered except taking over
  // the frequencies.
  choice.m_abFormulaEnabled.fill(true);
  choice.m_abFormulaEnabled[kMergeTakeFrequencies - 1] = false;
  if (!dialogs->RunMergeDialog(choice)) return false;
  const int32_t kind = choice.m_nSourceKind;
  const int32_t formula = choice.m_nMergeFormula;
  // The range check relies on clear-and-add being the lowest formula value and adding frequencies
  // the highest.
  if (formula < kMergeClearAndAdd || formula > kMergeAddFrequencies) return false;

  std::string path;
  if (!ChooseSourceFile(kind, path) || !FileExists(path)) return false;

  switch (kind) {
    case kImportSlxFile: {
      if (formula != kMergeClearAndAdd) {
        FlashMessage(2000, "Only Clear&Add allowed");
        return false;
      }
      // Loaded apart first, so that a damaged file leaves the lexicon as it was.
      std::unique_ptr<CObject> object(GetRuntimeClass()->CreateObject());
      // `object` keeps ownership; `scratch` is a typed view of it. It is created from this
      // document's runtime class, so both are of the same kind.
      auto* scratch = dynamic_cast<CLexiconDoc*>(object.get());
      if (!scratch) return false;
      LastLoadedLexicons lastLoaded;
      const bool loaded = scratch->OnOpenDocument(path);
      // Must come before the failure return below: leaving the block destroys the scratch
      // document, and an application pointer still set to it would dangle.
      lastLoaded.Settle(scratch, loaded ? this : nullptr);
      if (!loaded) return false;
      CopyFrom(*scratch);
      EnsureOwnClassesAndFeatures();
      SetPathName(path, true);
      SetShortName(ShortNameOfPath(path));
      SetModifiedFlag(true);
      UpdateAllViews(nullptr);
      return true;
    }
    case kImportAsciiWordList: {
      if (CAtnDoc* grammar = GetPairedGrammarDoc()) grammar->CoupleWithLexicon(*this);
      // Stays in force through FinishImport, because the return value is computed before the
      // destructor runs, and is also undone on the early returns.
      const ImportFlags flags(*this);
      EnsureOwnClassesAndFeatures();
      std::vector<CLexEntry> entries;
      if (!ImportAsciiEntryList(kind, formula, path, entries)) return false;
      // Reported by the import; the lexicon keeps its entries.
      if (entries.empty()) return false;
      // Reached with at least one entry, so clear-and-add cannot replace the lexicon with nothing.
      return FinishImport(kind, formula, entries);
    }
    case kImportAsciiText:
      // Only clear-and-add is told apart here; all other formulas pass false and act alike.
      if (!ExtractRoughWords(path, formula == kMergeClearAndAdd)) return false;
      SetModifiedFlag(true);
      return true;
    default:
      return false;
  }
}

// The result tells whether the lexicon holds entries afterwards, not whether the merge changed
// anything. After a change the order is no longer vouched for, so the caller has to sort again.
bool CLexiconDoc::MergeImportedEntries(std::vector<CLexEntry>& entries, int32_t mode) {
  bool changed = false;
  if (mode == kMergeClearAndAdd) {
    std::vector<std::unique_ptr<CLexEntry>> copies;
    copies.reserve(entries.size());
    for (const CLexEntry& e : entries) {
      auto copy = std::make_unique<CLexEntry>();
      copy->Copy(e);
      copies.push_back(std::move(copy));
    }
    InstallEntries(std::move(copies));
    entries.clear();
    changed = true;
  } else if (mode > kMergeClearAndAdd && mode <= kMergeAddFrequencies) {
    // Matched by position in the sorted lexicon, which stays as it is
    // until the result is installed.
    if (!m_bSorted) SortEntries();
    const int32_t count = GetEntryCount();
    // Removals are only marked during the loop, since erasing at once would shift the positions
    // that later lookups return.
    std::vector<bool> removed(static_cast<size_t>(count), false);
    std::vector<std::unique_ptr<CLexEntry>> appended;
    for (const CLexEntry& imported : entries) {
      const int32_t i = FindEntryIndex(imported.m_strText);
      if (i < 0) {
        // Only the two add formulas bring in unknown words; the others skip them. A new word
        // imported twice is appended twice, as lookups do not see `appended`, and is left to
        // UnifyDuplicates in FinishImport.
        if (mode == kMergeAddImportFirst || mode == kMergeAddOriginalFirst) {
          auto copy = std::make_unique<CLexEntry>();
          copy->Copy(imported);
          appended.push_back(std::move(copy));
          changed = true;
        }
        continue;
      }
      CLexEntry& own = GetEntry(i);
      switch (mode) {
        case kMergeAddImportFirst:
          own.Copy(imported);
          changed = true;
          break;
        case kMergeAddOriginalFirst:
          break;
        case kMergePropsImportFirst:
          // Only the alternatives are replaced; the entry keeps its own frequency.
          own.m_alternatives = imported.m_alternatives;
          changed = true;
          break;
        case kMergePropsBoth:
          // Nothing is compared here, so an alternative present on both sides is stored twice: 2
          // own and 3 imported give 5.
          own.m_alternatives.insert(own.m_alternatives.end(), imported.m_alternatives.begin(),
                                    imported.m_alternatives.end());
          changed = true;
          break;
        case kMergeSubtract:
          removed[static_cast<size_t>(i)] = true;
          changed = true;
          break;
        case kMergeTakeFrequencies:
          // A negative frequency counts as not given and is skipped, while 0 is a real value and
          // is taken over.
          if (imported.m_nAbsFreq >= 0) {
            own.m_nAbsFreq = imported.m_nAbsFreq;
            changed = true;
          }
          break;
        case kMergeAddFrequencies:
          if (imported.m_nAbsFreq >= 0) {
            // An own frequency that is not given must not enter the sum: own -1 and imported 5
            // give 5, own 3 and imported 5 give 8.
            own.m_nAbsFreq = own.m_nAbsFreq < 0 ? imported.m_nAbsFreq : AddFrequencies(own.m_nAbsFreq, imported.m_nAbsFreq);
            changed = true;
          }
          break;
        default:
          break;
      }
    }
    // Changes made in place need no rebuild; only added or removed entries do.
    if (changed && (!appended.empty() || mode == kMergeSubtract)) {
      std::vector<std::unique_ptr<CLexEntry>> all = TakeEntries();
      std::vector<std::unique_ptr<CLexEntry>> kept;
      kept.reserve(all.size() + appended.size());
      // `removed` still fits by index because the list has not been reordered since the lookups.
      // With four entries and index 1 marked, entries 0, 2 and 3 are kept.
      for (size_t i = 0; i < all.size(); ++i)
        if (!removed[i]) kept.push_back(std::move(all[i]));
      for (auto& e : appended) kept.push_back(std::move(e));
      InstallEntries(std::move(kept));
    }
  }
  if (changed) {
    // What was established about the old content no longer holds. Clearing the sorted flag also
    // makes a later merge sort before it looks up positions.
    m_bNoDuplicates = m_bStateByte2 = m_bStateByte3 = 0;
    m_bSorted = 0;
    m_bCoupled = 0;
    SetModifiedFlag(true);
  }
  return GetEntryCount() > 0;
}

// Returns true even if the merge changed nothing or subtracted every entry.
bool CLexiconDoc::FinishImport(int32_t /*sourceKind*/, int32_t mode, std::vector<CLexEntry>& entries) {
  MergeImportedEntries(entries, mode);
  SortEntries();
  if (!UnifyDuplicates()) FlashMessage(800, "Lexicon Duplicates found and unified");

  CAtnDoc* grammar = GetPairedGrammarDoc();
  if (grammar && GetQuickFeatureSet()) {
    // The coupling re-encodes the readings for the united set itself (or,
    // when it fails, leaves them and the set as they were): encoding them
    // once more from the set before it would change their values.
    grammar->CoupleWithLexicon(*this);
    // The set is fetched again because the coupling may have changed which one is in use.
    if (CQuickFeatureSet* inUse = GetQuickFeatureSet(); inUse && !inUse->m_bBitsAssigned) inUse->AssignBits();
    FlashMessage(3000, "Advice: Save the Language now.");
  }

  // Counted after duplicates are unified, so they do not use up the limit. Three entries over the
  // limit give 3; at or below it the value is zero or negative and nothing is cut.
  const int32_t dropped = GetEntryCount() - kMaxLexiconEntries;
  if (dropped > 0) {
    std::vector<std::unique_ptr<CLexEntry>> all = TakeEntries();
    // Shrinking the vector destroys the entries past the limit, as it owns them.
    all.resize(static_cast<size_t>(kMaxLexiconEntries));
    InstallEntries(std::move(all), true);
    PrMessageBox("Warning", MB_OK | MB_ICONWARNING,
                 "A lexicon holds at most %d entries: the last %d entries in sort order were dropped.",
                 kMaxLexiconEntries, dropped);
  }
  FlashMessage(800, "Lexicon Loaded");
  m_bContentValid = 1;
  return true;
}
