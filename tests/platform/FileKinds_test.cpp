// What the file layers do with files that are not regular files (FIFOs,
// devices, folders) and with symbolic links.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/BinaryFile.h"
#include "platform/core/FdIO.h"
#include "platform/core/FileIO.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The errno of the CFileException that `f` throws, or -1 when it throws none.
template <class F>
int FileErrorOf(F&& f) {
  try {
    f();
  } catch (const CFileException& e) {
    return e.m_errno;
  }
  return -1;
}

TEST(FileKinds, OpensRefuseFifosDevicesAndFoldersWithoutBlocking) {
  TempDir dir("sx-kinds");
  const fs::path fifo = dir / "Sintarix.ini";
  MakeFifo(fifo);
  fs::create_directory(dir / "folder");

  struct Case {
    const char* what;
    fs::path path;
    int err;
  };
  const Case cases[] = {
      {"FIFO", fifo, EINVAL},
      {"device", "/dev/null", EINVAL},
      {"folder", dir / "folder", EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int whole = 0, read = 0, write = 0, append = 0, raw = 0;
    EXPECT_TRUE(ReturnsWithoutBlocking([&] { whole = FileErrorOf([&] { ReadWholeFile(c.path); }); }, fifo));
    EXPECT_TRUE(ReturnsWithoutBlocking(
        [&] { read = FileErrorOf([&] { CBinaryFile(c.path, CBinaryFile::modeRead); }); }, fifo));
    EXPECT_TRUE(ReturnsWithoutBlocking(
        [&] { append = FileErrorOf([&] { CBinaryFile(c.path, CBinaryFile::modeAppend); }); }, fifo));
    if (c.path != "/dev/null") {  // writing tests do not truncate a device
      EXPECT_TRUE(ReturnsWithoutBlocking(
          [&] { write = FileErrorOf([&] { CBinaryFile(c.path, CBinaryFile::modeWrite); }); }, fifo));
    }
    EXPECT_TRUE(ReturnsWithoutBlocking(
        [&] {
          const int fd = OpenRegularFd(c.path.c_str(), O_RDONLY);
          raw = fd < 0 ? errno : 0;
          if (fd >= 0) ::close(fd);
        },
        fifo));
    EXPECT_EQ(whole, c.err);
    EXPECT_EQ(read, c.err);
    EXPECT_EQ(append, c.err);
    EXPECT_EQ(raw, c.err);
    if (c.path != "/dev/null") {
      EXPECT_EQ(write, c.err);
    }
  }
  // The message names the file and says what is wrong with it.
  try {
    ReadWholeFile(fifo);
    ADD_FAILURE() << "a FIFO was read";
  } catch (const CFileException& e) {
    EXPECT_EQ(std::string(e.what()), "not a regular file, cannot open " + fifo.string() + ": Invalid argument");
  }

  // A regular file opens blocking as usual.
  std::ofstream(dir / "plain.ini", std::ios::binary) << "abc";
  const int fd = OpenRegularFd((dir / "plain.ini").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);
  EXPECT_EQ(ReadWholeFile(dir / "plain.ini"), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST(FileKinds, AtomicSaveWritesThroughASymbolicLink) {
  TempDir dir("sx-link");
  fs::create_directory(dir / "real");
  std::ofstream(dir / "real/Sintarix.ini", std::ios::binary) << "old";
  // A relative link, and a link to that link.
  fs::create_symlink("real/Sintarix.ini", dir / "link.ini");
  fs::create_symlink(dir / "link.ini", dir / "link2.ini");

  WriteFileAtomically(dir / "link.ini", std::vector<uint8_t>{'n', 'e', 'w'});
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(Contents(dir / "real/Sintarix.ini"), "new");

  WriteFileAtomically(dir / "link2.ini", std::vector<uint8_t>{'2'});
  EXPECT_TRUE(fs::is_symlink(dir / "link2.ini"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(Contents(dir / "real/Sintarix.ini"), "2");

  // A dangling link: its target is made.
  fs::create_symlink("real/new.ini", dir / "dangling.ini");
  WriteFileAtomically(dir / "dangling.ini", std::vector<uint8_t>{'d'});
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.ini"));
  EXPECT_EQ(Contents(dir / "real/new.ini"), "d");

  // A loop of links fails; nothing but the links is left in the folder.
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  EXPECT_EQ(FileErrorOf([&] { WriteFileAtomically(dir / "loop-a", std::vector<uint8_t>{'x'}); }), ELOOP);
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    ++entries;
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
  EXPECT_EQ(entries, 6u);  // the folder "real" and five links

  // A FIFO or a folder is not replaced by a save.
  MakeFifo(dir / "fifo.ini");
  EXPECT_EQ(FileErrorOf([&] { WriteFileAtomically(dir / "fifo.ini", std::vector<uint8_t>{'x'}); }), EINVAL);
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "fifo.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(FileErrorOf([&] { WriteFileAtomically(dir / "real", std::vector<uint8_t>{'x'}); }), EISDIR);
}

}  // namespace
