// The header of the sorting report lists: a sort triangle on every column
// that was given one (several columns at once), clicks reported with the
// Ctrl state, double and right clicks, the end of a border drag, tips on
// the title and on the filter box of each section, and an optional filter
// bar: a line edit and a clear button under each section that follow the
// sections when they move, resize or scroll.  A filter change is reported
// when the user stopped typing for the filter change timeout (on the
// platform timer), or at once on Return.
//
// Ownership: the edits and buttons are children of the header's viewport.
#pragma once

#include <QPointer>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/qt/QtVirtualList.h"

class CTimer;
class QLineEdit;
class QToolButton;

class CSortHeaderCtrl : public CSortHeader {
  Q_OBJECT
 public:
  explicit CSortHeaderCtrl(QWidget* parent = nullptr);
  ~CSortHeaderCtrl() override;

  // The side of the sort triangle, in pixels.
  static constexpr int kTriangleSize = 9;

  // Puts the ascending image (`ascending` set: a triangle pointing down) or
  // the descending one (a triangle pointing up) on the column and remembers
  // it; returns 1.
  int SetSortImage(int column, bool ascending);
  // Nothing for -1.
  void RemoveSortImage(int column);
  void RemoveAllSortImages();
  // 1 ascending image, 0 descending, -1 none.
  int GetSortImage(int column) const;
  // The column that last received an image (-1 at first).
  int m_nSortColumn = -1;

  // The filter bar.
  void SetFilterBar(bool on);
  bool HasFilterBar() const { return m_bFilterBar; }
  void SetFilterChangeTimeout(int ms) { m_nFilterTimeout = ms; }
  int FilterChangeTimeout() const { return m_nFilterTimeout; }
  // The box's text (empty without a box); setting or clearing it reports
  // no change.
  std::string GetFilterText(int column) const;
  void SetFilterText(int column, const std::string& text);
  void ClearFilter(int column) { SetFilterText(column, {}); }
  QLineEdit* FilterEdit(int column) const;
  QToolButton* FilterButton(int column) const;
  // Reports the pending change now (tests and Return).
  void FlushFilterChange();

  // Tips of a section's title and of its filter box.
  void SetSectionTips(int column, const std::string& title, const std::string& filter);
  std::string TitleTip(int column) const;
  std::string FilterTip(int column) const;
  void ClearSectionTips() { m_tips.clear(); }

  QSize sizeHint() const override;

 signals:
  void ColumnDoubleClicked(int column);
  // A right click on a column title (-1 beside every column), at a screen
  // point.
  void ColumnRightClicked(int column, QPoint globalPos);
  // The user finished dragging the border of `column`.
  void TrackEnded(int column);
  // The filter of `column` changed (-1: several did).
  void FilterChanged(int column);
  void FilterButtonClicked(int column);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void updateGeometries() override;

 private:
  void SyncFilterBoxes();
  void PlaceFilterBoxes();
  void OnFilterEdited(int column);
  int TitleHeight() const;

  std::map<int, bool> m_images;  // column -> ascending
  bool m_bFilterBar = false;
  int m_nFilterTimeout = 1000;
  struct FilterBox {
    QPointer<QLineEdit> edit;
    QPointer<QToolButton> button;
  };
  std::vector<FilterBox> m_boxes;
  std::set<int> m_pendingFilters;
  std::unique_ptr<CTimer> m_pFilterTimer;
  bool m_bSettingFilter = false;
  int m_nResizedSection = -1;  // a border drag in progress
  std::map<int, std::pair<std::string, std::string>> m_tips;
};
