#include "lexviews/ui/LexImportDlgRunner.h"

#include <memory>

#include "lexviews/ui/EntryOriginsDlg.h"
#include "lexviews/ui/LexImportFormatDlg.h"
#include "lexviews/ui/LexImportMergeDlg.h"
#include "lexviews/ui/LexNamingConversionsDlg.h"
#include "lexviews/ui/UnknownFeatureValueDlg.h"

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
  CUnknownFeatureValueDlg dlg(data, m_pParent);
  dlg.OnInitDialog();
  return dlg.exec() == QDialog::Accepted;
}

void InstallLexiconDialogRunners(QWidget* parent) {
  static std::unique_ptr<CLexImportDlgRunner> importDialogs;
  static std::unique_ptr<CEntryOriginsDialogRunner> originsDialog;
  SetLexImportDialogs(nullptr);
  SetEntryOriginsDialog(nullptr);
  importDialogs.reset();
  originsDialog.reset();
  if (!parent) return;
  importDialogs = std::make_unique<CLexImportDlgRunner>(parent);
  originsDialog = std::make_unique<CEntryOriginsDialogRunner>(parent);
  SetLexImportDialogs(importDialogs.get());
  SetEntryOriginsDialog(originsDialog.get());
}
