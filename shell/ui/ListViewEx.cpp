#include "shell/ui/ListViewEx.h"

#include <QHeaderView>
#include <QResizeEvent>

CListViewEx::CListViewEx(QWidget* parent) : QTreeView(parent) {
  InitColours(palette());
  setItemDelegate(new CReportRowDelegate(this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  m_bFullRowSelect = 1;
}

bool CListViewEx::SetFullRowSelection(bool on) {
  const bool changed = (m_bFullRowSelect != 0) != on;
  setUpdatesEnabled(false);
  m_bFullRowSelect = on ? 1 : 0;
  if (changed) viewport()->update();
  setUpdatesEnabled(true);
  return changed;
}

void CListViewEx::SetTextColor(const QColor& colour) {
  m_crText = colour;
  viewport()->update();
}

void CListViewEx::SetTextBkColor(const QColor& colour) {
  m_crTextBk = colour;
  viewport()->update();
}

void CListViewEx::SetBkColor(const QColor& colour) {
  m_crBackground = colour;
  QPalette p = palette();
  p.setColor(QPalette::Base, colour);
  setPalette(p);
}

void CListViewEx::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  OnSize(viewport()->width());
}

void CListViewEx::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!m_bFullRowSelect) {
    QTreeView::drawRow(painter, option, index);
    return;
  }
  CReportRowStyle style = *this;
  style.m_bBarFromFirstShown = false;
  style.m_nClientWidth = viewport()->width();
  CReportRowDelegate::PaintRow(*this, painter, option, index, style);
}

void CListViewEx::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  viewport()->update();
}

void CListViewEx::focusOutEvent(QFocusEvent* event) {
  QTreeView::focusOutEvent(event);
  viewport()->update();
}
