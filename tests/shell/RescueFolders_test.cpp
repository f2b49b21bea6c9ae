// Which rescue folders may be trusted: none where another user may rename
// the user's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "shell/RescueFolders.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(RescueFolders, OnlyFoldersNoOtherUserMayRenameInAreTrusted) {
  TempDir dir("sx-rescue-folders");
  const fs::path folder = dir / "RescueDir";
  fs::create_directories(folder);
  const bool root = ::geteuid() == 0;
  struct Case {
    mode_t mode;
    uid_t owner;  // uid_t(-1): the user's own
    bool changeable;
    const char* said;
  };
  const Case cases[] = {
      {0700, uid_t(-1), false, ""},
      {0755, uid_t(-1), false, ""},
      {0777, uid_t(-1), true, "may be written by other users and has no sticky bit (mode 0777)"},
      {01777, uid_t(-1), false, ""},  // the sticky bit keeps others from renaming the user's files
      {0757, uid_t(-1), true, "may be written by other users and has no sticky bit (mode 0757)"},
      {01777, 0, false, ""},  // root's, as /tmp: root may do anything anyway
      {0755, 12346, true, "belongs to the user "},
      {01777, 12346, true, "belongs to the user "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " owner " + std::to_string(c.owner));
    if (c.owner != uid_t(-1) && !root) continue;  // only root gives a folder away
    ASSERT_EQ(::chown(folder.c_str(), c.owner == uid_t(-1) ? ::geteuid() : c.owner, uid_t(-1)), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    std::string why;
    EXPECT_EQ(OthersMayChange(folder.string(), &why), c.changeable);
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    if (c.changeable) {
      EXPECT_EQ(why.rfind(folder.string(), 0), 0u) << why;
    }
  }
  ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), uid_t(-1)), 0);
  // No folder: nothing to judge; a link to a folder is no folder.
  fs::create_directory_symlink(folder, dir / "link");
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_FALSE(OthersMayChange((dir / "missing").string()));
  EXPECT_FALSE(OthersMayChange((dir / "link").string()));
}

}  // namespace
