#include "grammar/ParseTreeDoc.h"

#include "grammar/AtnDoc.h"
#include "engine/GramTreeNode.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/core/ArchiveConvention.h"
#include "shell/app/WorkbenchApp.h"

SX_IMPLEMENT_SERIAL(CParseTreeDoc, CFsmDoc, 0x80000101)

CParseTreeDoc::CParseTreeDoc() = default;

CParseTreeDoc::~CParseTreeDoc() {
  if (m_pOwnerForestDoc) m_pOwnerForestDoc->ForgetTreeDoc(this);
  m_pOwnerForestDoc = nullptr;
}

void CParseTreeDoc::ClearShownMark() {
  // Without its forest the tree was never marked, or its marks are gone.
  if (!m_pOwnerForestDoc || m_nTreeNumber < 0) return;
  m_pOwnerForestDoc->SetTreeShown(m_nTreeNumber, false);
  // An owned grammar came from a file: it shows no marks of a forest.  A
  // table reset since the tree was shown holds a newer forest's marks.
  if (!m_pGrammar || m_bOwnsGrammar || m_pGrammar->m_nParseTreeShownEpoch != m_nShownEpoch) return;
  std::vector<uint8_t>& shown = m_pGrammar->m_pParseTreeShown;
  if (static_cast<size_t>(m_nTreeNumber) < shown.size()) shown[static_cast<size_t>(m_nTreeNumber)] = 0;
}

void CParseTreeDoc::LeaveForest() {
  m_pOwnerForestDoc = nullptr;
  if (!m_pOwnedTree) m_pTree = nullptr;
  m_pParse = nullptr;
  m_nTreeNumber = -1;
}

void CParseTreeDoc::OnChangedViewList() {
  if (GetViews().empty()) {
    ClearShownMark();
    // Kept for its forest without a window, the tree is no longer the open
    // document of a file it was saved to: opening that file reads it anew.
    if (KeptWithoutViews()) ClearPathName();
  }
  CFsmDoc::OnChangedViewList();
}

void CParseTreeDoc::DeleteContents() {
  m_pTree = nullptr;
  m_pOwnedTree.reset();
  m_pParse = nullptr;
  m_nWordCount = 0;
  m_nTreeDepth = -1;
  ClearShownMark();
  m_nTreeNumber = -1;
  if (m_pOwnedGrammar) m_pOwnedGrammar->OnCloseDocument();
  m_pOwnedGrammar.reset();
  m_pGrammar = nullptr;
  m_bOwnsGrammar = 0;
  m_bContentValid = 0;
}

namespace {

constexpr int32_t kPtrKindSyntactic = 1;
constexpr int32_t kPtrKindMorphological = 2;

// Reads a grammar of the file's kind into a new document of its own; the
// last-loaded grammars of the application stay as they were.
std::unique_ptr<CAtnDoc> LoadOwnedGrammar(CArchive& ar, int32_t kind) {
  std::unique_ptr<CAtnDoc> grammar;
  if (kind == kPtrKindSyntactic) grammar = std::make_unique<CSynGramDoc>();
  else if (kind == kPtrKindMorphological) grammar = std::make_unique<CMorphGramDoc>();
  else ar.Fail(CArchiveException::badSchema, "unknown grammar kind " + std::to_string(kind));
  CSynGramDoc* const lastSyn = theApp.LastLoadedSynGramDoc;
  CMorphGramDoc* const lastMorph = theApp.LastLoadedMorphGramDoc;
  struct Restore {
    CSynGramDoc* syn;
    CMorphGramDoc* morph;
    ~Restore() {
      theApp.LastLoadedSynGramDoc = syn;
      theApp.LastLoadedMorphGramDoc = morph;
    }
  } restore{lastSyn, lastMorph};
  grammar->Serialize(ar);
  return grammar;
}

}  // namespace

void CParseTreeDoc::Serialize(CArchive& ar) {
  SerializeVersioned(ar, SX_RUNTIME_CLASS(CParseTreeDoc), [&](uint32_t version) {
    if (ar.IsStoring()) {
      ar << static_cast<int32_t>(m_pGrammar ? 1 : 0);
      if (m_pGrammar) {
        ar << (m_pGrammar->m_nKind == CAtnDat::kKindMorphological ? kPtrKindMorphological : kPtrKindSyntactic);
        m_pGrammar->Serialize(ar);
      }
      if (m_pTree) {
        const_cast<GramTreeNode*>(m_pTree)->Serialize(ar);
      } else {
        GramTreeNode empty;
        empty.Serialize(ar);
      }
      ar << m_nWordCount << m_nTreeDepth << m_nKeptValue << static_cast<int32_t>(m_bContentValid ? 1 : 0);
      return;
    }
    const int32_t hasGrammar = ar.ReadInt32();
    if (hasGrammar != 0 && hasGrammar != 1)
      ar.Fail(CArchiveException::badSchema, "bad grammar flag " + std::to_string(hasGrammar));
    std::unique_ptr<CAtnDoc> grammar;
    if (hasGrammar) grammar = LoadOwnedGrammar(ar, ar.ReadInt32());
    auto tree = std::make_unique<GramTreeNode>();
    tree->Serialize(ar);
    const int32_t words = ar.ReadInt32();
    const int32_t depth = ar.ReadInt32();
    const int32_t kept = version > 256 ? ar.ReadInt32() : 0;
    const int32_t valid = ar.ReadInt32();
    // Only a whole record replaces what the document held.
    m_pOwnerForestDoc = nullptr;
    m_pParse = nullptr;
    m_nTreeNumber = -1;
    m_pOwnedGrammar = std::move(grammar);
    m_pGrammar = m_pOwnedGrammar.get();
    m_bOwnsGrammar = m_pOwnedGrammar ? 1 : 0;
    m_pOwnedTree = std::move(tree);
    m_pTree = m_pOwnedTree.get();
    m_nWordCount = words;
    m_nTreeDepth = depth;
    m_nKeptValue = kept;
    m_bContentValid = valid != 0 ? 1 : 0;
  });
  if (ar.IsLoading()) SetModifiedFlag(false);
}
