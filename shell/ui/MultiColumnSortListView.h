// A report list that sorts its rows by header clicks: a plain click sorts by
// that column alone, a click with Ctrl held adds the column as a further
// key (the column clicked first stays the most significant).  Each column
// keeps the direction its next click sorts in (the first click sorts
// descending), the header shows the direction, derived lists mark numeric
// columns, and the column widths go to the profile as "%d," text when a
// border drag ends and when the list goes.
//
// The rows are the model's.  Without owner data the list sorts them itself
// (stable; a QStandardItemModel, or a derived list's ApplyRowOrder); with
// owner data (`m_bOwnerData`) clicks change the directions and images only,
// and the derived list sorts its own rows.
#pragma once

#include <QTreeView>
#include <string>
#include <vector>

#include "shell/ui/SortHeaderCtrl.h"

class CProfileStore;

class CMultiColumnSortListView : public QTreeView {
  Q_OBJECT
 public:
  static constexpr int kMaxSortColumns = 100;

  explicit CMultiColumnSortListView(QWidget* parent = nullptr);
  ~CMultiColumnSortListView() override;

  CSortHeaderCtrl& SortHeaderCtrl() const { return *m_ctlHeader; }

  // Writes the widths of every column, "%d," each, under m_strWidthKey in
  // section m_strColumnWidthSection (nothing without a key).
  void SaveColumnWidths();
  // The text SaveColumnWidths writes.
  std::string ColumnWidthsText() const;
  // The widths stored under m_strWidthKey (empty when none; a value that
  // is not a width ends the list).
  std::vector<int> StoredColumnWidths() const;
  // The width a column needs to show `title` whole beside its sort image
  // and `sample` (a typical value; may be empty) whole in its cells.
  int WidthToShow(const QString& title, const QString& sample) const;
  // The profile the widths go to; the application's by default.
  void SetProfile(CProfileStore* profile) { m_pProfile = profile; }

  // Sorting as a header click does; `ctrl` adds the column as a key.
  void SortByColumn(int column, bool ctrl);

  static bool IsControlKeyDown();
  // 1 ascending, 0 descending (out-of-range columns: 0, nothing stored).
  int GetSortDirection(int column) const;
  void SetSortDirection(int column, int direction);
  int GetSortColumnCount() const;
  int GetSortColumn(int position) const { return m_aSortColumns[static_cast<size_t>(position)]; }
  void ClearSortColumns();
  bool IsColumnUnsorted(int column) const { return FindSortColumn(column) < 0; }
  int FindSortColumn(int column) const;
  void MoveSortColumnToEnd(int column);
  // Appends a column to the used entries (nothing when listed or full).
  void AppendSortColumn(int column);
  bool IsNumericColumn(int column) const;

  std::vector<int> m_abSortDirection;           // per column: 1 ascending, 0 descending
  std::vector<int> m_aSortColumns;              // kMaxSortColumns entries, -1 free
  std::vector<int> m_aNumericColumns;
  int32_t m_nHighlightColumn = -1;
  int32_t m_nHighlightRow = -1;                 // -1: the whole column
  int32_t m_bOwnerData = 0;
  int32_t m_nHeaderColumns = 0;
  std::string m_strWidthKey;
  std::string m_strColumnWidthSection = "CMultiColumnSortListView-ColumnWidths";
  bool m_bSorting = false;

 signals:
  // Header clicks and double clicks, passed on to whoever holds the list.
  void HeaderItemClicked(int column);
  void HeaderItemDoubleClicked(int column);

 protected:
  // A left click on a header item; the base sorts (SortByColumn).
  virtual void OnHeaderItemClick(int column, bool ctrl);
  // Rows sorted without owner data: the new order of the rows (old row
  // indexes).  The base reorders a QStandardItemModel.
  virtual void ApplyRowOrder(const std::vector<int32_t>& order);
  // A cell's text for the base's sort.
  virtual std::string GetItemText(int row, int column) const;

  CSortHeaderCtrl* m_ctlHeader;

 private:
  void SortListItems(int column, int direction);
  void EnsureColumn(int column);
  CProfileStore& Profile() const;

  CProfileStore* m_pProfile = nullptr;
};
