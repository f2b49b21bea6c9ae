// The headless sides of the import dialogs: escapes, the example line and
// guessed sub-delimiters, naming conversions and the unknown-value answers.
#include <gtest/gtest.h>

#include "engine/QuickFeature.h"
#include "lexviews/LexImportFormatEdit.h"
#include "lexviews/NamingConversionsEdit.h"
#include "lexviews/UnknownValueAnswer.h"
#include "tests/support/ScriptedUi.h"

TEST(LexImportFormatEdit, EscapeTable) {
  struct Case {
    std::string escaped, text;
    bool ok;
  };
  // The literals are escaped once more for C++: "\\t;" is the three characters \t; and becomes a
  // tab and a semicolon. A lone backslash at the end is dropped and still accepted, while an
  // unknown escape such as \x is refused and leaves what was read before it, here "ab".
  const Case cases[] = {
      {"\\t;", "\t;", true},    {";,", ";,", true},     {"\\\\", "\\", true},  {"a\\sb", "a b", true},
      {"ab\\", "ab", true},     {"ab\\xcd", "ab", false}, {"\\", "", true},     {"\\s\\t\\\\", " \t\\", true},
  };
  for (const Case& c : cases) {
    // A new ScriptedUi for each case, so the messages compared below come from that case alone.
    ScriptedUi ui;
    // Filled beforehand, so that an expected "" proves the output was overwritten and not merely
    // left alone.
    std::string text = "stale";
    EXPECT_EQ(ReadEscapedText(c.escaped, text), c.ok) << c.escaped;
    EXPECT_EQ(text, c.text) << c.escaped;
    EXPECT_EQ(ui.Flashes(), c.ok ? std::vector<std::string>{} : std::vector<std::string>{"Illegal escape sequence"});
  }
  // Shown for editing and read back unchanged; shown in the example line.
  for (const std::string text : {"\t;", "a b", "\\", "CAT: ", ""}) {
    std::string back;
    // EscapedText writes a blank as \s, so the last blank of "CAT: " is spelled out and survives
    // the way back.
    EXPECT_TRUE(ReadEscapedText(EscapedText(text), back));
    EXPECT_EQ(back, text);
  }
  EXPECT_EQ(EscapedText("a b\t\\"), "a\\sb\\t\\\\");
  // The two forms part at the backslash: the escaped form doubles it so that it can be read back,
  // the display form leaves it single.
  EXPECT_EQ(DisplayText("a b\t\\"), "a<SPACE>b<TAB>\\");
}

namespace {

// Gives a format with field 0 first, field 1 second and field 3 embedded. Field 3 names no host
// and still lands inside field 1, as the example lines show. Each delimiter string holds two
// characters, so a test can tell which of them the example uses.
CLexImportFormatEdit EntryAndClass() {
  CLexImportFormatEdit e;
  e.m_fieldTable.m_fields[0].m_nOrder = 0;
  e.m_fieldTable.m_fields[1].m_nOrder = 1;
  e.m_fieldTable.m_fields[3].m_bEmbedded = 1;
  e.m_fieldTable.m_fields[3].m_nOrder = 2;  // embedded fields stay out of the order
  e.m_fieldTable.m_fields[1].m_strLeftDelimiters = "(<";
  e.m_fieldTable.m_fields[1].m_strRightDelimiters = ")>";
  e.m_fieldTable.m_fields[1].m_strSubSeparator = ",;";
  e.PrepareTable();
  return e;
}

}  // namespace

TEST(LexImportFormatEdit, ExampleLines) {
  CLexImportFormatEdit e = EntryAndClass();
  EXPECT_EQ(e.m_fieldTable.m_strSeparators, "\t");
  EXPECT_EQ(e.m_fieldTable.m_nImportable, 6);
  // Only the first character of each delimiter string appears: "(" from "(<", ")" from ")>" and
  // "," from ",;". The embedded field contributes two sample values, NEUTER and PAST, joined by
  // the sub-separator.
  EXPECT_EQ(e.ExampleLine(), "flower<TAB>NOUN(NEUTER,PAST)");

  // Prefixes in display form, quotes, two embedded fields, a frequency
  // before the class, an ignored field, order -1 never shown.
  CLexImportFieldTable& t = e.m_fieldTable;
  // Again the first character counts, so the fields are now joined by <SPACE>. The prefix of field
  // 0 stands outside its quotes, and the blank at the end of "W: " is shown as <SPACE> as well.
  t.m_strSeparators = " ;";
  t.m_fields[0].m_strPrefix = "W: ";
  t.m_fields[0].m_strQuoteChars = "\"";
  t.m_fields[4].m_bEmbedded = 1;
  t.m_fields[4].m_strPrefix = "P=";
  // Fields 1 and 2 now share order 1. The expected line has the class text before 4321, so a tie
  // falls out in field order. The order numbers may also have gaps.
  t.m_fields[2].m_nOrder = 1;
  t.m_fields[7].m_nOrder = 3;
  t.m_fields[5].m_nOrder = -1;
  // The prefix of an embedded field is repeated before each of its samples, which gives P=of and
  // P=from.
  EXPECT_EQ(e.ExampleLine(), "W:<SPACE>\"flower\"<SPACE>NOUN(NEUTER,PAST,P=of,P=from)<SPACE>4321<SPACE>blabla...");

  // A field embedded in another host than the class shows only the
  // host's delimiters.
  CLexImportFormatEdit other;
  other.PrepareTable();
  other.m_fieldTable.m_fields[0].m_nOrder = 0;
  other.m_fieldTable.m_fields[5].m_bEmbedded = 1;
  // Names the host outright, unlike fields 3 and 4 above. The brackets of field 0 then appear with
  // nothing between them.
  other.m_fieldTable.m_fields[5].m_nHostField = 0;
  other.m_fieldTable.m_fields[0].m_strLeftDelimiters = "[";
  other.m_fieldTable.m_fields[0].m_strRightDelimiters = "]";
  EXPECT_EQ(other.ExampleLine(), "flower[]");
  // With no table prepared and no order set there is nothing to show, and the call still has to
  // return an empty text.
  EXPECT_EQ(CLexImportFormatEdit().ExampleLine(), "");
}

TEST(LexImportFormatEdit, MissingSubDelimitersAreGuessed) {
  ScriptedUi ui;
  CLexImportFormatEdit e;
  e.PrepareTable();
  e.m_fieldTable.m_fields[0].m_nOrder = 0;
  e.m_fieldTable.m_fields[1].m_nOrder = 1;
  // Nothing is embedded yet, so no sub-delimiter is needed: the call changes nothing and posts
  // nothing, which the exact message list below confirms.
  EXPECT_FALSE(e.GuessSubDelimiters());
  e.m_fieldTable.m_fields[3].m_bEmbedded = 1;
  // Embedding field 3 makes all three strings of its host necessary. They are filled in one call,
  // and a single message names everything that was lacking.
  EXPECT_TRUE(e.GuessSubDelimiters());
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{
                              "Left SubDelimiter, Right SubDelimiter, Sub Separator lacking: Corrected by guess."}));
  const CLexImportField& cls = e.m_fieldTable.m_fields[1];
  // Joining the three strings checks them at once: "(" and ")" as delimiters and "," as separator.
  EXPECT_EQ(cls.m_strLeftDelimiters + cls.m_strRightDelimiters + cls.m_strSubSeparator, "(),");
  EXPECT_EQ(e.ExampleLine(), "flower<TAB>NOUN(NEUTER,PAST)");
  // The guessed strings now count as present, so a second call finds nothing to correct.
  EXPECT_FALSE(e.GuessSubDelimiters());
}

TEST(NamingConversionsEdit, AddAndDelete) {
  ScriptedUi ui;
  CNamingConversionsEdit e;
  // Each refused call in this run posts one message and each accepted one none, so the list below
  // must match the refusals in call order: empty from-name, from-name in use, empty to-name, no
  // row.
  EXPECT_FALSE(e.Add("", "Adj"));
  EXPECT_TRUE(e.Add("ADJEC", "Adj"));
  // The from-name alone decides: ADJEC is refused although its target differs from the one in the
  // first rule.
  EXPECT_FALSE(e.Add("ADJEC", "Noun"));
  EXPECT_TRUE(e.Add("adjec", "Adj"));  // case sensitive
  EXPECT_FALSE(e.Add("N", ""));
  EXPECT_FALSE(e.Delete(-1));
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"From what???", "From-name ADJEC already in conversion rule!",
                                                    "To what???", "No rule selected to delete!"}));
  // An ASSERT, because RowText(1) below needs the second row to exist.
  ASSERT_EQ(e.m_conversions.GetCount(), 2);
  EXPECT_EQ(e.RowText(1), "adjec -> Adj");
  EXPECT_TRUE(e.m_bChanged);
  // Reset by hand, so that the next check sees the flag set by Delete and not the one left by Add.
  e.m_bChanged = false;
  // The rows close up after a deletion: the former row 1 is read at index 0 below.
  EXPECT_TRUE(e.Delete(0));
  EXPECT_TRUE(e.m_bChanged);
  EXPECT_EQ(e.RowText(0), "adjec -> Adj");
}

namespace {

// A set with Number (sg, pl), Proper (False, True), Case (3 values) and
// Mood (2 values, combinable).
CQuickFeatureSet Features() {
  CQuickFeatureSet set;
  auto add = [&set](const char* name, std::vector<const char*> values, bool combinable) {
    set.AddFeature(name);
    // Fetched again by index for each new feature, as the last one in the set, and not kept across
    // calls of AddFeature.
    CQuickFeature& f = set.GetFeature(set.GetFeatureCount() - 1);
    for (const char* v : values) f.AddValue(v);
    f.m_bCombinable = combinable;
  };
  add("Number", {"sg", "pl"}, false);
  add("Proper", {"False", "True"}, false);
  add("Case", {"nom", "acc", "dat"}, false);
  add("Mood", {"ind", "sub"}, true);
  return set;
}

// Each call builds its own feature set, so an answer that adds a feature or value can't reach
// another case. The ignored list stays with the caller, who has to keep it alive as long as the
// data.
UnknownFeatureValueDialogData Data(const std::string& value, std::vector<std::string>* ignored = nullptr) {
  UnknownFeatureValueDialogData d;
  d.m_quickFeatures = Features();
  d.m_strFoundValue = value;
  d.m_strImportLine = "flower\tNOUN(" + value + ")";
  d.m_pIgnoredValues = ignored;
  return d;
}

}  // namespace

TEST(UnknownValueAnswer, IgnoreAnswersAndTheFirstRunDefault) {
  ScriptedUi ui;
  std::vector<std::string> ignored;
  // Two answers in turn work on this same data, because the point is what the first leaves behind
  // for the second.
  UnknownFeatureValueDialogData d = Data("xyz", &ignored);
  {
    CUnknownValueAnswer a(d);
    // The first Load on this data preselects "ignore once" and sets m_bInitialised in the data,
    // not in the answer object. That is how a later answer object on the same data knows that it
    // isn't the first.
    a.Load();
    EXPECT_EQ(a.m_nAnswer, kAnswerIgnoreOnce);
    EXPECT_TRUE(d.m_bInitialised);
    // The arguments are the chosen feature, the typed feature name and the combinable box. An
    // ignore answer needs none of them, so -1 and "" are accepted.
    EXPECT_TRUE(a.Accept(-1, "", false));
    EXPECT_TRUE(d.m_bIgnore);
    EXPECT_EQ(d.m_strFoundValue, "");
    EXPECT_TRUE(ignored.empty());
  }
  // The accepted ignore left the found value empty, so it has to be filled in again before the
  // next answer.
  d.m_strFoundValue = "xyz";
  d.m_bIgnore = false;
  CUnknownValueAnswer again(d);
  again.Load();  // a later run: no answer yet
  EXPECT_EQ(again.m_nAnswer, kAnswerNone);
  EXPECT_FALSE(again.Accept(-1, "", false));
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Make a choice!"});
  again.ChooseAnswer(kAnswerIgnoreAlways);
  EXPECT_TRUE(again.Accept(-1, "", false));
  EXPECT_TRUE(d.m_bIgnore);
  // Only "ignore always" writes to the caller's list: it was still empty after "ignore once".
  EXPECT_EQ(ignored, std::vector<std::string>{"xyz"});
  EXPECT_EQ(d.m_nFeature, -1);
}

TEST(UnknownValueAnswer, BinaryAnswers) {
  // For a refused answer the feature stays -1 and the count stays 4. A count of 5 marks the case
  // in which a feature is created.
  struct Case {
    std::string value;
    bool accepted;
    int32_t feature, featureCount;
    std::string box;
  };
  // A binary answer takes the found value as a feature name. Proper has just False and True and is
  // reused, Mood fails because it is combinable, Case because it has three values, and Plural
  // doesn't exist yet and is added at index 4.
  const Case cases[] = {
      {"Proper", true, 1, 4, ""},
      {"Mood", false, -1, 4, "It does have values (true or false) that are COMBINABLE (which they shouldn't)."},
      {"Case", false, -1, 4, "It doesn't have binary values (true or false)."},
      {"Plural", true, 4, 5, ""},
  };
  for (const Case& c : cases) {
    ScriptedUi ui;
    if (!c.box.empty()) ui.ExpectBox(c.box);
    UnknownFeatureValueDialogData d = Data(c.value);
    CUnknownValueAnswer a(d);
    a.Load();
    a.ChooseAnswer(kAnswerBinary);
    EXPECT_EQ(a.Accept(-1, "", false), c.accepted) << c.value;
    EXPECT_FALSE(d.m_bIgnore);
    EXPECT_EQ(d.m_nFeature, c.feature) << c.value;
    EXPECT_EQ(d.m_quickFeatures.GetFeatureCount(), c.featureCount) << c.value;
    if (c.accepted) {
      // The value is the index of True, since a binary feature lists False at 0 and True at 1.
      EXPECT_EQ(d.m_nValue, 1);
    }
    EXPECT_EQ(d.m_bFeatureAdded, c.featureCount == 5) << c.value;
    if (!c.box.empty()) {
      ASSERT_EQ(ui.Shown_().size(), 1u);
      EXPECT_EQ(ui.Shown_()[0].caption, "Problem: Incompatible with already existing Quick Feature with the same name");
    }
  }
  UnknownFeatureValueDialogData d = Data("Plural");
  CUnknownValueAnswer a(d);
  // Load is not called here: ChooseAnswer is enough to make the answer valid.
  a.ChooseAnswer(kAnswerBinary);
  ASSERT_TRUE(a.Accept(-1, "", false));
  const CQuickFeature& added = d.m_quickFeatures.GetFeature(4);
  EXPECT_EQ(added.m_strName, "Plural");
  ASSERT_EQ(added.GetValueCount(), 2);
  EXPECT_EQ(added.GetValue(0).m_strName, "False");
  EXPECT_EQ(added.GetValue(1).m_strName, "True");
  EXPECT_FALSE(added.m_bCombinable);
}

TEST(UnknownValueAnswer, SisterValuesAndOneAddedFeature) {
  ScriptedUi ui;
  {
    // An existing feature takes the value; its combinable flag follows the box.
    UnknownFeatureValueDialogData d = Data("loc");
    CUnknownValueAnswer a(d);
    a.ChooseAnswer(kAnswerSisterValue);
    EXPECT_TRUE(a.m_bSisterValue);
    // Mood is combinable already, so its box is locked, while Case isn't yet and may still be
    // switched on.
    EXPECT_FALSE(a.CanChangeCombinable(3));
    EXPECT_TRUE(a.CanChangeCombinable(2));
    ASSERT_TRUE(a.Accept(2, "Case", true));
    EXPECT_EQ(d.m_nFeature, 2);
    // The found value "loc" goes behind nom, acc and dat, hence index 3.
    EXPECT_EQ(d.m_nValue, 3);
    EXPECT_TRUE(d.m_quickFeatures.GetFeature(2).m_bCombinable);
    EXPECT_FALSE(d.m_bFeatureAdded);
  }
  UnknownFeatureValueDialogData d = Data("trans");
  CUnknownValueAnswer a(d);
  a.ChooseAnswer(kAnswerSisterValue);
  // Each refused step from here to the typed name posts one message, in the order of the list
  // below. After "Valency" is added, every further name or choice is turned down and the added
  // feature at index 4 stays the only one possible.
  EXPECT_EQ(a.AddFeature(""), -1);
  EXPECT_EQ(a.AddFeature("Case"), -1);
  EXPECT_EQ(a.AddFeature("Valency"), 4);
  EXPECT_EQ(a.AddFeature("Other"), -1);
  EXPECT_EQ(a.ChooseFeature(0), 4);  // only the added one
  EXPECT_TRUE(a.CanChangeCombinable(4));
  EXPECT_FALSE(a.Accept(-1, "Typed", false));  // a second feature by typing
  EXPECT_EQ(ui.Flashes(),
            (std::vector<std::string>{
                "No Feature chosen or filled out!", "Feature Case exists already",
                "Only one Feature can be added. Click Retry if you mistyped!",
                "You can't select another Feature than the one you added. If this is a problem, click Retry.",
                "Only one Feature can be added. This box is reset. Retry ..."}));
  // Accepting the added feature must not create it again: the count stays 5, and "trans" becomes
  // its first value at index 0.
  ASSERT_TRUE(a.Accept(4, "Valency", false));
  EXPECT_EQ(d.m_quickFeatures.GetFeatureCount(), 5);
  EXPECT_EQ(d.m_quickFeatures.GetFeature(4).GetValue(0).m_strName, "trans");
  EXPECT_EQ(d.m_nValue, 0);
  EXPECT_TRUE(d.m_bFeatureAdded);

  // A typed name adds the feature on OK.
  UnknownFeatureValueDialogData typed = Data("intr");
  CUnknownValueAnswer t(typed);
  t.ChooseAnswer(kAnswerSisterValue);
  // No AddFeature call came before, so Accept itself creates the feature from the typed name and
  // takes over the combinable box.
  ASSERT_TRUE(t.Accept(-1, "Valency", true));
  EXPECT_EQ(typed.m_nFeature, 4);
  EXPECT_TRUE(typed.m_quickFeatures.GetFeature(4).m_bCombinable);
}
