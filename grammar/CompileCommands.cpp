// The grammar document's road from an edited grammar to parse trees:
// compile, prepare, parse, and the forest and tree windows.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/BiChain.h"
#include "engine/GramTreeNode.h"
#include "engine/WordChart.h"
#include "grammar/AtnDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/ProcDoc.h"
#include "platform/core/BinaryFile.h"
#include "platform/core/FileIO.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"
#include "util/StableHash.h"

namespace {

constexpr int kUpperProgressBar = 154;
constexpr int kLowerProgressBar = 155;
// The grammar's two compile commands.
constexpr unsigned kCompileCommand = 32777;
constexpr unsigned kCompileCommandToo = 32780;

// The faulty pseudo-phrase question: true to go on.
bool ProceedWithFaultyPseudoPhrases() { return PrGetch("PseudoProcs not Ok to compile, proceed anyway?") == 'y'; }

// Whether a phrase has a procedure document: a quick look before the passes
// over the table that run before every sentence (an or of the entries,
// taken a few at a time).
bool AnyProcDoc(const std::vector<CProcDoc*>& docs) {
  uintptr_t any = 0;
  for (const CProcDoc* doc : docs) any |= reinterpret_cast<uintptr_t>(doc);
  return any != 0;
}

}  // namespace

void CAtnDoc::CopyChangedNetworkValues() {
  // Run before every sentence: the table is read straight through (copying
  // a network leaves it as it is).
  if (!AnyProcDoc(m_ppProcDocs)) return;
  CProcDoc* const* docs = m_ppProcDocs.data();
  for (size_t p = std::min(m_ppProcDocs.size(), static_cast<size_t>(std::max(GetProcCount(), 0))); p-- > 0;)
    if (const CProcDoc* doc = docs[p]; doc && doc->m_bNetworkChanged) CopyNetworkValues(static_cast<int32_t>(p));
}

bool CAtnDoc::CheckPseudoPhrases() {
  bool ok = true;
  for (int32_t k = GetPseudoProcCount(); k-- > 0;) {
    const AtnPseudoPhrase& pseudo = m_pseudoPhrases[static_cast<size_t>(k)];
    const int32_t p = pseudo.m_entry.m_nProc;
    if (p < 0 || p >= GetProcCount()) {
      FlashMessage(800, "PseudoPhrase %s has not yet a valid Phrase", pseudo.m_strName.c_str());
      ok = false;
    } else {
      // The entry station must exist and be neither entry, exit nor the
      // fundamental phrase's first inner station.
      const CProcDoc* doc = GetProcDoc(p);
      const int32_t stations = doc && doc->GetScene() ? doc->GetScene()->GetNodeCount() : GetProc(p).GetStationCount();
      const int32_t e = pseudo.m_entry.m_nEntryStation;
      if (e <= 2 || e >= stations) {
        FlashMessage(800, "PseudoPhrase %s based on %s has not yet a valid BeginStationNr", pseudo.m_strName.c_str(),
                     GetProcName(p).c_str());
        ok = false;
      }
    }
    if (pseudo.m_strName.empty() || pseudo.m_strName.size() > 1024) {
      FlashMessage(800, "PseudoPhrase %s has invalid name", pseudo.m_strName.c_str());
      ok = false;
    }
  }
  return ok;
}

namespace {

// Beside the chain and lookup files, "<context>_<kind>.own" names the
// grammar they were written from: eight bytes, little-endian, the hash of
// what the compiler reads (kind, classes, phrases with their station
// tables, pseudo-phrases and the compiler's limits; not the TransIds,
// which the consistency pass numbers from these).
constexpr const char* kOwnerExtension = ".own";

uint64_t CompiledContentHash(const CAtnDat& g) {
  CStableHash h;
  auto number = [&h](int64_t v) { h.Number(v); };
  auto text = [&h](const std::string& t) {
    h.Number(static_cast<int64_t>(t.size()));
    h.Text(t);
  };
  number(g.m_nKind);
  number(g.GetClassCount());
  for (int32_t c = 0; c < g.GetClassCount(); ++c) text(g.GetClassName(c));
  number(g.GetProcCount());
  for (int32_t p = 0; p < g.GetProcCount(); ++p) {
    const AtnPhrase& phrase = g.GetProc(p);
    text(phrase.m_strName);
    number(phrase.GetStationCount());
    for (const AtnStation& station : phrase.m_stations) {
      number(station.GetCount());
      for (const AtnTransition& t : station.m_transitions) {
        uint32_t bits = 0;
        std::memcpy(&bits, &t.m_fProbability, sizeof bits);
        number(t.m_nLabel);
        number(t.m_nTarget);
        number(bits);
      }
    }
  }
  number(g.GetPseudoProcCount());
  for (const AtnPseudoPhrase& q : g.m_pseudoPhrases) {
    number(q.m_entry.m_nProc);
    number(q.m_entry.m_nEntryStation);
  }
  const ParseEngineParameters& limits = g.m_parseParams;
  for (int32_t v : {limits.m_nMaxOverallTreeLevels, limits.m_nMaxBiSwingsPerPair, limits.m_nMaxStationsPerLink,
                    limits.m_nMaxLinksPerBiSwing})
    number(v);
  return h.Value();
}

// "" for a grammar of an unknown kind.
std::string OwnerFilePath(const CAtnDoc& doc) {
  const char* kind = CompiledGrammarKindName(doc.m_nKind);
  return kind ? CompiledGrammarFilePath(BiSwingFolderPath(doc.GetWorkDir()), doc.GetContextName(), kind, kOwnerExtension)
              : std::string();
}

std::vector<uint8_t> EncodeOwner(uint64_t hash) {
  std::vector<uint8_t> bytes(8);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(hash >> (8 * i));
  return bytes;
}

// Whether the compiled files beside `path` were written from a grammar of
// this content; false without a readable owner record.
bool OwnedBy(const std::string& path, uint64_t hash) {
  try {
    return ReadWholeFile(path, 16) == EncodeOwner(hash);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool CAtnDoc::IsBluFileCurrent() {
  if (GetContextName().empty()) PrGetch("Error: Context should have been set");
  // The compiler names its files by the grammar's kind, textual or not.
  const char* kind = CompiledGrammarKindName(m_nKind);
  if (!kind) {
    PrGetch("Unknown Grammar Type: %d", m_nKind);
    return false;
  }
  m_strLookupFile = CompiledGrammarFilePath(BiSwingFolderPath(GetWorkDir()), GetContextName(), kind, ".blu");
  // Only a regular file opens: a FIFO or a device there would block.
  int32_t stamp = 0;
  try {
    CBinaryFile file(m_strLookupFile, CBinaryFile::modeRead);
    stamp = file.ReadValue<int32_t>();
  } catch (const CFileException&) {
    return false;
  }
  m_nLookupStamp = stamp;
  if (static_cast<int64_t>(stamp) < static_cast<int64_t>(static_cast<int32_t>(m_changeTime))) return false;
  // Files of the same name written from another grammar are not current.
  return OwnedBy(OwnerFilePath(*this), CompiledContentHash(Dat()));
}

bool CAtnDoc::PrepareGrammarData(CAtnDat& target) {
  // The path and stamp serve the freshness test; a compiled grammar with a
  // known path needs no look at the file before every sentence.
  if (!m_bCompiled || m_strLookupFile.empty()) IsBluFileCurrent();
  if (&target != &Dat()) target.Copy(Dat());
  ResizePhraseTables();
  // A phrase without a procedure document keeps the data it has.  (Run
  // before every sentence: the table, now one per phrase, is read straight
  // through; procedure data that equals its document's, as it does unless
  // the procedure was edited since, is left as it is, and so are the
  // frames and trees that refer to it.)
  CProcDoc* const* docs = m_ppProcDocs.data();
  for (size_t p = 0, n = AnyProcDoc(m_ppProcDocs) ? m_ppProcDocs.size() : 0; p < n; ++p)
    if (const CProcDoc* doc = docs[p]) {
      std::unique_ptr<CProcDat>& dat = GetProc(static_cast<int32_t>(p)).m_pProcDat;
      if (!dat) dat = std::make_unique<CProcDat>();
      if (!dat->SameContent(doc->m_procDat)) dat->Copy(doc->m_procDat);
    }
  target.m_bLoaded = m_bContentValid;
  return true;
}

namespace {

// A compile or preparation that stops leaves no bar (and a compile no
// status text) of its progress as if it had come further.
struct StoppedCompileDisplay {
  explicit StoppedCompileDisplay(const char* stoppedText = nullptr) : stopped(stoppedText) {}
  ~StoppedCompileDisplay() {
    if (finished) return;
    SetProgressBar(kUpperProgressBar, 0);
    SetProgressBar(kLowerProgressBar, 0);
    if (stopped) SetStatusBarText(stopped);
  }
  const char* stopped;
  bool finished = false;
};

}  // namespace

bool CAtnDoc::CompileGrammar() {
  StoppedCompileDisplay display("Grammar compilation: Stopped.");
  SyncContextName();
  // Edited probabilities and instructions reach the station tables first.
  CopyChangedNetworkValues();
  if (!m_bLinkBase) {
    if (!CheckPseudoPhrases() && !ProceedWithFaultyPseudoPhrases()) return false;
    if (IGrammarLexicon* lexicon = GetLexiconDoc()) CoupleWithLexicon(*lexicon);
    CheckAllPhrases();
  }
  // The chain files hold TransIds in 16 bits; the numbering stops short
  // of that.
  if (const int32_t transitions = CountTransitions(); transitions >= kMaxTransIds) {
    m_bCompiled = 0;
    PrMessageBox("Grammar compilation", MB_OK | MB_ICONWARNING,
                 "The grammar has %d transitions; a grammar can be compiled with at most %d.", transitions,
                 kMaxTransIds - 1);
    return false;
  }
  if (!m_bLinkBase && !CalculateLinkBase()) return false;
  PrepareGrammarData(Dat());
  const std::string owner = OwnerFilePath(*this);
  const uint64_t content = CompiledContentHash(Dat());
  SetProgressBar(kUpperProgressBar, 150);
  // A generation that stops leaves the earlier files as they were, and
  // with them the record of the grammar they belong to.
  if (!GenerateAndSaveBiChains()) return false;
  // Until the new files are complete they belong to no grammar.
  std::error_code gone;
  if (!owner.empty()) std::filesystem::remove(owner, gone);
  SetProgressBar(kUpperProgressBar, 800);
  const bool saved = SaveLookup();
  UnloadBiChainSets();
  if (!saved) {
    m_bCompiled = 0;
    return false;
  }
  try {
    if (!owner.empty()) WriteFileAtomically(owner, EncodeOwner(content));
  } catch (const std::exception& e) {
    // The table stays usable now; a later preparation compiles again.
    PrMessageBox("Grammar compilation", MB_OK | MB_ICONWARNING,
                 "The file %s, which names the grammar the compiled files belong to, could not be written: %s",
                 owner.c_str(), e.what());
  }
  // Another open grammar that compiles under this name (one of no
  // language, read from a file of this title) and had these files loaded
  // would read this grammar's chains: it is compiled no longer.
  for (CDocTemplate* tmpl : {theApp.m_pSynGramTemplate, theApp.m_pMorphGramTemplate})
    for (CDocument* made : tmpl ? tmpl->GetDocuments() : std::vector<CDocument*>{})
      if (auto* other = dynamic_cast<CAtnDoc*>(made);
          other && other != this && (other->m_bCompiled || other->GetLookupTable()) && OwnerFilePath(*other) == owner)
        other->FreeCompilation();
  SetProgressBar(kUpperProgressBar, 850);
  if (IGrammarLanguage* language = GetLanguage()) {
    CHieraDocument& doc = language->LanguageDocument();
    if (!doc.m_strFileName.empty()) {
      FlashMessage(500, "Saving language to maintain correspondence with compilation");
      if (!doc.OnSaveDocument(doc.m_strFileName))
        PrMessageBox("Grammar compilation", MB_OK | MB_ICONWARNING,
                     "The language could not be saved to %s; its file no longer matches the compiled grammar.",
                     doc.m_strFileName.c_str());
    }
    if (!m_bLinkBase) {
      if (!CheckPseudoPhrases() && !ProceedWithFaultyPseudoPhrases()) return false;
      CheckAllPhrases();
      if (!CalculateLinkBase()) return false;
    }
  }
  m_bCompiled = 1;
  display.finished = true;
  SetProgressBar(kUpperProgressBar, 1000);
  SetStatusBarText("Grammar compilation: Done.");
  return true;
}

bool CAtnDoc::PrepareForParsing() {
  StoppedCompileDisplay display;
  SyncContextName();
  PrepareGrammarData(Dat());
  if (m_quickFeatures.m_bBitsAssigned) m_quickFeatures.AssignBits();
  SetProgressBar(kUpperProgressBar, 5);
  if (!m_bLinkBase || !m_bCompiled) {
    if (!CheckPseudoPhrases() && !ProceedWithFaultyPseudoPhrases()) return false;
    CheckAllPhrases();
  }
  SetProgressBar(kUpperProgressBar, 100);
  if (!m_bLinkBase) {
    FlashMessage(300, "LinkBase not yet Loaded/Calculated. Doing it now.");
    if (!CalculateLinkBase()) return false;
  }
  CopyChangedNetworkValues();
  if (!m_bCompiled) {
    if (!IsBluFileCurrent() || !LoadLookup()) {
      FlashMessage(500, "Grammar not yet compiled. Doing it now.");
      SetProgressBar(kUpperProgressBar, 150);
      // A compile that stopped has cleared the bars.
      if (!CompileGrammar()) return false;
    }
  }
  // Nothing to parse with without a lookup table.
  if (!m_bCompiled || !GetLookupTable()) return false;
  display.finished = true;
  SetProgressBar(kUpperProgressBar, 1000);
  SetProgressBar(kLowerProgressBar, 1000);
  return true;
}

bool CAtnDoc::ParseSentence(CWordLattice& lattice, CParseForestDoc** forestPtr, bool showFirstTree) {
  if (forestPtr && *forestPtr) {
    (*forestPtr)->DeleteContents();
    *forestPtr = nullptr;
  }
  std::unique_ptr<CParseForestDat> result;
  lattice.ParseByBiChains(Dat(), result);
  CParseForestDoc* forest = nullptr;
  if (result) {
    CDocTemplate* tmpl = theApp.m_pParseForestTemplate;
    CDocument* made = tmpl ? tmpl->CreateNewDocument() : nullptr;
    forest = dynamic_cast<CParseForestDoc*>(made);
    if (made && !forest) std::unique_ptr<CDocument> drop = tmpl->RemoveDocument(made);
    if (forest) forest->TakeOverParseResults(this, *result);
    result.reset();
  }
  const bool notices = theApp.m_bAllowParsingFlashRemarks;
  const int32_t parses = forest ? forest->GetCompleteCount() : 0;
  if (notices) {
    if (parses > 1) FlashMessage(400, "%d Full RTN Parses.", parses);
    else if (parses == 0) FlashMessage(800, "No Full RTN Parses");
  }
  if (parses == 0) NoticeChainsLeftOut(lattice, notices);
  if (parses > 0) {
    ResetParseTreeShown(static_cast<size_t>(parses));
    BuildGramTrees(&lattice, forest->m_forestDat);
    const int32_t survived = forest->GetCompleteCount();
    if (notices) {
      if (survived > 0) FlashMessage(300, "%d Full Parses survived", survived);
      else FlashMessage(300, "No Full Parses survived");
    }
    if (survived > 0) {
      forest->m_ppParseTreeDocs.assign(static_cast<size_t>(survived), nullptr);
      if (showFirstTree) ShowParseTree(forest, "", 0);
    }
  }
  if (forestPtr) *forestPtr = forest;
  return true;
}

void CAtnDoc::NoticeChainsLeftOut(const CWordLattice& lattice, bool withNotices) {
  // Only where a longer chain could give the parse: the networks read the
  // lattice when chains of any length join.
  if ((!withNotices && m_bChainsLeftOutTold) || !LeftOutChainsAtLinkLimit() || !NetworksReadLattice(lattice)) return;
  m_bChainsLeftOutTold = 1;
  FlashMessage(3000,
               "The compiled grammar lacks bi-chains longer than \"Max Links per BiSwing:\" %d allows; the parse "
               "may need them. Raise that limit in Parse Engine Parameters (grammar view) and compile again.",
               m_parseParams.m_nMaxLinksPerBiSwing);
}

bool CAtnDoc::ShowParseForest(CParseForestDoc* forest) {
  if (!forest) return false;
  forest->m_strTitleLanguage = LanguageName();
  if (CDocTemplate* tmpl = theApp.m_pParseForestTemplate)
    if (CFrameWnd* frame = tmpl->CreateNewFrame(forest, nullptr)) tmpl->InitialUpdateFrame(frame, forest, true);
  for (CView* view : forest->GetViews()) {
    view->ShowWindow(true);
    view->SetTitle("Parse Forest");
    view->RedrawWindow();
  }
  forest->SetShortName("Parse Forest");
  m_bParseForestShown = 1;
  return true;
}

void CAtnDoc::ResetParseTreeShown(size_t count) {
  m_pParseTreeShown.assign(count, 0);
  ++m_nParseTreeShownEpoch;
}

bool CAtnDoc::ShowParseTree(CParseForestDoc* forest, const std::string& label, int32_t n) {
  if (!forest || n < 0 || n >= forest->GetCompleteCount()) return false;
  const size_t i = static_cast<size_t>(n);
  const size_t count = static_cast<size_t>(forest->GetCompleteCount());
  if (m_pParseTreeShown.size() < count) m_pParseTreeShown.resize(count, 0);
  // The mark that counts is the forest's: the grammar's table may already
  // belong to a newer parse.
  if (forest->IsTreeShown(n)) {
    PrMessageBox("I don't want to show the Parse Tree", MB_OK | MB_ICONINFORMATION, "Tree #%d is already shown.", n);
    return false;
  }
  if (forest->m_ppParseTreeDocs.size() <= i) forest->m_ppParseTreeDocs.resize(i + 1, nullptr);
  // A tree whose window was closed stays with its forest: it is shown again.
  CParseTreeDoc* doc = forest->m_ppParseTreeDocs[i];
  if (!doc) doc = forest->CreateTreeDoc();
  if (!doc) return false;
  forest->m_ppParseTreeDocs[i] = doc;
  CDocTemplate* tmpl = theApp.m_pParseTreeTemplate;
  CFrameWnd* frame = tmpl ? tmpl->CreateNewFrame(doc, nullptr) : nullptr;
  CParseForestDat& dat = forest->m_forestDat;
  doc->m_pTree = i < dat.m_trees.size() ? dat.m_trees[i].get() : nullptr;
  doc->m_pParse = &dat.GetCompleteWay(n);
  // The way's depth value counts its word positions (with the two ends):
  // it spreads the leaves.  The tree's depth is the layout's to find.
  doc->m_nWordCount = i < dat.m_completeDepths.size() ? dat.m_completeDepths[i] : 0;
  doc->m_nTreeDepth = -1;
  doc->m_pGrammar = this;
  doc->m_nTreeNumber = n;
  doc->m_nShownEpoch = m_nParseTreeShownEpoch;
  doc->m_bContentValid = 1;
  forest->SetTreeShown(n, true);
  m_pParseTreeShown[i] = 1;
  if (frame) tmpl->InitialUpdateFrame(frame, doc, true);
  // The label and the number stand apart by one dash: none before a
  // number without a label, nor after a label that ends in one.
  // A sentence's tree (no label) is named by its language, so that the
  // trees of two languages tell apart.
  const std::string named = label.empty() ? LanguageName() : label;
  const char* dash = named.empty() || named.back() == '-' ? "" : "-";
  const std::string title = FormatMessageTextF("%sParseTree_%s%s%d", m_nKind == kKindMorphological ? "Morph" : "Synt",
                                               named.c_str(), dash, n);
  for (CView* view : doc->GetViews()) {
    view->ShowWindow(true);
    view->SetTitle(title);
    view->RedrawWindow();
  }
  doc->SetShortName(title);
  return true;
}

void CAtnDoc::RefreshArrowLabels() {
  CD3DFsm* scene = GetScene();
  if (!scene) return;
  std::string text;
  for (size_t a = scene->m_ppTransitions.size(); a-- > 0;) {
    CD3DTransition& arrow = *scene->m_ppTransitions[a];
    const int32_t label = arrow.m_nLabel;
    if (label >= 0 && label < GetClassCount()) text = GetClassName(label);
    else if (label < 0 && ~label < GetProcCount()) text = GetProcName(~label);
    else if (label < 0 && ~label - GetProcCount() < GetPseudoProcCount()) text = GetPseudoProcName(~label - GetProcCount());
    arrow.m_strLabel = text;
  }
}

bool CAtnDoc::OnCmdMsg(unsigned id, CCmdUI* pCmdUI) {
  if (id == kCompileCommand || id == kCompileCommandToo) {
    if (!pCmdUI) CompileGrammar();
    return true;
  }
  return CFsmDoc::OnCmdMsg(id, pCmdUI);
}
