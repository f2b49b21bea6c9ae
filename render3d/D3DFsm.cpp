#include "render3d/D3DFsm.h"

#include <iterator>

#include "render3d/D3DAppContext.h"

int ShapeParameterCount(int32_t shape) {
  switch (shape) {
    case D3DOBJ_SPHERE: return 4;
    case D3DOBJ_STRAIGHT_ARROW: return 7;
    case D3DOBJ_CURVED_ARROW:
    case D3DOBJ_SELF_LOOP: return 9;
    default: return 0;
  }
}

const char* LabelKindWord(int32_t kind) {
  static const char* const kWords[] = {"Node", "Transition", "Proc", "Term", "Station", "", "PseuPr"};
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kWords))) return nullptr;
  return kWords[kind];
}

// ---- CD3DObject ----

CD3DObject::CD3DObject() : m_matObject(CMatrix4::Identity()) {}

int32_t CD3DObject::SetState(CD3DFsm* scene, int change, bool update) {
  const int32_t before = m_nState;
  switch (change) {
    case D3DCHANGE_TOGGLE_SELECTED: m_nState ^= D3DSTATE_SELECTED; break;
    case D3DCHANGE_HIGHLIGHT:
      if (m_nLabelKind == LABEL_NODE) m_nState |= D3DSTATE_HIGHLIGHTED;
      break;
    case D3DCHANGE_UNHIGHLIGHT:
      if (m_nLabelKind == LABEL_NODE) m_nState &= ~D3DSTATE_HIGHLIGHTED;
      break;
    case D3DCHANGE_MARK: m_nState |= D3DSTATE_MARKED; break;
    default: break;
  }
  if (update && scene && scene->m_pContext) {
    CD3DEditLock lock(scene->m_pContext);
    scene->UpdateObjectAppearance(*this);
    scene->m_pContext->UpdateObjectAppearance(*this);
  }
  return before;
}

void CD3DObject::ResetShape() {
  m_mesh = CD3DMesh();
  m_detail.clear();
  m_nShape = D3DOBJ_NONE;
  m_fBoundRadius = -1.0f;
}

void CD3DObject::FreeShape() {
  FreeMesh(m_mesh);
  m_detail.clear();
  m_nShape = D3DOBJ_NONE;
  m_fBoundRadius = -1.0f;
}

// ---- CD3DTransition ----

void CD3DTransition::SetLabelFlags() {
  if (m_nLabelKind != LABEL_TRANSITION) return;
  if (m_nLabel < 0) {
    m_nState |= D3DSTATE_PHRASE_TRANSITION;
  } else if (m_nLabel == 0) {
    m_nState &= ~D3DSTATE_PHRASE_TRANSITION;
    m_nState |= D3DSTATE_ZERO_TRANSITION;
  } else {
    m_nState &= ~D3DSTATE_PHRASE_TRANSITION;
  }
}

// ---- CD3DScene ----

CD3DScene::CD3DScene()
    : m_matView(CMatrix4::Translation(0.0f, 0.0f, 7.0f)),
      m_matWorld(CMatrix4::Identity()),
      m_matBase(CMatrix4::Identity()) {
  m_matProjection.At(0, 0) = 2.0f;
  m_matProjection.At(1, 1) = 2.0f;
  m_matProjection.At(2, 2) = 1.0f;
  m_matProjection.At(2, 3) = 1.0f;
  m_matProjection.At(3, 2) = -1.0f;
  m_background.m_strName = "Invalid";
}

// ---- CD3DFsm ----

CD3DFsm::~CD3DFsm() {
  DetachContext();
  RemoveAll();
  m_variables.Clear();
}

CD3DNode* CD3DFsm::GetNode(int32_t i) const {
  return i >= 0 && i < GetNodeCount() ? m_ppNodes[static_cast<size_t>(i)].get() : nullptr;
}

CD3DTransition* CD3DFsm::GetTransition(int32_t i) const {
  return i >= 0 && i < GetTransitionCount() ? m_ppTransitions[static_cast<size_t>(i)].get() : nullptr;
}

bool CD3DFsm::FreeAllMeshes() {
  CD3DEditLock lock(m_pContext);
  for (auto& node : m_ppNodes) FreeObjectMesh(*node);
  for (auto& transition : m_ppTransitions) FreeObjectMesh(*transition);
  return true;
}

void CD3DFsm::RemoveAll() {
  FreeAllMeshes();
  CD3DEditLock lock(m_pContext);
  if (m_pContext) {
    for (auto& node : m_ppNodes) m_pContext->ReleaseObjectResources(*node);
    for (auto& transition : m_ppTransitions) m_pContext->ReleaseObjectResources(*transition);
  }
  m_ppNodes.clear();
  m_ppTransitions.clear();
}

bool CD3DFsm::FreeNodeMesh(int32_t node) {
  CD3DNode* n = GetNode(node);
  if (!n) return false;
  CD3DEditLock lock(m_pContext);
  FreeObjectMesh(*n);
  return true;
}

bool CD3DFsm::SetNodePosition(float x, float y, float z, int32_t node) {
  CD3DNode* n = GetNode(node);
  if (!n) return false;
  n->m_afShape[0] = x;
  n->m_afShape[1] = y;
  n->m_afShape[2] = z;
  return true;
}

void CD3DFsm::AttachContext(CD3DAppContext* context) {
  if (context == m_pContext) return;
  DetachContext();
  // A context shows one scene.
  if (context && context->m_pAttachedScene && context->m_pAttachedScene != this)
    context->m_pAttachedScene->DetachContext();
  m_pContext = context;
  m_bPictureDrawn = false;  // a new window shows nothing yet
  if (context) context->m_pAttachedScene = this;
}

void CD3DFsm::DetachContext() {
  if (!m_pContext) return;
  {
    CD3DEditLock lock(m_pContext);
    for (auto& node : m_ppNodes) m_pContext->ReleaseObjectResources(*node);
    for (auto& transition : m_ppTransitions) m_pContext->ReleaseObjectResources(*transition);
    m_background.m_hTexture = 0;
    m_background.m_hMaterial = 0;
    m_hProjection = m_hView = m_hWorld = m_hRotation = 0;
  }
  if (m_pContext->m_pAttachedScene == this) m_pContext->m_pAttachedScene = nullptr;
  m_pContext = nullptr;
}

void CD3DFsm::ClearContent() {
  RemoveAll();
  m_pInitTree.reset();
  m_pExitTree.reset();
  m_variables.Clear();
}
