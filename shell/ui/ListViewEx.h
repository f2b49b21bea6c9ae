// The list face of the network views: an owner-drawn report list whose
// selection covers the whole row up to the right edge, in the list's own
// colours, with "..." for texts too wide for their column
// (ReportRowDelegate.h, ReportRowView.h).  The rows are the model's.
#pragma once

#include <QTreeView>

#include "shell/ui/ReportRowView.h"

class CListViewEx : public CReportRowView<QTreeView> {
  Q_OBJECT
 public:
  explicit CListViewEx(QWidget* parent = nullptr);
};
