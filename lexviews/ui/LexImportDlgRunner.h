// The Qt dialogs behind the lexicon import (merge, format, naming
// conversions, unknown feature value); install with SetLexImportDialogs,
// or install them and the origins dialog with InstallLexiconDialogRunners.
// Each run opens a fresh dialog over `parent` on the caller's data.
#pragma once

#include "lexicon/LexImportDialogs.h"

class QWidget;

class CLexImportDlgRunner : public LexImportDialogs {
 public:
  explicit CLexImportDlgRunner(QWidget* parent = nullptr) : m_pParent(parent) {}

  bool RunMergeDialog(LexImportMergeDialogData& data) override;
  bool RunFormatDialog(LexImportFormatDialogData& data) override;
  bool RunNamingConversionsDialog(LexNamingConversionsDialogData& data) override;
  bool RunUnknownFeatureValueDialog(UnknownFeatureValueDialogData& data) override;

 private:
  QWidget* m_pParent;
};

// Installs the import dialogs, the origins dialog of the lexicon documents
// and the sentence road's Add Entry dialog, opening over `parent` (the main
// window; not owned, it must outlive the runners or be replaced by another
// call).  Null uninstalls them.
void InstallLexiconDialogRunners(QWidget* parent);
