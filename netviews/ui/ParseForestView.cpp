#include "netviews/ui/ParseForestView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "engine/GramTreeNode.h"
#include "grammar/AtnDoc.h"
#include "grammar/ParseForestDoc.h"
#include "platform/qt/QtMdiFrame.h"
#include "util/Messages.h"
#include "util/ui/Drawing.h"

namespace {

constexpr int kArialPitchAndFamily = kVariablePitch | kFamilySwiss;  // 0x22
constexpr DrawColor kClientColor = MakeDrawColor(0, 100, 0);
constexpr DrawColor kTitleColor = MakeDrawColor(128, 196, 0);
constexpr DrawColor kLineColor = MakeDrawColor(100, 100, 255);
constexpr DrawColor kNodeColor = MakeDrawColor(255, 0, 0);

}  // namespace

CParseForestView::CParseForestView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("ParseForestView"));
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

CParseForestView::~CParseForestView() {
  theApp.m_ParseForestViews.Remove(this);
  theApp.OnViewClosed(ArrangeKind::parseForest);
}

std::unique_ptr<CView> CParseForestView::Create(CDocument*) { return std::make_unique<CParseForestView>(); }

CParseForestDoc* CParseForestView::GetForestDoc() const { return dynamic_cast<CParseForestDoc*>(GetDocument()); }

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

void CParseForestView::OnUpdate(CView*, intptr_t, CObject*) {
  UpdateScrollSizes();
  viewport()->update();
}

void CParseForestView::SetCellSize(int32_t width, int32_t height) {
  if (auto* doc = GetForestDoc()) doc->SetCellSize(width, height);
  m_nPageWidth = width;
  m_nPageHeight = height;
  UpdateScrollSizes();
}

LayoutSize CParseForestView::UsefulFrameSize() const {
  // The first parse's picture: its markers as laid out, or as they will be.
  std::vector<ForestMarker> first;
  const CParseForestDoc* doc = GetForestDoc();
  if (doc && ParseCount() > 0 && !doc->m_forestDat.m_trees.empty() && doc->m_forestDat.m_trees[0])
    LayoutForestTree(*doc->m_forestDat.m_trees[0], kForestMargin, first);
  int32_t right = kForestMargin + kForestPanelWidth, bottom = 0;
  for (const ForestMarker& m : first) {
    right = std::max({right, m.x1 + m.radius, m.kind == ForestMarker::line ? m.x2 : 0});
    bottom = std::max({bottom, m.y1 + m.radius, m.kind == ForestMarker::line ? m.y2 : 0});
  }
  // The panel ends 5 pixels above the client's bottom; without a tree the
  // title alone.
  const int32_t pictureHeight = bottom > 0 ? bottom + 6 : 40;
  const QPoint inset = FrameContentOffset(this);
  const int32_t dx = inset.x(), dy = inset.y();
  const int32_t edge = 2 * frameWidth();
  return {right + 5 + edge + 2 * dx, pictureHeight + horizontalScrollBar()->sizeHint().height() + edge + dx + dy};
}

int32_t CParseForestView::WholeFrameWidth() const {
  // Every panel beside the first, and the vertical scroll bar that the
  // cell-high scroll size shows.
  return UsefulFrameSize().width + kForestPanelPitch * std::max(0, ParseCount() - 1) +
         verticalScrollBar()->sizeHint().width();
}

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

void CParseForestView::LayoutTrees() {
  m_markers.clear();
  const CParseForestDoc* doc = GetForestDoc();
  if (!doc) return;
  const CParseForestDat& dat = doc->m_forestDat;
  for (int i = 0; i < ParseCount(); ++i) {
    const GramTreeNode* tree = static_cast<size_t>(i) < dat.m_trees.size() ? dat.m_trees[static_cast<size_t>(i)].get() : nullptr;
    if (!tree) {
      PrGetch("Sorry, unable to InitObjectsInScene() for GramTree");
      break;
    }
    const ForestLayoutResult result = LayoutForestTree(*tree, kForestMargin + kForestPanelPitch * i, m_markers);
    if (result.levelTooHigh) PrGetch("Level too high in PreCreate2DParseTreeObjectsByRecursion()");
    if (result.zeroDepth) PrGetch("Zero division threat: please exit and report to Orvenda");
  }
}

int CParseForestView::ParseAt(int x) const { return ForestParseAt(x, horizontalScrollBar()->value(), ParseCount()); }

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
    int size = 20;
    const int room = viewport()->width() - 14;
    while (size > 8 && GetTextWidthInFont(dc, title, "Arial", kArialPitchAndFamily, size, nullptr) > room) --size;
    TextOutFont(dc, 10, 1, kTitleColor, title, "Arial", kArialPitchAndFamily, size);
    return;
  }
  const CParseForestDoc* doc = GetForestDoc();
  const CParseForestDat& dat = doc->m_forestDat;
  dc.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  const int bottom = viewport()->height() + verticalScrollBar()->value();
  for (int i = 0; i < count; ++i) {
    const int left = kForestMargin + kForestPanelPitch * i, top = 5;
    const int32_t way = dat.m_complete[static_cast<size_t>(i)];
    const bool empty = way < 0 || way >= dat.GetWayCount() || static_cast<size_t>(i) >= dat.m_trees.size() ||
                       !dat.m_trees[static_cast<size_t>(i)];
    const ForestPanelText text = PanelTextFor(empty, empty ? 0.0f : dat.GetWay(way).m_fProbability);
    FillRectBetween(dc, left, top, left + kForestPanelWidth, bottom - 5, text.panelColor);
    TextOutFont(dc, left + 10, top + 10, text.textColor, text.text, "Arial", kArialPitchAndFamily, text.pointSize);
  }
  for (const ForestMarker& m : m_markers)
    if (m.kind == ForestMarker::line) DrawLine(dc, m.x1, m.y1, m.x2, m.y2, m.penWidth, kLineColor);
  for (const ForestMarker& m : m_markers)
    if (m.kind == ForestMarker::node) FillCircle(dc, m.x1, m.y1, m.radius, kNodeColor);
}

void CParseForestView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollSizes();
}

void CParseForestView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  OpenParseTree(ParseAt(event->position().toPoint().x()));
}

void CParseForestView::ShowWindow(bool show) {
  CView::ShowWindow(show);
  setVisible(show);
}

void CParseForestView::Invalidate() { viewport()->update(); }

void CParseForestView::UpdateWindow() { viewport()->repaint(); }

void CParseForestView::SetFocus() { setFocus(Qt::OtherFocusReason); }

void CParseForestView::PostNcDestroy() {
  hide();
  deleteLater();
}
