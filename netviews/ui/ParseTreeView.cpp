#include "netviews/ui/ParseTreeView.h"

#include <algorithm>

#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QToolTip>

#include "engine/GramTreeNode.h"
#include "grammar/AtnDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "platform/docview/ContextMenu.h"
#include "platform/qt/QtView.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "shell/AppModes.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"

CParseTreeView::CParseTreeView(QWidget* parent) : CFsmView(parent) {
  setObjectName(QStringLiteral("ParseTreeView"));
  GLFace()->setToolTip(QStringLiteral("Point on Object"));
  AddCommandRange(2000, 2700, [this](unsigned id) { OnTreeCommand(id); });
  AddUpdateRange(2000, 2700, [](CCmdUI& ui) { ui.Enable(true); });
}

CParseTreeView::~CParseTreeView() {
  theApp.m_ParseTreeViews.Remove(this);
  theApp.OnViewClosed(ArrangeKind::parseTree);
}

void CParseTreeView::PostNcDestroy() {
  theApp.m_ParseTreeViews.Remove(this);
  CFsmView::PostNcDestroy();
}

std::unique_ptr<CView> CParseTreeView::Create(CDocument*) { return std::make_unique<CParseTreeView>(); }

CParseTreeDoc* CParseTreeView::GetTreeDoc() const { return dynamic_cast<CParseTreeDoc*>(GetDocument()); }

void CParseTreeView::SetCellSize(int32_t width, int32_t height) {
  if (auto* doc = GetTreeDoc()) doc->SetCellSize(width, height);
}

void CParseTreeView::TileTreeViews() { TileNetworkViewList(theApp.m_ParseTreeViews, false); }

void CParseTreeView::OnInitialUpdate() {
  CFsmView::OnInitialUpdate();
  TileTreeViews();
  theApp.m_ParseTreeViews.Add(this);
  CParseTreeDoc* doc = GetTreeDoc();
  if (!doc || !Create3D() || !InitObjectsInScene(*doc)) return;
  // The face may have been sized before its context existed.
  if (CD3DAppContext* context = GetContext();
      context && (context->m_nWindowWidth != GLFace()->width() || context->m_nWindowHeight != GLFace()->height()))
    ResizeDevice(0, GLFace()->width(), GLFace()->height());
  else
    FrameTree(GLFace()->width(), GLFace()->height());
  if (CD3DFsm* scene = ShowScene()) scene->InitView();
  doc->m_bSceneBuilt = 1;
  doc->m_bContentValid = 1;
  {
    CD3DEditLock lock(GetContext());
    RedrawWindow();
  }
  StartWobble();
  if (CArrangementWindows* windows = theApp.m_pArrangementWindows) {
    windows->RepaintMainWindow();
    for (int i = 0; i < theApp.m_ParseTreeViews.m_nCount; ++i)
      if (CView* other = theApp.m_ParseTreeViews.GetAt(i); other && other != this) windows->RepaintFrame(other);
  }
  if (CD3DFsm* scene = ShowScene()) scene->m_fWobbleAmplitude = 0.02f;
  SetStatusBarText("Click right mouse button to see info about Node under it.");
  if (theApp.m_pParseFocusView) theApp.m_pParseFocusView->SetFocus();
}

bool CParseTreeView::InitObjectsInScene(CParseTreeDoc& doc) {
  CD3DFsm* scene = GetScene();
  if (!scene) return false;
  const CAppModes& modes = theApp.m_appModes;
  const std::string prefix = modes.m_nParseTreeViewBackground == 2   ? "-3"
                             : modes.m_nParseTreeViewBackground == 1 ? "+3"
                                                                     : "";
  scene->SetBackground(prefix + GetTextureDisplayName(modes.m_strParseTreeViewBackground));
  if (!doc.m_pTree) {
    PrGetch("Sorry, unable to InitObjectsInScene() for GramTree");
    return false;
  }
  m_plan = PlanParseTree(*doc.m_pTree, doc.m_nWordCount, doc.m_pGrammar);
  doc.m_nTreeDepth = m_plan.depth;
  if (m_plan.levelTooHigh) PrGetch("Level too high in PreCreateParseTree3DObjectsByRecursion()");
  if (m_plan.zeroDepth) PrGetch("Zero division threat: please exit and report to Orvenda");
  scene->RemoveAll();
  // The spheres of a tree are small: their names are shown facing the viewer.
  scene->m_bFacingNodeLabels = true;
  // Its camera is placed to show the tree (below).
  scene->m_bFitsWindow = false;
  m_nSceneNodes = 0;
  m_treeNodes.fill(nullptr);
  // Stretched across as the views have stretched the tree (FrameTree).
  const float stretch = doc.m_fSceneStretch;
  std::vector<int32_t> sceneIndex;
  for (ParseTreePlace place : m_plan.places) {
    place.x *= stretch;
    sceneIndex.push_back(AddTreeNode(place));
  }
  for (const ParseTreeEdge& edge : m_plan.edges)
    AddTreeEdge(sceneIndex[static_cast<size_t>(edge.from)], sceneIndex[static_cast<size_t>(edge.to)]);
  StartWobble();
  scene->m_fNodeSpin = 0.0006f;
  scene->m_fWobbleAmplitude = 0.02f;
  return true;
}

int32_t CParseTreeView::AddTreeNode(const ParseTreePlace& place) {
  CD3DFsm* scene = GetScene();
  const int32_t index = scene->GetNodeCount();
  if (!scene->InsertNode(place.x, place.y, place.z, place.labelKind, place.label, index)) {
    // The node stands in the scene without its picture (no device).
    if (scene->GetNodeCount() == index) {
      auto node = std::make_unique<CD3DNode>();
      node->m_nIndex = index;
      node->m_nLabelKind = place.labelKind;
      node->m_strLabel = place.label;
      scene->m_ppNodes.push_back(std::move(node));
      scene->SetNodePosition(place.x, place.y, place.z, index);
    }
  }
  if (index < kParseTreeMaxRecorded) m_treeNodes[static_cast<size_t>(index)] = place.node;
  m_nSceneNodes = scene->GetNodeCount();
  return index;
}

bool CParseTreeView::AddTreeEdge(int32_t from, int32_t to) {
  CD3DFsm* scene = GetScene();
  if (!scene || !scene->GetNode(from) || !scene->GetNode(to)) return false;
  CD3DEditLock lock(scene->m_pContext);
  auto t = std::make_unique<CD3DTransition>();
  t->m_nLabelKind = LABEL_TRANSITION;
  t->m_strFullLabel = "Transition";
  t->m_nState = 0;
  t->m_nFrom = from;
  t->m_nTo = to;
  CD3DTransition& arrow = *t;
  scene->m_ppTransitions.push_back(std::move(t));
  return ShapeTreeEdge(arrow);
}

bool CParseTreeView::ShapeTreeEdge(CD3DTransition& edge) {
  CD3DFsm* scene = GetScene();
  const CD3DNode* a = scene->GetNode(edge.m_nFrom);
  const CD3DNode* b = scene->GetNode(edge.m_nTo);
  if (!a || !b) return false;
  edge.DiscardShape();
  return CreateStraightArrowObject(a->m_afShape, b->m_afShape, edge) && scene->UpdateObjectAppearance(edge);
}

void CParseTreeView::StretchScene(float stretch) {
  CD3DFsm* scene = GetScene();
  CParseTreeDoc* doc = GetTreeDoc();
  if (!scene || !doc) return;
  CD3DEditLock lock(scene->m_pContext);
  for (size_t i = 0; i < m_plan.places.size() && i < static_cast<size_t>(scene->GetNodeCount()); ++i) {
    const ParseTreePlace& p = m_plan.places[i];
    scene->SetNodePosition(p.x * stretch, p.y, p.z, static_cast<int32_t>(i));
  }
  for (auto& edge : scene->m_ppTransitions) ShapeTreeEdge(*edge);
  doc->m_fSceneStretch = stretch;
}

void CParseTreeView::FrameTree(int32_t width, int32_t height, bool restretch) {
  CD3DFsm* scene = ShowScene();
  CParseTreeDoc* doc = GetTreeDoc();
  CD3DAppContext* context = scene ? scene->m_pContext : nullptr;
  if (!scene || !doc || !context || m_plan.places.empty() || width <= 0 || height <= 0) return;
  const ParseTreeRoom room = RoomOf(*context, width, height);
  m_framedRoom = room;
  // Labels a little apart, so that the wobble never makes two touch.
  constexpr int32_t kLabelGap = 3;
  const float keep = restretch ? 0.0f : doc->m_fSceneStretch;
  ParseTreeFrame frame;
  int32_t points = 0;
  std::vector<ParseTreeLabelSize> sizes;
  for (const int32_t p : kFacingLabelPoints) {
    sizes.clear();
    for (const ParseTreePlace& place : m_plan.places) {
      const CD3DAppContext::TransitionLabel* label =
          context->FindTransitionLabel(place.label, FacingNodeLabelFlags(place.labelKind), p);
      sizes.push_back(label ? ParseTreeLabelSize{label->width, label->height} : ParseTreeLabelSize{});
    }
    frame = FitParseTree(m_plan.places, sizes, room, keep);
    points = p;
    if (frame.labelsInside && ParseTreeLabelsApart(m_plan.places, sizes, frame, room, kLabelGap)) break;
  }
  if (frame.pixelsPerUnit <= 0) return;
  if (restretch && frame.stretch != doc->m_fSceneStretch) StretchScene(frame.stretch);
  m_fFramedStretch = doc->m_fSceneStretch;
  // Seen from far off through a narrow lens, so that the wobble hardly
  // moves the nodes on the screen.
  constexpr float kDistance = 40.0f;
  scene->m_matView = CMatrix4::Translation(-frame.centreX, -frame.centreY, kDistance);
  const float lens = 2.0f * frame.pixelsPerUnit * kDistance / static_cast<float>(height);
  scene->m_matProjection.At(0, 0) = lens;
  scene->m_matProjection.At(1, 1) = lens;
  scene->m_nNodeLabelPoints = points;
  scene->ApplyCamera();
  context->m_bFullUpdate = true;
}

ParseTreeRoom CParseTreeView::RoomOf(const CD3DAppContext& context, int32_t width, int32_t height) {
  // The window less the texts over its top and bottom.
  ParseTreeRoom room;
  room.width = width;
  room.height = height;
  GfxRect overlays[3];
  const int overlayCount = context.OverlayRects(overlays);
  for (int i = 0; i < overlayCount; ++i) {
    if (overlays[i].top <= 0) room.top = std::max(room.top, overlays[i].bottom);
    else room.bottom = std::max(room.bottom, height - overlays[i].top);
  }
  return room;
}

bool CParseTreeView::DrawScene() {
  CParseTreeDoc* doc = GetTreeDoc();
  CD3DAppContext* context = OwnContext();
  if (doc && context && !m_plan.places.empty() && GetScene() && GetScene()->m_pContext == context) {
    const int32_t w = context->m_nWindowWidth, h = context->m_nWindowHeight;
    const ParseTreeRoom room = RoomOf(*context, w, h);
    // The texts over the picture came or went: framed anew for its room;
    // another view stretched the scene: framed for that.
    if (room.width != m_framedRoom.width || room.height != m_framedRoom.height || room.top != m_framedRoom.top ||
        room.bottom != m_framedRoom.bottom)
      FrameTree(w, h);
    else if (m_fFramedStretch != doc->m_fSceneStretch)
      FrameTree(w, h, false);
  }
  return CFsmView::DrawScene();
}

bool CParseTreeView::ResizeDevice(int type, int32_t width, int32_t height) {
  const bool ok = CFsmView::ResizeDevice(type, width, height);
  FrameTree(width, height);
  Redraw();
  return ok;
}

const GramTreeNode* CParseTreeView::TreeNodeOf(int32_t sceneNode) const {
  if (sceneNode < 0 || sceneNode >= kParseTreeMaxRecorded || sceneNode >= m_nSceneNodes) return nullptr;
  return m_treeNodes[static_cast<size_t>(sceneNode)];
}

int32_t CParseTreeView::PickTreeNode(int x, int y) {
  m_nHit = PickNode(x, y);
  if (m_nHit >= 0) m_nHitKind = 0;
  return m_nHit;
}

std::string CParseTreeView::HoverTextAt(int x, int y, bool& status) {
  status = false;
  const CParseTreeDoc* doc = GetTreeDoc();
  const GramTreeNode* node = doc ? TreeNodeOf(PickNode(x, y)) : nullptr;
  if (!node) return {};
  return TreeNodeHoverText(*doc, *node, status);
}

bool CParseTreeView::ShowNodeText(int32_t sceneNode, const QPoint& global) {
  const CParseTreeDoc* doc = GetTreeDoc();
  const GramTreeNode* node = doc ? TreeNodeOf(sceneNode) : nullptr;
  if (!node) return false;
  bool status = false;
  const std::string text = TreeNodeHoverText(*doc, *node, status);
  if (status) SetStatusBarText(text);
  QToolTip::showText(global, TextFromBytes(text), GLFace(), {}, 5000);
  return true;
}

void CParseTreeView::OnSceneMouseMove(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const int32_t node = PickNode(p.x(), p.y());
  if (node < 0) {
    SetStatusBarText("Mouse pointing to an unknown 3D object");
    QToolTip::hideText();
    return;
  }
  ShowNodeText(node, event->globalPosition().toPoint());
}

void CParseTreeView::OnSceneMousePress(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  switch (event->button()) {
    case Qt::LeftButton:
      PickObject(p.x(), p.y());
      if (!m_bAnimating) Redraw();
      m_nHit = -1;
      break;
    case Qt::MiddleButton:
      PickObject(p.x(), p.y());
      break;
    case Qt::RightButton:
      ShowTreeMenu(p.x(), p.y());
      break;
    default:
      break;
  }
}

void CParseTreeView::OnSceneMouseRelease(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) m_nHit = -1;
  if (event->button() == Qt::RightButton && m_nInfoNode >= 0) {
    ShowNodeText(m_nInfoNode, event->globalPosition().toPoint());
    m_nInfoNode = -1;
  }
}

void CParseTreeView::OnSceneDoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  if (PickTreeNode(p.x(), p.y()) >= 0) OnCmdMsg(ID_TREE_OPEN, nullptr);
}

void CParseTreeView::ShowTreeMenu(int x, int y) {
  m_nMenuX = x;
  m_nMenuY = y;
  // On a node no menu: its text when the button comes up (a tool tip goes
  // at a release), as "Click right mouse button to see info about Node
  // under it." promises.
  if (PickTreeNode(x, y) >= 0) {
    m_nInfoNode = m_nHit;
    return;
  }
  CContextMenu menu;
  menu.Append(ID_TREE_MOVE_FREEZE, "&Move/Freeze").AppendSeparator();
  menu.Append(ID_TREE_FAST, "&Fast Rotation").Append(ID_TREE_SLOW, "&Slow Rotation").Append(ID_TREE_WOBBLE, "&Wobble");
  menu.AppendSeparator().Append(ID_TREE_PROPERTIES, "&Properties").AppendSeparator().Append(ID_TREE_CANCEL, "Cancel");
  HoldAnimationForMenu();
  const QPoint global = GLFace()->mapToGlobal(QPoint(x, y));
  bool alive = true;
  const unsigned chosen = TrackViewMenu(menu, m_nHit, global.x(), global.y(), alive);
  if (alive && chosen == 0) OnMenuDismissed();
}

void CParseTreeView::OnTreeCommand(unsigned id) {
  // A command from elsewhere (2025 after a resize) settles nothing of a
  // menu: the animation stays as it is.
  KeepAnimationUnlessMenuCommand();
  m_nLastCommand = static_cast<int32_t>(id);
  CD3DFsm* scene = GetScene();
  switch (id) {
    case 2000:
    case 2004:
    case 2005:
    case 2007:
    case ID_TREE_PROPERTIES:
    case 2019:
    case 2020:
      if (!m_bAnimating) Redraw();
      break;
    case ID_TREE_MOVE_FREEZE:
      SetStatusBarText(m_bWasAnimating ? "Freeze image (right button) to see info about any 3D object you point to."
                                       : "Mouse not pointing to a 3D object");
      m_bWasAnimating = m_bWasAnimating ? 0 : 1;
      break;
    case ID_TREE_FAST:
    case ID_TREE_SLOW:
      if (scene) scene->m_fRotationSpeed = scene->m_fDefaultSpeed = id == ID_TREE_FAST ? 0.0005f : 0.00003f;
      m_nRotationMode = kRotation;
      m_bWasAnimating = 1;
      break;
    case ID_TREE_WOBBLE:
      m_nRotationMode = kWobble;
      m_bWasAnimating = 1;
      break;
    case ID_TREE_CANCEL:
      m_nHit = -1;
      m_bHoldPick = 0;
      break;
    default:
      break;
  }
  m_bAnimating = m_bWasAnimating;
  if (m_bAnimating) {
    switch (m_nRotationMode) {
      case kRotation: StartRotation(); break;
      case kFixed: FixRotation(); break;
      default: {
        // Wobbling on keeps its swing (the tree's small one); only Wobble
        // itself takes the full one.
        const float amplitude = scene ? scene->m_fWobbleAmplitude : 0.0f;
        StartWobble();
        if (scene && id != ID_TREE_WOBBLE && amplitude > 0.0f) scene->m_fWobbleAmplitude = amplitude;
        break;
      }
    }
  } else {
    StopAnimation();
    Invalidate();
    if (CD3DAppContext* context = OwnContext()) context->m_bFullUpdate = true;
    Redraw();
  }
  m_nHit = -1;
}
