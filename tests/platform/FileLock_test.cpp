/*
 * Checks a lock that is a small text file beside the file it guards, under the same name plus
 * ".lock". Take answers taken, held or failed, and the host, boot and pid written in the file
 * decide whether a lock found in place still counts. Most tests write lock files by hand to play
 * other holders; one forks real processes that race for the same stale lock.
 */
#include "platform/core/FileLock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file cannot be opened, as the iterator then starts at its end.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the text is flushed and the file closed before the function
// returns.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(FileLock, TakesNamesItsHolderAndReleases) {
  TempDir dir("sx-lock");
  const std::string file = (dir / "Demo.lng").string();
  CFileLock lock;
  ASSERT_EQ(lock.Take(file), CFileLock::taken);
  EXPECT_EQ(lock.LockFile(), file + ".lock");
  EXPECT_FALSE(fs::exists(file));  // the file itself is not made
  const std::string text = ReadText(file + ".lock");
  const LockOwner me = ThisLockOwner();
  EXPECT_NE(text.find("host=" + me.host + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("pid=" + std::to_string(::getpid()) + "\n"), std::string::npos) << text;
  // This process is no other holder.
  LockOwner other;
  EXPECT_FALSE(OtherLiveLockOwner(file, other));
  lock.Release();
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_FALSE(fs::exists(file + ".lock"));
  // A lock that another process has put in place meanwhile stays.
  ASSERT_EQ(lock.Take(file), CFileLock::taken);
  // Pid 1 runs on any live Unix system, so with this host and boot the text names a live holder
  // other than this process.
  LockOwner init = me;
  init.pid = 1;
  WriteText(file + ".lock", LockFileText(init));
  lock.Release();
  EXPECT_TRUE(fs::exists(file + ".lock"));
}

TEST(FileLock, LiveHoldersHoldAndStaleLocksAreTakenOver) {
  TempDir dir("sx-lock");
  const std::string file = (dir / "sintarix.lws").string();
  const LockOwner me = ThisLockOwner();
  // Starts from this process's own record, so a case differs from a live local holder only in what
  // it changes. The user name is replaced to show that Take reads the owner out of the file.
  auto with = [&](auto change) {
    LockOwner o = me;
    o.user = "ann";
    change(o);
    return LockFileText(o);
  };
  struct Case {
    const char* what;
    std::string text;
    bool held;
  };
  // A pid can only be looked up on its own host, so the gone pid still counts as held when the
  // host is another one. In the boot case pid 1 does run, but the lock was written before a
  // restart, so the pid says nothing about its writer.
  const std::vector<Case> cases = {
      {"a live process of this host", with([](LockOwner& o) { o.pid = 1; }), true},
      {"a process of another host", with([](LockOwner& o) { o.host = "elsewhere.example"; o.pid = GonePid(); }),
       true},
      {"a process that is gone", with([](LockOwner& o) { o.pid = GonePid(); }), false},
      {"an earlier boot of this host", with([](LockOwner& o) { o.pid = 1; o.boot = "an-earlier-boot"; }), false},
      {"a damaged lock", "sintarix lock\nhost=", false},
      {"no lock at all", "\x01\x02\x03", false},
  };
  for (const Case& c : cases) {
    WriteText(file + ".lock", c.text);
    // Made anew for each case: its destructor removes a lock it took before the next case writes
    // its own text.
    CFileLock lock;
    LockOwner owner;
    const CFileLock::Result result = lock.Take(file, &owner);
    LockOwner seen;
    EXPECT_EQ(OtherLiveLockOwner(file, seen), c.held) << c.what;
    if (c.held) {
      EXPECT_EQ(result, CFileLock::held) << c.what;
      EXPECT_EQ(owner.user, "ann") << c.what;
      EXPECT_EQ(seen, owner) << c.what;
      EXPECT_EQ(ReadText(file + ".lock"), c.text) << c.what;  // left as it was
    } else {
      EXPECT_EQ(result, CFileLock::taken) << c.what;
      EXPECT_NE(ReadText(file + ".lock").find("pid=" + std::to_string(::getpid()) + "\n"), std::string::npos)
          << c.what;
    }
  }
  // The last lock went with its holder, and nothing was left beside it.
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(FileLock, OfCopiesStartingAtOnceExactlyOneTakesIt) {
  TempDir dir("sx-lock");
  const std::string file = (dir / "Demo.lng").string();
  // A stale lock that every copy sees first.
  LockOwner gone = ThisLockOwner();
  gone.pid = GonePid();
  WriteText(file + ".lock", LockFileText(gone));
  // Closing the parent's write end of "go" starts the children, and closing that of "end" lets
  // them leave; "results" carries one digit from each child.
  int go[2], results[2], end[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(results), 0);
  ASSERT_EQ(::pipe(end), 0);
  constexpr int kCopies = 6;
  std::vector<pid_t> children;
  for (int i = 0; i < kCopies; ++i) {
    const pid_t pid = ::fork();
    // A pipe reports its end only when every write end is closed, so a child that kept its
    // inherited copies would wait for itself.
    if (pid == 0) {
      ::close(go[1]);
      ::close(end[1]);
      char c;
      if (::read(go[0], &c, 1) < 0) ::_exit(2);
      {
        // The inner block ends the lock's life before ::_exit, which would skip the destructor and
        // leave the lock file behind.
        CFileLock lock;
        const char result = static_cast<char>('0' + lock.Take(file));
        if (::write(results[1], &result, 1) != 1) ::_exit(2);
        // Held until the parent has seen every answer.
        if (::read(end[0], &c, 1) < 0) ::_exit(2);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // all start at once
  std::string got;
  for (int i = 0; i < kCopies; ++i) {
    char c = 0;
    ASSERT_EQ(::read(results[0], &c, 1), 1);
    got += c;
  }
  ::close(end[1]);
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int fd : {results[0], results[1], end[0]}) ::close(fd);
  EXPECT_EQ(std::count(got.begin(), got.end(), '0' + CFileLock::taken), 1) << got;
  EXPECT_EQ(std::count(got.begin(), got.end(), '0' + CFileLock::held), kCopies - 1) << got;
  // The holders are gone: their lock was released.
  EXPECT_FALSE(fs::exists(file + ".lock"));
}

TEST(FileLock, AFolderThatCannotHoldALockFailsWithTheReason) {
  TempDir dir("sx-lock");
  WriteText(dir / "plain", "x");  // a file where a folder should be
  CFileLock lock;
  std::string why;
  EXPECT_EQ(lock.Take((dir / "plain" / "Demo.lng").string(), nullptr, &why), CFileLock::failed);
  EXPECT_EQ(why, "Not a directory");
  EXPECT_FALSE(lock.IsHeld());
}

// A lock whose name is held by a link (dangling or not) is not made: the
// reason says so, and the link and its target stay as they are.
TEST(FileLock, ALockNamedByALinkFailsAndLeavesTheLink) {
  TempDir dir("sx-lock");
  const std::string file = (dir / "Demo.lng").string();
  // The dangling pass comes first, so the target written in the second pass is still there for the
  // check after the loop.
  for (const bool dangling : {true, false}) {
    // Removes the link itself, not what it points to, and is no error when nothing is there, as on
    // the first pass.
    fs::remove(file + ".lock");
    fs::remove(dir / "target");
    if (!dangling) WriteText(dir / "target", "another user's");
    fs::create_symlink(dir / "target", file + ".lock");
    CFileLock lock;
    std::string why;
    EXPECT_EQ(lock.Take(file, nullptr, &why), CFileLock::failed) << dangling;
    EXPECT_EQ(why, file + ".lock is a symbolic link");
    EXPECT_TRUE(fs::is_symlink(file + ".lock"));
    // Opening the lock for creation through a dangling link would make the target; it must stay
    // missing.
    EXPECT_EQ(fs::exists(dir / "target"), !dangling);
    LockOwner owner;
    EXPECT_FALSE(OtherLiveLockOwner(file, owner));
  }
  EXPECT_EQ(ReadText(dir / "target"), "another user's");
}

}  // namespace
