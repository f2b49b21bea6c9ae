// (interface published)
// The data of one grammar (syntactic or morphological): phrases, each a
// network of numbered stations joined by transitions; classes (terms); the
// quick-feature set; pseudo-phrases (extra named entries into phrases); the
// tables of the textual grammar format; context name, change time, the
// parse-engine parameters and the state of the compiler and the parser.
//
// Labels: a transition label L >= 1 reads class L; 0 reads nothing; a
// negative L calls ~L: phrase ~L below the phrase count, else pseudo-phrase
// ~L - phrase count.  Classes 0, 1, 2 are "O", "Begin", "End".  Station 0 of
// a phrase is its entry, station 1 its exit.
//
// Ownership: the grammar owns its tables by value.  A transition's
// instruction tree is shared (XuTreePtr) with the arrow of the phrase's
// network; CAtnDat::Copy deep-copies every tree, so a copy shares nothing
// with its source.  Counts are the sizes of the tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DatBase.h"
#include "engine/ProcDat.h"
#include "engine/QuickFeature.h"
#include "engine/Term.h"
#include "engine/XuNode.h"
#include "platform/core/Archive.h"

// Reserved classes; user classes start at 3.
enum : int32_t { kClassO = 0, kClassBegin = 1, kClassEnd = 2, kFirstUserClass = 3 };
// Entry and exit station of every phrase.
enum : int32_t { kEntryStation = 0, kExitStation = 1 };
// TransIds from this number on are refused by the consistency pass (the
// compiled files store them in 16 bits).
constexpr int32_t kMaxTransIds = 31000;

inline bool IsClassLabel(int32_t label) { return label > 0; }
inline bool IsZeroLabel(int32_t label) { return label == 0; }
inline bool IsCallLabel(int32_t label) { return label < 0; }
// The call index of a call label (phrase, or phrase count + pseudo-phrase).
inline int32_t CallOfLabel(int32_t label) { return ~label; }
inline int32_t LabelOfCall(int32_t call) { return ~call; }

// One transition of a station.
struct AtnTransition {
  AtnTransition() = default;
  AtnTransition(int32_t label, int32_t target, float probability = -1.0f, XuTreePtr tree = nullptr)
      : m_nLabel(label), m_nTarget(target), m_pTree(std::move(tree)), m_fProbability(probability) {}

  // Same label, target, TransId, probability and an equal tree (or none).
  bool SameAs(const AtnTransition& other) const;

  int32_t m_nLabel = 0;
  int32_t m_nTarget = -1;  // station reached, within the same phrase
  XuTreePtr m_pTree;       // instruction tree, null when none
  int32_t m_nTransId = -1;  // grammar-wide number; -1 until numbered
  float m_fProbability = -1.0f;  // -1.0 = not set
};

// One station: its outgoing transitions.
struct AtnStation {
  int32_t GetCount() const { return static_cast<int32_t>(m_transitions.size()); }
  AtnTransition& GetTransition(int32_t i) { return m_transitions[static_cast<size_t>(i)]; }
  const AtnTransition& GetTransition(int32_t i) const { return m_transitions[static_cast<size_t>(i)]; }

  std::vector<AtnTransition> m_transitions;
};

// A pseudo-phrase's entry: phrase and station (int16 each in the files);
// -1 in both for a new pseudo-phrase, which the link base skips.
struct PseudoProcEntry {
  bool IsSet() const { return m_nProc >= 0 && m_nEntryStation >= 0; }
  bool operator==(const PseudoProcEntry& other) const = default;

  int16_t m_nProc = -1;
  int16_t m_nEntryStation = -1;
};

// The five limits of the compiler and the parser.
struct ParseEngineParameters {
  enum Field : int {
    kMaxOverallTreeLevels,
    kMaxBiSwingsPerPair,
    kMaxStationsPerLink,
    kMaxLinksPerBiSwing,
    kMaxParsesPerForest,
    kFieldCount
  };
  struct Range {
    const char* m_pszLabel;  // the dialog's label
    int32_t m_nDefault;
    int32_t m_nMin;
    int32_t m_nMax;
  };
  static const Range kRanges[kFieldCount];

  // 30, 30, 12, 7, 50.
  void SetDefaults() { *this = ParseEngineParameters(); }
  int32_t Get(int field) const;
  void Set(int field, int32_t value);
  static bool InRange(int field, int32_t value);
  // True when every field lies in its range; else the first bad field.
  bool IsValid(int* badField = nullptr) const;
  // Brings every field into its range; true when one changed.
  bool ClampToRanges();
  // Five int32 in field order.  Loaded values outside their ranges are
  // brought into them (they bound the parser's tables).
  void Serialize(CArchive& ar);

  bool operator==(const ParseEngineParameters& other) const = default;

  int32_t m_nMaxOverallTreeLevels = 30;
  int32_t m_nMaxBiSwingsPerPair = 30;
  int32_t m_nMaxStationsPerLink = 12;  // bounds the link walk
  int32_t m_nMaxLinksPerBiSwing = 7;   // bounds a bi-chain's length
  int32_t m_nMaxParsesPerForest = 50;  // parses the parser keeps
};

// One phrase (procedure): name, station table and per-phrase declarations.
struct AtnPhrase {
  AtnPhrase() = default;
  explicit AtnPhrase(std::string name, int32_t stationCount = 2);

  int32_t GetStationCount() const { return static_cast<int32_t>(m_stations.size()); }
  AtnStation& GetStation(int32_t i) { return m_stations[static_cast<size_t>(i)]; }
  const AtnStation& GetStation(int32_t i) const { return m_stations[static_cast<size_t>(i)]; }
  int32_t CountTransitions() const;
  // Appends a transition to station `from`; the station table grows to hold
  // `from` and `target`.
  AtnTransition& AddTransition(int32_t from, int32_t label, int32_t target, float probability = -1.0f,
                               XuTreePtr tree = nullptr);

  std::string m_strName;
  std::vector<AtnStation> m_stations;  // 0 entry, 1 exit
  // 1: the textual grammar gave initial variable values; 0: it did not;
  // -1: a phrase added by editing.
  int32_t m_nHasInit = -1;
  std::vector<CProcVarDecl> m_varDecls;  // declared variables of the textual grammar
  XuTreePtr m_pTextInitTree;             // textual grammar's init tree; never stored or copied
  std::unique_ptr<CProcDat> m_pProcDat;  // procedure data, null when none
};

// One class (word class, term): the term carries the class name.
struct AtnClass {
  AtnClass() = default;
  explicit AtnClass(std::string name, int32_t defaultBits = 0) : m_term(std::move(name)), m_nDefaultBits(defaultBits) {}
  const std::string& GetName() const { return m_term.m_strName; }

  CTerm m_term;
  int32_t m_nDefaultBits = 0;  // OR of the bits of its default features (textual format)
};

// One pseudo-phrase: name and entry.
struct AtnPseudoPhrase {
  std::string m_strName;
  PseudoProcEntry m_entry;
};

// A named entry of the textual format's tables with its member bits.
struct AtnNamedBits {
  bool operator==(const AtnNamedBits& other) const = default;
  std::string m_strName;
  int32_t m_nBits = 0;
};

class CAtnDat : public CDatBase {
 public:
  enum Kind : int32_t { kKindNone = 0, kKindSyntactic = 1, kKindMorphological = 2 };
  // Flags word: loaded from a syntactic / morphological grammar file.
  enum : int32_t { kFlagSynFile = 1, kFlagMorphFile = 2 };

  CAtnDat();
  explicit CAtnDat(int32_t kind);
  static std::unique_ptr<CAtnDat> ConstructSyntactic() { return std::make_unique<CAtnDat>(kKindSyntactic); }
  static std::unique_ptr<CAtnDat> ConstructMorphological() { return std::make_unique<CAtnDat>(kKindMorphological); }
  // Free, then the compile state is released.
  ~CAtnDat() override;
  CAtnDat(const CAtnDat&) = delete;
  CAtnDat& operator=(const CAtnDat&) = delete;

  // The working folder, whose "BiSwing" holds the compiled files, and
  // whether a way whose instructions fail is dropped without asking (else
  // the user is told and it is kept).  Grammar data answers with its own
  // members (an empty folder is the current one); the grammar document
  // answers with the program's working directory and parse flags.  A
  // reference, as the parser asks for it on every parse.
  virtual const std::string& GetWorkDir() const;
  virtual bool RejectsFailingWays() const { return m_bRejectFailingWays; }
  std::string m_strWorkDir;
  mutable std::string m_strCurrentDir;  // the answer for an empty m_strWorkDir
  bool m_bRejectFailingWays = false;

  // Releases all grammar content and everything compiled; context name,
  // paths, change time, kind, flags and parse-engine parameters stay.
  void Free();
  // Deep copy of the source's content (instruction trees included); the
  // kind, chain file path, LinkBase and compiled flags, textual init trees
  // and everything compiled are not taken.  Returns this grammar.
  CAtnDat& Copy(const CAtnDat& source);

  // --- sizes and names ---
  int32_t GetProcCount() const { return static_cast<int32_t>(m_phrases.size()); }
  int32_t GetClassCount() const { return static_cast<int32_t>(m_classes.size()); }
  int32_t GetPseudoProcCount() const { return static_cast<int32_t>(m_pseudoPhrases.size()); }
  // Phrases plus pseudo-phrases: the range of call indices.
  int32_t GetCallCount() const { return GetProcCount() + GetPseudoProcCount(); }
  AtnPhrase& GetProc(int32_t i) { return m_phrases[static_cast<size_t>(i)]; }
  const AtnPhrase& GetProc(int32_t i) const { return m_phrases[static_cast<size_t>(i)]; }
  AtnClass& GetClass(int32_t i) { return m_classes[static_cast<size_t>(i)]; }
  const AtnClass& GetClass(int32_t i) const { return m_classes[static_cast<size_t>(i)]; }
  // Names; "" outside the tables.
  const std::string& GetProcName(int32_t i) const;
  const std::string& GetClassName(int32_t i) const;
  const std::string& GetPseudoProcName(int32_t i) const;
  // Name of call index k: phrase k, or pseudo-phrase k - phrase count.
  const std::string& GetCallName(int32_t k) const;
  // The class or call name a label names; "" for 0 and out-of-range labels.
  const std::string& GetLabelName(int32_t label) const;
  bool IsPhraseCall(int32_t label) const { return label < 0 && ~label < GetProcCount(); }
  bool IsPseudoCall(int32_t label) const { return label < 0 && ~label >= GetProcCount(); }
  std::vector<std::string> GetClassNames() const;
  std::vector<std::string> GetProcNames() const;
  int32_t CountTransitions() const;
  // The phrase of a TransId through the TransId table, -1 when unknown.
  int32_t GetPhraseOfTransId(int32_t transId) const;

  // The name of the compiled files (BiSwing/<context>_<kind>.bch, .blu):
  // grammar data answers its context name; the grammar document of a
  // language answers the language's name.
  virtual std::string GetContextName() const { return m_strContext; }
  // "sgm" for a syntactic, "mgm" for a morphological grammar, else "".
  const char* GetFileKind() const;
  static const char* GetVariableTypeName(int32_t type);  // "" outside 0..4

  // --- lookups: the first entry of exactly that name, -1 when none ---
  int32_t FindTerm(std::string_view name) const;
  int32_t FindProc(std::string_view name) const;
  int32_t FindPseudoProc(std::string_view name) const;
  int32_t FindFeature(std::string_view name) const;              // textual-format features
  int32_t FindFeatureCombination(std::string_view name) const;   // textual-format combinations
  int32_t FindProcVariable(std::string_view name, int32_t phrase) const;  // declared variables

  // --- building (plain data; the editing operations add their own rules) ---
  int32_t AppendClass(std::string name, int32_t defaultBits = 0);
  // A new phrase with `stationCount` empty stations (at least entry and
  // exit), has-init -1 and procedure data of its name.
  int32_t AppendPhrase(std::string name, int32_t stationCount = 2);
  int32_t AppendPseudoPhrase(std::string name, int16_t proc = -1, int16_t entryStation = -1);
  // Replaces every table by one of the given size with default entries
  // (no stations, no procedure data, unset pseudo-phrase entries), before a
  // loader fills them.  Negative counts give empty tables.  The quick-feature
  // set is not touched.
  void AllocateTables(int32_t phrases, int32_t classes, int32_t features, int32_t combinations,
                      int32_t agreements, int32_t semanticFeatures, int32_t pseudoPhrases, int32_t constants);

  // --- relevance masks across a change of classes or phrases ---
  // Remember the quick-feature set's masks by the current class and phrase
  // names / give every current class and phrase the mask of its name.
  bool MasksToText() { return m_quickFeatures.MasksToText(GetClassNames(), GetProcNames()); }
  bool MasksFromText() { return m_quickFeatures.MasksFromText(GetClassNames(), GetProcNames()); }

  // --- compile state (AtnDatCompileState.cpp) ---
  // Drops everything compiled (compiled flag 0, TransId table, chain-file
  // state, loaded sets); the files on disk stay.
  void FreeCompilation();
  void InitCompileState();
  void DestroyCompileState();
  void InitLinkBase();
  // Releases the link base; LinkBase flag 0.
  void ResetLinkBase();

  // ---- link base (LinkBase.cpp) ----
  // Computes the link base of every phrase network (engine/LinkBase.h);
  // LinkBase flag 1.  False, with the reason shown and no link base, for a
  // transition naming an unknown class, phrase or station, or more links
  // than the compiled files can number.
  bool CalculateLinkBase();
  // The computed link base, null while the LinkBase flag is 0.
  const class CLinkBase* GetLinkBase() const { return m_pLinkBase.get(); }
  struct LinkBaseDeleter {
    void operator()(class CLinkBase* p) const;
  };
  std::unique_ptr<class CLinkBase, LinkBaseDeleter> m_pLinkBase;
  // ---- end link base ----

  // ---- compiled grammar files (BiChain.cpp) ----
  // Writes every bi-chain into "<context>_<sgm|mgm>.bch" in BiSwing under
  // the working directory and fills the lookup table (engine/BiChain.h).
  // Needs the link base and numbered TransIds.  False, with the reason
  // shown, no lookup table, no compiled flag and no new or stray files,
  // when anything fails.
  bool GenerateAndSaveBiChains();
  // Writes the lookup table into "<context>_<sgm|mgm>.blu" (stamped with
  // the change time); false without a table or when writing fails.
  bool SaveLookup();
  // Releases the loaded chains of every group; false without a table.
  bool UnloadBiChainSets();
  // Whether the compiled grammar lacks chains that need more links than max
  // links per bi-swing.  The compile notes it; for compiled files loaded
  // instead, it is worked out from the link base (false without one).
  bool LeftOutChainsAtLinkLimit();
  int8_t m_nChainsLeftOut = -1;  // 1 yes, 0 no, -1 not known yet
  // Whether the phrase networks take the lattice from "Begin" to "End" by
  // its arcs' classes when chains of any length join: what a parse could
  // find with no limit on links per bi-swing (instructions aside).  Needs
  // the link base; false without one.
  bool NetworksReadLattice(const class CWordLattice& lattice) const;
  uint8_t m_bChainsLeftOutTold = 0;  // the user was told so since the compile or load
  // Class count of the lookup table, -1 when there is none.
  int32_t GetLookupRowCount() const;
  class CBiChainLookupTable* GetLookupTable() { return m_pLookupTable.get(); }
  const class CBiChainLookupTable* GetLookupTable() const { return m_pLookupTable.get(); }
  struct LookupTableDeleter {
    void operator()(class CBiChainLookupTable* p) const;
  };
  // [start class][end class] TransId groups; null when there is none.
  std::unique_ptr<class CBiChainLookupTable, LookupTableDeleter> m_pLookupTable;
  // ---- end compiled grammar files ----

  // ---- parser (BiChainParse.cpp, GramTrees.cpp) ----
  // Reads "<context>_<sgm|mgm>.blu" from BiSwing under the working
  // folder (GetWorkDir) into a fresh lookup table after checking it against the
  // grammar and the chain file; compiled flag 1.  False (reported) when the
  // files are missing, damaged, do not fit the grammar or are outdated and
  // not to be used: the caller compiles.
  bool LoadLookup();
  // The group of TransId `transId` of the pair with its chains loaded from
  // the open chain file, or null (no such group, or a damaged one: that is
  // reported once in the parse and the compiled flag cleared, so that the
  // next preparation compiles).
  struct TransIdEntry* LoadTransIdSet(class CBinaryFile& file, int32_t startClass, int32_t endClass,
                                      int32_t transId);
  // One chain record; false at an end marker or a damaged record.
  bool ReadBiChain(class CBinaryFile& file, class CBiChain& chain);
  // True when `chain` may follow a way whose stack of open calls holds
  // `depth` entries at `stack` (deepest first; depth 0 for the start);
  // then `next` gets the stack after the chain and `nextDepth` its depth.
  // `next` has room for kWayStackCapacity entries.
  bool JoinChain(const int32_t* stack, int32_t depth, const class CBiChain& chain, int32_t* next,
                 int32_t& nextDepth);
  // The chain file opened for the current compiled state and kept open for
  // its parses, with the identity (device, inode, size, change time) it had
  // then; and the buffers every parse reuses.  Released with the
  // compilation; null until the first load or parse.
  struct ParseStateDeleter {
    void operator()(struct ChainParseState* p) const;
  };
  std::unique_ptr<struct ChainParseState, ParseStateDeleter> m_pParseState;
  // Closes the kept chain file (the next parse opens it again and checks it
  // against the identity it had).
  void CloseChainFile();
  // Builds a grammar tree per complete way, drops failing ways (when
  // RejectsFailingWays) and scales the probabilities to sum 1.  A class
  // transition's instructions test the reading the way step read.
  bool BuildGramTrees(class CWordLattice* lattice, class CParseForestDat& forest);
  // Fills tree `index`; false when the way was dropped.
  bool BuildGramTree(class CParseForestDat& forest, int32_t index);
  // Copies `source` into `target` and marks the readings the complete ways
  // read (of a step that does not know its reading, the last cell of its
  // class); false (after the copy) without a forest.
  bool CopyParsedChart(const class CWordChart& source, const class CParseForestDat* forest,
                       class CWordChart& target) const;
  // Groups loaded since the lookup table was loaded, in load order.
  struct LoadedSet {
    int32_t m_nStartClass = -1;
    int32_t m_nEndClass = -1;
    int32_t m_nTransId = -1;
  };
  std::vector<LoadedSet> m_loadedSets;
  uint8_t m_bCallLevelReported = 0;   // stack-depth warning shown in this parse
  uint8_t m_bDamageReported = 0;      // damaged chain group reported in this parse
  // ---- end parser ----

  // --- compile state flags ---
  uint8_t m_bLinkBase = 0;  // 1 while the link base is computed
  uint8_t m_bCompiled = 0;  // 1 after a compile or after the lookup file was loaded
  // TransId -> phrase index, one entry per transition; built by the
  // consistency pass, released with the compilation.
  std::vector<int32_t> m_transIdPhrases;

  ParseEngineParameters m_parseParams;

  // --- grammar content ---
  std::vector<AtnPhrase> m_phrases;
  std::vector<AtnClass> m_classes;
  std::vector<AtnPseudoPhrase> m_pseudoPhrases;
  CQuickFeatureSet m_quickFeatures;
  std::vector<int32_t> m_procVarConstants;  // textual grammar (at most 128 there)

  // Tables of the textual grammar format; a grammar built in the editor
  // carries them only through its file.
  std::vector<std::string> m_textFeatures;
  std::vector<AtnNamedBits> m_featureCombinations;  // member bits: OR of their features' bits
  std::vector<AtnNamedBits> m_agreements;           // member bits: OR of their features' bits
  std::vector<std::string> m_semanticFeatures;

  uint8_t m_bTextual = 0;     // built by the textual grammar reader
  int64_t m_changeTime = 0;   // seconds since 1970 (CTime); 0 for a new grammar
  int32_t m_nKind = kKindNone;
  int32_t m_nFlags = 0;       // kFlagSynFile / kFlagMorphFile

  std::string m_strContext = "UnknownContext";  // names the compiled files
  std::string m_strBiSwingDir;                   // folder of the compiled files
  std::string m_strChainFile;                    // chain file path
  std::string m_strLookupFile;                   // lookup file path

 private:
  static const std::string s_empty;
};

// Formats into at most 511 bytes and sends the text to the trace output.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
