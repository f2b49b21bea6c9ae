// The sorting report list of the lexicon views, owner drawn: full-row
// selection to the right edge, the list's own colours, "..." for texts too
// wide for their column (ReportRowDelegate.h, ReportRowView.h), grid lines
// on request, and a highlighted column or cell (the base's
// m_nHighlightColumn and m_nHighlightRow) filled with m_crHighlight.  The
// header's filter changes and filter-button clicks come to
// OnHeaderFilterChange and OnHeaderFilterButton (by default passed on as
// signals).
#pragma once

#include "shell/ui/MultiColumnSortListView.h"
#include "shell/ui/ReportRowView.h"

class CFancyListView : public CReportRowView<CMultiColumnSortListView> {
  Q_OBJECT
 public:
  explicit CFancyListView(QWidget* parent = nullptr);

  CSortHeaderCtrl* m_pFilterHeader;

 signals:
  void FilterChanged(int column);
  void FilterButtonClicked(int column);

 protected:
  virtual void OnHeaderFilterChange(int column) { emit FilterChanged(column); }
  virtual void OnHeaderFilterButton(int column) { emit FilterButtonClicked(column); }
  CReportHighlight Highlight() const override { return {m_nHighlightColumn, m_nHighlightRow}; }
};
