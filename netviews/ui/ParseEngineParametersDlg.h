// The five limits of a grammar's compiler and parser, each checked against
// its range when OK is pressed.
#pragma once

#include "engine/AtnDat.h"
#include "util/ui/DataExchange.h"

class CParseEngineParametersDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CParseEngineParametersDlg(QWidget* parent = nullptr);

  ParseEngineParameters m_params;

 protected:
  // 1070, 1071, 1067, 1068, 1069, each with its range.
  void DoDataExchange(CDataExchange& dx) override;
};
