/*
 * Shows one parse's grammar tree as a 3D scene of spheres and arrows, fitted to the window in
 * pixels. InitObjectsInScene turns the document's tree into a plan and adds one scene node per
 * planned place; FrameTree then solves a flat picture for the room the overlay texts leave, moves
 * the nodes to match it and sets the camera. DrawScene repeats the framing when that room changes,
 * or when the document's layout counter shows that another view has rearranged the scene. After
 * each drawn picture it counts the nodes without a label and states the number in a small notice.
 * Mouse handling maps a picked scene index back to its grammar node, and the menu commands drive
 * rotation, wobble and freezing.
 */
#include "netviews/ui/ParseTreeView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFontMetrics>
#include <QLabel>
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
  m_pNotice = new QLabel(GLFace());
  m_pNotice->setObjectName(QStringLiteral("HiddenLabels"));
  // The notice lies over the 3D face; letting mouse events through keeps hovering and clicking on
  // the nodes beneath it working.
  m_pNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont font = m_pNotice->font();
  font.setPointSize(8);
  m_pNotice->setFont(font);
  m_pNotice->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 150); padding: 0px 3px; }"));
  m_pNotice->hide();
  // The whole id range goes to one handler. Ids its switch doesn't list still run the code after
  // the switch, which starts or stops the animation.
  AddCommandRange(2000, 2700, [this](unsigned id) { OnTreeCommand(id); });
  AddUpdateRange(2000, 2700, [](CCmdUI& ui) { ui.Enable(true); });
}

// PostNcDestroy takes the view out of the list as well, so either way of closing leaves no pointer
// to it there.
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

// The order matters: the context must exist before objects go into the scene, and the objects
// before the tree can be framed. A view whose document, context or scene fails returns early, with
// the document's two scene flags not set here.
void CParseTreeView::OnInitialUpdate() {
  CFsmView::OnInitialUpdate();
  TileTreeViews();
  // Joined ahead of the early return below, so the view is listed even when its 3D scene can't be
  // made.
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
    // The block ends the edit lock right after this one redraw, before the animation starts.
    CD3DEditLock lock(GetContext());
    RedrawWindow();
  }
  StartWobble();
  if (CArrangementWindows* windows = theApp.m_pArrangementWindows) {
    windows->RepaintMainWindow();
    for (int i = 0; i < theApp.m_ParseTreeViews.m_nCount; ++i)
      if (CView* other = theApp.m_ParseTreeViews.GetAt(i); other && other != this) windows->RepaintFrame(other);
  }
  // Set after StartWobble, as in OnTreeCommand, so that the tree's small swing is the value left
  // standing.
  if (CD3DFsm* scene = ShowScene()) scene->m_fWobbleAmplitude = kTreeWobbleAmplitude;
  SetStatusBarText("Click right mouse button to see info about Node under it.");
  if (theApp.m_pParseFocusView) theApp.m_pParseFocusView->SetFocus();
}

// Rebuilds the scene from the document's tree. It returns false without a scene or a tree; in the
// latter case the background has already been changed.
bool CParseTreeView::InitObjectsInScene(CParseTreeDoc& doc) {
  CD3DFsm* scene = GetScene();
  if (!scene) return false;
  const CAppModes& modes = theApp.m_appModes;
  // Mode 2 puts "-3" before the texture's display name and mode 1 puts "+3"; other modes pass the
  // name alone. SetBackground receives prefix and name as one string.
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
  // FrameTree uses a place's index in m_plan as its scene node index. That holds because the nodes
  // go into an emptied scene in plan order, so don't add other nodes before or between them.
  scene->RemoveAll();
  // The spheres of a tree are small: their names are shown facing the viewer.
  scene->m_bFacingNodeLabels = true;
  // Its camera is placed to show the tree (below).
  scene->m_bFitsWindow = false;
  m_nSceneNodes = 0;
  m_treeNodes.fill(nullptr);
  // At the layout's places until the view lays them out for its room
  // (FrameTree).
  m_nFramedLayout = -1;
  // Edges name their ends by place index; this table turns those into the scene indices that
  // AddTreeNode returned, so every node must be added before the first edge.
  std::vector<int32_t> sceneIndex;
  for (const ParseTreePlace& place : m_plan.places) sceneIndex.push_back(AddTreeNode(place));
  for (const ParseTreeEdge& edge : m_plan.edges)
    AddTreeEdge(sceneIndex[static_cast<size_t>(edge.from)], sceneIndex[static_cast<size_t>(edge.to)]);
  StartWobble();
  scene->m_fNodeSpin = 0.0006f;
  scene->m_fWobbleAmplitude = kTreeWobbleAmplitude;
  return true;
}

// Adds one planned place and returns its scene index, which is the node count before the
// insertion.
int32_t CParseTreeView::AddTreeNode(const ParseTreePlace& place) {
  CD3DFsm* scene = GetScene();
  const int32_t index = scene->GetNodeCount();
  if (!scene->InsertNode(place.x, place.y, place.z, place.labelKind, place.label, index)) {
    // The node stands in the scene without its picture (no device).
    if (scene->GetNodeCount() == index) {
      // Skipping a node that couldn't be made would shift every later index away from its place. A
      // plain node with label and position keeps the numbering whole, and arrows can still find
      // their ends.
      auto node = std::make_unique<CD3DNode>();
      node->m_nIndex = index;
      node->m_nLabelKind = place.labelKind;
      node->m_strLabel = place.label;
      scene->m_ppNodes.push_back(std::move(node));
      scene->SetNodePosition(place.x, place.y, place.z, index);
    }
  }
  // Nodes from index kParseTreeMaxRecorded on are in the scene but not recorded, so TreeNodeOf
  // gives null for them and they have no hover text.
  if (index < kParseTreeMaxRecorded) m_treeNodes[static_cast<size_t>(index)] = place.node;
  m_nSceneNodes = scene->GetNodeCount();
  return index;
}

// Returns false when an end is missing. The arrow joins the scene before it is shaped, so one
// whose shape fails stays in the list and is tried again by the next PlaceScene.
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
  // Taken before the move: the unique_ptr changes hands but the object stays where it is, so the
  // reference remains good after push_back.
  CD3DTransition& arrow = *t;
  scene->m_ppTransitions.push_back(std::move(t));
  return ShapeTreeEdge(arrow);
}

// Builds the arrow anew from the present positions of its two ends, dropping the old shape first.
// It has to run again whenever an end moves, which PlaceScene sees to.
bool CParseTreeView::ShapeTreeEdge(CD3DTransition& edge) {
  CD3DFsm* scene = GetScene();
  const CD3DNode* a = scene->GetNode(edge.m_nFrom);
  const CD3DNode* b = scene->GetNode(edge.m_nTo);
  if (!a || !b) return false;
  edge.DiscardShape();
  // A shaft of a pixel and more also where the spheres are small.
  const float tube = m_fPixelsPerUnit > 0 ? std::max(0.08f, 0.8f / m_fPixelsPerUnit) : 0.08f;
  // The thickness is 0.08 units until a unit covers fewer than 10 pixels, then grows to hold its
  // size on screen: at 4 pixels a unit it is 0.8 / 4 = 0.2. Before the first framing
  // m_fPixelsPerUnit isn't positive and 0.08 is used.
  return CreateStraightArrowObject(a->m_afShape, b->m_afShape, edge, tube) && scene->UpdateObjectAppearance(edge);
}

// Takes scene units, not pixels, and sets every moved node's depth to 0. The loop ends at the
// shortest of the two lists and the node count. The arrows are reshaped afterwards, since their
// geometry comes from the node positions.
void CParseTreeView::PlaceScene(const std::vector<float>& x, const std::vector<float>& y) {
  CD3DFsm* scene = GetScene();
  if (!scene) return;
  CD3DEditLock lock(scene->m_pContext);
  for (size_t i = 0; i < x.size() && i < y.size() && i < static_cast<size_t>(scene->GetNodeCount()); ++i)
    scene->SetNodePosition(x[i], y[i], 0.0f, static_cast<int32_t>(i));
  for (auto& edge : scene->m_ppTransitions) ShapeTreeEdge(*edge);
}

// Fits the tree to a window in one of two ways. A fresh layout solves a new picture, moves the
// nodes and raises the document's layout number. With relayout false and a layout already there,
// the nodes stay put and just the camera is fitted to them. It returns without effect when there
// is no scene, document, context, plan or window area.
void CParseTreeView::FrameTree(int32_t width, int32_t height, bool relayout) {
  CD3DFsm* scene = ShowScene();
  CParseTreeDoc* doc = GetTreeDoc();
  CD3DAppContext* context = scene ? scene->m_pContext : nullptr;
  if (!scene || !doc || !context || m_plan.places.empty() || width <= 0 || height <= 0) return;
  ParseTreeRoom room = RoomOf(*context, width, height);
  // Kept before any room for the notice is added. DrawScene compares it with a new RoomOf, which
  // knows nothing of the notice; storing the reduced room would look like a change at every draw
  // and frame the tree again each time.
  m_framedRoom = room;
  std::vector<int32_t> points(std::begin(kFacingLabelPoints), std::end(kFacingLabelPoints));
  // One row per point size, one entry per place. A label that isn't found gets an empty size
  // rather than being skipped, so that each row stays parallel to m_plan.places.
  std::vector<std::vector<ParseTreeLabelSize>> sizes(points.size());
  for (size_t k = 0; k < points.size(); ++k)
    for (const ParseTreePlace& place : m_plan.places) {
      const CD3DAppContext::TransitionLabel* label =
          context->FindTransitionLabel(place.label, FacingNodeLabelFlags(place.labelKind), points[k]);
      sizes[k].push_back(label ? ParseTreeLabelSize{label->width, label->height} : ParseTreeLabelSize{});
    }
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  float pixelsPerUnit = 0;
  int32_t labelPoints = points.back();
  if (relayout || m_nFramedLayout < 0 || doc->m_nSceneLayout == 0) {
    // Cleared before KeepNoticeRoom, because SetNoticeText answers with the reserved place
    // whenever one is set and would hand back the previous layout's.
    m_noticePlace = QRect();
    ParseTreePicture picture = DrawParseTree(m_plan, points, sizes, room);
    // Whether a notice is needed is known only after a first drawing. If that one hides labels,
    // room is set aside for the notice and the tree is drawn again in what remains. The second
    // count may differ; the number shown comes from DrawScene's own count.
    if (picture.hidden > 0) {
      KeepNoticeRoom(room, picture.hidden);
      picture = DrawParseTree(m_plan, points, sizes, room);
    }
    // A picture without a radius, or with a different number of places, isn't put into the scene:
    // node positions and camera stay as they were.
    if (picture.radius <= 0 || picture.x.size() != m_plan.places.size()) return;
    // Finds the label sizes measured at the point size the picture chose, falling back to the last
    // row if none matches.
    const auto labelsOf = [&](const ParseTreePicture& p) -> const std::vector<ParseTreeLabelSize>& {
      for (size_t k = 0; k < points.size(); ++k)
        if (points[k] == p.points) return sizes[k];
      return sizes.back();
    };
    // Squeezed between the texts over it so that its arrows are lost, the
    // tree takes the whole window: the texts give way, the notice goes
    // where the picture leaves room for it.
    bool giveWay = false;
    if (room.top + room.bottom > 0 &&
        ParseTreeArrowsSeen(m_plan, picture, labelsOf(picture)) < kParseTreeArrowSeen - 1) {
      // Just the size and edge are copied; the bands and obstacles of the overlay texts are left
      // out, which opens the whole window to the tree.
      ParseTreeRoom open;
      open.width = room.width;
      open.height = room.height;
      open.edge = room.edge;
      ParseTreePicture whole = DrawParseTree(m_plan, points, sizes, open);
      QRect notice;
      if (whole.hidden > 0 && whole.x.size() == m_plan.places.size()) {
        notice = FreeNoticePlace(whole, labelsOf(whole), whole.hidden);
        // The labels keep off it; the spheres stand where they stood.
        if (!notice.isEmpty()) {
          open.obstacles.push_back({notice.left(), notice.top(), notice.right() + 1, notice.bottom() + 1});
          whole = DrawParseTree(m_plan, points, sizes, open);
        }
      }
      // The open picture replaces the first one under three conditions: it is complete, its hidden
      // labels (if any) have a free spot for the notice, and it scores strictly higher for visible
      // arrows. On a tie the overlay texts keep their place.
      if (whole.radius > 0 && whole.x.size() == m_plan.places.size() && (whole.hidden == 0 || !notice.isEmpty()) &&
          ParseTreeArrowsSeen(m_plan, whole, labelsOf(whole)) > ParseTreeArrowsSeen(m_plan, picture, labelsOf(picture))) {
        picture = std::move(whole);
        room = open;
        m_noticePlace = notice;
        giveWay = true;
      }
    }
    // RoomOf measures the overlays as if they did not give way, so setting this flag doesn't alter
    // the room DrawScene compares and causes no new framing.
    context->m_bOverlaysGiveWay = giveWay;
    m_picture = picture;
    // The picture's pixels as scene units about the middle of the window,
    // so that the tree turns about its own middle.
    pixelsPerUnit = picture.radius / kParseTreeNodeRadius;
    std::vector<float> x, y;
    for (size_t i = 0; i < picture.x.size(); ++i) {
      // Pixels count downwards and scene units upwards, hence the swapped subtraction for y. In an
      // 800 by 600 window at 40 pixels a unit, the pixel (600, 100) becomes x = (600 - 400) / 40 =
      // 5 and y = (300 - 100) / 40 = 5.
      x.push_back((picture.x[i] - W / 2) / pixelsPerUnit);
      y.push_back((H / 2 - picture.y[i]) / pixelsPerUnit);
    }
    // Must be set before PlaceScene, because ShapeTreeEdge derives the arrows' thickness from it.
    m_fPixelsPerUnit = pixelsPerUnit;
    PlaceScene(x, y);
    labelPoints = picture.points;
    // The labels the picture has room for, where it made room for them.
    scene->m_nodeLabelOrder.clear();
    for (const int32_t place : picture.order)
      if (picture.shown[static_cast<size_t>(place)]) scene->m_nodeLabelOrder.push_back(place);
    // QRect's right() and bottom() name the last pixel inside, while obstacles end one past it,
    // hence the + 1: a notice at x = 2 and 100 wide has right() 101 and an obstacle edge of 102.
    scene->m_nodeLabelObstacles.clear();
    if (!m_noticePlace.isEmpty())
      scene->m_nodeLabelObstacles.push_back({m_noticePlace.left(), m_noticePlace.top(), m_noticePlace.right() + 1,
                                             m_noticePlace.bottom() + 1});
    // Raising the document's number tells other views of this scene that the nodes have moved:
    // their DrawScene finds its own number out of date and fits the camera without a new layout.
    m_nFramedLayout = ++doc->m_nSceneLayout;
  } else {
    // Another window's layout: shown whole as it stands, off the notice.
    m_noticePlace = QRect();
    context->m_bOverlaysGiveWay = false;
    if (m_nHiddenShown > 0) KeepNoticeRoom(room, m_nHiddenShown);
    // The first node seeds the bounds, so a tree lying wholly on one side of the origin isn't
    // stretched to include 0.
    float lowX = 0, highX = 0, lowY = 0, highY = 0, widest = 0, tallest = 0;
    for (int32_t i = 0; i < scene->GetNodeCount(); ++i) {
      const float* p = scene->GetNode(i)->m_afShape;
      lowX = i ? std::min(lowX, p[0]) : p[0];
      highX = i ? std::max(highX, p[0]) : p[0];
      lowY = i ? std::min(lowY, p[1]) : p[1];
      highY = i ? std::max(highY, p[1]) : p[1];
    }
    for (const ParseTreeLabelSize& l : sizes.back()) {
      widest = std::max(widest, float(l.width));
      tallest = std::max(tallest, float(l.height));
    }
    // The pixels left for node centres, after the edges, the text bands and half a label on each
    // side. With W = 800, an edge of 10 and a widest label of 60, 720 remain; a tree 9 units wide
    // then gets 80 pixels a unit, unless the height allows less. The 1e-3 keeps a single node or a
    // straight row from dividing by zero.
    const float across = W - 2.0f * room.edge - widest, up = H - 2.0f * room.edge - room.top - room.bottom - tallest;
    pixelsPerUnit = std::min(across / std::max(highX - lowX, 1e-3f), up / std::max(highY - lowY, 1e-3f));
    // Leaves before m_nFramedLayout is updated, so the next draw tries again.
    if (pixelsPerUnit <= 0) return;
    // The scene's middle at the room's middle.
    const float cx = (lowX + highX) / 2, cy = (lowY + highY) / 2 - (room.top - room.bottom) / 2.0f / pixelsPerUnit;
    // Takes over the document's number without raising it; raising it would make the views frame
    // in answer to each other without end.
    m_nFramedLayout = doc->m_nSceneLayout;
    m_picture = ParseTreePicture();
    SetCamera(pixelsPerUnit, cx, cy, height, std::max({highX - lowX, highY - lowY, 1.0f}));
    scene->m_nNodeLabelPoints = labelPoints;
    scene->ApplyCamera();
    context->m_bFullUpdate = true;
    return;
  }
  // The farthest coordinate from the origin, and at least 1; SetCamera sets its distance by it.
  float extent = 1;
  for (int32_t i = 0; i < scene->GetNodeCount(); ++i) {
    const float* p = scene->GetNode(i)->m_afShape;
    extent = std::max({extent, std::fabs(p[0]), std::fabs(p[1])});
  }
  SetCamera(pixelsPerUnit, 0, 0, height, extent);
  scene->m_nNodeLabelPoints = labelPoints;
  scene->ApplyCamera();
  context->m_bFullUpdate = true;
}

// Puts the point (cx, cy) on the camera's axis and picks the lens so that a unit at that distance
// covers pixelsPerUnit pixels of the height.
void CParseTreeView::SetCamera(float pixelsPerUnit, float cx, float cy, int32_t height, float extent) {
  CD3DFsm* scene = GetScene();
  // Seen from far off through a narrow lens, so that turning the tree,
  // even all the way round, hardly enlarges its near side: every node
  // stays in the window at every angle.
  const float distance = std::max(40.0f, 200.0f * extent);
  scene->m_matView = CMatrix4::Translation(-cx, -cy, distance);
  // For 40 pixels a unit, an extent of 5 and a height of 800, the distance is 1000 and the lens 2
  // * 40 * 1000 / 800 = 100. A node turned 5 units nearer is then magnified by 1000 / 995, about
  // half a percent.
  const float lens = 2.0f * pixelsPerUnit * distance / static_cast<float>(height);
  scene->m_matProjection.At(0, 0) = lens;
  scene->m_matProjection.At(1, 1) = lens;
}

// Ordered from longest to shortest. The callers rely on this: they take the first text that fits,
// and SetNoticeText treats the last as the one to use when none does.
std::array<QString, 3> CParseTreeView::NoticeTexts(int32_t hidden) {
  const QString count = hidden == 1 ? QStringLiteral("1 label hidden") : QStringLiteral("%1 labels hidden").arg(hidden);
  return {count + QStringLiteral(": point at a node to name it"), count, QStringLiteral("%1 hidden").arg(hidden)};
}

// Puts a fitting text into the notice and returns where it should stand, without moving it;
// ShowHiddenCount applies the geometry.
QRect CParseTreeView::SetNoticeText(int32_t hidden) {
  const std::array<QString, 3> texts = NoticeTexts(hidden);
  const int width = GLFace()->width(), height = GLFace()->height();
  // The top left corner where the texts over the picture leave it free,
  // else the bottom left corner above them; the longest text that fits.
  int bottom = 0, topLeft = width;
  if (const CD3DAppContext* context = OwnContext()) {
    GfxRect overlays[3];
    const int count = context->OverlayRects(overlays, nullptr, true);
    // The frame rate's line grows as rates are measured: kept clear of it
    // at its widest.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const auto advance = [&](const std::string& text) { return std::max(1, metrics.horizontalAdvance(TextFromBytes(text))); };
    const double growth =
        double(advance(CD3DAppContext::FrameRateText(999.99f, 99999999))) /
        advance(CD3DAppContext::FrameRateText(context->m_fFramesPerSecond, context->m_nTrianglesPerSecond));
    for (int i = 0; i < count; ++i) {
      if (overlays[i].top <= 0) {
        const int widest = int(std::ceil((overlays[i].right - overlays[i].left) * std::max(1.0, growth)));
        topLeft = std::min(topLeft, (width - widest + 1) / 2);
      } else {
        // Measured up from the window's lower edge to the highest of the bottom texts, so the
        // notice can stand above all of them.
        bottom = std::max(bottom, height - int(overlays[i].top));
      }
    }
  }
  if (!m_noticePlace.isEmpty()) {
    // Where the layout kept room for it, the text as long as that room.
    for (const QString& text : texts) {
      m_pNotice->setText(text);
      m_pNotice->adjustSize();
      // The shortest text is accepted even when it is wider than the reserved place.
      if (m_pNotice->width() <= m_noticePlace.width() || &text == &texts[2]) break;
    }
    return QRect(m_noticePlace.topLeft(), m_pNotice->size());
  }
  // Every text is tried in the top left corner before the bottom one is considered, so a short
  // text on top wins over a long one below. The 4 pixels are margins: the notice starts at x = 2.
  // With no text at the top both rooms are equal, and the top corner is taken even for a last text
  // that is too wide.
  for (const int room : {topLeft - 4, width - 4})
    for (const QString& text : texts) {
      m_pNotice->setText(text);
      m_pNotice->adjustSize();
      const QSize size = m_pNotice->size();
      if (size.width() > room && !(room == width - 4 && &text == &texts[2])) continue;
      if (room == topLeft - 4) return QRect(QPoint(2, 1), size);
      return QRect(QPoint(2, std::max(0, height - bottom - size.height() - 1)), size);
    }
  return m_pNotice->geometry();
}

void CParseTreeView::KeepNoticeRoom(ParseTreeRoom& room, int32_t hidden) {
  // The notice joins the band of the texts it stands in: the tree keeps
  // out of it as it keeps out of theirs.
  const QRect r = SetNoticeText(hidden);
  m_noticePlace = r;
  room.obstacles.push_back({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  // The half of the window the notice's centre is in decides which band grows. A notice at y = 1
  // and 16 tall has bottom() 16, so the tree starts at 17 or lower. An already deeper band is
  // kept.
  if (r.center().y() < room.height / 2) room.top = std::max(room.top, r.bottom() + 1);
  else room.bottom = std::max(room.bottom, room.height - r.top());
}

// Looks for a corner of the finished picture where the notice covers nothing of the tree. The
// longest text goes through all four corners before a shorter one is tried; an empty rectangle
// means that no text fits anywhere.
QRect CParseTreeView::FreeNoticePlace(const ParseTreePicture& picture, const std::vector<ParseTreeLabelSize>& labels,
                                      int32_t hidden) {
  const int width = GLFace()->width(), height = GLFace()->height();
  for (const QString& text : NoticeTexts(hidden)) {
    m_pNotice->setText(text);
    m_pNotice->adjustSize();
    const QSize size = m_pNotice->size();
    for (const QPoint at : {QPoint(2, 1), QPoint(width - size.width() - 2, 1), QPoint(2, height - size.height() - 1),
                            QPoint(width - size.width() - 2, height - size.height() - 1)}) {
      const QRect r(at, size);
      if (r.left() >= 0 && r.top() >= 0 && r.right() < width && r.bottom() < height &&
          ParseTreeBoxFree(m_plan, picture, labels, {r.left(), r.top(), r.right() + 1, r.bottom() + 1}))
        return r;
    }
  }
  return {};
}

void CParseTreeView::ShowHiddenCount(int32_t hidden) {
  // Called after every drawn picture, so an unchanged count with matching visibility returns at
  // once instead of measuring and placing the notice again.
  if (hidden == m_nHiddenShown && m_pNotice->isVisible() == (hidden > 0)) return;
  m_nHiddenShown = hidden;
  if (hidden <= 0) {
    m_pNotice->hide();
    return;
  }
  m_pNotice->setGeometry(SetNoticeText(hidden));
  m_pNotice->show();
  m_pNotice->raise();
}

// An overlay starting at or above the window's top edge widens the top band, any other the bottom
// band: in a 600-pixel window a text starting at 580 makes room.bottom 20. Each box is also kept
// as an obstacle.
ParseTreeRoom CParseTreeView::RoomOf(const CD3DAppContext& context, int32_t width, int32_t height) {
  // The window less the texts over its top and bottom.
  ParseTreeRoom room;
  room.width = width;
  room.height = height;
  GfxRect overlays[3];
  // As they stand when they do not give way.
  const int overlayCount = context.OverlayRects(overlays, nullptr, true);
  for (int i = 0; i < overlayCount; ++i) {
    if (overlays[i].top <= 0) room.top = std::max(room.top, overlays[i].bottom);
    else room.bottom = std::max(room.bottom, height - overlays[i].top);
    room.obstacles.push_back({overlays[i].left, overlays[i].top, overlays[i].right, overlays[i].bottom});
  }
  return room;
}

bool CParseTreeView::DrawScene() {
  CParseTreeDoc* doc = GetTreeDoc();
  CD3DAppContext* context = OwnContext();
  CD3DFsm* scene = GetScene();
  // Framing and counting are done only where the scene belongs to this view's own context;
  // otherwise the base class draws it as it is.
  const bool mine = doc && context && !m_plan.places.empty() && scene && scene->m_pContext == context;
  if (mine) {
    const int32_t w = context->m_nWindowWidth, h = context->m_nWindowHeight;
    const ParseTreeRoom room = RoomOf(*context, w, h);
    // The texts over the picture came or went: framed anew for its room;
    // another view laid the scene out: framed as it stands.
    if (room.width != m_framedRoom.width || room.height != m_framedRoom.height || room.top != m_framedRoom.top ||
        room.bottom != m_framedRoom.bottom)
      FrameTree(w, h);
    else if (m_nFramedLayout != doc->m_nSceneLayout)
      FrameTree(w, h, false);
  }
  const bool ok = CFsmView::DrawScene();
  if (ok && mine) {
    // Every node without its label in this picture is counted in the view.
    int32_t labelled = 0;
    for (const CD3DFsm::DrawnLabel& d : scene->m_drawnLabels) labelled += d.kind == 0;
    // Nodes with an empty label aren't counted as hidden: 12 nodes with a name and 9 node labels
    // drawn give a notice for 3.
    int32_t named = 0;
    for (int32_t i = 0; i < scene->GetNodeCount(); ++i) named += !scene->GetNode(i)->m_strLabel.empty();
    ShowHiddenCount(std::max(0, named - labelled));
  }
  return ok;
}

// The device is resized before the tree is framed for the new size.
bool CParseTreeView::ResizeDevice(int type, int32_t width, int32_t height) {
  const bool ok = CFsmView::ResizeDevice(type, width, height);
  FrameTree(width, height);
  // No real count is -1, so the next ShowHiddenCount can't take its early return and places the
  // notice for the new window size.
  m_nHiddenShown = -1;
  Redraw();
  return ok;
}

// Turns a scene index into its grammar node. A failed pick (-1), an index past the recorded limit
// and one past the scene's nodes all give null, so callers may pass a pick result unchecked.
const GramTreeNode* CParseTreeView::TreeNodeOf(int32_t sceneNode) const {
  if (sceneNode < 0 || sceneNode >= kParseTreeMaxRecorded || sceneNode >= m_nSceneNodes) return nullptr;
  return m_treeNodes[static_cast<size_t>(sceneNode)];
}

// An exact hit by the base class wins. Otherwise the node whose centre is nearest on screen is
// taken, up to and including 5 pixels away; at equal distance the later node wins. Nodes that
// can't be projected are passed over.
int32_t CParseTreeView::PickNode(int x, int y) {
  const int32_t hit = CFsmView::PickNode(x, y);
  CD3DFsm* scene = GetScene();
  if (hit >= 0 || !scene || !scene->m_pContext) return hit;
  // Spheres of a few pixels are hard to point at.
  constexpr double kNear = 5.0;
  int32_t best = -1;
  double bestDistance = kNear;
  for (int32_t n = 0; n < scene->GetNodeCount(); ++n) {
    const float* c = scene->GetNode(n)->m_afShape;
    int32_t sx = 0, sy = 0;
    float depth = 0;
    if (!scene->WorldToScreen(CVector4(c[0], c[1], c[2], 1), sx, sy, depth)) continue;
    const double d = std::hypot(sx + 0.5 - (x + 0.5), sy + 0.5 - (y + 0.5));
    if (d <= bestDistance) {
      best = n;
      bestDistance = d;
    }
  }
  return best;
}

// A miss also overwrites m_nHit, with -1, but leaves m_nHitKind as it was.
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

// Returns false, showing nothing, when the index has no recorded grammar node. TreeNodeHoverText
// decides through status whether the text also goes to the status bar; the tool tip stays for up
// to 5000 milliseconds.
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
      // A running animation draws the next picture by itself; a still one needs this redraw to
      // show the pick. The hit is dropped afterwards, whereas the middle button keeps its hit
      // until the release.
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
  // The node is the one under the pointer at the press, which ShowTreeMenu stored, even if the
  // pointer has moved since. Clearing it keeps a later release from showing it again.
  if (event->button() == Qt::RightButton && m_nInfoNode >= 0) {
    ShowNodeText(m_nInfoNode, event->globalPosition().toPoint());
    m_nInfoNode = -1;
  }
}

void CParseTreeView::OnSceneDoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  // The press before the double click has reset m_nHit, so the node is picked again before the
  // command is sent.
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
  // The view may be closed while the menu is up, so alive is tested before any member is used
  // again.
  bool alive = true;
  const unsigned chosen = TrackViewMenu(menu, m_nHit, global.x(), global.y(), alive);
  if (alive && chosen == 0) OnMenuDismissed();
}

// The cases mostly set the wanted state in m_bWasAnimating and m_nRotationMode; the code after the
// switch then makes the animation follow it. So a command that changes neither lets the animation
// go on as it was before the menu held it.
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
      // About a pose that reads (after a turn, or the wheel's far round).
      if (scene) scene->m_fFixedAngle = static_cast<float>(ReadablePose(scene->m_fFixedAngle));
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
      default:
        // A tree wobbles only by its own small swing: a full one would show
        // it edge-on and mirrored.
        StartWobble();
        if (scene) scene->m_fWobbleAmplitude = kTreeWobbleAmplitude;
        break;
    }
  } else {
    // StopAnimation comes first because FreezeReadable works on the clock value it holds. The
    // redraw comes last, so that the picture shows the corrected pose.
    StopAnimation();
    if (id == ID_TREE_MOVE_FREEZE) FreezeReadable();
    Invalidate();
    if (CD3DAppContext* context = OwnContext()) context->m_bFullUpdate = true;
    Redraw();
  }
  m_nHit = -1;
}

// Folds the angle into half a turn either way, keeps it up to 45 degrees from face-on and
// otherwise returns face-on. 370 degrees gives 10 and is kept; 200 gives -160 and becomes 0.
double CParseTreeView::ReadablePose(double angle) {
  const double folded = std::remainder(angle, 2 * std::numbers::pi);
  return std::fabs(folded) <= std::numbers::pi / 4 ? folded : 0.0;
}

void CParseTreeView::FreezeReadable() {
  CD3DFsm* scene = ShowScene();
  // The clock is held at the picture shown (StopAnimation).
  if (!scene || m_dClockHeld < 0) return;
  const double angle = scene->SceneAngle(m_dClockHeld);
  // The change that leads to the readable pose: at 200 degrees it is 0 - (-160) = 160, which
  // completes the turn to 360. It is 0 for a pose that already reads.
  const double shift = ReadablePose(angle) - std::remainder(angle, 2 * std::numbers::pi);
  if (shift == 0.0) return;
  if (scene->m_fWobblePeriod != 0.0f) {
    // A wobble swings about m_fFixedAngle, so moving that angle shifts the pose and leaves the
    // held clock alone.
    scene->m_fFixedAngle += static_cast<float>(shift);
  } else if (scene->m_fRotationSpeed != 0.0f) {
    // The moment of the turn that shows the pose.
    const double speed = scene->m_fRotationSpeed;
    double held = m_dClockHeld + shift / speed;
    // A negative clock means that nothing is held, so the time of one full turn is added, which
    // shows the same pose. One turn is enough, as the shift is at most half of one. At a speed of
    // 0.0005 a shift of -1 moves the clock back by 2000, and a full turn is about 12566.
    if (held < 0) held += 2 * std::numbers::pi / std::fabs(speed);
    m_dClockHeld = held;
  }
}
