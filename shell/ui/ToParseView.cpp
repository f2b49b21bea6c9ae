/*
 * Shows a text's sentences as numbered rows, the current one spread into token columns once it is
 * analysed, and takes selection and word analysis from mouse, keys and menu. DrawSentences walks
 * the rows both to paint them and to find the word under a point, so what is hit agrees with what
 * is drawn. Rows() reads the row geometry from the document, except the current row's height,
 * which has to be measured again before UpdateScrollSizes when the selection or analysis changes.
 * A simpler view paints the corpus statistics, and PlaceInViewGrid tiles both kinds of view among
 * their siblings.
 */
#include "shell/ui/ToParseView.h"

#include <QFontDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <algorithm>

#include "engine/SentenceAnalysis.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/UiState.h"
#include "platform/qt/QtMdiFrame.h"
#include "shell/CorpStatDoc.h"
#include "shell/LanguageDoc.h"
#include "shell/ToParseActions.h"
#include "shell/ToParseDocument.h"
#include "shell/ui/SubstitutedFont.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"

// Shared by all views of this class; it keeps the last word found on a plain row after the pointer
// has left it.
std::string CToParseView::s_strLastHoverWord;

namespace {

const QColor kErasedBackground(64, 64, 64);
const QColor kViewBackground(118, 111, 255);
const QColor kCurrentRow(146, 140, 255);
const QColor kAnalysedNumber(255, 255, 0);
const QColor kParseCount(0, 255, 0);
const QColor kUnknownBox(255, 63, 6);
const QColor kMorphologicalBox(170, 230, 200);
const QColor kUsedBar(241, 211, 1);
const QColor kOtherBar(241, 73, 1);

constexpr int kTextPoints = 12;
constexpr int kClassPoints = 8;
constexpr int kNumberPoints = 6;
constexpr const char* kNumberFace = "Lucida Console";
// 49 is 0x31, fixed pitch and modern in the bits SubstitutedFont reads. The table there already
// knows this face, so the bits do not decide.
constexpr int kNumberPitchAndFamily = 49;
constexpr unsigned kToParseMenuId = 131;

// Text widths in the document's font.
class FontMetrics : public ToParseMetrics {
 public:
  FontMetrics(const std::string& face, int pitchAndFamily)
      : m_text(SubstitutedFont(face, pitchAndFamily, kTextPoints)),
        m_classes(SubstitutedFont(face, pitchAndFamily, kClassPoints)) {}
  int TextWidth(std::string_view text, int points) const override {
    return Metrics(points).horizontalAdvance(TextFromBytes(std::string(text)));
  }
  int TextHeight(int points) const override { return Metrics(points).height(); }
  const QFont& Font(int points) const { return points == kTextPoints ? m_text.font : m_classes.font; }

 private:
  // The font is kept beside its metrics, so painting uses the same font the layout was measured
  // with.
  struct Face {
    explicit Face(const QFont& f) : font(f), metrics(f) {}
    QFont font;
    QFontMetrics metrics;
  };
  // There are just two sizes: any value other than kTextPoints gets the class size.
  const QFontMetrics& Metrics(int points) const { return points == kTextPoints ? m_text.metrics : m_classes.metrics; }
  Face m_text;
  Face m_classes;
};

// Here y is the top of the line, not the baseline. The rectangle is 16384 pixels wide so that long
// sentences are not cut at a guessed width.
void DrawTextAt(QPainter& p, int x, int y, const QString& text) {
  p.drawText(QRect(x, y, 1 << 14, p.fontMetrics().height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// The right and bottom of a LayoutRect lie one past the last pixel, unlike those of a QRect, so
// the size is passed instead of the corners.
QRect ToQRect(const LayoutRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

CParseForestDoc* TokenForest(const CSentenceAnalysis& record, size_t i) {
  if (i >= record.m_tokenDocs.size()) return nullptr;
  // The lock ends with this statement, so the pointer stays valid only while another owner holds
  // the document. Use it at once and do not store it.
  return dynamic_cast<CParseForestDoc*>(record.m_tokenDocs[i].lock().get());
}

// The class names of each token's readings, as its column shows them.
std::vector<std::vector<std::string>> ReadingNames(const CSentenceAnalysis& record, const CAtnDoc* classes) {
  // One list for each token, in the order of its alternatives. A class number out of range, or a
  // missing class document, shows as the bare number.
  std::vector<std::vector<std::string>> names(record.m_tokens.size());
  for (size_t t = 0; t < names.size() && t < record.m_wordCells.size(); ++t)
    for (const CLexAlternative& alt : record.m_wordCells[t].m_alternatives)
      names[t].push_back(classes && alt.m_nClass >= 0 && alt.m_nClass < classes->GetClassCount()
                             ? classes->GetClassName(alt.m_nClass)
                             : std::to_string(alt.m_nClass));
  return names;
}

// Where the sentences start: right of the widest of `rows` line numbers.
int TextLeftOf(const QFont& numberFont, int rows) {
  // Rows count from 0, so 1200 rows are measured as "1199" and an empty text as "000". The text
  // column therefore moves right when the numbers gain a digit.
  return ToParseTextLeft(QFontMetrics(numberFont).horizontalAdvance(QString::asprintf("%03d", std::max(0, rows - 1))));
}

// Whether the marked chart holds class `cls` at `pos` with its mark set.
bool IsUsedReading(const CSentenceAnalysis& record, int32_t pos, int32_t cls) {
  const CWordChart* chart = record.m_pParsedChart.get();
  if (!chart || pos < 0 || pos >= chart->GetPositionCount()) return false;
  // A class can stand in several cells of a position; one marked cell is enough.
  for (const CChartCell& cell : chart->Position(pos).m_cells)
    if (cell.GetAlternative() && cell.GetAlternative()->m_nClass == cls && cell.m_bUsed) return true;
  return false;
}

ToParseKey KeyOf(int key) {
  switch (key) {
    case Qt::Key_PageUp: return ToParseKey::pageUp;
    case Qt::Key_PageDown: return ToParseKey::pageDown;
    case Qt::Key_Home: return ToParseKey::home;
    case Qt::Key_End: return ToParseKey::end;
    case Qt::Key_Up: return ToParseKey::up;
    case Qt::Key_Down: return ToParseKey::down;
    default: return ToParseKey::other;
  }
}

}  // namespace

// ---------------------------------------------------------------- placement

void PlaceInViewGrid(CView& view, ViewList& list) {
  LayoutRect region;
  theApp.ArrangeWindows(&view, &region);
  // An empty region leaves the frames and the document's cell size as they were.
  if (region.right <= region.left || region.bottom <= region.top) return;
  bool listed = false;
  for (int i = 0; i < list.m_nCount; ++i) listed = listed || list.GetAt(i) == &view;
  // A new view is placed before it joins the list, so it is counted on top; one already listed is
  // not counted twice. Two listed views and a new one give 3.
  const int n = list.m_nCount + (listed ? 0 : 1);
  const auto* arranged = dynamic_cast<const CArrangedView*>(&view);
  const std::vector<LayoutRect> rects =
      PlaceViewGrid(n, region, arranged ? theApp.FrameFloor(arranged->GetArrangeKind()) : LayoutSize{});
  if (rects.empty()) return;
  // The client area's place in its frame.
  QPoint offset;
  // The nearest enclosing MDI window is the frame. Without one the offset stays 0, 0.
  if (QWidget* widget = QtViewWidget(&view))
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        offset = widget->mapTo(sub, QPoint(0, 0));
        break;
      }
  const CellSize cell =
      DocumentCellSize(rects[0].right - rects[0].left, rects[0].bottom - rects[0].top, offset.x(), offset.y());
  // The document learns its cell size even when there is no window manager to move frames.
  if (auto* doc = dynamic_cast<CHieraDocument*>(view.GetDocument())) doc->SetCellSize(cell.width, cell.height);
  CArrangementWindows* windows = theApp.m_pArrangementWindows;
  if (!windows) return;
  // A counter apart from i, because the view itself is skipped. For the list A, view, B the others
  // take rectangles 0 and 1 and the view takes the last one.
  int k = 0;
  for (int i = 0; i < list.m_nCount; ++i) {
    CView* other = list.GetAt(i);
    if (other == &view) continue;
    const LayoutRect& r = rects[static_cast<size_t>(k++)];
    windows->MoveFrame(other, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  const LayoutRect& r = rects.back();
  windows->MoveFrame(&view, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void AttachToParseViews() {
  // A template that is still null is passed over, so this has to run after the templates are made.
  if (theApp.m_pToParseTemplate) theApp.m_pToParseTemplate->SetViewFactory(&CToParseView::Create);
  if (theApp.m_pCorpStatTemplate) theApp.m_pCorpStatTemplate->SetViewFactory(&CCorpStatView::Create);
}

// ---------------------------------------------------------------- text-to-parse view

CToParseView::CToParseView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("ToParseView"));
  // Without tracking, moves arrive only while a button is down and the word under the pointer
  // would not reach the status bar.
  viewport()->setMouseTracking(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, kErasedBackground);
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
  m_pBand = new QRubberBand(QRubberBand::Rectangle, viewport());
  m_pBand->hide();
  // The range is wider than the menu; OnContextCommand ignores the ids it does not know.
  AddCommandRange(100, 3999, [this](unsigned id) { OnContextCommand(id); });
  AddUpdateRange(100, 2700, [](CCmdUI& ui) { ui.Enable(true); });
}

CToParseView::~CToParseView() {
  // The application keeps plain pointers to this view, in the list and as the focus view; both
  // must go before the object does.
  theApp.m_ToParseViews.Remove(this);
  if (theApp.m_pParseFocusView == this) theApp.m_pParseFocusView = nullptr;
}

std::unique_ptr<CView> CToParseView::Create(CDocument*) { return std::make_unique<CToParseView>(); }

CToParseDocument* CToParseView::GetToParseDocument() const { return dynamic_cast<CToParseDocument*>(GetDocument()); }

void CToParseView::OnInitialUpdate() {
  const CWindowLayout& layout = theApp.m_layout;
  // A first page size from the window layout, used until SetCellSize or a resize gives another.
  m_sizePage = QSize(layout.m_nLexiconLeft - layout.m_nLeftColumn, layout.m_nTopBandBottom);
  // Placing comes before adding to the list, since PlaceInViewGrid counts an unlisted view as one
  // more.
  PlaceInViewGrid(*this, theApp.m_ToParseViews);
  theApp.m_ToParseViews.Add(this);
  // The row is measured before the scroll sizes, which use its height.
  m_nCurrentRowHeight = MeasureCurrentRow();
  UpdateScrollSizes();
  CView::OnInitialUpdate();
}

void CToParseView::OnUpdate(CView*, intptr_t, CObject*) {
  m_nCurrentRowHeight = MeasureCurrentRow();
  UpdateScrollSizes();
  viewport()->update();
}

void CToParseView::SetCellSize(int32_t width, int32_t height) {
  // This sets only the scroll bars' page steps; the scroll ranges follow the real viewport. The
  // next resize replaces it.
  m_sizePage = QSize(width, height);
  UpdateScrollSizes();
}

LayoutSize CToParseView::UsefulFrameSize() const {
  CToParseDocument* doc = GetToParseDocument();
  if (!doc) return {};
  const RowLayout rows = Rows();
  const FontMetrics metrics(doc->m_strFontFace, doc->m_nPitchAndFamily);
  const int textLeft =
      TextLeftOf(SubstitutedFont(kNumberFace, kNumberPitchAndFamily, kNumberPoints), rows.count);
  // A limit on the width asked for, so one very long sentence does not claim a huge frame.
  const int most = kUsefulCharacters * QFontMetrics(metrics.Font(kTextPoints)).averageCharWidth();
  int widest = 0;
  // Measured until one row reaches the most a frame is given for.
  for (int i = 0; i < rows.count && i < static_cast<int>(doc->m_strSentences.size()) && widest < most; ++i)
    widest = std::max(widest, metrics.TextWidth(doc->m_strSentences[static_cast<size_t>(i)], kTextPoints));
  // The analysed row's token columns.
  const CSentenceAnalysis* record = widest < most ? CurrentSentenceAnalysis(*doc) : nullptr;
  if (record) {
    const CLanguageDoc* language = AttachedLanguage(*doc);
    const std::vector<std::vector<std::string>> names = ReadingNames(*record, language->m_pSynGramDoc);
    // Laid out at y 0, as only the widths matter here. The text's left edge is taken off because
    // the sentence widths do not include it either.
    for (const TokenColumn& col : LayoutTokens(0, record->m_tokens, names, metrics, textLeft))
      widest = std::max(widest, col.left + col.width - textLeft);
  }
  widest = std::min(widest, most);
  const QPoint inset = FrameContentOffset(this);
  const int32_t edge = 2 * frameWidth();
  // The inset counts for the left and the right side. A text left of 30, a widest row of 200, an
  // edge of 2 and an inset of 4 make 244, before the minimum applies. The height is always the
  // minimum.
  return {std::max(kMinFrameWidth, textLeft + widest + 4 + edge + 2 * inset.x()), kMinFrameHeight};
}

RowLayout CToParseView::Rows() const {
  // Built afresh at each call, so it follows the document. Only the current row's height is kept
  // between calls, because measuring it goes through all the tokens.
  RowLayout rows;
  if (CToParseDocument* doc = GetToParseDocument()) {
    rows.count = doc->m_nSentences;
    rows.current = doc->m_nCurrentSentence;
    rows.analysed = CurrentSentenceAnalysis(*doc) != nullptr;
  }
  rows.currentHeight = m_nCurrentRowHeight;
  return rows;
}

void CToParseView::UpdateScrollSizes() {
  const RowLayout rows = Rows();
  const int height = rows.ScrollHeight();
  // The range ends where the last row meets the bottom: 1000 pixels of rows in a viewport of 300
  // scroll to 700. Rows that fit give 0.
  verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
  // The cell size wins over the viewport when it is set; a page of 0 would make page clicks do
  // nothing.
  verticalScrollBar()->setPageStep(std::max(1, m_sizePage.height() > 0 ? m_sizePage.height() : viewport()->height()));
  verticalScrollBar()->setSingleStep(kToParseRowHeight);
  horizontalScrollBar()->setRange(0, std::max(0, kToParseScrollWidth - viewport()->width()));
  horizontalScrollBar()->setPageStep(std::max(1, m_sizePage.width() > 0 ? m_sizePage.width() : viewport()->width()));
  horizontalScrollBar()->setSingleStep(kToParseLineWidth);
}

QPoint CToParseView::DocumentPoint(QPoint client) const {
  // Mouse points are in viewport coordinates, while rows and columns are laid out in document
  // coordinates.
  return client + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

int CToParseView::MeasureCurrentRow() const {
  CToParseDocument* doc = GetToParseDocument();
  const CSentenceAnalysis* record = doc ? CurrentSentenceAnalysis(*doc) : nullptr;
  // Without an analysis the current row is as high as the others.
  if (!record) return kToParseRowHeight;
  std::vector<int> counts;
  // The height depends on how many readings each token has; tokens without a word cell are left
  // out.
  for (size_t i = 0; i < record->m_tokens.size() && i < record->m_wordCells.size(); ++i)
    counts.push_back(record->m_wordCells[i].GetCount());
  return MeasureRowHeight(true, counts);
}

int CToParseView::SentenceAtPoint(QPoint client) const { return Rows().RowAt(DocumentPoint(client).y()); }

bool CToParseView::IsSentenceVisible(int index) const {
  const RowLayout rows = Rows();
  // An index past the last row counts as visible, so it causes no scrolling.
  if (index >= rows.count) return true;
  const int top = rows.TopOf(index), scroll = verticalScrollBar()->value();
  // The whole row has to fit, and its lower edge must lie strictly above the viewport's. At scroll
  // 100 with a viewport of 300, a row at 380 of height 20 ends at 400 and is not visible.
  return top >= scroll && top + rows.HeightOf(index) < scroll + viewport()->height();
}

void CToParseView::ScrollToSentence(int index) {
  // Puts the row just below the middle: a top of 1000 in a viewport of 400 gives 788, so the row
  // starts at 212. The scroll bar clamps values outside its range, so early rows simply give 0.
  const int position = Rows().TopOf(index) - viewport()->height() / 2 - 12;
  verticalScrollBar()->setValue(position);
  horizontalScrollBar()->setValue(0);
}

bool CToParseView::SelectSentence(int index) {
  CToParseDocument* doc = GetToParseDocument();
  if (!doc || !SelectTextSentence(*doc, index, this)) return false;
  SetFocus();
  // The new row height and range must be in place before scrolling, or the bar would clamp the
  // position to the old range.
  m_nCurrentRowHeight = MeasureCurrentRow();
  UpdateScrollSizes();
  // A selection that waits for a running analysis is not current yet.
  const int current = doc->m_nCurrentSentence;
  if (current >= 0 && !IsSentenceVisible(current)) ScrollToSentence(current);
  // This view is named as the sender because it has already measured itself; it repaints on its
  // own below.
  doc->UpdateAllViews(this);
  viewport()->update();
  // Paints now instead of waiting for the event loop.
  viewport()->repaint();
  return true;
}

// With painting set, draws the visible rows, ignores the point and returns an empty string.
// Without it, the painter may be null and the point is in document coordinates; the result is the
// token or word there, or empty.
std::string CToParseView::DrawSentences(QPainter* painter, QPoint point, bool painting) {
  CToParseDocument* doc = GetToParseDocument();
  if (!doc) return {};
  const RowLayout rows = Rows();
  const int scrollX = horizontalScrollBar()->value(), scrollY = verticalScrollBar()->value();
  const QRect visible(scrollX, scrollY, viewport()->width(), viewport()->height());
  if (painting) {
    // From here on drawing uses document coordinates, the same ones the hit test uses.
    painter->translate(-scrollX, -scrollY);
    painter->fillRect(visible, kViewBackground);
  }
  const FontMetrics metrics(doc->m_strFontFace, doc->m_nPitchAndFamily);
  const QFont numberFont = SubstitutedFont(kNumberFace, kNumberPitchAndFamily, kNumberPoints);
  const int textLeft = TextLeftOf(numberFont, rows.count);
  CLanguageDoc* language = AttachedLanguage(*doc);
  // Only the analysis of the current sentence is drawn on its row.
  const CSentenceAnalysis* record = CurrentSentenceAnalysis(*doc);
  const CAtnDoc* classes = language ? language->m_pSynGramDoc : nullptr;

  // An empty span, so nothing is walked unless one of the branches below sets it.
  int first = 0, last = -1;
  if (painting) {
    first = rows.FirstRowBelow(visible.top());
    last = rows.count - 1;
  } else {
    // The hit test looks at one row only; a negative row means the point is on none.
    first = last = rows.RowAt(point.y());
    if (first < 0) return {};
  }
  for (int i = first; i <= last && i < rows.count; ++i) {
    const int y = rows.TopOf(i);
    // Rows come in rising order, so the first one below the viewport ends the walk.
    if (painting && y >= visible.bottom() + 1) break;
    const int height = rows.HeightOf(i);
    if (painting && i == rows.current) painter->fillRect(QRect(visible.left(), y, visible.width(), height), kCurrentRow);
    const std::string& sentence = doc->m_strSentences[static_cast<size_t>(i)];
    if (rows.analysed && i == rows.current) {
      std::vector<std::string> tokens;
      std::vector<std::vector<std::string>> names;
      if (record) {
        tokens = record->m_tokens;
        names = ReadingNames(*record, classes);
      }
      // The same columns serve the hit test and the drawing, so the layout is computed once for
      // both.
      const std::vector<TokenColumn> columns = LayoutTokens(y, tokens, names, metrics, textLeft);
      if (!painting) {
        const int t = TokenAt(columns, point.x(), point.y());
        // An analysed row answers with its token as the analysis split it, not with a word cut
        // from the sentence.
        return t >= 0 ? tokens[static_cast<size_t>(t)] : std::string();
      }
      // Number and parse count appear on an analysed row only when the record has a last forest
      // document.
      if (const auto* forest = record ? dynamic_cast<const CParseForestDoc*>(record->GetLastForestDoc()) : nullptr) {
        painter->setFont(numberFont);
        painter->setPen(kAnalysedNumber);
        DrawTextAt(*painter, kToParseNumberLeft, y, QString::asprintf("%03d", i));
        painter->setPen(kParseCount);
        DrawTextAt(*painter, kToParseCountLeft, y + 8, QString::asprintf("%2d/%d", forest->GetCompleteCount(), 1));
      }
      for (size_t t = 0; t < columns.size(); ++t) {
        const TokenColumn& col = columns[t];
        // There can be fewer word cells than tokens; a token without one is drawn as unknown.
        const WordAnalysisCell* cell = t < record->m_wordCells.size() ? &record->m_wordCells[t] : nullptr;
        const bool readings = cell && cell->GetCount() > 0;
        const CParseForestDoc* forest = TokenForest(*record, t);
        const QRect box = ToQRect(col.box);
        // Three looks: no readings fills the unknown colour, readings with a complete forest of
        // the token's own fill the morphological colour, and readings without such a forest get
        // only a white outline.
        if (!readings || (forest && forest->GetCompleteCount() > 0)) {
          painter->fillRect(box, readings ? kMorphologicalBox : kUnknownBox);
          painter->setPen(Qt::black);
        } else {
          painter->setPen(Qt::white);
        }
        // A one-pixel pen draws one pixel past the rectangle's width and height, so the outline is
        // pulled in to stay inside the box.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setFont(metrics.Font(kTextPoints));
        painter->setPen(Qt::black);
        DrawTextAt(*painter, col.tokenLeft, y + 1, TextFromBytes(tokens[t]));
        painter->setFont(metrics.Font(kClassPoints));
        for (size_t r = 0; r < col.readings.size(); ++r) {
          // The readings follow the order of names[t], which was built from these same
          // alternatives, so r fits all three. A token with no cell has no names and does not get
          // here.
          const int32_t cls = cell->m_alternatives[r].m_nClass;
          // Tokens count from 0 but their chart positions from 1, so token 0 is looked up at
          // position 1.
          const bool used = IsUsedReading(*record, static_cast<int32_t>(t) + 1, cls);
          painter->fillRect(ToQRect(col.readings[r].bar), used ? kUsedBar : kOtherBar);
          DrawTextAt(*painter, col.readings[r].nameLeft, col.readings[r].nameTop, TextFromBytes(names[t][r]));
        }
      }
    } else if (painting) {
      painter->setFont(numberFont);
      painter->setPen(Qt::black);
      DrawTextAt(*painter, kToParseNumberLeft, y, QString::asprintf("%03d", i));
      painter->setFont(metrics.Font(kTextPoints));
      DrawTextAt(*painter, textLeft, y, TextFromBytes(sentence));
    } else {
      std::string word = SentenceWordAt(sentence, y, point.x(), point.y(), metrics, textLeft);
      // An empty result does not erase the remembered word.
      if (!word.empty() && word != s_strLastHoverWord) s_strLastHoverWord = word;
      return word;
    }
  }
  return {};
}

void CToParseView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  DrawSentences(&painter, QPoint(), true);
}

void CToParseView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // An empty viewport keeps the last useful page size.
  if (viewport()->width() > 0 && viewport()->height() > 0) m_sizePage = viewport()->size();
  UpdateScrollSizes();
}

// The whole viewport is redrawn, because DrawSentences reads the scroll bars at each paint and no
// pixels are moved.
void CToParseView::scrollContentsBy(int, int) { viewport()->update(); }

void CToParseView::ShowBand(const QRect& rect) {
  m_pBand->setGeometry(rect);
  m_pBand->show();
  // The band's state is kept apart from the widget, so HideBand touches it only when this view has
  // shown it.
  m_bBandShown = true;
}

void CToParseView::HideBand() {
  if (m_bBandShown) m_pBand->hide();
  m_bBandShown = false;
}

void CToParseView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    HideBand();
    // Anchor and end are viewport points; the band does not follow the text when it scrolls.
    m_ptAnchor = m_ptEnd = at;
    m_bDragging = true;
  } else if (event->button() == Qt::MiddleButton) {
    AnalyseWordAt(at);
  }
}

void CToParseView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A left button pressed elsewhere and moved in here has no anchor, so it counts as hovering.
  if (!(event->buttons() & Qt::LeftButton) || !m_bDragging) {
    const std::string word = DrawSentences(nullptr, DocumentPoint(at), false);
    SetStatusBarText("Word: " + word);
    return;
  }
  HideBand();
  // The drag may run up or to the left; normalized() gives the band a positive size.
  ShowBand(QRect(m_ptAnchor, at).normalized());
}

void CToParseView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && m_bDragging) {
    HideBand();
    m_ptEnd = at;
    const QRect band = QRect(m_ptAnchor, m_ptEnd).normalized();
    // Very small movements count as a click and leave no band. Both corners belong to the
    // rectangle, so a drag of 1 pixel to the right is 2 wide and dropped, and one of 2 pixels is 3
    // wide and kept.
    if (band.width() > 2 || band.height() > 2) {
      ShowBand(band);
      m_rectBand = band;
    }
    // Cleared even when no band was kept, so later moves are hovering again.
    m_bDragging = false;
  } else if (event->button() == Qt::RightButton) {
    ShowContextMenu(at);
  }
}

void CToParseView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  CWaitCursor wait;
  const int index = SentenceAtPoint(event->position().toPoint());
  // Set before the selection, so this view is already the focus view while the sentence is being
  // selected.
  theApp.m_pParseFocusView = this;
  if (index >= 0) SelectSentence(index);
  SetFocus();
}

void CToParseView::keyPressEvent(QKeyEvent* event) {
  const CToParseDocument* doc = GetToParseDocument();
  const ToParseKey key = KeyOf(event->key());
  // Keys that do not move the selection keep their usual effect in the scroll area.
  if (!doc || key == ToParseKey::other) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  // Qt may join repeated presses into one event, and its count says how many rows or pages to
  // move. A negative target means there is nothing to select.
  const int target = SentenceForKey(key, SentenceKeysMoveFrom(*doc), doc->m_nSentences, viewport()->height(),
                                    m_nCurrentRowHeight, std::max(1, event->count()));
  if (target >= 0) SelectSentence(target);
}

void CToParseView::AnalyseWordAt(QPoint client) {
  CToParseDocument* doc = GetToParseDocument();
  if (!doc) return;
  if (CLanguageDoc* language = LanguageForWordAnalysis(*doc)) {
    // Uses the hit test, so an analysed row gives its token and a plain row its word. The lookup
    // is skipped when no language is available.
    const std::string word = DrawSentences(nullptr, DocumentPoint(client), false);
    if (!word.empty()) AnalyseTextWord(*language, word);
  }
  SetFocus();
}

void CToParseView::ShowContextMenu(QPoint client) {
  // The chosen command arrives with only its id, so the place of the click has to be stored before
  // the menu runs.
  m_ptContext = client;
  CContextMenu menu(kToParseMenuId);
  menu.Append(ID_TOPARSE_PARSE_SENTENCE, "Parse Sentence")
      .Append(ID_TOPARSE_PARSE_TEXT, "Parse Text")
      .AppendSeparator()
      .Append(ID_TOPARSE_PARSE_WORD, "Parse Word")
      .Append(ID_TOPARSE_MORPHO_SENTENCE, "Morpho Analyse Sentence")
      .Append(ID_TOPARSE_MORPHO_TEXT, "Morpho Analyse Text")
      .AppendSeparator()
      .Append(ID_TOPARSE_INSERT_SENTENCE, "Insert Sentence")
      .AppendSeparator()
      .Append(ID_TOPARSE_CHANGE_FONT, "Change Font")
      .Append(ID_TOPARSE_ATTACH, "Attach as TestText to Current Language")
      .AppendSeparator()
      .AppendSeparator()
      .Append(ID_TOPARSE_CANCEL, "Cancel");
  // The menu is placed in screen coordinates, while the stored point stays in viewport coordinates
  // for the commands.
  const QPoint global = viewport()->mapToGlobal(client);
  TrackContextMenu(*this, menu, CMenuTarget::Of(GetDocument()), global.x(), global.y());
}

void CToParseView::OnContextCommand(unsigned id) {
  CToParseDocument* doc = GetToParseDocument();
  if (!doc) return;
  switch (id) {
    case ID_TOPARSE_ATTACH:
      AttachTextToCurrentLanguage(*doc);
      break;
    case ID_TOPARSE_MORPHO_SENTENCE: {
      // The language is attached before the sentence is selected, here and for parsing, so the
      // selection finds the document with its language.
      AttachCurrentLanguage(*doc);
      CWaitCursor wait;
      // The row is looked up when the command runs, with the scroll position of that moment.
      const int index = SentenceAtPoint(m_ptContext);
      theApp.m_pParseFocusView = this;
      if (index >= 0) SelectSentence(index);
      SetFocus();
      break;
    }
    case ID_TOPARSE_PARSE_WORD:
      AnalyseWordAt(m_ptContext);
      break;
    case ID_TOPARSE_PARSE_SENTENCE:
      AttachCurrentLanguage(*doc);
      SelectSentence(SentenceAtPoint(m_ptContext));
      SetFocus();
      break;
    case ID_TOPARSE_PARSE_TEXT:
    case ID_TOPARSE_MORPHO_TEXT:
    case ID_TOPARSE_INSERT_SENTENCE:
      ShowNotYet();
      break;
    case ID_TOPARSE_CHANGE_FONT:
      ChangeFont();
      break;
    default:
      break;
  }
}

void CToParseView::ChangeFont() {
  // Reached only from OnContextCommand, which has already checked that there is a document.
  CToParseDocument* doc = GetToParseDocument();
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, SubstitutedFont(doc->m_strFontFace, doc->m_nPitchAndFamily, kTextPoints),
                                            this, QStringLiteral("Font"));
  if (!ok) return;
  // Only the family and the pitch value are stored. The size and weight chosen in the dialog are
  // dropped, since rows are drawn at fixed sizes.
  doc->m_strFontFace = BytesFromText(chosen.family());
  doc->m_nPitchAndFamily = PitchAndFamilyOf(chosen);
  // No sender is named, unlike in SelectSentence, because this view has not yet updated itself for
  // the change.
  doc->UpdateAllViews(nullptr);
  viewport()->update();
}

void CToParseView::ShowWindow(bool show) {
  CView::ShowWindow(show);
  setVisible(show);
}

// Queues a paint that Qt may join with others; UpdateWindow paints before it returns.
void CToParseView::Invalidate() { viewport()->update(); }

void CToParseView::UpdateWindow() { viewport()->repaint(); }

void CToParseView::SetFocus() { setFocus(Qt::OtherFocusReason); }

void CToParseView::PostNcDestroy() {
  hide();
  // The deletion waits for the event loop, so a handler of this widget that is still running can
  // finish first.
  deleteLater();
}

// ---------------------------------------------------------------- corpus statistics view

CCorpStatView::CCorpStatView(QWidget* parent) : CQtView(parent) { setObjectName(QStringLiteral("CorpStatView")); }

CCorpStatView::~CCorpStatView() {
  // Leaves the list first, so the application no longer counts this view when it hears that one
  // was closed.
  theApp.m_CorpStatViews.Remove(this);
  theApp.OnViewClosed(ArrangeKind::corpusStat);
}

std::unique_ptr<CView> CCorpStatView::Create(CDocument*) { return std::make_unique<CCorpStatView>(); }

void CCorpStatView::OnInitialUpdate() {
  // Placed before it is listed, as in the sentence view.
  PlaceInViewGrid(*this, theApp.m_CorpStatViews);
  theApp.m_CorpStatViews.Add(this);
  CView::OnInitialUpdate();
}

void CCorpStatView::SetCellSize(int32_t width, int32_t height) {
  // This view does not scroll by pages, so the size goes to the document instead of being kept
  // here.
  if (auto* doc = dynamic_cast<CHieraDocument*>(GetDocument())) doc->SetCellSize(width, height);
}

void CCorpStatView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(118, 111, 255));
  const auto* doc = dynamic_cast<const CCorpStatDoc*>(GetDocument());
  const std::string text = doc ? CorpStatText(*doc) : std::string();
  // Without a document or a text only the background is painted.
  if (text.empty()) return;
  painter.setFont(SubstitutedFont(kNumberFace, kNumberPitchAndFamily, 10));
  painter.setPen(QColor(255, 255, 0));
  DrawTextAt(painter, 4, 10, TextFromBytes(text));
}
