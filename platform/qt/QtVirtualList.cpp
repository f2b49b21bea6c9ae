/*
 * Feeds a tree view, used as a flat table, from a row source that keeps the data itself. When the
 * view paints, the model checks the index against the source's present counts and asks it for
 * text, alignment and colours, while the header asks it for sort marks. Just before painting, the
 * list tells the source which rows are on screen if that range has changed. Nothing here watches
 * the source, so its owner has to call Reset, RowsChanged or HeaderChanged after a change.
 */
#include "platform/qt/QtVirtualList.h"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QApplication>
#include <QMouseEvent>
#include <QStyleOptionHeader>

#include "platform/qt/QtText.h"

// --- Model ---

CVirtualListModel::CVirtualListModel(CVirtualListSource& source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source) {}

// The source has already changed by now, so nothing stands between the two calls. Views drop their
// selection and current row on a reset; RowsChanged keeps both.
void CVirtualListModel::Reset() {
  beginResetModel();
  endResetModel();
}

// The range is cut to the rows that exist: with 100 rows, -5 to 200 becomes 0 to 99, and 100 to
// 120 signals nothing.
void CVirtualListModel::RowsChanged(int first, int last) {
  const int rows = rowCount();
  const int columns = columnCount();
  if (rows == 0 || columns == 0) return;
  first = std::max(first, 0);
  last = std::min(last, rows - 1);
  if (first > last) return;
  emit dataChanged(index(first, 0), index(last, columns - 1));
}

void CVirtualListModel::HeaderChanged() {
  const int columns = columnCount();
  if (columns > 0) emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

// A valid parent has no rows, which keeps the tree flat; a negative count from the source reads as
// 0.
int CVirtualListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(m_source.GetRowCount(), 0);
}

int CVirtualListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(m_source.GetColumnCount(), 0);
}

namespace {

Qt::Alignment AlignmentOf(CVirtualListSource::Align align) {
  switch (align) {
    case CVirtualListSource::alignRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case CVirtualListSource::alignCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QVariant ColourOf(int rgb) {
  // A negative colour gives an empty QVariant, which leaves the view's own colour in place.
  // 0xFF8000 gives red 255, green 128, blue 0.
  if (rgb < 0) return {};
  return QBrush(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
}

}  // namespace

QVariant CVirtualListModel::data(const QModelIndex& index, int role) const {
  // The counts are read afresh, so an index left over from before the source shrank does not reach
  // it.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return TextFromBytes(m_source.GetCellText(index.row(), index.column()));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(AlignmentOf(m_source.GetColumnAlign(index.column())));
    case Qt::ForegroundRole:
      return ColourOf(m_source.GetCellTextColor(index.row(), index.column()));
    case Qt::BackgroundRole:
      return ColourOf(m_source.GetCellBackColor(index.row(), index.column()));
    default:
      return {};
  }
}

QVariant CVirtualListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return TextFromBytes(m_source.GetColumnTitle(section));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(m_source.GetColumnAlign(section)));
  return {};
}

Qt::ItemFlags CVirtualListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

// --- Header ---

CSortHeader::CSortHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setObjectName(QStringLiteral("SortHeader"));
  setSectionsClickable(true);
  setSectionsMovable(true);
  setHighlightSections(false);
  setSortIndicatorShown(false);  // the marks come from the source
  setStretchLastSection(false);
  connect(this, &QHeaderView::sectionClicked, this,
          [this](int column) { emit ColumnClicked(column, m_clickModifiers & Qt::ControlModifier); });
}

// Gives no mark while the header has no model, or one of another type.
CVirtualListSource::SortMark CSortHeader::ShownMark(int column) const {
  auto* listModel = qobject_cast<CVirtualListModel*>(model());
  if (!listModel || column < 0 || column >= listModel->columnCount()) return CVirtualListSource::sortNone;
  return listModel->Source().GetSortMark(column);
}

// The mark is set per section here, in place of Qt's single sort column, so several columns can
// show one together.
void CSortHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  QHeaderView::initStyleOptionForIndex(option, logicalIndex);
  // Qt draws ascending as SortDown (QHeaderView's own convention).
  switch (ShownMark(logicalIndex)) {
    case CVirtualListSource::sortAscending:
      option->sortIndicator = QStyleOptionHeader::SortDown;
      break;
    case CVirtualListSource::sortDescending:
      option->sortIndicator = QStyleOptionHeader::SortUp;
      break;
    default:
      option->sortIndicator = QStyleOptionHeader::None;
      break;
  }
}

void CSortHeader::mouseReleaseEvent(QMouseEvent* event) {
  m_clickModifiers = event->modifiers();  // sectionClicked comes from inside the base handling
  QHeaderView::mouseReleaseEvent(event);
  m_clickModifiers = Qt::NoModifier;
}

// --- List ---

CVirtualListView::CVirtualListView(CVirtualListSource& source, QWidget* parent)
    : QTreeView(parent), m_pModel(new CVirtualListModel(source, this)), m_pHeader(new CSortHeader(this)) {
  setHeader(m_pHeader);
  setModel(m_pModel);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);  // one row's size stands for all: rows are asked for only when shown
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSortingEnabled(false);  // the owner sorts; this also made the header unclickable
  m_pHeader->setSectionsClickable(true);
}

// Probes one pixel inside the top and bottom edges. When the rows end above the bottom edge the
// lower probe finds nothing, and the last row is taken.
void CVirtualListView::VisibleRows(int& first, int& last) const {
  first = last = -1;
  const int rows = m_pModel->rowCount();
  if (rows == 0) return;
  const QRect area = viewport()->rect();
  const QModelIndex top = indexAt(QPoint(1, area.top() + 1));
  if (!top.isValid()) return;
  QModelIndex bottom = indexAt(QPoint(1, area.bottom() - 1));
  first = top.row();
  last = bottom.isValid() ? bottom.row() : rows - 1;
}

void CVirtualListView::paintEvent(QPaintEvent* event) {
  int first = -1, last = -1;
  VisibleRows(first, last);
  if (first >= 0 && (first != m_nHintFirst || last != m_nHintLast)) {
    m_nHintFirst = first;
    m_nHintLast = last;
    // The hint goes out before the base class paints, so the source can fetch the rows before
    // data() asks for their cells.
    m_pModel->Source().OnCacheHint(first, last);
  }
  QTreeView::paintEvent(event);
}

// "s" followed quickly by "t" searches for "st"; after a pause longer than Qt's keyboard interval
// the text starts anew. The search is given the current row as its start, or row 0 without one.
void CVirtualListView::keyboardSearch(const QString& search) {
  if (search.isEmpty()) return;
  // Keys typed in quick succession extend the text searched for.
  if (!m_typing.isValid() || m_typing.elapsed() > QApplication::keyboardInputInterval()) m_typed.clear();
  m_typing.start();
  m_typed += search;
  const QModelIndex current = currentIndex();
  const int row = m_pModel->Source().FindRow(BytesFromText(m_typed), current.isValid() ? current.row() : 0);
  if (row < 0 || row >= m_pModel->rowCount()) return;
  const QModelIndex target = m_pModel->index(row, 0);
  setCurrentIndex(target);
  scrollTo(target);
}
