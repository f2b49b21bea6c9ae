// The windows of the running workbench as start-up needs them: the main
// frame (owner of every library dialog), the child frames of the templates,
// the File New chooser, the file dialog and the About box.  The wiring of
// the whole program: it installs the view factories and dialogs of shell/,
// netviews/ and lexviews/, so it stands above them all, beside main().
#pragma once

#include <memory>

#include "shell/app/WorkbenchApp.h"

class CMainFrame;
class CMdiArrangementWindows;
class QtUiBackend;

class CWorkbenchWindows : public CStartupWindows {
 public:
  // With `backend`, its status and progress hooks go to the main frame
  // while it exists (its beep is the display's bell already).
  explicit CWorkbenchWindows(QtUiBackend* backend = nullptr);
  ~CWorkbenchWindows() override;

  void AttachFrames(CDocManager& manager) override;
  CFrameWnd* CreateMainFrame() override;
  void ShowMainFrame() override;
  void ShowLogo() override;

  CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
  // Ends the main frame (after the application's shut-down).
  void DestroyMainFrame();

 private:
  QtUiBackend* m_pBackend;
  std::unique_ptr<CMainFrame> m_pMainFrame;
  std::unique_ptr<CMdiArrangementWindows> m_pArrangement;
};
