// The data side of a very large report list kept by its owner (owner data):
// the list asks for the rows it shows, one cell at a time, and never holds
// a copy; row count, texts, columns and the sort state shown on the header
// come from here.  A view implements it over its document; the Qt list
// model (platform/qt/QtVirtualList.h) presents it.
#pragma once

#include <string>

class CVirtualListSource {
 public:
  virtual ~CVirtualListSource() = default;

  virtual int GetRowCount() const = 0;
  virtual int GetColumnCount() const = 0;
  virtual std::string GetColumnTitle(int column) const = 0;
  // Text of one cell (byte string, shown as UTF-8 or Windows-1252).
  virtual std::string GetCellText(int row, int column) const = 0;

  enum Align { alignLeft, alignRight, alignCenter };
  virtual Align GetColumnAlign(int column) const { (void)column; return alignLeft; }

  // Colours of a cell as 0xRRGGBB, -1 for the list's own.
  virtual int GetCellTextColor(int row, int column) const { (void)row; (void)column; return -1; }
  virtual int GetCellBackColor(int row, int column) const { (void)row; (void)column; return -1; }

  // The sort mark the header shows on `column`.
  enum SortMark { sortNone, sortAscending, sortDescending };
  virtual SortMark GetSortMark(int column) const { (void)column; return sortNone; }

  // Rows `first` to `last` are about to be shown (a hint to prepare them).
  virtual void OnCacheHint(int first, int last) { (void)first; (void)last; }
  // Type-ahead: the row to go to for `prefix` typed with row `start`
  // current; -1 for none.
  virtual int FindRow(const std::string& prefix, int start) const { (void)prefix; (void)start; return -1; }
};
