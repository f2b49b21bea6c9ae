// The text to parse: reading lines, cutting sentences, saving the lines;
// the corpus statistics archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Archive.h"
#include "platform/core/FileIO.h"
#include "shell/CorpStatDoc.h"
#include "shell/ToParseDocument.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

// The size goes with the text, so CRs, LFs and 8-bit letters count as plain bytes and an empty
// text writes an empty file.
void WriteText(const std::string& path, const std::string& text) {
  WriteFileAtomically(path, text.data(), text.size());
}

// A CArchive made without bytes takes what Serialize stores and keeps it in memory. The bytes are
// copied out because the archive ends with this call.
std::string Saved(CToParseDocument& doc) {
  CArchive ar;
  doc.Serialize(ar);
  const std::vector<uint8_t>& b = ar.Bytes();
  return std::string(b.begin(), b.end());
}

}  // namespace

// Lines are joined before cutting, so "The cat" and "sleeps." make one sentence. A terminator
// counts only before a blank or the end: "3.14" stays whole, and in "e.g. this" only the second
// '.' cuts. Text after the last terminator is dropped.
TEST(ToParseDocument, SplittingTable) {
  // The literals with \xDF are split before the "e" because a hex escape takes in every hex digit
  // that follows it.
  struct Case {
    Lines lines;
    Lines sentences;
  } cases[] = {
      {{"The cat", "sleeps. It purrs!"}, {"The cat sleeps.", "It purrs!"}},
      {{"Pi is 3.14 exactly."}, {"Pi is 3.14 exactly."}},
      {{"Dr. Smith came."}, {"Dr.", "Smith came."}},
      {{"Why? Because!"}, {"Why?", "Because!"}},
      {{"no terminator here", "nor here"}, {}},
      {{}, {}},
      {{"Tail. after the last"}, {"Tail."}},
      {{"  Spaced  ", "", "  out .  Next?"}, {"Spaced   out .", "Next?"}},
      // A '.' before an 8-bit letter does not end the sentence.
      {{"Stra\xDF" "e.\xE9t\xE9 fin."}, {"Stra\xDF" "e.\xE9t\xE9 fin."}},
      {{"e.g. this"}, {"e.g."}},
  };
  for (const Case& c : cases) {
    // One case has no lines, and front() of an empty vector is undefined, so that case is traced
    // under a name of its own.
    SCOPED_TRACE(c.lines.empty() ? std::string("(none)") : c.lines.front());
    EXPECT_EQ(SplitIntoSentences(c.lines), c.sentences);
  }
}

// CRs directly before a line end or the end of the text go, however many; those inside a line
// stay. A final line end opens no further empty line. The current sentence is 0 as soon as there
// is one, otherwise -1.
TEST(ToParseDocument, ReadsLfAndCrlfAndSavesLf) {
  ScriptedUi ui;
  TempDir dir("sx-toparse");
  struct Case {
    const char* what;
    std::string text;
    Lines lines;
    int32_t sentences, current;
  } cases[] = {
      {"lf", "The cat\nsleeps. It purrs!\n", {"The cat", "sleeps. It purrs!"}, 2, 0},
      {"crlf", "The cat\r\nsleeps. It purrs!\r\n", {"The cat", "sleeps. It purrs!"}, 2, 0},
      {"no final end", "One.\r\n\r\nTwo", {"One.", "", "Two"}, 1, 0},
      {"empty", "", {}, 0, -1},
      {"no sentence", "just words\n", {"just words"}, 0, -1},
      {"CRs before the line end", "\r\r\nA.\r\r", {"", "A."}, 1, 0},
      {"CRs inside a line", "a\r\rb.\n", {"a\r\rb."}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir / "text.txt").string();
    WriteText(path, c.text);
    CToParseDocument doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.m_strLines, c.lines);
    EXPECT_EQ(doc.m_nLines, static_cast<int32_t>(c.lines.size()));
    EXPECT_EQ(doc.m_nSentences, c.sentences);
    EXPECT_EQ(doc.m_nCurrentSentence, c.current);
    EXPECT_FALSE(doc.IsModified());
    // Every line is saved with an LF, also a last one that had none: "One.\r\n\r\nTwo" becomes
    // "One.\n\nTwo\n".
    std::string expected;
    for (const std::string& l : c.lines) expected += l + "\n";
    EXPECT_EQ(Saved(doc), expected);
    // What was saved reopens to the same lines.
    WriteText(path, Saved(doc));
    CToParseDocument again;
    ASSERT_TRUE(again.OnOpenDocument(path));
    EXPECT_EQ(again.m_strLines, c.lines);
  }
}

TEST(ToParseDocument, OpenTextToParseTakesPathAndShortName) {
  ScriptedUi ui;
  TempDir dir("sx-toparse");
  const std::string path = (dir / "corpus.txt").string();
  WriteText(path, "A b. C d.\n");
  CToParseDocument doc;
  // Set beforehand, so that the check below shows that opening clears the flag.
  doc.SetModifiedFlag(true);
  ASSERT_TRUE(doc.OpenTextToParse(path));
  EXPECT_EQ(doc.GetPathName(), path);
  // The short name ends at the first '.' of the whole path, directories included, so it is worked
  // out from the path and not written as a fixed name.
  EXPECT_EQ(doc.GetShortName(), path.substr(0, path.find('.')));
  EXPECT_EQ(doc.m_nSentences, 2);
  EXPECT_FALSE(doc.IsModified());

  // A file that cannot be read: reported, false.
  ui.ExpectBox();
  CToParseDocument missing;
  EXPECT_FALSE(missing.OpenTextToParse((dir / "missing.txt").string()));
  EXPECT_TRUE(missing.GetPathName().empty());
  EXPECT_EQ(missing.m_nCurrentSentence, -1);
}

TEST(CorpStatDoc, ArchiveIsItsClassRecord) {
  ScriptedUi ui;
  CCorpStatDoc doc;
  CArchive out;
  doc.Serialize(out);
  // The record is the whole archive: no statistics follow it.
  EXPECT_EQ(out.Bytes(), ByteBuilder().ClassRecord("CCorpStatDoc", 0x0100).bytes());

  CArchive in(out.TakeBytes());
  doc.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);
  // The store above used the same ui, so this list also shows that storing sets no status text.
  EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{"Loading a CCorpStatDoc...", "Done"}));

  // Another class's record is accepted with the notice.
  CArchive other(ByteBuilder().ClassRecord("CToParseDocument", 0x0100));
  doc.Serialize(other);
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Loading older CCorpStatDoc Format Version. Continuing..."});
}
