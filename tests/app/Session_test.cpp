// Copies of the workbench (its own run, driven by tests/app/WorkbenchDriver)
// started offscreen in one working folder: two at once, one ended by
// SIGTERM, one killed.  Each has the home and profile of the folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "tests/support/RunProgram.h"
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
    // A workspace of one language, Demo, with its file.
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

  // Starts a copy named `name` that does `steps` once it runs.
  Copy& Start(const std::string& name, const std::string& steps, std::vector<std::string> extra = {}) {
    Copy c;
    c.log = home_ / (name + ".log");
    c.ready = home_ / (name + ".ready");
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
    env.insert(env.end(), extra.begin(), extra.end());
    c.pid = StartProgram(SX_DRIVER_PATH, work_, env, home_ / (name + ".err"));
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

}  // namespace
