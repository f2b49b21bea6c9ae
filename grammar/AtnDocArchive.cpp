// The grammar archive: header counts, phrase blocks with each phrase's
// procedure archive, class blocks, quick features or the legacy tables,
// pseudo-phrases, constants, context, change time and parameters.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "grammar/AtnDoc.h"
#include "grammar/ComponentFile.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "grammar/TextGrammarReader.h"
#include "platform/core/ArchiveConvention.h"
#include "platform/docview/DocTemplate.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"

namespace {

constexpr int32_t kPhraseSeparator = 1234567;
// The least bytes each stored element takes, for the count checks.
constexpr size_t kPhraseBytes = 4 * 5 + 1;      // name, N, has-init, V, separator
constexpr size_t kStationBytes = 4;             // M
constexpr size_t kTransitionBytes = 3 * 4 + 1;  // label, target, has-tree, probability byte
constexpr size_t kDeclBytes = 4 + 1 + 4;
constexpr size_t kClassBytes = 1 + 4;
constexpr size_t kNameBytes = 1;
constexpr size_t kNamedBitsBytes = 1 + 4;
constexpr size_t kPseudoBytes = 1 + 2 + 2;
constexpr size_t kConstantBytes = 4;

// The file name part of a path (after its last '/', '\\' or ':') up to its
// first dot.
std::string TitleOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

// Outer record of a grammar kind, then the CAtnDoc record; after a load the
// last-loaded pointer, the flags word and content-valid.
template <class Doc>
void SerializeGrammarKind(CArchive& ar, Doc& doc, Doc*& lastLoaded, int32_t flag) {
  ClassRecordOptions options;
  options.errorBox = false;
  SerializeVersioned(
      ar, doc.GetRuntimeClass(), [&](uint32_t) { doc.CAtnDoc::Serialize(ar); }, options);
  if (!ar.IsLoading()) return;
  lastLoaded = &doc;
  doc.m_nFlags |= flag;
  doc.m_bContentValid = 1;
  SetStatusBarText("Done");
}

}  // namespace

void CSynGramDoc::Serialize(CArchive& ar) {
  SerializeGrammarKind(ar, *this, theApp.LastLoadedSynGramDoc, kFlagSynFile);
}

void CMorphGramDoc::Serialize(CArchive& ar) {
  SerializeGrammarKind(ar, *this, theApp.LastLoadedMorphGramDoc, kFlagMorphFile);
}

void CAtnDoc::Serialize(CArchive& ar) {
  SerializeVersioned(ar, SX_RUNTIME_CLASS(CAtnDoc), [&](uint32_t version) {
    if (ar.IsStoring()) {
      StoreGrammar(ar);
    } else {
      m_bSceneBuilt = 0;  // the scene shows the grammar that was
      LoadGrammar(ar, version);
    }
  });
}

void CAtnDoc::CloseAllProcDocs() {
  for (size_t p = m_ppProcDocs.size(); p-- > 0;)
    if (CProcDoc* doc = m_ppProcDocs[p]) {
      m_ppProcDocs[p] = nullptr;
      if (doc->m_pParentDoc == this) doc->m_pParentDoc = nullptr;
      CloseProcDoc(doc);
    }
}

void CAtnDoc::StoreGrammar(CArchive& ar) {
  CheckAllPhrases();
  const int32_t phrases = GetProcCount();
  // Edited trees and probabilities of the networks reach the tables.
  for (int32_t p = 0; p < phrases; ++p) CopyNetworkValues(p);
  ar << m_strContext << m_strBiSwingDir << phrases << GetClassCount();
  ar << static_cast<int32_t>(m_textFeatures.size()) << static_cast<int32_t>(m_featureCombinations.size())
     << static_cast<int32_t>(m_agreements.size()) << static_cast<int32_t>(m_semanticFeatures.size())
     << GetPseudoProcCount() << static_cast<int32_t>(m_procVarConstants.size());
  ResizePhraseTables();
  for (int32_t p = 0; p < phrases; ++p) {
    AtnPhrase& phrase = GetProc(p);
    ar << phrase.m_strName << phrase.GetStationCount();
    for (const AtnStation& station : phrase.m_stations) {
      ar << station.GetCount();
      for (const AtnTransition& t : station.m_transitions) {
        ar << t.m_nLabel << t.m_nTarget << static_cast<int32_t>(t.m_pTree ? 1 : 0);
        if (t.m_pTree) t.m_pTree->Serialize(ar);
        ar << t.m_fProbability;
      }
    }
    ar << phrase.m_nHasInit << static_cast<int32_t>(phrase.m_varDecls.size());
    for (const CProcVarDecl& decl : phrase.m_varDecls) ar << decl.m_nType << decl.m_strName << decl.m_nInitValue;
    ar << kPhraseSeparator;
    CProcDoc* doc = GetProcDoc(p);
    if (!doc) {
      // Every phrase stores a procedure: one built from its tables.
      doc = CreateProcDoc();
      if (!doc) ar.Fail(CArchiveException::generic, "no procedure document for phrase " + phrase.m_strName);
      m_ppProcDocs[static_cast<size_t>(p)] = doc;
      doc->BuildFromPhrase(*this, p);
    }
    doc->m_procDat.m_strName = phrase.m_strName;
    doc->RefreshProcDatFromScene();
    doc->Serialize(ar);
  }
  for (const AtnClass& cls : m_classes) ar << cls.GetName() << cls.m_nDefaultBits;
  m_quickFeatures.Serialize(ar);
  for (const AtnPseudoPhrase& pseudo : m_pseudoPhrases)
    ar << pseudo.m_strName << pseudo.m_entry.m_nProc << pseudo.m_entry.m_nEntryStation;
  for (int32_t value : m_procVarConstants) ar << value;
  ar << m_strContext << m_strBiSwingDir;
  ar.WriteTime(m_changeTime);
  m_parseParams.Serialize(ar);
}

void CAtnDoc::LoadGrammar(CArchive& ar, uint32_t version) {
  CloseAllProcDocs();
  Free();
  ResizePhraseTables();
  std::vector<XuTreePtr> storedTrees;  // kept alive so no address is reused
  try {
    m_strContext = ar.ReadString();
    m_strBiSwingDir = ar.ReadString();
    const int32_t phrases = static_cast<int32_t>(ar.ReadInt32Count(kPhraseBytes));
    const int32_t classes = static_cast<int32_t>(ar.ReadInt32Count(kClassBytes));
    const bool legacy = version < 261;
    const int32_t features = static_cast<int32_t>(ar.ReadInt32Count(legacy ? kNameBytes : 0));
    const int32_t combinations = static_cast<int32_t>(ar.ReadInt32Count(legacy ? kNamedBitsBytes : 0));
    const int32_t agreements = static_cast<int32_t>(ar.ReadInt32Count(legacy ? kNamedBitsBytes : 0));
    const int32_t semantic = static_cast<int32_t>(ar.ReadInt32Count(legacy ? kNameBytes : 0));
    const int32_t pseudos = static_cast<int32_t>(ar.ReadInt32Count(kPseudoBytes));
    const int32_t constants = static_cast<int32_t>(ar.ReadInt32Count(kConstantBytes));
    AllocateTables(phrases, classes, features, combinations, agreements, semantic, pseudos, constants);
    ResizePhraseTables();

    for (int32_t p = 0; p < phrases; ++p) {
      AtnPhrase& phrase = GetProc(p);
      phrase.m_strName = ar.ReadString();
      phrase.m_stations.resize(ar.ReadInt32Count(kStationBytes));
      for (AtnStation& station : phrase.m_stations) {
        station.m_transitions.resize(ar.ReadInt32Count(kTransitionBytes));
        for (AtnTransition& t : station.m_transitions) {
          t.m_nLabel = ar.ReadInt32();
          t.m_nTarget = ar.ReadInt32();
          const int32_t hasTree = ar.ReadInt32();
          t.m_pTree = nullptr;
          if (version >= 263 && hasTree != 0 && hasTree != -1) {
            // The phrase's trees come from its network; the stored one only
            // helps to tell which arrow is this transition's, then goes.
            CXuNode stored;
            stored.Serialize(ar);
            t.m_pTree = stored.Share();
            storedTrees.push_back(t.m_pTree);
          }
          t.m_nTransId = version < 259 ? ar.ReadInt32() : -1;
          t.m_fProbability = version >= 265 ? ar.ReadFloat() : static_cast<float>(ar.ReadByte()) * (1.0f / 255.0f);
        }
      }
      phrase.m_nHasInit = ar.ReadInt32();
      const int32_t decls = ar.ReadInt32();
      if (decls > 0) {
        phrase.m_varDecls.resize(ar.CheckCount(decls, kDeclBytes));
        for (CProcVarDecl& decl : phrase.m_varDecls) {
          decl.m_nType = ar.ReadInt32();
          decl.m_strName = ar.ReadString();
          decl.m_nInitValue = ar.ReadInt32();
        }
      }
      const int32_t separator = ar.ReadInt32();
      if (separator != kPhraseSeparator)
        ar.Fail(CArchiveException::generic, "phrase separator " + std::to_string(separator));
      CProcDoc* doc = CreateProcDoc();
      if (!doc) ar.Fail(CArchiveException::generic, "no procedure document for phrase " + phrase.m_strName);
      m_ppProcDocs[static_cast<size_t>(p)] = doc;
      doc->Serialize(ar);
      doc->m_pParentDoc = this;
      m_pPhraseWindowOpen[static_cast<size_t>(p)] = 0;
      doc->m_procDat.m_strName = phrase.m_strName;
      doc->RefreshProcDatFromScene();
      phrase.m_pProcDat = std::make_unique<CProcDat>(doc->m_procDat);
      doc->m_bContentValid = 1;
      doc->SetModifiedFlag(false);
    }

    for (AtnClass& cls : m_classes) {
      cls.m_term.m_strName = ar.ReadString();
      cls.m_nDefaultBits = ar.ReadInt32();
      if (version >= 257 && version <= 261) {
        // The term record repeats the class; the class block's name holds.
        CTerm stored;
        stored.Serialize(ar);
      }
    }

    if (!legacy) {
      m_quickFeatures.m_bLoadOldVersion = theApp.m_bLoadOldVersion;
      m_quickFeatures.Serialize(ar);
    } else {
      for (std::string& name : m_textFeatures) name = ar.ReadString();
      for (AtnNamedBits& entry : m_featureCombinations) {
        entry.m_strName = ar.ReadString();
        entry.m_nBits = ar.ReadInt32();
      }
      for (AtnNamedBits& entry : m_agreements) {
        entry.m_strName = ar.ReadString();
        entry.m_nBits = ar.ReadInt32();
      }
      for (std::string& name : m_semanticFeatures) name = ar.ReadString();
    }
    // One relevance mask per class and per phrase, whatever the file held
    // (older files hold none; a damaged set may hold another number).
    m_quickFeatures.m_classMasks.resize(static_cast<size_t>(classes), 0);
    m_quickFeatures.m_phraseMasks.resize(static_cast<size_t>(phrases), 0);
    if (!legacy) {
      // Decided on the masks as they are stored again, so that a set that
      // held fewer masks than classes loads the same way the next time.
      bool masks = m_quickFeatures.GetClassMaskCount() > 3;
      for (int i = 0; !masks && i < m_quickFeatures.GetPhraseMaskCount(); ++i)
        masks = m_quickFeatures.GetPhraseMask(i) != 0;
      if (masks) m_quickFeatures.AssignBits();
    }

    for (AtnPseudoPhrase& pseudo : m_pseudoPhrases) {
      pseudo.m_strName = ar.ReadString();
      pseudo.m_entry.m_nProc = ar.ReadInt16();
      pseudo.m_entry.m_nEntryStation = ar.ReadInt16();
    }
    for (int32_t& value : m_procVarConstants) value = ar.ReadInt32();
    m_strContext = ar.ReadString();
    m_strBiSwingDir = ar.ReadString();
    m_changeTime = version >= 258 ? ar.ReadTime() : 0;
    if (version >= 260) m_parseParams.Serialize(ar);
  } catch (...) {
    // Nothing half-read lives on.
    CloseAllProcDocs();
    Free();
    ResizePhraseTables();
    throw;
  }

  for (int32_t p = 0; p < GetProcCount(); ++p)
    if (!StationTablesMatchNetwork(p)) {
      FlashMessage(1000, "Inconsistent Phrase");
      SyncPhraseWithNetwork(p);
    } else {
      // The trees and probabilities of the network.
      CopyNetworkValues(p);
    }
  std::set<const CXuNode*> storedSet;
  for (const XuTreePtr& tree : storedTrees) storedSet.insert(tree.get());
  for (AtnPhrase& phrase : m_phrases)
    for (AtnStation& station : phrase.m_stations)
      for (AtnTransition& t : station.m_transitions)
        if (storedSet.count(t.m_pTree.get())) t.m_pTree = nullptr;

  m_nFlags = 0;
  ResetParseTreeShown(0);
  m_nCurrentPhrase = -1;
  SetCellSize(0, 0);
  m_bTextual = 0;
  m_bContentValid = 1;
  SetModifiedFlag(false);
}

bool CAtnDoc::OnOpenDocument(const std::string& path) {
  // Whatever is read (or freed on a failure), the scene no longer shows it.
  m_bSceneBuilt = 0;
  m_bTextual = 0;
  if (IsTextGrammarPath(path)) {
    if (!OpenTextGrammar(path)) return false;
    SetShortName(TitleOfPath(path));
  } else if (!CHieraDocument::OnOpenDocument(path)) {
    return false;
  }
  m_strContext = TitleOfPath(path);
  m_nCurrentPhrase = GetProcCount() > 0 ? 0 : -1;
  return true;
}

bool CAtnDoc::OpenFromSideFile(const std::string& path) {
  if (!OnOpenDocument(path)) return false;
  CDocTemplate* tmpl = m_nKind == kKindSyntactic       ? theApp.m_pSynGramTemplate
                       : m_nKind == kKindMorphological ? theApp.m_pMorphGramTemplate
                                                       : nullptr;
  AttachComponentFile(*this, tmpl, path, TitleOfPath(path), m_bTextual != 0, ShortNameStep::last);
  return true;
}

void CAtnDoc::UpdateChildTitles() {
  for (CProcDoc* doc : m_ppProcDocs)
    if (doc && doc->m_pParentDoc == this) doc->UpdateTitle();
}
