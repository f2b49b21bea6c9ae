/*
 * Ties two document classes to the objects that hold their content, a 3D scene and a network
 * record. Each archive is a versioned class record whose callback passes the archive on to the
 * owned object. That object is made on demand, so loading also works on a document that has none
 * yet.
 */
#include "grammar/FsmDoc.h"

#include "platform/core/ArchiveConvention.h"
#include "render3d/D3DFsm.h"

SX_IMPLEMENT_SERIAL(CFsmDoc, CHieraDocument, 0x80000100)
SX_IMPLEMENT_SERIAL(CFsmDat, CHieraDocument, 0x80000100)

namespace {
// The scene and the network report their own errors.
ClassRecordOptions NoBoxOptions() {
  ClassRecordOptions options;
  options.errorBox = false;
  return options;
}
}  // namespace

CFsmDoc::CFsmDoc() {
  m_nCellWidth = 0;
  m_nCellHeight = 0;
}

CFsmDoc::~CFsmDoc() {
  m_bSceneBuilt = 0;
  m_pScene.reset();
}

CD3DFsm& CFsmDoc::EnsureScene() {
  if (!m_pScene) m_pScene = std::make_unique<CD3DFsm>();
  return *m_pScene;
}

void CFsmDoc::Serialize(CArchive& ar) {
  SerializeVersioned(
      ar, SX_RUNTIME_CLASS(CFsmDoc), [&](uint32_t) { EnsureScene().Serialize(ar); }, NoBoxOptions());
}

CFsmDat::CFsmDat() = default;

CFsmDat::~CFsmDat() { DeleteContents(); }

void CFsmDat::DeleteContents() {
  // The network is freed before its owner is dropped; the test covers a document that never got
  // one.
  if (m_pNetwork) m_pNetwork->Free();
  m_pNetwork.reset();
}

void CFsmDat::Serialize(CArchive& ar) {
  SerializeVersioned(
      ar, SX_RUNTIME_CLASS(CFsmDat),
      [&](uint32_t) {
        if (!m_pNetwork) m_pNetwork = std::make_unique<FsmNetwork>();
        m_pNetwork->Serialize(ar);
      },
      NoBoxOptions());
}
