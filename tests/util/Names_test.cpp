#include <gtest/gtest.h>

#include "tests/support/ScriptedUi.h"
#include "util/FileNameCheck.h"
#include "util/PathParts.h"

namespace {

TEST(PathParts, Table) {
  struct Case {
    const char* source;
    const char* stripped;
    const char* drive;
    const char* name;
  } cases[] = {
      {"grammar.sgm", "grammar", "", "grammar.sgm"},
      {"my.grammar.sgm", "my", "", "my.grammar.sgm"},
      {"C:\\dir\\f.sgm", "C:\\dir\\f", "C:", "f.sgm"},
      {"C:f.sgm", "C:f", "C:", "f.sgm"},
      {"x\\y", "x\\y", "", "y"},
      {"/home/ling/work.d/german.sgm", "/home/ling/work", "", "german.sgm"},
      {"../../etc/passwd", "", "", "passwd"},
      {"dir/", "dir/", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripExtension(c.source), c.stripped) << c.source;
    EXPECT_EQ(GetDrivePart(c.source), c.drive) << c.source;
    EXPECT_EQ(GetFileNamePart(c.source), c.name) << c.source;
  }
}

TEST(FileNameCheck, Table) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"German", true},      {"Deutsch-2 (alt).sgm", true}, {"\xC3\x9C" "bung", true}, {"a..b", true},
      {"", false},           {".", false},                  {"..", false},             {"a/b", false},
      {"..\\x", false},      {"/etc", false},               {"tab\there", false},      {std::string("n\0l", 3), false},
      {"del\x7F", false},    {std::string(256, 'a'), false}, {std::string(255, 'a'), true},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(IsSafeFileName(c.name, &why), c.safe) << c.name;
    EXPECT_EQ(why.empty(), c.safe) << c.name;
  }
}

TEST(FileNameCheck, ReportsInABox) {
  ScriptedUi ui;
  EXPECT_TRUE(CheckFileNameOrReport("German", "Language name"));
  EXPECT_TRUE(ui.Shown_().empty());
  ui.ExpectBox("Context name can't be used");
  EXPECT_FALSE(CheckFileNameOrReport("../evil\n", "Context name"));
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Shown_()[0].caption, "Invalid file name");
  EXPECT_EQ(ui.Boxes()[0],
            "Context name can't be used as a file name. The name <../evil\\x0A> contains a folder separator ('/' or "
            "'\\').");
}

}  // namespace
