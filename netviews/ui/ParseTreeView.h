// The parse-tree view: one grammar tree as slowly wobbling labelled spheres
// joined by straight arrows, with the node under the pointer named in the
// status pane and the tool tip, and a small animation menu on the
// background.  Several tree views share the parse-tree region in a grid.
#pragma once

#include <array>
#include <memory>

#include "netviews/ParseTreeLayout.h"
#include "netviews/ui/FsmView.h"
#include "shell/app/WindowArrangement.h"
#include "shell/app/WorkbenchApp.h"

class CD3DAppContext;
class CD3DTransition;
class CParseTreeDoc;
class GramTreeNode;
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
  // The tree node of a scene node (null past the first 1024).
  const GramTreeNode* TreeNodeOf(int32_t sceneNode) const;
  // The text for the pointer at a client point: the status pane (when
  // `status`) and the tool tip show it.  Empty on no node.
  std::string HoverTextAt(int x, int y, bool& status);
  int32_t SceneNodeCount() const { return m_nSceneNodes; }
  const ParseTreePlan& Plan() const { return m_plan; }

  void OnTreeCommand(unsigned id);
  // The background menu at a client point; on a node its text instead.
  void ShowTreeMenu(int x, int y);

  void OnSceneMousePress(QMouseEvent* event) override;
  void OnSceneMouseMove(QMouseEvent* event) override;
  void OnSceneMouseRelease(QMouseEvent* event) override;
  void OnSceneDoubleClick(QMouseEvent* event) override;
  // The device follows the window; the tree is framed anew (FrameTree).
  bool ResizeDevice(int type, int32_t width, int32_t height) override;
  // The tree filling a face of width x height: the largest label size at
  // which every label stands on its node inside and apart from the others
  // (else the least size, and the tree's shape filling the face), the
  // camera, and the scene stretched across to the face (with `restretch`;
  // else its stretch is kept).
  void FrameTree(int32_t width, int32_t height, bool restretch = true);

 protected:
  // Framed anew first when another view stretched the scene since.
  bool DrawScene() override;

 private:
  void TileTreeViews();
  // The scene's nodes at the plan's places stretched across, their arrows
  // made again.
  void StretchScene(float stretch);
  static ParseTreeRoom RoomOf(const CD3DAppContext& context, int32_t width, int32_t height);
  // The straight arrow of an edge between its nodes as they stand.
  bool ShapeTreeEdge(CD3DTransition& edge);

  ParseTreePlan m_plan;
  int32_t m_nInfoNode = -1;        // a right-click's node, told at the release
  float m_fFramedStretch = 0.0f;  // the scene's stretch this view was framed for
  ParseTreeRoom m_framedRoom;      // and the room it was framed in
  int32_t m_nSceneNodes = 0;
  std::array<const GramTreeNode*, kParseTreeMaxRecorded> m_treeNodes{};
};
