/*
 * Checks the line reader on small files and the token readers on strings. A token reader answers
 * how many characters it used, leading blanks included, and puts the name or number in its second
 * argument. Boxes go to a ScriptedUi, which has to exist, with its expectations set, before the
 * call that reports.
 */
#include "grammar/TextGrammarLines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

// The lines GetNonCommentLine returns for `text`, up to the end (-1).
std::vector<std::string> Lines(const std::string& text) {
  TempDir dir;
  const std::string path = (dir / "lines.ogm").string();
  // The unnamed stream is closed at the end of the statement, so the text is on disk before Open.
  // Binary mode keeps LF and CRLF as given.
  std::ofstream(path, std::ios::binary) << text;
  CTextGrammarFile f;
  EXPECT_TRUE(f.Open(path));
  std::vector<std::string> out;
  std::string line;
  while (GetNonCommentLine(f, line) >= 0) out.push_back(line);
  return out;
}

using V = std::vector<std::string>;

TEST(TextGrammarLines, LineReader) {
  ScriptedUi ui;
  struct Case {
    const char* what;
    std::string text;
    V lines;
  };
  // A "*" line gives no entry, while a line with nothing before "//" gives an empty one.
  const Case cases[] = {
      {"LF and CRLF", "a\nb\r\nc\n", {"a", "b", "c"}},
      {"a last line without a line end", "a\nend", {"a", "end"}},
      {"continuation", "ab\\ ignored\ncd\n", {"abcd"}},
      {"backslash n stays", "a\\nb\n", {"a\\nb"}},
      {"comment lines are skipped", "  * note\nx\n", {"x"}},
      {"// cuts and trailing blanks go", "NP, VP // rest\n// all\n", {"NP, VP", ""}},
      {"blank lines", "\n \t\nx\n", {"", "", "x"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lines(c.text), c.lines);
  }
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST(TextGrammarLines, LongLineIsCutAndReported) {
  ScriptedUi ui;
  ui.ExpectBox("Error in GetLine: line too long.");
  // 513 characters come back as 512 and 1: the rest becomes the next line.
  const V lines = Lines(std::string(513, 'a') + "\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 512u);
  EXPECT_EQ(lines[1], "a");
}

TEST(TextGrammarLines, Tokens) {
  ScriptedUi ui;
  std::string name;
  // Two blanks and the four characters of NP_2 make 6; the comma stays unread.
  EXPECT_EQ(ReadWord("  NP_2,x", name), 6);
  EXPECT_EQ(name, "NP_2");
  EXPECT_EQ(ReadAlphaWord(" NP2=", name), 3);
  EXPECT_EQ(name, "NP");
  EXPECT_EQ(ReadIdentifier(" a1=5", name), 3);
  EXPECT_EQ(name, "a1");
  EXPECT_TRUE(IsWordChar('_'));
  EXPECT_FALSE(IsWordChar('.'));
  EXPECT_FALSE(IsAlphaChar('7'));

  struct Num {
    const char* text;
    int consumed, value;
  };
  for (const Num& n : {Num{"42,", 2, 42}, Num{"-5}", 2, -5}, Num{"0x1F", 4, 31}, Num{"0xff}", 4, 255}}) {
    SCOPED_TRACE(n.text);
    int value = 0;
    EXPECT_EQ(ReadNumber(n.text, value), n.consumed);
    EXPECT_EQ(value, n.value);
  }
  EXPECT_TRUE(ui.Boxes().empty());

  ui.ExpectBox("Cannot find a name in < 1a>");
  EXPECT_EQ(ReadIdentifier(" 1a", name), 1);
  EXPECT_EQ(name, "");
  ui.ExpectBox("Error in ATN, no hex number found in <x>");
  // Starting from 7 shows that a failed read sets the value to 0.
  int value = 7;
  EXPECT_EQ(ReadNumber("x", value), 0);
  EXPECT_EQ(value, 0);
  ui.ExpectBox("Error in ATN, no hex number found in <g>");
  EXPECT_EQ(ReadNumber("0xg", value), 0);
  EXPECT_TRUE(ui.AllAnswersUsed());
}

}  // namespace
