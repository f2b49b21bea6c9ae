/*
 * Hosts the installer and turns a command into a full run of the wizard or the uninstall, then
 * ends the program with an exit code. The window owns the installer and the install set, which the
 * step dialogs borrow, so choices survive moving between steps. Ending goes through End, which
 * marks the window as closing before it calls `onEnd`.
 */
#include "installer/ui/InstallerWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QTimer>

#include "installer/Wizard.h"
#include "installer/ui/InstallSteps.h"
#include "util/Messages.h"
#include "util/ui/Drawing.h"

CInstallerMainWindow::CInstallerMainWindow(InstallerConfig config, int firstCommand)
    : m_installer(std::make_unique<CInstaller>(std::move(config))) {
  setObjectName(QStringLiteral("MainWindowClass"));
  setWindowTitle(QString::fromLatin1(kInstallerTitle));
  setAutoFillBackground(true);
  // The home folder is read from the installer because `config` has been moved from by now.
  roots = InstallRootsOfThisMachine(m_installer->Config().folders.home);
  onEnd = [](int code) { QApplication::exit(code); };
  if (firstCommand) QTimer::singleShot(0, this, [this, firstCommand] { OnCommand(firstCommand); });
}

CInstallerMainWindow::~CInstallerMainWindow() = default;

void CInstallerMainWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  QPainter p(this);
  DrawTitleWatermark(p, kInstallerTitle);
}

void CInstallerMainWindow::closeEvent(QCloseEvent* event) {
  // Once End has run, closing asks nothing more.
  if (m_ending || PrMessageBox("Caution:", MB_YESNO, "%s",
                               "Installation not finished! Do you really want to quit installing NOW?") == IDYES) {
    event->accept();
    End(0);
    return;
  }
  event->ignore();
}

void CInstallerMainWindow::End(int code) {
  m_ending = true;
  if (onEnd) onEnd(code);
}

// Each visit to a step gets a fresh dialog, freed on return; what must last is kept in `m_set` and
// the installer.
int CInstallerMainWindow::RunStep(int step) {
  std::unique_ptr<QDialog> dlg;
  if (step == 0)
    dlg = std::make_unique<CInstallStepTextViewDlg>(this);
  else if (step == 1)
    dlg = std::make_unique<CInstallWhereAndWhatDlg>(this, *m_installer, m_set, roots);
  else
    dlg = std::make_unique<CInstallStepFinishDlg>(this, *m_installer, m_set);
  return dlg->exec();
}

void CInstallerMainWindow::OnCommand(int id) {
  if (id == kCmdRunWizard) {
    const int finished = RunInstallWizard([this](int step) { return RunStep(step); }, [this] { repaint(); },
                                          [this] { return m_installer->FailureFarewell(); },
                                          [this] { return m_installer->StopShown(); });
    // The wizard's 1 for finished becomes exit code 0, and its 0 becomes 1.
    End(finished ? 0 : 1);
  } else if (id == kCmdUninstall) {
    int result = 0;
    if (PrMessageBox("Question", MB_YESNO | MB_ICONWARNING, "%s", "Are you SURE you want to uninstall Sintarix?") ==
        IDYES) {
      result = m_installer->RunUninstall();
      if (!m_installer->ProblemsLog().empty())
        PrMessageBox("Uninstall", MB_OK, "%s", m_installer->ProblemsLog().c_str());
    }
    FlashMessage(2000, "Uninstall done");
    End(result ? 0 : 1);
  }
}
