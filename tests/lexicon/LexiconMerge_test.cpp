// Merging imported entries, the end of an import and the load/import
// command.
#include <gtest/gtest.h>

#include "grammar/SynGramDoc.h"
#include "lexicon/DecodedQFeat.h"
#include "lexicon/LexiconDoc.h"
#include "tests/support/GrammarFixture.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/lexicon/ImportSupport.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

using namespace sxtest;

namespace {

// Builds an entry without going through an import: Entry("cat", 3, {N}) is described as "cat/3 N".
// An empty class list gives an entry with no readings.
CLexEntry Entry(const std::string& text, int32_t freq, std::initializer_list<int32_t> classes) {
  CLexEntry e(text);
  e.m_nAbsFreq = freq;
  for (int32_t c : classes) e.m_alternatives.emplace_back(c);
  return e;
}

// Class numbers, fixed by the order in Reset(): the three reserved classes come first, then N and
// V.
constexpr int32_t N = 3, V = 4;

// Tests start from the lexicon cat, dog, gnu, where dog has no frequency (-1). Unlike in the
// import tests, the entries to merge are built in memory, and the results are read from the
// document itself.
class LexiconMerge : public ::testing::Test {
 protected:
  LexiconMerge() { Reset({Entry("cat", 3, {N}), Entry("dog", -1, {N}), Entry("gnu", 7, {N})}); }

  void Reset(std::vector<CLexEntry> own) {
    CSynLexDoc fresh;
    doc.CopyFrom(fresh);
    auto classes = std::make_unique<CClassNameList>();
    classes->ResetToReserved();
    classes->Add("N");
    classes->Add("V");
    doc.SetOwnClassList(std::move(classes));
    for (CLexEntry& e : own) doc.CLexiconDat::AddEntry(std::move(e));
    // All three are raised so that a merge can be seen to lower them when it changes something.
    doc.m_bNoDuplicates = doc.m_bStateByte2 = doc.m_bStateByte3 = 1;
    // Comes last, since filling the lexicon must not leave it marked as modified.
    doc.SetModifiedFlag(false);
  }

  std::vector<std::string> Described() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < doc.GetEntryCount(); ++i) out.push_back(Describe(doc, doc.GetEntry(i)));
    return out;
  }

  ScriptedUi ui;
  CSynLexDoc doc;
};

}  // namespace

TEST_F(LexiconMerge, FormulaTable) {
  // Covers the ways an imported entry can relate to the lexicon: dog and cat are in it, emu is
  // not, and dog has no frequency of its own there. The second list has unset frequencies, and the
  // third holds nothing new.
  const std::vector<CLexEntry> withFrequencies = {Entry("dog", 5, {V}), Entry("cat", 5, {V}), Entry("emu", 5, {V})};
  const std::vector<CLexEntry> unsetFrequencies = {Entry("cat", -1, {V}), Entry("emu", -1, {V})};
  const std::vector<CLexEntry> matchedOnly = {Entry("cat", -1, {V})};
  struct Case {
    int mode;
    // A pointer, so that cases can share a list. Each run merges a copy, because formula 1 empties
    // the array it is given.
    const std::vector<CLexEntry>* imported;
    std::vector<std::string> expected;
    bool changed;
  };
  const std::vector<std::string> unchanged = {"cat/3 N", "dog/-1 N", "gnu/7 N"};
  // Formula 2 lets the imported entry win, 3 the lexicon's own; both append unknown words such as
  // emu. Formulas 4 to 8 touch only words found in both: 4 replaces the classes, 5 adds them, 6
  // removes the entry, 7 takes the imported frequency, 8 adds it. In formula 8 cat gets 3 + 5 = 8,
  // and dog, whose frequency is unset, gets 5 and not 4. An imported frequency of -1 changes
  // nothing in 7 and 8.
  const Case cases[] = {
      {1, &withFrequencies, {"dog/5 V", "cat/5 V", "emu/5 V"}, true},
      {2, &withFrequencies, {"cat/5 V", "dog/5 V", "gnu/7 N", "emu/5 V"}, true},
      {2, &unsetFrequencies, {"cat/-1 V", "dog/-1 N", "gnu/7 N", "emu/-1 V"}, true},
      {3, &withFrequencies, {"cat/3 N", "dog/-1 N", "gnu/7 N", "emu/5 V"}, true},
      {3, &matchedOnly, unchanged, false},
      {4, &withFrequencies, {"cat/3 V", "dog/-1 V", "gnu/7 N"}, true},
      {5, &withFrequencies, {"cat/3 N V", "dog/-1 N V", "gnu/7 N"}, true},
      {6, &withFrequencies, {"gnu/7 N"}, true},
      {6, &unsetFrequencies, {"dog/-1 N", "gnu/7 N"}, true},
      {7, &withFrequencies, {"cat/5 N", "dog/5 N", "gnu/7 N"}, true},
      {7, &unsetFrequencies, unchanged, false},
      {8, &withFrequencies, {"cat/8 N", "dog/5 N", "gnu/7 N"}, true},
      {8, &unsetFrequencies, unchanged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.imported->size()) + " imported");
    Reset({Entry("cat", 3, {N}), Entry("dog", -1, {N}), Entry("gnu", 7, {N})});
    // The merge starts from a sorted lexicon here; the next test covers the unsorted one.
    doc.CLexiconDat::SortEntries();
    std::vector<CLexEntry> imported = *c.imported;
    // True says that the lexicon holds entries afterwards, not that anything changed: the cases
    // marked unchanged return it too.
    EXPECT_TRUE(doc.MergeImportedEntries(imported, c.mode));
    EXPECT_EQ(Described(), c.expected);
    EXPECT_EQ(doc.IsModified(), c.changed);
    // The flags go down exactly when the merge changed something, and stay up otherwise.
    EXPECT_EQ(doc.m_bNoDuplicates == 0, c.changed);
    EXPECT_EQ(doc.m_bStateByte2 == 0 && doc.m_bStateByte3 == 0, c.changed);
    if (c.changed) {
      EXPECT_FALSE(doc.m_bSorted);
    }
    // Formula 1 empties the imported array; the others leave it.
    EXPECT_EQ(imported.size(), c.mode == 1 ? 0 : c.imported->size());
  }
}

TEST_F(LexiconMerge, UnsortedLexiconsAreSortedOnceWithoutAsking) {
  Reset({Entry("gnu", 7, {N}), Entry("cat", 3, {N}), Entry("dog", -1, {N})});
  // Subtracting goes by the word alone. These entries have no classes, and the frequencies differ
  // from those in the lexicon.
  std::vector<CLexEntry> imported = {Entry("dog", 1, {}), Entry("gnu", 1, {})};
  EXPECT_TRUE(doc.MergeImportedEntries(imported, kMergeSubtract));
  EXPECT_EQ(Described(), std::vector<std::string>{"cat/3 N"});
  EXPECT_TRUE(ui.Boxes().empty());
  // Nothing left, nothing held.
  imported = {Entry("cat", 1, {})};
  // The last entry is removed, so the lexicon ends up empty and the result is false. Adding an
  // empty list to it gives false as well.
  EXPECT_FALSE(doc.MergeImportedEntries(imported, kMergeSubtract));
  std::vector<CLexEntry> none;
  EXPECT_FALSE(doc.MergeImportedEntries(none, kMergeClearAndAdd));
}

TEST_F(LexiconMerge, FrequencySumsStayWithin32Bits) {
  // One below the largest value, so adding 5 would overflow. The sum has to stop at INT32_MAX and
  // must not wrap round to a negative number, as -1 stands for an unset frequency.
  Reset({Entry("cat", INT32_MAX - 1, {N})});
  std::vector<CLexEntry> imported = {Entry("cat", 5, {})};
  doc.MergeImportedEntries(imported, kMergeAddFrequencies);
  EXPECT_EQ(doc.GetEntry(0).m_nAbsFreq, INT32_MAX);
}

TEST_F(LexiconMerge, FinishImportSortsUnifiesAndKeepsTheLimit) {
  std::vector<CLexEntry> own;
  // Makes 9999 entries, w100000 to w109998. Starting at 100000 gives all numbers six digits, so
  // the order of the texts is also the order of the numbers.
  for (int i = 0; i < kMaxLexiconEntries - 1; ++i) own.push_back(Entry("w" + std::to_string(100000 + i), 1, {N}));
  Reset(std::move(own));
  // The two "aa" become one entry, which leaves 9999 + 3 = 10002. The limit is applied after
  // sorting and unifying, so zz1 and zz2, last in sort order, are the two that go.
  std::vector<CLexEntry> imported = {Entry("zz2", 1, {N}), Entry("aa", 1, {N}), Entry("zz1", 1, {N}),
                                     Entry("aa", 1, {V})};
  ui.ExpectBox("A lexicon holds at most 10000 entries: the last 2 entries in sort order were dropped.", IDOK);
  EXPECT_TRUE(doc.FinishImport(kImportAsciiWordList, kMergeAddImportFirst, imported));
  EXPECT_EQ(doc.GetEntryCount(), kMaxLexiconEntries);
  // The unified entry has the classes of both, while its frequency stays 1 and is not summed.
  EXPECT_EQ(Describe(doc, doc.GetEntry(0)), "aa/1 N V");
  // With "aa" in front, the 9999 own entries fill the places up to the last one, so none of them
  // was dropped.
  EXPECT_EQ(doc.GetEntry(kMaxLexiconEntries - 1).m_strText, "w109998");
  EXPECT_TRUE(doc.m_bSorted);
  EXPECT_EQ(doc.m_bContentValid, 1);
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"Lexicon Duplicates found and unified", "Lexicon Loaded"}));
}

namespace {

// A language that pairs a lexicon with a real syntactic grammar.
class PairingLanguage : public CHieraDocument, public IGrammarLanguage {
 public:
  CHieraDocument& LanguageDocument() override { return *this; }
  CAtnDoc* GetGrammarDoc(int kind) override { return kind == 1 ? grammar : nullptr; }
  void SetGrammarDoc(int, CAtnDoc*) override {}
  IGrammarLexicon* GetPairedLexicon(int) override { return nullptr; }
  CSentenceAnalysis* GetSentenceAnalysis() override { return nullptr; }
  void DropSentenceAnalysis() override {}
  // Borrowed from the test, which keeps the grammar alive; null stands for a language without a
  // grammar.
  CAtnDoc* grammar = nullptr;
};

// Turns feature bits into names by the given set, so that the meaning of a reading can be compared
// even when its bits have changed.
std::vector<std::string> Meaning(const CQuickFeatureSet& set, int32_t cls, int32_t bits) {
  CDecodedQFeatList decoded;
  DecodeQFeatBits(set, cls, static_cast<uint32_t>(bits), decoded);
  std::vector<std::string> out;
  for (const CDecodedQFeat& f : decoded.m_features)
    for (int32_t v : f.m_values)
      out.push_back(set.GetFeature(f.m_nFeature).m_strName + "=" + set.GetFeature(f.m_nFeature).GetValue(v).m_strName);
  return out;
}

}  // namespace

TEST_F(LexiconMerge, FinishImportCouplesWithThePairedGrammarKeepingTheValues) {
  // The grammar lists the values of num as sg, pl, du, the lexicon below as pl, sg. The same value
  // number therefore means different things in the two sets.
  auto g = sxtest::GrammarBuilder()
               .Classes({"N"})
               .Feature("num", {"sg", "pl", "du"})
               .RelevantToClass("N", "num")
               .Phrase("S")
               .Path({"Begin", "N", "End"})
               .Build();
  CSynGramDoc grammar;
  grammar.Copy(*g);
  grammar.ResizePhraseTables();
  PairingLanguage language;
  language.grammar = &grammar;

  Reset({});
  // The parent is the lexicon's link to the grammar: FinishImport finds the paired grammar through
  // it.
  doc.m_pParentDoc = &language;
  auto set = std::make_unique<CQuickFeatureSet>();
  set->AddFeature("num");
  set->GetFeature(0).AddValue("pl");
  set->GetFeature(0).AddValue("sg");
  set->m_classMasks = {0, 0, 0, 1};
  // Gives the features their bit positions, which EncodeQFeatBits needs below.
  ASSERT_TRUE(set->AssignBits());
  CDecodedQFeatList plural;
  // Feature 0 with value 0, which is pl in the lexicon's set but would be sg in the grammar's.
  // Keeping the number through the change of sets would turn the plural into a singular.
  plural.m_features.push_back({0, {0}});
  CLexEntry dogs = Entry("dogs", 2, {N});
  // Encoded before the set is handed to the document, because `set` is empty after the move.
  dogs.GetAlternative(0).m_nQFeatBits = static_cast<int32_t>(EncodeQFeatBits(*set, plural));
  doc.SetOwnQuickFeatureSet(std::move(set));

  std::vector<CLexEntry> imported = {dogs};
  EXPECT_TRUE(doc.FinishImport(kImportAsciiWordList, kMergeClearAndAdd, imported));
  ASSERT_EQ(doc.GetEntryCount(), 1);
  // The same address, not just equal content: from now on the lexicon uses the grammar's own
  // feature set.
  EXPECT_EQ(doc.GetQuickFeatureSet(), &grammar.m_quickFeatures);
  EXPECT_EQ(Meaning(*doc.GetQuickFeatureSet(), N, doc.GetEntry(0).GetAlternative(0).m_nQFeatBits),
            std::vector<std::string>{"num=pl"});
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"Advice: Save the Language now.", "Lexicon Loaded"}));
  // `language` is a local and ends before the fixture's `doc`, so the link is cut first.
  doc.m_pParentDoc = nullptr;
}

// --- The load/import command ---

namespace {

// Runs the whole command, from the question about changed content through the merge and file
// dialogs to the finished lexicon, with each dialog scripted.
class LoadOrImport : public LexiconMerge {
 protected:
  ScriptedImportDialogs dialogs;
  ScriptedFileDialog files;
  TempDir dir;
};

}  // namespace

TEST_F(LoadOrImport, CancelAndRefusalsChangeNothing) {
  // The question about the present content comes up because the lexicon is marked as modified.
  // Cancel and No both end the command there.
  doc.SetModifiedFlag(true);
  // Cancel cancels: no question about ending the program.
  ui.ExpectBox("Are you sure you want to change the present content?", IDCANCEL);
  EXPECT_FALSE(doc.LoadOrImport());
  ui.ExpectBox("Are you sure you want to change the present content?", IDNO);
  EXPECT_FALSE(doc.LoadOrImport());
  doc.SetModifiedFlag(false);

  dialogs.mergeOk = false;
  EXPECT_FALSE(doc.LoadOrImport());
  // One switch per formula, recorded when the merge dialog ran. The seventh is the only one turned
  // off.
  EXPECT_EQ(dialogs.mergeEnabled, (std::array<bool, 8>{true, true, true, true, true, true, false, true}));
  dialogs.mergeOk = true;

  // No file, a missing file, kinds that read nothing.
  files.answers = {"", (dir / "missing.txt").string()};
  EXPECT_FALSE(doc.LoadOrImport());
  EXPECT_FALSE(doc.LoadOrImport());
  EXPECT_EQ(files.requests[0].title, "Open LEXICON (ASCII Entry List) File to import");
  EXPECT_EQ(files.requests[0].filter, "*.txt");
  // The file exists, so the refusals in the loop come from the source kind and not from a failed
  // opening.
  WriteFile(dir / "x.mlx", "x");
  for (int kind : {kImportMlxFile, kImportLexFile, kImportMwlFile}) {
    dialogs.sourceKind = kind;
    files.answers = {(dir / "x.mlx").string()};
    EXPECT_FALSE(doc.LoadOrImport()) << kind;
  }
  dialogs.sourceKind = kImportDeriveMorph;
  EXPECT_FALSE(doc.LoadOrImport());

  dialogs.sourceKind = kImportSlxFile;
  // A lexicon file replaces the whole content, so any formula other than Clear&Add is refused.
  dialogs.formula = kMergeAddImportFirst;
  files.answers = {(dir / "x.mlx").string()};
  EXPECT_FALSE(doc.LoadOrImport());
  EXPECT_EQ(ui.Flashes().back(), "Only Clear&Add allowed");
  EXPECT_EQ(Described(), (std::vector<std::string>{"cat/3 N", "dog/-1 N", "gnu/7 N"}));
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(LoadOrImport, LexiconFileReplacesTheContentOnlyWhenItLoads) {
  CSynLexDoc other;
  other.ResetClassesToReserved();
  other.GetOwnedClassList()->Add("N");
  other.AddWordEntry("yak", N);
  // Two dots in the name on purpose, for the check of the short name below.
  const std::string slx = (dir / "other.lex.slx").string();
  ASSERT_TRUE(other.OnSaveDocument(slx));

  dialogs.sourceKind = kImportSlxFile;
  dialogs.formula = kMergeClearAndAdd;
  // A damaged file: reported, and the lexicon stays.
  WriteFile(dir / "bad.slx", "damaged");
  files.answers = {(dir / "bad.slx").string()};
  EXPECT_FALSE(doc.LoadOrImport());
  EXPECT_FALSE(ui.Boxes().empty());
  // Clear&Add was chosen, yet the old entries must survive: the file has to load before they may
  // go.
  EXPECT_EQ(Described(), (std::vector<std::string>{"cat/3 N", "dog/-1 N", "gnu/7 N"}));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(doc.GetPathName().empty());

  files.answers = {slx};
  ui.Clear();
  ASSERT_TRUE(doc.LoadOrImport());
  ASSERT_EQ(doc.GetEntryCount(), 1);
  EXPECT_EQ(doc.GetEntry(0).m_strText, "yak");
  EXPECT_EQ(doc.GetPathName(), slx);
  // The short name is the path cut at its first dot, so ".lex" goes along with ".slx".
  EXPECT_EQ(doc.GetShortName(), slx.substr(0, slx.find('.')));
  // The content was just read from a file, but it replaced what this document held, which counts
  // as a change.
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(theApp.LastLoadedSynLexDoc, &doc);
  // The application keeps a plain pointer to the document, which ends with the fixture, so it is
  // cleared here.
  theApp.LastLoadedSynLexDoc = nullptr;
}

TEST_F(LoadOrImport, EntryListImportClearsTheFlagsOnEveryPath) {
  dialogs.table = FixedColumns(";", {0, 1, 2});
  // Under "add, import first" cat takes the imported class and frequency and emu is new. The
  // finished lexicon is sorted, so emu ends up between dog and gnu.
  WriteFile(dir / "list.txt", "emu;V;2\ncat;V;1\n");
  files.answers = {(dir / "list.txt").string()};
  dialogs.formula = kMergeAddImportFirst;
  ui.ExpectBox("Do you want to input according to an already existing recipe?", IDNO);
  ASSERT_TRUE(doc.LoadOrImport());
  // The flags were up while the import ran.
  EXPECT_TRUE(dialogs.importingSeen);
  EXPECT_EQ(Described(), (std::vector<std::string>{"cat/1 V", "dog/-1 N", "emu/2 V", "gnu/7 N"}));
  EXPECT_FALSE(theApp.m_bImporting);
  EXPECT_FALSE(doc.m_bImporting);
  EXPECT_TRUE(doc.IsModified());

  // A damaged recipe ends the import; the flags are down again.
  WriteFile(dir / "bad.irp", "");
  // The first answer is for the entry list, the second for the recipe. The import before left the
  // lexicon modified, hence the additional question about its content.
  files.answers = {(dir / "list.txt").string(), (dir / "bad.irp").string()};
  ui.ExpectBox("Are you sure you want to change the present content?", IDYES);
  ui.ExpectBox("Do you want to input according to an already existing recipe?", IDYES);
  ui.ExpectBox("Incompatible in submodule LexImportRecipe", IDOK);
  EXPECT_FALSE(doc.LoadOrImport());
  // The flags are raised on this path as well, so leaving early has to lower them both in the
  // application and in the document.
  EXPECT_FALSE(theApp.m_bImporting);
  EXPECT_FALSE(doc.m_bImporting);
}

// A list that gives no entry (no line with a class, or no line at all) is
// reported as such, not as loaded, and even "Clear Original Entries and
// Add New." keeps the lexicon as it was.
TEST_F(LoadOrImport, AnEntryListThatMakesNoEntrySaysWhyAndKeepsTheLexicon) {
  struct Case {
    const char* name;
    const char* text;
    const char* why;
  };
  // In the first case each line is a word without a class, and the box says how many lines were
  // read. In the second there is nothing to read at all. Both must name their own reason.
  for (const Case& c : {Case{"one word a line", "12-tone_system\n15_august_1945\n", "gave a word class (2 lines read)"},
                        Case{"no line with text", "\n\n", "holds no line with text"}}) {
    dialogs.table = FixedColumns(";", {0});  // a word column and no class column
    WriteFile(dir / "words.txt", c.text);
    files.answers = {(dir / "words.txt").string()};
    dialogs.formula = kMergeClearAndAdd;
    ui.Clear();
    ui.ExpectBox("Do you want to input according to an already existing recipe?", IDNO);
    ui.ExpectBox("No entry imported", IDOK);
    // Here the command returns false, whereas ImportAsciiEntryList returns true for a list without
    // entries.
    EXPECT_FALSE(doc.LoadOrImport()) << c.name;
    EXPECT_TRUE(ui.AllAnswersUsed()) << c.name;
    // The recipe question is the first box, the report the second.
    ASSERT_EQ(ui.Boxes().size(), 2u) << c.name;
    EXPECT_NE(ui.Boxes()[1].find(c.why), std::string::npos) << ui.Boxes()[1];
    EXPECT_NE(ui.Boxes()[1].find("words.txt"), std::string::npos) << ui.Boxes()[1];
    for (const std::string& flash : ui.Flashes()) EXPECT_NE(flash, "Lexicon Loaded") << c.name;
    EXPECT_EQ(Described(), (std::vector<std::string>{"cat/3 N", "dog/-1 N", "gnu/7 N"})) << c.name;
    EXPECT_EQ(doc.m_origins.GetCount(), 0) << c.name;
    EXPECT_FALSE(doc.IsModified()) << c.name;
    EXPECT_FALSE(theApp.m_bImporting);
  }
}

TEST_F(LoadOrImport, RunningTextEmptiesOnlyOnceItIsOpen) {
  dialogs.sourceKind = kImportAsciiText;
  dialogs.formula = kMergeClearAndAdd;
  files.answers = {(dir / "missing.txt").string()};
  // Clear&Add would empty the lexicon, but the file can't be opened, so the three entries are
  // still there.
  EXPECT_FALSE(doc.LoadOrImport());
  EXPECT_EQ(doc.GetEntryCount(), 3);

  WriteFile(dir / "text.txt", "The emu saw the emu.");
  files.answers = {(dir / "text.txt").string()};
  ASSERT_TRUE(doc.LoadOrImport());
  // Each different word form becomes an entry of class N, with the number of times it occurs as
  // its frequency. Case counts, so "The" and "the" stay apart, and the full stop is not part of
  // "emu".
  EXPECT_EQ(Described(), (std::vector<std::string>{"The/1 N", "emu/2 N", "saw/1 N", "the/1 N"}));
  EXPECT_TRUE(doc.IsModified());

  dialogs.formula = kMergeAddImportFirst;
  files.answers = {(dir / "text.txt").string()};
  ui.ExpectBox("Are you sure you want to change the present content?", IDYES);
  ASSERT_TRUE(doc.LoadOrImport());
  // Reading the same text again adds up the counts, 2 + 2 = 4. An entry list under this formula
  // would replace the frequency instead.
  EXPECT_EQ(Describe(doc, doc.GetEntry(1)), "emu/4 N");
}
