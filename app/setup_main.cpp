// The setup program: one at a time, its main window maximised, and then the
// wizard, or with --uninstall the uninstall.  The payload "z" is taken from
// beside this program, never from the current folder.
#include <QApplication>
#include <QDir>
#include <cstring>

#include "PayloadDigest.h"
#include "installer/InstanceLock.h"
#include "installer/ui/InstallerWindow.h"
#include "util/ui/QtUiBackend.h"

int main(int argc, char** argv) {
  CInstanceLock lock(InstanceLockFile());
  if (!lock.Held()) return 1;  // another setup program runs

  QApplication app(argc, argv);
  QtUiBackend backend;
  bool uninstall = false;
  for (int i = 1; i < argc; ++i) uninstall = uninstall || std::strcmp(argv[i], "--uninstall") == 0;

  InstallerConfig config;
  config.folders = DefaultInstallFolders();
  config.payload = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("z")).toStdString();
  config.payloadDigest = kPayloadDigest;
  config.setupProgram = QCoreApplication::applicationFilePath().toStdString();

  CInstallerMainWindow window(std::move(config), uninstall ? kCmdUninstall : kCmdRunWizard);
  SetMessageOwnerWindow(&window);
  window.showMaximized();
  const int rc = QApplication::exec();
  SetMessageOwnerWindow(nullptr);
  return rc;
}
