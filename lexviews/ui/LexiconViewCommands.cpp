/*
 * Connects the lexicon view's command ids to handlers that run a modal dialog, change the document
 * and then bring its views up to date. Two numberings meet here: rows of a view and entry indices
 * of the document, so handlers translate between them before and after a change. Operations that
 * return an old-to-new table go through RemapAllViews; a resort, an import or a clearing goes
 * through ResetAllViews. A row looked up before either of these is stale afterwards, so the
 * selection is set last.
 */
#include "lexviews/ui/LexiconViewCommands.h"

#include <algorithm>

#include <QItemSelectionModel>

#include "grammar/AtnDoc.h"
#include "lexicon/LexiconDoc.h"
#include "lexviews/LexEdit.h"
#include "lexviews/OriginListEdit.h"
#include "lexviews/ui/LexEntryDlgs.h"
#include "lexviews/ui/LexTaskDlgs.h"
#include "lexviews/ui/LexiconFilterDlg.h"
#include "lexviews/ui/LexiconView.h"
#include "platform/docview/UiState.h"
#include "platform/qt/QtVirtualList.h"
#include "util/Messages.h"

namespace {

// Gives the row that shows an entry, or -1 when the view has none for it. With rows {4, 7, 9},
// entry 7 gives 1 and entry 5 gives -1.
int RowOfEntry(const CLexiconView& view, int32_t entry) {
  const std::vector<int32_t>& rows = view.Rows().Rows();
  const auto it = std::find(rows.begin(), rows.end(), entry);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// A row out of range just clears the selection, so callers can pass on the -1 of RowOfEntry
// unchecked.
void SelectOnly(CLexiconView& view, int row) {
  view.clearSelection();
  if (row < 0 || row >= view.GetRowCount()) return;
  view.SelectRow(row);
  view.scrollTo(view.ListModel().index(row, 0));
}

// Every view of the document follows moved entries.
void RemapAllViews(CLexiconDoc& doc, const std::vector<int32_t>& oldToNew) {
  for (CLexiconView* v : LexiconViewsOf(doc)) {
    v->Rows().RemapEntries(oldToNew);
    const int32_t cur = v->m_nCurrentEntry;
    // The table is indexed by the old entry number. With {1, 2, 0}, current entry 0 becomes 1,
    // while 3 lies outside the table and becomes -1.
    v->m_nCurrentEntry =
        cur >= 0 && static_cast<size_t>(cur) < oldToNew.size() ? oldToNew[static_cast<size_t>(cur)] : -1;
    v->ListModel().Reset();
    v->RedrawList();
  }
}

// Every view of the document rebuilds its rows from the entries.
void ResetAllViews(CLexiconDoc& doc) {
  for (CLexiconView* v : LexiconViewsOf(doc)) {
    v->ResetView();
    v->SetUpColumns(false);
    v->RedrawList();
  }
}

// Each pass of the loop opens a fresh dialog. Cancelling one ends the command, but entries
// inserted in earlier passes stay.
void Insert(CLexiconView& view) {
  CLexiconDoc& doc = view.LexiconDoc();
  if (CAtnDoc* grammar = doc.GetPairedGrammarDoc()) grammar->CoupleWithLexicon(doc);
  for (;;) {
    CEditLexicalEntryDlg dialog(doc, true, &view);
    if (dialog.DoModal() != QDialog::Accepted) return;
    // A filter could hide the entry that is about to be selected, so the filters go before the
    // insertion, whatever its outcome.
    view.ClearAllFilters();
    const LexInsertResult r = InsertLexEntry(doc, dialog.Entry());
    switch (r.m_kind) {
      case LexInsertResult::kExists:
        FlashMessage(1500, "The entry already exists!");
        // Nothing has moved in this case, so no remap is needed.
        SelectOnly(view, RowOfEntry(view, r.m_nEntry));
        view.m_nCurrentEntry = r.m_nEntry;
        break;
      case LexInsertResult::kFull:
        FlashMessage(2000, "Lexicon full (%d entries)", kMaxLexiconEntries);
        break;
      case LexInsertResult::kEmptyText:
        break;
      case LexInsertResult::kInserted:
        // The remap comes first because r.m_nEntry counts in the new numbering; looked up in the
        // old rows it could find another entry. It also sets m_nCurrentEntry, which is then
        // replaced for this view.
        RemapAllViews(doc, r.m_oldToNew);
        SelectOnly(view, RowOfEntry(view, r.m_nEntry));
        view.m_nCurrentEntry = r.m_nEntry;
        break;
    }
    view.RedrawList();
    // Also reached after a duplicate, a full lexicon or an empty text, so the user can go on with
    // the next entry.
    if (!dialog.m_bNextInsert) return;
  }
}

// The user works on the dialog's own entry, and the document's entry changes in ApplyEntryEdit,
// after all questions are answered.
void Edit(CLexiconView& view) {
  CLexiconDoc& doc = view.LexiconDoc();
  const int32_t current = view.m_nCurrentEntry;
  if (!doc.IsEntryIndex(current)) return;
  EnsureQuickFeatureBits(doc);
  CEditLexicalEntryDlg dialog(doc, false, &view);
  dialog.Entry().Copy(doc.GetEntry(current));
  // The index is tested again because a modal dialog runs an event loop, during which the document
  // can change.
  if (dialog.DoModal() != QDialog::Accepted || !doc.IsEntryIndex(current)) {
    view.RedrawList();
    return;
  }
  const std::string& text = dialog.Entry().m_strText;
  // The duplicate search runs only for a changed text. An answer other than Yes drops the whole
  // edit, not just the new text.
  if (text != doc.GetEntry(current).m_strText && FindEditDuplicate(doc, current, text) >= 0 &&
      PrMessageBox("Unexpected", MB_YESNO | MB_ICONQUESTION, "%s", "The modified Entry already existed. Unite both?") !=
          IDYES)
    return;
  const bool textChanged = dialog.m_bEntryTextChanged || text != doc.GetEntry(current).m_strText;
  const LexEditResult r = ApplyEntryEdit(doc, current, dialog.Entry(), textChanged);
  if (r.m_bUnified) FlashMessage(800, "Lexicon Duplicates found and unified");
  if (r.m_bResorted) {
    // The reset rebuilds the rows, so the current entry and the selection are set after it, from
    // the index the edit returned.
    ResetAllViews(doc);
    view.m_nCurrentEntry = r.m_nEntry;
    SelectOnly(view, RowOfEntry(view, r.m_nEntry));
  }
  // Needed without a resort too, since other views may show the edited entry.
  for (CLexiconView* v : LexiconViewsOf(doc)) v->RedrawList();
}

void Delete(CLexiconView& view) {
  CLexiconDoc& doc = view.LexiconDoc();
  const std::vector<int> rows = view.SelectedRows();
  if (rows.empty()) return;
  std::vector<int32_t> entries;
  // Rows are turned into entries before the deletion, because afterwards the same row numbers
  // stand for other entries.
  for (int row : rows) entries.push_back(view.GetRowEntry(row));
  RemapAllViews(doc, DeleteLexEntries(doc, entries));
  // The selection moves to where the first selected row was, or to the new last row. Deleting rows
  // 8 and 9 of 10 gives min(8, 7) = 7; an emptied list gives -1, which selects nothing.
  SelectOnly(view, std::min(rows.front(), view.GetRowCount() - 1));
  view.m_nCurrentEntry = view.FirstSelectedRow() >= 0 ? view.GetRowEntry(view.FirstSelectedRow()) : -1;
  view.RedrawList();
}

// The dialog serves here to collect classes: its alternatives' class numbers are added to the
// targets, and a change to its text is not taken over.
void AddAlternative(CLexiconView& view) {
  CLexiconDoc& doc = view.LexiconDoc();
  CEditLexicalEntryDlg dialog(doc, false, &view);
  std::vector<int32_t> targets;
  for (int row : view.SelectedRows()) targets.push_back(view.GetRowEntry(row));
  // Without a selection the command falls back to the current entry.
  if (targets.empty() && doc.IsEntryIndex(view.m_nCurrentEntry)) targets.push_back(view.m_nCurrentEntry);
  if (targets.size() == 1) dialog.Entry().m_strText = doc.GetEntry(targets[0]).m_strText;
  if (dialog.DoModal() != QDialog::Accepted) return;
  bool changed = false;
  // The call stands left of the || so that it runs for each pair of entry and class; the other way
  // round, the first success would skip the remaining ones.
  for (int32_t e : targets)
    for (const CLexAlternative& a : dialog.Entry().m_alternatives) changed = doc.AddClassToEntry(e, a.m_nClass) || changed;
  if (changed) doc.SetModifiedFlag(true);
  view.RedrawList();
}

void Search(CLexiconView& view) {
  CSearchEntryDlg dialog(&view);
  dialog.m_bCaseSensitive = view.m_bCaseSensitive ? 1 : 0;
  if (dialog.DoModal() != QDialog::Accepted) return;
  if (!dialog.m_strSearch.empty()) {
    // The search is given this view's rows, so its result is a row number and needs GetRowEntry to
    // become an entry.
    const int row = SearchEntryRows(view.LexiconDoc(), view.Rows().Rows(), dialog.m_strSearch,
                                    dialog.m_bWholeWord != 0, dialog.m_bCaseSensitive != 0);
    if (row >= 0) {
      SelectOnly(view, row);
      view.m_nCurrentEntry = view.GetRowEntry(row);
      // The list shows its selection only with the focus, which the dialog
      // took: the found row is left as a click leaves it.
      view.activateWindow();
      view.setFocus(Qt::OtherFocusReason);
      view.RedrawList();
    } else {
      FlashMessage(500, "Not found");
    }
  }
  // Remembered for the next search even when nothing was found; cancelling keeps the former
  // setting.
  view.m_bCaseSensitive = dialog.m_bCaseSensitive != 0;
}

void EditSelection(CLexiconView& view) {
  CLexiconDoc& doc = view.LexiconDoc();
  std::vector<int32_t> entries;
  for (int row : view.SelectedRows()) entries.push_back(view.GetRowEntry(row));
  if (entries.empty()) return;
  EnsureQuickFeatureBits(doc);
  CEditSelectionDlg dialog(doc, entries, &view);
  if (dialog.DoModal() != QDialog::Accepted) return;
  // Cancelling returns before this write, which is where the edited selection goes into the
  // entries.
  dialog.m_model.WriteBack();
  doc.SetModifiedFlag(true);
  for (CLexiconView* v : LexiconViewsOf(doc)) v->RedrawList();
}

void Import(CLexiconView& view) {
  CLexiconDoc& doc = view.LexiconDoc();
  if (!doc.LoadOrImport()) return;
  ResetAllViews(doc);
  doc.SetModifiedFlag(true);
}

void Blanc(CLexiconView& view) {
  CLexiconDoc& doc = view.LexiconDoc();
  // An unmodified document is cleared without a question. No and Cancel both keep the content.
  if (doc.IsModified() &&
      PrMessageBox("Warning", MB_YESNOCANCEL | MB_ICONQUESTION, "%s",
                   "Are you sure you want to clear the present content and lose it?") != IDYES)
    return;
  doc.DeleteContents();
  ResetAllViews(doc);
}

void RemoveLastColumn(CLexiconView& view) {
  CLexColumnModel& model = view.ColumnModel();
  // Calling pop_back on an empty vector is undefined, so a view without columns is left as it is.
  if (model.GetColumnCount() <= 0) return;
  model.m_columns.pop_back();
  view.RebuildColumns();
}

}  // namespace

bool EnsureQuickFeatureBits(CLexiconDoc& doc) {
  // A set the lexicon owns or already uses takes precedence over the grammar's, and a grammar set
  // without features is not taken.
  if (!doc.GetOwnedQuickFeatureSet() && !doc.GetQuickFeatureSet())
    if (CAtnDat* grammar = doc.GetPairedGrammar())
      if (grammar->m_quickFeatures.GetFeatureCount() > 0) doc.UseQuickFeatureSet(&grammar->m_quickFeatures);
  CQuickFeatureSet* set = doc.GetQuickFeatureSet();
  if (!set) return false;
  // An existing assignment is kept, so repeated calls do not lay out the bits anew.
  if (set->m_bBitsAssigned) return true;
  if (set->AssignBits()) return true;
  FlashMessage(2000, "Couldn't assign bits in Feature Set");
  return false;
}

std::vector<CLexiconView*> LexiconViewsOf(CLexiconDoc& doc) {
  std::vector<CLexiconView*> out;
  for (CView* v : doc.GetViews())
    if (auto* lv = dynamic_cast<CLexiconView*>(v)) out.push_back(lv);
  return out;
}

void InstallLexiconEditCommands(CLexiconView& view) {
  // The handlers capture this plain pointer, so they must not run once the view is gone.
  CLexiconView* v = &view;
  view.SetLexiconCommand(ID_LEX_INSERT_ENTRY, [v] { Insert(*v); });
  view.SetLexiconCommand(ID_LEX_ADD_ALTERNATIVE, [v] { AddAlternative(*v); });
  view.SetLexiconCommand(ID_LEX_EDIT_ENTRY, [v] { Edit(*v); });
  view.SetLexiconCommand(ID_LEX_DELETE_ENTRY, [v] { Delete(*v); });
  view.SetLexiconCommand(ID_LEX_SEARCH_ENTRY, [v] { Search(*v); });
  view.SetLexiconCommand(ID_LEX_SET_FILTERS, [v] { ShowLexiconFilterDlg(v->m_pFilterDlg, v, v); });
  view.SetLexiconCommand(ID_LEX_CHANGE_FREQUENCIES, [] { FlashMessage(1500, "not yet"); });
  view.SetLexiconCommand(ID_LEX_CHANGE_CLASSES, [] { FlashMessage(1500, "not yet"); });
  view.SetLexiconCommand(ID_LEX_EDIT_SELECTED, [v] { EditSelection(*v); });
  view.SetLexiconCommand(2014, [v] { v->HighlightCell(5, 3); });
  view.SetLexiconCommand(2015, [v] { RemoveLastColumn(*v); });
  view.SetLexiconCommand(ID_LEX_IMPORT, [v] { Import(*v); });
  view.SetLexiconCommand(ID_LEX_BLANC, [v] { Blanc(*v); });
  view.SetLexiconCommand(ID_LEX_VIEW_ORIGIN, [v] { ViewLexiconOrigins(v->LexiconDoc()); });
  view.SetLexiconCommand(ID_LEX_EDIT_TASKS, [v] { EditTasks(*v); });
  view.SetLexiconCommand(ID_LEX_CONTINUE_TASK, [v] { ContinueTask(*v); });
  view.SetLexiconCommand(ID_LEX_CHOOSE_COLUMNS, [v] { v->ChooseVisibleColumns(); });
}

CDocTemplate::ViewFactory WithLexiconEditCommands(CDocTemplate::ViewFactory factory) {
  return [factory](CDocument* doc) -> std::unique_ptr<CView> {
    // An empty factory yields a null view. The cast of null is null too, so no commands are
    // installed and the caller gets the null back.
    std::unique_ptr<CView> view = factory ? factory(doc) : nullptr;
    if (auto* lv = dynamic_cast<CLexiconView*>(view.get())) InstallLexiconEditCommands(*lv);
    return view;
  };
}
