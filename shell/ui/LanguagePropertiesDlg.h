// The language properties dialog (184, "Language Properties"): the seven
// switches and seven character sets of a language, edited on copies and
// written back on OK.  Opened from the language item of the workspace tree.
#pragma once

#include <string>

#include "engine/LanguageDat.h"
#include "util/ui/DataExchange.h"

class CLanguagePropertiesDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CLanguagePropertiesDlg(QWidget* parent = nullptr);

  // The copies, in the order of LanguageProperties.
  void SetValues(const LanguageProperties& values);
  LanguageProperties GetValues() const;

  int32_t m_bSwitch[LanguageProperties::kSwitchCount] = {};
  std::string m_strCharSet[LanguageProperties::kCharSetCount];

 protected:
  void DoDataExchange(CDataExchange& dx) override;
};

// Runs the dialog over `values`; true (and every value written back) on OK.
bool RunLanguagePropertiesDialog(QWidget* parent, LanguageProperties& values);
