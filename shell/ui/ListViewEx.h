// The list face of the network views: an owner-drawn report list whose
// selection covers the whole row up to the right edge, in the list's own
// colours, with "..." for texts too wide for their column
// (ReportRowDelegate.h).  The rows are the model's.
#pragma once

#include <QTreeView>

#include "shell/ui/ReportRowDelegate.h"

class CListViewEx : public QTreeView, public CReportRowStyle {
  Q_OBJECT
 public:
  explicit CListViewEx(QWidget* parent = nullptr);

  // Owner drawing with full-row selection on or off; repaints once when it
  // changed.  Returns whether it changed.
  bool SetFullRowSelection(bool on);
  bool GetFullRowSelection() const { return m_bFullRowSelect != 0; }

  // The colours the rows are drawn in.
  void SetTextColor(const QColor& colour);
  void SetTextBkColor(const QColor& colour);
  void SetBkColor(const QColor& colour);

  // Stores the width the rows fill (the grammar view calls it when its list
  // face is resized).
  void OnSize(int width) { m_nClientWidth = width; }

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void resizeEvent(QResizeEvent* event) override;
  // Selected rows look selected only with the focus.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};
