/*
 * Holds one grammar's tables and the plain operations on them: building, deep copying, releasing,
 * counting, and translating between names, indices and transition labels. Loaders size the tables
 * with AllocateTables or grow them with the Append methods, then fill in stations and transitions.
 * Lookups scan a table from the front and answer -1 when nothing fits, while name getters answer
 * an empty string. Compiled results depend on these tables, so Free and AllocateTables drop them
 * before the tables change. The parse limits are checked and clamped against one range table, also
 * after loading.
 */
#include "engine/AtnDat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "engine/BiChain.h"
#include "util/Messages.h"

// Name getters return references, so an index outside the tables needs a string that outlives the
// call.
const std::string CAtnDat::s_empty;

namespace {

// Indexed by the type number; GetVariableTypeName repeats the length 5 as its bound, so the two
// must change together.
const char* const kVariableTypeNames[] = {"boolean", "integer-number", "string", "quick-feature", "time-of-day"};

// With duplicate names the lowest index wins. The callers' lambdas spell out a reference as return
// type, since a deduced one would copy a string for each entry compared.
template <class T, class NameOf>
int32_t FindFirst(const std::vector<T>& table, std::string_view name, NameOf nameOf) {
  for (size_t i = 0; i < table.size(); ++i)
    if (nameOf(table[i]) == name) return static_cast<int32_t>(i);
  return -1;
}

// A negative count cast straight to size_t would become a huge size, so it is turned into 0 first.
size_t CountOrZero(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

}  // namespace

// ---- AtnTransition, AtnPhrase ----

bool AtnTransition::SameAs(const AtnTransition& other) const {
  if (m_nLabel != other.m_nLabel || m_nTarget != other.m_nTarget || m_nTransId != other.m_nTransId ||
      m_fProbability != other.m_fProbability)
    return false;
  // Equal when both trees are missing, unequal when just one is. Past this line both pointers are
  // set, so the contents can be compared.
  if (!m_pTree || !other.m_pTree) return !m_pTree && !other.m_pTree;
  return *m_pTree == *other.m_pTree;
}

// Raises the count to 2 so that entry and exit exist, even for 0 or a negative count. A
// default-constructed phrase has no stations at all.
AtnPhrase::AtnPhrase(std::string name, int32_t stationCount)
    : m_strName(std::move(name)), m_stations(static_cast<size_t>(std::max(stationCount, 2))) {}

int32_t AtnPhrase::CountTransitions() const {
  int32_t n = 0;
  for (const AtnStation& station : m_stations) n += station.GetCount();
  return n;
}

// In a phrase with 2 stations, a transition from 0 to 4 needs max(0, 4, 1) + 1 = 5 stations, so 2
// to 4 are created empty. The table never shrinks here. The returned reference holds only until
// this station gets another transition or the station table grows.
AtnTransition& AtnPhrase::AddTransition(int32_t from, int32_t label, int32_t target, float probability,
                                        XuTreePtr tree) {
  const int32_t needed = std::max({from, target, int32_t{kExitStation}}) + 1;
  if (GetStationCount() < needed) m_stations.resize(static_cast<size_t>(needed));
  // A negative source station lands on the entry station 0.
  AtnStation& station = m_stations[static_cast<size_t>(std::max(from, 0))];
  station.m_transitions.emplace_back(label, target, probability, std::move(tree));
  return station.m_transitions.back();
}

// ---- ParseEngineParameters ----

const ParseEngineParameters::Range ParseEngineParameters::kRanges[kFieldCount] = {
    {"Max overall tree levels:", 30, 2, 30},
    {"Max Biswings per pair:", 30, 10, 10000},
    {"Max Stations per Link:", 12, 3, 20},
    {"Max Links per BiSwing:", 7, 3, 20},
    {"Max parses per forest:", 50, 1, 1000},
};

// Get and Set map a field index to its member so that the checks and the archive code can loop
// over all fields. An unknown index reads as 0 and is ignored when set.
int32_t ParseEngineParameters::Get(int field) const {
  switch (field) {
    case kMaxOverallTreeLevels: return m_nMaxOverallTreeLevels;
    case kMaxBiSwingsPerPair: return m_nMaxBiSwingsPerPair;
    case kMaxStationsPerLink: return m_nMaxStationsPerLink;
    case kMaxLinksPerBiSwing: return m_nMaxLinksPerBiSwing;
    case kMaxParsesPerForest: return m_nMaxParsesPerForest;
    default: return 0;
  }
}

void ParseEngineParameters::Set(int field, int32_t value) {
  switch (field) {
    case kMaxOverallTreeLevels: m_nMaxOverallTreeLevels = value; break;
    case kMaxBiSwingsPerPair: m_nMaxBiSwingsPerPair = value; break;
    case kMaxStationsPerLink: m_nMaxStationsPerLink = value; break;
    case kMaxLinksPerBiSwing: m_nMaxLinksPerBiSwing = value; break;
    case kMaxParsesPerForest: m_nMaxParsesPerForest = value; break;
    default: break;
  }
}

bool ParseEngineParameters::InRange(int field, int32_t value) {
  // The index is checked first because it is used to address kRanges. Both ends of a range are
  // allowed.
  if (field < 0 || field >= kFieldCount) return false;
  return value >= kRanges[field].m_nMin && value <= kRanges[field].m_nMax;
}

bool ParseEngineParameters::IsValid(int* badField) const {
  for (int f = 0; f < kFieldCount; ++f) {
    if (!InRange(f, Get(f))) {
      // Written only on failure; a caller's variable keeps its old value when all fields are
      // valid.
      if (badField) *badField = f;
      return false;
    }
  }
  return true;
}

bool ParseEngineParameters::ClampToRanges() {
  bool changed = false;
  for (int f = 0; f < kFieldCount; ++f) {
    // For stations per link, with range 3 to 20, a value of 50 becomes 20 and 1 becomes 3.
    const int32_t v = std::clamp(Get(f), kRanges[f].m_nMin, kRanges[f].m_nMax);
    if (v != Get(f)) {
      Set(f, v);
      changed = true;
    }
  }
  return changed;
}

// The values are written without a count or tags, so their order in the Field enum is the file
// layout; reordering or adding fields changes what older archives load as. Storing does not clamp,
// and the correction made on loading is silent.
void ParseEngineParameters::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    for (int f = 0; f < kFieldCount; ++f) ar << Get(f);
  } else {
    for (int f = 0; f < kFieldCount; ++f) Set(f, ar.ReadInt32());
    ClampToRanges();
  }
}

// ---- CAtnDat ----

CAtnDat::CAtnDat() : CAtnDat(kKindNone) {}

CAtnDat::CAtnDat(int32_t kind) : m_nKind(kind) {
  InitCompileState();
  // During construction the virtual call reaches CAtnDat's own GetWorkDir, even for a derived
  // class. m_strWorkDir is still empty then, so the folder comes from the current directory, and
  // setting m_strWorkDir later does not update it.
  m_strBiSwingDir = BiSwingFolderPath(GetWorkDir());
}

// With no working folder set, the current directory is asked for again on each call and stored in
// a member, so a reference kept from an earlier call shows the new text. If the system cannot tell
// the directory, "." is used instead of throwing.
const std::string& CAtnDat::GetWorkDir() const {
  if (!m_strWorkDir.empty()) return m_strWorkDir;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  m_strCurrentDir = ec ? std::string(".") : cwd.string();
  return m_strCurrentDir;
}

CAtnDat::~CAtnDat() {
  Free();
  DestroyCompileState();
}

void CAtnDat::Free() {
  FreeCompilation();
  m_phrases.clear();
  m_procVarConstants.clear();
  m_classes.clear();
  m_agreements.clear();
  m_textFeatures.clear();
  m_featureCombinations.clear();
  m_pseudoPhrases.clear();
  m_semanticFeatures.clear();
  m_quickFeatures.Clear();
  ResetLinkBase();
}

CAtnDat& CAtnDat::Copy(const CAtnDat& source) {
  // Free below would empty the source if a grammar were copied onto itself.
  if (&source == this) return *this;
  Free();

  m_strContext = source.m_strContext;
  m_strBiSwingDir = source.m_strBiSwingDir;

  m_phrases.reserve(source.m_phrases.size());
  for (const AtnPhrase& from : source.m_phrases) {
    AtnPhrase& to = m_phrases.emplace_back();
    to.m_strName = from.m_strName;
    // This copies the tree pointers as well, so until the loop below replaces them both grammars
    // share the trees.
    to.m_stations = from.m_stations;
    // Own trees: nothing is shared with the source's networks.
    for (AtnStation& station : to.m_stations)
      for (AtnTransition& t : station.m_transitions) t.m_pTree = CXuNode::CopyTree(t.m_pTree);
    to.m_nHasInit = from.m_nHasInit;
    to.m_varDecls = from.m_varDecls;
    // The copy gets procedure data even where the source phrase has none; it is then left in its
    // default state.
    to.m_pProcDat = std::make_unique<CProcDat>();
    if (from.m_pProcDat) to.m_pProcDat->Copy(*from.m_pProcDat);
  }
  // The copied transitions keep their TransIds, so this table still fits them and
  // GetPhraseOfTransId answers as it does for the source.
  m_transIdPhrases = source.m_transIdPhrases;

  m_classes.reserve(source.m_classes.size());
  for (const AtnClass& from : source.m_classes) {
    AtnClass& to = m_classes.emplace_back();
    to.m_term.Copy(from.m_term);
    to.m_nDefaultBits = from.m_nDefaultBits;
  }

  m_quickFeatures.Copy(source.m_quickFeatures);

  m_textFeatures = source.m_textFeatures;
  m_featureCombinations = source.m_featureCombinations;
  m_agreements = source.m_agreements;
  m_semanticFeatures = source.m_semanticFeatures;
  m_pseudoPhrases = source.m_pseudoPhrases;
  m_procVarConstants = source.m_procVarConstants;

  m_strLookupFile = source.m_strLookupFile;
  m_changeTime = source.m_changeTime;
  m_parseParams = source.m_parseParams;
  m_nFlags = source.m_nFlags;
  m_bTextual = source.m_bTextual;
  m_bLoaded = source.m_bLoaded;
  return *this;
}

const std::string& CAtnDat::GetProcName(int32_t i) const {
  return i >= 0 && i < GetProcCount() ? m_phrases[static_cast<size_t>(i)].m_strName : s_empty;
}

const std::string& CAtnDat::GetClassName(int32_t i) const {
  return i >= 0 && i < GetClassCount() ? m_classes[static_cast<size_t>(i)].GetName() : s_empty;
}

const std::string& CAtnDat::GetPseudoProcName(int32_t i) const {
  return i >= 0 && i < GetPseudoProcCount() ? m_pseudoPhrases[static_cast<size_t>(i)].m_strName : s_empty;
}

// With 10 phrases, call 3 is phrase 3 and call 12 is pseudo-phrase 2. A negative index goes to
// GetProcName, which answers the empty string.
const std::string& CAtnDat::GetCallName(int32_t k) const {
  return k < GetProcCount() ? GetProcName(k) : GetPseudoProcName(k - GetProcCount());
}

// With 10 phrases, label -1 is call 0, the first phrase, and label -11 is call 10, the first
// pseudo-phrase. Label 0 gives an empty string, not the name of class 0.
const std::string& CAtnDat::GetLabelName(int32_t label) const {
  if (label > 0) return GetClassName(label);
  if (label < 0) return GetCallName(~label);
  return s_empty;
}

std::vector<std::string> CAtnDat::GetClassNames() const {
  std::vector<std::string> names;
  names.reserve(m_classes.size());
  for (const AtnClass& c : m_classes) names.push_back(c.GetName());
  return names;
}

std::vector<std::string> CAtnDat::GetProcNames() const {
  std::vector<std::string> names;
  names.reserve(m_phrases.size());
  for (const AtnPhrase& p : m_phrases) names.push_back(p.m_strName);
  return names;
}

int32_t CAtnDat::CountTransitions() const {
  int32_t n = 0;
  for (const AtnPhrase& p : m_phrases) n += p.CountTransitions();
  return n;
}

// Answers from the table alone and does not search the networks, so every TransId is unknown while
// the table is empty.
int32_t CAtnDat::GetPhraseOfTransId(int32_t transId) const {
  if (transId < 0 || static_cast<size_t>(transId) >= m_transIdPhrases.size()) return -1;
  return m_transIdPhrases[static_cast<size_t>(transId)];
}

const char* CAtnDat::GetFileKind() const {
  switch (m_nKind) {
    case kKindSyntactic: return "sgm";
    case kKindMorphological: return "mgm";
    default: return "";
  }
}

const char* CAtnDat::GetVariableTypeName(int32_t type) {
  return type >= 0 && type < 5 ? kVariableTypeNames[type] : "";
}

int32_t CAtnDat::FindTerm(std::string_view name) const {
  return FindFirst(m_classes, name, [](const AtnClass& c) -> const std::string& { return c.GetName(); });
}

int32_t CAtnDat::FindProc(std::string_view name) const {
  return FindFirst(m_phrases, name, [](const AtnPhrase& p) -> const std::string& { return p.m_strName; });
}

int32_t CAtnDat::FindPseudoProc(std::string_view name) const {
  return FindFirst(m_pseudoPhrases, name,
                   [](const AtnPseudoPhrase& p) -> const std::string& { return p.m_strName; });
}

int32_t CAtnDat::FindFeature(std::string_view name) const {
  return FindFirst(m_textFeatures, name, [](const std::string& s) -> const std::string& { return s; });
}

int32_t CAtnDat::FindFeatureCombination(std::string_view name) const {
  return FindFirst(m_featureCombinations, name,
                   [](const AtnNamedBits& c) -> const std::string& { return c.m_strName; });
}

// Only the given phrase's declarations are searched, so the same variable name may stand for
// different entries in different phrases.
int32_t CAtnDat::FindProcVariable(std::string_view name, int32_t phrase) const {
  if (phrase < 0 || phrase >= GetProcCount()) return -1;
  return FindFirst(m_phrases[static_cast<size_t>(phrase)].m_varDecls, name,
                   [](const CProcVarDecl& d) -> const std::string& { return d.m_strName; });
}

// Names are not checked for duplicates; after a second class of the same name, FindTerm still
// answers the first. The result is the new class's index.
int32_t CAtnDat::AppendClass(std::string name, int32_t defaultBits) {
  m_classes.emplace_back(std::move(name), defaultBits);
  return GetClassCount() - 1;
}

int32_t CAtnDat::AppendPhrase(std::string name, int32_t stationCount) {
  AtnPhrase& phrase = m_phrases.emplace_back(std::move(name), stationCount);
  phrase.m_pProcDat = std::make_unique<CProcDat>();
  // The parameter was moved into the phrase above, so the name has to be taken from there.
  phrase.m_pProcDat->m_strName = phrase.m_strName;
  return GetProcCount() - 1;
}

int32_t CAtnDat::AppendPseudoPhrase(std::string name, int16_t proc, int16_t entryStation) {
  AtnPseudoPhrase& pseudo = m_pseudoPhrases.emplace_back();
  pseudo.m_strName = std::move(name);
  pseudo.m_entry.m_nProc = proc;
  pseudo.m_entry.m_nEntryStation = entryStation;
  return GetPseudoProcCount() - 1;
}

void CAtnDat::AllocateTables(int32_t phrases, int32_t classes, int32_t features, int32_t combinations,
                             int32_t agreements, int32_t semanticFeatures, int32_t pseudoPhrases,
                             int32_t constants) {
  // Compile state made for the old tables must not outlive them.
  DestroyCompileState();
  // Phrases own their procedure data through a unique_ptr and cannot be copied, which rules out
  // assign with a sample entry; the vector default-constructs each one instead. These phrases have
  // no stations yet, so a loader must create them before calling GetStation.
  m_phrases = std::vector<AtnPhrase>(CountOrZero(phrases));
  m_classes = std::vector<AtnClass>(CountOrZero(classes));
  m_textFeatures.assign(CountOrZero(features), std::string());
  m_featureCombinations.assign(CountOrZero(combinations), AtnNamedBits());
  m_agreements.assign(CountOrZero(agreements), AtnNamedBits());
  m_semanticFeatures.assign(CountOrZero(semanticFeatures), std::string());
  m_pseudoPhrases.assign(CountOrZero(pseudoPhrases), AtnPseudoPhrase());
  m_procVarConstants.assign(CountOrZero(constants), 0);
}

void DebugPrintf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // The finished text is passed as an argument, not as the format, so a percent sign in it is not
  // interpreted a second time.
  TraceText("%s", buffer);
}
