/*
 * Exercises CBinaryFile against real files in a temporary directory. The tests write typed values,
 * then read them back by position, and check that position and length stay right while data passes
 * through the file's buffer. They also pin down what happens at the end of the file, in append
 * mode, when reads and writes mix on one handle, and when opening or writing fails. Failures are
 * expected as exceptions, with the errno value checked for failed opens and refused writes.
 */
#include "platform/core/BinaryFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/core/FileIO.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class BinaryFileTest : public ::testing::Test {
 protected:
  TempDir dir{"sx-binfile"};
};

// A record like the compiled chain files': float, byte, two shorts.
void WriteRecord(CBinaryFile& f, int i) {
  // Quarters of such small integers are exact in a float, so the reads can be compared with plain
  // equality.
  f.WriteValue(static_cast<float>(i) / 4);
  f.WriteValue(static_cast<uint8_t>(i & 0xFF));
  f.WriteValue(static_cast<int16_t>(-i));
  // Beyond i = 10922 the product no longer fits and wraps: 19999 * 3 = 59997 is stored as -5539.
  // The reading side applies the same cast.
  f.WriteValue(static_cast<int16_t>(i * 3));
}
// 4 + 1 + 2 + 2 bytes; the fields are written one by one, so there is no padding.
constexpr int kRecordBytes = 9;

TEST_F(BinaryFileTest, ManySmallRecordsThenRandomAccess) {
  const fs::path path = dir / "chains.bch";
  const int count = 20000;  // several buffers' worth
  {
    CBinaryFile f(path, CBinaryFile::modeWrite);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(f.GetPosition(), uint64_t(i) * kRecordBytes);
      WriteRecord(f, i);
    }
    EXPECT_EQ(f.GetLength(), uint64_t(count) * kRecordBytes);
    f.Close();
  }
  const auto bytes = ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), size_t(count) * kRecordBytes);
  // Record 1: 0.25f, 1, -1, 3 little-endian.
  const std::vector<uint8_t> second(bytes.begin() + kRecordBytes, bytes.begin() + 2 * kRecordBytes);
  EXPECT_EQ(second, (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3E, 0x01, 0xFF, 0xFF, 0x03, 0x00}));

  CBinaryFile f(path, CBinaryFile::modeRead);
  // Jumps to the last and first records, then to neighbours: after 7000 the position is already at
  // 7001, while 6999 needs a step back of 27 bytes.
  for (int i : {19999, 0, 7000, 7001, 6999, 12345}) {
    f.Seek(int64_t(i) * kRecordBytes);
    EXPECT_EQ(f.ReadValue<float>(), static_cast<float>(i) / 4) << i;
    EXPECT_EQ(f.ReadValue<uint8_t>(), i & 0xFF);
    EXPECT_EQ(f.ReadValue<int16_t>(), -i);
    EXPECT_EQ(f.ReadValue<int16_t>(), int16_t(i * 3));
    EXPECT_EQ(f.GetPosition(), uint64_t(i + 1) * kRecordBytes);
  }
  f.Seek(-kRecordBytes, CBinaryFile::end);
  EXPECT_EQ(f.ReadValue<float>(), 19999.0f / 4);
}

TEST_F(BinaryFileTest, ShortReadAtTheEndIsAFailure) {
  const fs::path path = dir / "short.bin";
  {
    CBinaryFile f(path, CBinaryFile::modeWrite);
    f.WriteValue(int32_t(7));
    // No Close here: the end of the scope must leave all 6 bytes in the file.
    f.WriteValue(uint16_t(1));
  }
  CBinaryFile f(path, CBinaryFile::modeRead);
  EXPECT_EQ(f.ReadValue<int32_t>(), 7);
  // Only 2 of the 4 bytes wanted are left.
  EXPECT_THROW(f.ReadValue<int32_t>(), CEndOfFileException);
  EXPECT_EQ(f.GetPosition(), 4u);  // unchanged by the failed read
  EXPECT_EQ(f.ReadValue<uint16_t>(), 1);
  uint8_t b[8];
  // At the end ReadSome reports 0 bytes, while Read throws unless it gets the full amount.
  EXPECT_EQ(f.ReadSome(b, sizeof b), 0u);
  EXPECT_THROW(f.Read(b, 1), CFileException);
}

TEST_F(BinaryFileTest, AppendReopensAtTheEnd) {
  const fs::path path = dir / "term1.bc$";
  for (int round = 0; round < 3; ++round) {
    CBinaryFile f(path, CBinaryFile::modeAppend);
    f.WriteValue(int32_t(round));
    f.Seek(0);  // appending ignores the position
    f.WriteValue(int32_t(round + 10));
    f.Close();
  }
  CBinaryFile f(path, CBinaryFile::modeRead);
  // Three rounds of two 4-byte values, none overwritten despite the Seek(0).
  EXPECT_EQ(f.GetLength(), 24u);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(f.ReadValue<int32_t>(), round);
    EXPECT_EQ(f.ReadValue<int32_t>(), round + 10);
  }
}

TEST_F(BinaryFileTest, MixedReadWriteSeekAndLargeBlocks) {
  const fs::path path = dir / "mixed.bin";
  // Larger than the buffer and not a multiple of it, so a partial block remains.
  std::vector<uint8_t> big(3 * CBinaryFile::kBufferBytes + 17);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  CBinaryFile f(path, CBinaryFile::modeWrite);
  f.WriteValue(uint8_t(1));
  f.Write(big.data(), big.size());
  f.WriteValue(uint8_t(2));
  f.Seek(1);
  std::vector<uint8_t> back(big.size());
  f.Read(back.data(), back.size());
  EXPECT_EQ(back, big);
  EXPECT_EQ(f.ReadValue<uint8_t>(), 2);
  // Overwrite in the middle after reading, then read across it.
  f.Seek(10);
  f.WriteValue(uint32_t(0xDEADBEEF));
  // The leading byte shifts everything by one: offset k holds big[k - 1]. The overwrite covers
  // offsets 10 to 13, so its neighbours at 9 and 14 are big[8] and big[13].
  f.Seek(9);
  EXPECT_EQ(f.ReadValue<uint8_t>(), big[8]);
  EXPECT_EQ(f.ReadValue<uint32_t>(), 0xDEADBEEFu);
  EXPECT_EQ(f.ReadValue<uint8_t>(), big[13]);
  EXPECT_EQ(f.GetLength(), big.size() + 2);
  f.Close();
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(BinaryFileTest, ErrorsCarryErrno) {
  struct Case { fs::path path; CBinaryFile::Mode mode; int err; };
  fs::create_directory(dir / "sub");
  const Case cases[] = {
      {dir / "missing.bin", CBinaryFile::modeRead, ENOENT},
      {dir / "missing.bin", CBinaryFile::modeReadWrite, ENOENT},
      {dir / "sub", CBinaryFile::modeRead, EISDIR},
      {dir / "sub", CBinaryFile::modeWrite, EISDIR},
      {dir / "no" / "x.bin", CBinaryFile::modeWrite, ENOENT},
  };
  for (const auto& c : cases) {
    try {
      CBinaryFile f(c.path, c.mode);
      ADD_FAILURE() << c.path;
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_errno, c.err) << c.path;
      EXPECT_EQ(e.m_strFileName, c.path.string());
    }
  }
  {
    CBinaryFile w(dir / "ro.bin", CBinaryFile::modeWrite);
  }
  CBinaryFile r(dir / "ro.bin", CBinaryFile::modeRead);
  try {
    // The refusal must come from the write itself, not later at closing.
    r.WriteValue(int32_t(1));
    ADD_FAILURE();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_errno, EBADF);
  }
  CBinaryFile closed;
  EXPECT_THROW(closed.ReadValue<int32_t>(), CFileException);
}

}  // namespace
