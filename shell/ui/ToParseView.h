// The text-to-parse view: the sentences of a text as numbered rows, the
// analysed current sentence as token boxes with the word classes of every
// token under it; a double click selects and analyses a sentence, the
// middle button analyses the word under the pointer, the context menu
// parses, attaches the text to the current language and changes the font.
// The corpus statistics view shows how many sentences the test text has.
//
// Ownership: a view belongs to its frame (Qt deletes the widget when the
// framework ends it); documents and languages are not owned.
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <memory>
#include <string>

#include "platform/qt/QtView.h"
#include "shell/ToParseLayout.h"
#include "shell/app/WorkbenchApp.h"

class QPainter;
class QRubberBand;
class CCorpStatDoc;
class CDocument;
class CToParseDocument;

// The context menu's commands.
enum : unsigned {
  ID_TOPARSE_ATTACH = 137,
  ID_TOPARSE_MORPHO_SENTENCE = 138,
  ID_TOPARSE_PARSE_WORD = 139,
  ID_TOPARSE_PARSE_SENTENCE = 140,
  ID_TOPARSE_PARSE_TEXT = 145,
  ID_TOPARSE_MORPHO_TEXT = 146,
  ID_TOPARSE_INSERT_SENTENCE = 147,
  ID_TOPARSE_CANCEL = 2025,
  ID_TOPARSE_CHANGE_FONT = 2027,
};

class CToParseView : public QAbstractScrollArea, public CView, public CArrangedView, public CListedView {
  Q_OBJECT
 public:
  explicit CToParseView(QWidget* parent = nullptr);
  // Leaves m_ToParseViews.
  ~CToParseView() override;
  // The view factory of the text-to-parse template.
  static std::unique_ptr<CView> Create(CDocument* doc);

  CToParseDocument* GetToParseDocument() const;

  // Page size from the layout, placement among the open views, the list.
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, intptr_t hint, CObject* pHint) override;
  ArrangeKind GetArrangeKind() const override { return ArrangeKind::toParse; }
  void SetCellSize(int32_t width, int32_t height) override;
  // The frame that shows its widest row whole, up to kUsefulCharacters
  // characters of it.
  LayoutSize UsefulFrameSize() const override;
  static constexpr int kUsefulCharacters = 48;

  // Selects and (by the options) analyses sentence `index`, then shows it.
  bool SelectSentence(int index);
  // The sentence under a client point, -1 for none.
  int SentenceAtPoint(QPoint client) const;
  bool IsSentenceVisible(int index) const;
  void ScrollToSentence(int index);
  // 9 x the most readings of a token + 22 for an analysed sentence with
  // tokens, else 25.
  int MeasureCurrentRow() const;
  // Paints the visible rows (`painting`), or returns the word at the
  // document point.
  std::string DrawSentences(QPainter* painter, QPoint point, bool painting);
  // The middle button at a client point.
  void AnalyseWordAt(QPoint client);
  void OnContextCommand(unsigned id);
  // The context menu at a client point.
  void ShowContextMenu(QPoint client);

  // Window hooks of the framework.
  void ShowWindow(bool show) override;
  void Invalidate() override;
  void UpdateWindow() override;
  void SetFocus() override;
  void PostNcDestroy() override;

  int m_nCurrentRowHeight = kToParseRowHeight;
  bool m_bDragging = false;
  bool m_bBandShown = false;
  QPoint m_ptAnchor, m_ptEnd;
  QRect m_rectBand;
  QPoint m_ptContext;
  QSize m_sizePage;
  // The word of the last hit test of a row that is not the analysed one.
  static std::string s_strLastHoverWord;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  RowLayout Rows() const;
  void UpdateScrollSizes();
  QPoint DocumentPoint(QPoint client) const;
  void ShowBand(const QRect& rect);
  void HideBand();
  void ChangeFont();

  QRubberBand* m_pBand = nullptr;
};

class CCorpStatView : public CQtView, public CArrangedView, public CListedView {
  Q_OBJECT
 public:
  explicit CCorpStatView(QWidget* parent = nullptr);
  ~CCorpStatView() override;
  static std::unique_ptr<CView> Create(CDocument* doc);

  void OnInitialUpdate() override;
  ArrangeKind GetArrangeKind() const override { return ArrangeKind::corpusStat; }
  void SetCellSize(int32_t width, int32_t height) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Places `view`'s frame and the frames of the other views in `list` in the
// grid of `view`'s region and tells the document the cell size.
void PlaceInViewGrid(CView& view, ViewList& list);
// Gives the text-to-parse and corpus statistics templates their views.
void AttachToParseViews();
