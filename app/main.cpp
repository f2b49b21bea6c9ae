// The workbench: start-up, the message loop, and the shut-down that writes
// the options and the display settings while the windows still exist.
//
// SX_SCREENSHOT=<file.png> saves a picture of the main window after start-up
// (SX_SCREENSHOT_DELAY milliseconds later, default 1500) and closes it.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "platform/audio/ui/QtSoundOutput.h"
#include "platform/qt/QtProfile.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/AboutDlg.h"
#include "shell/ui/MainFrame.h"
#include "app/ui/WorkbenchWindows.h"
#include "util/ui/QtUiBackend.h"

namespace {

void ScheduleScreenshot(CMainFrame* main) {
  const char* file = std::getenv("SX_SCREENSHOT");
  if (!file || !*file) return;
  int delay = 1500;
  if (const char* d = std::getenv("SX_SCREENSHOT_DELAY")) delay = std::max(0, std::atoi(d));
  const QString path = QString::fromLocal8Bit(file);
  QTimer::singleShot(delay, main, [main, path] {
    if (!main->grab().save(path)) qWarning("cannot save the screenshot to %s", qPrintable(path));
    main->close();
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setOrganizationName(QString::fromLatin1(kProfileOrganisation));
  QApplication::setApplicationName(QString::fromLatin1(kProfileApplication));
  QApplication::setWindowIcon(WorkbenchIcon());

  QtUiBackend backend;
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
    CWorkbenchWindows windows(&backend);
    if (!theApp.InitInstance(profile, windows)) return 1;
    ScheduleScreenshot(windows.MainFrame());
    rc = QApplication::exec();
    theApp.ExitInstance();
    windows.DestroyMainFrame();
  }
  if (!profile.Sync()) qWarning("cannot write the profile %s", qPrintable(profile.FileName()));
  return rc;
}
