// The Qt dialogs behind the lexicon import (merge, format, naming
// conversions, unknown feature value); install with SetLexImportDialogs.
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
