/*
 * Drives a 3D scene that several views may share: it starts, holds and draws the animation, picks
 * objects and edits nodes and transitions. Work that draws, picks or animates calls ShowScene
 * first, so that the scene sits in this view's context before GetContext reads it. A timer tick
 * runs the clock, asks PictureWouldChange and draws through FrameLoop, which has DrawScene draw
 * the moment SceneClock gives. HoldClock and RunClock share m_dClockHeld and m_dClockOffset, so
 * that a stopped scene goes on from the picture it showed. The edits name nodes and transitions by
 * index, so a deletion has to renumber what lies behind it.
 */
#include "netviews/FsmSceneView.h"

#include <algorithm>
#include <numbers>

#include "grammar/FsmDoc.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/UiState.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/MessageTime.h"
#include "shell/app/UndoRing.h"
#include "shell/app/WorkbenchApp.h"

namespace {
// The timer's period while the picture stands still.
constexpr int kStillPeriodMs = 100;
}  // namespace

// One side out of range is enough for a rebuild, and both sides are then taken from the window. An
// 800 x 600 back buffer is kept for a 500 x 400 window, as the halves are 400 and 300, while a
// width of 390 rebuilds it at 390 x 400.
ResizePlan PlanResize(bool hasDevice, int32_t backWidth, int32_t backHeight, int32_t width, int32_t height) {
  ResizePlan plan;
  plan.rebuild = !hasDevice || width > backWidth || height > backHeight || width < backWidth / 2 ||
                 height < backHeight / 2;
  if (!plan.rebuild) {
    plan.width = backWidth;
    plan.height = backHeight;
    return plan;
  }
  plan.width = width <= 200 ? 200 : width >= 1600 ? 1600 : width;
  plan.height = height <= 200 ? 200 : height >= 1280 ? 1280 : height;
  return plan;
}

CFsmSceneView::CFsmSceneView() = default;

// StopAnimation would also hold the clock and so reach the virtual ShowSceneHere, which in a
// destructor no longer runs a derived view's version; here the timer alone is killed.
CFsmSceneView::~CFsmSceneView() { KillTimer(kAnimationTimer); }

CFsmDoc* CFsmSceneView::GetFsmDoc() const { return dynamic_cast<CFsmDoc*>(GetDocument()); }

CD3DFsm* CFsmSceneView::GetScene() const {
  const CFsmDoc* doc = GetFsmDoc();
  return doc ? doc->GetScene() : nullptr;
}

CD3DFsm* CFsmSceneView::ShowScene() {
  CD3DFsm* scene = GetScene();
  if (scene) ShowSceneHere(*scene);
  return scene;
}

bool CFsmSceneView::OnCmdMsg(unsigned id, CCmdUI* pCmdUI) {
  if (!pCmdUI && HandlesCommand(id)) ShowScene();
  return CView::OnCmdMsg(id, pCmdUI);
}

CD3DAppContext* CFsmSceneView::GetContext() const {
  const CD3DFsm* scene = GetScene();
  return scene ? scene->m_pContext : nullptr;
}

void CFsmSceneView::OnInitialUpdate() {
  if (CFsmDoc* doc = GetFsmDoc()) doc->EnsureScene();
}

void CFsmSceneView::OnUpdate(CView*, intptr_t, CObject*) {}

// ---------------------------------------------------------------- animation

bool CFsmSceneView::StartRotation() {
  // ShowScene comes before GetContext, because attaching this view can change the scene's
  // m_pContext; the other way round the flag could land in another view's context.
  CD3DFsm* scene = ShowScene();
  if (CD3DAppContext* context = GetContext()) context->m_bClearsOn = true;
  if (scene) {
    scene->m_fRotationSpeed = scene->m_fDefaultSpeed;
    scene->m_fWobblePeriod = 0;
    scene->m_fWobbleAmplitude = 0;
  }
  // m_bAnimating is left alone: the timer set here gives a tick, and OnTimer sets it again only
  // while that flag holds. A held clock also stays held until such a tick calls RunClock.
  m_nRotationMode = kRotation;
  SetTimer(kAnimationTimer, kAnimationPeriodMs, true);
  return IsTimerRunning(kAnimationTimer);
}

bool CFsmSceneView::FixRotation() {
  CD3DFsm* scene = ShowScene();
  if (CD3DAppContext* context = GetContext()) context->m_bClearsOn = true;
  if (scene) {
    scene->m_fRotationSpeed = 0;
    scene->m_fWobblePeriod = 0;
    scene->m_fWobbleAmplitude = 0;
  }
  m_nRotationMode = kFixed;
  SetTimer(kAnimationTimer, kAnimationPeriodMs, true);
  return IsTimerRunning(kAnimationTimer);
}

bool CFsmSceneView::StartWobble() {
  CD3DFsm* scene = ShowScene();
  if (CD3DAppContext* context = GetContext()) context->m_bClearsOn = true;
  if (scene) {
    scene->m_fRotationSpeed = 0;
    scene->m_fWobblePeriod = 18000.0f;
    scene->m_fWobbleAmplitude = std::numbers::pi_v<float>;
  }
  m_nRotationMode = kWobble;
  SetTimer(kAnimationTimer, kAnimationPeriodMs, true);
  return IsTimerRunning(kAnimationTimer);
}

// Leaves m_bAnimating to its callers. Called from within a frame, it clears the request flag, so
// FrameLoop ends after the frame in hand.
bool CFsmSceneView::StopAnimation() {
  const bool killed = KillTimer(kAnimationTimer);
  m_bRenderRequested = 0;
  HoldClock();
  return killed;
}

double CFsmSceneView::SceneClock() const {
  return m_dClockHeld >= 0 ? m_dClockHeld : MessageTimeMs() - m_dClockOffset;
}

void CFsmSceneView::HoldClock() {
  if (m_dClockHeld >= 0) return;
  // The picture this view shows.
  const CD3DFsm* scene = ShowScene();
  // The time of the drawn picture goes before the running clock, which has moved on since that
  // frame; holding the latter would make the next redraw jump.
  m_dClockHeld = scene && scene->m_bPictureDrawn ? scene->m_dPictureTime : SceneClock();
  // A value below 0 would read as a running clock.
  if (m_dClockHeld < 0) m_dClockHeld = 0;
}

void CFsmSceneView::RunClock() {
  if (m_dClockHeld < 0) return;
  // The offset is chosen so that the clock goes on from the held value. Held at 5000 and resumed
  // at message time 9000, it becomes 4000, and at 9020 SceneClock gives 5020.
  m_dClockOffset = MessageTimeMs() - m_dClockHeld;
  m_dClockHeld = -1.0;
}

// A call during a frame leaves m_bRenderRequested set and returns at once; the loop already
// running then draws once more.
bool CFsmSceneView::FrameLoop() {
  m_bRenderRequested = 1;
  if (m_bRendering) return true;
  ShowScene();
  bool ok = true;
  do {
    m_bRenderRequested = 0;
    m_bRendering = 1;
    // DrawScene stands before ok in the condition, so a failed frame does not keep the next
    // requested one from being drawn.
    ok = DrawScene() && ok;
    m_bRendering = 0;
  } while (m_bRenderRequested);
  // What was drawn last is kept for PictureWouldChange. The angle comes from the picture's own
  // time, through the same function used there, so that a scene at rest compares equal.
  if (const CD3DFsm* scene = GetScene(); scene && scene->m_bPictureDrawn) {
    m_dShownAngle = scene->SceneAngle(scene->m_dPictureTime);
    m_fShownZoom = scene->m_fZoom;
  }
  return ok;
}

bool CFsmSceneView::PictureWouldChange() {
  const CD3DFsm* scene = GetScene();
  const CD3DAppContext* context = scene ? scene->m_pContext : nullptr;
  // A null scene gives a null context, so the tests after the first may use scene. Without a drawn
  // picture to compare with, the answer has to be true.
  if (!context || !scene->m_bPictureDrawn || context->m_bChangedSinceFrame || scene->LabelsFollowing()) return true;
  const double t = SceneClock();
  if (scene->SceneAngle(t) != m_dShownAngle || scene->m_fZoom != m_fShownZoom) return true;
  // The spheres' slow spin is drawn on by two pixels at a time: half the
  // frames of a still view, for a turn that looks the same.
  return scene->SpinShiftPixels(scene->m_dPictureTime, t) >= 2.0;
}

bool CFsmSceneView::RenderFrame() {
  FrameLoop();
  return true;
}

bool CFsmSceneView::Redraw() {
  FrameLoop();
  return true;
}

bool CFsmSceneView::FrameAllowed() const { return !IsModalStateActive(); }

void CFsmSceneView::NoteFrameMotion(CD3DAppContext& context) {
  // A frozen picture has no frame rate; a moving one is measured from the
  // moment it moves again.
  const bool still = !m_bAnimating && !m_bMenuHeld;
  // The first moving frame after a still one restarts the statistics too, as m_bStillFrameRate is
  // still set from the frame before; otherwise the standstill would count as one long frame. A
  // picture held for a menu counts here as moving.
  if (still || m_bStillFrameRate) context.RestartFrameStatistics();
  m_bStillFrameRate = still;
}

bool CFsmSceneView::DrawScene() {
  CD3DFsm* scene = GetScene();
  if (!scene || !scene->m_pContext) return false;
  NoteFrameMotion(*scene->m_pContext);
  return scene->RenderAt(SceneClock());
}

void CFsmSceneView::OnTimer(unsigned timerId) {
  if (timerId != kAnimationTimer || m_bListMode || !GetDocument()) return;
  if (!FrameAllowed()) {
    // Behind a modal dialog nothing is drawn, and the scene stays shown
    // where the dialog's own view has it.
    if (m_bAnimating) SetTimer(kAnimationTimer, kAnimationPeriodMs, true);
    return;
  }
  if (!PictureSeen()) {
    // Nobody sees it: no frames, and the animation waits where it stands;
    // the timer only looks now and then whether it shows again.
    if (m_bAnimating) {
      HoldClock();
      SetTimer(kAnimationTimer, kUnseenPeriodMs, true);
    }
    return;
  }
  // Only a running animation moves the scene on; a last tick after a
  // freeze draws the picture as it stands.  A picture that would not
  // change is not drawn again.
  if (m_bAnimating) RunClock();
  ShowScene();
  const bool change = PictureWouldChange();
  if (change) RenderFrame();
  // A still picture is looked at less often (an edit shows at the next look).
  if (m_bAnimating) SetTimer(kAnimationTimer, change ? kAnimationPeriodMs : kStillPeriodMs, true);
}

// HoldAnimationForMenu set m_bMenuHeld, so that flag tells the view's own menu from another one;
// without the test, another menu closing would bring back an outdated m_bWasAnimating. The timer
// killed for the menu is set again here.
void CFsmSceneView::OnMenuClosed() {
  if (m_bMenuHeld) {
    m_bMenuHeld = false;
    m_bAnimating = m_bWasAnimating;
  }
  if (m_bAnimating) SetTimer(kAnimationTimer, kAnimationPeriodMs, true);
}

// The flag is saved before it is cleared, so two calls without a close between them would save the
// cleared one.
void CFsmSceneView::HoldAnimationForMenu() {
  m_bWasAnimating = m_bAnimating;
  m_bAnimating = 0;
  m_bMenuHeld = true;
  StopAnimation();
}

void CFsmSceneView::OnMenuDismissed() {
  m_bMenuHeld = false;
  m_bAnimating = m_bWasAnimating;
  SettleStill();
}

void CFsmSceneView::SettleStill() {
  if (m_bAnimating) return;
  // The clock is held first, so that Redraw draws the time of the picture already shown.
  StopAnimation();
  if (!m_bListMode) Redraw();
}

unsigned CFsmSceneView::TrackViewMenu(const CContextMenu& menu, int32_t hit, int x, int y, bool& alive) {
  // The view may be destroyed while the menu is tracked. The token tells so without touching a
  // member, and the caller must look at `alive` before it uses the view again.
  const std::weak_ptr<const void> token = GetLifetimeToken();
  // A menu that a menu's command shows (a second choice) ends inside it.
  const bool outer = m_bMenuCommand;
  m_bMenuCommand = true;
  const unsigned chosen = TrackContextMenu(*this, menu, CMenuTarget::At(hit), x, y);
  alive = !token.expired();
  if (alive) m_bMenuCommand = outer;
  return chosen;
}

void CFsmSceneView::KeepAnimationUnlessMenuCommand() {
  if (!m_bMenuCommand) m_bWasAnimating = m_bAnimating;
}

void CFsmSceneView::OnWheel(int delta, bool shift, bool middleButton) {
  if (m_bListMode || middleButton) return;
  CD3DFsm* scene = ShowScene();
  if (!scene) return;
  // One notch of 120 moves the zoom by 0.36 or, without Shift, the fixed angle by 0.12. Turning by
  // hand also ends rotation and wobble, while zooming leaves the mode alone.
  if (shift) {
    scene->m_fZoom += static_cast<float>(delta) * 0.003f;
  } else {
    m_nRotationMode = kFixed;
    scene->m_fWobblePeriod = 0;
    scene->m_fRotationSpeed = 0;
    scene->m_fFixedAngle += static_cast<float>(delta) * 0.001f;
  }
  if (!m_bAnimating) Redraw();
}

// ---------------------------------------------------------------- picking

int32_t CFsmSceneView::PickNode(int x, int y) {
  CD3DFsm* scene = ShowScene();
  return scene && scene->m_pContext ? scene->PickNode(x, y) : -1;
}

int32_t CFsmSceneView::PickTransition(int x, int y) {
  CD3DFsm* scene = ShowScene();
  return scene && scene->m_pContext ? scene->PickTransition(x, y) : -1;
}

// Nodes are tried first, so a node wins over a transition at the same point. When both miss,
// m_nHit is -1 and m_nHitKind keeps its last value, so m_nHit has to be looked at first.
int32_t CFsmSceneView::PickObject(int x, int y) {
  if (m_bHoldPick) return m_nHit;
  m_nHit = PickNode(x, y);
  if (m_nHit >= 0) {
    m_nHitKind = 0;
    return m_nHit;
  }
  m_nHit = PickTransition(x, y);
  if (m_nHit >= 0) m_nHitKind = 1;
  return m_nHit;
}

// ---------------------------------------------------------------- resize and move

bool CFsmSceneView::ResizeDevice(int, int32_t width, int32_t height) {
  CD3DFsm* scene = ShowScene();
  CD3DAppContext* context = GetContext();
  if (!scene || !context) return false;
  {
    CD3DEditLock lock(context);
    const bool hasDevice = context->IsDeviceReady();
    const ResizePlan plan =
        PlanResize(hasDevice, context->m_nBackBufferWidth, context->m_nBackBufferHeight, width, height);
    if (plan.rebuild) {
      if (hasDevice) context->ReleaseDeviceAndBuffers();
      context->m_nBackBufferWidth = plan.width;
      context->m_nBackBufferHeight = plan.height;
      const int driver = context->m_nCurrDriver;
      // The steps run left to right and stop at the first that fails; the method then returns
      // without rebuilding the objects, redrawing or posting the command.
      if (!context->CreateBuffers(plan.width, plan.height) || !context->CreateBufferPalette() ||
          !context->CreateZBuffer(plan.width, plan.height, driver) || !context->CreateDevice(driver) ||
          !context->NotifyDeviceCreated(plan.width, plan.height) || !context->SetRenderState())
        return false;
    }
    if (context->m_bViewport) {
      scene->FreeAllMeshes();
      context->m_nWindowWidth = width;
      context->m_nWindowHeight = height;
      // The picture fills the window, whatever size the back buffer kept:
      // picking maps through the window's size.
      if (IRenderDevice* device = context->Device()) device->SetViewport(width, height);
      scene->InitView();
      scene->SetBackground(scene->m_background.m_strName);
      for (int32_t i = 0; i < scene->GetNodeCount(); ++i) scene->CreateNodeObject(i);
      for (int32_t i = 0; i < scene->GetTransitionCount(); ++i) scene->CreateTransitionObject(i);
      // The whole network inside the new window.
      scene->FitProjection();
      // The size overlay shows the new size.
      context->DrawInfoText();
    }
    context->m_bFullUpdate = true;
  }
  RedrawWindowNow();
  PostCommand(kCancelCommand);
  return true;
}

void CFsmSceneView::OnViewMoved(int32_t screenX, int32_t screenY) {
  ShowScene();
  if (CD3DAppContext* context = GetContext(); context && context->m_bViewport) {
    CD3DEditLock lock(context);
    context->m_nClientX = screenX;
    context->m_nClientY = screenY;
  }
  RedrawWindow();
}

// ---------------------------------------------------------------- scene edits

int32_t CFsmSceneView::AddSceneNode(float x, float y, float z) {
  CD3DFsm* scene = GetScene();
  if (!scene) return -1;
  const int32_t index = scene->GetNodeCount();
  scene->InsertNode(x, y, z, LABEL_NODE, "", index);
  // A count that has not grown tells that InsertNode added nothing.
  return scene->GetNodeCount() > index ? index : -1;
}

bool CFsmSceneView::RedrawSceneNode(int32_t node) {
  CD3DFsm* scene = GetScene();
  return scene && scene->GetNode(node) && scene->CreateNodeObject(node);
}

bool CFsmSceneView::MoveNode(int32_t node, float x, float y, float z) {
  CD3DFsm* scene = GetScene();
  CD3DNode* n = scene ? scene->GetNode(node) : nullptr;
  if (!n) return false;
  CD3DEditLock lock(scene->m_pContext);
  n->FreeShape();
  n->ResetShape();
  scene->CreateSphereObject(0, 0, 0, 0.3f, *n);
  scene->SetNodePosition(x, y, z, node);
  scene->CreateNodeObject(node);
  n->SetState(scene, D3DCHANGE_NONE, true);
  // The loop runs over a copy of the list, so a rebuild that changed the node's own list could not
  // upset it.
  for (int32_t t : std::vector<int32_t>(n->m_transitions))
    if (t >= 0 && t < scene->GetTransitionCount()) RebuildSceneTransition(t);
  scene->LayoutTransitions(scene->GetTransitionCount(), -1);
  return true;
}

bool CFsmSceneView::RebuildSceneTransition(int32_t transition) {
  CD3DFsm* scene = GetScene();
  CD3DTransition* t = scene ? scene->GetTransition(transition) : nullptr;
  if (!t) return false;
  CD3DEditLock lock(scene->m_pContext);
  // The old shape goes before the ends are looked up, so a transition with a missing end is left
  // without a shape and the answer is false.
  t->FreeShape();
  t->ResetShape();
  if (!scene->GetNode(t->m_nFrom) || !scene->GetNode(t->m_nTo)) return false;
  const bool built = scene->CreateTransitionObject(transition);
  t->SetState(scene, D3DCHANGE_NONE, true);
  return built;
}

int32_t CFsmSceneView::AddSceneTransition(int32_t from, int32_t to, const std::string& label,
                                          const std::string& fullLabel, int32_t labelValue) {
  CD3DFsm* scene = GetScene();
  if (!scene || !scene->GetNode(from) || !scene->GetNode(to)) return -1;
  CD3DEditLock lock(scene->m_pContext);
  auto t = std::make_unique<CD3DTransition>();
  t->m_nState = 0;
  t->m_nLabelKind = LABEL_TRANSITION;
  t->m_nLabel = labelValue;
  t->m_nFrom = from;
  t->m_nTo = to;
  t->m_bSelfLoop = from == to ? 1 : 0;
  t->m_strLabel = label;
  t->m_strFullLabel = fullLabel;
  t->SetLabelFlags();
  const int32_t n = scene->GetTransitionCount();
  scene->m_ppTransitions.push_back(std::move(t));
  scene->GetNode(from)->m_transitions.push_back(n);
  // A self-loop is entered once, not twice, in its node's list.
  if (to != from) scene->GetNode(to)->m_transitions.push_back(n);
  scene->LayoutTransitions(n + 1, n);
  RedrawSceneTransition(n);
  return n;
}

bool CFsmSceneView::RedrawSceneTransition(int32_t transition) {
  CD3DFsm* scene = GetScene();
  return scene && scene->GetTransition(transition) && scene->CreateTransitionObject(transition);
}

bool CFsmSceneView::RelabelSceneTransition(const std::string& label, const std::string& fullLabel,
                                           int32_t transition, int32_t labelValue) {
  CD3DFsm* scene = GetScene();
  CD3DTransition* t = scene ? scene->GetTransition(transition) : nullptr;
  if (!t) return false;
  CD3DEditLock lock(scene->m_pContext);
  t->DiscardShape();
  t->m_nLabel = labelValue;
  t->m_nLabelKind = LABEL_TRANSITION;
  t->m_nState = 0;
  t->m_strLabel = label;
  t->m_strFullLabel = fullLabel;
  t->SetLabelFlags();
  return RedrawSceneTransition(transition);
}

void CFsmSceneView::RecordTransitionDeleted(int32_t index, const CD3DTransition& transition) {
  // CFsmSceneView itself is no undo target; the cast finds one when the derived view is also a
  // CUndoTarget, and otherwise nothing is recorded.
  if (auto* target = dynamic_cast<CUndoTarget*>(this))
    theApp.m_undo.RecordTransitionDeleted(target, index, transition.m_nFrom, transition.m_nTo, transition.m_nLabel);
}

void CFsmSceneView::RecordNodeDeleted(int32_t index, float x, float y, float z) {
  if (auto* target = dynamic_cast<CUndoTarget*>(this)) theApp.m_undo.RecordNodeDeleted(target, index, {x, y, z});
}

bool CFsmSceneView::DeleteNode(int32_t node, bool remove, bool update) {
  CD3DFsm* scene = GetScene();
  CD3DNode* n = scene ? scene->GetNode(node) : nullptr;
  if (!n) return false;
  n->SetState(scene, D3DCHANGE_MARK, update);
  if (!remove || !update) return true;
  CD3DEditLock lock(scene->m_pContext);
  theApp.m_undo.BeginGroup();
  // Backwards, because a deletion shifts the indexes above it: the ones still to be visited stay
  // valid, and each transition is recorded under the index it had before the node's deletion
  // began.
  for (int32_t t = scene->GetTransitionCount(); t-- > 0;) {
    const CD3DTransition& tr = *scene->m_ppTransitions[static_cast<size_t>(t)];
    if (tr.m_nFrom != node && tr.m_nTo != node) continue;
    // Recorded first, as tr refers to an object that DeleteTransition destroys.
    RecordTransitionDeleted(t, tr);
    DeleteTransition(t, true, true, false);
  }
  RecordNodeDeleted(node, n->m_afShape[0], n->m_afShape[1], n->m_afShape[2]);
  theApp.m_undo.EndGroup();
  // No transition touching the node is left, so no end equals `node`. With node 2 going, a
  // transition from 1 to 4 becomes 1 to 3.
  for (auto& t : scene->m_ppTransitions) {
    if (t->m_nFrom > node) --t->m_nFrom;
    if (t->m_nTo > node) --t->m_nTo;
  }
  return scene->RemoveNode(node);
}

// The caller must have checked the scene and the index. The handles and the shape are released
// while the transition still exists; after the erase, pointers and references to it are dead.
bool CFsmSceneView::DestroyTransition(int32_t transition) {
  CD3DFsm* scene = GetScene();
  CD3DTransition& t = *scene->m_ppTransitions[static_cast<size_t>(transition)];
  scene->ReleaseObjectHandles(t);
  t.FreeShape();
  scene->m_ppTransitions.erase(scene->m_ppTransitions.begin() + transition);
  return true;
}

bool CFsmSceneView::DeleteTransition(int32_t transition, bool remove, bool update, bool relayout) {
  CD3DFsm* scene = GetScene();
  CD3DTransition* t = scene ? scene->GetTransition(transition) : nullptr;
  if (!t) return false;
  t->SetState(scene, D3DCHANGE_MARK, update);
  // A transition that stays (a flag clear) is only marked: the node lists
  // keep naming it.
  if (!remove || !update) return true;
  CD3DEditLock lock(scene->m_pContext);
  const bool self = t->m_nFrom == t->m_nTo;
  // The twin is one other transition between the same two nodes, in either direction. The pointer
  // stays good through the erase, which moves the owning pointers and not the transitions
  // themselves.
  CD3DTransition* twin = nullptr;
  for (int32_t i = 0; i < scene->GetTransitionCount() && !twin; ++i) {
    if (i == transition) continue;
    CD3DTransition* o = scene->m_ppTransitions[static_cast<size_t>(i)].get();
    // A self-loop's group is the node's other self-loops.
    if (self ? o->m_nFrom == t->m_nFrom && o->m_nTo == t->m_nFrom
             : (o->m_nFrom == t->m_nFrom && o->m_nTo == t->m_nTo) || (o->m_nFrom == t->m_nTo && o->m_nTo == t->m_nFrom))
      twin = o;
  }
  if (twin) twin->m_nGroupSize = -1;
  DestroyTransition(transition);
  // The lists hold indexes, so the deleted one is taken out and the higher ones move down: with 4
  // deleted, {1, 4, 6} becomes {1, 5}.
  for (auto& node : scene->m_ppNodes) {
    std::vector<int32_t>& list = node->m_transitions;
    list.erase(std::remove(list.begin(), list.end(), transition), list.end());
    for (int32_t& entry : list)
      if (entry > transition) --entry;
  }
  if (relayout && twin) scene->LayoutTransitions(scene->GetTransitionCount(), -1);
  return true;
}
