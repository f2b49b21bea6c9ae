// The lexicon views: one lexicon document (word, morpheme or multiword) as
// a virtual report list, one row per shown entry, one column per column
// record of the view's column model (lexviews/LexColumns.h).  The list asks
// for the cells it paints (GetCellText); rows, filters and sorts are the
// headless row map's (lexviews/LexRows.h).  A filter box under every column
// title narrows the rows (1500 ms after the last keystroke), header clicks
// sort (Ctrl adds a key), a right click on a title selects the column for
// collective editing, the entry tip lists the current entry's classes, and
// a context menu offers the lexicon commands 2001 to 2045.
//
// The three kinds (CSynLexView, CMorphLexView, CMultiwordLexView) are the
// lexicon templates' views: each lists itself in its kind's ViewList,
// tiles its kind's frames, and loads the main frame's history combos.
//
// Commands: the view handles 2000 to 2700.  Handlers are set per id with
// SetLexiconCommand (an id without one is disabled); this file sets 2005,
// 2007, 2009, 2012 and 2025.  Every command ends with m_nLastClick = -1.
//
// Ownership: the view belongs to its frame (a QWidget that Qt deletes after
// the framework ended it, PostNcDestroy).  The document is not owned.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "lexviews/LexColumns.h"
#include "lexviews/LexFilterTexts.h"
#include "lexviews/LexRows.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/View.h"
#include "platform/docview/VirtualList.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/FancyListView.h"

class CLexiconDoc;
class CLexiconFilterDlg;
class CVirtualListModel;
class CVisRepSet;

// Command ids of the lexicon views.
enum : unsigned {
  ID_LEX_INSERT_ENTRY = 2001,
  ID_LEX_ADD_ALTERNATIVE = 2002,
  ID_LEX_EDIT_ENTRY = 2003,
  ID_LEX_DELETE_ENTRY = 2004,
  ID_LEX_PROPERTIES = 2005,
  ID_LEX_SEARCH_ENTRY = 2006,
  ID_LEX_CLEAR_ALL_FILTERS = 2007,
  ID_LEX_SET_FILTERS = 2008,
  ID_LEX_SELECT_ALL = 2009,
  ID_LEX_CHANGE_FREQUENCIES = 2010,
  ID_LEX_CHANGE_CLASSES = 2011,
  ID_LEX_DESELECT_ALL = 2012,
  ID_LEX_EDIT_SELECTED = 2013,
  ID_LEX_CANCEL = 2025,
  ID_LEX_IMPORT = 2026,
  ID_LEX_BLANC = 2040,
  ID_LEX_VIEW_ORIGIN = 2042,
  ID_LEX_EDIT_TASKS = 2043,
  ID_LEX_CONTINUE_TASK = 2044,
  ID_LEX_CHOOSE_COLUMNS = 2045,
  ID_LEX_FIRST_COMMAND = 2000,
  ID_LEX_LAST_COMMAND = 2700,
};

class CLexiconView : public CFancyListView,
                     public CView,
                     public CVirtualListSource,
                     public CArrangedView,
                     public CListedView,
                     public CLexFilterView {
  Q_OBJECT
 public:
  // What each kind sets.
  struct KindSettings {
    int32_t kind;              // the lexicon data's kind
    const char* className;     // column-width key, history key
    const char* statusText;
    bool secondCombo;          // the second history combo loads (else it is emptied)
    QColor textBk;
    QColor background;
  };

  static constexpr int kFilterChangeTimeout = 1500;
  static constexpr const char* kColumnWidthSection = "m_strColumnWidthSection";
  static constexpr const char* kCantSelectColumnText = "Can't select this column for collective/task editing";
  static constexpr const char* kCoupleQuestion = "Grammar changed. Coordinate Lexicon? (Strongly advised)";

  explicit CLexiconView(CLexiconDoc& doc);
  ~CLexiconView() override;

  CLexiconDoc& LexiconDoc() const { return m_doc; }
  CLexColumnModel& ColumnModel() { return m_columnModel; }
  const CLexColumnModel& ColumnModel() const { return m_columnModel; }
  CLexRowMap& Rows() { return *m_pRows; }
  const CLexRowMap& Rows() const { return *m_pRows; }
  CVirtualListModel& ListModel() const { return *m_pModel; }

  // --- Set-up ---
  // The kind's re-initialisation (kind, status text, history combos,
  // colours, columns); the base does nothing.
  virtual void ResetView() {}
  // With `force`, builds the list columns and the filter bar from the
  // model; always rebuilds rows and entry states from the document's
  // entries and applies the filters again.
  void SetUpColumns(bool force);
  // Shows the columns of a stored set; nothing when the model already has
  // its flags.  A set of 100 or more columns is refused with a message and
  // the columns stay.  True when the columns were rebuilt.
  bool ApplyVisRepSet(const CVisRepSet& set);
  // Rebuilds the list's columns after the model's columns changed (a
  // column choice): no filters, identity order, the filter bar anew.
  void RebuildColumns();
  // The "Choose Visible Columns" dialog on a copy of the candidates; on OK
  // the columns are rebuilt from its choice.
  void ChooseVisibleColumns();

  // --- Rows and entries ---
  int GetRowCount() const override;
  int32_t GetRowEntry(int row) const;
  // The selected rows: their number, the first (-1 for none), all of them.
  int SelectedCount() const;
  int FirstSelectedRow() const;
  std::vector<int> SelectedRows() const;
  void SelectRow(int row, bool extend = false);
  // The list invalidated and repainted at once.
  void RedrawList();

  // The highlighted cell (`column` with `row`, or the whole column with row
  // -1); the row scrolled into view.
  void HighlightCell(int row, int column);
  // Tool 1's text becomes the row's entry with its classes (m_nCurrentEntry
  // the row's entry); -1 forgets the entry and empties a text longer than
  // 3 characters.
  void ShowEntryProperties(int row);
  const std::string& EntryTipText() const { return m_strEntryTip; }

  // --- Filters and sorting ---
  // Reads a column's filter box into the model (m_szFilterText); true when
  // the filter changed.
  bool ReadColumnFilter(int column);
  void ApplyColumnFilter(int column, bool recompute);
  int FilterEntries(int column);
  void ClearAllFilters() override;
  // The filter dialog's texts: the boxes they change take them, then the
  // rows are filtered as if typed.  "Done" also forgets the dialog.
  void OnFilterStrings(const CLexFilterTexts& texts) override;
  void OnFilterDialogDone(const CLexFilterTexts& texts) override;
  // The view's filter dialog (it goes with the view).
  QPointer<CLexiconFilterDlg> m_pFilterDlg;
  // A filter box changed (-1: every box is read).
  void OnFilterChange(int column);
  // The box of a column (the filter dialog fills them, then OnFilterChange).
  void SetFilterBoxText(int column, const std::string& text);
  std::string GetFilterBoxText(int column) const;
  // A header click on `column`: sorts the shown rows (not the Entry title).
  void SortOnHeaderClick(int column, bool ctrl);
  // A right click on a column title: selects it for collective editing.
  void SelectColumn(int column);
  // The header's column order taken into the model when it differs.
  void SyncColumnOrder();
  void AddHeaderTips() { UpdateHeaderTips(); }
  void UpdateHeaderTips();

  // --- Menu and commands ---
  CContextMenu BuildContextMenu() const;
  // The right-button menu at a screen point.
  void RunContextMenu(int globalX, int globalY);
  // Runs a lexicon command (as routing does).
  bool RunLexiconCommand(unsigned id);
  // Sets the handler of a lexicon command (replacing an earlier one).
  void SetLexiconCommand(unsigned id, std::function<void()> handler);
  bool HasLexiconCommand(unsigned id) const { return m_commands.count(id) != 0; }

  // Asks once per activation whether to couple with the paired grammar.
  void OnActivate();

  // --- CVirtualListSource ---
  int GetColumnCount() const override;
  std::string GetColumnTitle(int column) const override;
  std::string GetCellText(int row, int column) const override;
  Align GetColumnAlign(int column) const override;
  int FindRow(const std::string& prefix, int start) const override;

  // --- CView ---
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, intptr_t hint, CObject* pHint) override;
  void OnFrameActivated() override { OnActivate(); }
  void ShowWindow(bool show) override;
  void Invalidate() override { viewport()->update(); }
  void UpdateWindow() override { viewport()->repaint(); }
  void SetFocus() override { setFocus(Qt::OtherFocusReason); }
  void PostNcDestroy() override;

  // CArrangedView: the cell size goes to the document.
  void SetCellSize(int32_t width, int32_t height) override;
  // The frame that shows the header with its filter boxes, kUsefulRows rows
  // and the first kUsefulColumns columns whole (a word lexicon's through
  // its first Class column); an empty lexicon's is the smallest width.
  LayoutSize UsefulFrameSize() const override;
  static constexpr int kUsefulRows = 4;
  static constexpr int kUsefulColumns = 3;

  int32_t m_nCurrentEntry = 0;
  int32_t m_nLastClick = -1;
  bool m_bCaseSensitive = true;
  bool m_bColumnsPending = true;
  std::string m_szFilterText;

 protected:
  // Runs the kind's re-initialisation.
  void ResetKind(const KindSettings& settings);
  // Tiles the kind's views with this one added, then lists it.
  void TileAndRegister(ViewList& list);
  // The base's first-time set-up (the entry tip, the header tips).
  void BaseInitialUpdate();

  void OnHeaderItemClick(int column, bool ctrl) override { SortOnHeaderClick(column, ctrl); }
  void OnHeaderFilterChange(int column) override { OnFilterChange(column); }
  void OnHeaderFilterButton(int) override { ClearAllFilters(); }

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyboardSearch(const QString& search) override;

 private:
  void RegisterCommands();
  void ClearHighlight();
  void ShowTipAtRow(int row);
  void ResetListModel();

  CLexiconDoc& m_doc;
  CLexColumnModel m_columnModel;
  std::unique_ptr<CLexRowMap> m_pRows;
  CVirtualListModel* m_pModel;
  std::map<unsigned, std::function<void()>> m_commands;
  std::string m_strEntryTip;
  bool m_bTipReady = false;
  bool m_bInActivate = false;
  QString m_typed;
  qint64 m_nLastTyped = 0;
};

class CSynLexView : public CLexiconView {
  Q_OBJECT
 public:
  explicit CSynLexView(CLexiconDoc& doc);
  ~CSynLexView() override;
  static const KindSettings kSettings;
  ArrangeKind GetArrangeKind() const override { return ArrangeKind::wordLexicon; }
  void OnInitialUpdate() override;
  void ResetView() override { ResetKind(kSettings); }
  // The template's view factory (a view for a lexicon document, else none).
  static CDocTemplate::ViewFactory Factory();
};

class CMorphLexView : public CLexiconView {
  Q_OBJECT
 public:
  explicit CMorphLexView(CLexiconDoc& doc);
  ~CMorphLexView() override;
  static const KindSettings kSettings;
  ArrangeKind GetArrangeKind() const override { return ArrangeKind::morphemeLexicon; }
  void OnInitialUpdate() override;
  void ResetView() override { ResetKind(kSettings); }
  static CDocTemplate::ViewFactory Factory();
};

class CMultiwordLexView : public CLexiconView {
  Q_OBJECT
 public:
  explicit CMultiwordLexView(CLexiconDoc& doc);
  ~CMultiwordLexView() override;
  static const KindSettings kSettings;
  ArrangeKind GetArrangeKind() const override { return ArrangeKind::multiwordLexicon; }
  void OnInitialUpdate() override;
  void ResetView() override { ResetKind(kSettings); }
  static CDocTemplate::ViewFactory Factory();
};
