/*
 * Checks how an import recipe, meaning a table of 64 field slots plus naming conversions, is
 * stored and loaded, and how a table is guessed from a sample text. The byte-level tests pass
 * recipes through an in-memory archive with Stored and Load, while the file tests use
 * SaveRecipeFile and LoadRecipeFile in a temporary folder and look at the result code. Quote
 * characters and default tags are not part of the stored form, so several tests treat them apart.
 * The guess tests write small texts and use a scripted user interface to see what is asked or
 * flashed.
 */
#include "lexicon/LexImportRecipe.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/FileIO.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

// Names of the first eight slots; the other 56 are empty. They are written into recipe files, so
// their exact spelling is part of the byte layout checked below.
const char* const kNames[8] = {"Entry",   "(Word/Morpheme)Class",  "Entry (Absolute) Frequency", "(Word/Morpheme)Class Frequency",
                               "Feature", "Associated Preposition", "Pronounciation",             "Translation"};

std::vector<uint8_t> Stored(CLexImportRecipe& recipe) {
  CArchive ar;
  recipe.StoreFile(ar);
  return ar.TakeBytes();
}

// Lets an archive exception through, which fails the calling test. LoadRecipeFile instead turns
// such failures into a result code.
void Load(const std::vector<uint8_t>& bytes, CLexImportRecipe& recipe) {
  CArchive ar(bytes);
  recipe.LoadFile(ar);
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(LexImportRecipe, NewRecipeDefaults) {
  CLexImportRecipe recipe;
  const CLexImportFieldTable& t = recipe.m_table;
  EXPECT_EQ(t.m_fields.size(), 64u);
  EXPECT_EQ(t.m_nImportable, 8);
  EXPECT_TRUE(t.m_strSeparators.empty());
  // An empty separator string stays empty in the table and only acts as a tab, so "not set" can
  // still be told from a chosen tab.
  EXPECT_EQ(t.EffectiveSeparators(), "\t");
  for (int s = 0; s < 64; ++s) {
    const CLexImportField& f = t.m_fields[static_cast<size_t>(s)];
    EXPECT_EQ(f.m_nOrder, -1);
    EXPECT_EQ(f.m_nHostField, 1);
    EXPECT_EQ(f.m_strName, s < 8 ? kNames[s] : "") << s;
  }
  EXPECT_EQ(t.m_fields[0].m_strDefaultTag, "\"ENTRY:\"");
  // The quotes belong to the tag: six characters of ENTRY: and two quotes make 8.
  EXPECT_EQ(t.m_fields[0].m_strDefaultTag.size(), 8u);
  EXPECT_EQ(t.m_fields[3].m_strDefaultTag, "\"CLASSFREQ:\"");
  EXPECT_EQ(t.m_fields[7].m_strDefaultTag, "\"TRANS:\"");
  EXPECT_EQ(recipe.m_conversions.GetCount(), 0);
}

TEST(LexImportRecipe, GoldenBytesOfTheDefaultRecipe) {
  ByteBuilder expected;
  expected.ClassRecord("CLexImportRecipe", 0x0100).I32(256);
  expected.I32(256).Str("").I32(8);
  for (int s = 0; s < 64; ++s) {
    // A slot record in its current version, 257: reserved, fixed column, order, prefix and name.
    // The embedding part on the next line is what version 256 lacks.
    expected.I32(257).I32(0).I32(0).I32(-1).Str("").Str(s < 8 ? kNames[s] : "");
    expected.I32(0).I32(1).Str("").Str("").Str("");
  }
  expected.I32(256).I32(0);
  CLexImportRecipe recipe;
  const std::vector<uint8_t> bytes = Stored(recipe);
  // 22 bytes of class record, 4 of recipe version, 9 of table head, 64 slots of 29 bytes plus 135
  // for the eight names, and 8 for the empty conversion list: 22 + 4 + 9 + 1991 + 8 = 2034. An
  // empty string takes one length byte.
  EXPECT_EQ(bytes.size(), 2034u);
  EXPECT_EQ(bytes, expected.bytes());
}

TEST(LexImportRecipe, RoundTripRestoresEverySlotAndThePairs) {
  CLexImportRecipe recipe;
  CLexImportFieldTable& t = recipe.m_table;
  t.m_strSeparators = ";\t";
  t.m_nImportable = 6;
  for (int s = 0; s < 64; ++s) {
    CLexImportField& f = t.m_fields[static_cast<size_t>(s)];
    // The three flags use different divisors so that a mix-up shows: slot 2 is only reserved, slot
    // 3 only fixed, slot 5 only embedded.
    f.m_bReserved = s % 2 == 0;
    f.m_bFixedColumn = s % 3 == 0;
    // Runs from -5 to 58, so negative orders are covered too.
    f.m_nOrder = s - 5;
    f.m_strPrefix = "P" + std::to_string(s) + ":";
    f.m_strName = "name " + std::to_string(s);
    f.m_bEmbedded = s % 5 == 0;
    f.m_nHostField = s;
    f.m_strLeftDelimiters = "(" + std::to_string(s);
    f.m_strRightDelimiters = ")";
    f.m_strSubSeparator = ",/";
    f.m_strQuoteChars = "\"'";
  }
  recipe.m_conversions.Add({"ADJEC", "Adj"});
  recipe.m_conversions.Add({"NOUN", "N"});
  recipe.m_conversions.Add({"", "empty from"});

  const std::vector<uint8_t> bytes = Stored(recipe);
  CLexImportRecipe loaded;
  Load(bytes, loaded);
  for (int s = 0; s < 64; ++s) {
    CLexImportField expected = t.m_fields[static_cast<size_t>(s)];
    expected.m_strQuoteChars.clear();  // not in the file
    // Tags are not stored either, so the loaded one is taken over here and the comparison cannot
    // fail on it. Slot 1's tag is checked separately below.
    expected.m_strDefaultTag = loaded.m_table.m_fields[static_cast<size_t>(s)].m_strDefaultTag;
    EXPECT_EQ(loaded.m_table.m_fields[static_cast<size_t>(s)], expected) << s;
  }
  EXPECT_EQ(loaded.m_table.m_strSeparators, ";\t");
  EXPECT_EQ(loaded.m_table.m_nImportable, 6);
  EXPECT_EQ(loaded.m_conversions, recipe.m_conversions);
  // Default tags stay those of the recipe loaded into.
  EXPECT_EQ(loaded.m_table.m_fields[1].m_strDefaultTag, "\"CAT:\"");
  // Storing again gives the same bytes.
  EXPECT_EQ(Stored(loaded), bytes);
}

TEST(LexImportRecipe, Version256FieldRecordsLoadWithDefaults) {
  ByteBuilder file;
  file.ClassRecord("CLexImportRecipe", 0x0100).I32(256).I32(256).Str(",").I32(8);
  // The 7 stands in the reserved field and must load as plain true. The record ends after the
  // name, with no embedding data.
  for (int s = 0; s < 64; ++s) file.I32(256).I32(7).I32(1).I32(s).Str("X:").Str("old");
  file.I32(256).I32(1).Str("a").Str("b");
  CLexImportRecipe recipe;
  // Set beforehand to show that loading an old record resets the embedding fields instead of
  // leaving what the recipe held.
  recipe.m_table.m_fields[1].m_bEmbedded = 1;
  recipe.m_table.m_fields[1].m_nHostField = 4;
  recipe.m_table.m_fields[1].m_strLeftDelimiters = "(";
  Load(file, recipe);
  for (const CLexImportField& f : recipe.m_table.m_fields) {
    EXPECT_TRUE(f.m_bReserved);
    EXPECT_EQ(f.m_bFixedColumn, 1);
    EXPECT_EQ(f.m_strPrefix, "X:");
    EXPECT_EQ(f.m_bEmbedded, 0);
    EXPECT_EQ(f.m_nHostField, 1);
    EXPECT_TRUE(f.m_strLeftDelimiters.empty() && f.m_strRightDelimiters.empty() && f.m_strSubSeparator.empty());
  }
  EXPECT_EQ(recipe.m_table.m_fields[9].m_nOrder, 9);
  ASSERT_EQ(recipe.m_conversions.GetCount(), 1);
  // The extra parentheses keep the macro from splitting the braces at their comma.
  EXPECT_EQ(recipe.m_conversions.m_conversions[0], (CNamingConversion{"a", "b"}));
}

TEST(LexImportRecipe, CopyTakesQuotesAndTagsTheFileDoesNotHold) {
  CLexImportFieldTable a;
  a.m_fields[2].m_strQuoteChars = "'";
  a.m_fields[2].m_strDefaultTag = "tag";
  a.m_strSeparators = ";";
  CLexImportFieldTable b;
  // A copy in memory must carry the quotes and tags itself, since a detour through the stored
  // bytes would lose them.
  b.Copy(a);
  EXPECT_EQ(b, a);
}

TEST(LexImportRecipe, DamagedOrForeignFilesFailAndLeaveTheRecipe) {
  TempDir dir;
  CLexImportRecipe good;
  good.m_table.m_strSeparators = ";";
  const std::vector<uint8_t> bytes = Stored(good);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // The whole file has 2035 bytes, one more than the default recipe for the ";", so 900 cuts it
  // inside the slot records.
  cases.push_back({"truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 900)});
  // This class name belongs to another type, while the next case uses a name that is not known at
  // all. Both must be refused.
  cases.push_back({"foreign class", ByteBuilder().ClassRecord("CQuickFeatureSet", 0x0100).I32(256).bytes()});
  cases.push_back({"unknown class", ByteBuilder().ClassRecord("CNoSuchThing", 0x0100).I32(256).bytes()});
  std::vector<uint8_t> huge = bytes;
  // The conversion count (the last int32) claims a billion pairs.
  huge[huge.size() - 1] = 0x40;
  cases.push_back({"huge count", huge});
  cases.push_back({"empty", {}});

  for (const Case& c : cases) {
    const auto path = dir / "bad.irp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                static_cast<std::streamsize>(c.bytes.size()));
    CLexImportRecipe recipe;
    // Makes the table differ from a new one, so a failed load that resets the recipe to defaults
    // is noticed as well.
    recipe.m_table.m_fields[0].m_strQuoteChars = "'";
    const CLexImportFieldTable before = recipe.m_table;
    EXPECT_EQ(LoadRecipeFile(path.string(), recipe), RecipeFileResult::damaged) << c.name;
    EXPECT_EQ(recipe.m_table, before) << c.name;
  }
  EXPECT_EQ(LoadRecipeFile((dir / "missing.irp").string(), good), RecipeFileResult::cannotOpen);
}

TEST(LexImportRecipe, FilesSaveAndLoad) {
  TempDir dir;
  CLexImportRecipe recipe;
  recipe.m_table.m_strSeparators = ";";
  recipe.m_table.m_fields[1].m_strPrefix = "CAT:";
  recipe.m_table.m_fields[1].m_strQuoteChars = "\"";
  recipe.m_conversions.Add({"NOUN", "N"});
  const std::string path = (dir / "r.irp").string();
  ASSERT_EQ(SaveRecipeFile(path, recipe), RecipeFileResult::ok);
  CLexImportRecipe loaded;
  ASSERT_EQ(LoadRecipeFile(path, loaded), RecipeFileResult::ok);
  EXPECT_EQ(loaded.m_table.m_fields[1].m_strPrefix, "CAT:");
  // The quote character set before saving is gone, because the file has no place for it.
  EXPECT_TRUE(loaded.m_table.m_fields[1].m_strQuoteChars.empty());
  EXPECT_EQ(loaded.m_conversions, recipe.m_conversions);
  // A folder that does not exist cannot take the file.
  EXPECT_EQ(SaveRecipeFile((dir / "no" / "r.irp").string(), recipe), RecipeFileResult::cannotOpen);
}

// --- The layout guess ---

TEST(GuessImportLayout, TabFileWithEqualFieldsAndLabels) {
  TempDir dir;
  const auto path = dir / "tab.txt";
  // Mixes both kinds of line end and has an empty line, none of which may disturb the guess. The
  // three filled lines have four fields each.
  WriteText(path, "dog\tCAT:N\tFREQ:12\tGLOSS:hund\r\n\ncat\tCAT:N\tFREQ:7\tGLOSS:katt\nrun\tCAT:V\tFREQ:3\tGLOSS:spring\n");
  ScriptedUi ui;
  CLexImportFieldTable t;
  ASSERT_TRUE(GuessImportLayout(path.string(), t));
  EXPECT_EQ(t.m_strSeparators, "\t");
  EXPECT_EQ(t.m_fields[1].m_strPrefix, "CAT:");
  EXPECT_EQ(t.m_fields[1].m_bFixedColumn, 0);
  EXPECT_EQ(t.m_fields[1].m_nOrder, 1);
  EXPECT_EQ(t.m_fields[2].m_strPrefix, "FREQ:");
  EXPECT_EQ(t.m_fields[2].m_nOrder, 1);
  // Slots for which no label was found are placed by column, while the labelled slot 1 is not.
  for (int s : {0, 3, 4, 5}) EXPECT_EQ(t.m_fields[static_cast<size_t>(s)].m_bFixedColumn, 1) << s;
  EXPECT_EQ(t.m_fields[6].m_strPrefix, "GLOSS:");
  EXPECT_EQ(t.m_fields[6].m_nOrder, 0);
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST(GuessImportLayout, SeparatorsByMajorityAndQuotes) {
  TempDir dir;
  struct Case {
    const char* text;
    const char* separators;
  };
  // The first text has ";" on four lines and "," on one. The second has "," on two of three lines.
  // The third has two, two and one "|", so the field count need not be equal.
  const Case cases[] = {
      {"a;b;c\nd;e\nf,g;h\ni;j\n", ";"},
      {"a,b\nc,d\ne f\n", ","},
      {"a|b|c\nd|e|f\ng|h\n", "|"},
  };
  for (const Case& c : cases) {
    const auto path = dir / "s.txt";
    WriteText(path, c.text);
    CLexImportFieldTable t;
    ASSERT_TRUE(GuessImportLayout(path.string(), t)) << c.text;
    EXPECT_EQ(t.m_strSeparators, c.separators) << c.text;
  }
  // A quoted label: the closing quote is the quote character.
  const auto path = dir / "q.txt";
  // The quote stands between label and value, so it must end up as the quote character and not in
  // the prefix "WORD:".
  WriteText(path, "WORD:\"dog\";cl:\"N\"\nWORD:\"cat\";cl:\"N\"\n");
  CLexImportFieldTable t;
  ASSERT_TRUE(GuessImportLayout(path.string(), t));
  EXPECT_EQ(t.m_fields[0].m_strPrefix, "WORD:");
  EXPECT_EQ(t.m_fields[0].m_strQuoteChars, "\"");
  EXPECT_EQ(t.m_fields[1].m_strPrefix, "cl:");
}

TEST(GuessImportLayout, NoSeparatorFailsAndPresetSeparatorsMayStay) {
  TempDir dir;
  const auto plain = dir / "plain.txt";
  WriteText(plain, "dog\ncat\nhorse\n");
  {
    // Each block has its own scripted interface, so messages from one case do not count in the
    // next.
    ScriptedUi ui;
    CLexImportFieldTable t;
    t.m_strSeparators = "";
    EXPECT_FALSE(GuessImportLayout(plain.string(), t));
    EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Can't guess separator(s)"});
    EXPECT_TRUE(t.m_strSeparators.empty());
  }
  {
    ScriptedUi ui;
    // "#" does not occur in the text. The preset is kept only because the user confirms it, and
    // the guess then counts as successful.
    ui.ExpectBox("Should I assume the Separator(s) [#] is/are correct?", IDYES);
    CLexImportFieldTable t;
    t.m_strSeparators = "#";
    EXPECT_TRUE(GuessImportLayout(plain.string(), t));
    EXPECT_EQ(t.m_strSeparators, "#");
  }
  {
    ScriptedUi ui;
    ui.Answer("y");
    CLexImportFieldTable t;
    EXPECT_FALSE(GuessImportLayout((dir / "missing.txt").string(), t));
    // A file that cannot be opened raises one question, and the guess fails although it is
    // answered.
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_NE(ui.Questions()[0].find("Error opening"), std::string::npos);
  }
}
