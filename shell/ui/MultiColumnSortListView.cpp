/*
 * A tree view used as a flat list that sorts its rows by several columns and keeps its column
 * widths in the profile. A header click reaches SortByColumn, which updates the list of sort keys
 * and runs one stable sort per key; each sort reads the cell texts, computes a row order and
 * rebuilds the model in that order. The key list and the per-column directions persist between
 * clicks, so a Ctrl click refines the sort already shown. Widths are written after a column is
 * dragged and again on destruction.
 */
#include "shell/ui/MultiColumnSortListView.h"

#include <QGuiApplication>
#include <QStandardItemModel>
#include <QStyle>
#include <algorithm>

#include "platform/docview/ProfileStore.h"
#include "platform/docview/UiState.h"
#include "shell/ListSortHelper.h"
#include "shell/app/WorkbenchApp.h"
#include "platform/qt/QtText.h"

CMultiColumnSortListView::CMultiColumnSortListView(QWidget* parent)
    : QTreeView(parent), m_aSortColumns(kMaxSortColumns, -1), m_ctlHeader(new CSortHeaderCtrl(this)) {
  setHeader(m_ctlHeader);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSortingEnabled(false);  // sorting is ours; this also made the header unclickable
  m_ctlHeader->setSectionsClickable(true);
  // The sort runs before the signal goes out, so a listener finds the new order in place and the
  // clicked column's stored direction already flipped for the next click.
  connect(m_ctlHeader, &CSortHeader::ColumnClicked, this, [this](int column, bool ctrl) {
    OnHeaderItemClick(column, ctrl);
    emit HeaderItemClicked(column);
  });
  connect(m_ctlHeader, &CSortHeaderCtrl::ColumnDoubleClicked, this,
          [this](int column) { emit HeaderItemDoubleClicked(column); });
  connect(m_ctlHeader, &CSortHeaderCtrl::TrackEnded, this, [this](int) {
    SaveColumnWidths();
    viewport()->update();
  });
}

// The header is a child widget and still exists here, as children are deleted by the base
// destructor. The profile must outlive the view too, since this writes to it.
CMultiColumnSortListView::~CMultiColumnSortListView() { SaveColumnWidths(); }

CProfileStore& CMultiColumnSortListView::Profile() const { return m_pProfile ? *m_pProfile : theApp.GetProfile(); }

std::string CMultiColumnSortListView::ColumnWidthsText() const {
  std::string text;
  // Widths go out by logical column index, each followed by a comma, so two columns of 120 and 80
  // give "120,80,".
  for (int i = 0; i < m_ctlHeader->count(); ++i) text += std::to_string(m_ctlHeader->sectionSize(i)) + ",";
  return text;
}

std::vector<int> CMultiColumnSortListView::StoredColumnWidths() const {
  std::vector<int> widths;
  if (m_strWidthKey.empty()) return widths;
  const std::string text = Profile().GetString(m_strColumnWidthSection, m_strWidthKey, "");
  size_t at = 0;
  while (at < text.size()) {
    const size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // Parsing stops at the first bad item instead of skipping it, because a skipped one would
    // shift later widths to the wrong columns: "120,x,80" yields only 120. The limit of five
    // digits also keeps std::stoi from overflowing.
    if (item.empty() || item.size() > 5 || item.find_first_not_of("0123456789") != std::string::npos) break;
    const int width = std::stoi(item);
    if (width <= 0 || width > 0xFFFF) break;
    widths.push_back(width);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return widths;
}

int CMultiColumnSortListView::WidthToShow(const QString& title, const QString& sample) const {
  const int headerMargin = m_ctlHeader->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_ctlHeader);
  // The title, its margins and the sort triangle with a gap.
  const int forTitle =
      m_ctlHeader->fontMetrics().horizontalAdvance(title) + 4 * headerMargin + CSortHeaderCtrl::kTriangleSize + 6;
  const int cellMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  // Header and cells can use different fonts, so each text is measured with its own metrics. With
  // a focus margin of 2, cellMargin is 3 and a sample 50 pixels wide needs 50 + 12 + 4 = 66.
  const int forValue = sample.isEmpty() ? 0 : fontMetrics().horizontalAdvance(sample) + 4 * cellMargin + 4;
  return std::max(forTitle, forValue);
}

void CMultiColumnSortListView::SaveColumnWidths() {
  if (m_strWidthKey.empty()) return;  // would write the section's default value
  Profile().WriteString(m_strColumnWidthSection, m_strWidthKey, ColumnWidthsText());
}

bool CMultiColumnSortListView::IsControlKeyDown() {
  return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

void CMultiColumnSortListView::EnsureColumn(int column) {
  if (column >= 0 && column >= static_cast<int>(m_abSortDirection.size()))
    m_abSortDirection.resize(static_cast<size_t>(column) + 1, 0);
}

// The stored value is the direction the column's next sort will use, not the one on show; a column
// never sorted counts as 0.
int CMultiColumnSortListView::GetSortDirection(int column) const {
  if (column < 0 || column >= static_cast<int>(m_abSortDirection.size())) return 0;
  return m_abSortDirection[static_cast<size_t>(column)];
}

void CMultiColumnSortListView::SetSortDirection(int column, int direction) {
  if (column < 0) return;
  EnsureColumn(column);
  m_abSortDirection[static_cast<size_t>(column)] = direction ? 1 : 0;
}

// Used keys fill the front of the fixed-size array and -1 marks the rest, so the first -1 gives
// the count, and a full array gives its whole size. Code that changes the array must leave no gap.
int CMultiColumnSortListView::GetSortColumnCount() const {
  const auto end = std::find(m_aSortColumns.begin(), m_aSortColumns.end(), -1);
  return static_cast<int>(end - m_aSortColumns.begin());
}

void CMultiColumnSortListView::ClearSortColumns() { std::fill(m_aSortColumns.begin(), m_aSortColumns.end(), -1); }

int CMultiColumnSortListView::FindSortColumn(int column) const {
  const int n = GetSortColumnCount();
  for (int i = 0; i < n; ++i)
    if (m_aSortColumns[static_cast<size_t>(i)] == column) return i;
  return -1;
}

void CMultiColumnSortListView::MoveSortColumnToEnd(int column) {
  const int at = FindSortColumn(column);
  if (at < 0) return;
  const int n = GetSortColumnCount();
  // Only the used part is rotated, so the -1 entries stay behind it: keys 2, 5, 7 become 5, 7, 2
  // when column 2 is moved.
  std::rotate(m_aSortColumns.begin() + at, m_aSortColumns.begin() + at + 1, m_aSortColumns.begin() + n);
}

void CMultiColumnSortListView::AppendSortColumn(int column) {
  const int n = GetSortColumnCount();
  if (column < 0 || FindSortColumn(column) >= 0 || n >= kMaxSortColumns) return;
  m_aSortColumns[static_cast<size_t>(n)] = column;
}

bool CMultiColumnSortListView::IsNumericColumn(int column) const {
  return std::find(m_aNumericColumns.begin(), m_aNumericColumns.end(), column) != m_aNumericColumns.end();
}

void CMultiColumnSortListView::OnHeaderItemClick(int column, bool ctrl) { SortByColumn(column, ctrl); }

std::string CMultiColumnSortListView::GetItemText(int row, int column) const {
  if (!model()) return {};
  return BytesFromText(model()->index(row, column).data(Qt::DisplayRole).toString());
}

// Each entry of order is an old row number, listed in its new position: with rows A, B, C the
// order 2, 0, 1 gives C, A, B. It has to name every old row exactly once, because takeRow hands
// the items over and only appendRow gives them back to the model. Other model types are left as
// they are.
void CMultiColumnSortListView::ApplyRowOrder(const std::vector<int32_t>& order) {
  auto* items = qobject_cast<QStandardItemModel*>(model());
  if (!items) return;
  std::vector<QList<QStandardItem*>> rows;
  rows.reserve(order.size());
  const int count = items->rowCount();
  for (int r = 0; r < count; ++r) rows.push_back(items->takeRow(0));
  for (int32_t r : order)
    if (r >= 0 && r < count) items->appendRow(rows[static_cast<size_t>(r)]);
}

void CMultiColumnSortListView::SortListItems(int column, int direction) {
  if (m_bOwnerData || !model()) return;
  // The helper fetches texts by row number through the callback, so the model must not change
  // until Sort has returned the complete order.
  CListSortHelper helper(
      model()->rowCount(), [this, column](int32_t row) { return GetItemText(row, column); }, IsNumericColumn(column));
  ApplyRowOrder(helper.Sort(direction));
}

void CMultiColumnSortListView::SortByColumn(int column, bool ctrl) {
  if (column < 0) return;
  CWaitCursor wait;
  m_bSorting = true;
  if (!ctrl) {
    m_ctlHeader->RemoveAllSortImages();
    ClearSortColumns();
    AppendSortColumn(column);
    // The first click on a column sorts with 0 and stores 1, the second sorts with 1 and stores 0,
    // so repeated clicks alternate.
    const int d = GetSortDirection(column);
    SortListItems(column, d);
    m_ctlHeader->SetSortImage(column, d != 0);
    SetSortDirection(column, !d);
  } else {
    if (FindSortColumn(column) < 0)
      AppendSortColumn(column);
    else
      MoveSortColumnToEnd(column);
    const int n = GetSortColumnCount();
    // The least significant key first, so that the first stays the most
    // significant (the sorts are stable).
    for (int i = n - 1; i >= 0; --i) {
      const int key = m_aSortColumns[static_cast<size_t>(i)];
      const bool last = i == n - 1;
      // Earlier keys were flipped after their own sort, so negating the stored value brings back
      // the direction they are shown in. After a click on column 2 and a Ctrl click on 5, column 5
      // is sorted first with its stored 0, then column 2 with !1 = 0, which leaves 2 as the main
      // key.
      const int d = last ? GetSortDirection(key) : !GetSortDirection(key);
      SortListItems(key, d);
      if (last) {
        m_ctlHeader->SetSortImage(key, d != 0);
        SetSortDirection(key, !d);
      }
    }
  }
  m_bSorting = false;
}
