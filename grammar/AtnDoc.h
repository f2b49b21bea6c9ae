// Grammar documents: CAtnDoc joins the network document base, the grammar
// data (CAtnDat, first base, so it is destroyed last) and one procedure
// document per phrase.  CSynGramDoc (kind 1, ".sgm") and CMorphGramDoc
// (kind 2, ".mgm") are the two concrete kinds.
//
// Ownership: the procedure documents stand in the procedure template's
// document list (theApp.m_pProcTemplate), which owns them; without a
// template the grammar owns them itself.  m_ppProcDocs only refers to them.
// The grammar closes them in OnCloseDocument; a procedure that ends clears
// its entry.  The parent (a language) is not owned.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <vector>

#include "engine/AtnDat.h"
#include "grammar/FsmDoc.h"
#include "grammar/GrammarPeers.h"
#include "shell/app/UndoRing.h"

class CIntList;
class CProcDoc;
class CQuickFeatureRemap;
class CTextGrammarFile;

// One sortable name with its index counted from the first sortable entry.
struct NameSortRecord {
  int32_t m_nOldIndex = 0;
  std::string m_strName;
};
// True when a orders before b: names compared as unsigned bytes, a prefix
// first.
bool CompareNameSortRecords(const NameSortRecord& a, const NameSortRecord& b);

class CAtnDoc : public CAtnDat, public CFsmDoc {
  SX_DECLARE_SERIAL(CAtnDoc)
 public:
  static constexpr int32_t kVersion = 265;

  CAtnDoc();
  // Frees the per-phrase tables (not the documents they name; procedure
  // documents still listed lose their parent).
  ~CAtnDoc() override;

  CAtnDat& Dat() { return *this; }
  const CAtnDat& Dat() const { return *this; }

  // The grammar compiles into and parses from BiSwing under the program's
  // working directory, and drops failing ways while the program's parse
  // flags ask for it (bit kParseFlagRejectFailing), as they are at the time.
  const std::string& GetWorkDir() const override;
  // A language's grammar compiles under the language's name, which names
  // the language's file in the working folder: no two grammars of one kind
  // there share compiled files, whatever files they were read from.  A
  // grammar of no language (or of one whose name makes no usable file
  // name) keeps its own context name.
  std::string GetContextName() const override;
  // The context name kept in the grammar data (and stored in its archive)
  // becomes the one it compiles under; what was compiled under another name
  // is dropped.
  void SyncContextName();
  bool RejectsFailingWays() const override;

  // A set flag: marks the parent, stamps the change time, drops the
  // language's sentence analysis, clears the paired lexicon's coupled flag
  // and sets both progress bars to 0.  A cleared flag (the grammar saved,
  // on its own or in its language's file) clears its procedure documents'
  // flags too: they are saved with it.  Re-entry does nothing.
  void SetModifiedFlag(bool modified = true) override;
  // A copy leaves the procedure documents' flags as they were, as the
  // grammar's own.
  bool WriteCopy(const std::string& path) override;
  // Closes every procedure document (last first), frees the grammar data,
  // then closes as any document.
  void OnCloseDocument() override;
  void DeleteContents() override {}
  // A new grammar: classes "O", "Begin", "End" and, for kinds 1 and 2, the
  // fundamental phrase "S" or "W"; not modified.
  bool OnNewDocument() override;

  // ---- archive and opening (AtnDocArchive.cpp) ----
  // The grammar archive body (version 265 when storing; 256-265 loaded).
  // A failed load closes the procedure documents it made and frees the
  // grammar data before the error goes on.
  void Serialize(CArchive& ar) override;
  // Reads the file as an archive; the context becomes the file name up to
  // its first dot; current phrase 0, or -1 without phrases.
  bool OnOpenDocument(const std::string& path) override;
  // A component of a language read from its own file: opened, given the
  // path, a frame of its kind's template, the short name (file name up to
  // its first dot); false when opening failed.
  bool OpenFromSideFile(const std::string& path);

  // The language (the parent), null for none.
  IGrammarLanguage* GetLanguage() const { return LanguageOf(this); }
  // The short name of the grammar's language, empty for none.
  std::string LanguageName() const;
  // The lexicon of the grammar's kind when it holds content; else null.
  IGrammarLexicon* GetLexiconDoc() const;

  // Procedure document of phrase p, null outside the table or for none.
  CProcDoc* GetProcDoc(int32_t p) const {
    return p >= 0 && static_cast<size_t>(p) < m_ppProcDocs.size() ? m_ppProcDocs[static_cast<size_t>(p)] : nullptr;
  }
  // A new procedure document for this grammar: through the procedure
  // template when there is one (listed, no frame), else owned here.  Its
  // parent is this grammar.  Null when none could be made.
  CProcDoc* CreateProcDoc();
  // Closes a procedure document made by CreateProcDoc.
  void CloseProcDoc(CProcDoc* doc);
  // Sizes the per-phrase tables to the phrase count (new entries empty).
  void ResizePhraseTables();

  // ---- editing (AtnDocEdit.cpp) ----
  // Inventory operations: name tests, the change hooks of the paired
  // lexicon (while coupled) and of every procedure, compiled and LinkBase
  // flags cleared (except by AddPseudoPhrase).  `setModified` marks the
  // grammar at the end.  False when refused or declined (nothing changed).
  bool AppendPhraseEntry(const std::string& name, bool setModified);
  bool AddPhrase(const std::string& name, bool fundamental, bool setModified);
  bool AddClass(const std::string& name, bool setModified);
  bool AddPseudoPhrase(const std::string& name, bool setModified);
  bool RenameClass(int32_t cls, const std::string& name, bool setModified);
  bool RenamePhrase(int32_t phrase, const std::string& name, bool setModified);
  bool SortClasses(bool setModified);
  bool SortPhrases(bool setModified);
  bool DeleteClass(int32_t cls, bool setModified);
  bool DeletePhrase(int32_t phrase, bool setModified);
  bool DeletePseudoPhrase(int32_t pseudo, bool setModified);
  // The lexicon of the grammar's kind (GetLexiconDoc).
  IGrammarLexicon* GetPairedLexiconDoc() const { return GetLexiconDoc(); }
  // Opens the network window of a phrase: procedure document (made when
  // missing), a frame through the procedure template, titles, the open
  // mark.  False out of range, when no frame could be made, or when the
  // window is open already (bells, a notice and its frames flash).
  bool OpenPhraseWindow(int32_t phrase);

  // ---- consistency (AtnDocSync.cpp) ----
  // The text an arrow of label `label` shows: the class, phrase or
  // pseudo-phrase name ("" outside the grammar).
  std::string GetArrowLabelText(int32_t label) const;
  // The station-table transition of arrow `arrow` of `phrase`'s network.
  bool FindTransitionOfArrow(int32_t phrase, int32_t arrow, int32_t& station, int32_t& entry) const;
  bool StationTablesMatchNetwork(int32_t phrase) const;
  // Relabels arrows by their texts, then rebuilds the station tables when
  // they differ from the network.  True.
  bool SyncPhraseWithNetwork(int32_t phrase);
  // The station tables anew from the network (sharing the arrows' trees);
  // marks the grammar modified.  True.
  bool RebuildStationTables(int32_t phrase);
  // Carries edited trees and probabilities from the network over.  True.
  bool CopyNetworkValues(int32_t phrase);
  // Checks and repairs every phrase's instructions, syncs every phrase,
  // numbers the transitions (TransIds and their table), checks again.
  void CheckAllPhrases();

  // ---- textual grammar (TextGrammarReader.cpp, AtnDocTextFile.cpp) ----
  // Reads an ".ogm" file into this freshly made grammar: declarations,
  // definitions, one procedure document per phrase, context "Simple",
  // textual flag set.  True at once for a grammar loaded from an archive
  // of its kind.  False, after a message and with nothing kept, when the
  // file cannot be read or the reading stops (end of file before "end", a
  // table full); every other problem is shown and reading goes on.
  bool ReadTextGrammar(const std::string& path);
  // Sections "Procedures:" to "Equates:" and the header "Procedure
  // Definitions:"; `line` counts the lines read.  False at the end of the
  // file.  The section readers: true when their list ended with ";".
  bool ReadTextGrammarHead(CTextGrammarFile& file, const char* prefix, int& line);
  bool GetProcs(CTextGrammarFile& file, const char* prefix, int& line);
  bool GetTerms(CTextGrammarFile& file, const char* prefix, int& line);
  bool GetFeats(CTextGrammarFile& file, const char* prefix, int& line);
  bool GetFeatCombs(CTextGrammarFile& file, const char* prefix, int& line);
  bool GetAgrs(CTextGrammarFile& file, const char* prefix, int& line);
  bool GetDefaultFeats(CTextGrammarFile& file, const char* prefix, int& line);
  bool GetSemfs(CTextGrammarFile& file, const char* prefix, int& line);
  bool GetEqus(CTextGrammarFile& file, const char* prefix, int& line);
  // Braced lists at their "{"; the characters consumed.  An index of -1
  // reads the list without storing it.
  int ReadProcVarDeclarations(const char* text, int32_t phrase, const char* prefix, int line);
  int ReadFeatCombMembers(const char* text, const char* prefix, int line, int32_t combination);
  int ReadAgrMembers(const char* text, const char* prefix, int line, int32_t group);
  int ReadDefaultFeatMembers(const char* text, const char* prefix, int line, int32_t cls);
  // Initial values of a phrase header into its textual init tree; -1 when
  // the constants table is full (the reading stops).
  int ReadProcVarInitialisation(const char* text, int32_t phrase, const char* prefix, int line);
  // A number into `node` (code 111, position in the constants table); 0
  // when there is none, -1 when the table is full.
  int AddIntegerConstant(const char* text, CXuNode& node, bool negative = false);
  // Appends the transitions read for one station (grammar numbering),
  // numbering them from `counter`, unset probabilities sharing what the
  // given ones leave.  False when the TransId table is full.
  bool StoreStationTransitions(int32_t station, std::vector<AtnTransition>& transitions, int32_t phrase,
                               int32_t& counter);
  // Drops the stations no transition touches (entry and exit stay), in
  // every phrase; pseudo-phrase entries follow.
  void RenumberStations();
  // Reports every declared phrase that got no definition.
  void CheckCompleteness();
  // Writes the grammar as text; false (reported) when that fails.
  bool WriteTextGrammar(const std::string& path);
  // "&Export File": consistency pass, a save dialog for an ".ogm" name, the
  // text written.  False when cancelled or not written.
  bool OnExportFile();
  // "&Import File": after the question, a grammar archive or an ".ogm"
  // (by its extension) is read into a fresh document whose content then
  // replaces this one's; a failed or cancelled import changes nothing.
  bool OnImportFile();
  // A grammar read from an ".ogm" keeps no path: it is saved as an archive
  // under a name of its own.
  void SetPathName(const std::string& path, bool addToMRU = true) override;
  // Refuses to write an archive over an ".ogm" file.
  bool OnSaveDocument(const std::string& path) override;

  // ---- coupling with the lexicon (Coupling.cpp) ----
  // Classes, then quick features; the lexicon's coupled flag is set when
  // both agree afterwards.
  bool CoupleWithLexicon(IGrammarLexicon& lexicon);
  bool CoupleTerms(IGrammarLexicon& lexicon);
  bool CoupleQuickFeatures(IGrammarLexicon& lexicon);
  // Renumbers the quick features of every instruction tree (grammar arrows,
  // init and exit trees, open scenes); a tree that no longer fits is dropped.
  void RemapInstructionTrees(const CQuickFeatureRemap& remap);

  // ---- undo of the quick-feature edit (AtnDocUndo.cpp) ----
  // One place that holds an instruction tree, named by what it is (phrase,
  // kind, indices and the transition's label and ends), with its tree.
  struct TreePlace {
    int32_t m_nPhrase = -1;
    int32_t m_nWhere = -1;  // TreePlaceKind
    int32_t m_nIndex = -1, m_nEntry = -1, m_nFrom = -1, m_nTo = -1, m_nLabel = 0;
    XuTreePtr m_pTree;
  };
  using TreePlaces = std::vector<TreePlace>;
  // Every place of the grammar and its phrases' documents, empty ones too.
  TreePlaces SnapshotInstructionTrees();
  // Puts the trees back where the snapshot found them; a place that is
  // gone or holds another transition now is left alone.  With `expected`
  // (a snapshot of the same places) only a place that still holds the tree
  // `expected` names changes: an instruction edited since stays.
  void RestoreInstructionTrees(const TreePlaces& places, const TreePlaces* expected = nullptr);
  // Every tree becomes a copy of itself, shared where the original was, so
  // that renumbering in place leaves the originals as they were.
  void CopyInstructionTrees();
  // Records a quick-feature edit just applied: `before` is the set as it
  // was, `treesBefore` the trees before their renumbering (taken before
  // CopyInstructionTrees), `remap` the old-to-new indices.  Undo gives the
  // grammar its old set, the lexicon its old encoding and every place its
  // old tree; Redo the new ones.  The repairs that follow belong to the
  // same undo step when they are recorded in the same group.
  void RecordQuickFeatureChange(const CQuickFeatureSet& before, TreePlaces treesBefore,
                                const CQuickFeatureRemap& remap);
  // A minimal grammar's replacement, read into this document; false when
  // cancelled or failed (nothing changed).
  bool ReplaceMinimalGrammar(IGrammarLexicon& lexicon);
  // View hints (UpdateAllViews) the grammar views take up: the 3D object of
  // class `hint object`'s index appended / the helices arranged anew.
  enum : intptr_t { kHintAppendClassObject = 0x4101, kHintArrangeHelices = 0x4102 };
  int32_t m_nAppendedClass = -1;  // the class of the last kHintAppendClassObject

  // ---- compile, prepare and parse (CompileCommands.cpp) ----
  // Link base (coupling and consistency first when it is missing),
  // bi-chains, lookup file, then the language saved.  False when declined
  // or when a step fails (compiled flag 0).
  bool CompileGrammar();
  // Ready to parse: compiled now or its current lookup file loaded.  False
  // when declined or without a lookup table.
  bool PrepareForParsing();
  // Per-phrase procedure data from the procedure documents; `target` copies
  // the grammar unless it is this one.  True.
  bool PrepareGrammarData(CAtnDat& target);
  bool CheckPseudoPhrases();
  // Sets the lookup file path and reads its stamp; true when the file is
  // not older than the grammar.
  bool IsBluFileCurrent();
  // Parses into a new forest document (null without parses); the previous
  // forest in `*forest` is emptied first.  Opens tree 0 when
  // `showFirstTree`.  True.
  bool ParseSentence(class CWordLattice& lattice, class CParseForestDoc** forest, bool showFirstTree = true);
  // After a parse without a full parse: tells the user when the compile
  // left out chains at "Max Links per BiSwing" and the networks read the
  // lattice with chains of any length, so a longer chain may give the
  // parse; with the parse's notices every time, without them (when
  // nothing else tells of the failed parse) once after a compile or load.
  void NoticeChainsLeftOut(const class CWordLattice& lattice, bool withNotices);
  // A new table of `count` cleared shown marks; marks of older forests'
  // trees no longer reach it.
  void ResetParseTreeShown(size_t count);
  bool ShowParseForest(class CParseForestDoc* forest);
  // False out of range (silently) or when tree n is shown already.  A tree
  // whose window was closed is shown again from the document the forest
  // kept for it.
  bool ShowParseTree(class CParseForestDoc* forest, const std::string& label, int32_t n);
  // Arrow texts of the grammar's own scene from their labels.
  void RefreshArrowLabels();
  int32_t m_nLookupStamp = 0;  // first field of the lookup file, read by IsBluFileCurrent
  // CopyNetworkValues for every phrase whose network changed.
  void CopyChangedNetworkValues();
  // Commands 32777 and 32780 compile the grammar.
  bool OnCmdMsg(unsigned id, CCmdUI* pCmdUI) override;

  int32_t m_nCurrentPhrase = -1;
  std::vector<uint8_t> m_pPhraseWindowOpen;  // one per phrase
  std::vector<uint8_t> m_pParseTreeShown;    // one per tree of the last forest; empty until a parse
  uint32_t m_nParseTreeShownEpoch = 0;       // counts the resets of m_pParseTreeShown
  uint8_t m_bParseForestShown = 0;
  uint8_t m_bInSetModifiedFlag = 0;
  std::vector<CProcDoc*> m_ppProcDocs;       // one per phrase; not owned (see above)

 protected:
  void ForgetNetworkEdits();
  // A grammar of a language stays with it: File > Close ends its windows.
  bool KeepsDocumentOnFileClose() const override { return GetLanguage() != nullptr; }
  // ...and goes into the language's file: File > Save saves the language.
  bool SavesWithParent() const override { return GetLanguage() != nullptr; }
  // Its procedures say what it says (read-only).
  void UpdateChildTitles() override;
  // Clears the language's slot of `kind` when it names this document (the
  // kinds' destructors).
  void DetachFromOwners(int32_t kind);

 private:
  // Applies `f` (old label -> new label, or nullopt to drop) to every
  // station-table transition.
  void RemapStationLabels(const std::function<std::optional<int32_t>(int32_t)>& f);
  // Pseudo-phrase calls follow a change of the phrase count, in station
  // tables and networks.
  void ShiftPseudoCalls(int32_t oldPhrases, int32_t newPhrases, bool networksToo);
  // The lexicon while coupled, else null.
  IGrammarLexicon* InvolvedLexicon() const;
  void HandClassListTo(IGrammarLexicon* lexicon, int code, const CIntList* map);
  void ClearCompileFlags();
  void StoreGrammar(CArchive& ar);
  void LoadGrammar(CArchive& ar, uint32_t version);
  // Closes every procedure document of m_ppProcDocs (last first).
  void CloseAllProcDocs();
  // Opening an ".ogm" file (OnOpenDocument).
  bool OpenTextGrammar(const std::string& path);
  // Takes over the grammar content and procedure documents of `other`
  // (emptied); this grammar's own are closed and freed first.
  void TakeContentFrom(CAtnDoc& other);
  // The add operations' name test over `names`; `except` is an index that
  // may hold the name already.
  bool NameIsNew(const std::string& name, const std::vector<std::string>& names, int32_t except = -1) const;

 private:
  std::vector<std::unique_ptr<CProcDoc>> m_ownedProcDocs;  // only without a template

  // The undo ring's target of the quick-feature edits.
  class QuickFeatureUndo : public CNoNetworkUndoTarget {
   public:
    explicit QuickFeatureUndo(CAtnDoc& doc) : m_doc(doc) {}
    void RestoreGrammarChange(const std::any& state, bool takeBack) override;
    void Refresh() override;

   private:
    CAtnDoc& m_doc;
  };
  QuickFeatureUndo m_quickFeatureUndo{*this};
};
