// The parse-tree view: one grammar tree as slowly wobbling labelled spheres
// joined by straight arrows, with the node under the pointer named in the
// status pane and the tool tip, and a small animation menu on the
// background.  Several tree views share the parse-tree region in a grid.
#pragma once

#include <array>
#include <memory>

#include <QRect>
#include <QString>

#include "netviews/ParseTreeLayout.h"
#include "netviews/ui/FsmView.h"
#include "shell/app/WindowArrangement.h"
#include "shell/app/WorkbenchApp.h"

class CD3DAppContext;
class CD3DTransition;
class CParseTreeDoc;
class GramTreeNode;
class QLabel;
class QPoint;

class CParseTreeView : public CFsmView, public CArrangedView, public CListedView {
  Q_OBJECT
 public:
  // The animation commands of the background menu.
  enum : unsigned {
    ID_TREE_OPEN = 2000,
    ID_TREE_MOVE_FREEZE = 2008,
    ID_TREE_FAST = 2009,
    ID_TREE_SLOW = 2011,
    ID_TREE_WOBBLE = 2012,
    ID_TREE_PROPERTIES = 2015,
    ID_TREE_CANCEL = 2025,
  };
  // The tree's swing about its pose: small, so that its leaves read left
  // to right all the while.
  static constexpr float kTreeWobbleAmplitude = 0.02f;

  explicit CParseTreeView(QWidget* parent = nullptr);
  // Leaves m_ParseTreeViews.
  ~CParseTreeView() override;
  // Leaves m_ParseTreeViews as its frame goes (the widget ends later): a
  // tree that opens meanwhile is tiled without it.
  void PostNcDestroy() override;
  // The view factory of the parse-tree template.
  static std::unique_ptr<CView> Create(CDocument* doc);

  CParseTreeDoc* GetTreeDoc() const;

  // Tiles the tree views, joins them, makes the 3D part and the tree's
  // scene and starts the wobble.
  void OnInitialUpdate() override;
  ArrangeKind GetArrangeKind() const override { return ArrangeKind::parseTree; }
  void SetCellSize(int32_t width, int32_t height) override;

  // Background, the tree's nodes and arrows; false without a tree.
  bool InitObjectsInScene(CParseTreeDoc& doc);
  // Appends one scene node for a place of the layout.
  int32_t AddTreeNode(const ParseTreePlace& place);
  // Appends the arrow from scene node `from` to scene node `to`.
  bool AddTreeEdge(int32_t from, int32_t to);
  // The node's text (HoverTextAt) in the status pane (where it goes
  // there) and in a tool tip at the screen point; false on no node.
  bool ShowNodeText(int32_t sceneNode, const QPoint& global);
  // The scene node under the client point, kept as the view's hit.
  int32_t PickTreeNode(int x, int y);
  // The node drawn at the client point, else the one whose small sphere
  // is drawn nearest to it, a few pixels off at most.
  int32_t PickNode(int x, int y) override;
  // The tree node of a scene node (null past the first 1024).
  const GramTreeNode* TreeNodeOf(int32_t sceneNode) const;
  // The text for the pointer at a client point: the status pane (when
  // `status`) and the tool tip show it.  Empty on no node.
  std::string HoverTextAt(int x, int y, bool& status);
  int32_t SceneNodeCount() const { return m_nSceneNodes; }
  const ParseTreePlan& Plan() const { return m_plan; }

  void OnTreeCommand(unsigned id);
  // The pose a tree turned by `angle` is read in: the same pose (folded to
  // one turn) while it is at most an eighth of a turn off the front, else
  // the front (0).
  static double ReadablePose(double angle);
  // The background menu at a client point; on a node its text instead.
  void ShowTreeMenu(int x, int y);

  void OnSceneMousePress(QMouseEvent* event) override;
  void OnSceneMouseMove(QMouseEvent* event) override;
  void OnSceneMouseRelease(QMouseEvent* event) override;
  void OnSceneDoubleClick(QMouseEvent* event) override;
  // The device follows the window; the tree is framed anew (FrameTree).
  bool ResizeDevice(int type, int32_t width, int32_t height) override;
  // The tree filling a face of width x height as readably as it allows
  // (DrawParseTree): with `relayout` the scene's nodes placed so, about the
  // window's middle, and the camera; else the scene as another view laid
  // it out, shown whole.
  void FrameTree(int32_t width, int32_t height, bool relayout = true);
  // The picture the view laid out last (empty when it shows another
  // view's layout).
  const ParseTreePicture& Picture() const { return m_picture; }
  // The notice of the labels the last frame left out (hidden without).
  QLabel* HiddenNotice() const { return m_pNotice; }

 protected:
  // Framed anew first when another view stretched the scene since.
  bool DrawScene() override;

 private:
  void TileTreeViews();
  // A turn or swing frozen where the tree does not read is shown in its
  // readable pose instead; moving on goes on from there.  A pose the
  // wheel set stays.
  void FreezeReadable();
  // The scene's nodes at (x, y, 0), their arrows made again.
  void PlaceScene(const std::vector<float>& x, const std::vector<float>& y);
  // The camera far off on the z axis before (cx, cy), `pixelsPerUnit` at
  // the tree's depth; `extent` the tree's reach from its middle.
  void SetCamera(float pixelsPerUnit, float cx, float cy, int32_t height, float extent);
  // The notice's text for `hidden` labels left out, and its place in a
  // corner of the window.
  QRect SetNoticeText(int32_t hidden);
  void ShowHiddenCount(int32_t hidden);
  // The notice of `hidden` labels placed and the room's band at its side
  // of the window widened over it.
  void KeepNoticeRoom(ParseTreeRoom& room, int32_t hidden);
  // A corner of the window for the notice that keeps off the picture
  // (empty when none does), the notice's text set for it.
  QRect FreeNoticePlace(const ParseTreePicture& picture, const std::vector<ParseTreeLabelSize>& labels,
                        int32_t hidden);
  // The notice's texts for `hidden` labels, the longest first.
  static std::array<QString, 3> NoticeTexts(int32_t hidden);
  static ParseTreeRoom RoomOf(const CD3DAppContext& context, int32_t width, int32_t height);
  // The straight arrow of an edge between its nodes as they stand.
  bool ShapeTreeEdge(CD3DTransition& edge);

  ParseTreePlan m_plan;
  int32_t m_nInfoNode = -1;        // a right-click's node, told at the release
  int32_t m_nFramedLayout = -1;   // the scene's layout this view was framed for
  ParseTreeRoom m_framedRoom;      // and the room it was framed in
  ParseTreePicture m_picture;
  QLabel* m_pNotice = nullptr;     // owned by the 3D face
  int32_t m_nHiddenShown = -1;
  float m_fPixelsPerUnit = 0.0f;  // of the scene as this view laid it out
  QRect m_noticePlace;            // the room the layout kept for the notice
  int32_t m_nSceneNodes = 0;
  std::array<const GramTreeNode*, kParseTreeMaxRecorded> m_treeNodes{};
};
