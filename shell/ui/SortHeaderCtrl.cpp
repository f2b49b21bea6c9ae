/*
 * Draws a header's sort triangles and optional strip of filter boxes, and turns header events into
 * signals. While the bar is on, m_boxes holds an edit and a button for each logical column:
 * SyncFilterBoxes matches their number to count(), then PlaceFilterBoxes lays them over the lower
 * part of the sections. Typing puts the column into m_pendingFilters and starts the timer;
 * FlushFilterChange, run by the timer or by Return, empties the set and emits one FilterChanged.
 * m_nResizedSection links a resize during a mouse drag to the release that reports it.
 */
#include "shell/ui/SortHeaderCtrl.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QToolTip>

#include "platform/docview/Timer.h"
#include "platform/qt/QtText.h"

namespace {

// A filter box keeps the keys it is given: one it does not use (Return,
// Escape, the arrows) would reach the list, which takes the focus.
class FilterLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    QLineEdit::keyPressEvent(event);
    // QLineEdit ignores the keys it has no use for, and Qt would then offer the event to the
    // parent widget. Accepting after the base call stops that.
    event->accept();
  }
};

}  // namespace

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent)
    : CSortHeader(parent), m_pFilterTimer(std::make_unique<CTimer>([this] { FlushFilterChange(); })) {
  connect(this, &QHeaderView::sectionDoubleClicked, this, [this](int column) { emit ColumnDoubleClicked(column); });
  connect(this, &QHeaderView::sectionResized, this, [this](int column, int, int) {
    // Only a resize with the left button down counts as a drag, so widths set by code normally
    // lead to no TrackEnded. When one drag resizes several sections, the last one is reported.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) m_nResizedSection = column;
    PlaceFilterBoxes();
  });
  connect(this, &QHeaderView::sectionMoved, this, [this](int, int, int) { PlaceFilterBoxes(); });
  connect(this, &QHeaderView::sectionCountChanged, this, [this](int, int) { SyncFilterBoxes(); });
}

// Defined here because the header only declares CTimer, and unique_ptr needs the complete type to
// delete it.
CSortHeaderCtrl::~CSortHeaderCtrl() = default;

// --- Sort images ---

int CSortHeaderCtrl::SetSortImage(int column, bool ascending) {
  // Images on other columns stay; a caller that wants a single triangle has to remove the old one
  // first.
  m_images[column] = ascending;
  m_nSortColumn = column;
  viewport()->update();
  return 1;
}

void CSortHeaderCtrl::RemoveSortImage(int column) {
  if (column == -1) return;
  if (m_images.erase(column)) viewport()->update();
}

// The loop asks for the repaint; the clear also drops images of columns at or beyond the present
// count(). m_nSortColumn keeps its value.
void CSortHeaderCtrl::RemoveAllSortImages() {
  for (int i = 0; i < count(); ++i) RemoveSortImage(i);
  m_images.clear();
}

int CSortHeaderCtrl::GetSortImage(int column) const {
  const auto it = m_images.find(column);
  return it == m_images.end() ? -1 : (it->second ? 1 : 0);
}

// --- Drawing and geometry ---

int CSortHeaderCtrl::TitleHeight() const {
  // The strip takes the font height plus 8, the same amount sizeHint adds, so the two must change
  // together. With a font height of 16 and a header of 44 pixels the title gets 20.
  if (!m_bFilterBar) return height();
  const int box = fontMetrics().height() + 8;
  return std::max(height() - box, 1);
}

QSize CSortHeaderCtrl::sizeHint() const {
  QSize size = CSortHeader::sizeHint();
  if (m_bFilterBar) size.setHeight(size.height() + fontMetrics().height() + 8);
  return size;
}

void CSortHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  QRect title = rect;
  if (m_bFilterBar) {
    title.setHeight(TitleHeight());
    painter->fillRect(QRect(rect.left(), title.bottom() + 1, rect.width(), rect.height() - title.height()),
                      palette().window());
  }
  // The base may leave its own pen, font or clip on the painter; the pair keeps them away from the
  // triangle.
  painter->save();
  CSortHeader::paintSection(painter, title, logicalIndex);
  painter->restore();
  const int image = GetSortImage(logicalIndex);
  // With a triangle of 9 pixels, a section narrower than 15 shows none.
  if (image < 0 || title.width() < kTriangleSize + 6) return;
  // A grey outline triangle at the right of the title.
  const int x = title.right() - kTriangleSize - 4;
  const int y = title.top() + (title.height() - kTriangleSize) / 2;
  QPainterPath path;
  // The corners span x to x + 8 and y + 1 to y + 8, with the tip in the middle at x + 4.
  if (image == 1) {  // pointing down
    path.moveTo(x, y + 1);
    path.lineTo(x + kTriangleSize - 1, y + 1);
    path.lineTo(x + (kTriangleSize - 1) / 2.0, y + kTriangleSize - 1);
  } else {  // pointing up
    path.moveTo(x + (kTriangleSize - 1) / 2.0, y + 1);
    path.lineTo(x + kTriangleSize - 1, y + kTriangleSize - 1);
    path.lineTo(x, y + kTriangleSize - 1);
  }
  path.closeSubpath();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QPen(QColor(128, 128, 128), 1));
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(path);
  painter->restore();
}

void CSortHeaderCtrl::updateGeometries() {
  CSortHeader::updateGeometries();
  PlaceFilterBoxes();
}

// --- Mouse and tips ---

void CSortHeaderCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    const QPoint pos = event->position().toPoint();
    // A click in the filter strip counts as beside the columns and gives -1. The base never sees
    // the right button, so it cannot start a press or a drag.
    const int column = pos.y() < TitleHeight() ? logicalIndexAt(pos) : -1;
    emit ColumnRightClicked(column, event->globalPosition().toPoint());
    event->accept();
    return;
  }
  // A resize left over from before this press must not be reported at its release.
  m_nResizedSection = -1;
  CSortHeader::mousePressEvent(event);
}

void CSortHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  CSortHeader::mouseReleaseEvent(event);
  if (m_nResizedSection >= 0) {
    // The member is cleared before the signal, so a slot that causes another release does not
    // report the same drag twice.
    const int column = m_nResizedSection;
    m_nResizedSection = -1;
    emit TrackEnded(column);
  }
}

bool CSortHeaderCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int column = logicalIndexAt(help->pos());
    // An empty tip hides the one still showing from a neighbouring section.
    const std::string tip = column < 0 ? std::string() : TitleTip(column);
    if (tip.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), TextFromBytes(tip), this);
    return true;
  }
  return CSortHeader::viewportEvent(event);
}

void CSortHeaderCtrl::SetSectionTips(int column, const std::string& title, const std::string& filter) {
  m_tips[column] = {title, filter};
  // A box that does not exist yet takes its tip from m_tips when SyncFilterBoxes makes it.
  if (QLineEdit* edit = FilterEdit(column)) edit->setToolTip(TextFromBytes(filter));
}

std::string CSortHeaderCtrl::TitleTip(int column) const {
  const auto it = m_tips.find(column);
  return it == m_tips.end() ? std::string() : it->second.first;
}

std::string CSortHeaderCtrl::FilterTip(int column) const {
  const auto it = m_tips.find(column);
  return it == m_tips.end() ? std::string() : it->second.second;
}

// --- Filter bar ---

void CSortHeaderCtrl::SetFilterBar(bool on) {
  if (m_bFilterBar == on) return;
  m_bFilterBar = on;
  if (!on) {
    // Switching the bar off drops changes not yet reported; no FilterChanged follows for them.
    m_pFilterTimer->Stop();
    m_pendingFilters.clear();
  }
  SyncFilterBoxes();
  updateGeometry();
  if (QWidget* view = parentWidget()) view->updateGeometry();
  // The list lays its header out again only when told.
  if (auto* list = qobject_cast<QAbstractItemView*>(parentWidget())) list->doItemsLayout();
  viewport()->update();
}

void CSortHeaderCtrl::SyncFilterBoxes() {
  const int wanted = m_bFilterBar ? count() : 0;
  // Boxes go from the end, because the index in m_boxes is the logical column. Their text goes
  // with them.
  while (static_cast<int>(m_boxes.size()) > wanted) {
    FilterBox& box = m_boxes.back();
    // Deleting a child takes it out of the viewport's children. If it is already gone, the
    // QPointer is null and the delete does nothing.
    delete box.edit.data();
    delete box.button.data();
    m_boxes.pop_back();
  }
  while (static_cast<int>(m_boxes.size()) < wanted) {
    const int column = static_cast<int>(m_boxes.size());
    FilterBox box;
    box.edit = new FilterLineEdit(viewport());
    box.edit->setObjectName(QStringLiteral("FilterEdit%1").arg(column));
    box.edit->setMaxLength(127);
    box.edit->setFrame(true);
    box.button = new QToolButton(viewport());
    box.button->setObjectName(QStringLiteral("FilterButton%1").arg(column));
    box.button->setText(QStringLiteral("x"));
    box.button->setAutoRaise(true);
    box.button->setFocusPolicy(Qt::NoFocus);
    // The logical column is captured by value and stays right when the user moves sections, since
    // a move changes only the visual order.
    connect(box.edit, &QLineEdit::textEdited, this, [this, column] { OnFilterEdited(column); });
    connect(box.edit, &QLineEdit::returnPressed, this, [this] { FlushFilterChange(); });
    connect(box.button, &QToolButton::clicked, this, [this, column] { emit FilterButtonClicked(column); });
    const auto tip = m_tips.find(column);
    if (tip != m_tips.end()) box.edit->setToolTip(TextFromBytes(tip->second.second));
    m_boxes.push_back(box);
  }
  PlaceFilterBoxes();
}

void CSortHeaderCtrl::PlaceFilterBoxes() {
  if (!m_bFilterBar) return;
  const int top = TitleHeight();
  const int boxHeight = std::max(height() - top, 1);
  for (int column = 0; column < static_cast<int>(m_boxes.size()); ++column) {
    FilterBox& box = m_boxes[static_cast<size_t>(column)];
    // The QPointers turn null if the viewport deleted its children first.
    if (!box.edit || !box.button) continue;
    if (column >= count() || isSectionHidden(column)) {
      box.edit->hide();
      box.button->hide();
      continue;
    }
    const int x = sectionViewportPosition(column);
    const int width = sectionSize(column);
    // The button takes a third of a narrow section and at most 16 pixels. A section of 100 gives
    // an edit 82 wide at x + 1 and a button 16 wide at x + 83; a section of 2 gives a button width
    // of 0, which hides it.
    const int buttonWidth = std::min(16, width / 3);
    box.edit->setGeometry(x + 1, top + 1, std::max(width - buttonWidth - 2, 1), boxHeight - 2);
    box.button->setGeometry(x + width - buttonWidth - 1, top + 1, buttonWidth, boxHeight - 2);
    box.edit->show();
    box.button->setVisible(buttonWidth > 0);
  }
}

QLineEdit* CSortHeaderCtrl::FilterEdit(int column) const {
  if (column < 0 || column >= static_cast<int>(m_boxes.size())) return nullptr;
  return m_boxes[static_cast<size_t>(column)].edit.data();
}

QToolButton* CSortHeaderCtrl::FilterButton(int column) const {
  if (column < 0 || column >= static_cast<int>(m_boxes.size())) return nullptr;
  return m_boxes[static_cast<size_t>(column)].button.data();
}

std::string CSortHeaderCtrl::GetFilterText(int column) const {
  QLineEdit* edit = FilterEdit(column);
  return edit ? BytesFromText(edit->text()) : std::string();
}

void CSortHeaderCtrl::SetFilterText(int column, const std::string& text) {
  QLineEdit* edit = FilterEdit(column);
  if (!edit) return;
  m_bSettingFilter = true;
  edit->setText(TextFromBytes(text));
  m_bSettingFilter = false;
  // The text set here replaces what the user typed, so that column's waiting change is dropped.
  // Changes of other columns stay pending.
  m_pendingFilters.erase(column);
}

void CSortHeaderCtrl::OnFilterEdited(int column) {
  if (m_bSettingFilter) return;
  // A set, so many keystrokes in one box still count as one changed column.
  m_pendingFilters.insert(column);
  m_pFilterTimer->Start(m_nFilterTimeout, true);
}

void CSortHeaderCtrl::FlushFilterChange() {
  // Return can come before the timeout; without the stop the timer would still fire for a change
  // already reported.
  m_pFilterTimer->Stop();
  if (m_pendingFilters.empty()) return;
  // Pending {2} reports 2; pending {1, 3} reports -1.
  const int column = m_pendingFilters.size() == 1 ? *m_pendingFilters.begin() : -1;
  // Emptied before the signal, so a slot that flushes again finds nothing, and changes made by
  // slots are kept for the next report.
  m_pendingFilters.clear();
  emit FilterChanged(column);
}
