#include "shell/ui/FancyListView.h"

#include <QResizeEvent>

CFancyListView::CFancyListView(QWidget* parent) : CMultiColumnSortListView(parent), m_pFilterHeader(m_ctlHeader) {
  InitColours(palette());
  setItemDelegate(new CReportRowDelegate(this));
  m_bFullRowSelect = 1;
  connect(m_ctlHeader, &CSortHeaderCtrl::FilterChanged, this, [this](int column) { OnHeaderFilterChange(column); });
  connect(m_ctlHeader, &CSortHeaderCtrl::FilterButtonClicked, this,
          [this](int column) { OnHeaderFilterButton(column); });
}

bool CFancyListView::SetFullRowSelection(bool on) {
  const bool changed = (m_bFullRowSelect != 0) != on;
  setUpdatesEnabled(false);
  m_bFullRowSelect = on ? 1 : 0;
  if (changed) viewport()->update();
  setUpdatesEnabled(true);
  return changed;
}

void CFancyListView::SetTextColor(const QColor& colour) {
  m_crText = colour;
  viewport()->update();
}

void CFancyListView::SetTextBkColor(const QColor& colour) {
  m_crTextBk = colour;
  viewport()->update();
}

void CFancyListView::SetBkColor(const QColor& colour) {
  m_crBackground = colour;
  QPalette p = palette();
  p.setColor(QPalette::Base, colour);
  setPalette(p);
}

void CFancyListView::resizeEvent(QResizeEvent* event) {
  CMultiColumnSortListView::resizeEvent(event);
  m_nClientWidth = viewport()->width();
}

void CFancyListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!m_bFullRowSelect) {
    CMultiColumnSortListView::drawRow(painter, option, index);
    return;
  }
  CReportRowStyle style = *this;
  style.m_bBarFromFirstShown = true;
  style.m_nClientWidth = viewport()->width();
  CReportRowDelegate::PaintRow(*this, painter, option, index, style, {m_nHighlightColumn, m_nHighlightRow});
}

void CFancyListView::focusInEvent(QFocusEvent* event) {
  CMultiColumnSortListView::focusInEvent(event);
  viewport()->update();
}

void CFancyListView::focusOutEvent(QFocusEvent* event) {
  CMultiColumnSortListView::focusOutEvent(event);
  viewport()->update();
}
