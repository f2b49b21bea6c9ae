// What a save leaves behind: the replaced file's permissions and group, and
// no temporary files of killed saves.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/core/FileIO.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

void Save(const fs::path& p, const std::string& text) { WriteFileAtomically(p, text.data(), text.size()); }

// A group other than `gid` that this process may give its files.
bool OtherGroup(gid_t gid, gid_t& other) {
  std::vector<gid_t> groups(64);
  const int n = ::getgroups(int(groups.size()), groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[size_t(i)] != gid) {
      other = groups[size_t(i)];
      return true;
    }
  if (::geteuid() != 0) return false;
  other = gid == 1 ? 2 : 1;
  return true;
}

TEST(AtomicSave, TheNewFileTakesTheOldOnesModeAndGroup) {
  TempDir dir("sx-mode");
  const fs::path file = dir / "Demo.lng";
  Save(file, "one");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(file), 0666 & ~mask);  // a new file: the usual permissions

  for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664), mode_t(0400)}) {
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    Save(file, "again");
    EXPECT_EQ(ModeOf(file), mode) << std::oct << mode;
  }
  // Set-id bits are not carried over.
  ASSERT_EQ(::chmod(file.c_str(), 02750), 0);
  Save(file, "x");
  EXPECT_EQ(ModeOf(file), 0750u);

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  gid_t other = 0;
  if (!OtherGroup(st.st_gid, other)) GTEST_SKIP() << "no second group to give the file";
  ASSERT_EQ(::chown(file.c_str(), uid_t(-1), other), 0);
  Save(file, "grouped");
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, other);
}

// A file written from a user's file (a copy, a backup) takes that file's
// mode and group, whatever file it replaces; never over a file when asked.
TEST(AtomicSave, AFileWrittenFromAnotherTakesItsModeAndGroup) {
  TempDir dir("sx-mode-from");
  const fs::path source = dir / "Demo.lng";
  const fs::path copy = dir / "Demo.lng.bak";
  Save(source, "private");
  Save(copy, "old, readable by all");
  ASSERT_EQ(::chmod(copy.c_str(), 0666), 0);
  for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0400)}) {
    ASSERT_EQ(::chmod(source.c_str(), mode), 0);
    CopyFileAtomically(source, copy);
    EXPECT_EQ(ModeOf(copy), mode) << std::oct << mode;
  }
  std::ifstream in(copy);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "private");
  // A source that is gone: the replaced file's mode stands.
  AtomicWriteOptions options;
  options.modeFrom = dir / "missing";
  ASSERT_EQ(::chmod(copy.c_str(), 0640), 0);
  WriteFileAtomically(copy, "x", 1, options);
  EXPECT_EQ(ModeOf(copy), 0640u);
  // Never over a file: the old one stays, and no temporary is left.
  try {
    CopyFileAtomically(source, copy, true);
    ADD_FAILURE() << "replaced";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_errno, EEXIST);
  }
  CopyFileAtomically(source, dir / "new.lng", true);
  EXPECT_EQ(ModeOf(dir / "new.lng"), 0400u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 3);

  struct stat st {};
  ASSERT_EQ(::stat(source.c_str(), &st), 0);
  gid_t other = 0;
  if (!OtherGroup(st.st_gid, other)) GTEST_SKIP() << "no second group to give the file";
  ASSERT_EQ(::chown(source.c_str(), uid_t(-1), other), 0);
  CopyFileAtomically(source, copy);
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, other);
}

// A killed save's temporary of the same file is removed only where it holds
// nothing that the file does not: empty, or the bytes just written.  One
// with other bytes (a longer, a shorter, one of equal length) may be work
// that is nowhere else and stays.
TEST(AtomicSave, ASaveRemovesOnlyKilledSavesTemporariesThatHoldNothingElse) {
  TempDir dir("sx-leftover");
  const fs::path file = dir / "Demo.lng";
  Save(file, "old");

  // A save that is still being written, in another process.
  const pid_t live = ::fork();
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string gone = std::to_string(GonePid());
  const std::map<std::string, std::string> removed = {{"Demo.lng.tmp-" + gone + "-a1B2c3", "new"},
                                                     {"Demo.lng.tmp-" + gone + "-empty0", ""}};
  const std::map<std::string, std::string> keptWork = {{"Demo.lng.tmp-" + gone + "-b2c3d4", "old"},
                                                       {"Demo.lng.tmp-" + gone + "-c3d4e5", "newer"},
                                                       {"Demo.lng.tmp-" + gone + "-d4e5f6", "ne"}};
  const std::vector<std::string> kept = {
      "Demo.lng.tmp-" + std::to_string(live) + "-Zz09aa",      // its process runs
      "Demo.lng.tmp-" + std::to_string(::getpid()) + "-qwerty",  // ours
      "Other.lng.tmp-" + gone + "-a1B2c3",                      // another file's
      "Demo.lng.tmp-" + gone + "-toolong7",                     // not our naming
      "Demo.lng.tmp-" + gone,
      "Demo.lng.tmp-x" + gone + "-abcdef",
      "Demo.lng.notes",
  };
  for (const auto& [name, bytes] : removed) std::ofstream(dir / name) << bytes;
  for (const auto& [name, bytes] : keptWork) std::ofstream(dir / name) << bytes;
  for (const auto& name : kept) std::ofstream(dir / name) << "keep";
  // Only plain files are removed: a folder or a link of that naming stays.
  const std::vector<std::string> others = {"Demo.lng.tmp-" + gone + "-folder", "Demo.lng.tmp-" + gone + "-linked",
                                           "target.txt", "Demo.lng"};
  fs::create_directory(dir / others[0]);
  std::ofstream(dir / "target.txt") << "target";
  fs::create_symlink("target.txt", dir / others[1]);

  Save(file, "new");
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);

  // Nothing else is left: the save's own temporary is gone too.
  std::set<std::string> left, expected(kept.begin(), kept.end());
  expected.insert(others.begin(), others.end());
  for (const auto& [name, bytes] : keptWork) expected.insert(name);
  for (const auto& e : fs::directory_iterator(dir.path)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, expected);
  for (const auto& [name, bytes] : keptWork) EXPECT_EQ(ReadText(dir / name), bytes) << name;
}

// A name of the program's own is never followed: a link, a folder or a
// FIFO there is left as it is, and only a regular file of the user's is
// replaced.  Reading such a name refuses a link too.
TEST(AtomicSave, AnOwnNameIsNeverWrittenThroughALink) {
  TempDir dir("sx-own-name");
  const fs::path target = dir / "elsewhere.txt";
  WriteText(target, "another user's");
  fs::create_symlink(target, dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  WriteText(dir / "own", "old");
  AtomicWriteOptions own;
  own.ownName = true;
  struct Case {
    const char* name;
    const char* problem;  // empty: written
  };
  for (const Case c : {Case{"link", "is a symbolic link"}, Case{"dangling", "is a symbolic link"},
                       Case{"folder", "is not a regular file"}, Case{"fifo", "is not a regular file"},
                       Case{"own", ""}, Case{"new", ""}}) {
    const fs::path path = dir / c.name;
    EXPECT_EQ(OwnNameProblem(path), c.problem) << c.name;
    bool thrown = false;
    try {
      WriteFileAtomically(path, "mine", 4, own);
    } catch (const CFileException& e) {
      thrown = true;
      EXPECT_EQ(std::string(e.what()), "not written over " + path.string() + ": it " + c.problem);
    }
    EXPECT_EQ(thrown, *c.problem != '\0') << c.name;
    if (!thrown) {
      EXPECT_EQ(ReadText(path), "mine") << c.name;
    }
  }
  EXPECT_EQ(ReadText(target), "another user's");
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_THROW(ReadWholeFile(dir / "link", 100, true), CFileException);
  EXPECT_EQ(ReadWholeFile(dir / "link").size(), 14u);  // a user's own link still reads
  // Reading only the user's own refuses another user's file, judged by the
  // file opened.
  EXPECT_EQ(ReadWholeFile(target, 100, true, true).size(), 14u);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(target.c_str(), 12345, uid_t(-1)), 0);
    EXPECT_THROW(ReadWholeFile(target, 100, true, true), CFileException);
    EXPECT_EQ(ReadWholeFile(target, 100, true).size(), 14u);
  }
}

// A version kept before another goes in place never goes over a backup
// that holds another version: "<file>.bak" while it is free or holds the
// same, else the first of "<file>.2.bak", ... that is.  Two, then three
// versions kept in turn each stay.
TEST(AtomicSave, BackupsNeverGoOverAnotherVersion) {
  TempDir dir("sx-backups");
  const fs::path file = dir / "Demo.lng";
  const std::string bak = file.string() + ".bak";
  struct Step {
    const char* version;  // in the file when it is kept
    const char* name;     // where it goes
  };
  for (const Step step : {Step{"first", ".bak"}, Step{"first", ".bak"}, Step{"second", ".2.bak"},
                          Step{"third", ".3.bak"}, Step{"second", ".2.bak"}}) {
    Save(file, step.version);
    const fs::path expected = file.string() + step.name;
    EXPECT_EQ(BackupNameFor(file), expected) << step.version;
    EXPECT_EQ(KeepBackupCopy(file), expected) << step.version;
    EXPECT_EQ(ReadText(expected), step.version);
  }
  EXPECT_EQ(ReadText(bak), "first");
  EXPECT_EQ(ReadText(file.string() + ".3.bak"), "third");
  EXPECT_FALSE(fs::exists(file.string() + ".4.bak"));
  // A link at a backup name is passed over, never written through: the
  // name given is the one written.
  for (const char* linked : {".bak", ".4.bak"}) {
    SCOPED_TRACE(linked);
    const fs::path link = file.string() + linked;
    fs::remove(link);
    fs::create_symlink(dir / "elsewhere", link);
    Save(file, std::string("kept past ") + linked);
    const fs::path name = BackupNameFor(file);
    EXPECT_NE(name, link);
    EXPECT_EQ(KeepBackupCopy(file), name);
    EXPECT_EQ(ReadText(name), std::string("kept past ") + linked);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  }
}

}  // namespace
