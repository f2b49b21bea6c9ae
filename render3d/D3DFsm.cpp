/*
 * Manages what a 3D network scene contains and which window's context holds the device handles for
 * it. Objects carry a version number that rises when their looks change. One context is attached
 * at a time; showing the scene in another moves the handles and view values of the first onto its
 * shelf, and coming back compares versions to decide what can be reused. Handles must be given
 * back before their object or context goes, so the removal and detach paths release first and
 * destroy afterwards.
 */
#include "render3d/D3DFsm.h"

#include <iterator>
#include <utility>

#include "render3d/D3DAppContext.h"

// The largest count, 9, is also the length of m_afShape, so a kind with more parameters needs that
// array enlarged too.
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
  // Indexed directly by the label kind, so the order must follow LabelKind: kind 3 gives "Term",
  // while -1 and 7 fall outside and give null.
  static const char* const kWords[] = {"Node", "Transition", "Proc", "Term", "Station", "", "PseuPr"};
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kWords))) return nullptr;
  return kWords[kind];
}

// ---- CD3DObject ----

CD3DObject::CD3DObject() : m_matObject(CMatrix4::Identity()) {}

// Flags are changed one bit at a time and the rest are kept: toggling selection on 0x10 leaves
// 0x11 and returns 0x10.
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
  // Touch depends on `update` alone, not on a flag having changed. Without `update` the version
  // stays, so a parked window goes on treating its old batch as current.
  if (update) Touch();
  if (update && scene && scene->m_pContext) {
    CD3DEditLock lock(scene->m_pContext);
    scene->UpdateObjectAppearance(*this);
    scene->m_pContext->UpdateObjectAppearance(*this);
  }
  return before;
}

namespace {
uint64_t g_nLastVersion = 0;

// A parked context's handles of one object, given back to its device.
void ReleaseShelved(IRenderDevice* device, const CD3DSceneShelf::Handles& h) {
  if (!device) return;
  device->ReleaseBatch(h.batch);
  device->ReleaseMatrix(h.matrix);
  device->ReleaseMaterial(h.material);
}
}  // namespace

// One counter serves every object, so two touched objects never share a version, and a shelf entry
// matches only the state it was parked with.
void CD3DObject::Touch() { m_nVersion = ++g_nLastVersion; }

void CD3DObject::ResetShape() {
  Touch();
  m_mesh = CD3DMesh();
  m_detail.clear();
  m_nShape = D3DOBJ_NONE;
  m_fBoundRadius = -1.0f;
}

void CD3DObject::FreeShape() {
  Touch();
  FreeMesh(m_mesh);
  // The coarser forms stand for the mesh just freed, so they go with it.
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
  // With points as row vectors, (x, y, z, 1) becomes (2x, 2y, z - 1, z), so the depth after
  // division is 1 - 1/z. It is 0 at z = 1, and the scene's origin, 7 units away, lands at 6/7.
  m_matProjection.At(0, 0) = 2.0f;
  m_matProjection.At(1, 1) = 2.0f;
  m_matProjection.At(2, 2) = 1.0f;
  m_matProjection.At(2, 3) = 1.0f;
  m_matProjection.At(3, 2) = -1.0f;
  m_background.m_strName = "Invalid";
}

// ---- CD3DFsm ----

CD3DFsm::~CD3DFsm() {
  // Detaching first means that only parked contexts are left for the loop below; each
  // ForgetContext call takes one off the list, which ends the loop.
  DetachContext();
  while (!m_parkedContexts.empty()) ForgetContext(m_parkedContexts.back());
  RemoveAll();
  m_variables.Clear();
}

CD3DNode* CD3DFsm::GetNode(int32_t i) const {
  // The range is tested before the cast, since a negative index would become a huge size_t.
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
  // Must run before the vectors are cleared: shelves are keyed by object address, and an entry
  // left behind would point at a destroyed object.
  for (auto& node : m_ppNodes) ReleaseObjectHandles(*node);
  for (auto& transition : m_ppTransitions) ReleaseObjectHandles(*transition);
  m_ppNodes.clear();
  m_ppTransitions.clear();
  ForgetDrawnLabels();
}

bool CD3DFsm::RemoveNode(int32_t node) {
  CD3DNode* n = GetNode(node);
  if (!n) return false;
  CD3DEditLock lock(m_pContext);
  ReleaseObjectHandles(*n);
  n->FreeShape();
  // This destroys the node that n points to, so its handles and mesh are released above.
  m_ppNodes.erase(m_ppNodes.begin() + node);
  // Removing node 1 of 4 turns the old nodes 2 and 3 into 1 and 2.
  for (int32_t i = 0; i < GetNodeCount(); ++i) m_ppNodes[static_cast<size_t>(i)]->m_nIndex = i;
  return true;
}

void CD3DFsm::ReleaseObjectHandles(CD3DObject& object) {
  if (m_pContext) m_pContext->ReleaseObjectResources(object);
  for (CD3DAppContext* parked : m_parkedContexts) {
    if (!parked->m_pShelf) continue;
    auto& shelved = parked->m_pShelf->objects;
    const auto it = shelved.find(&object);
    if (it == shelved.end()) continue;
    // A handle has meaning only on the device that made it, so the parked context's device is
    // used, not the attached one's.
    ReleaseShelved(parked->Device(), it->second);
    // Without this, returning to that window would hand out or release the same handles again.
    shelved.erase(it);
  }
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
  // Marks entries on the shelves as outdated, so a parked window remakes this node when it is
  // shown again.
  n->Touch();
  return true;
}

void CD3DFsm::AttachContext(CD3DAppContext* context) {
  if (context == m_pContext) return;
  // Unlike ShowIn, this gives the old context's object handles back instead of parking them. If
  // the new context was parked by this very scene, the step below drops its shelf as well.
  DetachContext();
  // A context shows one scene.
  if (context && context->m_pAttachedScene) context->m_pAttachedScene->ForgetContext(context);
  m_pContext = context;
  m_bPictureDrawn = false;  // a new window shows nothing yet
  ForgetDrawnLabels();
  if (context) context->m_pAttachedScene = this;
}

void CD3DFsm::DetachContext() {
  if (!m_pContext) return;
  {
    // The inner block ends the lock while m_pContext is still set.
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

bool CD3DFsm::ShowIn(CD3DAppContext* context) {
  if (!context) return false;
  if (context == m_pContext) return true;
  // Parking takes the handles away from the objects, which must not happen in the middle of an
  // edit or a frame.
  if (m_pContext && (m_pContext->GetEditCount() > 0 || m_pContext->GetRenderCount() > 0)) return false;
  // A context parked by this scene still names it in m_pAttachedScene, so it passes here with its
  // shelf intact. Only another scene has to let go of it.
  if (context->m_pAttachedScene && context->m_pAttachedScene != this) context->m_pAttachedScene->ForgetContext(context);
  if (m_pContext) Park();
  // Keeps the attached context out of the parked list; otherwise it could be released both as
  // attached and as parked.
  std::erase(m_parkedContexts, context);
  m_pContext = context;
  context->m_pAttachedScene = this;
  Unpark();
  return true;
}

// Needs an attached context, which ShowIn checks before calling.
void CD3DFsm::Park() {
  CD3DAppContext& c = *m_pContext;
  if (!c.m_pShelf) c.m_pShelf = std::make_unique<CD3DSceneShelf>();
  CD3DSceneShelf& shelf = *c.m_pShelf;
  shelf.objects.clear();
  auto park = [&shelf](CD3DObject& o) {
    // The version is stored with the handles, so that Unpark can tell whether they still fit the
    // object's looks.
    shelf.objects[&o] = {o.m_hExecBuffer, o.m_hMatrix, o.m_texture.m_hTexture, o.m_texture.m_hMaterial, o.m_nVersion};
    // Zeroed because the next context has its own device, where these numbers would name other
    // resources or none.
    o.m_hExecBuffer = o.m_hMatrix = o.m_texture.m_hTexture = o.m_texture.m_hMaterial = 0;
  };
  for (auto& node : m_ppNodes) park(*node);
  for (auto& transition : m_ppTransitions) park(*transition);
  shelf.projection = std::exchange(m_hProjection, 0);
  shelf.view = std::exchange(m_hView, 0);
  shelf.world = std::exchange(m_hWorld, 0);
  shelf.rotation = std::exchange(m_hRotation, 0);
  shelf.backgroundName = m_background.m_strName;
  shelf.backgroundTexture = m_background.m_hTexture;
  shelf.backgroundMaterial = m_background.m_hMaterial;
  m_background.m_hTexture = m_background.m_hMaterial = 0;
  // These values are copied and left in the scene, so a window new to it starts with them, while a
  // returning window overwrites them with its own.
  shelf.rotationSpeed = m_fRotationSpeed;
  shelf.defaultSpeed = m_fDefaultSpeed;
  shelf.wobblePeriod = m_fWobblePeriod;
  shelf.wobbleAmplitude = m_fWobbleAmplitude;
  shelf.nodeSpin = m_fNodeSpin;
  shelf.fixedAngle = m_fFixedAngle;
  shelf.zoom = m_fZoom;
  shelf.camera = m_matView;
  shelf.lens = m_matProjection;
  shelf.nodeLabelPoints = m_nNodeLabelPoints;
  shelf.pictureDrawn = m_bPictureDrawn;
  shelf.pictureTime = m_dPictureTime;
  shelf.labels.clear();
  for (const DrawnLabel& l : m_drawnLabels) shelf.labels.push_back({l.rect, l.kind, l.index});
  shelf.labelsTime = m_dDrawnLabelsTime;
  ForgetDrawnLabels();
  shelf.held = true;
  m_parkedContexts.push_back(m_pContext);
  m_pContext = nullptr;
}

void CD3DFsm::Unpark() {
  CD3DAppContext& c = *m_pContext;
  // Taking its handles back leaves the window's picture as it was, unless
  // something had to be made anew.
  const bool changed = c.m_bChangedSinceFrame;
  // The flag is put back only after UnparkObjects has returned, when its edit lock has ended, so
  // nothing done under that lock can overwrite the restored value.
  if (!UnparkObjects()) c.m_bChangedSinceFrame = changed;
}

bool CD3DFsm::UnparkObjects() {
  CD3DAppContext& c = *m_pContext;
  CD3DEditLock lock(&c);
  IRenderDevice* device = c.Device();
  // A shelf can exist without being held, once its content was taken back or dropped; such a
  // context is treated as new.
  if (!c.m_pShelf || !c.m_pShelf->held) {
    // New in this window: the view starts from the scene's parameters as
    // they stand, with everything made on its device.
    m_bPictureDrawn = false;
    ForgetDrawnLabels();
    if (!device) return true;
    InitView();
    FitProjection();
    if (GetNodeCount() + GetTransitionCount() == 0) return true;
    SetBackground(m_background.m_strName);
    for (auto& node : m_ppNodes) RemakeObject(*node);
    for (auto& transition : m_ppTransitions) RemakeObject(*transition);
    return true;
  }
  bool remade = false;
  CD3DSceneShelf& shelf = *c.m_pShelf;
  shelf.held = false;
  m_hProjection = shelf.projection;
  m_hView = shelf.view;
  m_hWorld = shelf.world;
  m_hRotation = shelf.rotation;
  m_fRotationSpeed = shelf.rotationSpeed;
  m_fDefaultSpeed = shelf.defaultSpeed;
  m_fWobblePeriod = shelf.wobblePeriod;
  m_fWobbleAmplitude = shelf.wobbleAmplitude;
  m_fNodeSpin = shelf.nodeSpin;
  m_fFixedAngle = shelf.fixedAngle;
  m_fZoom = shelf.zoom;
  m_matView = shelf.camera;
  m_matProjection = shelf.lens;
  m_nNodeLabelPoints = shelf.nodeLabelPoints;
  m_bPictureDrawn = shelf.pictureDrawn;
  m_dPictureTime = shelf.pictureTime;
  ForgetDrawnLabels();
  for (const CD3DSceneShelf::Label& l : shelf.labels) m_drawnLabels.push_back({l.rect, l.kind, l.index});
  m_dDrawnLabelsTime = shelf.labelsTime;
  // The stored texture fits only if the background kept its name while this window was parked.
  if (shelf.backgroundName == m_background.m_strName) {
    m_background.m_hTexture = shelf.backgroundTexture;
    m_background.m_hMaterial = shelf.backgroundMaterial;
  } else if (device) {
    SetBackground(m_background.m_strName);
    remade = true;
  }
  auto unpark = [&](CD3DObject& o) {
    auto it = shelf.objects.find(&o);
    // An object parked at version 12 and touched to 15 meanwhile fails this test: it is remade,
    // and its old entry stays on the shelf to be released below.
    if (it != shelf.objects.end() && it->second.version == o.m_nVersion) {
      o.m_hExecBuffer = it->second.batch;
      o.m_hMatrix = it->second.matrix;
      o.m_texture.m_hTexture = it->second.texture;
      o.m_texture.m_hMaterial = it->second.material;
      shelf.objects.erase(it);
    } else if (device) {
      RemakeObject(o);
      remade = true;
    }
  };
  for (auto& node : m_ppNodes) unpark(*node);
  for (auto& transition : m_ppTransitions) unpark(*transition);
  // What is left was made for objects that changed or went meanwhile.
  remade = remade || !shelf.objects.empty();
  // Comes after the test for leftovers, because it empties the list that test reads.
  ReleaseShelf(c);
  return remade;
}

void CD3DFsm::ReleaseShelf(CD3DAppContext& context) {
  if (!context.m_pShelf) return;
  CD3DSceneShelf& shelf = *context.m_pShelf;
  for (const auto& [object, h] : shelf.objects) ReleaseShelved(context.Device(), h);
  shelf.objects.clear();
}

void CD3DFsm::ForgetContext(CD3DAppContext* context) {
  if (!context) return;
  if (context == m_pContext) {
    DetachContext();
    return;
  }
  // A context that is neither attached nor parked here is left untouched.
  if (std::erase(m_parkedContexts, context) == 0) return;
  ReleaseShelf(*context);
  // Makes a later ShowIn build everything anew instead of reading the emptied shelf.
  if (context->m_pShelf) context->m_pShelf->held = false;
  if (context->m_pAttachedScene == this) context->m_pAttachedScene = nullptr;
}

// Empties the scene but keeps its contexts, so the attached window can show whatever is loaded
// next.
void CD3DFsm::ClearContent() {
  RemoveAll();
  m_pInitTree.reset();
  m_pExitTree.reset();
  m_variables.Clear();
}
