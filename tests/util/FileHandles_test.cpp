#include "util/FileHandles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/SystemError.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class FileHandlesTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return (dir / name).string(); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  TempDir dir{"sx-fh"};
  ScriptedUi ui;
};

TEST_F(FileHandlesTest, MissingFileOffersRetry) {
  ui.AnswerBox(IDRETRY);
  ui.AnswerBox(IDRETRY);
  ui.AnswerBox(IDIGNORE);
  EXPECT_EQ(FhOpenToRead(P("missing.blu")), kNoFile);
  ASSERT_EQ(ui.Boxes().size(), 3u);  // three attempts
  const auto& box = ui.Shown_()[0];
  EXPECT_EQ(box.text, "Error in  Open To Read ");
  EXPECT_EQ(box.caption, "Application Level Error #2 <ERROR_FILE_NOT_FOUND>");
  EXPECT_EQ(box.type, unsigned(MB_ABORTRETRYIGNORE | MB_ICONWARNING));

  // A missing folder is a missing path; Abort gives up without ending the program.
  ui.AnswerBox(IDABORT);
  EXPECT_EQ(FhOpenToWrite(P("no/such/dir/x.bch")), kNoFile);
  EXPECT_EQ(ui.Shown_().back().caption, "Application Level Error #3 <ERROR_PATH_NOT_FOUND>");
  EXPECT_EQ(ui.Shown_().back().text, "Error in  Open To Write ");
  EXPECT_EQ(ui.ExitCode(), -1);

  fs::create_directory(dir / "adir");
  ui.AnswerBox(IDIGNORE);
  EXPECT_EQ(FhOpenToRead(P("adir")), kNoFile);  // folders are no files
  EXPECT_EQ(ui.Shown_().back().caption, "Application Level Error #5 <ERROR_ACCESS_DENIED>");
  EXPECT_TRUE(ui.AllAnswersUsed());
}

TEST_F(FileHandlesTest, ValueCodec) {
  const FileHandle w = FhOpenToWrite(P("v.bin"));
  ASSERT_NE(w, kNoFile);
  EXPECT_EQ(FhWriteByte(w, 0x1FF), 255);
  EXPECT_EQ(FhWriteShort(w, 70000), 4464);
  EXPECT_EQ(FhWriteShort(w, 0x8000), -32768);
  EXPECT_EQ(FhWriteLong(w, -2), -2);
  EXPECT_EQ(FhWriteFloat(w, 1.5f), 1.5f);
  EXPECT_EQ(FhGetFilePosition(w), 13);
  EXPECT_NE(FhClose(w), 0);
  EXPECT_EQ(Read("v.bin"), std::string("\xFF\x70\x11\x00\x80\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F", 13));

  Write("r.bin", std::string("\xFF\xFF\x7F\x00\x80\x01\x02\x03\x04\x00\x00\xC0\x3F\x05", 14));
  const FileHandle r = FhOpenToRead(P("r.bin"));
  ASSERT_NE(r, kNoFile);
  EXPECT_EQ(FhReadByte(r), 255);
  EXPECT_EQ(FhReadShort(r), 32767);
  EXPECT_EQ(FhReadShort(r), -32768);
  EXPECT_EQ(FhReadLong(r), 0x04030201);
  EXPECT_EQ(FhReadFloat(r), 1.5f);
  // One byte left: a value cut short by the end of the file is a failure.
  EXPECT_EQ(FhReadLong(r), -1);
  EXPECT_EQ(GetLastSystemError(), ERROR_HANDLE_EOF);
  EXPECT_EQ(FhReadByte(r), -1);

  EXPECT_EQ(FhSetFilePosition(r, 5), 1);
  EXPECT_EQ(FhGetFilePosition(r), 5);
  EXPECT_EQ(FhReadByte(r), 1);
  ui.Answer("y");
  EXPECT_EQ(FhSetFilePosition(r, -4), 0);
  EXPECT_EQ(ui.Questions().back(), "Error in FhSetFilePosition()");
  EXPECT_NE(FhClose(r), 0);
  EXPECT_TRUE(ui.AllAnswersUsed());
}

TEST_F(FileHandlesTest, AppendCreatesWithANoticeAndAppends) {
  const FileHandle a = FhOpenToAppend(P("term3.bc$"));
  ASSERT_NE(a, kNoFile);
  EXPECT_EQ(FhGetFilePosition(a), 0);
  ASSERT_EQ(ui.Shown_().size(), 1u);
  EXPECT_EQ(ui.Shown_()[0].kind, "flash");
  EXPECT_EQ(ui.Shown_()[0].ms, 2000);
  EXPECT_EQ(ui.Shown_()[0].text, "FhOpenToAppend(\"" + P("term3.bc$") + "\") needed to create this file: it didn't exist yet");
  FhWriteLong(a, 7);
  FhClose(a);

  const FileHandle again = FhOpenToAppend(P("term3.bc$"));
  EXPECT_EQ(FhGetFilePosition(again), 4);
  FhWriteByte(again, 9);
  FhClose(again);
  EXPECT_EQ(Read("term3.bc$"), std::string("\x07\x00\x00\x00\x09", 5));

  Write("empty", "");
  FhClose(FhOpenToAppend(P("empty")));
  EXPECT_EQ(ui.Shown_().size(), 1u);  // an existing empty file gets no notice
}

TEST_F(FileHandlesTest, WriteHandlesAreNotShared) {
  const FileHandle w = FhOpenToWrite(P("chain.bch"));
  ASSERT_NE(w, kNoFile);
  ui.AnswerBox(IDIGNORE);
  EXPECT_EQ(FhOpenToRead(P("chain.bch")), kNoFile);
  EXPECT_EQ(ui.Shown_().back().caption, "Application Level Error #32 <ERROR_SHARING_VIOLATION>");
  FhClose(w);

  // Readers share; a writer waits for them.
  const FileHandle r1 = FhOpenToRead(P("chain.bch"));
  const FileHandle r2 = FhOpenToRead(P("chain.bch"));
  EXPECT_NE(r1, kNoFile);
  EXPECT_NE(r2, kNoFile);
  ui.AnswerBox(IDIGNORE);
  EXPECT_EQ(FhOpenToWrite(P("chain.bch")), kNoFile);
  FhClose(r1);
  FhClose(r2);
  EXPECT_TRUE(ui.AllAnswersUsed());
}

TEST_F(FileHandlesTest, FullDiskIsReported) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(FhWriteLong(full, 7), -1);
  EXPECT_EQ(GetLastSystemError(), ERROR_DISK_FULL);
  ::close(full);
}

TEST_F(FileHandlesTest, ClosingABadHandleOffersRetryOnce) {
  ui.AnswerBox(IDRETRY);
  EXPECT_EQ(FhClose(kNoFile), 0);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Shown_()[0].text, "Error in FhClose()");
  EXPECT_EQ(ui.Shown_()[0].caption, "Application Level Error #6 <ERROR_INVALID_HANDLE>");
}

TEST_F(FileHandlesTest, ExistenceTests) {
  Write("f.sgm", "x");
  fs::create_directory(dir / "sub");
  EXPECT_EQ(FileExists(P("f.sgm")), 1);
  EXPECT_EQ(FileExists(P("nope")), 0);
  EXPECT_EQ(FileExists(P("sub")), 0);
  EXPECT_EQ(DirectoryExists(P("sub")), 1);
  EXPECT_EQ(DirectoryExists(P("sub/")), 1);
  EXPECT_EQ(DirectoryExists(P("sub\\")), 1);
  EXPECT_EQ(DirectoryExists(P("f.sgm")), 1);  // a file of that name counts
  EXPECT_EQ(DirectoryExists(P("new")), 0);
  EXPECT_FALSE(fs::exists(dir / "new"));  // asked, never probed by creating
  EXPECT_TRUE(ui.Shown_().empty());
}

TEST_F(FileHandlesTest, CreateDirectoryPath) {
  EXPECT_EQ(CreateDirectoryPath(P("RescueDir\\")), 1);
  EXPECT_TRUE(fs::is_directory(dir / "RescueDir"));
  EXPECT_EQ(CreateDirectoryPath(P("RescueDir\\")), 1);  // existing levels are no failure
  EXPECT_EQ(CreateDirectoryPath(P("a/b//c/")), 1);
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_EQ(CreateDirectoryPath(""), 1);
  EXPECT_TRUE(ui.Shown_().empty());

  // A file in the way: one box for it, one for the level below.
  Write("file", "x");
  ui.AnswerBox(IDOK);
  ui.AnswerBox(IDOK);
  EXPECT_EQ(CreateDirectoryPath(P("file/deeper/")), 0);
  ASSERT_EQ(ui.Boxes().size(), 2u);
  EXPECT_EQ(ui.Shown_()[0].caption, "Error in CreateDirectory()");
  EXPECT_EQ(ui.Shown_()[0].type, unsigned(MB_OKCANCEL));
  EXPECT_EQ(ui.Shown_()[0].text, "<" + P("file") + ">: ErrNr=183");

  // A path without the final separator is reported; its last part is no level.
  ui.Clear();
  ui.Answer("y");
  EXPECT_EQ(CreateDirectoryPath(P("x/y")), 1);
  EXPECT_EQ(ui.Questions(), std::vector<std::string>{"Error: CreateDirectoryPath() only accepts paths ending in backslash."});
  EXPECT_TRUE(fs::is_directory(dir / "x"));
  EXPECT_FALSE(fs::exists(dir / "x/y"));
}

TEST_F(FileHandlesTest, CreateDirectoryPathMakesAOneLetterRelativeFolder) {
  const fs::path here = fs::current_path();
  fs::current_path(dir.path);
  EXPECT_EQ(CreateDirectoryPath("q/"), 1);
  fs::current_path(here);
  EXPECT_TRUE(fs::is_directory(dir / "q"));
}

TEST_F(FileHandlesTest, OpenFileStream) {
  Write("list.txt", "Haus\n");
  FileStream f = OpenFileStream(P("list.txt"), "r");
  ASSERT_TRUE(f);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f.get()), nullptr);
  EXPECT_STREQ(line, "Haus\n");

  // The usual modes write, append and read back.
  {
    FileStream w = OpenFileStream(P("out.txt"), "w");
    ASSERT_TRUE(w);
    std::fputs("a\n", w.get());
  }
  {
    FileStream a = OpenFileStream(P("out.txt"), "a+");
    ASSERT_TRUE(a);
    std::fputs("b\n", a.get());
  }
  EXPECT_EQ(Read("out.txt"), "a\nb\n");

  ui.Answer("y");
  EXPECT_FALSE(OpenFileStream(P("none.txt"), "r"));
  EXPECT_EQ(ui.Questions().back(), "Error opening file " + P("none.txt") + " in mode <r>");
}

TEST_F(FileHandlesTest, FifosAndDevicesAreRefusedWithoutBlocking) {
  MakeFifo(dir / "term1.bc$");
  const std::string fifo = P("term1.bc$");
  // Every open gives up at the retry box (Ignore), and none of them blocks.
  for (int i = 0; i < 3; ++i) ui.AnswerBox(IDIGNORE);
  ui.Answer("y");  // the append's own report
  FileHandle read = 0, write = 0, append = 0;
  EXPECT_TRUE(ReturnsWithoutBlocking([&] { read = FhOpenToRead(fifo); }, fifo));
  EXPECT_TRUE(ReturnsWithoutBlocking([&] { write = FhOpenToWrite(fifo); }, fifo));
  EXPECT_TRUE(ReturnsWithoutBlocking([&] { append = FhOpenToAppend(fifo); }, fifo));
  EXPECT_EQ(read, kNoFile);
  EXPECT_EQ(write, kNoFile);
  EXPECT_EQ(append, kNoFile);
  ASSERT_EQ(ui.Boxes().size(), 3u);
  EXPECT_EQ(ui.Shown_()[0].caption.rfind("Application Level Error #87 <", 0), 0u) << ui.Shown_()[0].caption;
  EXPECT_TRUE(ui.AllAnswersUsed());

  int exists = -1;
  EXPECT_TRUE(ReturnsWithoutBlocking([&] { exists = FileExists(fifo); }, fifo));
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(FileExists("/dev/null"), 0);

  ui.Clear();
  ui.Answer("y");
  bool opened = true;
  int error = 0;
  EXPECT_TRUE(ReturnsWithoutBlocking(
      [&] {
        opened = static_cast<bool>(OpenFileStream(fifo, "r"));
        error = GetLastSystemError();
      },
      fifo));
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ui.Questions(), std::vector<std::string>{"Error opening file " + fifo + " in mode <r>"});
}

TEST(SystemError, NamesAndTexts) {
  struct Case {
    int err;
    int code;
    const char* name;
  } cases[] = {
      {ENOENT, 2, "ERROR_FILE_NOT_FOUND"}, {EMFILE, 4, "ERROR_TOO_MANY_OPEN_FILES"},
      {EACCES, 5, "ERROR_ACCESS_DENIED"},  {EBADF, 6, "ERROR_INVALID_HANDLE"},
      {ENOMEM, 8, "ERROR_NOT_ENOUGH_MEMORY"}, {EEXIST, 183, "ERROR_ALREADY_EXISTS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemErrorFromErrno(c.err), c.code);
    EXPECT_STREQ(SystemErrorName(c.code), c.name);
    EXPECT_FALSE(SystemErrorText(c.code).empty());
  }
  const int odd = SystemErrorFromErrno(EXDEV);
  EXPECT_EQ(odd, kErrnoCodeBase + EXDEV);
  EXPECT_EQ(SystemErrorName(odd), nullptr);
  EXPECT_EQ(SystemErrorText(odd), std::strerror(EXDEV));
}

}  // namespace
