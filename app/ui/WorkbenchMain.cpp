#include "app/ui/WorkbenchMain.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "app/ui/WorkbenchWindows.h"
#include "platform/audio/ui/QtSoundOutput.h"
#include "platform/qt/QtProfile.h"
#include "shell/app/WorkbenchApp.h"
#include "netviews/ui/FsmView.h"
#include "render3d/D3DAppContext.h"
#include "shell/ui/AboutDlg.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/SessionEnd.h"
#include "util/Messages.h"
#include "util/ui/QtUiBackend.h"

namespace {

void ScheduleScreenshot(CMainFrame* main) {
  const char* file = std::getenv("SX_SCREENSHOT");
  if (!file || !*file) return;
  int delay = 1500;
  if (const char* d = std::getenv("SX_SCREENSHOT_DELAY")) delay = std::max(0, std::atoi(d));
  const QString path = QString::fromLocal8Bit(file);
  QTimer::singleShot(delay, main, [main, path] {
    // Every 3D view drawn as at its clock's start: screenshots of one setup
    // show the same picture however late the machine takes them.
    for (CFsmView* view : main->findChildren<CFsmView*>()) {
      CD3DAppContext* context = view->OwnContext();
      if (!context || view->m_bListMode) continue;
      view->m_dClockHeld = 0;
      context->m_bFullUpdate = true;
      view->RenderFrame();
    }
    // Where each frame lies in the picture: what a reader of it can tell
    // from the main window's background.
    for (const QMdiSubWindow* frame : main->findChildren<QMdiSubWindow*>()) {
      if (!frame->isVisible()) continue;
      const QPoint at = frame->mapTo(main, QPoint(0, 0));
      TraceText("screenshot frame %d %d %d %d %s", at.x(), at.y(), frame->width(), frame->height(),
                qPrintable(frame->windowTitle()));
    }
    if (!main->grab().save(path)) qWarning("cannot save the screenshot to %s", qPrintable(path));
    main->close();
  });
}

}  // namespace

int RunWorkbench(int argc, char** argv, const WorkbenchRun& run) {
  QApplication qapp(argc, argv);
  QApplication::setOrganizationName(QString::fromLatin1(kProfileOrganisation));
  QApplication::setApplicationName(QString::fromLatin1(kProfileApplication));
  QApplication::setWindowIcon(WorkbenchIcon());

  QtUiBackend backend;
  struct OtherBackend {
    explicit OtherBackend(UiBackend* b) : previous(b ? SetUiBackend(b) : nullptr), installed(b) {}
    ~OtherBackend() {
      if (installed) SetUiBackend(previous);
    }
    UiBackend* previous;
    UiBackend* installed;
  } other(run.backend);
  CQtProfile profile(kProfileOrganisation, kProfileApplication);
  // The sound output of the workbench (the logo's sound, the rescue
  // signals), in place until the windows are gone.
  struct InstalledSound {
    InstalledSound() { SetSoundOutput(&output); }
    ~InstalledSound() {
      output.StopFile();
      SetSoundOutput(nullptr);
    }
    CQtSoundOutput output;
  } sound;
  int rc = 1;
  {
    CWorkbenchWindows windows(run.backend ? nullptr : &backend);
    if (!theApp.InitInstance(profile, windows)) return 1;
    // From here a signal or a logout rescues the modified languages.
    CSessionEnd sessionEnd;
    ScheduleScreenshot(windows.MainFrame());
    if (run.started) QTimer::singleShot(0, windows.MainFrame(), run.started);
    rc = QApplication::exec();
    theApp.ExitInstance();
    windows.DestroyMainFrame();
  }
  if (!profile.Sync()) qWarning("cannot write the profile %s", qPrintable(profile.FileName()));
  return rc;
}
