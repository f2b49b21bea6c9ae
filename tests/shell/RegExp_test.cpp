/*
 * Tests the regular expression classes from pattern to result. A CRegExp turns its pattern into a
 * CRegProgram, with letters first rewritten as sets when case is ignored, and Match then runs that
 * program and leaves group offsets and an error code to be read back. Two tables drive most of
 * this, one for matches with their groups and one for failures with their codes and texts. The
 * other tests look at the compiled bytes, the shortcuts taken from a pattern, the size and effort
 * limits, and how objects that share a program part when one of them matches.
 */
#include "shell/RegExp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int, int>;

struct MatchCase {
  const char* pattern;
  bool ignoreCase;
  std::string text;
  bool match;
  // The count stops before the first unset group: "(a)|(b)" on "b" expects 0 although group 2 is
  // set, because group 1 is not.
  int groupsMatched;        // when matched
  // Each span is a start and an end one past the last character, so "the" in "in the" is {3, 6}.
  std::vector<Span> spans;  // groups 0.. ; every later group is unset
};

class RegExpMatchTable : public testing::TestWithParam<MatchCase> {};

TEST_P(RegExpMatchTable, MatchesWithGroups) {
  const MatchCase& c = GetParam();
  CRegExp re(c.pattern, c.ignoreCase);
  // Stops here on a failed compile, since the later checks would only repeat that failure.
  ASSERT_TRUE(re.Program()->IsCompiled()) << re.ErrorText();
  EXPECT_EQ(re.Match(c.text), c.match);
  // Finding no match is an ordinary result, so the code must be kRegOk in both cases.
  EXPECT_EQ(re.ErrorCode(), kRegOk) << re.ErrorText();
  if (!c.match) {
    // -1 tells a failed match from a match without groups, which gives 0.
    EXPECT_EQ(re.GroupsMatched(), -1);
    return;
  }
  EXPECT_EQ(re.GroupsMatched(), c.groupsMatched);
  for (int g = 0; g < kRegGroups; ++g) {
    // Groups past the listed spans must read {-1, -1}, so a stale or stray offset in any of them
    // fails the row.
    const Span want = g < static_cast<int>(c.spans.size()) ? c.spans[g] : Span{-1, -1};
    EXPECT_EQ(Span(re.GroupStart(g), re.GroupEnd(g)), want) << "group " << g;
  }
}

// Some rows pin choices that are easy to change by accident. "a|ab" on "ab" ends at 1, because the
// first alternative that fits wins over a longer one. "(ab)+" on "abab" reports {2, 4}, the last
// repetition only. "$" on "abc" gives the empty span {3, 3}. The literal "\xe9" "b" is split in
// two because a hex escape would otherwise take the b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegExpMatchTable,
    testing::Values(
        // The empty pattern matches at the start of every text.
        MatchCase{"", false, "abc", true, 0, {{0, 0}}}, MatchCase{"", false, "", true, 0, {{0, 0}}},
        // Word start and word end.
        MatchCase{"\\<the", false, "then", true, 0, {{0, 3}}},
        MatchCase{"\\<the", false, "in the", true, 0, {{3, 6}}},
        MatchCase{"\\<the", false, "other", false, 0, {}},
        MatchCase{"ing\\>", false, "going", true, 0, {{2, 5}}},
        MatchCase{"ing\\>", false, "going home", true, 0, {{2, 5}}},
        MatchCase{"ing\\>", false, "goings", false, 0, {}},
        // Bytes of 0x80 and above are word characters.
        MatchCase{"\\<b", false, "\xe9" "b", false, 0, {}},
        MatchCase{"a\\>", false, "a\xe9", false, 0, {}},
        // Repetitions of one character.
        MatchCase{"ab*c", false, "ac", true, 0, {{0, 2}}},
        MatchCase{"ab*c", false, "xabbbc", true, 0, {{1, 6}}},
        MatchCase{"ab+c", false, "ac", false, 0, {}},
        MatchCase{"ab+c", false, "abbbc", true, 0, {{0, 5}}},
        MatchCase{"colou?r", false, "color", true, 0, {{0, 5}}},
        MatchCase{"colou?r", false, "colour", true, 0, {{0, 6}}},
        MatchCase{"a.*b", false, "xaxxbyb", true, 0, {{1, 7}}},
        // A run's last character alone takes the repetition.
        MatchCase{"abc*", false, "ab", true, 0, {{0, 2}}},
        MatchCase{"abc*", false, "abccd", true, 0, {{0, 4}}},
        // Anchors.
        MatchCase{"^a", false, "ab", true, 0, {{0, 1}}},
        MatchCase{"^b", false, "ab", false, 0, {}},
        MatchCase{"a$", false, "ba", true, 0, {{1, 2}}},
        MatchCase{"a$", false, "ab", false, 0, {}},
        MatchCase{"a$b", false, "ab", false, 0, {}},
        // Escapes and sets.
        MatchCase{"a\\.b", false, "a.b", true, 0, {{0, 3}}},
        MatchCase{"a\\.b", false, "axb", false, 0, {}},
        MatchCase{"\\**", false, "**", true, 0, {{0, 2}}},
        MatchCase{"[^a-c]", false, "abcd", true, 0, {{3, 4}}},
        MatchCase{"[]-]x", false, "-x", true, 0, {{0, 2}}},
        MatchCase{"[a-]", false, "-", true, 0, {{0, 1}}},
        MatchCase{"[\xe0-\xef]", false, "x\xe5", true, 0, {{1, 2}}},
        MatchCase{"[^\xe0-\xef]+", false, "\xe5z\xf0", true, 0, {{1, 3}}},
        // Positions that cannot begin a match are skipped, nothing else.
        MatchCase{"$", false, "abc", true, 0, {{3, 3}}},
        MatchCase{"x*", false, "abc", true, 0, {{0, 0}}},
        MatchCase{"b*c", false, "aabbc", true, 0, {{2, 5}}},
        MatchCase{"\\<re", false, "are re", true, 0, {{4, 6}}},
        MatchCase{"(ab|[c-e])+", false, "xxdab", true, 1, {{2, 5}, {3, 5}}},
        // Alternatives: the leftmost match, the first alternative there.
        MatchCase{"cd|ab", false, "xabcd", true, 0, {{1, 3}}},
        MatchCase{"a|ab", false, "ab", true, 0, {{0, 1}}},
        // Groups.
        MatchCase{"(a)(b)", false, "ab", true, 2, {{0, 2}, {0, 1}, {1, 2}}},
        MatchCase{"(a)|(b)", false, "b", true, 0, {{0, 1}, {-1, -1}, {0, 1}}},
        MatchCase{"(ab)+", false, "abab", true, 1, {{0, 4}, {2, 4}}},
        MatchCase{"(ab|cd)*x", false, "cdabx", true, 1, {{0, 5}, {2, 4}}},
        MatchCase{"(a)(b)(c)(d)(e)(f)(g)(h)(i)", false, "abcdefghi", true, 9,
                  {{0, 9}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}},
        // Ignore case: letters fold, sets stay as written.
        MatchCase{"ab", true, "ABX", true, 0, {{0, 2}}},
        MatchCase{"[a]", true, "A", false, 0, {}},
        MatchCase{"x\\d", true, "XD", true, 0, {{0, 2}}},
        MatchCase{"\\d", true, "[Dd]", true, 0, {{1, 2}}},
        MatchCase{"a\\.", true, "Ax", false, 0, {}},
        MatchCase{"\\<Th", true, "thE", true, 0, {{0, 2}}},
        MatchCase{"[]a]x", true, "aX", true, 0, {{0, 2}}},
        MatchCase{"[]a]x", true, "AX", false, 0, {}},
        MatchCase{"[^]a]x", true, "bX", true, 0, {{0, 2}}}));

TEST(RegExpFoldCase, RewritesLettersAndKeepsSets) {
  EXPECT_EQ(CRegExp::FoldCasePattern("a1"), "[Aa]1");
  // An escaped letter loses its backslash when it becomes a set, while \< keeps it and so stays a
  // word start.
  EXPECT_EQ(CRegExp::FoldCasePattern("\\d\\<"), "[Dd]\\<");
  // A ] directly after [ or [^ is a member of the set, so the set ends at the second ] and only
  // the b behind it is folded.
  EXPECT_EQ(CRegExp::FoldCasePattern("[]a]b"), "[]a][Bb]");
  EXPECT_EQ(CRegExp::FoldCasePattern("[^]a]b"), "[^]a][Bb]");
  // A set that is never closed is passed through unchanged.
  EXPECT_EQ(CRegExp::FoldCasePattern("[ab"), "[ab");
}

TEST(RegExpProgram, BytesOfALiteralAndOfARepeatedGroup) {
  CRegProgram literal;
  ASSERT_TRUE(literal.Compile("ab"));
  // Two letters give 2 + 11 = 13 bytes, the same rule that decides the size limit tested further
  // down.
  EXPECT_EQ(literal.Bytes(), (std::vector<uint8_t>{156, 6, 9, 0, 8, 6, 0, 'a', 'b', 0, 0, 0, 0}));
  EXPECT_EQ(literal.FirstCharacter(), 'a');
  EXPECT_FALSE(literal.IsAnchored());

  // (a)* : an alternative around the group with a loop back 17 bytes to it,
  // then the alternative of nothing.
  CRegProgram group;
  ASSERT_TRUE(group.Compile("(a)*"));
  EXPECT_EQ(group.Bytes(), (std::vector<uint8_t>{156, 6, 29, 0, 6, 20, 0, 21, 3, 0, 6, 8, 0, 8, 5, 0, 'a', 0,
                                                 31, 3, 0, 7, 17, 0, 6, 3, 0, 9, 3, 0, 0, 0, 0}));
  // The group may repeat zero times, so a match need not begin with 'a' and no literal is
  // required.
  EXPECT_EQ(group.FirstCharacter(), 0);
  EXPECT_EQ(group.RequiredLiteral(), "");
}

TEST(RegExpProgram, Shortcuts) {
  CRegProgram anchored;
  ASSERT_TRUE(anchored.Compile("^ab"));
  EXPECT_TRUE(anchored.IsAnchored());
  // "ab" does occur at offset 1, but an anchored pattern can match only at offset 0.
  EXPECT_FALSE(anchored.Execute("xab"));

  // A pattern that starts with a repetition keeps its longest literal, the
  // later one of two equally long.
  CRegProgram must;
  ASSERT_TRUE(must.Compile("x*abc.de.fgh"));
  EXPECT_EQ(must.RequiredLiteral(), "fgh");
  // The text fits the pattern up to its last letter and lacks only the literal "fgh"; the next
  // line adds the h and matches.
  EXPECT_FALSE(must.Execute("xxabcZdeZfg"));
  EXPECT_TRUE(must.Execute("xxabcZdeZfgh"));

  // Alternatives at the top: no shortcut.
  CRegProgram alternatives;
  ASSERT_TRUE(alternatives.Compile("ab|cd"));
  // A match may begin with a or c, so no single first character can be used to skip positions.
  EXPECT_EQ(alternatives.FirstCharacter(), 0);
  EXPECT_TRUE(alternatives.Execute("xcd"));
}

struct ErrorCase {
  std::string pattern;
  const char* text;  // matched after a successful compile
  int code;
  const char* message;
};

class RegExpErrorTable : public testing::TestWithParam<ErrorCase> {};

TEST_P(RegExpErrorTable, ReportsTheCodeAndItsText) {
  const ErrorCase& c = GetParam();
  CRegExp re(c.pattern.c_str(), false);
  // Only a compiled pattern is matched here: a match after a failed compile would replace the
  // compile's code with kRegCorrupted.
  if (re.Program()->IsCompiled()) {
    EXPECT_FALSE(re.Match(c.text));
  }
  EXPECT_EQ(re.ErrorCode(), c.code);
  EXPECT_EQ(re.ErrorText(), c.message);
}

// Neighbouring rows separate similar faults: "(a*)*" repeats something that can be empty and gives
// 16, while "a**" puts one repetition directly on another and gives 17. Nine groups still compile
// in the match table, and the tenth gives 12. The text of the last row ends in "cb", so it does
// contain the b the pattern needs and cannot be refused for lacking it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegExpErrorTable,
    testing::Values(ErrorCase{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "", 12, "too many ()"},
                    ErrorCase{"(a", "", 13, "unterminated ()"}, ErrorCase{"a)", "", 14, "unmatched ()"},
                    ErrorCase{"(a*)*", "", 16, "*+ operand could be empty"},
                    ErrorCase{"^+", "", 16, "*+ operand could be empty"}, ErrorCase{"a**", "", 17, "nested *?+"},
                    ErrorCase{"(ab)?+", "", 17, "nested *?+"}, ErrorCase{"[z-a]", "", 18, "invalid [] range"},
                    ErrorCase{"[ab", "", 19, "unmatched []"}, ErrorCase{"*a", "", 21, "?+* follows nothing"},
                    ErrorCase{"a|?", "", 21, "?+* follows nothing"}, ErrorCase{"ab\\", "", 22, "trailing \\\\"},
                    // A run of n letters takes n + 11 bytes.
                    ErrorCase{std::string(32756, 'a'), "", 11, "regexp too big"},
                    // Exponential backtracking and deep recursion run out.
                    ErrorCase{"(a|aa)*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaacb",
                              25, "regexp too complex"}));

TEST(RegExpErrors, NullArgumentsAndMissingPrograms) {
  CRegExp noPattern(nullptr, false);
  EXPECT_EQ(noPattern.ErrorCode(), kRegNullPattern);
  EXPECT_EQ(noPattern.ErrorText(), "NULL argument to regcomp");

  CRegExp ok("a", false);
  // A null text is an error of that call alone: the same object matches "a" next, and its error
  // text is empty again.
  EXPECT_FALSE(ok.Match(nullptr));
  EXPECT_EQ(ok.ErrorText(), "NULL argument to regexec");
  EXPECT_TRUE(ok.Match("a"));
  EXPECT_EQ(ok.ErrorText(), "");

  // A failed compile never matches; its matches report a corrupted program.
  CRegExp failed("a**", false);
  EXPECT_FALSE(failed.Match("aaa"));
  EXPECT_EQ(failed.ErrorCode(), kRegCorrupted);
  EXPECT_EQ(failed.ErrorText(), "corrupted regexp");

  // An object made without a pattern has its own code, distinct from that of a failed compile.
  CRegExp none;
  EXPECT_FALSE(none.Match("a"));
  EXPECT_EQ(none.ErrorCode(), kRegNoProgram);
  EXPECT_EQ(none.ErrorText(), "NULL regexp");

  EXPECT_STREQ(GetRegExpErrorText(5), "internal error: bad call of regrepeat");
  // 25 is the highest code the table above expects, and both 26 and 0 fall back to the same text.
  EXPECT_STREQ(GetRegExpErrorText(26), "Unknown error");
  EXPECT_STREQ(GetRegExpErrorText(0), "Unknown error");
}

TEST(RegExpErrors, SizeLimitFallsAt32767Bytes) {
  CRegExp below(std::string(32755, 'a').c_str(), false);
  ASSERT_TRUE(below.Program()->IsCompiled()) << below.ErrorText();
  // 32755 + 11 = 32766 bytes, the largest program accepted; one more letter makes 32767 and is
  // refused.
  EXPECT_EQ(below.Program()->Size(), 32766u);
  EXPECT_TRUE(below.Match(std::string(32755, 'a')));

  CRegExp at(std::string(32756, 'a').c_str(), false);
  EXPECT_FALSE(at.Program()->IsCompiled());
  EXPECT_EQ(at.ErrorCode(), kRegTooBig);
}

TEST(RegExpErrors, DeepRecursionRunsOutCleanly) {
  CRegExp re("(a|b)*c", false);
  // The whole text does fit the pattern, so false comes from the exhausted budget alone. Callers
  // must read the error code to tell this from a real mismatch.
  EXPECT_FALSE(re.Match(std::string(100000, 'a') + "c"));
  EXPECT_EQ(re.ErrorCode(), kRegTooComplex);
  // The budget is per match: the next text matches normally.
  EXPECT_TRUE(re.Match("abac"));
  EXPECT_EQ(re.ErrorCode(), kRegOk);
}

TEST(RegExpErrors, LongCellsWithoutPathologyStayWithinBudget) {
  CRegExp re("a.*b", false);
  // Trying every start and giving back the .* run one letter at a time costs at most 256 * 257 / 2
  // = 32896 tries, which must end as a plain mismatch and not as kRegTooComplex.
  EXPECT_FALSE(re.Match(std::string(256, 'a')));
  EXPECT_EQ(re.ErrorCode(), kRegOk);
  CRegExp alt("(ab|cd)+", false);
  EXPECT_TRUE(alt.Match(std::string(250, 'x') + "abcdab"));
  EXPECT_EQ(alt.GroupStart(0), 250);
}

TEST(RegExpSharing, SharersMatchApartAndCopyBeforeMatching) {
  CRegExp first("(b+)", false);
  CRegExp second;
  second = first;
  EXPECT_EQ(first.Program(), second.Program());
  // The field counts users beyond the first, so two objects on one program give 1.
  EXPECT_EQ(first.Program()->m_nExtraUsers, 1);

  second = second;  // self-assignment changes nothing
  EXPECT_EQ(first.Program()->m_nExtraUsers, 1);

  const std::string a = "abbc", b = "xxb";
  // Matching on a shared program first gives this object a copy of its own. Both programs then
  // have one user, so both counts are 0.
  EXPECT_TRUE(second.Match(b));
  EXPECT_NE(first.Program(), second.Program());
  EXPECT_EQ(first.Program()->m_nExtraUsers, 0);
  EXPECT_EQ(second.Program()->m_nExtraUsers, 0);
  EXPECT_TRUE(first.Match(a));
  // Checked after both matches: (b+) covers 1 to 3 in "abbc" and 2 to 3 in "xxb", so neither match
  // overwrote the other's offsets.
  EXPECT_EQ(Span(first.GroupStart(1), first.GroupEnd(1)), Span(1, 3));
  EXPECT_EQ(Span(second.GroupStart(1), second.GroupEnd(1)), Span(2, 3));

  {
    // The copy constructor shares just as assignment does. When the copy goes out of scope it
    // gives up its share only, and the match after the block shows that the program is still
    // usable.
    CRegExp third(first);
    EXPECT_EQ(first.Program()->m_nExtraUsers, 1);
  }
  EXPECT_EQ(first.Program()->m_nExtraUsers, 0);
  EXPECT_TRUE(first.Match(a));
}

}  // namespace
