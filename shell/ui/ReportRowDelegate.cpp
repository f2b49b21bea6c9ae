/*
 * Paints a whole report row in one pass and supplies the measurements that go with it. PaintRow
 * asks IsRowShownSelected and RowBar for the state and extent of the row, fills the bar, then
 * draws each visible cell over it with text cut by ShortenText. Grid lines and the focus frame
 * come last, so the fills cannot cover them. The drawing functions are static and keep no state:
 * colours and switches arrive in CReportRowStyle, column geometry comes from the view's header.
 */
#include "shell/ui/ReportRowDelegate.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyleOption>
#include <QTreeView>

namespace {

const QString kDots = QStringLiteral("...");

// Each margin is twice its inset: ShortenText reserves the margin as a total, and PaintRow moves
// the text in by the inset on both sides. Change them in pairs, or text that was judged to fit
// will overrun its cell.
constexpr int kLabelMargin = 4;
constexpr int kLabelInset = 2;
constexpr int kColumnMargin = 12;
constexpr int kColumnInset = 6;

}  // namespace

// For width 60, margin 12 and dots 9 pixels wide, the kept part may measure at most 39. A single
// character that does not fit is kept and still gets the dots, so the result can be wider than
// asked.
QString ShortenText(const QString& text, int width, int margin, const QFontMetrics& metrics, bool* shortened) {
  if (shortened) *shortened = false;
  if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= width) return text;
  if (shortened) *shortened = true;
  const int dots = metrics.horizontalAdvance(kDots);
  // Remove whole characters (never half a surrogate pair) from the end.
  int length = text.size();
  auto previous = [&](int at) {
    int p = at - 1;
    if (p > 0 && text.at(p).isLowSurrogate() && text.at(p - 1).isHighSurrogate()) --p;
    return p;
  };
  // The length of the first character in UTF-16 units, 2 for a surrogate pair. The loop stops
  // there, so at least one whole character survives.
  auto firstEnd = [&] { return text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1; };
  while (length > firstEnd()) {
    // Cuts before measuring, since the full text is already known not to fit.
    length = previous(length);
    if (metrics.horizontalAdvance(text.left(length)) + dots + margin <= width) break;
  }
  return text.left(length) + kDots;
}

int CReportRowDelegate::RowHeight(const QFontMetrics& metrics) {
  // Some fonts draw accents over capitals above their ascent and
  // descenders below their descent: the line, centred in the row, gets room
  // for their ink on both sides.
  const QRect ink = metrics.boundingRect(QStringLiteral(u"\u00C5\u00C9\u00D6\u00C7gjpqy_|"));
  // Ink coordinates are relative to the baseline, with negative values above it, and bottom() is
  // inclusive, hence the + 1. With ascent 12 and ink top -14, two pixels stick out above. The
  // larger excess is added on both sides, which keeps the line centred.
  const int over = std::max({0, -ink.top() - metrics.ascent(), ink.bottom() + 1 - metrics.descent()});
  return metrics.height() + 2 * over + 2 * kRowPadding;
}

QSize CReportRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // The base size wins when it is taller.
  size.setHeight(std::max(size.height(), RowHeight(QFontMetrics(option.font))));
  return size;
}

void CReportRowStyle::InitColours(const QPalette& palette) {
  m_crText = palette.color(QPalette::Text);
  m_crTextBk = palette.color(QPalette::Base);
  m_crBackground = palette.color(QPalette::Base);
  m_crHighlightText = palette.color(QPalette::HighlightedText);
  // A fixed green, unlike the other colours, so it does not follow the palette.
  m_crHighlight = QColor(0x00, 0x8C, 0x00);
}

bool CReportRowDelegate::IsRowShownSelected(const QTreeView& view, int row, const CReportRowStyle& style) {
  const QItemSelectionModel* selection = view.selectionModel();
  if (!selection || !view.model()) return false;
  // Qt reports a row as selected when its items are selected across the columns, and this looks at
  // rows directly under the view's root.
  if (!selection->isRowSelected(row, view.rootIndex())) return false;
  return style.m_bShowSelectionAlways || view.hasFocus();
}

QRect CReportRowDelegate::RowBar(const QTreeView& view, const QRect& rowRect, const CReportRowStyle& style) {
  const QHeaderView* header = view.header();
  QRect bar = rowRect;
  if (header->count() > 0) {
    const int logical = style.m_bBarFromFirstShown ? header->logicalIndex(0) : 0;
    // Viewport positions include horizontal scrolling, so the left edge can be negative.
    bar.setLeft(header->sectionViewportPosition(logical));
    // The row itself ends after the last shown section.
    const int lastLogical = header->logicalIndex(header->count() - 1);
    bar.setRight(header->sectionViewportPosition(lastLogical) + header->sectionSize(lastLogical) - 1);
  }
  // Widens the bar but does not narrow it. QRect's right edge is inclusive: a client width of 500
  // gives 499.
  if (style.m_bFillClientWidth && bar.right() < style.m_nClientWidth - 1) bar.setRight(style.m_nClientWidth - 1);
  return bar;
}

void CReportRowDelegate::PaintRow(const QTreeView& view, QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index, const CReportRowStyle& style,
                                  CReportHighlight highlight) {
  const QAbstractItemModel* model = view.model();
  const QHeaderView* header = view.header();
  if (!model || !index.isValid()) return;
  const int row = index.row();
  const QModelIndex parent = index.parent();
  const bool selected = style.m_bFullRowSelect && IsRowShownSelected(view, row, style);
  const QPalette& palette = view.palette();
  const QRect bar = RowBar(view, option.rect, style);

  painter->save();
  painter->fillRect(bar, selected ? palette.highlight() : QBrush(style.m_crTextBk));
  const QColor textColour = selected ? palette.highlightedText().color() : style.m_crText;
  const QFontMetrics metrics(option.font);

  // Runs over logical columns; the header supplies each one's position, so moved columns are still
  // drawn in their place.
  for (int column = 0; column < header->count(); ++column) {
    if (header->isSectionHidden(column)) continue;
    const QRect cell(header->sectionViewportPosition(column), option.rect.top(), header->sectionSize(column),
                     option.rect.height());
    if (cell.right() < 0 || cell.left() > view.viewport()->width()) continue;
    const QModelIndex cellIndex = model->index(row, column, parent);
    const QString text = cellIndex.data(Qt::DisplayRole).toString();
    const bool label = column == 0;
    const bool highlighted = highlight.Covers(row, column);
    QColor colour = textColour;
    // The highlight takes precedence over the selection, and the selection over the model's own
    // foreground colour.
    if (highlighted) {
      painter->fillRect(cell, style.m_crHighlight);
      colour = style.m_crHighlightText;
    } else if (!selected) {
      const QVariant foreground = cellIndex.data(Qt::ForegroundRole);
      if (foreground.canConvert<QBrush>()) colour = foreground.value<QBrush>().color();
    }
    QRect textCell = cell;
    if (label) {
      // The row's image, 16 by 16, before the label.
      const QVariant decoration = cellIndex.data(Qt::DecorationRole);
      QIcon icon;
      if (decoration.canConvert<QIcon>()) icon = decoration.value<QIcon>();
      else if (decoration.canConvert<QPixmap>()) icon = QIcon(decoration.value<QPixmap>());
      if (!icon.isNull() && cell.width() > 1) {
        const QRect iconRect(cell.left() + 1, cell.top() + (cell.height() - 16) / 2, 16, 16);
        icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
        // Done before the text is measured, so the label is shortened to the room left beside the
        // image. In a cell starting at 0 the image covers 1 to 16 and the text area begins at 17.
        textCell.setLeft(iconRect.right() + 1);
      }
    }
    if (!text.isEmpty()) {
      const int inset = label ? kLabelInset : kColumnInset;
      bool shortened = false;
      const QString shown = ShortenText(text, textCell.width(), label ? kLabelMargin : kColumnMargin, metrics, &shortened);
      Qt::Alignment align = Qt::AlignLeft;
      if (!label && !shortened) {
        const QVariant a = cellIndex.data(Qt::TextAlignmentRole);
        // Keeps just the horizontal part of the model's alignment; the vertical centring is added
        // below.
        if (a.isValid()) align = Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
      }
      painter->setPen(colour);
      painter->setFont(option.font);
      // Single line, vertically centred above the grid line, unclipped.
      int flags = static_cast<int>(align.toInt());
      flags |= Qt::AlignVCenter;
      flags |= Qt::TextSingleLine;
      flags |= Qt::TextDontClip;
      painter->drawText(textCell.adjusted(inset, 0, -inset, style.m_bGridLines ? -1 : 0), flags, shown);
    }
    if (style.m_bGridLines) {
      painter->setPen(QColor(192, 192, 192));
      painter->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    }
  }
  // Drawn after the loop because a highlight fill covers the full cell height, bottom line
  // included.
  if (style.m_bGridLines) {
    painter->setPen(QColor(192, 192, 192));
    painter->drawLine(bar.left(), option.rect.bottom(), bar.right(), option.rect.bottom());
  }
  const QModelIndex current = view.currentIndex();
  if (current.isValid() && current.row() == row && view.hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(&view);
    focus.rect = bar;
    focus.backgroundColor = selected ? palette.highlight().color() : style.m_crTextBk;
    view.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &view);
  }
  painter->restore();
}
