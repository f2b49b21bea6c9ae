/*
 * Runs the installer, the uninstaller and the setup wizard against temporary homes and compares
 * what they leave on disk, in the record and on screen. The fixture gives each test a home and a
 * scripted user interface: a test queues its answers first, in the order the boxes come, then runs
 * the installer and checks boxes, problem list and files. Many cases compare snapshots of the
 * home, so a leftover folder counts as much as a leftover file. Causes that need other rights or a
 * small disk run in forked children, whose exit status tells the parent how they ended.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "installer/DesktopEntry.h"
#include "installer/InstallRecord.h"
#include "installer/Installer.h"
#include "installer/Wizard.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/ScriptedUi.h"

using namespace installtest;
namespace fs = std::filesystem;

namespace {

// Stricter than EntryKeys of the fixture: the header must be the first line, and each line after
// it must hold a new key. A blank line or a key written twice fails the calling test, though
// parsing goes on.
std::map<std::string, std::string> Keys(const std::string& desktopText) {
  std::map<std::string, std::string> keys;
  std::istringstream in(desktopText);
  std::string line;
  EXPECT_TRUE(std::getline(in, line) && line == "[Desktop Entry]");
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    EXPECT_NE(eq, std::string::npos) << line;
    EXPECT_TRUE(keys.emplace(line.substr(0, eq), line.substr(eq + 1)).second) << "repeated key " << line;
  }
  return keys;
}

class InstallerTest : public ::testing::Test {
 protected:
  // Fills an install set for the usual target below the home. Filling also succeeds with a payload
  // whose digest is wrong, as the payload test shows; RunInstallation is what refuses it. A test
  // that needs another target changes it after this call.
  InstallSet Set(CInstaller& in) {
    InstallSet set;
    set.target = (h.home() / "Orvenda/Sintarix").string();
    EXPECT_TRUE(in.FillInstallSet(set));
    return set;
  }
  Home h;
  ScriptedUi ui;
};

TEST_F(InstallerTest, InstallsAndUninstallsInATemporaryHome) {
  fs::create_directories(h.home() / "Desktop");
  // Taken after Desktop is made. The payload does not show up in it, because Config writes that to
  // dist beside the home.
  const auto before = Snapshot(h.home());
  CInstaller in(h.Config(SmallPayload()));
  std::vector<int> progress;
  // The first installer only lends its configuration. The progress callback is added to this copy
  // before the second installer, the one that runs, is made from it.
  InstallerConfig c = in.Config();
  c.progress = [&](int p) { progress.push_back(p); };
  CInstaller installer(c);
  InstallSet set = Set(installer);
  EXPECT_EQ(set.fonts, std::vector<std::string>{"Tiny.ttf"});
  ui.AnswerBox(IDYES);  // the desktop entry
  ASSERT_EQ(installer.RunInstallation(set), 1) << installer.ProblemsLog() << installer.ProblemList();
  EXPECT_EQ(installer.ProblemCount(), 0) << installer.ProblemList();
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"All Files succesfully decoded"});
  // Progress may repeat a value but never falls, from 5 at the first report to 100 at the last.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.front(), 5);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::find(progress.begin(), progress.end(), 84) != progress.end());

  const fs::path home = h.home(), target = home / "Orvenda/Sintarix";
  EXPECT_EQ(ReadText(target / "sintarix"), kProgram);
  // Media ends up beside the install folder and the fonts in the user's font folder, so neither
  // unpacked folder may stay in the target.
  EXPECT_FALSE(fs::exists(target / "Media"));
  EXPECT_FALSE(fs::exists(target / "Fonts"));
  EXPECT_EQ(ReadText(home / "Orvenda/Media/Back.bmp"), "BM..");
  EXPECT_EQ(ReadText(home / ".local/share/fonts/Tiny.ttf"), "font!");
  EXPECT_EQ(h.fontCacheRuns, std::vector<std::string>{(home / ".local/share/fonts").string()});

  // The launcher starts the program in the user's working folder, never in
  // the install folder.
  const std::string out = (h.dir.path / "out").string();
  const fs::path launcher = home / ".local/bin/sintarix";
  ASSERT_EQ(std::system(("env -u SX_WORKDIR HOME='" + home.string() + "' '" + launcher.string() + "' a > '" + out + "'")
                            .c_str()),
            0);
  EXPECT_EQ(ReadText(out), (home / "Sintarix").string() + "|a\n");
  // fs::remove takes a folder only when it is empty and throws otherwise, so this also shows that
  // the launch wrote nothing there.
  fs::remove(home / "Sintarix");  // the user's own folder: it stays after an uninstall

  // Menu and desktop entries start the launcher.
  for (const fs::path& entry : {home / ".local/share/applications" / kMenuEntryFile, home / "Desktop" / kMenuEntryFile}) {
    auto keys = Keys(ReadText(entry));
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Sintarix");
    EXPECT_EQ(keys["Exec"], launcher.string());
    // A Path key would set a working folder for the start, but the launcher chooses that itself.
    EXPECT_EQ(keys.count("Path"), 0u);
    EXPECT_EQ(keys["Icon"], (target / "sintarix.svg").string());
    EXPECT_EQ(keys["Comment"], "Orvenda Sintarix");
  }
  EXPECT_TRUE(fs::exists(home / ".local/share/desktop-directories" / kMenuGroupFile));
  const std::string merged = ReadText(home / ".config/menus/applications-merged" / kMenuMergeFile);
  EXPECT_NE(merged.find("<Filename>orvenda-sintarix.desktop</Filename>"), std::string::npos);
  // The menu offers the uninstall: the setup program's copy in the install
  // folder, started with --uninstall.
  EXPECT_NE(merged.find("<Filename>orvenda-sintarix-uninstall.desktop</Filename>"), std::string::npos);
  // The desktop entry was accepted, yet the uninstall entry belongs in the menu alone.
  EXPECT_FALSE(fs::exists(home / "Desktop" / kUninstallEntryFile));
  {
    auto keys = Keys(ReadText(home / ".local/share/applications" / kUninstallEntryFile));
    EXPECT_EQ(keys["Name"], "Uninstall Sintarix");
    EXPECT_EQ(keys["Type"], "Application");
    // Read back through the desktop's quoting rules, so the check does not depend on whether the
    // path had to be quoted.
    const std::vector<std::string> exec = ExecArguments(keys["Exec"]);
    ASSERT_EQ(exec, (std::vector<std::string>{(target / kInstalledSetupFile).string(), "--uninstall"}));
    EXPECT_EQ(ReadText(exec[0]), kSetupProgram);
    EXPECT_EQ(fs::status(exec[0]).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  }

  // The record.
  InstallRecord record;
  ASSERT_EQ(ReadInstallRecord(h.Config(SmallPayload()).folders.record, record), RecordState::kRead);
  EXPECT_EQ(record.version, "1.2");
  EXPECT_EQ(record.path, target.string());
  EXPECT_TRUE(record.Has(InstallRecord::kFont));
  EXPECT_TRUE(record.Has(InstallRecord::kMedia));

  // Uninstall with the fonts and "Media": the home is as it was.
  ui.AnswerBox(IDNO);   // not all products
  ui.AnswerBox(IDYES);  // fonts and Media too
  EXPECT_EQ(installer.RunUninstall(), 1) << installer.ProblemsLog();
  EXPECT_TRUE(ui.AllAnswersUsed());
  // The home held just an empty Desktop folder before, so .local, .config and Orvenda must go as
  // well, not only the files in them.
  EXPECT_EQ(Snapshot(h.home()), before);
}

// A setup stopped on the way (killed, or its session ended), at each point
// where it tells its progress: what it placed is in the record, and an
// uninstall leaves the home as it was.
TEST_F(InstallerTest, ASetupStoppedOnTheWayLeavesNothingUnrecorded) {
  // Takes the home by reference because each stop point gets one of its own. The font callback in
  // the returned configuration points back into that Home, which therefore has to outlive it.
  const auto config = [](Home& home, std::function<void(int)> progress) {
    fs::create_directories(home.home() / "Desktop");
    InstallerConfig c = home.Config(SmallPayload());
    c.progress = std::move(progress);
    return c;
  };
  const auto run = [](const InstallerConfig& c, const fs::path& target) {
    CInstaller in(c);
    InstallSet set;
    set.target = target.string();
    EXPECT_TRUE(in.FillInstallSet(set));
    return in.RunInstallation(set);
  };
  std::vector<int> points;
  {
    Home whole;
    ui.AnswerBox(IDYES);  // the desktop entry
    // Equal values in a row are stored once: a child told to stop at that value would end at the
    // first of them anyway.
    ASSERT_EQ(run(config(whole, [&](int p) { if (points.empty() || points.back() != p) points.push_back(p); }),
                  whole.home() / "Orvenda/Sintarix"),
              1);
  }
  ASSERT_GT(points.size(), 6u);  // extraction tells of each file
  for (const int point : points) {
    SCOPED_TRACE("stopped at " + std::to_string(point));
    Home stop;
    // _exit ends the child at once, with no destructor run and no buffer flushed, much as a kill
    // would. The status 42 differs from the 0, 1 and 77 that RunInChild uses, so seeing it proves
    // that the point was reached.
    const InstallerConfig c = config(stop, [point](int p) {
      if (p == point) ::_exit(42);
    });
    const auto before = Snapshot(stop.home());
    ASSERT_EQ(RunInChild([] { return true; },
                         [&] {
                           // Queued in the child, which has its own copy of ui after the fork. A
                           // stop before the desktop question leaves this answer unused without
                           // disturbing the parent's queue.
                           ui.AnswerBox(IDYES);
                           run(c, stop.home() / "Orvenda/Sintarix");
                         }),
              42);
    InstallRecord record;
    // How far the setup came decides which boxes the uninstall shows, so the answers have to
    // follow the record. Without a readable one it asks whether to go on; with fonts or Media
    // listed it asks about those; with neither, the first question is the only one.
    const RecordState state = ReadInstallRecord(c.folders.record, record);
    ui.AnswerBox(IDNO);  // not all products
    if (state != RecordState::kRead)
      ui.AnswerBox(IDNO);  // not installed: nothing to remove
    else if (record.Has(InstallRecord::kFont) || record.Has(InstallRecord::kMedia) ||
             record.Has(InstallRecord::kMediaFolder))
      ui.AnswerBox(IDYES);  // fonts and Media too
    CInstaller uninstall(c);
    uninstall.RunUninstall();
    EXPECT_TRUE(ui.AllAnswersUsed());
    // The same ui serves each stop point, so nothing may carry over into the next round.
    ui.Clear();
    const auto after = Snapshot(stop.home());
    // Names each leftover path by itself; the comparison after the loop also catches entries that
    // vanished or changed.
    for (const auto& [path, what] : after)
      if (!before.count(path)) ADD_FAILURE() << "left behind: " << path;
    EXPECT_EQ(after, before);
  }
}

TEST_F(InstallerTest, UninstallKeepsFontsAndMediaUnlessAsked) {
  fs::create_directories(h.home() / "Orvenda");
  WriteText(h.home() / "Orvenda/Sintarix/mine.txt", "user file");  // an existing folder with a user's file
  CInstaller in(h.Config(SmallPayload()));
  InstallSet set = Set(in);
  ui.AnswerBox(IDNO);  // no desktop entry
  ASSERT_EQ(in.RunInstallation(set), 1) << in.ProblemList();
  EXPECT_FALSE(fs::exists(h.home() / "Desktop" / kMenuEntryFile));

  ui.AnswerBox(IDNO);
  ui.AnswerBox(IDNO);  // keep fonts and Media
  EXPECT_EQ(in.RunUninstall(), 0);  // the install folder holds the user's file
  const fs::path home = h.home();
  EXPECT_EQ(ReadText(home / "Orvenda/Sintarix/mine.txt"), "user file");
  EXPECT_FALSE(fs::exists(home / "Orvenda/Sintarix/sintarix"));
  EXPECT_TRUE(fs::exists(home / "Orvenda/Media/Back.bmp"));
  EXPECT_TRUE(fs::exists(home / ".local/share/fonts/Tiny.ttf"));
  EXPECT_FALSE(fs::exists(home / ".local/bin/sintarix"));
  // The installation made this folder in a bare home, so it goes once its entries are gone, while
  // .local/share has to stay for the font.
  EXPECT_FALSE(fs::exists(home / ".local/share/applications"));
  EXPECT_FALSE(fs::exists(home / ".local/share/Orvenda"));
  EXPECT_NE(in.ProblemsLog().find("Could not remove <" + (home / "Orvenda/Sintarix").string() + ">"), std::string::npos)
      << in.ProblemsLog();
}

TEST_F(InstallerTest, ALinkThatCannotBeSavedIsListedAndTheInstallationGoesOn) {
  // No Desktop folder: the desktop link fails, the menu entry is made.
  CInstaller in(h.Config(SmallPayload()));
  InstallSet set = Set(in);
  const std::string link = (h.home() / "Desktop" / kMenuEntryFile).string();
  ui.AnswerBox(IDYES);  // the desktop entry
  // One failed link gives two boxes, the save failure itself and then the problem report. The
  // result is still 1, because the problem is a nonfatal one.
  ui.ExpectBox("Save failed!");
  ui.ExpectBox(link);   // the problem box names the link
  ASSERT_EQ(in.RunInstallation(set), 1) << in.ProblemList();
  EXPECT_TRUE(ui.AllAnswersUsed());
  EXPECT_EQ(in.ProblemCount(), 1);
  // Stops at ErrNr= so that the check rests on the error's text and not on its number.
  EXPECT_NE(in.ProblemList().find("Problem 1: <Installer: NonFatal ProblemReference#115 link <" + link +
                                  "> not saved: No such file or directory ErrNr="),
            std::string::npos)
      << in.ProblemList();
  EXPECT_NE(in.ProblemsLog().find(link), std::string::npos);
  EXPECT_TRUE(fs::exists(h.home() / ".local/share/applications" / kMenuEntryFile));
  EXPECT_FALSE(fs::exists(h.home() / "Desktop"));
}

TEST_F(InstallerTest, PayloadFailuresWriteNothing) {
  const auto before = Snapshot(h.home());
  {
    InstallerConfig c = h.Config(SmallPayload());
    // Config writes the payload afresh on each call, so the file has to be deleted after it. The
    // ErrNr=2 expected below is ENOENT.
    fs::remove(c.payload);
    CInstaller in(c);
    InstallSet set;
    set.target = (h.home() / "Orvenda/Sintarix").string();
    ui.ExpectBox("Installer: Fatal ProblemReference#208\nErrNr=2");
    EXPECT_EQ(in.RunInstallation(set), 0);
    EXPECT_EQ(in.ProblemList(), "Problem 1: <Installer: Fatal ProblemReference#208 ErrNr=2>\n");
    EXPECT_EQ(ui.Flashes().back(), "Sorry, can't continue installing.");
  }
  {
    // A digest of the right length that does not belong to the payload: the archive itself is
    // intact, and the comparison alone has to stop the installation.
    CInstaller in(h.Config(SmallPayload(), std::string(64, '0')));
    InstallSet set = Set(in);
    ui.ExpectBox("#109");
    EXPECT_EQ(in.RunInstallation(set), 0);
    EXPECT_EQ(in.ProblemList(), "Problem 1: <Installer: Fatal ProblemReference#109 ErrNr=0>\n");
  }
  {
    // A "../x" entry, even with a matching digest.
    CTarWriter w;
    w.AddFile("sintarix", "x", 1);
    // The header is built by hand and added raw, with a body of one byte. Config gets no digest
    // and computes the matching one, so the entry's name is the only ground for refusal.
    TarBlock b;
    MakeTarHeader(b, "../x", '0', 1);
    w.AddRaw(b.data(), b.size());
    w.AddRaw("x", 1);
    const std::vector<uint8_t> hostile = w.Finish();
    CInstaller in(h.Config(hostile));
    InstallSet set;
    set.target = (h.home() / "Orvenda/Sintarix").string();
    ui.ExpectBox("#109");
    EXPECT_EQ(in.RunInstallation(set), 0);
    EXPECT_EQ(in.ProblemList(), "Problem 1: <Installer: Fatal ProblemReference#109 ErrNr=0>\n");
    EXPECT_NE(in.ProblemsLog().find("\"..\" is refused"), std::string::npos);
  }
  // Covers all three cases at once: none of them may leave even an empty folder.
  EXPECT_EQ(Snapshot(h.home()), before);
  // An entry ../x unpacked from the home folder itself would land here, outside the snapshot.
  EXPECT_FALSE(fs::exists(h.dir.path / "x"));
}

// A folder that cannot be written: the box says which folder and why, and
// the record of the earlier installation stays as it was, so that its
// uninstall still removes it all, the "Media" folder it kept aside too.
TEST_F(InstallerTest, AFailedInstallationSaysWhyAndLeavesTheRecordAsItWas) {
  const auto before = Snapshot(h.home());
  const std::string record = h.Config(SmallPayload()).folders.record;
  // A file where the target's parent folder is wanted fails with ENOTDIR for root too. The locked
  // folder fails by its permission bits, which do not bind root, hence the asRoot flag.
  WriteText(h.dir.path / "plainfile", "x");
  fs::create_directories(h.dir.path / "locked");
  const bool root = ::geteuid() == 0;
  const struct {
    std::string target;
    std::string box;  // the folder and the reason
    bool asRoot;      // root may write where permission bits forbid it
  } cases[] = {
      {(h.dir.path / "plainfile/Sintarix").string(),
       "The folder <" + (h.dir.path / "plainfile").string() + "> cannot be made: Not a directory", true},
      {(h.dir.path / "locked").string(),
       "No file can be written in the folder <" + (h.dir.path / "locked").string() + ">: Permission denied", false},
      {(h.dir.path / "locked/Sintarix").string(),
       "The folder <" + (h.dir.path / "locked/Sintarix").string() + "> cannot be made: Permission denied", false},
  };
  ::chmod((h.dir.path / "locked").c_str(), 0555);

  // A failing installation into the case's folder, its box expected: its
  // problem list and farewell.
  auto fail = [&](const auto& c, const std::string& box) {
    CInstaller in(h.Config(SmallPayload()));
    InstallSet set = Set(in);
    // Replaced after Set, which fills in the usual target.
    set.target = c.target;
    ui.ExpectBox(box);
    EXPECT_EQ(in.RunInstallation(set), 0);
    return std::pair(in.ProblemList(), in.FailureFarewell());
  };
  // Without an earlier installation: no record is left.
  for (const auto& c : cases) {
    if (root && !c.asRoot) continue;
    SCOPED_TRACE(c.target);
    // Without an earlier installation the box has to end in this sentence. The round after the two
    // installations passes only the reason and leaves the ending open.
    const auto [problems, farewell] = fail(c, c.box + "\n\nNothing was installed.");
    EXPECT_NE(problems.find(c.box), std::string::npos) << problems;
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(farewell.rfind("Nothing was installed: <", 0), 0u) << farewell;
  }
  // Also covers folders made on the way to the record or the target, which a failed run has to
  // take back.
  EXPECT_EQ(Snapshot(h.home()), before);

  // Two installations into one folder; the second keeps the first one's
  // "Media" aside.
  for (int n = 0; n < 2; ++n) {
    CInstaller in(h.Config(SmallPayload()));
    InstallSet set = Set(in);
    // The first run finds no Media. The second finds the first one's and moves it to Media.1, so
    // this question comes before the one about the desktop entry.
    if (n == 1) ui.ExpectBox("exists already", IDYES);
    ui.AnswerBox(IDNO);  // no desktop entry
    ASSERT_EQ(in.RunInstallation(set), 1) << in.ProblemList();
  }
  ASSERT_TRUE(fs::exists(h.home() / "Orvenda/Media.1/Back.bmp"));
  const std::string installed = ReadText(record);
  for (const auto& c : cases) {
    if (root && !c.asRoot) continue;
    SCOPED_TRACE(c.target);
    fail(c, c.box);
    // Compared byte for byte: if a failed run replaced the record with its own target, the
    // uninstall could no longer find the earlier files.
    EXPECT_EQ(ReadText(record), installed);
  }
  ::chmod((h.dir.path / "locked").c_str(), 0755);

  // A new installer that has installed nothing itself, so what it removes has to come from the
  // record on disk.
  CInstaller in(h.Config(SmallPayload()));
  ui.AnswerBox(IDNO);   // not all products
  ui.AnswerBox(IDYES);  // fonts and Media too
  EXPECT_EQ(in.RunUninstall(), 1) << in.ProblemsLog();
  EXPECT_EQ(in.ProblemsLog(), "");
  EXPECT_EQ(Snapshot(h.home()), before);
}

// A cause the user can mend gets one plain box that names the folder as the
// system finds it; nothing asks to report it, and nothing else is shown
// but the list of the finishing step.  Each case runs in a child process:
// as a plain user (root writes where permission bits forbid it), or with a
// small file system of its own.
TEST_F(InstallerTest, ACauseInTheUsersHandsIsToldPlainlyWithTheFolderAsTheSystemFindsIt) {
  const fs::path d = h.dir.path;
  WriteText(d / "plainfile", "x");
  fs::create_directories(d / "locked");
  // Typed paths go through this folder and back out with .., which the system can resolve only
  // when the folder exists.
  fs::create_directories(d / "nobody");
  fs::create_directories(d / "ro");
  fs::create_directories(d / "full");
  fs::create_directories(d / "filling");
  ::chmod((d / "locked").c_str(), 0555);
  // For root this hands the whole tree to the plain user and drops to that user, which is why the
  // parent takes the tree back after each child. Run by another user, it changes nothing.
  const auto plainUser = [&] { return BecomePlainUser(d); };
  // Needs a user and a mount namespace of its own; where the system denies them, the case is
  // skipped and does not fail.
  const auto readOnly = [&] { return MountSmallFileSystem((d / "ro").string(), 64, true); };
  const auto fullDisk = [&] {
    return MountSmallFileSystem((d / "full").string(), 64, false) && FillFileSystem((d / "full").string());
  };
  // Room for the program's file and no more.
  const auto fillingDisk = [&] {
    // The filler takes all the space and then loses its last 4096 bytes. With 4 KiB pages that
    // frees one page: sintarix, a script of two lines, takes it, and sintarix.svg, the next file
    // in the payload, finds none left.
    const std::string filler = (d / "filling/filler").string();
    return MountSmallFileSystem((d / "filling").string(), 64, false) && FillFileSystem((d / "filling").string()) &&
           ::truncate(filler.c_str(), fs::file_size(filler) - 4096) == 0;
  };
  const struct {
    const char* what;
    std::function<bool()> prepare;
    std::string typed;
    std::string box;
    bool nothingInstalled;
  } cases[] = {
      {"a folder the user may not write, typed with ..", plainUser, (d / "nobody/../locked/Sx").string(),
       "The folder <" + (d / "locked/Sx").string() + "> cannot be made: Permission denied", true},
      {"an existing folder the user may not write", plainUser, (d / "locked/./").string(),
       "No file can be written in the folder <" + (d / "locked").string() + ">: Permission denied", true},
      {"a file where a folder belongs", plainUser, (d / "nobody/../plainfile/Sx").string(),
       "The folder <" + (d / "plainfile").string() + "> cannot be made: Not a directory", true},
      {"a data folder the user may not write", [&] {
         // Changes only the child's copy of the map, so later cases keep the default data folder.
         // It has to happen before the body calls Config, which works out the folders from it.
         h.env["XDG_DATA_HOME"] = (d / "locked/data").string();
         return plainUser();
       },
       (d / "Sx").string(), "The folder <" + (d / "locked/data").string() + "> cannot be made: Permission denied", true},
      {"a read-only file system", readOnly, (d / "ro/Sx").string(),
       "The folder <" + (d / "ro/Sx").string() + "> cannot be made: Read-only file system", true},
      {"a full disk", fullDisk, (d / "full/Sx").string(),
       "The files cannot be written in the folder <" + (d / "full/Sx").string() +
           ">: No space left on device (<sintarix>: cannot be written)",
       true},
      {"a disk that fills up on the way", fillingDisk, (d / "filling/Sx").string(),
       "The files cannot be written in the folder <" + (d / "filling/Sx").string() +
           ">: No space left on device (<sintarix.svg>: cannot be written)",
       false},
  };
  const std::string record = h.Config(SmallPayload()).folders.record;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The payload, the installer and its boxes are made in the child after prepare, hence under
    // the child's rights and mounts. An expectation that fails in there is printed by the child
    // and reaches the parent as status 1.
    const int result = RunInChild(c.prepare, [&] {
      CInstaller in(h.Config(SmallPayload()));
      InstallSet set = Set(in);
      set.target = c.typed;
      ui.ExpectBox(c.box);
      EXPECT_EQ(in.RunInstallation(set), 0);
      const auto& shown = ui.Shown_();
      // ASSERT leaves only this body, and the child then ends with 1. Without it the lines below
      // could index an empty list.
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].kind, "box");
      EXPECT_EQ(shown[0].caption, "Installation stopped");
      EXPECT_EQ(shown[0].type, unsigned(MB_OK | MB_ICONWARNING));
      // rfind from position 0 tests for a prefix.
      EXPECT_EQ(shown[0].text.rfind(c.box, 0), 0u) << shown[0].text;
      EXPECT_EQ(shown[0].text.find("report"), std::string::npos) << shown[0].text;
      // Some targets were typed with .., for example nobody/../locked/Sx, and the box has to show
      // the resolved locked/Sx.
      EXPECT_EQ(shown[0].text.find(".."), std::string::npos) << shown[0].text;
      if (c.nothingInstalled) {
        EXPECT_EQ(shown[0].text, c.box + "\n\nNothing was installed.");
        EXPECT_EQ(in.FailureFarewell().rfind("Nothing was installed: ", 0), 0u) << in.FailureFarewell();
        EXPECT_FALSE(fs::exists(record));
        // Sx may not turn up in the folder that the typed path only passes through.
        EXPECT_FALSE(fs::exists(d / "nobody/Sx"));
      } else {
        EXPECT_EQ(shown[0].text, c.box + "\n\nSorry, can't continue installing.");
        EXPECT_EQ(in.FailureFarewell(), "");  // what was written stays and is recorded
        // The program was placed before the disk ran full, so the record has to name it for a
        // later uninstall.
        EXPECT_NE(ReadText(record).find((d / "filling/Sx/sintarix").string()), std::string::npos);
      }
      EXPECT_EQ(in.ProblemsLog().rfind(c.box, 0), 0u) << in.ProblemsLog();
      EXPECT_NE(in.ProblemList().find(c.box), std::string::npos) << in.ProblemList();
    });
    // File owners outlast the child, unlike its user id and its mounts.
    if (::geteuid() == 0) GiveTree(d, 0, 0);  // back from the plain user
    // 77 means that prepare failed and the body never ran, so the case proves nothing either way
    // and the loop goes on to the next one.
    if (result == 77) {
      std::printf("[ SKIPPED  ] %s: the child process cannot be set up here\n", c.what);
      continue;
    }
    EXPECT_EQ(result, 0);
  }
  ::chmod((d / "locked").c_str(), 0755);
  // A fault of the program itself is still one to report.
  CInstaller in(h.Config(SmallPayload(), std::string(64, '0')));
  InstallSet set = Set(in);
  ui.ExpectBox("Installer: Fatal ProblemReference#109\nErrNr=0\n\nPlease report this problem");
  EXPECT_EQ(in.RunInstallation(set), 0);
  // The children's boxes went into their own copies of ui, so the first one here is this report.
  EXPECT_EQ(ui.Shown_()[0].caption, "Installation Problem to report to Orvenda");
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Sorry, can't continue installing."});
}

// Too little room where the folder goes: the folder's own file system is
// measured (through its nearest level that exists), and one plain box names
// the folder; nothing else is shown.  The file system is a small full one
// of a child process.
TEST_F(InstallerTest, TooLittleSpaceStopsWithOneBoxNamingTheFolder) {
  const fs::path d = h.dir.path;
  fs::create_directories(d / "small");
  const std::string target = (d / "small/Orvenda/Sintarix").string();
  const int result = RunInChild(
      [&] { return MountSmallFileSystem((d / "small").string(), 2048, false) && FillFileSystem((d / "small").string()); },
      [&] {
        InstallerConfig c = h.Config(SmallPayload());
        // The fixture reports 1 << 40 free bytes for each folder; this puts the real measurement
        // in its place.
        c.freeSpace = FreeBytesForUser;
        CInstaller in(c);
        // The file system has 2048 KiB in all, so it falls short of the 16384 KB however much the
        // filler takes.
        ui.ExpectBox("Not enough space on <" + target + ">: 16384 KB required, only ");
        EXPECT_FALSE(in.CheckFreeSpace(target));
        EXPECT_TRUE(in.StopShown());
        const auto& shown = ui.Shown_();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, "Installation stopped");
        EXPECT_EQ(shown[0].type, unsigned(MB_OK | MB_ICONWARNING));
        EXPECT_EQ(shown[0].text.substr(shown[0].text.find(" KB available")), " KB available\n\nNothing was installed.");
        // The log keeps the first line of the box, which is the reason, and leaves out the closing
        // sentence.
        EXPECT_EQ(in.ProblemsLog(), shown[0].text.substr(0, shown[0].text.find("\n")) + "\n");
        EXPECT_FALSE(fs::exists(d / "small/Orvenda"));
        // The home beside it has room.
        if (FreeBytesForUser(h.home().string()) >= kRequiredFreeBytes) {
          EXPECT_TRUE(in.CheckFreeSpace((h.home() / "Orvenda/Sintarix").string()));
          EXPECT_FALSE(in.StopShown());
          EXPECT_EQ(ui.Shown_().size(), 1u);
        }
      });
  if (result == 77) GTEST_SKIP() << "a small file system cannot be mounted here";
  EXPECT_EQ(result, 0);
}

TEST_F(InstallerTest, AnExistingMediaFolderIsKeptAside) {
  WriteText(h.home() / "Orvenda/Media/Mine.bmp", "mine");
  // With Media.1 taken, the folder set aside has to become Media.2 and may not be mixed into the
  // one that is there.
  WriteText(h.home() / "Orvenda/Media.1/x", "taken");
  {
    CInstaller in(h.Config(SmallPayload()));
    InstallSet set = Set(in);
    ui.ExpectBox("exists already", IDNO);  // do not move it aside
    // Refusing the move ends the installation with #252 and result 0, and the user's folder stays
    // as it is.
    ui.ExpectBox("#252");
    EXPECT_EQ(in.RunInstallation(set), 0);
    EXPECT_NE(in.ProblemList().find("#252"), std::string::npos);
    EXPECT_EQ(ReadText(h.home() / "Orvenda/Media/Mine.bmp"), "mine");
  }
  CInstaller in(h.Config(SmallPayload()));
  InstallSet set = Set(in);
  ui.AnswerBox(IDYES);  // keep it aside
  ui.AnswerBox(IDNO);   // no desktop entry
  ASSERT_EQ(in.RunInstallation(set), 1) << in.ProblemList();
  EXPECT_EQ(ReadText(h.home() / "Orvenda/Media.2/Mine.bmp"), "mine");
  EXPECT_EQ(ReadText(h.home() / "Orvenda/Media/Back.bmp"), "BM..");
  ui.AnswerBox(IDNO);
  ui.AnswerBox(IDYES);
  EXPECT_EQ(in.RunUninstall(), 1);
  // Media.2 came from the user and not from an installation, so it outlives the uninstall. The
  // folder set aside in the test with two installations was the installer's own, and there it
  // goes.
  EXPECT_EQ(ReadText(h.home() / "Orvenda/Media.2/Mine.bmp"), "mine");
  EXPECT_FALSE(fs::exists(h.home() / "Orvenda/Media"));
}

TEST_F(InstallerTest, FontsReplaceOnlyOlderOnes) {
  const fs::path fonts = h.home() / ".local/share/fonts";
  WriteText(fonts / "Tiny.ttf", "newer");  // written now: newer than the payload's
  {
    // The payload's time, 1000 seconds after the start of 1970, is older than the font written
    // just now, so that font is left alone.
    CInstaller in(h.Config(SmallPayload("Tiny.ttf", 1000)));
    InstallSet set = Set(in);
    ui.AnswerBox(IDNO);
    ASSERT_EQ(in.RunInstallation(set), 1);
    EXPECT_EQ(ReadText(fonts / "Tiny.ttf"), "newer");
    EXPECT_FALSE(fs::exists(h.home() / "Orvenda/Sintarix/Fonts"));  // the unpacked copy is gone
    InstallRecord r;
    ReadInstallRecord(in.Config().folders.record, r);
    // A font the user already had may not be recorded, or the uninstall would count it among those
    // to remove. With nothing copied, there is also no reason to refresh the font cache.
    EXPECT_FALSE(r.Has(InstallRecord::kFont));
    EXPECT_TRUE(h.fontCacheRuns.empty());
  }
  // A font older than the payload's is replaced.
  fs::last_write_time(fonts / "Tiny.ttf", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 3));
  CInstaller in(h.Config(SmallPayload("Tiny.ttf", 4102444800)));  // 2100
  InstallSet set = Set(in);
  ui.ExpectBox("exists already", IDYES);  // the first installation's "Media"
  ui.AnswerBox(IDNO);
  ASSERT_EQ(in.RunInstallation(set), 1);
  EXPECT_EQ(ReadText(fonts / "Tiny.ttf"), "font!");
  // A link in the fonts folder is not written through.
  const fs::path outside = h.dir.path / "outside.ttf";
  WriteText(outside, "keep");
  fs::remove(fonts / "Tiny.ttf");
  fs::create_symlink(outside, fonts / "Tiny.ttf");
  // The link's target was written just now and the payload says 2100, so the font is not passed
  // over for its age: the copy is tried and has to fail at the link.
  CInstaller third(h.Config(SmallPayload("Tiny.ttf", 4102444800)));
  set = Set(third);
  ui.ExpectBox("exists already", IDYES);
  ui.AnswerBox(IDNO);
  // One font gives two boxes, the failed copy and then problem #120. The installation still ends
  // with 1.
  ui.ExpectBox("Err when copying Font");
  ui.ExpectBox("#120");
  ASSERT_EQ(third.RunInstallation(set), 1);
  EXPECT_EQ(ReadText(outside), "keep");
  EXPECT_NE(third.ProblemList().find("#120"), std::string::npos);
  EXPECT_TRUE(fs::exists(h.home() / "Orvenda/Sintarix/Fonts/Tiny.ttf"));  // the source stays
}

TEST_F(InstallerTest, ProblemListHoldsTenLines) {
  CInstaller in(h.Config(SmallPayload()));
  // ErrNr runs from 0 to 10, so problem 10 carries 9. The eleventh problem still gets its box and
  // raises the count, but the list stays at ten lines.
  for (int i = 0; i < 11; ++i) {
    ui.ExpectBox("ProblemReference#114");
    in.ReportInstallProblem("Installer: NonFatal ProblemReference#114", i);
  }
  EXPECT_EQ(in.ProblemCount(), 11);
  EXPECT_EQ(ui.Boxes().size(), 11u);
  // begin and end come from two separate calls, which is valid only as long as ProblemList returns
  // a reference.
  EXPECT_EQ(std::count(in.ProblemList().begin(), in.ProblemList().end(), '\n'), 10);
  const std::string last = "Problem 10: <Installer: NonFatal ProblemReference#114 ErrNr=9>\n";
  EXPECT_EQ(in.ProblemList().substr(in.ProblemList().size() - last.size()), last);
  EXPECT_EQ(ui.Shown_().back().caption, "Installation Problem to report to Orvenda");
}

TEST_F(InstallerTest, MissingGlLibraryIsNotFatal) {
  CInstaller in(h.Config(SmallPayload()));
  InstallSet set = Set(in);
  // Added after filling, so the set asks for a library the system does not have. The name goes to
  // the log, while the problem list gets only the number.
  set.glLibraries.push_back("libNoSuchGL.so.9");
  ui.AnswerBox(IDNO);
  ui.ExpectBox("#116");
  ASSERT_EQ(in.RunInstallation(set), 1);
  EXPECT_EQ(in.ProblemList(), "Problem 1: <Installer: NonFatal ProblemReference#116 ErrNr=0>\n");
  EXPECT_NE(in.ProblemsLog().find("libNoSuchGL.so.9"), std::string::npos);
}

TEST_F(InstallerTest, FontMissingFromThePayloadIsFatal) {
  CInstaller in(h.Config(SmallPayload()));
  InstallSet set = Set(in);
  // Named in the set but absent from the archive. A font that cannot be copied gives #120 and
  // result 1; this one ends the installation with 0, although Media is already placed.
  set.fonts.push_back("Gone.ttf");
  ui.AnswerBox(IDNO);
  ui.ExpectBox("#118");
  EXPECT_EQ(in.RunInstallation(set), 0);
  EXPECT_EQ(ui.Flashes().back(), "Sorry, can't continue installing.");
  InstallRecord r;
  ASSERT_EQ(ReadInstallRecord(in.Config().folders.record, r), RecordState::kRead);  // what was done is listed
  EXPECT_TRUE(r.Has(InstallRecord::kMedia));
}

TEST_F(InstallerTest, UninstallWithoutRecord) {
  CInstaller in(h.Config(SmallPayload()));
  // No: nothing removed.
  ui.AnswerBox(IDNO);  // all products
  ui.AnswerBox(IDNO);  // continue?
  EXPECT_EQ(in.RunUninstall(), 0);
  EXPECT_EQ(in.ProblemsLog(), "Sintarix was not fully installed. Uninstallation not continued.\n");

  // A typed folder that does not hold the program, and the home folder, stay.
  for (const std::string& typed : {(h.home() / "Docs").string(), h.home().string()}) {
    // The first pass makes Docs, so the typed folder exists and is turned down for what it holds.
    // The home folder gets the same box in the second pass.
    WriteText(h.home() / "Docs/letter.txt", "x");
    ui.AnswerBox(IDNO);
    ui.AnswerBox(IDYES);
    ui.Answer(typed);
    ui.ExpectBox("does not hold Sintarix");
    EXPECT_EQ(in.RunUninstall(), 0);
    EXPECT_TRUE(fs::exists(h.home() / "Docs/letter.txt"));
  }

  // A typed folder with the program goes after the careful question, with
  // our launcher but not someone else's entry.
  const fs::path old = h.home() / "Old/Sintarix";
  // A file of this name is enough for the folder to count as holding the program, even with x as
  // its content. Sub/y shows that the whole tree goes, not just files the installer knows.
  WriteText(old / "sintarix", "x");
  WriteText(old / "Sub/y", "y");
  WriteText(h.home() / ".local/bin/sintarix", LauncherText(old.string(), "sintarix"));
  // This entry has our file name but not our text, so the name alone may not decide on its
  // removal.
  WriteText(h.home() / ".local/share/applications" / kMenuEntryFile, "[Desktop Entry]\nName=Other\n");
  ui.AnswerBox(IDNO);
  ui.AnswerBox(IDYES);
  // The final '/' may not keep the folder from being recognised and removed.
  ui.Answer(old.string() + "/");
  ui.AnswerBox(IDYES);  // "Are you VERY SURE"
  EXPECT_EQ(in.RunUninstall(), 1);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_FALSE(fs::exists(h.home() / ".local/bin/sintarix"));
  EXPECT_TRUE(fs::exists(h.home() / ".local/share/applications" / kMenuEntryFile));
  EXPECT_TRUE(ui.AllAnswersUsed());
}

TEST_F(InstallerTest, UninstallAllRemovesRecordsOnly) {
  CInstaller in(h.Config(SmallPayload()));
  InstallSet set = Set(in);
  ui.AnswerBox(IDNO);
  ASSERT_EQ(in.RunInstallation(set), 1);
  // The records of the products lie side by side in this folder, one file each, so the foreign
  // record written next has to go with it when all products are chosen.
  const fs::path installed = fs::path(in.Config().folders.record).parent_path();
  WriteText(installed / "Other Product", "[Other]\n");
  WriteText(h.home() / ".config/Orvenda/Sintarix IDE.conf", "[Orvenda]\n");  // the workbench profile
  ui.AnswerBox(IDYES);  // all products
  ui.AnswerBox(IDNO);
  EXPECT_EQ(in.RunUninstall(), 1);
  EXPECT_FALSE(fs::exists(installed));
  // The profile lies under .config and not among the records, so a Yes to all products does not
  // reach it.
  EXPECT_TRUE(fs::exists(h.home() / ".config/Orvenda/Sintarix IDE.conf"));
}

TEST_F(InstallerTest, RecordWithoutPathStops) {
  InstallerConfig c = h.Config(SmallPayload());
  // A readable record with a version but no path gives the uninstall no folder to work on. It
  // stops with one box, and the log repeats that text without the words "Stopping now."
  WriteText(c.folders.record, "[Sintarix IDE Light]\nversion=1.2\n");
  CInstaller in(c);
  ui.AnswerBox(IDNO);
  ui.ExpectBox("Sintarix was not fully installed. Root Path not found. Stopping now.");
  EXPECT_EQ(in.RunUninstall(), 0);
  EXPECT_EQ(in.ProblemsLog(), "Sintarix was not fully installed. Root Path not found.\n");
}

TEST(RemoveDirectoryTree, RemovesWithoutFollowingLinks) {
  ScriptedUi ui;
  TempDir t;
  WriteText(t / "outside/keep", "k");
  WriteText(t / "tree/a/b/file", "x");
  fs::create_directory_symlink(t / "outside", t / "tree/a/link");
  ui.AnswerBox(IDNO);
  // With true as the second argument the function asks first. A No is a normal end and also gives
  // 1, so a caller cannot take 1 to mean that the tree is gone.
  EXPECT_EQ(RemoveDirectoryTree((t / "tree").string(), true, "", nullptr), 1);
  EXPECT_TRUE(fs::exists(t / "tree/a/b/file"));
  EXPECT_EQ(ui.Shown_().back().caption, "Caution: Answer with Care !!!");
  std::vector<std::string> left;
  // With false nothing is asked. The walk has to delete the link itself and not enter the folder
  // behind it.
  EXPECT_EQ(RemoveDirectoryTree((t / "tree").string() + "/", false, "", &left), 1);
  EXPECT_FALSE(fs::exists(t / "tree"));
  EXPECT_TRUE(fs::exists(t / "outside/keep"));
  EXPECT_TRUE(left.empty());
  // Here the third argument is the folder to be removed itself: it is spared, and its path is the
  // one entry added to the list.
  RemoveDirectoryTree((t / "outside").string(), false, (t / "outside").string(), &left);
  EXPECT_TRUE(fs::exists(t / "outside/keep"));
  EXPECT_EQ(left.size(), 1u);
}

TEST(Wizard, StepsAndFarewells) {
  // A step's result steers the wizard: 1 goes on, -2 goes back but not before step 0, 0 ends it,
  // and another value such as 7 runs the same step again. So 1, -2, 1, 1, -2, 1, 1 visits 0, 1, 0,
  // 1, 2, 1, 2, and the last 1 at step 2 finishes with outcome 1. A 0 before step 2 says
  // "cancelled"; at step 2 it gives the advice to uninstall first, unless the installer supplies a
  // farewell of its own.
  const struct {
    std::vector<int> results;
    std::vector<int> steps;  // the steps run
    int outcome;
    std::string farewell;
  } cases[] = {
      {{1, 1, 1}, {0, 1, 2}, 1, "Installation finished succesfully."},
      {{0}, {0}, 0, "Installation cancelled."},
      {{-2, 1, 0}, {0, 0, 1}, 0, "Installation cancelled."},
      {{1, -2, 1, 1, -2, 1, 1}, {0, 1, 0, 1, 2, 1, 2}, 1, "Installation finished succesfully."},
      {{1, 1, 0}, {0, 1, 2}, 0, "Uninstall first before next try, and make sure you have administrator rights!"},
      {{1, 1, 0}, {0, 1, 2}, 0, "Nothing was installed."},  // a failure that placed nothing
      {{1, 7, 1, 1}, {0, 1, 1, 2}, 1, "Installation finished succesfully."},
      {{1, 0}, {0, 1}, 0, ""},  // the folder step's box told why it stopped
  };
  for (const auto& c : cases) {
    ScriptedUi ui;
    std::vector<int> steps;
    size_t i = 0;
    bool repainted = false;
    const int outcome = RunInstallWizard(
        [&](int step) {
          steps.push_back(step);
          // at throws as soon as the wizard runs more steps than the case has results, so an
          // endless loop fails the test and does not hang it.
          return c.results.at(i++);
        },
        [&] { repainted = true; },
        [&] { return c.farewell == "Nothing was installed." ? c.farewell : std::string(); },
        [&] { return c.farewell.empty(); });
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(steps, c.steps);
    // An empty farewell stands for no flash at all: in that case the fourth callback returns true,
    // because the reason has been told already.
    EXPECT_EQ(ui.Flashes(), c.farewell.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.farewell});
    // The second callback may run only after a successful end.
    EXPECT_EQ(repainted, c.outcome == 1);
  }
}

}  // namespace
