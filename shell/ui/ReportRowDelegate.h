// The row drawing that the owner-drawn report lists share (CListViewEx,
// CFancyListView): a selection bar over the whole row, optionally up to the
// right edge of the list's viewport, the lists' own colours, an optional
// highlighted column or cell, grid lines, and texts too wide for their
// column shortened with "..." (with margins of 4 pixels for the label,
// 12 for the other columns); a shortened text is always left-aligned.
#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>
#include <QStyledItemDelegate>

class QFontMetrics;
class QTreeView;

// Removes characters from the end until the rest plus "..." plus `margin`
// fits `width` (at least one character stays), then appends "...".  A text
// that fits with the margin, or an empty one, comes back unchanged.
QString ShortenText(const QString& text, int width, int margin, const QFontMetrics& metrics, bool* shortened = nullptr);

// The owner-drawn lists' drawing members (their colours start as the
// palette's; see InitColours).
struct CReportRowStyle {
  void InitColours(const QPalette& palette);

  int32_t m_bFullRowSelect = 1;
  int32_t m_bFillClientWidth = 1;
  // Selected rows are drawn as selected only while the list has the focus,
  // unless this is set.
  bool m_bShowSelectionAlways = false;
  bool m_bGridLines = false;
  // The row's bar starts at the left edge of the section shown first (the
  // fancy list) or at the label's (column 0's) left edge.
  bool m_bBarFromFirstShown = false;
  QColor m_crText;
  QColor m_crTextBk;
  QColor m_crBackground;
  QColor m_crHighlightText;
  QColor m_crHighlight;
  int32_t m_nClientWidth = 0;       // the viewport's width
  int32_t m_nStateImageOffset = 0;  // no state images here: always 0
};

// The highlighted column (-1 none) and its row (-1 the whole column).
struct CReportHighlight {
  int column = -1;
  int row = -1;
  bool Covers(int r, int c) const { return column >= 0 && c == column && (row == -1 || row == r); }
};

class CReportRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // A row holds the font's whole line (ascent and descent, and the ink of
  // accents and descenders beyond them) with kRowPadding above and below,
  // the grid line under it included.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  static int RowHeight(const QFontMetrics& metrics);
  static constexpr int kRowPadding = 2;

  // Paints row `index.row()` of `view` into the row rectangle of `option`.
  static void PaintRow(const QTreeView& view, QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index, const CReportRowStyle& style, CReportHighlight highlight = {});
  // The row's bar: its left edge and right edge in viewport coordinates.
  static QRect RowBar(const QTreeView& view, const QRect& rowRect, const CReportRowStyle& style);
  static bool IsRowShownSelected(const QTreeView& view, int row, const CReportRowStyle& style);
};
