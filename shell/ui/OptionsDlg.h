// Tools > "Options && Parameters": the eleven option flags and the two
// auto-save numbers.  Runs on a copy of the values (COptionValues).
#pragma once

#include <array>

#include "util/ui/DataExchange.h"
#include "shell/app/WorkbenchApp.h"

class COptionsDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit COptionsDlg(QWidget* parent = nullptr);

  // The values in and out (the thirteen members below).
  void SetValues(const COptionValues& values);
  COptionValues GetValues() const;

  // The thirteen members, in this order.
  int32_t m_bAutoSentenceAnalysis = 0;
  int32_t m_bAutoShowSentenceParse = 0;
  int32_t m_bAutoShowWordParse = 0;
  int32_t m_bAutoWordAnalysis = 0;
  int32_t m_bAllowParsingFlashRemarks = 0;
  int32_t m_nSaveEveryNChanges = 0;
  int32_t m_nSaveEveryNMinutes = 0;
  int32_t m_nSavingMode = 0;  // radio index: 0 time based, 1 change counting
  int32_t m_bAutoSaveLanguage = 0;
  int32_t m_bAddUnknownMorphemes = 0;
  int32_t m_bAddUnknownWords = 0;
  int32_t m_bAutoOpenLastLanguage = 0;
  int32_t m_bAutoOpenLastWorkspace = 0;

 protected:
  void DoDataExchange(CDataExchange& dx) override;
};

// Runs the dialog over `values`; true (and the values changed) on OK.
bool RunOptionsDialog(QWidget* parent, COptionValues& values);
