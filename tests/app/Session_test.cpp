// Copies of the workbench (its own run, driven by tests/app/WorkbenchDriver)
// started offscreen in one working folder: two at once, one ended by
// SIGTERM, one killed.  Each has the home and profile of the folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "tests/support/RunProgram.h"
#include "util/StableHash.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr auto kLimit = std::chrono::seconds(120);

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Holds(const fs::path& path, const std::string& text) { return ReadText(path).find(text) != std::string::npos; }

bool WaitForFile(const fs::path& path) {
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::vector<std::string> Offers(const std::string& log);

class Session : public ::testing::Test {
 protected:
  // One running copy.
  struct Copy {
    pid_t pid = -1;
    fs::path log, ready;
    std::string Pid() const { return std::to_string(pid); }
  };

  void SetUp() override {
    fs::create_directories(work_);
    // The steps open what they need: no workspace opens by itself.
    fs::create_directories(home_ / "config" / "Orvenda");
    std::ofstream(home_ / "config" / "Orvenda" / "Sintarix IDE.ini") << "[Orvenda]\nOptionFlags=404\n";
    MakeWorkspace();
  }
  // A workspace of one language, Demo, with its file.
  void MakeWorkspace() {
    CLanguageDoc lang;
    lang.SetShortName("Demo");
    ASSERT_TRUE(lang.OnNewDocument());
    ASSERT_TRUE(lang.OnSaveDocument((work_ / "Demo.lng").string()));
    CLingWorkSpaceDoc workspace;
    ASSERT_EQ(workspace.AddLanguage("Demo"), 0);
    ASSERT_TRUE(workspace.OnSaveDocument((work_ / "sintarix.lws").string()));
  }
  void TearDown() override {
    for (Copy& c : copies_)
      if (c.pid > 0) Kill(c, SIGKILL);
  }

  // Starts a copy named `name` that does `steps` once it runs (in `folder`,
  // the working folder unless given).
  Copy& Start(const std::string& name, const std::string& steps, std::vector<std::string> extra = {},
              const fs::path& folder = {}) {
    Copy c;
    c.log = home_ / (name + ".log");
    c.ready = home_ / (name + ".ready");
    fs::remove(c.log);  // of an earlier start of that name
    fs::remove(c.ready);
    std::vector<std::string> env = {
        "HOME=" + home_.path.string(),
        "XDG_CONFIG_HOME=" + (home_ / "config").string(),
        "XDG_RUNTIME_DIR=" + home_.path.string(),
        "QT_QPA_PLATFORM=offscreen",
        "SX_DRIVER_LOG=" + c.log.string(),
        "SX_DRIVER_READY=" + c.ready.string(),
        "SX_DRIVER_STEPS=" + steps,
    };
    for (const char* pass : {"PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(pass)) env.push_back(std::string(pass) + "=" + value);
    // A variable given again replaces the one above.
    for (const std::string& e : extra) {
      const std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& v) { return v.rfind(key, 0) == 0; });
      env.push_back(e);
    }
    c.pid = StartProgram(SX_DRIVER_PATH, folder.empty() ? work_ : folder, env, home_ / (name + ".err"), user_);
    copies_.push_back(c);
    return copies_.back();
  }
  // Waits until the copy has done its steps; every step must have gone.
  static void WaitReady(const Copy& c) {
    ASSERT_TRUE(WaitForFile(c.ready)) << ReadText(c.log);
    EXPECT_THAT(ReadText(c.ready), Not(HasSubstr("failed"))) << ReadText(c.ready);
  }
  // Sends `signal` and waits for the copy to end; its exit code.
  static int Kill(Copy& c, int signal) {
    ::kill(c.pid, signal);
    const int rc = WaitForProgram(c.pid, kLimit);
    c.pid = -1;  // reaped
    return rc;
  }
  static int Terminate(Copy& c) { return Kill(c, SIGTERM); }
  // Starts the copy `name` on the workspace, answering `answers` to the
  // rescue offers, and ends it: its log.
  std::string StartAndEnd(const std::string& name, const std::string& answers) {
    Copy& c = Start(name, "open:sintarix.lws", {"SX_DRIVER_RESTORE=" + answers});
    WaitReady(c);
    EXPECT_EQ(Terminate(c), 143);
    return ReadText(c.log);
  }
  // A copy that did `steps` on Demo and was killed (its process is gone):
  // its work as its rescue copy held it (empty without one), and its pid.
  // The rescue folder is gone afterwards.
  std::string KilledCopysWork(const std::string& steps, std::string& pid) {
    Copy& a = Start("a", "open:sintarix.lws;language:Demo;" + steps + ";rescue");
    WaitReady(a);
    pid = a.Pid();
    Kill(a, SIGKILL);
    const std::string bytes = ReadText(work_ / "RescueDir" / "RescueA_1_Demo.lng");
    fs::remove_all(work_ / "RescueDir");
    return bytes;
  }
  // A copy named `name` started on the workspace tells that Demo's changes
  // were lost when the program last ended.
  void ExpectLossToldAtTheNextStart(const std::string& name) {
    Copy& c = Start(name, "open:sintarix.lws");
    WaitReady(c);
    EXPECT_THAT(ReadText(c.log), HasSubstr("box\tRescue saves\tWhen the program last ended, the changes to these "
                                           "languages could not be saved as rescue copies; they are lost:  "
                                           "Language <Demo>, "));
    EXPECT_EQ(Terminate(c), 143);
  }
  // The rescue copies by name, with their bytes.
  std::map<std::string, std::string> RescueCopies() const {
    std::map<std::string, std::string> copies;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work_ / "RescueDir", ec))
      if (e.path().extension() == ".lng") copies[e.path().filename().string()] = ReadText(e.path());
    return copies;
  }
  std::vector<std::string> LockFiles() const {
    std::vector<std::string> locks;
    for (const auto& e : fs::recursive_directory_iterator(work_))
      if (e.path().extension() == ".lock") locks.push_back(fs::relative(e.path(), work_).string());
    return locks;
  }

  TempDir home_{"sx-session"};
  fs::path work_ = home_ / "Sintarix";
  std::deque<Copy> copies_;
  uid_t user_ = uid_t(-1);  // the user the copies run as; this one when unset
};

TEST_F(Session, TwoCopiesOfOneFolderNeitherWritesOverTheOther) {
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:FromA;save;phrase:MoreA;rescue");
  WaitReady(a);
  EXPECT_TRUE(Holds(work_ / "Demo.lng", "FromA"));
  EXPECT_TRUE(Holds(work_ / "Demo.lng.lock", "pid=" + a.Pid() + "\n"));
  EXPECT_TRUE(Holds(work_ / "sintarix.lws.lock", "pid=" + a.Pid() + "\n"));

  // The second copy is told who has the files and opens them read-only.
  Copy& b = Start("b", "open:sintarix.lws;language:Demo;phrase:FromB;save;rescue");
  WaitReady(b);
  const std::string log = ReadText(b.log);
  EXPECT_THAT(log, HasSubstr("box\tFile in use\tsintarix.lws is open in another copy of Sintarix (process " +
                             a.Pid() + " "));
  EXPECT_THAT(log, HasSubstr("box\tFile in use\tDemo.lng is open in another copy of Sintarix (process " + a.Pid() +
                             " "));
  EXPECT_THAT(log, HasSubstr("box\tFile in use\tDemo.lng was opened read-only"));
  EXPECT_TRUE(Holds(work_ / "Demo.lng", "FromA"));
  EXPECT_FALSE(Holds(work_ / "Demo.lng", "FromB"));

  // Each copy's rescue copy under a name of its own.
  std::string ofA, ofB;
  for (const auto& [name, bytes] : RescueCopies()) {
    if (bytes.find("MoreA") != std::string::npos) ofA = name;
    if (bytes.find("FromB") != std::string::npos) ofB = name;
  }
  EXPECT_EQ(ofA, "RescueA_1_Demo.lng");
  EXPECT_EQ(ofB, "RescueA_2_Demo~2.lng");

  EXPECT_EQ(Terminate(b), 143);
  EXPECT_EQ(Terminate(a), 143);
  EXPECT_THAT(LockFiles(), ::testing::IsEmpty());
}

TEST_F(Session, SigtermWritesRescueCopiesAndTheNextStartOffersThem) {
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Unsaved");
  WaitReady(a);
  const std::string before = ReadText(work_ / "Demo.lng");
  EXPECT_EQ(Terminate(a), 143);
  EXPECT_EQ(ReadText(work_ / "Demo.lng"), before);  // the user's own file untouched
  const auto copies = RescueCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies.begin()->first, "RescueA_1_Demo.lng");
  EXPECT_THAT(copies.begin()->second, HasSubstr("Unsaved"));
  EXPECT_THAT(LockFiles(), ::testing::IsEmpty());
  // Standard error says where the copy went.
  EXPECT_THAT(ReadText(home_ / "a.err"), HasSubstr("the changes to language Demo were saved as the rescue copy " +
                                                   (work_ / "RescueDir" / "RescueA_1_Demo.lng").string() + "\n"));

  // Started again: the copy is named and put in place.
  Copy& again = Start("again", "open:sintarix.lws;language:Demo", {"SX_DRIVER_RESTORE=yes"});
  WaitReady(again);
  EXPECT_THAT(ReadText(again.log), HasSubstr("box\tRescue copy found\tLanguage <Demo>: the rescue copy "
                                             "RescueDir/RescueA_1_Demo.lng of "));
  EXPECT_TRUE(Holds(work_ / "Demo.lng", "Unsaved"));
  EXPECT_EQ(ReadText(work_ / "Demo.lng.bak"), before);
  EXPECT_EQ(Terminate(again), 143);
}

TEST_F(Session, AKilledCopysLocksAreTakenOverAndItsRescueCopyKept) {
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Lost;rescue");
  WaitReady(a);
  const std::string killed = a.Pid();
  Kill(a, SIGKILL);
  EXPECT_TRUE(Holds(work_ / "Demo.lng.lock", "pid=" + killed + "\n"));

  // No question about the files (a cancel would refuse them); the crash's
  // copy is offered, and the numbering goes on after it.
  Copy& b = Start("b", "open:sintarix.lws;language:Demo;phrase:Next;rescue", {"SX_DRIVER_IN_USE=cancel"});
  WaitReady(b);
  const std::string log = ReadText(b.log);
  EXPECT_THAT(log, Not(HasSubstr("File in use")));
  EXPECT_THAT(log, HasSubstr("box\tRescue copy found\tLanguage <Demo>: the rescue copy RescueDir/RescueA_1_Demo.lng"));
  EXPECT_TRUE(Holds(work_ / "Demo.lng.lock", "pid=" + b.Pid() + "\n"));
  EXPECT_TRUE(Holds(work_ / "sintarix.lws.lock", "pid=" + b.Pid() + "\n"));
  const auto copies = RescueCopies();
  ASSERT_TRUE(copies.count("RescueA_1_Demo.lng") && copies.count("RescueA_2_Demo.lng"));
  EXPECT_THAT(copies.at("RescueA_1_Demo.lng"), HasSubstr("Lost"));
  EXPECT_THAT(copies.at("RescueA_2_Demo.lng"), HasSubstr("Next"));
  EXPECT_EQ(Terminate(b), 143);
}

// The file's status (mode and group).
struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// The rescue copies named `name` under `folder`, wherever they lie.
std::vector<fs::path> FindFiles(const fs::path& folder, const std::string& name) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == name) found.push_back(it->path());
  return found;
}

// A private language keeps its rescue copies, the note naming the last one
// and the backup of a restore private: its mode and group.
TEST_F(Session, APrivateLanguagesRescueCopiesAndBackupStayPrivate) {
  const fs::path demo = work_ / "Demo.lng";
  ASSERT_EQ(::chmod(demo.c_str(), 0600), 0);
  // A group other than ours when one may be given.
  gid_t group = StatOf(demo).st_gid;
  std::vector<gid_t> groups(64);
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  gid_t other = ::geteuid() == 0 ? (group == 1 ? 2 : 1) : group;
  for (int i = 0; i < n; ++i)
    if (groups[static_cast<size_t>(i)] != group) other = groups[static_cast<size_t>(i)];
  if (::chown(demo.c_str(), uid_t(-1), other) == 0) group = other;
  auto expectPrivate = [&](const fs::path& path) {
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    EXPECT_EQ(st.st_gid, group) << path;
  };

  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Private;rescue");
  WaitReady(a);
  EXPECT_EQ(Terminate(a), 143);
  expectPrivate(work_ / "RescueDir" / "RescueA_1_Demo.lng");  // the timer's
  expectPrivate(work_ / "RescueDir" / "RescueA_2_Demo.lng");  // the signal's
  expectPrivate(work_ / "RescueDir" / "LastRescueFileName.txt");

  Copy& again = Start("again", "open:sintarix.lws", {"SX_DRIVER_RESTORE=yes"});
  WaitReady(again);
  EXPECT_TRUE(Holds(demo, "Private"));
  expectPrivate(demo);
  expectPrivate(work_ / "Demo.lng.bak");
  EXPECT_EQ(Terminate(again), 143);
}

// SIGTERM while rescue saving pauses ("RescueDir" cannot be made, the
// working folder can be written): the copy goes to the state folder, which
// standard error names, and the next start offers it from there.  When no
// folder takes a copy, standard error and the next start say so.
TEST_F(Session, SigtermWhileRescueSavingPausesSavesInTheStateFolderOrSaysSo) {
  std::ofstream(work_ / "RescueDir") << "a file where the folder should be";
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Unsaved;rescue");
  WaitReady(a);
  EXPECT_THAT(ReadText(a.log), HasSubstr("box\tRescue saves\tRescue copies can't be saved in the folder "));
  EXPECT_EQ(Terminate(a), 143);
  const std::vector<fs::path> found = FindFiles(home_ / ".local" / "state", "RescueA_1_Demo.lng");
  ASSERT_EQ(found.size(), 1u) << ReadText(home_ / "a.err");
  EXPECT_TRUE(Holds(found[0], "Unsaved"));
  EXPECT_THAT(ReadText(home_ / "a.err"),
              HasSubstr("the changes to language Demo were saved as the rescue copy " + found[0].string() + " ("));

  Copy& b = Start("b", "open:sintarix.lws;language:Demo", {"SX_DRIVER_RESTORE=yes"});
  WaitReady(b);
  EXPECT_THAT(ReadText(b.log),
              HasSubstr("box\tRescue copy found\tLanguage <Demo>: the rescue copy " + found[0].string() + " of "));
  EXPECT_TRUE(Holds(work_ / "Demo.lng", "Unsaved"));
  EXPECT_EQ(Terminate(b), 143);

  // Neither folder takes it (the state folder lies under a file).
  std::ofstream(home_ / "no-state") << "x";
  Copy& c = Start("c", "open:sintarix.lws;language:Demo;phrase:Lost", {"XDG_STATE_HOME=" + (home_ / "no-state").string()});
  WaitReady(c);
  EXPECT_EQ(Terminate(c), 143);
  EXPECT_THAT(ReadText(home_ / "c.err"),
              HasSubstr("the changes to language Demo could not be saved as a rescue copy: "));
  EXPECT_THAT(ReadText(c.log), Not(HasSubstr("box\t")));  // nothing opened at the signal
  ExpectLossToldAtTheNextStart("d");
}

// SIGTERM on a full disk (a small file system mounted over the working
// folder): the copy goes to the state folder, and what could not be
// written (the display settings too) is said on standard error; no box
// holds the exit.
TEST_F(Session, SigtermOnAFullDiskSavesElsewhereAndOpensNoBox) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", work_.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "no file system can be mounted here (" << std::strerror(errno)
                 << "): a full disk is not simulated; an unwritable folder stands in for it in "
                    "SigtermWhileRescueSavingPausesSavesInTheStateFolderOrSaysSo";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{work_};
  MakeWorkspace();
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Full");
  WaitReady(a);
  // Filled up to the last byte.
  {
    std::FILE* filler = std::fopen((work_ / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  EXPECT_EQ(Terminate(a), 143);
  const std::vector<fs::path> found = FindFiles(home_ / ".local" / "state", "RescueA_1_Demo.lng");
  ASSERT_EQ(found.size(), 1u) << ReadText(home_ / "a.err");
  EXPECT_TRUE(Holds(found[0], "Full"));
  const std::string err = ReadText(home_ / "a.err");
  EXPECT_THAT(err, HasSubstr("No space left on device"));
  EXPECT_THAT(err, HasSubstr("the changes to language Demo were saved as the rescue copy " + found[0].string()));
  EXPECT_THAT(err, HasSubstr("Couldn't save the display settings"));
  EXPECT_THAT(ReadText(a.log), Not(HasSubstr("box\t")));
}

// Exit with No to "Save changes to Demo.lng?": the rescue copy stays on
// disk but is not offered.  An offer declined at a start is not made again.
TEST_F(Session, ChangesThrownAwayAtExitAndDeclinedOffersAreNotOfferedAgain) {
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Thrown;rescue;exit", {"SX_DRIVER_SAVE=no"});
  WaitReady(a);
  EXPECT_EQ(WaitForProgram(a.pid, kLimit), 0);
  a.pid = -1;
  EXPECT_THAT(ReadText(a.log), HasSubstr("Save changes to Demo.lng?"));
  EXPECT_FALSE(Holds(work_ / "Demo.lng", "Thrown"));
  EXPECT_TRUE(Holds(work_ / "RescueDir" / "RescueA_1_Demo.lng", "Thrown"));

  Copy& b = Start("b", "open:sintarix.lws;language:Demo;phrase:Crashed;rescue");
  WaitReady(b);
  EXPECT_THAT(ReadText(b.log), Not(HasSubstr("Rescue copy found")));
  Kill(b, SIGKILL);

  // The crash's copy is offered once; No keeps it where it is.
  Copy& c = Start("c", "open:sintarix.lws");
  WaitReady(c);
  EXPECT_THAT(ReadText(c.log), HasSubstr("box\tRescue copy found\tLanguage <Demo>: the rescue copy "
                                         "RescueDir/RescueA_2_Demo.lng of "));
  EXPECT_EQ(Terminate(c), 143);
  Copy& d = Start("d", "open:sintarix.lws");
  WaitReady(d);
  EXPECT_THAT(ReadText(d.log), Not(HasSubstr("Rescue copy found")));
  EXPECT_EQ(Terminate(d), 143);
  EXPECT_TRUE(Holds(work_ / "RescueDir" / "RescueA_2_Demo.lng", "Crashed"));
}

// The state folder that keeps the rescue copies of the working folder
// `work` when "RescueDir" takes none, under the state home `state`.
fs::path StateFolderOf(const fs::path& state, const fs::path& work) {
  CStableHash hash;
  hash.Text(fs::canonical(work).lexically_normal().string());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash.Value()));
  return state / "Orvenda" / "Sintarix" / hex;
}

// The boxes of a copy's log with the caption `caption`.
std::vector<std::string> Boxes(const std::string& log, const std::string& caption) {
  std::vector<std::string> boxes;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("box\t" + caption + "\t", 0) == 0) boxes.push_back(line);
  return boxes;
}

// Links planted in a working folder that others may write into, under the
// names the program writes by itself, pointing at files elsewhere: none is
// followed; the first one met is said, the copies go to the state folder,
// and the next start offers only those.
TEST_F(Session, LinksPlantedInTheRescueFolderAreLeftAndSaid) {
  const fs::path elsewhere = home_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(work_ / "RescueDir");
  const char* names[] = {"RescueA_1_Demo.lng",     "RescueA_2_Demo.lng",     "RescueA_3_Demo.lng",
                         "RescueB_0_Demo.lng",     "RescueA_2_Demo~2.lng",   "LastRescueFileName.txt",
                         "NotToOffer.txt"};
  for (const char* name : names) {
    std::ofstream(elsewhere / name) << "another user's " << name;
    fs::create_symlink(elsewhere / name, work_ / "RescueDir" / name);
  }
  for (const auto& e : fs::directory_iterator(elsewhere))  // dated old, or newer than Demo.lng
    fs::last_write_time(e.path(), fs::file_time_type::clock::now() + std::chrono::hours(1));

  const fs::path state = StateFolderOf(home_ / ".local" / "state", work_);
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Planted;rescue");
  WaitReady(a);
  EXPECT_THAT(ReadText(a.log), HasSubstr("box\tRescue saves\t" + (work_ / "RescueDir" / "RescueA_1_Demo.lng").string() +
                                         " is a symbolic link: it is left as it is. The rescue copies of language "
                                         "Demo are saved in " + state.string() + " from now on"));
  EXPECT_EQ(Terminate(a), 143);
  const std::string err = ReadText(home_ / "a.err");
  for (const char* name : names) {
    EXPECT_EQ(ReadText(elsewhere / name), std::string("another user's ") + name) << name;
    EXPECT_TRUE(fs::is_symlink(work_ / "RescueDir" / name)) << name;
  }
  EXPECT_TRUE(Holds(state / "RescueA_1_Demo.lng", "Planted")) << err;
  EXPECT_TRUE(Holds(state / "RescueA_2_Demo.lng", "Planted")) << err;
  EXPECT_THAT(err, HasSubstr("saved as the rescue copy " + (state / "RescueA_2_Demo.lng").string()));

  // The links are never offered; the copies are, and Yes puts a language
  // in place.  Thrown away at exit: the note is not written through its
  // link either.
  Copy& b = Start("b", "open:sintarix.lws;language:Demo;phrase:Thrown;rescue;exit",
                  {"SX_DRIVER_RESTORE=yes", "SX_DRIVER_SAVE=no"});
  WaitReady(b);
  EXPECT_EQ(WaitForProgram(b.pid, kLimit), 0);
  b.pid = -1;
  const std::string log = ReadText(b.log);
  EXPECT_THAT(log, HasSubstr("box\tRescue copy found\tLanguage <Demo>: the rescue copy " +
                             (state / "RescueA_2_Demo.lng").string()));
  EXPECT_THAT(log, Not(HasSubstr("rescue copy RescueDir/")));
  EXPECT_THAT(log, Not(HasSubstr("Incompatible")));
  EXPECT_TRUE(Holds(work_ / "Demo.lng", "Planted"));
  for (const char* name : names) {
    EXPECT_EQ(ReadText(elsewhere / name), std::string("another user's ") + name) << name;
    EXPECT_TRUE(fs::is_symlink(work_ / "RescueDir" / name)) << name;
  }
}

// Every series name of a language taken in "RescueDir" (links at its copy
// names, or dangling links at its locks): one box, which says where the
// copies go; they go there at every tick, and after a crash the next start
// offers the last one.
TEST_F(Session, TakenSeriesNamesAreSaidOnceAndTheCopiesGoToTheStateFolder) {
  for (const bool locks : {false, true}) {
    SCOPED_TRACE(locks ? "lock links" : "copy name links");
    fs::remove_all(work_);
    fs::remove_all(home_ / ".local");
    fs::remove_all(home_ / "elsewhere");
    fs::create_directories(work_ / "RescueDir");
    fs::create_directories(home_ / "elsewhere");
    MakeWorkspace();
    std::vector<fs::path> planted;
    for (int n = 1; n <= 99; ++n) {
      const std::string series = n == 1 ? "Demo" : "Demo~" + std::to_string(n);
      const fs::path at = work_ / "RescueDir" / (locks ? series + ".lock" : "RescueA_1_" + series + ".lng");
      const fs::path target = home_ / "elsewhere" / at.filename();
      if (!locks) std::ofstream(target) << "kept";
      fs::create_symlink(target, at);
      planted.push_back(at);
    }
    const fs::path state = StateFolderOf(home_ / ".local" / "state", work_);
    Copy& a = Start("a", "open:sintarix.lws;language:Demo;word:First;rescue;word:Second;rescue");
    WaitReady(a);
    const std::vector<std::string> boxes = Boxes(ReadText(a.log), "Rescue saves");
    ASSERT_EQ(boxes.size(), 1u) << ReadText(a.log);
    EXPECT_THAT(boxes[0], HasSubstr(planted[0].string() + " is a symbolic link: it is left as it is. The rescue "
                                    "copies of language Demo are saved in " + state.string() + " from now on"));
    EXPECT_TRUE(Holds(state / "RescueA_1_Demo.lng", "First"));
    EXPECT_TRUE(Holds(state / "RescueA_2_Demo.lng", "Second"));
    Kill(a, SIGKILL);
    for (const fs::path& at : planted) {
      EXPECT_TRUE(fs::is_symlink(at)) << at;
      if (locks) EXPECT_FALSE(fs::exists(home_ / "elsewhere" / at.filename())) << at;
      else EXPECT_EQ(ReadText(home_ / "elsewhere" / at.filename()), "kept") << at;
    }

    Copy& b = Start("b", "open:sintarix.lws", {"SX_DRIVER_RESTORE=yes"});
    WaitReady(b);
    EXPECT_THAT(ReadText(b.log), HasSubstr("box\tRescue copy found\tLanguage <Demo>: the rescue copy " +
                                           (state / "RescueA_2_Demo.lng").string() + " of "));
    EXPECT_TRUE(Holds(work_ / "Demo.lng", "Second"));
    EXPECT_EQ(Terminate(b), 143);
  }
}

// The state folder a link to another folder, and "RescueDir" a file: no
// copy can be saved, nothing is written through the link, and the next
// start tells of the loss.
TEST_F(Session, AStateFolderThatIsALinkIsNotWrittenThroughAndTheLossIsTold) {
  std::ofstream(work_ / "RescueDir") << "a file where the folder should be";
  const fs::path state = StateFolderOf(home_ / ".local" / "state", work_);
  const fs::path other = home_ / "other";
  fs::create_directories(other);
  fs::create_directories(state.parent_path());
  fs::create_directory_symlink(other, state);
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Lost");
  WaitReady(a);
  EXPECT_EQ(Terminate(a), 143);
  const std::string err = ReadText(home_ / "a.err");
  EXPECT_THAT(err, HasSubstr("the changes to language Demo could not be saved as a rescue copy: "));
  EXPECT_THAT(err, HasSubstr("it is a symbolic link"));
  EXPECT_THAT(err, HasSubstr("this is noted in " + state.string() + ".NotRescued.txt for the next start"));
  EXPECT_TRUE(fs::is_empty(other)) << err;
  EXPECT_TRUE(fs::is_symlink(state));

  ExpectLossToldAtTheNextStart("b");
  EXPECT_TRUE(fs::is_empty(other));
  // Told once.
  Copy& c = Start("c", "open:sintarix.lws");
  WaitReady(c);
  EXPECT_THAT(ReadText(c.log), Not(HasSubstr("could not be saved as rescue copies")));
  EXPECT_EQ(Terminate(c), 143);
}

// Another user's regular file (a language, dated now) at a rescue copy's
// name: never offered, said once with its owner; the same as root and as
// a plain user meeting root's file.
TEST_F(Session, AnotherUsersFileAtARescueNameIsNotOffered) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "files of another user can only be made as root; this runs as uid " << ::geteuid();
  constexpr uid_t kOther = 12345;
  struct Case {
    const char* name;
    uid_t runner;   // who runs the program
    uid_t fileOwner;
  };
  for (const Case c : {Case{"root meets another user's file", uid_t(-1), kOther},
                       Case{"a plain user meets root's file", kOther, 0}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work_);
    fs::create_directories(work_ / "RescueDir");
    MakeWorkspace();
    {
      CLanguageDoc theirs;
      theirs.SetShortName("Demo");
      ASSERT_TRUE(theirs.OnNewDocument());
      theirs.m_strCorpusPath = "Theirs";
      ASSERT_TRUE(theirs.OnSaveDocument((work_ / "RescueDir" / "RescueA_1_Demo.lng").string()));
    }
    const fs::path planted = work_ / "RescueDir" / "RescueA_1_Demo.lng";
    fs::last_write_time(planted, fs::file_time_type::clock::now() + std::chrono::minutes(5));
    ASSERT_EQ(::chown(planted.c_str(), c.fileOwner, c.fileOwner), 0);
    user_ = c.runner;
    if (c.runner != uid_t(-1)) {
      // The plain user's home, working folder and their files.
      ::chmod(home_.path.c_str(), 0755);
      ::chmod((work_ / "RescueDir").c_str(), 0777);
      for (const auto& e : fs::recursive_directory_iterator(home_.path))
        if (e.path() != planted) {
          ASSERT_EQ(::lchown(e.path().c_str(), c.runner, c.runner), 0) << e.path();
        }
      ASSERT_EQ(::chown(home_.path.c_str(), c.runner, c.runner), 0);
    }
    const std::string before = ReadText(work_ / "Demo.lng");
    const std::string owner = c.fileOwner == 0 ? "root" : std::to_string(c.fileOwner);
    for (const char* start : {"a", "b"}) {
      Copy& run = Start(start, "open:sintarix.lws;language:Demo", {"SX_DRIVER_RESTORE=yes"});
      WaitReady(run);
      const std::string log = ReadText(run.log);
      EXPECT_THAT(log, Not(HasSubstr("Language <Demo>: the rescue copy"))) << start;
      if (start[0] == 'a')
        EXPECT_THAT(log, HasSubstr("box\tRescue copy found\tThese files are named as rescue copies but belong to "
                                   "other users: they are not your work, so they are not offered and are left as "
                                   "they are.  RescueDir/RescueA_1_Demo.lng (owner " + owner + ")"));
      else
        EXPECT_THAT(log, Not(HasSubstr("belong to other users")));  // said once
      EXPECT_EQ(Terminate(run), 143);
      EXPECT_EQ(ReadText(work_ / "Demo.lng"), before) << start;
      EXPECT_THAT(ReadText(planted), HasSubstr("Theirs")) << start;
    }
    user_ = uid_t(-1);
  }
}

// A rescue copy that is no language file is not offered.
TEST_F(Session, ARescueCopyThatIsNoLanguageIsNotOffered) {
  fs::create_directories(work_ / "RescueDir");
  std::ofstream(work_ / "RescueDir" / "RescueA_1_Demo.lng") << "plain text";
  fs::last_write_time(work_ / "RescueDir" / "RescueA_1_Demo.lng",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  const std::string before = ReadText(work_ / "Demo.lng");
  Copy& a = Start("a", "open:sintarix.lws;language:Demo", {"SX_DRIVER_RESTORE=yes"});
  WaitReady(a);
  EXPECT_THAT(ReadText(a.log), Not(HasSubstr("Rescue copy found")));
  EXPECT_EQ(ReadText(work_ / "Demo.lng"), before);
  EXPECT_EQ(Terminate(a), 143);
}

// Lock files that are links (dangling ones here): the lock cannot be made,
// the user is asked, and the files open read-only; nothing is created
// where the links point.
TEST_F(Session, LockFilesThatAreLinksAreLeftAndAskedAbout) {
  for (const char* name : {"Demo.lng.lock", "sintarix.lws.lock"})
    fs::create_symlink(home_ / (std::string("nowhere-") + name), work_ / name);
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Edited;save");
  WaitReady(a);
  const std::string log = ReadText(a.log);
  for (const char* file : {"sintarix.lws", "Demo.lng"})
    EXPECT_THAT(log, HasSubstr(std::string("box\tFile in use\t") + file + ": its lock " +
                               (work_ / file).string() + ".lock cannot be made (" + (work_ / file).string() +
                               ".lock is a symbolic link)"))
        << log;
  EXPECT_THAT(log, HasSubstr("box\tFile in use\tDemo.lng was opened read-only"));
  EXPECT_FALSE(Holds(work_ / "Demo.lng", "Edited"));
  EXPECT_EQ(Terminate(a), 143);
  for (const char* name : {"Demo.lng.lock", "sintarix.lws.lock"}) {
    EXPECT_TRUE(fs::is_symlink(work_ / name)) << name;
    EXPECT_FALSE(fs::exists(home_ / (std::string("nowhere-") + name))) << name;
  }
}

// A second copy that edits all the same rescues under its own series; the
// first copy's changes thrown away at exit do not hide the second's.
TEST_F(Session, ASecondCopysRescuedWorkIsOfferedOnItsOwn) {
  const fs::path go = home_ / "go";
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:FromA;wait-for:" + go.string() + ";rescue;exit",
                  {"SX_DRIVER_SAVE=no"});
  ASSERT_TRUE(WaitForFile(work_ / "Demo.lng.lock"));
  Copy& b = Start("b", "open:sintarix.lws;language:Demo;phrase:FromB", {"SX_DRIVER_IN_USE=no"});
  WaitReady(b);
  EXPECT_EQ(Terminate(b), 143);
  EXPECT_TRUE(Holds(work_ / "RescueDir" / "RescueA_1_Demo~2.lng", "FromB"));
  std::ofstream(go) << "go";
  WaitReady(a);
  EXPECT_EQ(WaitForProgram(a.pid, kLimit), 0);
  a.pid = -1;
  EXPECT_TRUE(Holds(work_ / "RescueDir" / "RescueA_1_Demo.lng", "FromA"));

  Copy& c = Start("c", "open:sintarix.lws", {"SX_DRIVER_RESTORE=yes"});
  WaitReady(c);
  const std::string log = ReadText(c.log);
  EXPECT_THAT(log, HasSubstr("box\tRescue copy found\tLanguage <Demo>: the rescue copy RescueDir/RescueA_1_Demo~2.lng"));
  EXPECT_THAT(log, Not(HasSubstr("rescue copy RescueDir/RescueA_1_Demo.lng")));
  EXPECT_TRUE(Holds(work_ / "Demo.lng", "FromB"));
  EXPECT_EQ(Terminate(c), 143);
}

// A copied working folder (cp -r gives every file a new time): a rescue
// copy written before the last save is older work and is not offered,
// whether the last changes were grammar edits or lexicon edits (which
// carry no change time); one written after it (the program was killed) is
// unsaved work and is.
TEST_F(Session, ACopiedFolderIsJudgedByTheSaveItsRescueCopyFollowed) {
  struct Case {
    const char* steps;
    bool offered;
    const char* kept;  // what Demo.lng holds in the copied folder after the start
  };
  for (const Case c :
       {Case{"open:sintarix.lws;language:Demo;phrase:Old;rescue;wait:1100;phrase:New;save;exit", false, "New"},
        Case{"open:sintarix.lws;language:Demo;word:Older;rescue;word:Newer;save;exit", false, "Newer"},
        Case{"open:sintarix.lws;language:Demo;word:Saved;save;word:Unsaved;rescue", true, "Unsaved"}}) {
    SCOPED_TRACE(c.steps);
    fs::remove_all(work_);
    fs::remove_all(home_ / "Copied");
    fs::create_directories(work_);
    MakeWorkspace();
    Copy& a = Start("a", c.steps, {"SX_DRIVER_SAVE=no"});
    WaitReady(a);
    if (c.offered) Kill(a, SIGKILL);
    else {
      EXPECT_EQ(WaitForProgram(a.pid, kLimit), 0);
      a.pid = -1;
    }
    const fs::path copied = home_ / "Copied";
    ASSERT_EQ(std::system(("cp -r '" + work_.string() + "' '" + copied.string() + "'").c_str()), 0);
    // The copy's time newer than the file's, whatever order cp took.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(copied / "Demo.lng", now - std::chrono::seconds(60));
    fs::last_write_time(copied / "RescueDir" / "RescueA_1_Demo.lng", now);
    Copy& b = Start("b", "open:sintarix.lws", {"HOME=" + (home_ / "other-home").string(), "SX_DRIVER_RESTORE=yes"},
                    copied);
    WaitReady(b);
    EXPECT_EQ(ReadText(b.log).find("Rescue copy found") != std::string::npos, c.offered) << ReadText(b.log);
    EXPECT_TRUE(Holds(copied / "Demo.lng", c.kept));
    EXPECT_EQ(Terminate(b), 143);
  }
}

// A language file with a mark of its own (its corpus path), as another
// program or a sync tool might put in place.
void MakeLanguageFile(const fs::path& path, const std::string& mark) {
  CLanguageDoc lang;
  lang.SetShortName("Demo");
  ASSERT_TRUE(lang.OnNewDocument());
  lang.m_strCorpusPath = mark;
  ASSERT_TRUE(lang.OnSaveDocument(path.string()));
}

// A rescue copy whose work is in no saved file is offered whatever
// happened to the file after the program was killed, and whatever times
// the files bear; one the file already holds is not.  Where another
// version took the file's place, the offer says so, and Yes keeps that
// version as the backup.
TEST_F(Session, RescuedWorkIsOfferedWhateverHappenedToTheFile) {
  enum class File { unchanged, replaced, savedByAnotherCopy };
  enum class Rescued { newer, older, same };
  struct Case {
    File file;
    Rescued copy;
    bool offered;
    bool changeSaid;
  };
  const Case cases[] = {
      {File::unchanged, Rescued::newer, true, false},         {File::unchanged, Rescued::older, true, false},
      {File::unchanged, Rescued::same, false, false},         {File::replaced, Rescued::newer, true, true},
      {File::replaced, Rescued::older, true, true},           {File::replaced, Rescued::same, false, false},
      {File::savedByAnotherCopy, Rescued::newer, true, true}, {File::savedByAnotherCopy, Rescued::older, true, true},
      {File::savedByAnotherCopy, Rescued::same, false, false},
  };
  const char* files[] = {"unchanged", "replaced from outside", "saved by another copy"};
  const char* copies[] = {"copy newer than the file", "copy older than the file", "copy the same as the file"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(files[int(c.file)]) + ", " + copies[int(c.copy)]);
    fs::remove_all(work_);
    fs::create_directories(work_);
    MakeWorkspace();
    const fs::path demo = work_ / "Demo.lng";
    const fs::path rescued = work_ / "RescueDir" / "RescueA_1_Demo.lng";
    // The same: the program saved what its copy holds (or the copy is what
    // is put in place).
    const bool saveAfterTick = c.copy == Rescued::same && c.file != File::replaced;
    Copy& a = Start("a", std::string("open:sintarix.lws;language:Demo;phrase:Rescued;rescue") +
                                      (saveAfterTick ? ";save" : ""));
    WaitReady(a);
    ASSERT_TRUE(Holds(rescued, "Rescued"));
    if (c.file == File::replaced) {
      // As a sync tool does: written beside, renamed into place.
      const fs::path in = work_ / ".in";
      if (c.copy == Rescued::same) fs::copy_file(rescued, in);
      else MakeLanguageFile(in, "Outside");
      fs::rename(in, demo);
    } else if (c.file == File::savedByAnotherCopy) {
      Copy& b = Start("b", std::string("open:sintarix.lws;language:Demo;") +
                                        (c.copy == Rescued::same ? "save" : "phrase:FromB;save"),
                               {"SX_DRIVER_IN_USE=no"});
      WaitReady(b);
      EXPECT_EQ(Terminate(b), 143);
    }
    Kill(a, SIGKILL);
    const std::string other = ReadText(demo);
    if (c.copy != Rescued::same) {
      const auto fileTime = fs::last_write_time(demo);
      const auto hour = std::chrono::hours(1);
      fs::last_write_time(rescued, c.copy == Rescued::newer ? fileTime + hour : fileTime - hour);
    } else {
      ASSERT_EQ(ReadText(rescued), other);
    }

    Copy& next = Start("next", "open:sintarix.lws", {"SX_DRIVER_RESTORE=yes"});
    WaitReady(next);
    const std::string log = ReadText(next.log);
    const std::vector<std::string> offers = Boxes(log, "Rescue copy found");
    if (!c.offered) {
      EXPECT_THAT(offers, ::testing::IsEmpty());
      EXPECT_EQ(ReadText(demo), other);
    } else {
      ASSERT_EQ(offers.size(), 1u) << log;
      EXPECT_THAT(offers[0], HasSubstr("Language <Demo>: the rescue copy RescueDir/RescueA_1_Demo.lng of "));
      if (c.changeSaid) {
        // Only the other copy's save is known to hold none of the work;
        // the times said agree with the copy's time.
        EXPECT_THAT(offers[0], HasSubstr(c.file == File::replaced
                                             ? " may hold changes that are in no saved file: whether the version now "
                                               "in Demo.lng holds them cannot be told. Demo.lng was changed on disk "
                                             : " holds changes that are in no saved file. Demo.lng was changed on "
                                               "disk "));
        EXPECT_THAT(offers[0], HasSubstr(c.copy == Rescued::newer ? "and before the copy was made: "
                                                                  : "after the copy was made ("));
      } else
        EXPECT_THAT(offers[0], HasSubstr("It holds changes that were not saved when the program last ended."));
      EXPECT_THAT(offers[0], HasSubstr("Demo.lng.bak."));
      EXPECT_TRUE(Holds(demo, "Rescued"));
      EXPECT_EQ(ReadText(work_ / "Demo.lng.bak"), other);
    }
    EXPECT_EQ(Terminate(next), 143);
  }
}

// A language named "Demo~2" beside "Demo" (begun as a copy of its file, or
// by now different): its copies are its own, offered for it alone and put
// in place of its own file; a second copy of the program that rescues
// Demo meanwhile passes over the series that is Demo~2's.
TEST_F(Session, ALanguageNamedAsAnothersSeriesHasItsCopiesToItself) {
  for (const bool copied : {true, false}) {
    SCOPED_TRACE(copied ? "Demo~2.lng copied from Demo.lng" : "Demo~2.lng different");
    fs::remove_all(work_);
    fs::create_directories(work_);
    MakeWorkspace();
    if (copied) fs::copy_file(work_ / "Demo.lng", work_ / "Demo~2.lng");
    else MakeLanguageFile(work_ / "Demo~2.lng", "Tilde");
    {
      CLingWorkSpaceDoc workspace;
      ASSERT_EQ(workspace.AddLanguage("Demo"), 0);
      ASSERT_EQ(workspace.AddLanguage("Demo~2"), 1);
      ASSERT_TRUE(workspace.OnSaveDocument((work_ / "sintarix.lws").string()));
    }
    const std::string demo = ReadText(work_ / "Demo.lng");
    const std::string tilde = ReadText(work_ / "Demo~2.lng");
    Copy& a = Start("a", "open:sintarix.lws;language:Demo~2;phrase:OfTilde;rescue");
    WaitReady(a);
    Kill(a, SIGKILL);
    // The next start offers Demo~2's copy for Demo~2 alone.  With Demo
    // open there, a second copy that edits Demo would write the series
    // "Demo~2", which is Demo~2's: it passes over it.
    Copy& holder = Start("holder", "open:sintarix.lws;language:Demo", {"SX_DRIVER_RESTORE=yes"});
    WaitReady(holder);
    std::vector<std::string> offers = Boxes(ReadText(holder.log), "Rescue copy found");
    ASSERT_EQ(offers.size(), 1u) << ReadText(holder.log);
    EXPECT_THAT(offers[0], HasSubstr("Language <Demo~2>: the rescue copy RescueDir/RescueA_1_Demo~2.lng of "));
    EXPECT_THAT(offers[0], HasSubstr("Put it in place of Demo~2.lng?"));
    EXPECT_TRUE(Holds(work_ / "Demo~2.lng", "OfTilde"));
    EXPECT_EQ(ReadText(work_ / "Demo~2.lng.bak"), tilde);
    EXPECT_EQ(ReadText(work_ / "Demo.lng"), demo);
    Copy& b = Start("b", "open:sintarix.lws;language:Demo;phrase:OfDemo;rescue", {"SX_DRIVER_IN_USE=no"});
    WaitReady(b);
    Kill(b, SIGKILL);
    EXPECT_EQ(Terminate(holder), 143);
    const auto copies = RescueCopies();
    ASSERT_TRUE(copies.count("RescueA_2_Demo~3.lng")) << ::testing::PrintToString(copies);
    EXPECT_THAT(copies.at("RescueA_2_Demo~3.lng"), HasSubstr("OfDemo"));
    EXPECT_THAT(copies.at("RescueA_1_Demo~2.lng"), Not(HasSubstr("OfDemo")));

    Copy& next = Start("next", "open:sintarix.lws", {"SX_DRIVER_RESTORE=yes"});
    WaitReady(next);
    offers = Boxes(ReadText(next.log), "Rescue copy found");
    ASSERT_EQ(offers.size(), 1u) << ReadText(next.log);
    EXPECT_THAT(offers[0], HasSubstr("Language <Demo>: the rescue copy RescueDir/RescueA_2_Demo~3.lng of "));
    EXPECT_TRUE(Holds(work_ / "Demo.lng", "OfDemo"));
    EXPECT_EQ(ReadText(work_ / "Demo.lng.bak"), demo);
    EXPECT_TRUE(Holds(work_ / "Demo~2.lng", "OfTilde"));
    EXPECT_FALSE(Holds(work_ / "Demo~2.lng", "OfDemo"));
    EXPECT_EQ(Terminate(next), 143);
  }
}

// The record renamed away before a tick and back after it: the newest copy
// is offered all the same.  In a folder others may write without the
// sticky bit (where anyone could do so) no copy is kept at all: that is
// said once, the copies go to the state folder and the newest is offered.
TEST_F(Session, ARecordRenamedAwayAndBackHidesNoNewerCopy) {
  const fs::path state = StateFolderOf(home_ / ".local" / "state", work_);
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "RescueDir of mode 0777" : "the record renamed");
    fs::remove_all(work_);
    fs::remove_all(home_ / ".local");
    fs::create_directories(work_ / "RescueDir");
    MakeWorkspace();
    if (open) {
      ASSERT_EQ(::chmod((work_ / "RescueDir").c_str(), 0777), 0);
    }
    const fs::path go = home_ / "go";
    fs::remove(go);
    Copy& a =
        Start("a", "open:sintarix.lws;language:Demo;phrase:First;rescue;wait-for:" + go.string() +
                       ";phrase:Second;rescue");
    const fs::path folder = open ? state : work_ / "RescueDir";
    const fs::path record = folder / "Demo.rescued";
    ASSERT_TRUE(WaitForFile(record));
    ASSERT_TRUE(WaitForFile(folder / "RescueA_1_Demo.lng"));
    const fs::path away = work_ / "RescueDir" / "away";
    if (!open) fs::rename(record, away);
    std::ofstream(go) << "go";
    WaitReady(a);
    if (!open) fs::rename(away, record);
    ASSERT_TRUE(Holds(folder / "RescueA_2_Demo.lng", "Second"));
    const std::vector<std::string> said = Boxes(ReadText(a.log), "Rescue saves");
    if (open) {
      ASSERT_EQ(said.size(), 1u) << ReadText(a.log);
      EXPECT_THAT(said[0], HasSubstr((work_ / "RescueDir").string() + " may be written by other users and has no "
                                     "sticky bit (mode 0777): they could rename or replace the files in it. The "
                                     "rescue copies of language Demo are saved in " + state.string() + " from now on"));
      EXPECT_THAT(RescueCopies(), ::testing::IsEmpty());
    } else {
      EXPECT_THAT(said, ::testing::IsEmpty());
    }
    Kill(a, SIGKILL);

    Copy& next = Start("next", "open:sintarix.lws", {"SX_DRIVER_RESTORE=yes"});
    WaitReady(next);
    const std::vector<std::string> offers = Boxes(ReadText(next.log), "Rescue copy found");
    ASSERT_FALSE(offers.empty());
    const std::string prefix = open ? state.string() + "/" : std::string("RescueDir/");
    EXPECT_THAT(offers.back(), HasSubstr("the rescue copy " + prefix + "RescueA_2_Demo.lng of "));
    EXPECT_TRUE(Holds(work_ / "Demo.lng", "Second"));
    EXPECT_EQ(Terminate(next), 143);
  }
}

// The boxes of a log that ask about a rescue copy (others' files aside).
std::vector<std::string> Offers(const std::string& log) {
  std::vector<std::string> offers;
  for (const std::string& box : Boxes(log, "Rescue copy found"))
    if (box.find("\tLanguage <") != std::string::npos) offers.push_back(box);
  return offers;
}

// Two copies of the program edit Demo (the second all the same), both are
// killed after their ticks, and a sync tool puts a later Demo.lng in
// place.  Yes to both offers: the synced version, the first copy's work
// and a backup of the user's own each stay on disk under the name the box
// gives; asked to, the second work is kept apart as a file of its own.
// Neither is offered again.
TEST_F(Session, TwoWorksOfOneLanguagePutBackKeepEveryVersion) {
  struct Case {
    bool ownBackup;       // the user keeps a Demo.lng.bak of their own
    const char* answers;  // to the two offers
  };
  for (const Case c : {Case{false, "yes,yes"}, Case{true, "yes,yes"}, Case{true, "yes,apart"}}) {
    SCOPED_TRACE(std::string(c.answers) + (c.ownBackup ? ", with a backup of the user's own" : ""));
    fs::remove_all(work_);
    fs::create_directories(work_);
    MakeWorkspace();
    Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:FromA;rescue");
    WaitReady(a);
    Copy& b = Start("b", "open:sintarix.lws;language:Demo;phrase:FromB;rescue", {"SX_DRIVER_IN_USE=no"});
    WaitReady(b);
    Kill(b, SIGKILL);
    Kill(a, SIGKILL);
    ASSERT_TRUE(Holds(work_ / "RescueDir" / "RescueA_1_Demo.lng", "FromA"));
    ASSERT_TRUE(Holds(work_ / "RescueDir" / "RescueA_2_Demo~2.lng", "FromB"));
    MakeLanguageFile(work_ / ".sync", "Synced");
    fs::rename(work_ / ".sync", work_ / "Demo.lng");
    if (c.ownBackup) MakeLanguageFile(work_ / "Demo.lng.bak", "UsersOwn");
    const std::string synced = ReadText(work_ / "Demo.lng");
    const std::string own = ReadText(work_ / "Demo.lng.bak");

    Copy& next = Start("next", "open:sintarix.lws", {std::string("SX_DRIVER_RESTORE=") + c.answers});
    WaitReady(next);
    const std::vector<std::string> offers = Offers(ReadText(next.log));
    ASSERT_EQ(offers.size(), 2u) << ReadText(next.log);
    const std::string first = c.ownBackup ? "Demo.lng.2.bak" : "Demo.lng.bak";
    const std::string second = c.ownBackup ? "Demo.lng.3.bak" : "Demo.lng.2.bak";
    EXPECT_THAT(offers[0], HasSubstr("the rescue copy RescueDir/RescueA_1_Demo.lng of "));
    // Nothing tells whether the synced version holds the copy's work.
    EXPECT_THAT(offers[0], HasSubstr(" may hold changes that are in no saved file: whether the version now in "
                                     "Demo.lng holds them cannot be told. Demo.lng was changed on disk after the "
                                     "copy was made ("));
    EXPECT_THAT(offers[0], HasSubstr("Yes keeps the version now in Demo.lng as " + first));
    EXPECT_EQ(offers[0].find("holds another version") != std::string::npos, c.ownBackup);
    EXPECT_THAT(offers[1], HasSubstr("the rescue copy RescueDir/RescueA_2_Demo~2.lng of "));
    EXPECT_THAT(offers[1], HasSubstr("differs from the rescue copy RescueDir/RescueA_1_Demo.lng, put in place of "
                                     "Demo.lng just now: each may hold changes that the other does not."));
    EXPECT_THAT(offers[1], HasSubstr("Yes puts it in place of Demo.lng and keeps the copy put in place just now as " +
                                     second));
    EXPECT_THAT(offers[1], HasSubstr("No keeps it as a language file of its own, Demo-2.lng,"));
    EXPECT_EQ(Terminate(next), 143);

    EXPECT_EQ(ReadText(work_ / first), synced);
    if (c.ownBackup) {
      EXPECT_EQ(ReadText(work_ / "Demo.lng.bak"), own);
    }
    if (std::string(c.answers) == "yes,yes") {
      EXPECT_TRUE(Holds(work_ / "Demo.lng", "FromB"));
      EXPECT_TRUE(Holds(work_ / second, "FromA"));
      EXPECT_FALSE(fs::exists(work_ / "Demo-2.lng"));
    } else {
      EXPECT_TRUE(Holds(work_ / "Demo.lng", "FromA"));
      EXPECT_TRUE(Holds(work_ / "Demo-2.lng", "FromB"));
      EXPECT_FALSE(Holds(work_ / "Demo.lng", "FromB"));
      EXPECT_FALSE(fs::exists(work_ / second));
    }

    // The user has chosen: neither is offered again.
    EXPECT_THAT(Offers(StartAndEnd("later", "yes")), ::testing::IsEmpty());
  }
}

// A series' record that names another language than the series' name
// allows (damage, or a sync tool's mix-up) is not believed: Demo's copy is
// offered for Demo, said as such, and Other's file is left alone.  In a
// folder opened to others after the copies were written, records swapped
// there are not read at all: each copy is offered for the language of its
// name, and that is said once.
TEST_F(Session, ARecordNamingAnotherLanguageOrSwappedInAnOpenFolderIsNotBelieved) {
  for (const bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "records swapped in a folder opened later" : "a record naming another language");
    fs::remove_all(work_);
    fs::create_directories(work_);
    MakeWorkspace();
    MakeLanguageFile(work_ / "Other.lng", "OtherOwn");
    {
      CLingWorkSpaceDoc workspace;
      ASSERT_EQ(workspace.AddLanguage("Demo"), 0);
      ASSERT_EQ(workspace.AddLanguage("Other"), 1);
      ASSERT_TRUE(workspace.OnSaveDocument((work_ / "sintarix.lws").string()));
    }
    Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:OfDemo;language:Other;phrase:OfOther;rescue");
    WaitReady(a);
    Kill(a, SIGKILL);
    const fs::path dir = work_ / "RescueDir";
    ASSERT_TRUE(Holds(dir / "Demo.rescued", "language\tDemo.lng\n"));
    if (opened) {
      ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
      fs::rename(dir / "Demo.rescued", dir / "x");
      fs::rename(dir / "Other.rescued", dir / "Demo.rescued");
      fs::rename(dir / "x", dir / "Other.rescued");
    } else {
      std::string record = ReadText(dir / "Demo.rescued");
      record.replace(record.find("Demo.lng"), 8, "Other.lng");
      std::ofstream(dir / "Demo.rescued") << record;
    }
    const std::string other = ReadText(work_ / "Other.lng");

    Copy& next = Start("next", "open:sintarix.lws", {"SX_DRIVER_RESTORE=yes"});
    WaitReady(next);
    const std::string log = ReadText(next.log);
    const std::vector<std::string> offers = Offers(log);
    ASSERT_EQ(offers.size(), 2u) << log;
    EXPECT_THAT(offers[0], HasSubstr("Language <Demo>: the rescue copy RescueDir/RescueA_1_Demo.lng of "));
    EXPECT_THAT(offers[1], HasSubstr("Language <Other>: the rescue copy RescueDir/RescueA_1_Other.lng of "));
    const std::vector<std::string> said = Boxes(log, "Rescue saves");
    if (opened) {
      for (const std::string& offer : offers)
        EXPECT_THAT(offer, HasSubstr(" It lies in a folder that other users may change: only its name says"));
      ASSERT_EQ(said.size(), 1u) << log;
      EXPECT_THAT(said[0], HasSubstr(dir.string() + " may be written by other users and has no sticky bit (mode "
                                     "0777): they could rename or replace the files in it.  No record in it is "
                                     "believed"));
    } else {
      EXPECT_THAT(offers[0], HasSubstr(" Its record names Other.lng, which a copy named RescueA_1_Demo.lng cannot "
                                       "hold: the record is not believed, and the copy is offered for Demo, as its "
                                       "name says."));
      EXPECT_THAT(offers[1], Not(HasSubstr("record")));
      EXPECT_THAT(said, ::testing::IsEmpty());
    }
    EXPECT_TRUE(Holds(work_ / "Other.lng", "OfOther"));
    EXPECT_FALSE(Holds(work_ / "Other.lng", "OfDemo"));
    EXPECT_EQ(ReadText(work_ / "Other.lng.bak"), other);
    EXPECT_TRUE(Holds(work_ / "Demo.lng", "OfDemo"));
    EXPECT_FALSE(Holds(work_ / "Demo.lng", "OfOther"));
    EXPECT_EQ(Terminate(next), 143);
  }
}

// A user of the machine other than the test's and the program's runs, and
// a group both are in, made when missing; false when they cannot be had.
constexpr uid_t kRunner = 12345;  // runs the program; its group is 12345
constexpr uid_t kPeer = 12346;    // another user whose primary group is 12345
bool PeerInTheRunnersGroup() {
  if (::geteuid() != 0) return false;
  if (!::getpwuid(kPeer))
    std::system("groupadd -g 12345 sxshared >/dev/null 2>&1; "
                "useradd -M -N -u 12346 -g 12345 -s /usr/sbin/nologin sxpeer >/dev/null 2>&1");
  const passwd* pw = ::getpwuid(kPeer);
  return pw && pw->pw_gid == kRunner;
}

// Folders that others may change though no bit lets all users write them:
// one writable by a group that another user shares, and a sticky one that
// belongs to another user (who may rename anything in it).  At the start
// after such a change the folder is said once and its copy is offered only
// as its name shows; new copies go to the state folder; the start after
// the newest copy was put in place offers nothing.
TEST_F(Session, FoldersOthersMayChangeAreJudgedAtEveryStart) {
  if (!PeerInTheRunnersGroup())
    GTEST_SKIP() << "another user sharing a group can only be made as root with useradd; uid " << ::geteuid();
  struct Case {
    const char* name;
    uid_t runner;
    uid_t owner;
    mode_t mode;
    std::string reason;
  };
  const std::string peer = ::getpwuid(kPeer)->pw_name;
  const Case cases[] = {
      {"a group shared with another user", kRunner, kRunner, 0775,
       " may be written by the other users of its group and has no sticky bit (mode 0775): they could rename or "
       "replace the files in it"},
      {"a sticky folder of another user's", uid_t(-1), kPeer, 01777,
       " belongs to the user " + peer + " (mode 1777), who may rename or replace the files in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_.path);
    fs::create_directories(work_);
    SetUp();
    user_ = c.runner;
    if (c.runner != uid_t(-1)) {
      ::chmod(home_.path.c_str(), 0755);
      for (const auto& e : fs::recursive_directory_iterator(home_.path))
        ASSERT_EQ(::lchown(e.path().c_str(), c.runner, c.runner), 0) << e.path();
      ASSERT_EQ(::chown(home_.path.c_str(), c.runner, c.runner), 0);
    }
    const fs::path dir = work_ / "RescueDir";
    const fs::path state = StateFolderOf(home_ / ".local" / "state", work_);
    Copy& old = Start("old", "open:sintarix.lws;language:Demo;phrase:Older;rescue");
    WaitReady(old);
    Kill(old, SIGKILL);
    ASSERT_TRUE(Holds(dir / "RescueA_1_Demo.lng", "Older"));
    ASSERT_EQ(::chown(dir.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);

    Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Newer;rescue", {"SX_DRIVER_RESTORE=yes"});
    WaitReady(a);
    std::string log = ReadText(a.log);
    const std::vector<std::string> said = Boxes(log, "Rescue saves");
    ASSERT_EQ(said.size(), 1u) << log;
    EXPECT_THAT(said[0], HasSubstr(dir.string() + c.reason + ".  No record in it is believed"));
    std::vector<std::string> offers = Offers(log);
    ASSERT_EQ(offers.size(), 1u) << log;
    EXPECT_THAT(offers[0], HasSubstr("the rescue copy RescueDir/RescueA_1_Demo.lng of "));
    EXPECT_THAT(offers[0], HasSubstr(" It lies in a folder that other users may change"));
    Kill(a, SIGKILL);
    // Numbered on after the newest copy.
    EXPECT_TRUE(Holds(state / "RescueA_2_Demo.lng", "Newer"));
    EXPECT_FALSE(fs::exists(dir / "RescueA_2_Demo.lng"));

    Copy& b = Start("b", "open:sintarix.lws", {"SX_DRIVER_RESTORE=yes"});
    WaitReady(b);
    offers = Offers(ReadText(b.log));
    ASSERT_EQ(offers.size(), 1u) << ReadText(b.log);
    EXPECT_THAT(offers[0], HasSubstr("the rescue copy " + state.string() + "/RescueA_2_Demo.lng of "));
    EXPECT_THAT(offers[0], HasSubstr("It holds changes that were not saved when the program last ended."));
    EXPECT_EQ(Terminate(b), 143);
    EXPECT_TRUE(Holds(work_ / "Demo.lng", "Newer"));

    Copy& later = Start("later", "open:sintarix.lws", {"SX_DRIVER_RESTORE=yes"});
    WaitReady(later);
    EXPECT_THAT(Offers(ReadText(later.log)), ::testing::IsEmpty()) << ReadText(later.log);
    EXPECT_EQ(Terminate(later), 143);
    user_ = uid_t(-1);
  }
}

// Changes that no folder takes (the rescue folder is open to others, the
// state folder lies under a file) are noted where only the user may
// change the note, never in the open folder, and the next start tells.
TEST_F(Session, TheNoteOfLostWorkStaysOutOfAFolderOthersMayChange) {
  const fs::path dir = work_ / "RescueDir";
  fs::create_directories(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  std::ofstream(home_ / "no-state") << "x";
  const std::string noState = "XDG_STATE_HOME=" + (home_ / "no-state").string();
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Lost", {noState});
  WaitReady(a);
  EXPECT_EQ(Terminate(a), 143);
  const std::string err = ReadText(home_ / "a.err");
  EXPECT_THAT(err, HasSubstr("the changes to language Demo could not be saved as a rescue copy: "));
  EXPECT_THAT(err, HasSubstr(dir.string() + " may be written by other users"));
  EXPECT_FALSE(fs::exists(dir / "NotRescued.txt"));
  EXPECT_TRUE(fs::exists(work_ / "NotRescued.txt"));
  ExpectLossToldAtTheNextStart("b");
}

// The file replaced before the tick: the offer's times agree with its
// words (the file changed before the copy was made, after the program had
// read it).
TEST_F(Session, TheTimesOfAnOfferAgreeWithItsWords) {
  const fs::path go = home_ / "go";
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:Work;wait-for:" + go.string() + ";rescue");
  ASSERT_TRUE(WaitForFile(work_ / "Demo.lng.lock"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  MakeLanguageFile(work_ / ".sync", "Synced");
  fs::rename(work_ / ".sync", work_ / "Demo.lng");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  std::ofstream(go) << "go";
  WaitReady(a);
  Kill(a, SIGKILL);
  Copy& next = Start("next", "open:sintarix.lws");
  WaitReady(next);
  const std::vector<std::string> offers = Offers(ReadText(next.log));
  ASSERT_EQ(offers.size(), 1u) << ReadText(next.log);
  EXPECT_THAT(offers[0], HasSubstr(") after the program that made the copy had read or saved it, and before the copy "
                                   "was made: "));
  EXPECT_THAT(offers[0], Not(HasSubstr("after the copy was made")));
  EXPECT_EQ(Terminate(next), 143);
}

// An old copy without a record named "Demo~2", beside the languages Demo
// and Demo~2: the offer gives both readings and lets the copy be kept as
// a file of its own; Yes puts it in place of Demo~2.lng only, keeping that
// file as its own backup.  Not offered again.
TEST_F(Session, AnOldCopyThatMayBeOfEitherLanguageSaysBoth) {
  for (const char* answer : {"yes", "apart"}) {
    SCOPED_TRACE(answer);
    fs::remove_all(work_);
    fs::create_directories(work_ / "RescueDir");
    MakeWorkspace();
    MakeLanguageFile(work_ / "Demo~2.lng", "Tilde");
    {
      CLingWorkSpaceDoc workspace;
      ASSERT_EQ(workspace.AddLanguage("Demo"), 0);
      ASSERT_EQ(workspace.AddLanguage("Demo~2"), 1);
      ASSERT_TRUE(workspace.OnSaveDocument((work_ / "sintarix.lws").string()));
    }
    const fs::path old = work_ / "RescueDir" / "RescueA_1_Demo~2.lng";
    MakeLanguageFile(old, "OldCopy");
    fs::last_write_time(old, fs::last_write_time(work_ / "Demo~2.lng") + std::chrono::hours(1));
    const std::string demo = ReadText(work_ / "Demo.lng");
    const std::string tilde = ReadText(work_ / "Demo~2.lng");

    Copy& next = Start("next", "open:sintarix.lws", {std::string("SX_DRIVER_RESTORE=") + answer});
    WaitReady(next);
    const std::vector<std::string> offers = Offers(ReadText(next.log));
    ASSERT_EQ(offers.size(), 1u) << ReadText(next.log);
    EXPECT_THAT(offers[0], HasSubstr("Language <Demo~2>: the rescue copy RescueDir/RescueA_1_Demo~2.lng of "));
    EXPECT_THAT(offers[0], HasSubstr(" Without a record of its language it is either language Demo~2's work or a "
                                     "second copy's work on language Demo."));
    EXPECT_THAT(offers[0], HasSubstr("Yes puts it in place of Demo~2.lng and keeps the version now in Demo~2.lng as "
                                     "Demo~2.lng.bak. No keeps it as a language file of its own, Demo~2-2.lng,"));
    EXPECT_EQ(Terminate(next), 143);
    EXPECT_EQ(ReadText(work_ / "Demo.lng"), demo);
    EXPECT_FALSE(fs::exists(work_ / "Demo.lng.bak"));
    if (std::string(answer) == "yes") {
      EXPECT_TRUE(Holds(work_ / "Demo~2.lng", "OldCopy"));
      EXPECT_EQ(ReadText(work_ / "Demo~2.lng.bak"), tilde);
    } else {
      EXPECT_EQ(ReadText(work_ / "Demo~2.lng"), tilde);
      EXPECT_TRUE(Holds(work_ / "Demo~2-2.lng", "OldCopy"));
    }
    EXPECT_THAT(Offers(StartAndEnd("later", "yes")), ::testing::IsEmpty());
  }
}

// A save killed between writing its temporary file and renaming it into
// place leaves "Demo.lng.tmp-<pid>-XXXXXX" with the whole unsaved
// language: the next start offers it (Yes puts it in place, No keeps it
// as a file of its own), or removes it where Demo.lng holds the same.  A
// temporary cut off while writing (no whole language) is left alone.
TEST_F(Session, AnInterruptedSavesTemporaryFileIsOfferedOrRemoved) {
  enum class Left { unsaved, saved, cutOff };
  struct Case {
    const char* name;
    Left left;
    const char* answer;
  };
  for (const Case c : {Case{"unsaved work, yes", Left::unsaved, "yes"}, Case{"unsaved work, no", Left::unsaved, "no"},
                       Case{"what the file holds", Left::saved, "yes"}, Case{"cut off", Left::cutOff, "yes"}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work_);
    fs::create_directories(work_);
    MakeWorkspace();
    // The copy of a killed program's save: its rescue copy's bytes.
    std::string pid;
    std::string bytes = KilledCopysWork(c.left == Left::saved ? "save" : "phrase:Unsaved", pid);
    if (c.left == Left::saved) bytes = ReadText(work_ / "Demo.lng");
    if (c.left == Left::cutOff) bytes.resize(bytes.size() / 2);
    const fs::path tmp = work_ / ("Demo.lng.tmp-" + pid + "-Ab12Cd");
    std::ofstream(tmp, std::ios::binary) << bytes;
    const std::string before = ReadText(work_ / "Demo.lng");

    Copy& next = Start("next", "open:sintarix.lws", {std::string("SX_DRIVER_RESTORE=") + c.answer});
    WaitReady(next);
    const std::vector<std::string> offers = Offers(ReadText(next.log));
    EXPECT_EQ(Terminate(next), 143);
    if (c.left != Left::unsaved) {
      EXPECT_THAT(offers, ::testing::IsEmpty());
      EXPECT_EQ(fs::exists(tmp), c.left == Left::cutOff);
      EXPECT_EQ(ReadText(work_ / "Demo.lng"), before);
      continue;
    }
    ASSERT_EQ(offers.size(), 1u) << ReadText(next.log);
    EXPECT_THAT(offers[0], HasSubstr("Language <Demo>: " + tmp.filename().string() + " of "));
    EXPECT_THAT(offers[0], HasSubstr(" was left by a save of Demo.lng that did not end"));
    EXPECT_THAT(offers[0], HasSubstr("Yes keeps the version now in Demo.lng as Demo.lng.bak; No keeps it as a "
                                     "language file of its own, Demo-2.lng,"));
    EXPECT_FALSE(fs::exists(tmp));
    if (std::string(c.answer) == "yes") {
      EXPECT_TRUE(Holds(work_ / "Demo.lng", "Unsaved"));
      EXPECT_EQ(ReadText(work_ / "Demo.lng.bak"), before);
    } else {
      EXPECT_EQ(ReadText(work_ / "Demo.lng"), before);
      EXPECT_TRUE(Holds(work_ / "Demo-2.lng", "Unsaved"));
    }
  }
}

// Every file of `folder` (not below it) by name: its bytes.
std::map<std::string, std::string> FilesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && !e.is_symlink()) files[e.path().filename().string()] = ReadText(e.path());
  return files;
}

// Every version of `before` is still in some file of `after`.
void ExpectNothingLost(const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& after) {
  for (const auto& [name, bytes] : before) {
    bool found = false;
    for (const auto& [now, held] : after) found = found || held == bytes;
    EXPECT_TRUE(found) << name << " is in no file now";
  }
}

// Two and three copies killed in the middle of their saves of Demo leave
// a temporary each: every one is offered, in turn, whatever the answers
// before; after one is put in place the next says so, and Yes keeps it as
// a backup.  No version is lost.  A link at a backup name is passed over.
TEST_F(Session, EveryKilledSavesTemporaryIsOfferedAndNoneLost) {
  struct Case {
    int temporaries;
    const char* answers;
    bool linkAtSecondBackup;  // Demo.lng.bak holds another version, Demo.lng.2.bak is a link
  };
  for (const Case c : {Case{2, "yes", false}, Case{3, "yes,no", false}, Case{2, "yes", true}}) {
    SCOPED_TRACE(std::to_string(c.temporaries) + " " + c.answers + (c.linkAtSecondBackup ? " link" : ""));
    fs::remove_all(work_);
    fs::create_directories(work_);
    MakeWorkspace();
    // Put there once every copy is gone: a start would offer them.
    std::map<std::string, std::string> works;
    for (int i = 0; i < c.temporaries; ++i) {
      std::string pid;
      const std::string work = KilledCopysWork("phrase:Kill" + std::string(1, char('A' + i)), pid);
      works["Demo.lng.tmp-" + pid + "-Ab12Cd"] = work;
    }
    std::vector<std::string> temporaries;
    for (const auto& [name, work] : works) {
      temporaries.push_back(name);
      std::ofstream(work_ / name, std::ios::binary) << work;
    }
    if (c.linkAtSecondBackup) {
      MakeLanguageFile(work_ / "Demo.lng.bak", "Older");
      fs::create_symlink(home_ / "elsewhere", work_ / "Demo.lng.2.bak");
    }
    const std::map<std::string, std::string> before = FilesOf(work_);

    const std::string log = StartAndEnd("next", c.answers);
    const std::vector<std::string> offers = Offers(log);
    ASSERT_EQ(offers.size(), temporaries.size()) << log;
    std::set<std::string> offered;
    for (size_t i = 0; i < offers.size(); ++i) {
      for (const std::string& t : temporaries)
        if (offers[i].find("Language <Demo>: " + t + " of ") != std::string::npos) offered.insert(t);
      // The first answer was Yes: Demo.lng holds that temporary now.
      if (i > 0) {
        EXPECT_THAT(offers[i], HasSubstr(", left by another save that did not end and put in place at this start: "
                                         "each may hold changes that the other does not."));
      }
    }
    EXPECT_EQ(offered.size(), temporaries.size()) << log;
    for (const std::string& t : temporaries) EXPECT_FALSE(fs::exists(work_ / t)) << t;
    ExpectNothingLost(before, FilesOf(work_));
    EXPECT_THAT(log, Not(HasSubstr("symbolic link")));
    EXPECT_THAT(log, Not(HasSubstr("could not be")));
    if (c.linkAtSecondBackup) {
      EXPECT_THAT(offers[0], HasSubstr("Yes keeps the version now in Demo.lng as Demo.lng.3.bak;"));
      EXPECT_TRUE(fs::is_symlink(work_ / "Demo.lng.2.bak"));
      EXPECT_FALSE(fs::exists(home_ / "elsewhere"));
    }
    // A second start finds nothing more to offer.
    EXPECT_THAT(Offers(StartAndEnd("later", "yes")), ::testing::IsEmpty());
  }
}

// A rescue copy offered after a killed save's temporary was put in place
// says what took the file's place: that version, not another program.
TEST_F(Session, ACopyOfferedAfterATemporaryWentInPlaceSaysSo) {
  std::string pid;
  const std::string work = KilledCopysWork("phrase:KillB", pid);
  const std::string temporary = "Demo.lng.tmp-" + pid + "-Ab12Cd";
  Copy& a = Start("a", "open:sintarix.lws;language:Demo;phrase:KillA;rescue");
  WaitReady(a);
  Kill(a, SIGKILL);
  std::ofstream(work_ / temporary, std::ios::binary) << work;
  const std::map<std::string, std::string> before = FilesOf(work_);

  const std::string log = StartAndEnd("next", "yes");
  const std::vector<std::string> offers = Offers(log);
  ASSERT_EQ(offers.size(), 2u) << log;
  EXPECT_THAT(offers[1], HasSubstr("Language <Demo>: the rescue copy RescueDir/RescueA_1_Demo.lng of "));
  EXPECT_THAT(offers[1], HasSubstr(" differs from " + temporary + ", the version of a save of Demo.lng that did not "
                                   "end, put in place of Demo.lng just now: each may hold changes that the other "
                                   "does not."));
  EXPECT_THAT(offers[1], HasSubstr("Yes puts it in place of Demo.lng and keeps the version put in place just now as "
                                   "Demo.lng.2.bak ("));
  EXPECT_THAT(offers[1], Not(HasSubstr("another program wrote it")));
  EXPECT_TRUE(Holds(work_ / "Demo.lng", "KillA"));
  EXPECT_TRUE(Holds(work_ / "Demo.lng.2.bak", "KillB"));
  ExpectNothingLost(before, FilesOf(work_));
}

}  // namespace
