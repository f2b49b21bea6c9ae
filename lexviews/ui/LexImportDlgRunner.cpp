/*
 * Shows the lexicon's modal dialogs for callers that deal only in plain data structs. Typically a
 * runner builds the dialog on the stack, fills it from the struct, runs it, and copies the result
 * back only when it ends as Accepted; the bool returned tells the caller which way it went.
 * InstallLexiconDialogRunners owns the runner objects and registers them through the Set
 * functions.
 */
#include "lexviews/ui/LexImportDlgRunner.h"

#include <memory>

#include "lexviews/ui/EntryOriginsDlg.h"
#include "lexviews/ui/LexEntryDlgs.h"
#include "lexviews/ui/LexImportFormatDlg.h"
#include "lexviews/ui/LexImportMergeDlg.h"
#include "lexviews/ui/LexNamingConversionsDlg.h"
#include "lexviews/ui/UnknownFeatureValueDlg.h"
#include "shell/AddEntryDialog.h"

namespace {

// The sentence road's short entry editor for an unknown word.
class CAddEntryDialogRunner : public AddEntryDialog {
 public:
  explicit CAddEntryDialogRunner(QWidget* parent) : m_pParent(parent) {}
  bool Run(AddEntryDialogData& data) override {
    CAddEntryDlg dlg(m_pParent);
    dlg.m_nLexiconKind = data.m_nLexiconKind;
    dlg.m_pClassList = data.m_pClassList;
    dlg.m_entry = data.m_entry;
    // On cancel the caller's entry keeps its old value, since the dialog worked on its own
    // m_entry.
    if (dlg.DoModal() != QDialog::Accepted) return false;
    data.m_entry = dlg.m_entry;
    return true;
  }

 private:
  QWidget* m_pParent;
};

}  // namespace

bool CLexImportDlgRunner::RunMergeDialog(LexImportMergeDialogData& data) {
  CLexImportMergeDlg dlg(m_pParent);
  dlg.m_data = data;
  dlg.OnInitDialog();
  if (dlg.exec() != QDialog::Accepted) return false;
  data = dlg.m_data;
  return true;
}

bool CLexImportDlgRunner::RunFormatDialog(LexImportFormatDialogData& data) {
  CLexImportFormatDlg dlg(m_pParent);
  dlg.m_edit.m_fieldTable.Copy(data.m_fieldTable);
  dlg.m_edit.m_strFirstLine = data.m_strFirstLine;
  // Cleared after loading, so the flag handed back on OK covers only this run of the dialog.
  dlg.m_edit.m_bChanged = false;
  dlg.m_pLexDoc = data.m_pLexDoc;
  dlg.m_strPath = data.m_strPath;
  dlg.LoadTable();
  if (dlg.exec() != QDialog::Accepted) return false;
  data.m_fieldTable.Copy(dlg.m_edit.m_fieldTable);
  data.m_bChanged = dlg.m_edit.m_bChanged;
  return true;
}

bool CLexImportDlgRunner::RunNamingConversionsDialog(LexNamingConversionsDialogData& data) {
  CLexNamingConversionsDlg dlg(m_pParent);
  dlg.m_edit.m_conversions.Copy(data.m_conversions);
  dlg.m_edit.m_bChanged = false;
  if (dlg.DoModal() != QDialog::Accepted) return false;
  data.m_conversions.Copy(dlg.m_edit.m_conversions);
  data.m_bChanged = dlg.m_edit.m_bChanged;
  return true;
}

bool CLexImportDlgRunner::RunUnknownFeatureValueDialog(UnknownFeatureValueDialogData& data) {
  // The dialog is given the data itself, so there is no copying back here after OK.
  CUnknownFeatureValueDlg dlg(data, m_pParent);
  dlg.OnInitDialog();
  return dlg.exec() == QDialog::Accepted;
}

// A null parent uninstalls: the hooks stay null and no runner is left. Calling again with another
// parent replaces all three.
void InstallLexiconDialogRunners(QWidget* parent) {
  static std::unique_ptr<CLexImportDlgRunner> importDialogs;
  static std::unique_ptr<CEntryOriginsDialogRunner> originsDialog;
  static std::unique_ptr<CAddEntryDialogRunner> addEntryDialog;
  // The hooks are cleared before the resets below, so none is left pointing to a destroyed runner.
  SetLexImportDialogs(nullptr);
  SetEntryOriginsDialog(nullptr);
  SetAddEntryDialog(nullptr);
  importDialogs.reset();
  originsDialog.reset();
  addEntryDialog.reset();
  if (!parent) return;
  importDialogs = std::make_unique<CLexImportDlgRunner>(parent);
  originsDialog = std::make_unique<CEntryOriginsDialogRunner>(parent);
  addEntryDialog = std::make_unique<CAddEntryDialogRunner>(parent);
  SetLexImportDialogs(importDialogs.get());
  SetEntryOriginsDialog(originsDialog.get());
  SetAddEntryDialog(addEntryDialog.get());
}
