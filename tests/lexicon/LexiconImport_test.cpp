// The recipe-driven import of entry lists.
#include <gtest/gtest.h>

#include "engine/QuickFeature.h"
#include "lexicon/DecodedQFeat.h"
#include "lexicon/LexImportRecipe.h"
#include "lexicon/LexiconDoc.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/lexicon/ImportSupport.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

using namespace sxtest;

namespace {

// Import() expects this box before any other and answers No, which makes the import take its table
// from the scripted dialogs. Tests that load a saved recipe answer Yes themselves and call
// ImportAsciiEntryList directly.
constexpr const char* kRecipeQuestion = "Do you want to input according to an already existing recipe?";
constexpr const char* kSaveQuestion = "Do you want to save the input Recipe for future use?";

// Each test imports a small text file into `doc` and looks at the readings returned in `entries`.
// The user's part is scripted: `ui` holds the expected boxes and answers, `dialogs` the recipe
// table and what the recipe dialogs return.
class LexiconImport : public ::testing::Test {
 protected:
  // The lexicon starts with the reserved classes O, Begin and End as numbers 0 to 2, so N is class
  // 3. Its one feature is Number with the values sg (0) and pl (1).
  LexiconImport() {
    auto classes = std::make_unique<CClassNameList>();
    classes->ResetToReserved();
    classes->Add("N");
    doc.SetOwnClassList(std::move(classes));
    auto set = std::make_unique<CQuickFeatureSet>();
    set->AddFeature("Number");
    set->GetFeature(0).AddValue("sg");
    set->GetFeature(0).AddValue("pl");
    // One mask per class number, one bit per feature. Only N (index 3) has bit 0 set, so Number is
    // relevant to N and to none of the reserved classes.
    set->m_classMasks = {0, 0, 0, 1};
    doc.SetOwnQuickFeatureSet(std::move(set));
    // Column 0 is the word, 1 the class, 2 the frequency: "dog;N;12" is read as dog with class N
    // and frequency 12.
    dialogs.table = FixedColumns(";", {0, 1, 2});
  }

  // Imports `text` by the table of the dialogs; the recipe question is
  // answered No, then the boxes of `then` are expected.
  bool Import(const std::string& text, int mode = kMergeClearAndAdd,
              std::vector<std::pair<std::string, int>> then = {}) {
    // The same file is written anew for every call, so one test can import several texts in turn.
    WriteFile(path, text);
    ui.ExpectBox(kRecipeQuestion, IDNO);
    for (const auto& [box, answer] : then) ui.ExpectBox(box, answer);
    // Emptied first, so that after a stopped import the array can't still show the readings of an
    // earlier call.
    entries.clear();
    return doc.ImportAsciiEntryList(kImportAsciiWordList, mode, path.string(), entries);
  }

  // One string per imported entry, as word/frequency and then the classes, for example "dog/12 N".
  // A frequency that was not given shows as -1.
  std::vector<std::string> Described() const {
    std::vector<std::string> out;
    for (const CLexEntry& e : entries) out.push_back(Describe(doc, e));
    return out;
  }

  // The feature values of an imported reading, by name.
  std::vector<std::string> Values(const CLexAlternative& a) const {
    const CQuickFeatureSet& set = *doc.GetQuickFeatureSet();
    CDecodedQFeatList decoded;
    // The bits can't be read without the class, since the class mask decides which features they
    // are decoded for.
    DecodeQFeatBits(set, a.m_nClass, static_cast<uint32_t>(a.m_nQFeatBits), decoded);
    std::vector<std::string> out;
    for (const CDecodedQFeat& f : decoded.m_features)
      for (int32_t v : f.m_values) out.push_back(set.GetFeature(f.m_nFeature).m_strName + "=" + set.GetFeature(f.m_nFeature).GetValue(v).m_strName);
    // Sorted by name, so expectations don't depend on the order in which features and values are
    // decoded.
    std::sort(out.begin(), out.end());
    return out;
  }

  // A snapshot of everything Serialize writes. Comparing it before and after a failed import also
  // catches leftovers outside the entry list, such as a class or an origin that was added and not
  // taken back.
  std::vector<uint8_t> StoredLexicon() {
    CArchive ar;
    doc.Serialize(ar);
    return ar.TakeBytes();
  }

  ScriptedUi ui;
  ScriptedImportDialogs dialogs;
  TempDir dir;
  // Members are initialised in the order of their declaration, so `dir` has to stay above `path`.
  std::filesystem::path path = dir / "list.txt";
  CSynLexDoc doc;
  std::vector<CLexEntry> entries;
};

}  // namespace

TEST_F(LexiconImport, LineTable) {
  struct Case {
    const char* name;
    // Changes or replaces the default three-column table for one case; null keeps the default.
    std::function<void(CLexImportFieldTable&)> layout;
    const char* text;
    std::vector<std::string> expected;
  };
  // A frequency is read up to its first character that is no digit, so "12ab" gives 12, while
  // "x12" stops the import, as a later test shows. Fields after the last fixed column go on as
  // classes: with columns {0, 1}, "dog;N;V" gives one entry with two classes.
  const Case cases[] = {
      {"columns", nullptr, "dog;N;12\r\ncat;V;3\n", {"dog/12 N", "cat/3 V"}},
      {"quoted separator",
       [](CLexImportFieldTable& t) { t.m_fields[0].m_strQuoteChars = "\""; },
       "\"a;b\";N;4\n",
       {"a;b/4 N"}},
      {"two classes", [](CLexImportFieldTable& t) { t = FixedColumns(";", {0, 1}); }, "dog;N;V\n", {"dog/-1 N V"}},
      {"class-only line carries word and frequency", nullptr, "dog;N;5\n;V\n", {"dog/5 N", "dog/5 V"}},
      {"no class, no entry", nullptr, "cat\ndog;N\n", {"dog/-1 N"}},
      {"digits then letters", nullptr, "dog;N;12ab\n", {"dog/12 N"}},
      {"only empty lines", nullptr, "\n\r\n\n", {}},
      {"prefixes in any order",
       [](CLexImportFieldTable& t) {
         // No field has a fixed column here, so the prefix alone tells what a field is, and the
         // prefix itself is cut off: "FREQ:9" gives 9.
         t = CLexImportFieldTable();
         t.m_strSeparators = "\t";
         t.m_fields[0].m_strPrefix = "W:";
         t.m_fields[1].m_strPrefix = "CAT:";
         t.m_fields[2].m_strPrefix = "FREQ:";
       },
       "FREQ:9\tCAT:N\tW:dog\n",
       {"dog/9 N"}},
      {"order continues the hierarchy",
       [](CLexImportFieldTable& t) {
         // The word is found by its prefix and has order 0. The next field, "N", has no prefix and
         // is taken as the field of order 1, the class.
         t = CLexImportFieldTable();
         t.m_strSeparators = " ";
         t.m_fields[0].m_strPrefix = "W:";
         t.m_fields[0].m_nOrder = 0;
         t.m_fields[1].m_nOrder = 1;
       },
       "W:dog N\n",
       {"dog/-1 N"}},
      {"ignored column", [](CLexImportFieldTable& t) { t = FixedColumns(";", {0, 7, 1}); }, "dog;junk;N\n",
       {"dog/-1 N"}},
  };
  for (const Case& c : cases) {
    // Copying a new document over `doc` drops what the case before added, such as the class V
    // learned from "cat;V;3".
    CSynLexDoc fresh;
    doc.CopyFrom(fresh);
    // Layouts edit this table in place. Without the reset, the quote character of one case would
    // still be set in the next.
    dialogs.table = FixedColumns(";", {0, 1, 2});
    if (c.layout) c.layout(dialogs.table);
    // A list without any entry still counts as a completed import and returns true, but it brings
    // one more box, which has to be in the script.
    const bool made = !c.expected.empty();
    ASSERT_TRUE(made ? Import(c.text) : Import(c.text, kMergeClearAndAdd, {{"No entry imported", IDOK}})) << c.name;
    EXPECT_EQ(Described(), c.expected) << c.name;
    ui.Clear();
  }
}

// The last class of a line gets 2/3 of the weight, the one before it 2/3 of the rest, and the
// first whatever remains. For N;V;A that is A 2/3, V 2/9 and N 1/9, which add up to 1.
TEST_F(LexiconImport, ClassWeightsFromTheLast) {
  dialogs.table = FixedColumns(";", {0, 1});
  ASSERT_TRUE(Import("dog;N;V\ncat;N;V;A\nbee;N\n"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FLOAT_EQ(entries[0].GetAlternative(0).m_fProbability, 1.0f / 3);
  EXPECT_FLOAT_EQ(entries[0].GetAlternative(1).m_fProbability, 2.0f / 3);
  EXPECT_FLOAT_EQ(entries[1].GetAlternative(0).m_fProbability, 1.0f / 9);
  EXPECT_FLOAT_EQ(entries[1].GetAlternative(1).m_fProbability, 2.0f / 9);
  EXPECT_FLOAT_EQ(entries[1].GetAlternative(2).m_fProbability, 2.0f / 3);
  // With one class there is nothing to share out, so its weight is exactly 1 and needs no
  // tolerance.
  EXPECT_EQ(entries[2].GetAlternative(0).m_fProbability, 1.0f);
  EXPECT_EQ(ui.StatusTexts().front(), "Importing line -25 to 0");
  // The new classes joined the lexicon's own list after the known ones.
  EXPECT_EQ(doc.GetOwnedClassList()->m_names, (std::vector<std::string>{"O", "Begin", "End", "N", "V", "A"}));
  // The masks grow along with the class list. V and A get 0, meaning that no feature is relevant
  // to them yet.
  EXPECT_EQ(doc.GetQuickFeatureSet()->m_classMasks, (std::vector<uint32_t>{0, 0, 0, 1, 0, 0}));
}

TEST_F(LexiconImport, EmbeddedValuesWithOneCombinableWarning) {
  EmbedFeatures(dialogs.table);
  // The box is scripted once although two lines combine values. The first line turns Number
  // combinable, so "pl,sg" on the second passes without a question.
  ASSERT_TRUE(Import("dogs;N(sg,pl);2\nsheep;N(pl,sg);1\ndog;N(sg)\n", kMergeClearAndAdd,
                     {{"You didn't mention that QFeat <Number> could have more than 1 combinable Value like <sg> and "
                       "<pl>. From now on <Number> has 'Combinable' ENABLED.",
                       IDOK}}));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(doc.GetQuickFeatureSet()->GetFeature(0).m_bCombinable);
  EXPECT_EQ(Values(entries[0].GetAlternative(0)), (std::vector<std::string>{"Number=pl", "Number=sg"}));
  EXPECT_EQ(Values(entries[1].GetAlternative(0)), (std::vector<std::string>{"Number=pl", "Number=sg"}));
  EXPECT_EQ(Values(entries[2].GetAlternative(0)), (std::vector<std::string>{"Number=sg"}));
  // Both sg and pl are already in the feature set, so the dialog for unknown values has no reason
  // to open.
  EXPECT_EQ(dialogs.unknownRuns, 0);
}

TEST_F(LexiconImport, AtMost32SubValues) {
  EmbedFeatures(dialogs.table);
  std::string values;
  // Builds "v1,v2,...,v33", one value more than is looked at. None of these names is known to the
  // lexicon.
  for (int i = 1; i <= 33; ++i) values += (i > 1 ? "," : "") + std::string("v") + std::to_string(i);
  // The surplus value is passed over and doesn't stop the import.
  ASSERT_TRUE(Import("dog;N(" + values + ")\n"));
  // Each unknown value was asked about (and ignored once); the 33rd never.
  ASSERT_EQ(dialogs.foundValues.size(), 32u);
  EXPECT_EQ(dialogs.foundValues.back(), "v32");
}

TEST_F(LexiconImport, LearningValues) {
  EmbedFeatures(dialogs.table);
  // Stands in for the user: the answer depends on the value that was found, and returning true
  // accepts the dialog.
  dialogs.unknown = [](UnknownFeatureValueDialogData& d) {
    if (d.m_strFoundValue == "Proper") LearnBinary(d);
    else if (d.m_strFoundValue == "once") d.m_bIgnore = true, d.m_strFoundValue.clear();
    else if (d.m_strFoundValue == "always") IgnoreAlways(d);
    else if (d.m_strFoundValue == "du") LearnSister(d, 0, false);
    return true;
  };
  ASSERT_TRUE(Import("Anna;N(Proper,once,always)\nBerta;N(Proper,once,always,du)\nCarl;V(Proper)\n", kMergeAddImportFirst));
  // Known from the second line on: the binary feature and the ignored value.
  EXPECT_EQ(dialogs.foundValues, (std::vector<std::string>{"Proper", "once", "always", "once", "du"}));
  const CQuickFeatureSet& set = *doc.GetQuickFeatureSet();
  // Number and Proper. The value "du" went into Number as a sister of its values, and the two
  // ignored values made no feature.
  ASSERT_EQ(set.GetFeatureCount(), 2);
  EXPECT_EQ(set.GetFeature(1).m_strName, "Proper");
  EXPECT_FALSE(set.GetFeature(1).m_bCombinable);
  // Added behind sg (0) and pl (1), so the numbers of the older values stay as they were.
  EXPECT_EQ(set.GetFeature(0).FindValue("du"), 2);
  // The new feature is relevant to the class it was learned in.
  EXPECT_EQ(set.GetClassMask(3), 0b11u);
  ASSERT_EQ(entries.size(), 3u);
  // Number has no "none": its first value decodes where none was given.
  EXPECT_EQ(Values(entries[0].GetAlternative(0)), (std::vector<std::string>{"Number=sg", "Proper=True"}));
  EXPECT_EQ(Values(entries[1].GetAlternative(0)), (std::vector<std::string>{"Number=du", "Proper=True"}));
  // The import itself has changed the lexicon: it now has the class V, the feature Proper and the
  // value du.
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(LexiconImport, StoppingLinesLeaveTheLexiconAsItWas) {
  // An entry, a reading and an origin give the snapshot something to lose. Against an empty
  // lexicon, an import that wrongly cleared it would go unnoticed.
  doc.CLexiconDat::AddEntry(CLexEntry("old"));
  doc.GetEntry(0).AddAlternative(3);
  doc.m_origins.Add(CEntryOrigin{"earlier", 1, 2, 1, 1});
  // Filling the lexicon must not count, so that IsModified() below speaks for the import alone.
  doc.SetModifiedFlag(false);
  const std::vector<uint8_t> before = StoredLexicon();

  struct Case {
    std::string text;
    const char* question;
  };
  // In the cases that begin with "cat;NEW;5", the first line brings a new class before the second
  // stops the import, so the class has to be taken out again. 99999999999 consists of digits but
  // doesn't fit into 32 bits.
  const Case cases[] = {
      {"cat;NEW;5\ndog;N;x12\n", "line 2 of File <"},
      {"cat;NEW;99999999999\n", "digit expected after #"},
      {";N;5\n", "Import Warning: Unexpected format of ASCII Lexicon input detected on line 1 of File <"},
      {"cat;" + std::string(200, 'C') + "\n", "Import Warning"},
      {"a;N;1\nb;O;1\n", "Import Warning: the reserved class <O> on line 2 of File <"},
      {"a;Begin;1\n", "the reserved class <Begin> on line 1"},
      {"a;N;1\n;End;1\n", "the reserved class <End> on line 2"},
      {"cat;NEW;5\n" + std::string(70000, 'x') + "\n", "line 2"},
  };
  using Then = std::vector<std::pair<std::string, int>>;
  for (const Case& c : cases) {
    // A line without a word stops with a box of one button; the others ask.
    const bool box = c.text[0] == ';';
    if (!box) ui.Answer("y");
    // The warning is scripted as a box only for the line without a word. In the other cases it
    // arrives as a question that the "y" above answers.
    EXPECT_FALSE(Import(c.text, kMergeClearAndAdd, box ? Then{{c.question, IDOK}} : Then{}))
        << c.text;
    const std::vector<std::string> told = box ? ui.Boxes() : ui.Questions();
    // The recipe question is itself a box, so a warning box makes two. Questions are logged apart
    // from boxes, which leaves one there.
    ASSERT_EQ(told.size(), box ? 2u : 1u) << c.text;
    EXPECT_NE(told.back().find(c.question), std::string::npos) << told.back();
    // Flag and content are checked separately: content that is restored while the document stays
    // marked as modified would be a failure too.
    EXPECT_FALSE(doc.IsModified()) << c.text;
    EXPECT_EQ(StoredLexicon(), before) << c.text;
    ui.Clear();
  }
}

// A recipe that finds the entry's word in no field of the first line: the
// warning keeps its text, says what the recipe looked for there and how to
// set it, and has one button; nothing is imported.
TEST_F(LexiconImport, ALineWithoutTheWordSaysWhatTheRecipeExpected) {
  struct Case {
    const char* name;
    void (*layout)(CLexImportFieldTable&);
    const char* expected;  // how the recipe looks for the word
  } cases[] = {
      {"no columns", [](CLexImportFieldTable& t) { t = CLexImportFieldTable(); t.m_strSeparators = ";"; },
       "\"Entry\" has neither a fixed column nor a prefix"},
      {"prefixes", [](CLexImportFieldTable& t) {
         // Neither field of "cat;N;5" begins with "ENTRY:", so the search for the word fails on
         // the first line although the line looks complete.
         t = CLexImportFieldTable();
         t.m_strSeparators = ";";
         t.m_fields[0].m_strPrefix = "ENTRY:";
         t.m_fields[1].m_strPrefix = "CAT:";
       },
       "\"Entry\" is read from the field that begins with \"ENTRY:\""},
  };
  const std::vector<uint8_t> before = StoredLexicon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.layout(dialogs.table);
    ui.Clear();
    EXPECT_FALSE(Import("cat;N;5\ndog;N;7\n", kMergeClearAndAdd,
                        {{"Import Warning: Unexpected format of ASCII Lexicon input detected on line 1 of File <",
                          IDOK}}));
    EXPECT_TRUE(ui.AllAnswersUsed());
    EXPECT_TRUE(ui.Questions().empty());
    const auto& shown = ui.Shown_();
    ASSERT_FALSE(shown.empty());
    const ScriptedUi::Shown& box = shown.back();
    EXPECT_EQ(box.kind, "box");
    // The low four bits of a message box type select the buttons. Icon and default button are in
    // higher bits and don't matter here.
    EXPECT_EQ(box.type & 0xF, static_cast<unsigned>(MB_OK));
    // The box has to name the place, quote the line, tell how the recipe looked for the word, and
    // name the settings that change this.
    for (const std::string& part : {std::string("on line 1 of File <") + path.string() + ">", std::string("cat;N;5"),
                                    std::string(c.expected), std::string("Fixed Column"),
                                    std::string("Field Order/Column"), std::string("Prefix")})
      EXPECT_NE(box.text.find(part), std::string::npos) << part << "\n" << box.text;
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(StoredLexicon(), before);
  }
}

TEST_F(LexiconImport, OverLongFirstLineIsCutAtTheLimit) {
  // The line starts inside the reader's buffer and runs past it.
  dialogs.formatOk = false;
  // The empty first line is skipped, so the long one is the first line shown to the format dialog.
  // It is 5000 characters over the limit, and exactly the limit arrives.
  EXPECT_FALSE(Import("\n" + std::string(kEntryListLineBytes + 5000, 'x') + "\ndog;N\n"));
  EXPECT_EQ(dialogs.firstLine, std::string(kEntryListLineBytes, 'x'));
}

TEST_F(LexiconImport, CancelledDialogsAndDamagedRecipes) {
  const std::vector<uint8_t> before = StoredLexicon();
  // Cancelling the format dialog ends the import, but the dialog has already been given the first
  // line, which can be checked.
  dialogs.formatOk = false;
  EXPECT_FALSE(Import("dog;N\n"));
  EXPECT_EQ(dialogs.firstLine, "dog;N");
  dialogs.formatOk = true;
  dialogs.namingOk = false;
  // Only a line with no characters at all is skipped. The line of two blanks counts as the first
  // line and is shown as it is.
  EXPECT_FALSE(Import("\n  \ndog;N\n"));
  EXPECT_EQ(dialogs.firstLine, "  ");
  dialogs.namingOk = true;

  // A damaged recipe file is reported; nothing is read.
  ScriptedFileDialog files;
  WriteFile(dir / "bad.irp", "not a recipe");
  files.answers = {(dir / "bad.irp").string()};
  // Import() would answer No, so the question is scripted here with Yes, which leads on to the
  // file dialog and its prepared answer.
  ui.ExpectBox(kRecipeQuestion, IDYES);
  ui.ExpectBox("Incompatible in submodule LexImportRecipe", IDOK);
  EXPECT_FALSE(doc.ImportAsciiEntryList(kImportAsciiWordList, 1, path.string(), entries));
  // A missing one too.
  files.answers = {(dir / "missing.irp").string()};
  ui.ExpectBox(kRecipeQuestion, IDYES);
  EXPECT_FALSE(doc.ImportAsciiEntryList(kImportAsciiWordList, 1, path.string(), entries));
  EXPECT_EQ(ui.Flashes().back(), "Couldn't open " + (dir / "missing.irp").string());
  // Another source kind.
  EXPECT_FALSE(doc.ImportAsciiEntryList(kImportAsciiText, 1, path.string(), entries));
  EXPECT_EQ(ui.Flashes().back(), "Not yet");
  // The entry list itself cannot be opened.
  ui.ExpectBox(kRecipeQuestion, IDNO);
  ui.Answer("y");
  EXPECT_FALSE(doc.ImportAsciiEntryList(kImportAsciiWordList, 1, (dir / "none.txt").string(), entries));
  EXPECT_NE(ui.Questions().back().find("Error opening"), std::string::npos);
  EXPECT_EQ(StoredLexicon(), before);
  // The format dialog ran for the two cancelled imports only. A damaged or missing recipe, another
  // source kind and an entry list that can't be opened all end the import before it.
  EXPECT_EQ(dialogs.formatRuns, 2);
}

TEST_F(LexiconImport, ChangedRecipesAreOfferedForSavingAndLoadBack) {
  ScriptedFileDialog files;
  dialogs.table.m_fields[2].m_strPrefix = "F=";
  // A table marked as changed in the dialog is what brings up the question about saving.
  dialogs.formatChanged = true;
  const std::string recipePath = (dir / "mine.irp").string();
  // A folder that does not exist refuses the file; the question comes again.
  files.answers = {(dir / "no" / "x.irp").string(), recipePath};
  // The save question is scripted twice because the first file name lies in a folder that doesn't
  // exist. The import succeeds in either round, and "F=3" gives the frequency 3.
  ASSERT_TRUE(Import("dog;N;F=3\n", kMergeClearAndAdd, {{kSaveQuestion, IDYES}, {kSaveQuestion, IDYES}}));
  EXPECT_EQ(ui.Flashes().front(), "Couldn't create/open " + (dir / "no" / "x.irp").string());
  EXPECT_EQ(files.requests.back().defaultExt, "irp");
  EXPECT_FALSE(files.requests.back().open);
  EXPECT_EQ(Described(), std::vector<std::string>{"dog/3 N"});

  // The saved recipe is offered to the format dialog next time.
  dialogs.formatChanged = false;
  files.answers = {recipePath};
  ui.ExpectBox(kRecipeQuestion, IDYES);
  entries.clear();
  ASSERT_TRUE(doc.ImportAsciiEntryList(kImportAsciiWordList, kMergeClearAndAdd, path.string(), entries));
  // `tableGiven` is what the dialog received, not what it returned, so the prefix and the
  // separator must have come through the saved file.
  EXPECT_EQ(dialogs.tableGiven.m_fields[2].m_strPrefix, "F=");
  EXPECT_EQ(dialogs.tableGiven.m_strSeparators, ";");
}

TEST_F(LexiconImport, OriginOfAddingFormulas) {
  class PickProposal : public EntryOriginsDialog {
   public:
    bool Run(EntryOriginsDialogData& data) override {
      // Add() returns the index of the new origin, and choosing that index is how the proposal
      // gets accepted.
      data.m_nChosen = data.m_origins.Add(CEntryOrigin{data.m_strProposal, 0, 0, 0, 0});
      data.m_bChanged = true;
      return true;
    }
  } pick;
  EntryOriginsDialog* previous = SetEntryOriginsDialog(&pick);
  ASSERT_TRUE(Import("dog;N\n", kMergeAddOriginalFirst));
  ASSERT_EQ(doc.m_origins.GetCount(), 1);
  // rfind with position 0 tests for a prefix. The text after " by " is left open.
  EXPECT_EQ(doc.m_origins.GetAt(0).m_strText.rfind("Imported from " + path.string() + " by ", 0), 0u);
  EXPECT_EQ(entries[0].m_origin.m_nIndex, 0);
  // Formulas that add no entries register none.
  ASSERT_TRUE(Import("dog;N\n", kMergeSubtract));
  EXPECT_EQ(doc.m_origins.GetCount(), 1);
  EXPECT_EQ(entries[0].m_origin.m_nIndex, -1);
  // A stopped import takes its origin back, and the modified marks.
  CHieraDocument language;
  // Changes to the lexicon also mark its language, so the stopped import has to undo both marks.
  doc.m_pParentDoc = &language;
  doc.SetModifiedFlag(false);
  ui.Answer("y");
  // The "x" in the frequency column stops the import after its origin was registered, which is why
  // the count must fall back to 1.
  EXPECT_FALSE(Import("dog;N;x\n", kMergeAddImportFirst));
  EXPECT_EQ(doc.m_origins.GetCount(), 1);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_FALSE(language.IsModified());
  // `language` ends with this test, before the fixture's `doc` does, so the pointer must not
  // outlast it. The same goes for `pick` and the dialog setting.
  doc.m_pParentDoc = nullptr;
  SetEntryOriginsDialog(previous);
}

TEST_F(LexiconImport, TakeOverStringsAndClasses) {
  CLexAlternative alt(3);
  std::vector<std::string> cowords{"of", "to"}, strings{"s1"};
  // Moves the cowords and strings into the reading and empties the source lists. The second call
  // below finds both empty and returns false.
  EXPECT_TRUE(doc.TakeOverImportStrings(cowords, strings, alt));
  EXPECT_TRUE(cowords.empty() && strings.empty());
  ASSERT_EQ(alt.GetCowordCount(), 2);
  EXPECT_EQ(alt.Cowords()[1].m_strText, "to");
  EXPECT_EQ(alt.Strings(), std::vector<std::string>{"s1"});
  EXPECT_FALSE(doc.TakeOverImportStrings(cowords, strings, alt));

  std::vector<CLexAlternative> alts;
  std::vector<CDecodedQFeatList> lists;
  CLexEntry entry("x");
  CDecodedQFeatTable table;
  EXPECT_FALSE(doc.TakeOverImportClasses(alts, entry, lists, table));
  alts = {CLexAlternative(3), CLexAlternative(4)};
  lists.resize(2);
  // `alts` and `lists` run in parallel, one list of decoded features per reading. Both are
  // emptied, and the table gains one row for each reading.
  EXPECT_TRUE(doc.TakeOverImportClasses(alts, entry, lists, table));
  EXPECT_EQ(entry.GetAlternativeCount(), 2);
  EXPECT_EQ(table.GetCount(), 2);
  EXPECT_TRUE(alts.empty() && lists.empty());
}
