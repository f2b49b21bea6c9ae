/*
 * Shows a lexicon as a virtual list: the model asks the view for cell texts, the view maps the row
 * to an entry through m_pRows, and the text is made from the document on demand. Filters and
 * sorting change the row map and not the document, after which the model is told to reset or
 * repaint. m_nCurrentEntry holds an entry index, not a row, and steers the context menu and
 * commands; the highlight fields mark a column or a cell. Commands go through one table of
 * handlers. The three view classes at the end differ in their settings and in the view list they
 * register with.
 */
#include "lexviews/ui/LexiconView.h"

#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cstdio>

#include "grammar/AtnDoc.h"
#include "lexicon/LexiconDoc.h"
#include "lexicon/VisRepSet.h"
#include "lexviews/LexCells.h"
#include "lexviews/ui/ChooseVisibleColumnsDlg.h"
#include "lexviews/ui/LexiconFilterDlg.h"
#include "platform/docview/UiState.h"
#include "platform/qt/QtMdiFrame.h"
#include "platform/qt/QtVirtualList.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/MdiArrangement.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"
#include "util/ViewGrid.h"

namespace {

constexpr const char* kFirstHistorySection = "HistoryComboMainFrame_1";
constexpr const char* kSecondHistorySection = "HistoryComboMainFrame_2";

// Folds A to Z alone; bytes outside ASCII stay as they are, so accented letters match only in the
// same case even when case is ignored.
unsigned char FoldAscii(unsigned char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch + 32) : ch; }

bool BeginsWith(const std::string& text, const std::string& prefix, bool caseSensitive) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[i]);
    const auto b = static_cast<unsigned char>(prefix[i]);
    if (caseSensitive ? a != b : FoldAscii(a) != FoldAscii(b)) return false;
  }
  return true;
}

// A value of the type as wide as most, for the opening width of a column.
QString TypicalCellText(int32_t type) {
  // Types without a sample give an empty text, which leaves the column's title and its own width
  // to decide.
  switch (type) {
    case kColIndex:
      return QStringLiteral("00000");
    case kColAbsFreq:
      return QStringLiteral("000000");
    case kColRelFreq:
    case kColClassProb:
    case kColInterpretationProb:
      return QStringLiteral("100.000%");
    case kColReadiness:
      return QStringLiteral("Unchecked");
    case kColLastChange:
      return QStringLiteral("Never");
    default:
      return {};
  }
}

}  // namespace

CLexiconView::CLexiconView(CLexiconDoc& doc)
    : m_doc(doc), m_pRows(std::make_unique<CLexRowMap>(doc, m_columnModel)), m_pModel(nullptr) {
  m_columnModel.SetDefaultColumns();
  // The row map keeps its own copy of this flag. It is copied again before filtering and before
  // the rows are reset, so a change of the view's flag takes effect there.
  m_pRows->m_bCaseSensitive = m_bCaseSensitive;
  m_bOwnerData = 1;
  m_bGridLines = true;
  m_ctlHeader->setSectionsMovable(true);
  // Qt then delivers right clicks to the header as plain mouse events instead of turning them into
  // context menu requests; column selection by right click depends on it.
  m_ctlHeader->setContextMenuPolicy(Qt::PreventContextMenu);
  setObjectName(QStringLiteral("LexiconView"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  m_pModel = new CVirtualListModel(*this, this);
  setModel(m_pModel);
  m_strColumnWidthSection = kColumnWidthSection;
  connect(m_ctlHeader, &CSortHeaderCtrl::ColumnRightClicked, this, [this](int column, QPoint) { SelectColumn(column); });
  connect(m_ctlHeader, &CSortHeaderCtrl::TrackEnded, this, [this](int) { UpdateHeaderTips(); });
  connect(m_ctlHeader, &QHeaderView::sectionMoved, this, [this](int, int, int) { SyncColumnOrder(); });
  RegisterCommands();
}

CLexiconView::~CLexiconView() {
  // The filter dialog holds this view.
  delete m_pFilterDlg.data();
  // The widths while the header still has its sections, once.
  SaveColumnWidths();
  m_strWidthKey.clear();
  // The model asks this view for its data: it goes first.
  setModel(nullptr);
  delete m_pModel;
  m_pModel = nullptr;
}

// The view is hidden at once but deleted from the event loop, so calls still running on it can
// return first.
void CLexiconView::PostNcDestroy() {
  hide();
  deleteLater();
}

void CLexiconView::ShowWindow(bool show) {
  CView::ShowWindow(show);
  setVisible(show);
}

void CLexiconView::SetCellSize(int32_t width, int32_t height) { m_doc.SetCellSize(width, height); }

LayoutSize CLexiconView::UsefulFrameSize() const {
  // The columns as they are, or as the column set-up will make them.
  int32_t columns = 0;
  // Starts from the first kUsefulColumns columns, or fewer if the model has fewer.
  int32_t count = std::min<int32_t>(kUsefulColumns, m_columnModel.GetColumnCount());
  // A word lexicon's entries are read with their first class.
  if (GetArrangeKind() == ArrangeKind::wordLexicon)
    for (int32_t i = 0; i < std::min<int32_t>(kUsefulColumns + 2, m_columnModel.GetColumnCount()); ++i)
      if (m_columnModel.GetColumn(i).m_nType == kColClass) {
        // A class column at index 4 raises the count to 5. The search goes two columns beyond the
        // usual number, so a class column further right does not widen the frame.
        count = std::max(count, i + 1);
        break;
      }
  for (int32_t i = 0; i < count; ++i) {
    const CLexColumn& col = m_columnModel.GetColumn(i);
    // Columns already in the header are measured there in their visual order; before the set-up
    // the width is worked out with the formula that SetUpColumns uses when it has no stored
    // widths.
    if (!m_bColumnsPending && i < m_ctlHeader->count()) {
      columns += m_ctlHeader->sectionSize(m_ctlHeader->logicalIndex(i));
      continue;
    }
    columns += std::max(col.m_nWidth & 0xFFFF, WidthToShow(TextFromBytes(m_columnModel.GetColumnTitle(i)),
                                                           TypicalCellText(col.m_nType)));
  }
  // The header with its filter row.
  int32_t header = m_ctlHeader->sizeHint().height();
  // Before the filter row exists its height is estimated as one line of text plus 8 pixels.
  if (!m_ctlHeader->HasFilterBar()) header += fontMetrics().height() + 8;
  int32_t row = fontMetrics().height() + 4;
  if (model() && model()->rowCount() > 0) row = std::max(row, sizeHintForRow(0));
  // The frame's title bar and borders.
  const QPoint inset = FrameContentOffset(this);
  // The side inset dx also stands for the bottom border. An inset of (4, 30) therefore adds 2 * 4
  // = 8 to the width and 4 + 30 = 34 to the height.
  const int32_t dx = inset.x(), dy = inset.y();
  const int32_t edge = 2 * frameWidth();
  const int32_t height = header + kUsefulRows * row + horizontalScrollBar()->sizeHint().height() + edge + dx + dy;
  // An empty lexicon has no columns to show: its room goes to the others.
  if (m_doc.GetEntryCount() == 0) return {kMinFrameWidth, height};
  return {columns + verticalScrollBar()->sizeHint().width() + edge + 2 * dx, height};
}

// --- Source ---

int CLexiconView::GetRowCount() const { return m_pRows->GetRowCount(); }

// Gives -1 for a row out of range, so callers may pass the -1 of FirstSelectedRow straight in and
// get "no entry" back.
int32_t CLexiconView::GetRowEntry(int row) const {
  return row >= 0 && row < m_pRows->GetRowCount() ? m_pRows->GetRowEntry(row) : -1;
}

// Reports no columns until SetUpColumns(true) has run, which keeps the model and the header empty
// up to then.
int CLexiconView::GetColumnCount() const { return m_bColumnsPending ? 0 : m_columnModel.GetColumnCount(); }

std::string CLexiconView::GetColumnTitle(int column) const {
  return m_columnModel.IsColumnIndex(column) ? m_columnModel.GetColumn(column).m_strTitle : std::string();
}

// A row without a valid entry gives an empty text, a bad column index the word "ERROR". The :: is
// needed to reach the free function, as the plain name would find this method.
std::string CLexiconView::GetCellText(int row, int column) const {
  const int32_t e = GetRowEntry(row);
  if (e < 0 || e >= m_doc.GetEntryCount()) return {};
  if (!m_columnModel.IsColumnIndex(column)) return "ERROR";
  return ::GetCellText(m_doc, m_columnModel.GetColumn(column), e);
}

CVirtualListSource::Align CLexiconView::GetColumnAlign(int column) const {
  if (!m_columnModel.IsColumnIndex(column)) return alignLeft;
  return m_columnModel.GetColumn(column).m_nFormat == 1 ? alignRight : alignLeft;
}

// Finds the next row whose entry text begins with the prefix, testing the start row first and
// wrapping round at the end. With 10 rows and start 7 the order is 7, 8, 9, then 0 to 6. It
// compares the entry's text whatever columns are visible. An empty prefix or an empty list gives
// -1, and a start out of range counts as 0.
int CLexiconView::FindRow(const std::string& prefix, int start) const {
  const int rows = GetRowCount();
  if (prefix.empty() || rows == 0) return -1;
  if (start < 0 || start >= rows) start = 0;
  auto matches = [&](int row) {
    const int32_t e = GetRowEntry(row);
    return e >= 0 && e < m_doc.GetEntryCount() && BeginsWith(m_doc.GetEntry(e).m_strText, prefix, m_bCaseSensitive);
  };
  for (int row = start; row < rows; ++row)
    if (matches(row)) return row;
  for (int row = 0; row < start; ++row)
    if (matches(row)) return row;
  return -1;
}

void CLexiconView::keyboardSearch(const QString& search) {
  if (search.isEmpty()) return;
  // Keys typed in quick succession extend the text searched for.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // A pause longer than Qt's keyboard input interval starts a new search text.
  if (now - m_nLastTyped > QApplication::keyboardInputInterval()) m_typed.clear();
  m_nLastTyped = now;
  m_typed += search;
  const QModelIndex current = currentIndex();
  // The search begins at the current row itself, so typing a further letter stays on the row found
  // so far if it still matches.
  const int row = FindRow(BytesFromText(m_typed), current.isValid() ? current.row() : 0);
  // The typed text is kept on a failure, so more letters within the interval extend a text that
  // already has no match.
  if (row < 0) return;
  const QModelIndex target = m_pModel->index(row, 0);
  setCurrentIndex(target);
  scrollTo(target);
}

// --- Set-up ---

void CLexiconView::ResetListModel() {
  m_pModel->Reset();
  // The header keeps the model's order.
  const auto& order = m_columnModel.m_order;
  for (int visual = 0; visual < static_cast<int>(order.size()) && visual < m_ctlHeader->count(); ++visual) {
    const int logical = order[static_cast<size_t>(visual)];
    if (logical < 0 || logical >= m_ctlHeader->count()) continue;
    const int from = m_ctlHeader->visualIndex(logical);
    if (from != visual) m_ctlHeader->moveSection(from, visual);
  }
}

// With force the columns are built anew: titles, widths and the filter row. Without it the columns
// and their widths stay and just the rows are brought into line with the document.
void CLexiconView::SetUpColumns(bool force) {
  if (force) {
    const bool first = m_bColumnsPending;
    // Must be cleared before the model is reset below: GetColumnCount gives 0 while it is set, and
    // the header would get no sections to size.
    m_bColumnsPending = false;
    for (int32_t i = 0; i < m_columnModel.GetColumnCount(); ++i)
      m_columnModel.GetColumn(i).m_strTitle = m_columnModel.GetColumnTitle(i);
    m_pModel->Reset();
    // Each column wide enough for its title and a typical value; the widths
    // the profile keeps for this kind's first columns win.
    const std::vector<int> stored = first ? StoredColumnWidths() : std::vector<int>();
    // Stored widths are taken as a whole or not at all; a list of 6 widths for 7 columns is
    // ignored and the widths are computed.
    const bool useStored = static_cast<int32_t>(stored.size()) == m_columnModel.GetColumnCount();
    for (int32_t i = 0; i < m_columnModel.GetColumnCount() && i < m_ctlHeader->count(); ++i) {
      const CLexColumn& col = m_columnModel.GetColumn(i);
      // The low 16 bits of m_nWidth are the width used here.
      int width = col.m_nWidth & 0xFFFF;
      if (useStored)
        width = stored[static_cast<size_t>(i)];
      else
        width = std::max(width, WidthToShow(TextFromBytes(col.m_strTitle), TypicalCellText(col.m_nType)));
      m_ctlHeader->resizeSection(i, width);
    }
    m_ctlHeader->SetFilterBar(true);
    m_ctlHeader->SetFilterChangeTimeout(kFilterChangeTimeout);
    for (int32_t i = 0; i < m_columnModel.GetColumnCount(); ++i)
      if (m_columnModel.GetColumn(i).m_nType != kColIndex) m_ctlHeader->ClearFilter(i);
    m_nHeaderColumns = m_ctlHeader->count();
  }
  // Rows and entry states follow the document's entries; the filters the
  // model holds are applied again, so that boxes and rows agree.
  m_pRows->m_bCaseSensitive = m_bCaseSensitive;
  if (m_columnModel.m_filteredColumns.empty())
    m_pRows->Reset();
  else
    m_pRows->ReapplyFilters();
  // The current entry is an index into the document and may lie past the end after entries were
  // deleted.
  if (m_nCurrentEntry >= m_doc.GetEntryCount()) m_nCurrentEntry = -1;
  ResetListModel();
}

// Puts a changed set of columns into the header. Filters, sort keys, sort directions and the
// highlight refer to column indexes of the old set, so they are dropped rather than carried over.
// m_bReady is 0 for the duration of the rebuild.
void CLexiconView::RebuildColumns() {
  m_columnModel.m_bReady = 0;
  // Emptied before SetUpColumns runs, which then takes the plain Reset of the rows instead of
  // applying old filters to new columns.
  m_columnModel.m_filteredColumns.clear();
  m_columnModel.m_order.resize(static_cast<size_t>(m_columnModel.GetColumnCount()));
  // Back to the natural order: three columns give 0, 1, 2.
  for (int32_t i = 0; i < m_columnModel.GetColumnCount(); ++i) m_columnModel.m_order[static_cast<size_t>(i)] = i;
  // Takes the old filter row away; SetUpColumns switches it on again for the new sections.
  m_ctlHeader->SetFilterBar(false);
  m_ctlHeader->RemoveAllSortImages();
  ClearSortColumns();
  m_abSortDirection.clear();
  m_nHighlightColumn = m_nHighlightRow = -1;
  SetUpColumns(true);
  for (CLexColumn& col : m_columnModel.m_columns) {
    col.m_strFilter.clear();
    col.m_strPreviousFilter.clear();
    col.m_bChanged = 0;
  }
  m_nHeaderColumns = m_columnModel.GetColumnCount();
  UpdateHeaderTips();
  m_columnModel.m_bReady = 1;
  RedrawList();
}

// Returns true only when the columns were rebuilt. False covers both a set equal to the present
// one and a set that the column model refuses.
bool CLexiconView::ApplyVisRepSet(const CVisRepSet& set) {
  // A set with fewer items than there are candidates counts as different and goes on to the column
  // model.
  bool same = set.GetCount() >= kColCandidateCount;
  for (int32_t k = 0; same && k < kColCandidateCount; ++k) {
    const CLexColumnCandidate& c = m_columnModel.m_candidates[static_cast<size_t>(k)];
    same = c.m_nRepetition == set.GetRepetition(k) && c.m_bVisible == set.IsVisible(k);
  }
  if (same) return false;
  if (!m_columnModel.ApplyVisRepSet(set)) {
    // Column counts saturate at the limit.
    FlashMessage(2000, "Too many visible columns= %d. Maximum is %d", kMaxLexColumns, kMaxLexColumns);
    return false;
  }
  RebuildColumns();
  return true;
}

void CLexiconView::ChooseVisibleColumns() {
  CChooseVisibleColumnsDlg dialog(this);
  dialog.m_choice.m_columnModel.m_candidates = m_columnModel.m_candidates;
  if (dialog.DoModal() == QDialog::Accepted) {
    // ExpandColumns works from the candidates in the model, so the new choice has to be put there
    // before it is known to fit; the saved table brings the old choice back on refusal.
    const CLexColumnCandidate::FlagTable saved = m_columnModel.m_candidates;
    m_columnModel.m_candidates = dialog.m_choice.m_columnModel.m_candidates;
    if (m_columnModel.ExpandColumns())
      RebuildColumns();
    else
      m_columnModel.m_candidates = saved;  // the dialog refuses such a choice already
  }
  m_nHighlightRow = m_nHighlightColumn = -1;
  if (QWidget* top = window()) top->raise();
  RedrawList();
}

// Runs its body once per view. ResetKind calls it on each reset, and the flag keeps the header
// tips from being added again.
void CLexiconView::BaseInitialUpdate() {
  if (m_bTipReady) return;
  m_bTipReady = true;
  m_strEntryTip.clear();
  AddHeaderTips();
}

void CLexiconView::OnInitialUpdate() { BaseInitialUpdate(); }

// The sender and the hint are ignored: whatever changed, the whole view is reset.
void CLexiconView::OnUpdate(CView*, intptr_t, CObject*) {
  Invalidate();
  ResetView();
}

// Applies what differs between the lexicon kinds: the document's kind number, the status text, the
// colours and the histories of the main frame's two grammar boxes.
void CLexiconView::ResetKind(const KindSettings& settings) {
  m_doc.m_nKind = settings.kind;
  SetStatusBarText(settings.statusText);
  if (CMainFrame* main = GetMainFrame()) {
    // The boxes belong to the main frame and are refilled by whichever view was reset last. Their
    // histories are stored under the view's class name, and a kind without secondCombo leaves the
    // second box empty.
    if (CHistoryCombo* first = main->m_comboSynGrammar) {
      first->ClearHistory(false);
      first->LoadHistory(kFirstHistorySection, settings.className);
    }
    if (CHistoryCombo* second = main->m_comboMorphGrammar) {
      second->ClearHistory(false);
      if (settings.secondCombo) second->LoadHistory(kSecondHistorySection, settings.className);
    }
  }
  SetTextBkColor(settings.textBk);
  SetBkColor(settings.background);
  // Builds the columns on the first reset, while they are pending. Later resets pass false, so
  // widths and filters survive a document update.
  SetUpColumns(m_bColumnsPending);
  BaseInitialUpdate();
}

// Makes room for this view among the listed views of its kind: a grid with one more cell is
// computed, each view is moved to its cell and told its size, and this view joins the list last.
void CLexiconView::TileAndRegister(ViewList& list) {
  if (m_nViewListIndex >= 0) return;  // listed already
  LayoutRect band;
  theApp.ArrangeWindows(this, &band);
  const int n = list.m_nCount;
  std::vector<CView*> views(list.m_pViews.begin(), list.m_pViews.end());
  // The new view comes last and so gets the last cell: with two views listed, three cells are laid
  // out and this view takes cells[2].
  views.push_back(this);
  const std::vector<LayoutRect> cells = PlaceViewGrid(n + 1, band, theApp.FrameFloor(GetArrangeKind()));
  // The offset of the view inside its frame gives the documents' cell size.
  int dx = 0, dy = 0;
  if (QMdiSubWindow* frame = CMdiArrangementWindows::FrameOf(this))
    if (QWidget* inner = frame->widget()) {
      dx = inner->geometry().left();
      dy = inner->geometry().top();
    }
  for (size_t i = 0; i < cells.size() && i < views.size(); ++i) {
    const LayoutRect& r = cells[i];
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // The cell size is what remains inside the frame: a cell of 400 by 300 with an inset of (4,
    // 30) leaves 400 - 8 = 392 by 300 - 4 - 30 = 266.
    if (auto* arranged = dynamic_cast<CArrangedView*>(views[i])) arranged->SetCellSize(w - 2 * dx, h - dx - dy);
    if (theApp.m_pArrangementWindows) theApp.m_pArrangementWindows->MoveFrame(views[i], r.left, r.top, w, h);
  }
  // Added after the layout, because the grid above was counted as the listed views plus this one.
  list.Add(this);
}

// --- Rows and selection ---

int CLexiconView::SelectedCount() const {
  // Adds up the heights of the selection ranges instead of listing rows, which stays cheap when a
  // long list is selected as one range.
  int count = 0;
  if (QItemSelectionModel* s = selectionModel())
    for (const QItemSelectionRange& range : s->selection()) count += range.height();
  // Ranges of one row per column would count a row several times.
  return std::min(count, GetRowCount());
}

// Selection ranges come in no fixed order, so the smallest top row is looked for; -1 means nothing
// is selected.
int CLexiconView::FirstSelectedRow() const {
  int first = -1;
  if (QItemSelectionModel* s = selectionModel())
    for (const QItemSelectionRange& range : s->selection())
      if (first < 0 || range.top() < first) first = range.top();
  return first;
}

// Qt returns the rows in the order of its ranges; they are sorted so that callers get them from
// top to bottom.
std::vector<int> CLexiconView::SelectedRows() const {
  std::vector<int> rows;
  if (QItemSelectionModel* s = selectionModel())
    for (const QModelIndex& index : s->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Makes the row current as well as selected, so that keys go on from there. With extend the row
// joins the selection, otherwise it replaces it. Rows out of range are ignored.
void CLexiconView::SelectRow(int row, bool extend) {
  if (row < 0 || row >= GetRowCount()) return;
  const QModelIndex index = m_pModel->index(row, 0);
  QItemSelectionModel::SelectionFlags flags(QItemSelectionModel::Rows);
  flags |= extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
  selectionModel()->setCurrentIndex(index, flags);
}

void CLexiconView::RedrawList() {
  viewport()->update();
  // repaint() paints before it returns, so the new state is visible even if the caller keeps the
  // event loop busy afterwards.
  viewport()->repaint();
}

void CLexiconView::ClearHighlight() {
  if (m_nHighlightColumn < 0 && m_nHighlightRow < 0) return;
  m_nHighlightColumn = m_nHighlightRow = -1;
  viewport()->update();
}

// A row and a column together mark one cell; SelectColumn uses a column with row -1 for a whole
// column. The list scrolls only to a row that exists.
void CLexiconView::HighlightCell(int row, int column) {
  m_nHighlightRow = row;
  m_nHighlightColumn = column;
  if (row >= 0 && row < GetRowCount()) scrollTo(m_pModel->index(row, 0));
  RedrawList();
}

// Makes the row's entry the current one and builds its tip; row -1 clears both. An entry "house"
// with index 12 and one class "N" of probability 0.5 gives "house  [12]  N (0.500000)   ". Any
// other row in an empty list changes nothing.
void CLexiconView::ShowEntryProperties(int row) {
  if (row != -1 && GetRowCount() > 0) {
    const int32_t e = GetRowEntry(row);
    if (e < 0 || e >= m_doc.GetEntryCount()) return;
    m_nCurrentEntry = e;
    const CLexEntry& entry = m_doc.GetEntry(e);
    std::string text = entry.m_strText;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "  [%d]  ", e);
    text += buffer;
    const CClassNameList* classes = m_doc.GetClassList();
    const int32_t classCount = classes ? classes->GetCount() : 0;
    for (int32_t i = 0; i < entry.GetAlternativeCount(); ++i) {
      const CLexAlternative& alt = entry.GetAlternative(i);
      // A class number outside the class list, or a document without a list, is shown as the bare
      // number, so the alternative still appears in the tip.
      if (alt.m_nClass >= 0 && alt.m_nClass < classCount) {
        text += classes->NameAt(alt.m_nClass);
        text += ' ';
      } else {
        std::snprintf(buffer, sizeof buffer, "%d  ", alt.m_nClass);
        text += buffer;
      }
      std::snprintf(buffer, sizeof buffer, "(%f)   ", alt.m_fProbability);
      text += buffer;
    }
    m_strEntryTip = text;
  } else if (row == -1) {
    m_nCurrentEntry = -1;
    // A tip built above has at least the seven characters of "  [0]  ", so it passes this test and
    // is cleared.
    if (m_strEntryTip.size() > 3) m_strEntryTip.clear();
  }
}

void CLexiconView::ShowTipAtRow(int row) {
  if (!isVisible() || row < 0 || row >= GetRowCount() || m_strEntryTip.empty()) return;
  const QRect rect = visualRect(m_pModel->index(row, 0));
  // The tip is placed one row height below the row, at the right edge of its first cell, so that
  // the row itself stays readable.
  const QPoint at = viewport()->mapToGlobal(QPoint(rect.right(), rect.bottom() + rect.height()));
  QToolTip::showText(at, TextFromBytes(m_strEntryTip), viewport(), {}, 5000);
}

bool CLexiconView::viewportEvent(QEvent* event) {
  // The tip describes the entry last shown by ShowEntryProperties, not the row under the pointer.
  // Returning true keeps the base class from showing a tip of its own.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (m_strEntryTip.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), TextFromBytes(m_strEntryTip), viewport(), {}, 5000);
    return true;
  }
  return CFancyListView::viewportEvent(event);
}

// --- Filters ---

bool CLexiconView::ReadColumnFilter(int column) {
  // Filter texts are cut to 127 bytes. The result of the call below tells OnFilterChange whether
  // the column needs filtering again.
  m_szFilterText = m_ctlHeader->GetFilterText(column).substr(0, 127);
  return m_pRows->ReadColumnFilter(column, m_szFilterText);
}

int CLexiconView::FilterEntries(int column) {
  CWaitCursor wait;
  m_pRows->m_bCaseSensitive = m_bCaseSensitive;
  return m_pRows->FilterEntries(column);
}

// Brings the rows on screen after a filter change. Callers that have already updated the row map
// pass recompute as false, and then the column is not used.
void CLexiconView::ApplyColumnFilter(int column, bool recompute) {
  CWaitCursor wait;
  // Painting is held back because the row map and the model disagree on the number of rows until
  // the model is reset.
  setUpdatesEnabled(false);
  if (recompute) FilterEntries(column);
  m_pModel->Reset();
  setUpdatesEnabled(true);
  viewport()->update();
}

void CLexiconView::OnFilterChange(int column) {
  if (column == -1) {
    // Reads the boxes of all columns before applying a filter, so that the model holds the
    // complete new set of texts when the first changed column is filtered.
    for (int32_t c = 0; c < m_columnModel.GetColumnCount(); ++c) ReadColumnFilter(c);
    for (int32_t c = 0; c < m_columnModel.GetColumnCount(); ++c)
      if (m_columnModel.GetColumn(c).m_bChanged) ApplyColumnFilter(c, true);
  } else if (m_columnModel.IsColumnIndex(column)) {
    if (ReadColumnFilter(column)) ApplyColumnFilter(column, true);
  }
  // Exactly one selected row supplies the entry shown; none or several clear it. A hidden view
  // keeps its entry and tip.
  if (isVisible()) {
    // The focus stays in the box the user types in.
    ShowEntryProperties(SelectedCount() == 1 ? FirstSelectedRow() : -1);
  }
}

// Writes just the boxes whose text differs from the wanted one and then filters in a single pass.
// When nothing differs the rows are left alone.
void CLexiconView::OnFilterStrings(const CLexFilterTexts& texts) {
  const std::vector<CFilterBoxChange> changes =
      FilterBoxChanges(texts, m_columnModel, [this](int32_t column) { return GetFilterBoxText(column); });
  if (changes.empty()) return;
  for (const CFilterBoxChange& change : changes) SetFilterBoxText(change.m_nColumn, change.m_strText);
  OnFilterChange(-1);
}

void CLexiconView::OnFilterDialogDone(const CLexFilterTexts& texts) {
  OnFilterStrings(texts);
  // The dialog deletes itself after this call. Dropping the pointer now makes the next "Set
  // Filters" create a new dialog instead of showing one that is closing.
  m_pFilterDlg = nullptr;
}

void CLexiconView::SetFilterBoxText(int column, const std::string& text) { m_ctlHeader->SetFilterText(column, text); }

std::string CLexiconView::GetFilterBoxText(int column) const { return m_ctlHeader->GetFilterText(column); }

void CLexiconView::ClearAllFilters() {
  // Every box, the Entry box too: no box shows a filter that is not applied.
  for (int32_t c = 0; c < m_columnModel.GetColumnCount(); ++c) m_ctlHeader->ClearFilter(c);
  m_ctlHeader->RemoveAllSortImages();
  m_pRows->ClearAllFilters();
  // The row map was cleared in the line above, so the model is reset without filtering: no column,
  // no recomputing.
  ApplyColumnFilter(-1, false);
  setFocus(Qt::OtherFocusReason);
  ShowEntryProperties(FirstSelectedRow());
}

// --- Column selection and sorting ---

void CLexiconView::SelectColumn(int column) {
  if (!m_columnModel.IsColumnIndex(column)) return;
  const int32_t type = m_columnModel.GetColumn(column).m_nType;
  if (type == kColEntry || type == kColIndex) {
    FlashMessage(1500, "%s", kCantSelectColumnText);
    return;
  }
  // A column selection is the whole column.
  m_nHighlightColumn = m_nHighlightColumn == column ? -1 : column;
  m_nHighlightRow = -1;
  clearSelection();
  m_nCurrentEntry = -1;
  ShowEntryProperties(-1);
  m_nLastClick = -1;
  RedrawList();
}

// Sorts by the clicked column alone, or with Ctrl adds it as the last of several keys. The stored
// direction of a column is the one its next sort will use, not the one now on screen. The entry
// column and an empty list are left out.
void CLexiconView::SortOnHeaderClick(int column, bool ctrl) {
  if (!m_columnModel.IsColumnIndex(column) || m_columnModel.GetColumn(column).m_nType == kColEntry ||
      GetRowCount() == 0)
    return;
  CWaitCursor wait;
  m_bSorting = true;
  std::vector<int32_t> keys;
  std::vector<bool> descending;
  int shown = column;
  int shownDirection = 0;
  if (!ctrl) {
    m_ctlHeader->RemoveAllSortImages();
    ClearSortColumns();
    AppendSortColumn(column);
    shownDirection = GetSortDirection(column);
    keys.push_back(column);
    descending.push_back(shownDirection != 0);  // direction 0 sorts ascending
  } else {
    // A column that is already a key moves to the end, so the clicked column is the last key in
    // either case.
    if (FindSortColumn(column) < 0)
      AppendSortColumn(column);
    else
      MoveSortColumnToEnd(column);
    const int n = GetSortColumnCount();
    for (int i = 0; i < n; ++i) {
      const int key = GetSortColumn(i);
      // Earlier keys had their direction flipped after their own sort, so it is negated to get
      // back the order they were sorted in. Column 2 sorted ascending (0) now stores 1; a Ctrl
      // click on column 4 reads !1 = 0 for column 2, still ascending, while column 4 uses its
      // stored value as it is.
      const int d = i == n - 1 ? GetSortDirection(key) : !GetSortDirection(key);
      keys.push_back(key);
      descending.push_back(d != 0);
      if (i == n - 1) {
        shown = key;
        shownDirection = d;
      }
    }
  }
  m_pRows->SortByKeys(keys, descending);
  m_ctlHeader->SetSortImage(shown, shownDirection != 0);
  // Flips the direction for the next click on this column; the negation for earlier keys above
  // relies on it.
  SetSortDirection(shown, !shownDirection);
  m_bSorting = false;
  // Sorting keeps the number of rows, so a repaint of the range is enough and the model need not
  // be reset. The list is not empty here, so the last row is at least 0.
  m_pModel->RowsChanged(0, GetRowCount() - 1);
  setFocus(Qt::OtherFocusReason);
  // The selection stays on its row numbers, and these may now hold other entries, so the entry
  // shown is taken afresh.
  ShowEntryProperties(FirstSelectedRow());
  RedrawList();
}

void CLexiconView::SyncColumnOrder() {
  std::vector<int32_t> order;
  for (int visual = 0; visual < m_ctlHeader->count(); ++visual) order.push_back(m_ctlHeader->logicalIndex(visual));
  // A header whose section count differs from the length of the stored order does not describe the
  // same columns and is ignored.
  if (order.size() == m_columnModel.m_order.size() && order != m_columnModel.m_order) {
    m_columnModel.m_order = order;
    UpdateHeaderTips();
  }
}

void CLexiconView::UpdateHeaderTips() {
  m_ctlHeader->ClearSectionTips();
  const int32_t count = m_columnModel.GetColumnCount();
  for (int32_t c = 0; c < count; ++c) {
    CLexColumn& col = m_columnModel.GetColumn(c);
    // The titles are refreshed here along with the tips, which is why the header is told of a
    // change at the end.
    col.m_strTitle = m_columnModel.GetColumnTitle(c);
    std::string title = col.m_strTitle;
    if (col.m_nType == kColEntry)
      title += "\nLeftClick to trigger sorting Column.";
    else if (col.m_nType == kColIndex)
      title += "\nRunning No. of Entry.\nFor Information only.";
    else
      title += "\nLeftClick to trigger sorting Column. \nRightClick to select Column.";
    const std::string filter =
        c == 1 ? "No Filtering in\nthis Column."
               : "Enter a Filter String here. WildCards *? allowed.\nPrecede String by a # to use Regular "
                 "Expression.\nClick Button to clear All Filters.";
    m_ctlHeader->SetSectionTips(c, title, filter);
  }
  m_pModel->HeaderChanged();
}

// --- Mouse and keys ---

void CLexiconView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Without a column highlight the base class selects the row first and the menu is built for
    // its entry. With one, the press is not passed on, so the column stays selected and the menu
    // offers the column's commands.
    if (m_nHighlightColumn < 0) {
      CFancyListView::mousePressEvent(event);
      setFocus(Qt::MouseFocusReason);
      const int selected = SelectedCount();
      // Only a row under the pointer names an entry.
      const bool onRow = indexAt(event->position().toPoint()).isValid();
      m_nCurrentEntry = selected > 1 || !onRow ? -1 : GetRowEntry(FirstSelectedRow());
    } else {
      m_nCurrentEntry = -1;
    }
    const QPoint at = event->globalPosition().toPoint();
    RunContextMenu(at.x(), at.y());
    // Nothing may follow the menu here, because a command chosen from it can close the view.
    return;
  }
  if (event->button() == Qt::LeftButton) ClearHighlight();
  CFancyListView::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  ShowEntryProperties(SelectedCount() > 1 ? -1 : FirstSelectedRow());
}

void CLexiconView::mouseReleaseEvent(QMouseEvent* event) {
  CFancyListView::mouseReleaseEvent(event);
  SyncColumnOrder();
}

// Edits the double-clicked entry. With several rows selected, or none, the current entry becomes
// -1 before the command runs.
void CLexiconView::mouseDoubleClickEvent(QMouseEvent* event) {
  ClearHighlight();
  CFancyListView::mouseDoubleClickEvent(event);
  setFocus(Qt::MouseFocusReason);
  m_nCurrentEntry = SelectedCount() <= 1 && GetRowCount() > 0 ? GetRowEntry(FirstSelectedRow()) : -1;
  RunLexiconCommand(ID_LEX_EDIT_ENTRY);
}

void CLexiconView::keyPressEvent(QKeyEvent* event) {
  // The base class moves the current row and the selection first; the code below works on the
  // result.
  CFancyListView::keyPressEvent(event);
  setFocus(Qt::OtherFocusReason);
  const int key = event->key();
  // Noted before a command runs, since inserting or deleting can change the selection.
  const bool several = SelectedCount() > 1;
  const QModelIndex current = currentIndex();
  if (several) {
    ShowEntryProperties(-1);
  } else {
    // The entry of the current row, not its number.
    m_nCurrentEntry = current.isValid() ? GetRowEntry(current.row()) : -1;
  }
  if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
    RunLexiconCommand(key == Qt::Key_Insert ? ID_LEX_INSERT_ENTRY : ID_LEX_DELETE_ENTRY);
    if (!several) ShowEntryProperties(FirstSelectedRow());
    return;
  }
  if (several) return;
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
      // The tip shows at the new row; the pointer stays where it is.
      if (current.isValid()) {
        ShowEntryProperties(current.row());
        ShowTipAtRow(current.row());
      }
      break;
    default:
      if (SelectedCount() == 1) ShowEntryProperties(FirstSelectedRow());
      break;
  }
}

void CLexiconView::OnActivate() {
  // The question box takes the activation and gives it back when it closes, which would bring
  // control here again; the flag stops a second question. After a "No" the lexicon stays
  // uncoupled, so the next activation asks again.
  if (m_bInActivate) return;
  m_bInActivate = true;
  if (CAtnDoc* grammar = m_doc.GetPairedGrammarDoc())
    if (!m_doc.m_bCoupled && !m_doc.m_bImporting &&
        PrMessageBox("Question", MB_YESNO | MB_ICONQUESTION, "%s", kCoupleQuestion) == IDYES)
      grammar->CoupleWithLexicon(m_doc);
  m_bInActivate = false;
}

// --- Context menu and commands ---

CContextMenu CLexiconView::BuildContextMenu() const {
  CContextMenu menu(ID_LEX_FIRST_COMMAND);
  const int32_t entries = m_doc.GetEntryCount();
  const int selected = SelectedCount();
  menu.Append(ID_LEX_INSERT_ENTRY, "I&nsert Entry");
  if (m_doc.IsEntryIndex(m_nCurrentEntry)) {
    menu.Append(ID_LEX_EDIT_ENTRY, "E&dit Entry").Append(ID_LEX_DELETE_ENTRY, "&Delete Entry").AppendSeparator();
    menu.Append(ID_LEX_ADD_ALTERNATIVE, "&Add Alternative to some Entry").AppendSeparator();
  } else if (entries > 0) {
    // A highlighted cell has a row as well as a column and is treated like a row selection; only a
    // whole column leads to the column commands.
    if (m_nHighlightColumn < 0 || m_nHighlightRow >= 0) {
      if (selected <= 1) {
        menu.Append(ID_LEX_ADD_ALTERNATIVE, "&Add Alternative to some Entry");
      } else {
        menu.Append(ID_LEX_DELETE_ENTRY, "&Delete Selected Entries").AppendSeparator();
        menu.Append(ID_LEX_ADD_ALTERNATIVE, "&Add Alternative to selected Entries");
      }
    } else if (m_columnModel.IsColumnIndex(m_nHighlightColumn)) {
      switch (m_columnModel.GetColumn(m_nHighlightColumn).m_nType) {
        case kColEntry:
        case kColIndex:
        case kColAbsFreq:
          menu.Append(ID_LEX_CHANGE_FREQUENCIES, "Change Frequency Values");
          break;
        case kColRelFreq:
        case kColOrigin:
        case kColTask:
        case kColReadiness:
        case kColLastChange:
        case kColClass:
          menu.Append(ID_LEX_CHANGE_CLASSES, "Change All Word Class Entries");
          break;
        default:
          break;
      }
    }
  }
  menu.AppendSeparator();
  if (entries > 0) {
    menu.Append(ID_LEX_EDIT_SELECTED, "E&dit Selected Entries").Append(ID_LEX_SEARCH_ENTRY, "&Search Entry");
    // Offered while some row is unselected, and also when the filters leave no row at all.
    if (selected < GetRowCount() || GetRowCount() == 0) menu.Append(ID_LEX_SELECT_ALL, "Se&lect All Entries");
    if (selected > 0) menu.Append(ID_LEX_DESELECT_ALL, "Dese&lect All Entries");
    menu.Append(ID_LEX_SET_FILTERS, "&Set Filters").Append(ID_LEX_CLEAR_ALL_FILTERS, "&Clear All Filters");
    menu.AppendSeparator();
  }
  menu.Append(ID_LEX_IMPORT, "&Import from File").Append(ID_LEX_BLANC, "&Blanc Lexicon").AppendSeparator();
  menu.Append(ID_LEX_VIEW_ORIGIN, "View &Origin").AppendSeparator();
  menu.Append(ID_LEX_EDIT_TASKS, "Edit Tasks").Append(ID_LEX_CONTINUE_TASK, "Continue a Task").AppendSeparator();
  menu.Append(ID_LEX_CHOOSE_COLUMNS, "Choose Visible Columns").AppendSeparator();
  menu.Append(ID_LEX_PROPERTIES, "&Properties").AppendSeparator();
  menu.Append(ID_LEX_CANCEL, "Cancel");
  return menu;
}

void CLexiconView::RunContextMenu(int globalX, int globalY) {
  // The entry the click is on, by its index; none clears the pane.
  char text[64] = "";
  if (m_nCurrentEntry >= 0) std::snprintf(text, sizeof text, "Clicked on Lexicon Entry %d", m_nCurrentEntry);
  SetStatusBarText(text);
  const CContextMenu menu = BuildContextMenu();
  // The token tells after the menu whether the view still exists; members may be touched only if
  // it has not expired.
  const std::weak_ptr<const void> alive = GetLifetimeToken();
  TrackContextMenu(*this, menu, CMenuTarget::At(m_nCurrentEntry), globalX, globalY);
  if (alive.expired()) return;  // a command closed the view
  m_nHighlightRow = -1;
  // Entry 7 is stored as 14 and no entry as -2. This replaces the -1 that a command handler leaves
  // behind.
  m_nLastClick = 2 * m_nCurrentEntry;
}

void CLexiconView::SetLexiconCommand(unsigned id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

// Takes the same route as a menu choice, so keys and double clicks reach the same handler; the
// result tells whether one was found.
bool CLexiconView::RunLexiconCommand(unsigned id) { return OnCmdMsg(id, nullptr); }

// Registers one handler for the whole range of ids and looks up the function when the command
// arrives. Handlers set later through SetLexiconCommand work at once, and an id without one
// reports false.
void CLexiconView::RegisterCommands() {
  AddCommandEx(ID_LEX_FIRST_COMMAND, ID_LEX_LAST_COMMAND, [this](unsigned id) {
    const auto it = m_commands.find(id);
    if (it == m_commands.end()) return false;
    const std::weak_ptr<const void> alive = GetLifetimeToken();
    const std::function<void()> handler = it->second;  // may replace itself
    handler();
    // The handler may have destroyed the view, so the member is written only if the token is still
    // alive.
    if (!alive.expired()) m_nLastClick = -1;
    return true;
  });
  // An item is enabled exactly when its id has a handler, so setting one also enables the menu
  // item.
  AddUpdateRange(ID_LEX_FIRST_COMMAND, ID_LEX_LAST_COMMAND,
                 [this](CCmdUI& ui) { ui.Enable(m_commands.count(ui.m_nID) != 0); });
  SetLexiconCommand(ID_LEX_PROPERTIES, [this] { RedrawList(); });
  SetLexiconCommand(ID_LEX_CLEAR_ALL_FILTERS, [this] {
    ClearAllFilters();
    RedrawList();
  });
  SetLexiconCommand(ID_LEX_SELECT_ALL, [this] {
    selectAll();
    // Gives the keyboard a row to start from; NoUpdate leaves the full selection as it is.
    if (GetRowCount() > 0 && !currentIndex().isValid())
      selectionModel()->setCurrentIndex(m_pModel->index(0, 0), QItemSelectionModel::NoUpdate);
    m_nCurrentEntry = -1;
    RedrawList();
  });
  SetLexiconCommand(ID_LEX_DESELECT_ALL, [this] {
    clearSelection();
    // The current row is dropped too, otherwise the next key press would take its entry as the
    // current one again.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    m_nCurrentEntry = -1;
    RedrawList();
  });
  // The empty handler keeps the "Cancel" item enabled and counts the command as handled.
  SetLexiconCommand(ID_LEX_CANCEL, [] {});
}

// --- Kinds ---

const CLexiconView::KindSettings CSynLexView::kSettings = {
    0, "CSynLexView", "Click on a Lexical entry to see its properties.", false, QColor(220, 255, 220),
    QColor(220, 255, 220)};
// The class name is also the key for the stored column widths and grammar box histories, so
// changing it would lose the stored values.
const CLexiconView::KindSettings CMorphLexView::kSettings = {
    1, "CMorphLexView", "Click on a Morphological Lexical entry to see its properties.", true, QColor(230, 255, 230),
    QColor(240, 255, 240)};
const CLexiconView::KindSettings CMultiwordLexView::kSettings = {
    2, "CMultiwordLexView", "Click on a Multiword entry to see its properties.", true, QColor(210, 255, 210),
    QColor(210, 255, 210)};

namespace {

// Makes a factory for one view class. It returns null for a document that is not a lexicon, since
// the views need a CLexiconDoc reference.
template <class View>
CDocTemplate::ViewFactory FactoryOf() {
  return [](CDocument* doc) -> std::unique_ptr<CView> {
    auto* lexicon = dynamic_cast<CLexiconDoc*>(doc);
    if (!lexicon) return nullptr;
    return std::make_unique<View>(*lexicon);
  };
}

}  // namespace

// The width key is set here, before the columns are first set up and the stored widths are looked
// for.
CSynLexView::CSynLexView(CLexiconDoc& doc) : CLexiconView(doc) { m_strWidthKey = kSettings.className; }

// Saves the two grammar boxes of the main frame, if there is one, before this view goes. The other
// two kinds do not save them.
CSynLexView::~CSynLexView() {
  if (CMainFrame* main = GetMainFrame()) {
    if (main->m_comboSynGrammar) main->m_comboSynGrammar->SaveHistory(true);
    if (main->m_comboMorphGrammar) main->m_comboMorphGrammar->SaveHistory(true);
  }
  // TileAndRegister moves the views in this list, so a destroyed view must not stay in it.
  theApp.m_SynLexViews.Remove(this);
}

void CSynLexView::OnInitialUpdate() {
  // The kind is written before the view is placed and reset, so both steps find the document
  // already marked.
  LexiconDoc().m_nKind = kSettings.kind;
  TileAndRegister(theApp.m_SynLexViews);
  ResetView();
}

CDocTemplate::ViewFactory CSynLexView::Factory() { return FactoryOf<CSynLexView>(); }

CMorphLexView::CMorphLexView(CLexiconDoc& doc) : CLexiconView(doc) { m_strWidthKey = kSettings.className; }

CMorphLexView::~CMorphLexView() { theApp.m_MorphLexViews.Remove(this); }

// Follows the steps of CSynLexView with its own settings and list, so views are tiled among their
// own kind.
void CMorphLexView::OnInitialUpdate() {
  LexiconDoc().m_nKind = kSettings.kind;
  TileAndRegister(theApp.m_MorphLexViews);
  ResetView();
}

CDocTemplate::ViewFactory CMorphLexView::Factory() { return FactoryOf<CMorphLexView>(); }

CMultiwordLexView::CMultiwordLexView(CLexiconDoc& doc) : CLexiconView(doc) { m_strWidthKey = kSettings.className; }

// Removes the view while it is still a complete CMultiwordLexView; the base destructor then saves
// the widths and deletes the model.
CMultiwordLexView::~CMultiwordLexView() { theApp.m_MultiwordLexViews.Remove(this); }

void CMultiwordLexView::OnInitialUpdate() {
  LexiconDoc().m_nKind = kSettings.kind;
  TileAndRegister(theApp.m_MultiwordLexViews);
  ResetView();
}

CDocTemplate::ViewFactory CMultiwordLexView::Factory() { return FactoryOf<CMultiwordLexView>(); }
