/*
 * Sets up a QTreeView as a flat list with whole-row selection and equal row heights.
 */
#include "shell/ui/ListViewEx.h"

CListViewEx::CListViewEx(QWidget* parent) : CReportRowView<QTreeView>(parent, false) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
}
