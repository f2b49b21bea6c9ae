// What the owner-drawn report lists share beside their row drawing
// (ReportRowDelegate.h): the drawing members, full-row selection on or
// off, the colour setters, the width the rows fill, and repainting when
// the focus changes (selected rows look selected only with the focus).
// Base is the list class the view derives from (a QTreeView).
#pragma once

#include <QFocusEvent>
#include <QResizeEvent>

#include "shell/ui/ReportRowDelegate.h"

template <class Base>
class CReportRowView : public Base, public CReportRowStyle {
 public:
  // `barFromFirstShown`: the row's bar starts at the section shown first
  // (else at column 0's left edge).
  CReportRowView(QWidget* parent, bool barFromFirstShown) : Base(parent) {
    InitColours(this->palette());
    m_bBarFromFirstShown = barFromFirstShown;
    this->setItemDelegate(new CReportRowDelegate(this));
  }

  // Owner drawing with full-row selection on or off; repaints once when it
  // changed.  Returns whether it changed.
  bool SetFullRowSelection(bool on) {
    const bool changed = (m_bFullRowSelect != 0) != on;
    this->setUpdatesEnabled(false);
    m_bFullRowSelect = on ? 1 : 0;
    if (changed) this->viewport()->update();
    this->setUpdatesEnabled(true);
    return changed;
  }
  bool GetFullRowSelection() const { return m_bFullRowSelect != 0; }

  // The colours the rows are drawn in.
  void SetTextColor(const QColor& colour) {
    m_crText = colour;
    this->viewport()->update();
  }
  void SetTextBkColor(const QColor& colour) {
    m_crTextBk = colour;
    this->viewport()->update();
  }
  void SetBkColor(const QColor& colour) {
    m_crBackground = colour;
    QPalette p = this->palette();
    p.setColor(QPalette::Base, colour);
    this->setPalette(p);
  }

  // Stores the width the rows fill (the grammar view calls it when its
  // list face is resized).
  void OnSize(int width) { m_nClientWidth = width; }

 protected:
  // The highlighted column or cell (none here).
  virtual CReportHighlight Highlight() const { return {}; }

  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!m_bFullRowSelect) {
      Base::drawRow(painter, option, index);
      return;
    }
    CReportRowStyle style = *this;
    style.m_nClientWidth = this->viewport()->width();
    CReportRowDelegate::PaintRow(*this, painter, option, index, style, Highlight());
  }
  void resizeEvent(QResizeEvent* event) override {
    Base::resizeEvent(event);
    OnSize(this->viewport()->width());
  }
  void focusInEvent(QFocusEvent* event) override {
    Base::focusInEvent(event);
    this->viewport()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    Base::focusOutEvent(event);
    this->viewport()->update();
  }
};
