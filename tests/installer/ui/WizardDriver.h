// Drives the setup wizard's modal dialogs as they come up, one action per
// dialog, and can save a picture of each (SX_SHOT_DIR).
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "installer/ui/InstallerWindow.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace installtest {

inline QAbstractButton* Control(QWidget* w, int id) { return w->findChild<QAbstractButton*>(QString::number(id)); }

class WizardDriver {
 public:
  // An action gets the dialog on top; it returns false to be asked again
  // (for a step that is still busy).
  using Action = std::function<bool(QDialog*)>;

  explicit WizardDriver(std::deque<Action> actions) : m_actions(std::move(actions)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    m_timer.start(5);
  }
  bool Done() const { return m_actions.empty(); }
  std::vector<std::string> seen;  // object names of the dialogs acted on

  // Presses the button with this id once it is enabled.
  static Action Press(int id) {
    return [id](QDialog* d) {
      QAbstractButton* b = Control(d, id);
      if (!b || !b->isEnabled()) return false;
      Shot(d);
      b->click();
      return true;
    };
  }
  static void Shot(QWidget* w) {
    const QByteArray dir = qgetenv("SX_SHOT_DIR");
    if (dir.isEmpty()) return;
    w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/") + w->objectName() + QStringLiteral(".png"));
  }

 private:
  void Tick() {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || m_actions.empty() || d->property("sx_done").toBool()) return;
    if (!m_actions.front()(d)) return;
    d->setProperty("sx_done", true);
    seen.push_back(d->objectName().toStdString());
    m_actions.pop_front();
  }
  std::deque<Action> m_actions;
  QTimer m_timer;
};

// The payload at `payload` installed into a home through the wizard (the
// desktop icon declined), and uninstalled again without a trace; with
// `setupProgram` (else a stand-in) as the uninstaller it copies.
struct WizardInstall {
  WizardInstall(Home& h, const std::string& payload, const std::string& digest, const std::string& setupProgram = {})
      : home(h), config(WithPayload(h.Config({}), payload, digest, setupProgram)), window(config, 0) {
    window.roots = {home.home().string()};
    window.onEnd = [](int) {};
  }

  // Runs the wizard to its end; the install must report success.
  void Install(ScriptedUi& ui) {
    before = Snapshot(home.home());
    ui.ExpectBox("Desktop", IDNO);
    WizardDriver driver({WizardDriver::Press(3), WizardDriver::Press(3), WizardDriver::Press(5)});
    window.OnCommand(kCmdRunWizard);
    ASSERT_TRUE(driver.Done());
    ASSERT_EQ(ui.Flashes().back(), "Installation finished succesfully.") << window.Installer().ProblemList();
  }

  // Uninstalls with the fonts and "Media": nothing of the install is left;
  // the user's working folder, profile and caches stay.
  void UninstallWithoutTrace(ScriptedUi& ui) {
    ui.ExpectBox("SURE", IDYES);
    ui.ExpectBox("ALL Orvenda", IDNO);
    ui.ExpectBox("working folder <" + (home.home() / "Sintarix").string() + "> stay", IDYES);
    window.OnCommand(kCmdUninstall);
    EXPECT_TRUE(ui.AllAnswersUsed());
    EXPECT_EQ(window.Installer().ProblemsLog(), "");
    for (const auto& [path, what] : Snapshot(home.home()))
      if (!before.count(path) && path.rfind("Sintarix", 0) != 0 && path.rfind(".config", 0) != 0 &&
          path.rfind(".cache", 0) != 0)
        ADD_FAILURE() << "left behind: " << path;
  }

  Home& home;
  InstallerConfig config;
  CInstallerMainWindow window;
  std::map<std::string, std::string> before;

 private:
  static InstallerConfig WithPayload(InstallerConfig c, const std::string& payload, const std::string& digest,
                                     const std::string& setupProgram) {
    c.payload = payload;
    c.payloadDigest = digest;
    if (!setupProgram.empty()) c.setupProgram = setupProgram;
    return c;
  }
};

}  // namespace installtest
