// The parse-forest view: one 140-pixel panel per surviving parse with its
// probability and a small 2D drawing of its grammar tree, in a scroll area;
// a double click on a panel opens that tree in 3D through the grammar that
// made the forest.
#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <string>
#include <memory>
#include <vector>

#include "netviews/ForestLayout.h"
#include "platform/docview/View.h"
#include "shell/app/WindowArrangement.h"
#include "shell/app/WorkbenchApp.h"

class CParseForestDoc;

class CParseForestView : public QAbstractScrollArea, public CView, public CArrangedView, public CListedView {
  Q_OBJECT
 public:
  explicit CParseForestView(QWidget* parent = nullptr);
  // Leaves m_ParseForestViews.
  ~CParseForestView() override;
  // The view factory of the parse-forest template.
  static std::unique_ptr<CView> Create(CDocument* doc);

  CParseForestDoc* GetForestDoc() const;

  // Joins the forest views, places the frame, sets the scroll sizes and
  // lays every parse's tree out once.
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, intptr_t hint, CObject* pHint) override;
  ArrangeKind GetArrangeKind() const override { return ArrangeKind::parseForest; }
  void SetCellSize(int32_t width, int32_t height) override;
  // The frame that shows the first panel with its whole tree.
  LayoutSize UsefulFrameSize() const override;
  int32_t WholeFrameWidth() const override;

  // The parse whose panel holds the client x (-1 for none).
  int ParseAt(int x) const;
  // Opens parse n's tree (the double click); false when it is not opened.
  bool OpenParseTree(int n);
  const std::vector<ForestMarker>& Markers() const { return m_markers; }
  // The names of the node markers, in their order.
  const std::vector<std::string>& NodeNames() const { return m_nodeNames; }
  // Where the last paint put each node's name (content pixels: `rect` the
  // box of its letters with a pixel around, `at` the text's top left), and
  // whether it was drawn or left out for want of room.
  struct NodeLabelPlace {
    size_t node = 0;
    int panel = -1;
    QRect rect;
    bool shown = false;
    QPoint at;
  };
  const std::vector<NodeLabelPlace>& LabelPlaces() const { return m_labelPlaces; }
  // Where the last paint said how many of a panel's names it left out.
  // `clear`: the note crosses no node, line or name; otherwise the panel had
  // no such room and the short note stands on a backing over the tree.
  struct HiddenNote {
    int panel = -1;
    int hidden = 0;
    QRect rect;
    std::vector<std::string> lines;
    bool brief = false;  // the short form, "N hidden"
    bool clear = true;
  };
  const std::vector<HiddenNote>& HiddenNotes() const { return m_hiddenNotes; }
  static std::string HiddenNoteText(int hidden);
  static std::string HiddenNoteShortText(int hidden);
  // The node marker under the client point (-1 none) and a node's name.
  int NodeAt(QPoint client) const;
  std::string NodeName(int node) const;

  // Window hooks of the framework.
  void ShowWindow(bool show) override;
  void Invalidate() override;
  void UpdateWindow() override;
  void SetFocus() override;
  void PostNcDestroy() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  int ParseCount() const;
  void LayoutTrees();
  void UpdateScrollSizes();
  // `bottom`: the panels' bottom; `reserved`: per panel, a box no name may
  // cover (empty for none).
  std::vector<NodeLabelPlace> PlaceNodeLabels(const QPainter& dc, int bottom, const std::vector<QRect>& reserved) const;
  // A spot for the note of panel `panel`, as wide as `most` names left out
  // make it, that crosses no node, line or panel text, and no name where it
  // can; false where none exists.
  bool FindNoteSpot(const QPainter& dc, int panel, int bottom, int most, const std::vector<QRect>& names,
                    HiddenNote& note) const;
  QRect PanelTextBox(const QPainter& dc, int panel) const;
  // Whether the box keeps clear of every node and line (but `except`).
  bool ClearOfTree(const QRect& box, size_t except = static_cast<size_t>(-1)) const;

  std::vector<ForestMarker> m_markers;
  std::vector<std::string> m_nodeNames;
  std::vector<bool> m_nodeIsLeaf;
  std::vector<int> m_nodePanel;
  std::vector<NodeLabelPlace> m_labelPlaces;
  std::vector<HiddenNote> m_hiddenNotes;
  int m_nPageWidth = 0;
  int m_nPageHeight = 0;
};
