/*
 * Draws the complete parses of a forest as panels side by side, names the nodes where there is
 * room, and opens a parse on a double click. LayoutTrees turns the trees into line and node
 * markers in content coordinates; painting, label placing and pointer hits all read those markers
 * and account for the scroll bars' values. The node markers, counted without the lines, share
 * their index with m_nodeNames, m_nodeIsLeaf and m_nodePanel, so the four must be filled together.
 * A paint places the names, finds room for a note where some were left out, then places the names
 * again around the notes.
 */
#include "netviews/ui/ParseForestView.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <array>

#include "engine/GramTreeNode.h"
#include "grammar/AtnDoc.h"
#include "grammar/ParseForestDoc.h"
#include "netviews/ParseTreeLayout.h"
#include "platform/qt/QtMdiFrame.h"
#include "platform/qt/QtText.h"
#include "util/Messages.h"
#include "util/ui/Drawing.h"

namespace {

constexpr int kArialPitchAndFamily = kVariablePitch | kFamilySwiss;  // 0x22
constexpr DrawColor kClientColor = MakeDrawColor(0, 100, 0);
constexpr DrawColor kTitleColor = MakeDrawColor(128, 196, 0);
constexpr DrawColor kLineColor = MakeDrawColor(100, 100, 255);
constexpr DrawColor kNodeColor = MakeDrawColor(255, 0, 0);
constexpr DrawColor kNodeLabelColor = MakeDrawColor(235, 235, 200);
constexpr DrawColor kNoteBackingColor = MakeDrawColor(0, 40, 0);
constexpr int kNodeLabelSize = 8;  // the least size a reader takes in at a glance

}  // namespace

CParseForestView::CParseForestView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("ParseForestView"));
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The pointer names the node it is on.
  viewport()->setMouseTracking(true);
}

// The view leaves the list first, so OnViewClosed runs with this view no longer in it.
CParseForestView::~CParseForestView() {
  theApp.m_ParseForestViews.Remove(this);
  theApp.OnViewClosed(ArrangeKind::parseForest);
}

std::unique_ptr<CView> CParseForestView::Create(CDocument*) { return std::make_unique<CParseForestView>(); }

// Null without a document or with one of another class; callers test for it or rely on ParseCount.
CParseForestDoc* CParseForestView::GetForestDoc() const { return dynamic_cast<CParseForestDoc*>(GetDocument()); }

// 0 without a document, so a count above 0 also tells paintEvent that there is a document to read.
int CParseForestView::ParseCount() const {
  const CParseForestDoc* doc = GetForestDoc();
  return doc ? doc->GetCompleteCount() : 0;
}

void CParseForestView::OnInitialUpdate() {
  LayoutRect region;
  theApp.ArrangeWindows(this, &region);
  theApp.m_ParseForestViews.Add(this);
  SetStatusBarText("Double Click on a ParseTree to open it.");
  if (const CParseForestDoc* doc = GetForestDoc()) {
    m_nPageWidth = doc->m_nPageWidth;
    m_nPageHeight = doc->m_nPageHeight;
  }
  UpdateScrollSizes();
  // The forests share their strip, this one among them.
  if (region.right > region.left && region.bottom > region.top) theApp.PlaceParseForestFrames();
  LayoutTrees();
  CView::OnInitialUpdate();
}

// Refreshes the scroll ranges and the picture only; the markers stay as LayoutTrees left them.
void CParseForestView::OnUpdate(CView*, intptr_t, CObject*) {
  UpdateScrollSizes();
  viewport()->update();
}

// The document gets the size before UpdateScrollSizes runs, because the scroll height is read from
// the document's cell height and not from m_nPageHeight.
void CParseForestView::SetCellSize(int32_t width, int32_t height) {
  if (auto* doc = GetForestDoc()) doc->SetCellSize(width, height);
  m_nPageWidth = width;
  m_nPageHeight = height;
  UpdateScrollSizes();
}

// Measures the first tree in a vector of its own, so it works before LayoutTrees has run and
// leaves m_markers alone.
LayoutSize CParseForestView::UsefulFrameSize() const {
  // The first parse's picture: its markers as laid out, or as they will be.
  std::vector<ForestMarker> first;
  const CParseForestDoc* doc = GetForestDoc();
  if (doc && ParseCount() > 0 && !doc->m_forestDat.m_trees.empty() && doc->m_forestDat.m_trees[0])
    LayoutForestTree(*doc->m_forestDat.m_trees[0], kForestMargin, first);
  // The width starts at the first panel's right edge, so a narrow tree or none still gives a whole
  // panel.
  int32_t right = kForestMargin + kForestPanelWidth, bottom = 0;
  for (const ForestMarker& m : first) {
    // A line's second end counts as well as its first; for a node x2 and y2 are left out.
    right = std::max({right, m.x1 + m.radius, m.kind == ForestMarker::line ? m.x2 : 0});
    bottom = std::max({bottom, m.y1 + m.radius, m.kind == ForestMarker::line ? m.y2 : 0});
  }
  // The panel ends 5 pixels above the client's bottom; without a tree the
  // title alone.
  const int32_t pictureHeight = bottom > 0 ? bottom + 6 : 40;
  // The offset's x is taken as the border at both sides and at the bottom, its y as the one at the
  // top: hence 2 * dx in the width and dx + dy in the height.
  const QPoint inset = FrameContentOffset(this);
  const int32_t dx = inset.x(), dy = inset.y();
  const int32_t edge = 2 * frameWidth();
  return {right + 5 + edge + 2 * dx, pictureHeight + horizontalScrollBar()->sizeHint().height() + edge + dx + dy};
}

// Three parses add two pitches to the width of one; an empty forest adds none and keeps the width
// of a single panel.
int32_t CParseForestView::WholeFrameWidth() const {
  // Every panel beside the first, and the vertical scroll bar that the
  // cell-high scroll size shows.
  return UsefulFrameSize().width + kForestPanelPitch * std::max(0, ParseCount() - 1) +
         verticalScrollBar()->sizeHint().width();
}

// A bar's range is what the client cannot show: content 1000 wide in a client of 600 scrolls from
// 0 to 400, and content that fits gives 0. It depends on the viewport, the parse count and the
// cell height, so it is set again when one of these may have changed.
void CParseForestView::UpdateScrollSizes() {
  const CParseForestDoc* doc = GetForestDoc();
  const int totalWidth = ForestTotalWidth(ParseCount());
  const int totalHeight = doc ? doc->m_nCellHeight : 0;
  const QSize client = viewport()->size();
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, totalWidth - client.width()));
  h->setPageStep(std::max(1, client.width()));
  h->setSingleStep(std::max(1, m_nPageWidth / 10));
  QScrollBar* v = verticalScrollBar();
  v->setRange(0, std::max(0, totalHeight - client.height()));
  v->setPageStep(std::max(1, client.height()));
  v->setSingleStep(25);
}

// Rebuilds the markers and the three node lists from nothing. Trees are added panel by panel,
// which PlaceNodeLabels relies on when it starts afresh at each change of panel.
void CParseForestView::LayoutTrees() {
  m_markers.clear();
  m_nodeNames.clear();
  m_nodeIsLeaf.clear();
  m_nodePanel.clear();
  const CParseForestDoc* doc = GetForestDoc();
  if (!doc) return;
  const CParseForestDat& dat = doc->m_forestDat;
  for (int i = 0; i < ParseCount(); ++i) {
    // A missing tree ends the layout: the panels before it keep their markers, those after it get
    // none.
    const GramTreeNode* tree = static_cast<size_t>(i) < dat.m_trees.size() ? dat.m_trees[static_cast<size_t>(i)].get() : nullptr;
    if (!tree) {
      PrGetch("Sorry, unable to InitObjectsInScene() for GramTree");
      break;
    }
    const ForestLayoutResult result = LayoutForestTree(*tree, kForestMargin + kForestPanelPitch * i, m_markers);
    std::vector<const GramTreeNode*> nodes;
    // The nodes must come in the order in which LayoutForestTree adds its node markers, since
    // names and markers are matched by index alone.
    ForestNodesInOrder(*tree, nodes);
    const CAtnDoc* grammar = doc->GetGrammarDoc();
    for (const GramTreeNode* node : nodes) {
      m_nodeNames.push_back(TreeNodeName(*node, grammar));
      m_nodeIsLeaf.push_back(node->m_children.empty());
      m_nodePanel.push_back(i);
    }
    if (result.levelTooHigh) PrGetch("Level too high in PreCreate2DParseTreeObjectsByRecursion()");
    if (result.zeroDepth) PrGetch("Zero division threat: please exit and report to Orvenda");
  }
}

int CParseForestView::ParseAt(int x) const { return ForestParseAt(x, horizontalScrollBar()->value(), ParseCount()); }

// Takes the index straight from ParseAt, so one outside the parses is turned down here. False also
// when there is no document or grammar, or when the grammar does not show the tree.
bool CParseForestView::OpenParseTree(int n) {
  CParseForestDoc* doc = GetForestDoc();
  if (!doc || n < 0 || n >= ParseCount()) return false;
  // The grammar that parsed, never whichever grammar was read last.
  CAtnDoc* grammar = doc->GetGrammarDoc();
  return grammar && grammar->ShowParseTree(doc, "", n);
}

void CParseForestView::paintEvent(QPaintEvent*) {
  QPainter dc(viewport());
  FillClientArea(dc, kClientColor);
  const int count = ParseCount();
  if (count == 0) {
    // Smaller in a narrow window, so that the text stays whole.
    const char* title = "No Parse survived";
    // The title shrinks from 20 a point at a time until it fits, but not below 8; at 8 it is drawn
    // even if it is too wide. The 14 pixels are the 10 before the text and 4 after it.
    int size = 20;
    const int room = viewport()->width() - 14;
    while (size > 8 && GetTextWidthInFont(dc, title, "Arial", kArialPitchAndFamily, size, nullptr) > room) --size;
    TextOutFont(dc, 10, 1, kTitleColor, title, "Arial", kArialPitchAndFamily, size);
    return;
  }
  const CParseForestDoc* doc = GetForestDoc();
  const CParseForestDat& dat = doc->m_forestDat;
  // From here on everything is drawn in content coordinates, the ones the markers use. The
  // background was filled before this, as it belongs to the window and does not scroll.
  dc.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  // The window's lower edge in content coordinates: 400 high and scrolled by 50 gives 450, and the
  // panels then end at 445. They reach to the bottom of what is in sight, whatever the tree's
  // height.
  const int bottom = viewport()->height() + verticalScrollBar()->value();
  for (int i = 0; i < count; ++i) {
    const int left = kForestMargin + kForestPanelPitch * i, top = 5;
    const int32_t way = dat.m_complete[static_cast<size_t>(i)];
    // The way index is checked before GetWay is called with it; a panel without a valid way or
    // tree is painted as empty, with probability 0.
    const bool empty = way < 0 || way >= dat.GetWayCount() || static_cast<size_t>(i) >= dat.m_trees.size() ||
                       !dat.m_trees[static_cast<size_t>(i)];
    const ForestPanelText text = PanelTextFor(empty, empty ? 0.0f : dat.GetWay(way).m_fProbability);
    FillRectBetween(dc, left, top, left + kForestPanelWidth, bottom - 5, text.panelColor);
    TextOutFont(dc, left + 10, top + 10, text.textColor, text.text, "Arial", kArialPitchAndFamily, text.pointSize);
  }
  // All lines go before the nodes, so that the circles cover the line ends.
  for (const ForestMarker& m : m_markers)
    if (m.kind == ForestMarker::line) DrawLine(dc, m.x1, m.y1, m.x2, m.y2, m.penWidth, kLineColor);
  for (const ForestMarker& m : m_markers)
    if (m.kind == ForestMarker::node) FillCircle(dc, m.x1, m.y1, m.radius, kNodeColor);
  // Names first; where some are left out the panel's note takes a spot
  // clear of the tree and the names give way to it.
  std::vector<QRect> reserved(static_cast<size_t>(count));
  // In this first pass the reserved boxes are still empty and take no room; it only shows which
  // panels cannot hold all their names.
  m_labelPlaces = PlaceNodeLabels(dc, bottom, reserved);
  // Counts the names left out per panel from the current m_labelPlaces, so it is called again
  // after the second pass.
  const auto countHidden = [&] {
    std::vector<int> hidden(static_cast<size_t>(count), 0);
    for (const NodeLabelPlace& place : m_labelPlaces)
      if (!place.shown && place.panel >= 0) ++hidden[static_cast<size_t>(place.panel)];
    return hidden;
  };
  std::vector<int> hidden = countHidden();
  std::vector<HiddenNote> notes(static_cast<size_t>(count));
  bool anyNote = false;
  // Only the panels in sight look for a spot (a forest may hold many).
  const int seenLeft = horizontalScrollBar()->value(), seenRight = seenLeft + viewport()->width();
  for (int i = 0; i < count; ++i) {
    const int panelLeft = kForestMargin + kForestPanelPitch * i;
    if (hidden[static_cast<size_t>(i)] == 0 || panelLeft + kForestPanelWidth < seenLeft || panelLeft > seenRight)
      continue;
    std::vector<QRect> names;
    for (const NodeLabelPlace& place : m_labelPlaces)
      if (place.shown && place.panel == i) names.push_back(place.rect);
    HiddenNote& note = notes[static_cast<size_t>(i)];
    // Every node of the panel, the most names that can be left out. The note itself takes room, so
    // the second pass may hide more than the first: with 12 nodes, 3 hidden may become 4, and a
    // box measured for 12 still holds the text.
    const int nodes = static_cast<int>(std::count(m_nodePanel.begin(), m_nodePanel.end(), i));
    if (!FindNoteSpot(dc, i, bottom, nodes, names, note)) {
      // No clear room: the short note stands on a backing over the tree,
      // so that a name left out is never left unsaid.
      DrawTextSize size{};
      GetTextWidthInFont(dc, HiddenNoteShortText(nodes), "Arial", kArialPitchAndFamily, kNodeLabelSize, &size);
      const int below = PanelTextBox(dc, i).bottom() + 2;
      // Near the panel's lower left corner, but in a low window pushed down so that it stays under
      // the panel's text.
      note.rect = QRect(panelLeft + 3, std::max(below, bottom - 5 - 3 - size.cy), size.cx, size.cy);
      note.lines = {HiddenNoteShortText(nodes)};
      note.brief = true;
      note.clear = false;
    }
    note.panel = i;
    // A note with a backing reserves the backing's margin too, the same 2 and 1 pixels that are
    // filled around it below.
    reserved[static_cast<size_t>(i)] = note.clear ? note.rect : note.rect.adjusted(-2, -1, 2, 1);
    anyNote = true;
  }
  if (anyNote) {
    // The names are placed anew with the notes' boxes taken, so a name that stood there moves to
    // another side or drops out. The counts must follow, because the notes print them.
    m_labelPlaces = PlaceNodeLabels(dc, bottom, reserved);
    hidden = countHidden();
  }
  for (const NodeLabelPlace& place : m_labelPlaces)
    if (place.shown)
      TextOutFont(dc, place.at.x(), place.at.y(), kNodeLabelColor, m_nodeNames[place.node], "Arial",
                  kArialPitchAndFamily, kNodeLabelSize);
  m_hiddenNotes.clear();
  for (int i = 0; i < count; ++i) {
    HiddenNote note = notes[static_cast<size_t>(i)];
    note.hidden = hidden[static_cast<size_t>(i)];
    // A panel whose names all found a place in the second pass needs no note after all.
    if (note.panel < 0 || note.hidden == 0) continue;
    // The box was measured for the most names the panel can leave out; the
    // note says how many it did.
    note.lines.front() = note.brief ? HiddenNoteShortText(note.hidden) : HiddenNoteText(note.hidden);
    if (!note.clear)
      FillRectBetween(dc, note.rect.left() - 2, note.rect.top() - 1, note.rect.right() + 2, note.rect.bottom() + 1,
                      kNoteBackingColor);
    int width = 0, y = note.rect.top();
    for (const std::string& line : note.lines) {
      DrawTextSize size{};
      GetTextWidthInFont(dc, line, "Arial", kArialPitchAndFamily, kNodeLabelSize, &size);
      TextOutFont(dc, note.rect.left(), y, kNodeLabelColor, line, "Arial", kArialPitchAndFamily, kNodeLabelSize);
      width = std::max(width, size.cx);
      y += size.cy;
    }
    // The kept box is cut to the lines really drawn, which may be narrower than the one measured
    // for the most names. It stays in content coordinates.
    note.rect = QRect(note.rect.left(), note.rect.top(), width, y - note.rect.top());
    m_hiddenNotes.push_back(note);
  }
}

std::string CParseForestView::HiddenNoteText(int hidden) {
  return std::to_string(hidden) + (hidden == 1 ? " name left out" : " names left out");
}

std::string CParseForestView::HiddenNoteShortText(int hidden) { return std::to_string(hidden) + " hidden"; }

namespace {

// Whether the segment a-b passes through the box (clipped against it).
bool SegmentCrossesBox(QPointF a, QPointF b, const QRectF& box) {
  // t0 to t1 is the part of the segment still inside, as fractions of its length; each of the four
  // edges cuts it. From (0,5) to (10,5) against a box with x from 4 to 6 and y from 0 to 10, the
  // left edge raises t0 to 0.4 and the right edge lowers t1 to 0.6, so it crosses. Touching an
  // edge counts as crossing.
  double t0 = 0, t1 = 1;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge: the segment is wholly on one side of it, and dividing by p would
    // fail.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

// The square around the circle, centre pixel included: radius 4 at x 20 covers 16 to 24, 9 pixels.
// A box near a circle's corner therefore counts as hitting it.
QRect NodeBox(const ForestMarker& m) { return {m.x1 - m.radius, m.y1 - m.radius, 2 * m.radius + 1, 2 * m.radius + 1}; }

}  // namespace

// True when the box meets no line and no node other than the one numbered `except`. Names and
// panel texts are not looked at; the callers check those themselves.
bool CParseForestView::ClearOfTree(const QRect& box, size_t except) const {
  // Half a pixel of room around the box: a line's pixels are its points
  // rounded.
  const QRectF area(box.left() - 0.5, box.top() - 0.5, box.width() + 1.0, box.height() + 1.0);
  size_t k = 0;
  for (const ForestMarker& m : m_markers) {
    if (m.kind == ForestMarker::node) {
      // The count must go up for every node, the excepted one too, or the later nodes would get
      // wrong numbers.
      if (k++ != except && box.intersects(NodeBox(m))) return false;
    } else if (SegmentCrossesBox(QPointF(m.x1 + 0.5, m.y1 + 0.5), QPointF(m.x2 + 0.5, m.y2 + 0.5), area)) {
      return false;
    }
  }
  return true;
}

// The place and the font must follow paintEvent, which draws the text 10 pixels in from the
// panel's corner; names and notes keep clear of this box. It reads the document unchecked, so
// callers need one that has this panel.
QRect CParseForestView::PanelTextBox(const QPainter& dc, int panel) const {
  const CParseForestDat& dat = GetForestDoc()->m_forestDat;
  const int32_t way = dat.m_complete[static_cast<size_t>(panel)];
  const bool empty = way < 0 || way >= dat.GetWayCount();
  const ForestPanelText text = PanelTextFor(empty, empty ? 0.0f : dat.GetWay(way).m_fProbability);
  DrawTextSize size{};
  GetTextWidthInFont(dc, text.text, "Arial", kArialPitchAndFamily, text.pointSize, &size);
  return {kForestMargin + kForestPanelPitch * panel + 10, 5 + 10, size.cx, size.cy};
}

// Tries the three forms of the note from longest to shortest and takes the first spot clear of the
// tree, the panel's text and the names. Failing that it settles for the spot over the fewest
// names, which then give way in the second pass. False when no form has a spot clear of the tree
// and the panel's text.
bool CParseForestView::FindNoteSpot(const QPainter& dc, int panel, int bottom, int most,
                                    const std::vector<QRect>& names, HiddenNote& note) const {
  // The whole note, then its first line, then its short form; each in the
  // panel's corners first, then anywhere from the bottom up.
  const std::vector<std::string> forms[3] = {
      {HiddenNoteText(most), "(point at a node)"}, {HiddenNoteText(most)}, {HiddenNoteShortText(most)}};
  const int left = kForestMargin + kForestPanelPitch * panel;
  const QRect title = PanelTextBox(dc, panel);
  struct Spot {
    int form = -1;
    QRect rect;
    int names = 0;
  };
  Spot best;
  for (int f = 0; f < 3; ++f) {
    int width = 0, height = 0;
    for (const std::string& line : forms[f]) {
      DrawTextSize size{};
      GetTextWidthInFont(dc, line, "Arial", kArialPitchAndFamily, kNodeLabelSize, &size);
      width = std::max(width, size.cx);
      height += size.cy;
    }
    // The range of the note's top left corner, 3 pixels inside the panel on every side. A form
    // larger than the panel leaves an empty range and is passed over.
    const int x0 = left + 3, x1 = left + kForestPanelWidth - 3 - width, y0 = 5 + 3, y1 = bottom - 5 - 3 - height;
    if (x1 < x0 || y1 < y0) continue;
    // Lower left, lower right, upper right, upper left; the grid after them goes up from the
    // bottom in steps of 3 pixels.
    std::vector<QPoint> spots = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    for (int y = y1; y >= y0; y -= 3)
      for (int x = x0; x <= x1; x += 3) spots.emplace_back(x, y);
    for (const QPoint& at : spots) {
      const QRect rect(at, QSize(width, height));
      if (rect.intersects(title.adjusted(-2, -2, 2, 2)) || !ClearOfTree(rect)) continue;
      const int covered = static_cast<int>(
          std::count_if(names.begin(), names.end(), [&](const QRect& n) { return n.intersects(rect); }));
      // Only a spot over no name ends the search at once, so a short note that covers nothing wins
      // over a long one that covers a name.
      if (covered == 0) {
        note.rect = rect;
        note.lines = forms[f];
        note.brief = f == 2;
        return true;
      }
      // Failing a spot clear of names too, the one that takes fewest.
      if (best.form < 0 || covered < best.names) best = {f, rect, covered};
    }
  }
  if (best.form < 0) return false;
  note.rect = best.rect;
  note.lines = forms[best.form];
  note.brief = best.form == 2;
  return true;
}

// Goes through the nodes in marker order and gives each name the first free place of eight, so
// earlier names win over later ones. There is one entry per node, shown or not, which keeps the
// entries' order that of the node markers.
std::vector<CParseForestView::NodeLabelPlace> CParseForestView::PlaceNodeLabels(const QPainter& dc, int bottom,
                                                                                const std::vector<QRect>& reserved) const {
  // Each name beside its node, inside its panel; a name that would cover
  // the panel's text, another node, a line or a name already placed on
  // every side is left out (the pointer still names that node).
  std::vector<NodeLabelPlace> places;
  if (!GetForestDoc()) return places;
  std::vector<QRect> takenBoxes;
  size_t k = 0;
  for (const ForestMarker& m : m_markers) {
    if (m.kind != ForestMarker::node) continue;
    const size_t index = k++;
    if (index >= m_nodeNames.size()) break;
    const int panel = m_nodePanel[index];
    const int left = kForestMargin + kForestPanelPitch * panel;
    // Boxes are compared within one panel only, as a name cannot leave its panel. The index test
    // guards places.back(), since there is no entry before the first node.
    if (takenBoxes.empty() || (index > 0 && places.back().panel != panel)) {
      // A new panel: its text's box is taken, and its note's.
      takenBoxes.assign(1, PanelTextBox(dc, panel));
      if (static_cast<size_t>(panel) < reserved.size() && !reserved[static_cast<size_t>(panel)].isEmpty())
        takenBoxes.push_back(reserved[static_cast<size_t>(panel)]);
    }
    // The letters' box, a pixel around, from the text's top left.
    const QFontMetrics metrics(MakeHelperFont(dc, "Arial", kArialPitchAndFamily, kNodeLabelSize));
    // tightBoundingRect measures from the baseline, while the text is drawn from its top left, so
    // the ascent moves the box down. With ascent 9, letters at (1,-7) sized 20 by 7 become a box
    // at (0,1) sized 22 by 9.
    const QRect ink = metrics.tightBoundingRect(TextFromBytes(m_nodeNames[index]))
                          .translated(0, metrics.ascent())
                          .adjusted(-1, -1, 1, 1);
    // A leaf's name first below it, a phrase's first on its right (its lines
    // go down); then the other sides and corners.
    const int r = m.radius, cx = ink.width(), cy = ink.height();
    // The box starts on the first pixel beyond the circle. With radius 4 at x 100 the circle
    // covers 96 to 104; a box 20 wide takes 105 to 124 on the right and 76 to 95 on the left.
    const QPoint below(m.x1 - cx / 2, m.y1 + r + 1), above(m.x1 - cx / 2, m.y1 - r - cy),
        right(m.x1 + r + 1, m.y1 - cy / 2), leftSide(m.x1 - r - cx, m.y1 - cy / 2), upperRight(m.x1 + r + 1, m.y1 - cy),
        upperLeft(m.x1 - r - cx, m.y1 - cy), lowerRight(m.x1 + r + 1, m.y1 + 1), lowerLeft(m.x1 - r - cx, m.y1 + 1);
    const std::array<QPoint, 8> leafTries = {below, lowerRight, lowerLeft, right, leftSide, upperRight, upperLeft, above},
                                phraseTries = {right, upperRight, leftSide, upperLeft, above, lowerRight, lowerLeft, below};
    const std::array<QPoint, 8>& tries = m_nodeIsLeaf[index] ? leafTries : phraseTries;
    const QRect panelBox(left + 1, 5, kForestPanelWidth - 1, bottom - 10);
    // Starts as not shown, at the first choice; the loop changes that only when a place is free.
    NodeLabelPlace place{index, panel, QRect(tries[0], ink.size()), false, tries[0] - ink.topLeft()};
    for (const QPoint& corner : tries) {
      const QRect rect(corner, ink.size());
      bool free = panelBox.contains(rect);
      for (const QRect& taken : takenBoxes) free &= !taken.intersects(rect);
      if (free && ClearOfTree(rect, index)) {
        place.rect = rect;
        // The box's corner is not the text's origin: a box at (0,1) from the origin that is put at
        // (50,60) means drawing the text at (50,59).
        place.at = corner - ink.topLeft();
        place.shown = true;
        break;
      }
    }
    // A name left out takes no room from those after it.
    if (place.shown) takenBoxes.push_back(place.rect);
    places.push_back(place);
  }
  return places;
}

// The index of the nearest node within reach of the pointer, or -1. Client pixels are first moved
// by the scroll values into the markers' coordinates.
int CParseForestView::NodeAt(QPoint client) const {
  const QPoint at = client + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
  int best = -1, bestDistance = 0;
  size_t k = 0;
  for (const ForestMarker& m : m_markers) {
    if (m.kind != ForestMarker::node) continue;
    const int index = static_cast<int>(k++);
    const int distance = (m.x1 - at.x()) * (m.x1 - at.x()) + (m.y1 - at.y()) * (m.y1 - at.y());
    // Squares are compared, so no root is needed. Three pixels beyond the circle still count:
    // radius 4 reaches 7 pixels, a square of 49. Where nodes overlap the nearer one wins, and at
    // equal distance the first.
    if (distance <= (m.radius + 3) * (m.radius + 3) && (best < 0 || distance < bestDistance)) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

// Empty for the -1 of NodeAt, which makes mouseMoveEvent hide the tip.
std::string CParseForestView::NodeName(int node) const {
  return node >= 0 && static_cast<size_t>(node) < m_nodeNames.size() ? m_nodeNames[static_cast<size_t>(node)]
                                                                     : std::string();
}

void CParseForestView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const std::string name = NodeName(NodeAt(at));
  if (name.empty()) QToolTip::hideText();
  else QToolTip::showText(viewport()->mapToGlobal(at), TextFromBytes(name), viewport());
  QAbstractScrollArea::mouseMoveEvent(event);
}

void CParseForestView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollSizes();
}

// The parse follows from x alone, so a click at any height of a panel opens it; an index outside
// the parses is turned down by OpenParseTree.
void CParseForestView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  OpenParseTree(ParseAt(event->position().toPoint().x()));
}

void CParseForestView::ShowWindow(bool show) {
  CView::ShowWindow(show);
  setVisible(show);
}

// The picture is painted on the viewport, so that is the widget to update. This only queues a
// paint, while UpdateWindow has it done before it returns.
void CParseForestView::Invalidate() { viewport()->update(); }

void CParseForestView::UpdateWindow() { viewport()->repaint(); }

void CParseForestView::SetFocus() { setFocus(Qt::OtherFocusReason); }

// Hidden at once but deleted from the event loop, so that calls still running in the view can
// return first.
void CParseForestView::PostNcDestroy() {
  hide();
  deleteLater();
}
