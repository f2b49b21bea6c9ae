// Reading text files by lines with a caller's line limit, and by chunks.
#include "util/TextFileReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

// One ReadLine call as the tests compare it: the result code, the text handed back and LineEnded()
// asked straight after. The defaulted equality lets whole vectors of reads be compared at once.
struct Read {
  CTextFileReader::LineResult result;
  std::string text;
  bool ended;
  bool operator==(const Read&) const = default;
};

// Lets gtest print a Read in a failed comparison instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Read& r) {
  return out << "{" << r.result << ", \"" << r.text << "\", " << r.ended << "}";
}

// What ReadLine gives for `text` under `limit`, up to the end.
std::vector<Read> ReadAll(const std::string& text, size_t limit) {
  TempDir dir;
  const std::string path = (dir / "text.txt").string();
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed before
  // the reader opens the file. Binary mode keeps the CR and LF bytes as given.
  std::ofstream(path, std::ios::binary) << text;
  CTextFileReader reader(limit);
  EXPECT_TRUE(reader.Open(path));
  std::vector<Read> out;
  std::string line;
  // A failed read is recorded before the loop stops, so it shows up in the comparison and cannot
  // repeat without end.
  for (CTextFileReader::LineResult r; (r = reader.ReadLine(line)) != CTextFileReader::end;) {
    out.push_back({r, line, reader.LineEnded()});
    if (r == CTextFileReader::failed) break;
  }
  return out;
}

constexpr auto L = CTextFileReader::line;
constexpr auto T = CTextFileReader::tooLong;

}  // namespace

TEST(TextFileReader, LinesUnderALimit) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Read> reads;
  };
  // The limit is 4 for each case. "abcdefghij\n" therefore comes as "abcd" and "efgh", both
  // tooLong and not ended, then "ij" as an ended line.
  const Case cases[] = {
      {"LF, CRLF and a last line without an end", "ab\ncd\r\nef", {{L, "ab", true}, {L, "cd", true}, {L, "ef", false}}},
      {"a line of the limit with CRLF", "abcd\r\nx\n", {{L, "abcd", true}, {L, "x", true}}},
      {"a longer line: its start, then the rest", "abcdefghij\n", {{T, "abcd", false}, {T, "efgh", false}, {L, "ij", true}}},
      {"a lone CR after the limit stays", "abcd\rx\n", {{T, "abcd", false}, {L, "\rx", true}}},
      {"a CR at the file's end ends the line", "abc\r", {{L, "abc", true}}},
      {"a CR at the file's end after the limit", "abcd\r", {{L, "abcd", true}}},
      {"only the CR before LF goes", "abc\r\r\n", {{L, "abc\r", true}}},
      {"empty lines", "\n\r\n", {{L, "", true}, {L, "", true}}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadAll(c.text, 4), c.reads);
  }
}

TEST(TextFileReader, LongLinesAcrossTheBufferAreCutAtTheLimit) {
  // The long line starts inside the first buffer and ends in the second.
  const size_t limit = 64 * 1024;
  // The x run is 65546 long, so the cut leaves 65536 in the first piece and 10 in the second.
  const std::vector<Read> reads = ReadAll("a\n" + std::string(limit + 10, 'x') + "\r\nb\n", limit);
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0], (Read{L, "a", true}));
  EXPECT_EQ(reads[1], (Read{T, std::string(limit, 'x'), false}));
  EXPECT_EQ(reads[2], (Read{L, std::string(10, 'x'), true}));
  EXPECT_EQ(reads[3], (Read{L, "b", true}));
}

TEST(TextFileReader, ChunksRewindAndRefusedFiles) {
  TempDir dir;
  const std::string path = (dir / "text.txt").string();
  std::ofstream(path, std::ios::binary) << "one\ntwo\n";
  CTextFileReader reader(16);
  ASSERT_TRUE(reader.Open(path));
  std::string line;
  EXPECT_EQ(reader.ReadLine(line), CTextFileReader::line);
  // The chunk goes on where ReadLine stopped: "one\n" is already consumed, which leaves "two\n".
  EXPECT_EQ(std::string(reader.ReadChunk()), "two\n");
  // At the end of the file the chunk is empty while Failed() stays false, which tells the end from
  // a read error.
  EXPECT_TRUE(reader.ReadChunk().empty());
  EXPECT_FALSE(reader.Failed());
  ASSERT_TRUE(reader.Rewind());
  EXPECT_EQ(reader.ReadLine(line), CTextFileReader::line);
  EXPECT_EQ(line, "one");

  CTextFileReader missing(16);
  EXPECT_FALSE(missing.Open((dir / "none.txt").string()));
  EXPECT_EQ(missing.OpenErrno(), ENOENT);
  // A folder is refused as well; the test asks for some error number, not a particular one.
  EXPECT_FALSE(missing.Open(dir.path.string()));
  EXPECT_NE(missing.OpenErrno(), 0);
}
