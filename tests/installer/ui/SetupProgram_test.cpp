// The built setup program and its payload.
#include <gtest/gtest.h>

#include <QDialog>
#include <QProcess>

#include "installer/InstanceLock.h"
#include "installer/ui/InstallSteps.h"
#include "installer/ui/InstallerWindow.h"
#include "tests/installer/InstallFixture.h"
#include "tests/installer/ui/WizardDriver.h"
#include "tests/support/ScriptedUi.h"

#if __has_include("PayloadDigest.h")
#include "PayloadDigest.h"
#endif

using namespace installtest;
namespace fs = std::filesystem;

namespace {

#ifdef SX_SETUP_PROGRAM

// Runs `program` with `args` while another setup program holds the
// instance lock; its exit code, or -1 when it did not end within 10 s.
int ExitCodeBesideAHeldLock(const QString& program, const QStringList& args) {
  TempDir runtime("sx-runtime");
  CInstanceLock held((runtime / "Sintarix IDE Light").string());
  EXPECT_TRUE(held.Held());
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  run.setProcessEnvironment(env);
  run.start(program, args);
  if (!run.waitForFinished(10000)) {
    run.kill();
    run.waitForFinished();
    return -1;
  }
  return run.exitCode();
}

TEST(SetupProgram, SecondInstanceEndsAtOnce) {
  TestApplication(true);
  EXPECT_EQ(ExitCodeBesideAHeldLock(QStringLiteral(SX_SETUP_PROGRAM), {}), 1);
}

TEST(SetupProgram, InstallsTheBuiltPayloadAndTheWorkbenchStartsFromItsMenuEntry) {
  TestApplication(true);
  Home h;
  ScriptedUi ui;
  WizardInstall install(h, (fs::path(SX_SETUP_PROGRAM).parent_path() / "z").string(), kPayloadDigest,
                        SX_SETUP_PROGRAM);
  ASSERT_NO_FATAL_FAILURE(install.Install(ui));

  // The menu's uninstall entry runs the setup program's copy in the install
  // folder; that copy starts (and, with another setup program running,
  // ends at once).
  {
    const std::vector<std::string> args =
        ExecArguments(EntryKeys(h.home() / ".local/share/applications" / kUninstallEntryFile)["Exec"]);
    ASSERT_EQ(args, (std::vector<std::string>{(h.home() / "Orvenda/Sintarix/sintarix-setup").string(), "--uninstall"}));
    EXPECT_EQ(ReadText(args[0]), ReadText(SX_SETUP_PROGRAM));
    EXPECT_EQ(ExitCodeBesideAHeldLock(QString::fromStdString(args[0]), {QString::fromStdString(args[1])}), 1);
  }

  const fs::path entry = h.home() / ".local/share/applications" / kMenuEntryFile;
  std::map<std::string, std::string> keys = EntryKeys(entry);
  const std::vector<std::string> exec = ExecArguments(keys["Exec"]);
  ASSERT_EQ(exec.size(), 1u);
  EXPECT_TRUE(fs::is_directory(h.home() / "Orvenda/Media"));

  QProcess workbench;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(h.home().string()));
  env.insert("QT_QPA_PLATFORM", QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")));  // as this test runs
  const QString shot = QString::fromStdString((h.dir.path / "workbench.png").string());
  env.insert("SX_SCREENSHOT", shot);
  env.insert("SX_SCREENSHOT_DELAY", "200");
  env.insert("SX_TRACE", "1");
  env.remove("SX_WORKDIR");
  workbench.setProcessEnvironment(env);
  // A desktop starts the entry in the home folder when it names no Path.
  workbench.setWorkingDirectory(QString::fromStdString(keys.count("Path") ? keys["Path"] : h.home().string()));
  workbench.start(QString::fromStdString(exec[0]), {});
  ASSERT_TRUE(workbench.waitForFinished(60000));
  EXPECT_EQ(workbench.exitStatus(), QProcess::NormalExit);
  const std::string traces = workbench.readAllStandardError().toStdString();
  EXPECT_EQ(workbench.exitCode(), 0) << traces;
  EXPECT_TRUE(fs::exists(shot.toStdString()));
  // Its working files go to the user's working folder, none into the install folder.
  EXPECT_TRUE(fs::is_regular_file(h.home() / "Sintarix/Sintarix.ini"));
  EXPECT_FALSE(fs::exists(h.home() / "Orvenda/Sintarix/Sintarix.ini"));
  EXPECT_TRUE(fs::is_regular_file(h.home() / ".local/share/fonts/OpenSans-BoldItalic.ttf"));
  EXPECT_TRUE(fs::is_regular_file(h.home() / ".local/share/fonts/OpenSans-BoldItalic-LICENSE.txt"));

  install.UninstallWithoutTrace(ui);
  if (const QByteArray dir = qgetenv("SX_SHOT_DIR"); !dir.isEmpty())
    fs::copy_file(shot.toStdString(), dir.toStdString() + "/installed-workbench.png",
                  fs::copy_options::overwrite_existing);
}

#else
TEST(SetupProgram, NotBuilt) { GTEST_SKIP() << "the setup program is not part of this build"; }
#endif

}  // namespace
