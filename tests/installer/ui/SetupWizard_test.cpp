/*
 * Checks the setup wizard from its main window down to the controls of each step, with a small
 * payload and a Home per test or table case. TestApplication comes first because Qt widgets need
 * an application object. Expected message boxes and the WizardDriver must be in place before
 * OnCommand, which returns only when the modal dialogs are over; the driver's timer presses their
 * buttons meanwhile. The outcome is then read from the onEnd code, the flashed messages and the
 * file system. StepControls instead builds the step dialogs directly and calls their methods
 * without running them.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>

#include "installer/ui/InstallSteps.h"
#include "installer/ui/InstallerWindow.h"
#include "tests/installer/InstallFixture.h"
#include "tests/installer/ui/WizardDriver.h"
#include "tests/support/ScriptedUi.h"

using namespace installtest;
namespace fs = std::filesystem;

namespace {

using Action = WizardDriver::Action;

// Plays each table row as one wizard run. Every action serves one dialog, so a row lists as many
// dialog names as actions. The driver marks a dialog once it has acted on it, so a name that comes
// twice stands for a new dialog object, as after going back a step.
TEST(SetupWizard, StepsEndWithTheirFarewell) {
  TestApplication(true);
  // Accept and next are the same button id, 3, in different steps; the two names only make the
  // rows readable.
  const auto accept = WizardDriver::Press(3), next = WizardDriver::Press(3), previous = WizardDriver::Press(4),
             cancel = WizardDriver::Press(2), finish = WizardDriver::Press(5);
  const struct {
    const char* what;
    std::deque<Action> actions;
    std::vector<std::string> dialogs;
    bool removePayload;
    unsigned long long freeBytes;
    int endCode;
    const char* farewell;
    bool installed;
  } cases[] = {
      {"cancel in step 1", {cancel}, {"InstallStepTextViewDlg"}, false, 1ULL << 40, 1, "Installation cancelled.", false},
      {"next, back, next, finish",
       {accept, previous, accept, next, finish},
       {"InstallStepTextViewDlg", "InstallWhereAndWhatDlg", "InstallStepTextViewDlg", "InstallWhereAndWhatDlg",
        "InstallStepFinishDlg"},
       false, 1ULL << 40, 0, "Installation finished succesfully.", true},
      {"cancel in step 2", {accept, cancel}, {"InstallStepTextViewDlg", "InstallWhereAndWhatDlg"}, false, 1ULL << 40, 1,
       "Installation cancelled.", false},
      {"too little space", {accept, next}, {"InstallStepTextViewDlg", "InstallWhereAndWhatDlg"}, false, 1000, 1,
       "", false},  // its box is all
      {"step 3 back to step 2 and again",
       {accept, next, previous, next, finish},
       {"InstallStepTextViewDlg", "InstallWhereAndWhatDlg", "InstallStepFinishDlg", "InstallWhereAndWhatDlg",
        "InstallStepFinishDlg"},
       false, 1ULL << 40, 0, "Installation finished succesfully.", true},
      {"failed finish",
       {accept, next, finish},
       {"InstallStepTextViewDlg", "InstallWhereAndWhatDlg", "InstallStepFinishDlg"},
       true, 1ULL << 40, 1, "Nothing was installed.", false},  // no uninstall is needed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Home h;
    ScriptedUi ui;
    InstallerConfig config = h.Config(SmallPayload());
    // A copy by value, so that the callback kept in the config doesn't refer to the table row.
    const unsigned long long freeBytes = c.freeBytes;
    config.freeSpace = [freeBytes](const std::string&) { return freeBytes; };
    // Only the row with 1000 bytes falls below the limit; the others report 1ULL << 40, which is 1
    // TiB.
    if (c.freeBytes < kRequiredFreeBytes)
      ui.ExpectBox("Not enough space on <" + (h.home() / "Orvenda/Sintarix").string() + ">");
    // The payload goes after the config has been made from it, so the wizard reaches its last step
    // and fails only there.
    if (c.removePayload) {
      fs::remove(config.payload);
      ui.ExpectBox("#208");
    }
    // Each finish dialog stands for one installation run, and each successful run asks about the
    // desktop icon. The row that goes back from step 3 has two runs and so expects three boxes:
    // "Desktop", then "exists already" and "Desktop" again. Without a payload the run fails before
    // either question.
    const int runs = int(std::count(c.dialogs.begin(), c.dialogs.end(), std::string("InstallStepFinishDlg")));
    for (int i = 0; i < runs && !c.removePayload; ++i) {
      if (i > 0) ui.ExpectBox("exists already", IDYES);  // the first run's "Media"
      ui.ExpectBox("Desktop", IDNO);
    }
    CInstallerMainWindow window(config, 0);
    window.roots = {h.home().string()};
    // No case expects -1, so a wizard that ends without calling onEnd fails the comparison below.
    int endCode = -1;
    window.onEnd = [&](int code) { endCode = code; };
    WizardDriver driver(c.actions);
    window.OnCommand(kCmdRunWizard);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(driver.seen, c.dialogs);
    EXPECT_EQ(endCode, c.endCode);
    // An empty farewell means that nothing at all may have been flashed, not merely that the last
    // message was empty.
    if (*c.farewell) {
      ASSERT_FALSE(ui.Flashes().empty());
      EXPECT_EQ(ui.Flashes().back(), c.farewell);
    } else {
      EXPECT_EQ(ui.Flashes(), std::vector<std::string>{});
    }
    EXPECT_EQ(fs::exists(h.home() / "Orvenda/Sintarix/sintarix"), c.installed);
    // Catches the opposite of an unexpected box: one that was scripted but never came up.
    EXPECT_TRUE(ui.AllAnswersUsed());
  }
}

TEST(SetupWizard, StepControls) {
  TestApplication(true);
  Home h;
  ScriptedUi ui;
  CInstaller installer(h.Config(SmallPayload()));
  InstallSet set;
  CInstallStepTextViewDlg one(nullptr);
  EXPECT_EQ(one.windowTitle(), "Installation ");
  EXPECT_FALSE(Control(&one, 4)->isEnabled());
  EXPECT_EQ(Control(&one, 3)->text(), "I Accept");
  EXPECT_TRUE(one.findChild<QLabel*>("1687")->text().startsWith("Sintarix IDE Light"));

  CInstallWhereAndWhatDlg two(nullptr, installer, set, {h.home().string(), "/media/d"});
  EXPECT_EQ(two.windowTitle(), "Installation: Where and what");
  auto* combo = two.findChild<QComboBox*>("1688");
  auto* folder = two.findChild<QLineEdit*>("1301");
  EXPECT_EQ(combo->currentText().toStdString(), h.home().string());
  EXPECT_EQ(folder->text(), "Orvenda/Sintarix");
  EXPECT_TRUE(two.findChild<QRadioButton*>("1393")->isChecked());
  for (const char* id : {"1420", "1689", "1690"}) EXPECT_FALSE(two.findChild<QRadioButton*>(id)->isEnabled());
  // The path is split at the root that contains it: "/media/d" goes to the combo box, and the rest
  // to the edit field with a slash at its end.
  two.TakeFolder("/media/d/Tools/Ling");
  EXPECT_EQ(combo->currentText(), "/media/d");
  EXPECT_EQ(folder->text(), "Tools/Ling/");
  // Neither given root contains this path, so the combo box falls back to "/", which wasn't in the
  // list passed to the dialog.
  two.TakeFolder("/srv/x");
  EXPECT_EQ(combo->currentText(), "/");
  EXPECT_EQ(folder->text(), "srv/x/");
  // No folder of its own: refused, the dialog stays.
  combo->setCurrentIndex(0);
  folder->setText("");
  two.OnNext();
  EXPECT_EQ(ui.Flashes().back(), "Please give the folder to install to.");
  EXPECT_TRUE(set.target.empty());
  // Nor is a folder that is the home folder as the system finds it.
  fs::create_directories(h.home() / "Orvenda");
  folder->setText("Orvenda/..");
  two.OnNext();
  EXPECT_EQ(ui.Flashes().back(), "Please give the folder to install to.");
  EXPECT_TRUE(set.target.empty());
  // The folder is taken as the system finds it.
  folder->setText("/Orvenda/./../Orvenda/Sintarix");
  // The leading slash doesn't make the text absolute: it is still taken below the chosen root, and
  // "Orvenda/./../Orvenda/Sintarix" comes down to "Orvenda/Sintarix" there.
  two.OnNext();
  EXPECT_EQ(set.target, (h.home() / "Orvenda/Sintarix").string());
  EXPECT_EQ(two.result(), 1);
  EXPECT_EQ(ui.Flashes().back(), "New directory created");
  // Only the last folder is recorded, because "Orvenda" was already there from the step above.
  EXPECT_EQ(set.createdFolders, std::vector<std::string>{set.target});
  // The same folder a second time is accepted too; just the message differs.
  two.OnNext();
  EXPECT_EQ(ui.Flashes().back(), "Directory existed already");

  CInstallStepFinishDlg three(nullptr, installer, set);
  EXPECT_EQ(three.windowTitle(), "Finish Installation");
  EXPECT_EQ(three.findChild<QPlainTextEdit*>("1695")->toPlainText(), "No problem so far");
  EXPECT_EQ(three.findChild<QProgressBar*>("1690")->maximum(), 100);
}

// A folder typed relative to the chosen root ("../small/Sx" below the home)
// on a file system without room: the folder as the system finds it is
// measured and named in the one box, and the wizard ends without telling of
// a cancel.
TEST(SetupWizard, TooLittleSpaceForATypedFolderEndsWithOneBox) {
  TestApplication(true);
  Home h;
  ScriptedUi ui;
  // A sibling of the home folder, which is why "../small/Sx" typed below the home leads here.
  const fs::path small = h.dir.path / "small";
  fs::create_directories(small);
  InstallerConfig config = h.Config(SmallPayload());
  std::vector<std::string> measured;
  // Only paths that begin with the resolved folder are short of room. An unresolved
  // "<home>/../small/Sx" would not match, would get 1 TiB and let the wizard go on, so the test
  // also fails if the typed text is measured as it stands.
  config.freeSpace = [&](const std::string& path) {
    measured.push_back(path);
    return path.rfind(small.string() + "/", 0) == 0 ? 1000ULL : 1ULL << 40;
  };
  CInstallerMainWindow window(config, 0);
  window.roots = {h.home().string()};
  int endCode = -1;
  window.onEnd = [&](int code) { endCode = code; };
  const std::string resolved = (small / "Sx").string();
  // The amounts are whole kilobytes: 1000 bytes divided by 1024 gives 0.
  ui.ExpectBox("Not enough space on <" + resolved + ">: 16384 KB required, only 0 KB available");
  // The second action types like a user: it clears the suggested folder, enters the new one and
  // clicks next. Returning false while a control isn't found makes the driver ask again at its
  // next tick.
  WizardDriver driver({WizardDriver::Press(3), [](QDialog* d) {
                         auto* folder = d->findChild<QLineEdit*>("1301");
                         QAbstractButton* next = Control(d, 3);
                         if (!folder || !next) return false;
                         folder->selectAll();
                         QTest::keyClick(folder, Qt::Key_Delete);
                         QTest::keyClicks(folder, "../small/Sx");
                         QTest::mouseClick(next, Qt::LeftButton);
                         return true;
                       }});
  window.OnCommand(kCmdRunWizard);
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(driver.seen, (std::vector<std::string>{"InstallStepTextViewDlg", "InstallWhereAndWhatDlg"}));
  // Exactly one measurement, and of the resolved path.
  EXPECT_EQ(measured, std::vector<std::string>{resolved});
  const auto& shown = ui.Shown_();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Installation stopped");
  EXPECT_EQ(shown[0].text.find(".."), std::string::npos) << shown[0].text;
  EXPECT_EQ(endCode, 1);
  // The space check comes before the target folder is made, so a refusal leaves no empty folder
  // behind.
  EXPECT_FALSE(fs::exists(small / "Sx"));
}

// Answering No leaves the close event ignored and onEnd uncalled; Yes accepts it and ends with
// code 0, unlike a cancel within the wizard, which ends with 1.
TEST(SetupWizard, ClosingAsksFirst) {
  TestApplication(true);
  Home h;
  ScriptedUi ui;
  CInstallerMainWindow window(h.Config(SmallPayload()), 0);
  EXPECT_EQ(window.windowTitle(), "Orvenda Sintarix IDE Light Installer");
  int endCode = -1;
  window.onEnd = [&](int code) { endCode = code; };
  ui.ExpectBox("Installation not finished! Do you really want to quit installing NOW?", IDNO);
  QCloseEvent no;
  // sendEvent delivers at once and doesn't take ownership, so the event can live on the stack and
  // be examined right after.
  QApplication::sendEvent(&window, &no);
  EXPECT_FALSE(no.isAccepted());
  EXPECT_EQ(endCode, -1);
  ui.ExpectBox("Installation not finished!", IDYES);
  QCloseEvent yes;
  QApplication::sendEvent(&window, &yes);
  EXPECT_TRUE(yes.isAccepted());
  EXPECT_EQ(endCode, 0);
  EXPECT_EQ(ui.Shown_().back().caption, "Caution:");
}

// Declining and completing both flash "Uninstall done", so the message can't tell them apart; the
// check that the folder is gone does that for the second half.
TEST(SetupWizard, UninstallCommand) {
  TestApplication(true);
  Home h;
  ScriptedUi ui;
  CInstallerMainWindow window(h.Config(SmallPayload()), 0);
  window.onEnd = [](int) {};
  ui.ExpectBox("Are you SURE you want to uninstall Sintarix?", IDNO);
  window.OnCommand(kCmdUninstall);
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Uninstall done"});

  // Installed, then uninstalled through the command.
  InstallSet set;
  // Installs without the wizard: the target is set by hand, as step 2 would do, and
  // RunInstallation returns 1 on success.
  set.target = (h.home() / "Orvenda/Sintarix").string();
  window.Installer().FillInstallSet(set);
  ui.ExpectBox("Desktop", IDNO);
  ASSERT_EQ(window.Installer().RunInstallation(set), 1);
  ui.ExpectBox("Are you SURE", IDYES);
  ui.ExpectBox("ALL Orvenda", IDNO);
  ui.ExpectBox("fonts", IDYES);
  window.OnCommand(kCmdUninstall);
  // With these answers the parent folder "Orvenda" goes as well, not just "Sintarix" within it.
  EXPECT_FALSE(fs::exists(h.home() / "Orvenda"));
  EXPECT_EQ(ui.Flashes().back(), "Uninstall done");
}

TEST(SetupWizard, Pictures) {
  // With SX_SHOT_DIR set, saves the main window and each step.
  if (qEnvironmentVariableIsEmpty("SX_SHOT_DIR")) GTEST_SKIP() << "SX_SHOT_DIR is not set";
  TestApplication(true);
  Home h;
  ScriptedUi ui;
  CInstallerMainWindow window(h.Config(SmallPayload()), 0);
  window.roots = {h.home().string(), "/media/d"};
  window.resize(1024, 700);
  window.show();
  // The driver looks only at modal dialogs, so the main window's picture has to be taken here.
  WizardDriver::Shot(&window);
  ui.ExpectBox("Desktop", IDNO);
  window.onEnd = [](int) {};
  // The last step gets its own action instead of Press(5), so that its picture is taken only once
  // Done() reports true; until then it returns false and is asked again.
  WizardDriver driver({WizardDriver::Press(3), WizardDriver::Press(3), [](QDialog* d) {
                         auto* f = qobject_cast<CInstallStepFinishDlg*>(d);
                         if (!f || !f->Done()) return false;
                         WizardDriver::Shot(d);
                         Control(d, 5)->click();
                         return true;
                       }});
  window.OnCommand(kCmdRunWizard);
  EXPECT_TRUE(driver.Done());
}

}  // namespace
