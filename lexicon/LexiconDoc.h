// The lexicon documents: word (CSynLexDoc, ".slx"), morpheme (CMorphLexDoc,
// ".mlx") and multiword (CMultiwordLexDoc, ".mwl") lexicons.  CLexiconDoc
// joins the document base with the lexicon data (a virtual base, shared
// with the multiword data) and adds where the entries came from, the
// lexical tasks and four state bytes.  Its operations sort, look up, unify
// and insert entries within the 10000-entry limit, keep the origins, and
// follow the paired grammar's class and quick-feature changes.
//
// Ownership: the document owns its data, origins and tasks.  The parent
// (the language) is not owned; the language is reached through
// CLexiconLanguage, which the language document implements.  A class list
// or quick-feature set in use that the lexicon does not own belongs to the
// paired grammar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/IntList.h"
#include "engine/LexiconDat.h"
#include "engine/MultiwordLexDat.h"
#include "grammar/GrammarPeers.h"
#include "grammar/HieraDocument.h"
#include "lexicon/DecodedQFeat.h"
#include "lexicon/EntryOrigin.h"
#include "lexicon/LexiconTask.h"

class CAtnDoc;
class CDocTemplate;
class CLexiconDoc;
class CQuickFeatureRemap;

// A lexicon holds at most this many entries; its entry array grows by
// kLexiconGrowth slots at a time.
constexpr int32_t kMaxLexiconEntries = 10000;
constexpr int32_t kLexiconGrowth = 2500;

// What a lexicon needs of the language that is its parent document beside
// its grammars (which it reaches through IGrammarLanguage): a component
// reference to clear when the lexicon goes.  The language document
// implements it; a lexicon finds it by casting its parent.
class CLexiconLanguage {
 public:
  virtual ~CLexiconLanguage() = default;
  // The language forgets this component (its word, morpheme or multiword
  // lexicon, by `kind` 0, 1, 2) when it still refers to it.
  virtual void ForgetLexiconDoc(CLexiconDoc* doc, int32_t kind) = 0;
};

// What the origins dialog exchanges with the document.
struct EntryOriginsDialogData {
  // In: a copy of the origin list (the dialog edits it), the proposal.
  CEntryOriginList m_origins;
  std::string m_strProposal;
  bool m_bProposalGiven = false;  // title "Choose an existing or new origin."
  bool m_bChooseOnly = false;     // Delete, Modify and Add disabled
  CLexiconDoc* m_pLexDoc = nullptr;
  // Out, after OK: the copy was changed (added, modified or deleted
  // origins), the chosen origin, and for a changed copy the new position of
  // every old origin (-1 deleted; empty when none moved).
  bool m_bChanged = false;
  int32_t m_nChosen = -1;
  CIntList m_oldToNew;
};

// The origins dialog, installed by the lexicon views; without one every
// request is cancelled.
class EntryOriginsDialog {
 public:
  virtual ~EntryOriginsDialog() = default;
  // True for OK.
  virtual bool Run(EntryOriginsDialogData& data) = 0;
};
// Installs a dialog (null for none); returns the previous one.
EntryOriginsDialog* SetEntryOriginsDialog(EntryOriginsDialog* dialog);

// The order of CompareLexEntries on two names; sorts class names.
int CompareNamePointers(const std::string& a, const std::string& b);

// The class hooks take the grammar's change codes (GrammarChangeCode).
class CLexiconDoc : public CHieraDocument, public virtual CLexiconDat, public IGrammarLexicon {
  SX_DECLARE_SERIAL(CLexiconDoc)
 public:
  static constexpr uint32_t kSchema = 0x80000106u;

  // Empty data, origins and tasks, state bytes 0.
  CLexiconDoc();
  // DeleteContents, state bytes cleared.
  ~CLexiconDoc() override;

  // Marks the document modified and frees the data.  A multiword lexicon
  // keeps its six kinds as its class list.
  void DeleteContents() override;
  // The CLexiconDoc record inside a lexicon file: class record (262 when
  // written), three state flags, the lexicon data, origins and tasks.
  // Storing sets the content-valid byte when the data is consistent.
  // Loading reads every older layout (the data inline below 261, lists from
  // 260, the version-0 layout after an unreadable class record), then:
  // capacity = entry count, unmodified, not coupled, missing classes
  // repaired, fourth state byte cleared, content valid.
  void Serialize(CArchive& ar) override;

  // Reads the lexicon's own file (".slx", ".mlx", ".mwl") and attaches it:
  // false when it cannot be read, and nothing else happens; otherwise the
  // path becomes the document's path, the path up to its first '.' its
  // short name, it gets a frame through its kind's template and is left
  // unmodified.  True.
  bool OpenSideFile(const std::string& path);
  // The same without reading: the content stays as it is.
  void AttachSideFile(const std::string& path);
  // The template of the lexicon's kind (theApp's), null while none.
  CDocTemplate* KindTemplate() const;

  // Replaces the whole content by a deep copy of the other's: data, state
  // bytes, cell size, origins and tasks.
  void CopyFrom(const CLexiconDoc& other);
  // No entries (capacity -1); marked modified.
  void RemoveAllEntries();

  // --- sorting and lookup ---
  // Sorts by CompareLexEntries (stable), sets the sorted flag, marks the
  // document modified.
  void SortEntries();
  // Binary search; an unsorted lexicon first asks to be sorted, and when
  // not it is searched from the first entry.  -1 when absent.
  int32_t FindEntry(std::string_view word);
  // The word analysis' lookup: an unsorted lexicon first asks to be sorted
  // (then unified); unsorted it is searched from the last entry.  Found: the
  // cell gets the found flag, entry index and copies of the readings; not
  // found: only the found flag (0).  Returns found.
  bool LookupWord(std::string_view word, WordAnalysisCell& cell);
  // Merges the entries of equal words of a sorted lexicon into the first of
  // each run and drops entries without readings; true when there were no
  // duplicates (or the lexicon is not sorted, which only flashes).
  bool UnifyDuplicates();

  // --- insertion ---
  // False for an index outside the entries or a class already present.
  bool AddClassToEntry(int32_t entry, int32_t cls);
  // Appends the word with one reading of the class (weight 1.0); false and
  // silent on a full lexicon.  Clears the sorted flag.
  bool AddWordEntry(const std::string& word, int32_t cls);
  // Adds a copy unless the word is present ("%s already in lexicon!") or
  // the lexicon is full ("Lexicon full (10000 entries)"); sorts again and
  // marks the document modified.
  bool AddEntry(const CLexEntry& entry);

  // Up to three texts of entries whose only reading has the class, the
  // last entries first.
  std::vector<std::string> GetClassExamples(int cls) override;
  // The grammar paired with this lexicon in its language: syntactic for a
  // word lexicon, morphological for a morpheme lexicon; null otherwise.
  CAtnDoc* GetPairedGrammarDoc() const;

  // The lexicon side of the grammar coupling.
  CHieraDocument& LexiconDocument() override { return *this; }
  CLexiconDat& LexiconData() override { return *this; }

  // --- classes and quick features ---
  // Takes its own class list and quick-feature set (copies of those in
  // use) and uses them.
  void EnsureOwnClassesAndFeatures() override;
  // Own class list emptied, class masks of the own set freed, not coupled;
  // marked modified.
  void ClearClasses();
  // Own class list "O", "Begin", "End" with three class masks 0.
  void ResetClassesToReserved();

  // Before a grammar class operation, queried (commit false) then
  // committed.  Query of a deletion warns about references and returns
  // whether there are any; a committed add, rename or sort takes own
  // classes first.
  bool PreClassChange(int operation, bool commit, int cls) override;
  // After it: a deletion or sort renumbers readings and cowords through
  // `map` (old to new, -1 gone; an index outside it stays); the lexicon
  // then drops its own list and uses the grammar's new `classes` (none when
  // null).  True.
  bool PostClassChange(int operation, const CIntList* map, std::unique_ptr<CClassNameList> classes) override;
  // Before features or values are deleted: asks about every reference the
  // lexicon still has; false when the user refuses one.
  bool PreQFeatSetChange(const CQuickFeatureRemap& remap) override;
  // Re-encodes every reading from `oldSet` to `newSet`.  All new bits are
  // computed first; nothing changes unless every reading succeeds.  The
  // lexicon then owns a copy of the new set and uses it (an own set passed
  // as `oldSet` is replaced).
  bool PostQFeatSetChange(const CQuickFeatureSet& oldSet, const CQuickFeatureSet& newSet,
                          const CQuickFeatureRemap& remap) override;
  // Encodes the decoded features of imported entries (one table per entry,
  // one list per reading) into their readings' bits.  False when the set
  // has no assigned bits.
  bool EncodeImportedQFeatBits(const CQuickFeatureSet& set, const std::vector<CDecodedQFeatTable>& tables,
                               int32_t count, std::vector<CLexEntry>& entries);

  // --- origins ---
  // Entries naming the origin; sets its counted flag.  0 for an index
  // outside the list.
  int32_t CountEntriesOfOrigin(int32_t origin);
  // Counts every origin whose counted flag is clear.  True.
  bool RecountOrigins();
  // Runs the origins dialog on a copy of the list; on OK a changed copy
  // replaces the list (entries follow moved and deleted origins) and the
  // chosen index is returned; -1 when cancelled.
  int32_t EditOrigins(const std::string& proposal, bool chooseOnly);
  // Proposes "Imported from <path> by <user> on <14 Dec 2026>" and lets the
  // user confirm it; stamps the chosen origin's taps.  -1 when cancelled.
  int32_t RegisterImportOrigin(const std::string& path);
  // Every entry's origin index through an old-to-new map (-1 gone).
  void RemapEntryOrigins(const CIntList& oldToNew);
  // Every entry's task states through an old-to-new map of task positions;
  // the states of deleted tasks go.
  void RemapEntryTaskStates(const CIntList& oldToNew);

  // --- import (LexiconImport.cpp, LexiconMerge.cpp, RoughLexicon.cpp) ---
  // The load/import command: confirms a change of a modified lexicon, runs
  // the merge dialog and a file dialog, then loads a lexicon file in place
  // (kind 1, formula 1 only), imports an entry list by recipe and merges it
  // (kind 5) or counts the words of a running text (kind 7).  True when a
  // source was read; false when cancelled or a step failed, and the lexicon
  // is then as it was.  Both import flags are clear again on every return.
  bool LoadOrImport();
  // Reads an entry list (source kind 5) by a recipe into `entries`, one
  // per line that names classes, in file order.  Asks for a recipe file,
  // runs the format and naming dialogs, offers to save a changed recipe,
  // learns unknown feature values through the unknown-value dialog.  The
  // lexicon is changed only once the whole file was read: then it owns and
  // uses the class list with the new classes, its existing readings are
  // re-encoded for the learned features, the imported readings encoded,
  // and for formulas 1 to 3 the entries carry the registered origin.  True
  // when the file was read to its end; false (lexicon unchanged) when a
  // dialog was cancelled, a file failed or a line stopped the import.
  bool ImportAsciiEntryList(int32_t sourceKind, int32_t mergeMode, std::string path,
                            std::vector<CLexEntry>& entries);
  // Moves the line's class possibilities and decoded lists into the entry
  // and the table, weighting them from the last (2/3, 2/9, ..., the first
  // the rest); the arrays are emptied.  True when there was one.
  bool TakeOverImportClasses(std::vector<CLexAlternative>& alternatives, CLexEntry& entry,
                             std::vector<CDecodedQFeatList>& lists, CDecodedQFeatTable& table);
  // Moves strings and coword texts into a class possibility that has none;
  // the arrays are emptied.  True when either held something.
  bool TakeOverImportStrings(std::vector<std::string>& cowordTexts, std::vector<std::string>& strings,
                             CLexAlternative& alternative);
  // Merges imported entries by formula 1 to 8 (LexMergeFormula).  Formulas
  // 2 to 8 sort an unsorted lexicon first, without asking.  A merge that
  // changed something clears the no-duplicates, second and third state
  // bytes and the sorted and coupled flags and marks the document
  // modified.  True when the lexicon then holds entries.
  bool MergeImportedEntries(std::vector<CLexEntry>& entries, int32_t mode);
  // The end of a recipe import: merge, sort, unify duplicates, couple with
  // the paired grammar and re-encode the quick features, content valid, at
  // most 10000 entries (the cut is reported with its count).  True.
  bool FinishImport(int32_t sourceKind, int32_t mode, std::vector<CLexEntry>& entries);
  // Adds every word of a running text (runs of letters, "-" and bytes of
  // 0x80 and above; cut at 255 bytes) with its count as frequency, class
  // "N" (3) for new words, the registered import origin; sorted.  Words
  // refused by the 10000-entry limit are reported once with their count.
  // False when the text cannot be opened (nothing changed then).
  bool ExtractRoughLexicon(const std::string& path);

  // The state bytes.
  uint8_t m_bNoDuplicates = 0;  // the last unification found none; stored
  uint8_t m_bStateByte2 = 0;    // stored, cleared by merges
  uint8_t m_bStateByte3 = 0;    // stored, cleared by merges
  uint8_t m_bStateByte4 = 0;    // cleared after every load; not stored

  CEntryOriginList m_origins;
  CLexiconTaskList m_tasks;

 protected:
  // A component stays with its language when its windows are closed.
  bool KeepsDocumentOnFileClose() const override { return m_pParentDoc != nullptr; }
  // ...and goes into the language's file: File > Save saves the language.
  bool SavesWithParent() const override { return m_pParentDoc != nullptr; }
  // Clears the parent language's reference to this document.
  void DetachFromLanguage();

 private:
  // Grows the entry array by kLexiconGrowth slots when it is full.
  void GrowWhenFull();
  void StoreRecord(CArchive& ar);
  void LoadRecord(CArchive& ar, uint32_t version);
  // The layout below 261: the document held the lexicon data itself.
  void LoadInlineData(CArchive& ar, uint32_t version);
  // ExtractRoughLexicon; with `replaceContent` the lexicon is emptied once
  // the text is open.
  bool ExtractRoughWords(const std::string& path, bool replaceContent);
};

// The own class record of a lexicon kind around the CLexiconDoc record.
// Loading shows "Loading a <kind>..." and "Done" and makes the document the
// application's last loaded lexicon of its kind.


class CSynLexDoc : public CLexiconDoc, public CSynLexDat {
  SX_DECLARE_SERIAL(CSynLexDoc)
 public:
  static constexpr uint32_t kSchema = 0x80000100u;
  CSynLexDoc() = default;
  // Detaches from the language, stops being the last loaded one, then
  // frees the data.
  ~CSynLexDoc() override;
  void Serialize(CArchive& ar) override;
};

class CMorphLexDoc : public CLexiconDoc, public CMorphLexDat {
  SX_DECLARE_SERIAL(CMorphLexDoc)
 public:
  static constexpr uint32_t kSchema = 0x80000100u;
  CMorphLexDoc() = default;
  ~CMorphLexDoc() override;
  void Serialize(CArchive& ar) override;
};

class CMultiwordLexDoc : public CLexiconDoc, public CMultiwordLexDat {
  SX_DECLARE_SERIAL(CMultiwordLexDoc)
 public:
  static constexpr uint32_t kSchema = 0x80000100u;
  // Kind 2, the six multiword kinds as its class list.
  CMultiwordLexDoc();
  // Detaches from the language, frees the multiword references and the data.
  ~CMultiwordLexDoc() override;
  void Serialize(CArchive& ar) override;
};
