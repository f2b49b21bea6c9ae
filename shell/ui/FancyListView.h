// The sorting report list of the lexicon views, owner drawn: full-row
// selection to the right edge, the list's own colours, "..." for texts too
// wide for their column (ReportRowDelegate.h), grid lines on request, and a
// highlighted column or cell (the base's m_nHighlightColumn and
// m_nHighlightRow) filled with m_crHighlight.  The header's filter changes
// and filter-button clicks come to OnHeaderFilterChange and
// OnHeaderFilterButton (by default passed on as signals).
#pragma once

#include "shell/ui/MultiColumnSortListView.h"
#include "shell/ui/ReportRowDelegate.h"

class CFancyListView : public CMultiColumnSortListView, public CReportRowStyle {
  Q_OBJECT
 public:
  explicit CFancyListView(QWidget* parent = nullptr);

  bool SetFullRowSelection(bool on);
  bool GetFullRowSelection() const { return m_bFullRowSelect != 0; }

  void SetTextColor(const QColor& colour);
  void SetTextBkColor(const QColor& colour);
  void SetBkColor(const QColor& colour);

  CSortHeaderCtrl* m_pFilterHeader;

 signals:
  void FilterChanged(int column);
  void FilterButtonClicked(int column);

 protected:
  virtual void OnHeaderFilterChange(int column) { emit FilterChanged(column); }
  virtual void OnHeaderFilterButton(int column) { emit FilterButtonClicked(column); }

  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void resizeEvent(QResizeEvent* event) override;
  // Selected rows look selected only with the focus.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};
