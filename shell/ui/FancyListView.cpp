/*
 * Connects the sort header's filter signals to two virtual handlers, so a derived list can change
 * the reaction to them.
 */
#include "shell/ui/FancyListView.h"

CFancyListView::CFancyListView(QWidget* parent)
    : CReportRowView<CMultiColumnSortListView>(parent, true), m_pFilterHeader(m_ctlHeader) {
  connect(m_ctlHeader, &CSortHeaderCtrl::FilterChanged, this, [this](int column) { OnHeaderFilterChange(column); });
  connect(m_ctlHeader, &CSortHeaderCtrl::FilterButtonClicked, this,
          [this](int column) { OnHeaderFilterButton(column); });
}
