// Tools > "Customize": the display settings of the 3D views (CAppModes) in
// a dialog over a copy.  Choices are stored in the copy at once; edit fields
// are read on OK (and kept when a "Browse" refreshes the controls).
#pragma once

#include <string>
#include <vector>

#include "util/ui/DataExchange.h"
#include "shell/AppModes.h"

class CColorSwatch;

class CCustomizeDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit CCustomizeDlg(QWidget* parent = nullptr);

  // The copy the dialog edits; the caller fills it before the dialog runs.
  CAppModes m_modes;

  // The folder "Browse" starts in: "Media" beside the working folder.
  static std::string MediaFolder(const std::string& workDir);

  // The button handlers (also reached by clicking).
  void OnBrowse(int editId);
  void OnSwatch(int swatchId);
  void OnChangeFont();
  void OnDefaultRendering();
  void OnDefaultAll();

 protected:
  void DoDataExchange(CDataExchange& dx) override;

 private:
  // The member an edit field or a swatch edits.
  std::string* TextMember(int editId);
  ColorRef* ColorMember(int swatchId);
  void Refresh();

  struct Browse {
    int button;
    int edit;
  };
  std::vector<Browse> m_browse;
  std::vector<int> m_swatches;
};

// Runs the dialog over `modes`; true (and `modes` changed) on OK.
bool RunCustomizeDialog(QWidget* parent, CAppModes& modes);
