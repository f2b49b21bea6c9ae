// A report list of very many rows kept by their owner (owner data): a
// table model over a CVirtualListSource (VirtualList.h) that asks the
// source for the cells the list paints and copies nothing; a header that
// shows the sort marks the source reports, one per sorted column; and the
// list widget (a QTreeView without tree decoration, rows of one height, so
// that only rows on screen are asked for).
//
// Ownership: the source belongs to whoever made the list (the view); it
// must outlive the model.  Model and header belong to the list widget.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeView>

#include "platform/docview/VirtualList.h"

class CVirtualListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit CVirtualListModel(CVirtualListSource& source, QObject* parent = nullptr);

  CVirtualListSource& Source() const { return m_source; }

  // The source changed: everything (row count, columns), some rows, or
  // the column titles and sort marks.
  void Reset();
  void RowsChanged(int first, int last);
  void HeaderChanged();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  CVirtualListSource& m_source;
};

// The column header: sort marks from the source, clicks reported with the
// Ctrl state.
class CSortHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit CSortHeader(QWidget* parent = nullptr);

  // The mark shown on `column` (from the list's source).
  CVirtualListSource::SortMark ShownMark(int column) const;

 signals:
  // A left click on a column; `ctrl` while Ctrl was held.
  void ColumnClicked(int column, bool ctrl);

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Qt::KeyboardModifiers m_clickModifiers;
};

class CVirtualListView : public QTreeView {
  Q_OBJECT
 public:
  explicit CVirtualListView(CVirtualListSource& source, QWidget* parent = nullptr);

  CVirtualListModel* Model() const { return m_pModel; }
  CSortHeader* SortHeader() const { return m_pHeader; }

  // Rows `first` to `last` on screen (-1, -1 for none).
  void VisibleRows(int& first, int& last) const;

  void keyboardSearch(const QString& search) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CVirtualListModel* m_pModel;
  CSortHeader* m_pHeader;
  int m_nHintFirst = -1;
  int m_nHintLast = -1;
  QString m_typed;
  QElapsedTimer m_typing;
};
