/*
 * Checks the grammar data object that the parser works on: its defaults, lookups, labels,
 * transition numbers, deep copy, freeing and the parse limits stored with it. Most grammars come
 * ready from a fluent builder, which puts three classes of its own ahead of the named ones and
 * numbers the transitions. The tests then set plain fields by hand where they need values that
 * differ from a fresh object, so that kept, copied and reset fields can be told apart. Each test
 * builds its own objects, and the one that changes the current folder puts it back.
 */
#include "engine/AtnDat.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

using sxtest::GrammarBuilder;

// A grammar with everything Copy takes over: phrases calling phrases
// (recursively), a pseudo-phrase, instructions, variables, declarations,
// quick features, textual tables, constants.
std::unique_ptr<CAtnDat> RichGrammar() {
  // The calls depend on their order: Read, Call, Variable and Declare belong to the phrase named
  // last, and Tree belongs to the transition just added. NP calls itself through its own Call, and
  // VP reaches NP only through the pseudo-phrase NPobj. The named classes start at 3, so Det is 3,
  // N is 4 and V is 5; the copy test relies on this.
  auto g = GrammarBuilder()
               .Context("Demo")
               .Classes({"Det", "N", "V"})
               .Feature("Number", {"sg", "pl"})
               .Feature("Case", {"nom", "acc", "dat"}, true)
               .RelevantToClass("N", "Number")
               .RelevantToClass("Det", "Number")
               .RelevantToPhrase("NP", "Number")
               .RelevantToPhrase("NP", "Case")
               .Phrase("S")
               .Path({"Begin", "NP", "VP", "End"})
               .Variable(VAR_BOOLEAN, "done", 1)
               .Variable(VAR_STRING, "note")
               .InitTree(sxtest::EditorTree(0, 1))
               .Phrase("NP", 3)
               .Read(0, "Det", 2, 0.5f)
               .Tree(sxtest::EditorTree(0, 0))
               .Read(2, "N", 1, 1.0f)
               .Tree(sxtest::EditorTree(0, 1))
               .Read(0, "N", 1, 0.5f)
               .Call(2, "NP", 2, 0.1f)
               .Declare(CProcVarDecl::kNum, "count", 3)
               .Declare(CProcVarDecl::kFeat, "num", 0)
               .Phrase("VP")
               .Path({"V", "NPobj"})
               .Path({"V"})
               .Pseudo("NPobj", "NP", 2)
               .Constant(7)
               .Constant(-1)
               .Build();
  // These fields are set past the builder, to values a new grammar does not have: the time is not
  // 0, the flags are not 0 and the parse limit is 99 instead of 50. A field that Copy forgets or
  // Free wrongly resets therefore shows up in a comparison.
  g->m_textFeatures = {"sing", "plur"};
  g->m_featureCombinations = {{"number", 3}};
  g->m_agreements = {{"agree", 1}};
  g->m_semanticFeatures = {"animate"};
  g->m_changeTime = 1700000000;
  g->m_parseParams.m_nMaxParsesPerForest = 99;
  g->m_nFlags = CAtnDat::kFlagSynFile;
  g->m_bTextual = 1;
  g->m_bLoaded = 1;
  g->m_strLookupFile = "BiSwing/Demo_sgm.blu";
  g->m_strChainFile = "BiSwing/Demo_sgm.bch";
  // Both state flags are raised on purpose. Copy and Free are expected to bring them to 0, which
  // could not be seen if they started there.
  g->m_bLinkBase = 1;
  g->m_bCompiled = 1;
  return g;
}

TEST(AtnDat, NewGrammarDefaults) {
  // Grammar data works in the current folder.
  const TempDir lang("sx-lang");
  // The constructor takes the BiSwing folder from the current folder, so the grammars must be made
  // between the two switches. The old folder is put back before the checks and before the
  // temporary folder goes out of scope, so that later tests in the same process do not run inside
  // it.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(lang.path);
  // Read back from the system instead of taken from lang.path, because the two may be spelled
  // differently, for instance when the path leads through a symbolic link.
  const std::filesystem::path workDir = std::filesystem::current_path();
  CAtnDat plain;
  auto syn = CAtnDat::ConstructSyntactic();
  auto morph = CAtnDat::ConstructMorphological();
  std::filesystem::current_path(saved);

  EXPECT_EQ(plain.m_nKind, CAtnDat::kKindNone);
  EXPECT_EQ(syn->m_nKind, CAtnDat::kKindSyntactic);
  EXPECT_EQ(morph->m_nKind, CAtnDat::kKindMorphological);
  EXPECT_STREQ(syn->GetFileKind(), "sgm");
  EXPECT_STREQ(morph->GetFileKind(), "mgm");
  EXPECT_STREQ(plain.GetFileKind(), "");

  EXPECT_EQ(plain.GetContextName(), "UnknownContext");
  EXPECT_EQ(std::filesystem::path(plain.m_strBiSwingDir), workDir / "BiSwing");
  EXPECT_EQ(plain.m_changeTime, 0);
  EXPECT_EQ(plain.m_nFlags, 0);
  EXPECT_EQ(plain.m_bLinkBase, 0);
  EXPECT_EQ(plain.m_bCompiled, 0);
  EXPECT_EQ(plain.m_bLoaded, 0);
  EXPECT_EQ(plain.m_pOwner, nullptr);
  // A grammar made directly has no classes at all, not even the three that the builder puts in
  // slots 0 to 2.
  EXPECT_EQ(plain.GetProcCount() + plain.GetClassCount() + plain.GetPseudoProcCount(), 0);
  EXPECT_EQ(plain.m_parseParams, ParseEngineParameters());
  EXPECT_EQ(plain.m_quickFeatures.m_strName, "Invalid");

  const char* const types[] = {"boolean", "integer-number", "string", "quick-feature", "time-of-day"};
  for (int t = 0; t < 5; ++t) EXPECT_STREQ(CAtnDat::GetVariableTypeName(t), types[t]);
  // A type number outside 0 to 4 gives an empty string and not a null pointer, so the result can
  // be printed without a test.
  EXPECT_STREQ(CAtnDat::GetVariableTypeName(-1), "");
  EXPECT_STREQ(CAtnDat::GetVariableTypeName(5), "");
}

TEST(ParseEngineParameters, DefaultsAndRanges) {
  ParseEngineParameters p;
  const int32_t defaults[] = {30, 30, 12, 7, 50};
  const char* const labels[] = {"Max overall tree levels:", "Max Biswings per pair:", "Max Stations per Link:",
                                "Max Links per BiSwing:", "Max parses per forest:"};
  struct Bounds { int32_t min, max; };
  const Bounds bounds[] = {{2, 30}, {10, 10000}, {3, 20}, {3, 20}, {1, 1000}};
  // Both ends of a range belong to it. For field 0 the values 1 and 31 are refused while 2 and 30
  // are accepted; its default, 30, is also its upper end.
  for (int f = 0; f < ParseEngineParameters::kFieldCount; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(p.Get(f), defaults[f]);
    EXPECT_EQ(ParseEngineParameters::kRanges[f].m_nDefault, defaults[f]);
    EXPECT_STREQ(ParseEngineParameters::kRanges[f].m_pszLabel, labels[f]);
    EXPECT_FALSE(ParseEngineParameters::InRange(f, bounds[f].min - 1));
    EXPECT_TRUE(ParseEngineParameters::InRange(f, bounds[f].min));
    EXPECT_TRUE(ParseEngineParameters::InRange(f, bounds[f].max));
    EXPECT_FALSE(ParseEngineParameters::InRange(f, bounds[f].max + 1));
  }
  EXPECT_TRUE(p.IsValid());
  // One above the upper end of 20. IsValid hands back the index of the offending field through its
  // optional pointer; the call before it does without one.
  p.m_nMaxLinksPerBiSwing = 21;
  int bad = -1;
  EXPECT_FALSE(p.IsValid(&bad));
  EXPECT_EQ(bad, ParseEngineParameters::kMaxLinksPerBiSwing);
  p.SetDefaults();
  EXPECT_EQ(p, ParseEngineParameters());
}

TEST(ParseEngineParameters, RecordIsFiveInt32AndLoadsIntoRange) {
  ParseEngineParameters p;
  p.m_nMaxParsesPerForest = 1000;
  CArchive out;
  p.Serialize(out);
  // Five fields of four bytes, lowest byte first, with no header or count: 1000 is 0x3E8 and is
  // written as E8 03 00 00. Reordering or widening a field changes the stored record.
  const std::vector<uint8_t> expected = {30, 0, 0, 0, 30, 0, 0, 0, 12, 0, 0, 0, 7, 0, 0, 0, 0xE8, 3, 0, 0};
  EXPECT_EQ(out.Bytes(), expected);

  // The same Serialize writes to an archive made empty and reads from one made with bytes. The
  // value 1 put into q beforehand proves that loading overwrites the field, and 1000, the upper
  // end, passes unchanged.
  CArchive in(out.TakeBytes());
  ParseEngineParameters q;
  q.m_nMaxParsesPerForest = 1;
  q.Serialize(in);
  EXPECT_EQ(q, p);

  // A damaged file cannot make the parser keep two billion parses.
  CArchive wild(std::vector<uint8_t>{0, 0, 0, 0x80, 30, 0, 0, 0, 12, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
  // The first number is the smallest int32 and the last one the largest. Each is pulled to the
  // nearer end of its range, 2 and 1000, and not to its default, 30 and 50; the three between are
  // in range already.
  q.Serialize(wild);
  EXPECT_EQ(q.m_nMaxOverallTreeLevels, 2);
  EXPECT_EQ(q.m_nMaxParsesPerForest, 1000);
  EXPECT_TRUE(q.IsValid());
}

TEST(AtnDat, FindByNameScansFromTheFirstAndCountsCase) {
  CAtnDat empty;
  EXPECT_EQ(empty.FindTerm("N"), -1);
  EXPECT_EQ(empty.FindProc("S"), -1);
  EXPECT_EQ(empty.FindPseudoProc("X"), -1);
  EXPECT_EQ(empty.FindFeature("f"), -1);
  EXPECT_EQ(empty.FindFeatureCombination("c"), -1);
  EXPECT_EQ(empty.FindProcVariable("v", 0), -1);

  // Each table holds a name twice, so a search has to return the first: N sits at 3 and 5, S at 0
  // and 2. Phrases and pseudo-phrases are searched separately, which is why S is not found as a
  // pseudo-phrase below.
  auto g = GrammarBuilder()
               .Classes({"N", "V", "N"})
               .Phrase("S").Declare(CProcVarDecl::kNum, "x").Declare(CProcVarDecl::kNum, "x")
               .Phrase("NP").Phrase("S")
               .Pseudo("Q", "NP", 0).Pseudo("Q", "S", 0)
               .Build();
  g->m_textFeatures = {"a", "b", "a"};
  g->m_featureCombinations = {{"c", 1}, {"c", 2}};

  struct Case { int32_t found, expected; };
  // Names must match exactly: another case, a trailing blank or an empty name finds nothing. A
  // variable is looked up only in the phrase given, so x is missing from phrase 1, and the phrase
  // numbers -1 and 9 give -1 as well.
  const Case cases[] = {
      {g->FindTerm("O"), 0},       {g->FindTerm("End"), 2},  {g->FindTerm("N"), 3},
      {g->FindTerm("n"), -1},      {g->FindTerm("N "), -1},  {g->FindTerm(""), -1},
      {g->FindProc("S"), 0},       {g->FindProc("NP"), 1},   {g->FindProc("np"), -1},
      {g->FindPseudoProc("Q"), 0}, {g->FindPseudoProc("S"), -1},
      {g->FindFeature("a"), 0},    {g->FindFeature("b"), 1}, {g->FindFeature("A"), -1},
      {g->FindFeatureCombination("c"), 0},
      {g->FindProcVariable("x", 0), 0}, {g->FindProcVariable("x", 1), -1},
      {g->FindProcVariable("x", -1), -1}, {g->FindProcVariable("x", 9), -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].found, cases[i].expected) << "case " << i;
}

TEST(AtnDat, LabelsNameClassesPhrasesAndPseudoPhrases) {
  auto g = RichGrammar();
  const int32_t np = g->FindProc("NP");
  const int32_t pseudo = g->FindPseudoProc("NPobj");
  ASSERT_GE(np, 0);
  ASSERT_GE(pseudo, 0);
  EXPECT_EQ(g->GetLabelName(g->FindTerm("N")), "N");
  // Label 0 has no name to show, although the builder's class 0 can be found as "O".
  EXPECT_EQ(g->GetLabelName(0), "");
  EXPECT_EQ(g->GetLabelName(LabelOfCall(np)), "NP");
  EXPECT_TRUE(g->IsPhraseCall(LabelOfCall(np)));
  // Calls share one numbering, phrases first and pseudo-phrases after them. With the three phrases
  // S, NP and VP, the pseudo-phrase 0 is call 3. Adding a phrase therefore shifts the labels of
  // the pseudo-phrases.
  const int32_t pseudoLabel = LabelOfCall(g->GetProcCount() + pseudo);
  EXPECT_TRUE(g->IsPseudoCall(pseudoLabel));
  EXPECT_EQ(g->GetLabelName(pseudoLabel), "NPobj");
  // The first number past the end, for calls and then for classes, gives an empty name instead of
  // reading beyond the table.
  EXPECT_EQ(g->GetLabelName(LabelOfCall(g->GetCallCount())), "");
  EXPECT_EQ(g->GetLabelName(g->GetClassCount()), "");
  EXPECT_EQ(g->m_pseudoPhrases[static_cast<size_t>(pseudo)].m_entry, (PseudoProcEntry{int16_t(np), 2}));

  // The VP path calls the pseudo-phrase by its label.
  const AtnPhrase& vp = g->GetProc(g->FindProc("VP"));
  bool callsPseudo = false;
  for (const AtnStation& st : vp.m_stations)
    for (const AtnTransition& t : st.m_transitions) callsPseudo |= t.m_nLabel == pseudoLabel;
  EXPECT_TRUE(callsPseudo);
}

TEST(AtnDat, TransIdsAreDenseFromTheLastStationAndTransition) {
  // Phrase A: station 0 has two transitions, station 2 one; phrase B one.
  auto g = GrammarBuilder()
               .Classes({"X", "Y"})
               .Phrase("A", 3).Read(0, "X", 2).Read(0, "Y", 2).Read(2, "X", 1)
               .Phrase("B").Read(0, "Y", 1)
               .Build();
  const AtnPhrase& a = g->GetProc(0);
  // Numbering runs backwards inside a phrase but forwards over the phrases. In A, station 2 gets
  // 0, then the second transition of station 0 gets 1 and the first gets 2; B goes on with 3.
  // Station 1 has no transitions and uses up no number.
  EXPECT_EQ(a.GetStation(2).GetTransition(0).m_nTransId, 0);
  EXPECT_EQ(a.GetStation(0).GetTransition(1).m_nTransId, 1);
  EXPECT_EQ(a.GetStation(0).GetTransition(0).m_nTransId, 2);
  EXPECT_EQ(g->GetProc(1).GetStation(0).GetTransition(0).m_nTransId, 3);
  // The index is the transition number and the value its phrase, so numbers 0 to 2 lead to A and 3
  // to B. Numbers outside the table give -1.
  EXPECT_EQ(g->m_transIdPhrases, (std::vector<int32_t>{0, 0, 0, 1}));
  EXPECT_EQ(g->GetPhraseOfTransId(3), 1);
  EXPECT_EQ(g->GetPhraseOfTransId(4), -1);
  EXPECT_EQ(g->GetPhraseOfTransId(-1), -1);
  EXPECT_EQ(g->CountTransitions(), 4);
}

TEST(AtnDat, CopyGivesAnEqualIndependentGrammar) {
  auto source = RichGrammar();
  // The target starts with another kind, a chain file, a phrase and a raised link flag of its own.
  // That way the checks can tell what Copy replaces, what it leaves alone and what it resets.
  CAtnDat copy(CAtnDat::kKindMorphological);
  copy.m_strChainFile = "own.bch";
  copy.AppendPhrase("Old");  // replaced by the copy
  copy.m_bLinkBase = 1;
  copy.Copy(*source);

  std::string why;
  EXPECT_TRUE(sxtest::SameGrammarContent(*source, copy, &why)) << why;
  // Not taken over: the kind, the chain file, the compile state.
  EXPECT_EQ(copy.m_nKind, CAtnDat::kKindMorphological);
  EXPECT_EQ(copy.m_strChainFile, "own.bch");
  EXPECT_EQ(copy.m_bLinkBase, 0);
  EXPECT_EQ(copy.m_bCompiled, 0);
  EXPECT_EQ(copy.FindProc("Old"), -1);

  // Finds by name in the copy.
  EXPECT_EQ(copy.FindProc("VP"), source->FindProc("VP"));
  EXPECT_EQ(copy.FindTerm("Det"), 3);
  EXPECT_EQ(copy.FindPseudoProc("NPobj"), 0);

  // Nothing is shared: trees, procedure data, quick features.
  for (int32_t p = 0; p < source->GetProcCount(); ++p) {
    const AtnPhrase& from = source->GetProc(p);
    const AtnPhrase& to = copy.GetProc(p);
    EXPECT_NE(from.m_pProcDat.get(), to.m_pProcDat.get());
    // Equal content was checked above; this compares addresses. Trees are compared only where the
    // source has one, since two null pointers would be equal and fail the check.
    if (from.m_pProcDat->m_pInitTree) {
      EXPECT_NE(from.m_pProcDat->m_pInitTree, to.m_pProcDat->m_pInitTree);
    }
    for (int32_t s = 0; s < from.GetStationCount(); ++s)
      for (int32_t t = 0; t < from.GetStation(s).GetCount(); ++t) {
        const XuTreePtr& tree = from.GetStation(s).GetTransition(t).m_pTree;
        if (tree) {
          EXPECT_NE(tree, to.GetStation(s).GetTransition(t).m_pTree);
        }
      }
  }

  // Changing and then freeing the source leaves the copy as it was.
  const int32_t np = source->FindProc("NP");
  const XuTreePtr copiedTree = copy.GetProc(np).GetStation(0).GetTransition(0).m_pTree;
  ASSERT_TRUE(copiedTree);
  // A snapshot by value, taken before the source is touched. Comparing the copied tree with the
  // source afterwards would prove nothing, because the source is cleared and then gone.
  const CXuNode before = *copiedTree;
  source->GetProc(np).GetStation(0).GetTransition(0).m_pTree->Clear();
  source->GetClass(3).m_term.m_strName = "Changed";
  source->m_quickFeatures.GetFeature(0).m_strName = "Changed";
  source->Free();
  source.reset();
  EXPECT_EQ(*copiedTree, before);
  EXPECT_EQ(copy.GetClassName(3), "Det");
  EXPECT_EQ(copy.m_quickFeatures.GetFeature(0).m_strName, "Number");
  EXPECT_EQ(copy.GetProc(0).m_pProcDat->m_variables.GetCount(), 2);
  EXPECT_EQ(copy.m_procVarConstants, (std::vector<int32_t>{7, -1}));
  copy.Free();
}

TEST(AtnDat, CopyFromItselfChangesNothing) {
  auto g = RichGrammar();
  // Built a second time, because g cannot serve as its own yardstick after the call.
  auto reference = RichGrammar();
  g->Copy(*g);
  std::string why;
  EXPECT_TRUE(sxtest::SameGrammarContent(*g, *reference, &why)) << why;
  // A normal Copy sets this flag to 0, so the 1 shows that copying onto itself leaves the compile
  // state alone too.
  EXPECT_EQ(g->m_bLinkBase, 1);
}

TEST(AtnDat, FreeKeepsNamesPathsTimeKindAndParameters) {
  auto g = RichGrammar();
  g->Free();
  EXPECT_EQ(g->GetProcCount(), 0);
  EXPECT_EQ(g->GetClassCount(), 0);
  EXPECT_EQ(g->GetPseudoProcCount(), 0);
  EXPECT_TRUE(g->m_procVarConstants.empty());
  EXPECT_TRUE(g->m_textFeatures.empty() && g->m_featureCombinations.empty() && g->m_agreements.empty() &&
              g->m_semanticFeatures.empty());
  EXPECT_TRUE(g->m_transIdPhrases.empty());
  EXPECT_EQ(g->m_quickFeatures.GetFeatureCount(), 0);
  EXPECT_EQ(g->m_quickFeatures.GetClassMaskCount(), 0);
  EXPECT_EQ(g->m_bLinkBase, 0);
  EXPECT_EQ(g->m_bCompiled, 0);

  EXPECT_EQ(g->GetContextName(), "Demo");
  EXPECT_EQ(g->m_strLookupFile, "BiSwing/Demo_sgm.blu");
  EXPECT_EQ(g->m_changeTime, 1700000000);
  EXPECT_EQ(g->m_nKind, CAtnDat::kKindSyntactic);
  EXPECT_EQ(g->m_parseParams.m_nMaxParsesPerForest, 99);
}

TEST(AtnDat, FreeCompilationDropsTheTransIdTable) {
  auto g = sxtest::MakeNestedGrammar();
  g->m_bCompiled = 1;
  g->m_bLinkBase = 1;
  // The table is filled as soon as the grammar is built. Without this check the test for an empty
  // table further down could pass on a grammar that never had one.
  ASSERT_FALSE(g->m_transIdPhrases.empty());
  g->FreeCompilation();
  EXPECT_EQ(g->m_bCompiled, 0);
  // The two states are dropped separately: FreeCompilation leaves the link flag up, and only
  // ResetLinkBase takes it down.
  EXPECT_EQ(g->m_bLinkBase, 1);
  EXPECT_TRUE(g->m_transIdPhrases.empty());
  g->ResetLinkBase();
  EXPECT_EQ(g->m_bLinkBase, 0);
  EXPECT_EQ(g->GetProcCount(), 3);  // the content stays
}

// Masks kept by name across a change of classes or phrases.
TEST(AtnDat, MasksFollowTheirNames) {
  CAtnDat g;
  for (const char* name : {"A", "B", "C", "with blank"}) g.AppendClass(name);
  g.AppendPhrase("P");
  g.AppendPhrase("Q");
  // Masks are matched to classes and phrases by position, so erasing or swapping entries would
  // leave them on the wrong names. MasksToText has to run before the tables change and
  // MasksFromText after it.
  g.m_quickFeatures.m_classMasks = {1, 2, 4, 8};
  g.m_quickFeatures.m_phraseMasks = {16, 32};

  ASSERT_TRUE(g.MasksToText());
  g.m_classes.erase(g.m_classes.begin() + 1);  // B
  g.AppendClass("D");
  std::swap(g.m_phrases[0], g.m_phrases[1]);
  ASSERT_TRUE(g.MasksFromText());
  // The classes are now A, C, "with blank" and D. B's mask 2 is gone with its class, the new D
  // gets 0, and the name with a blank in it keeps its 8. The phrase masks change places along with
  // P and Q.
  EXPECT_EQ(g.m_quickFeatures.m_classMasks, (std::vector<uint32_t>{1, 4, 8, 0}));
  EXPECT_EQ(g.m_quickFeatures.m_phraseMasks, (std::vector<uint32_t>{32, 16}));

  // Two old entries of one name: the later one's mask.
  CAtnDat h;
  h.AppendClass("X");
  h.AppendClass("X");
  h.m_quickFeatures.m_classMasks = {1, 2};
  h.MasksToText();
  h.m_classes.pop_back();
  h.MasksFromText();
  EXPECT_EQ(h.m_quickFeatures.m_classMasks, (std::vector<uint32_t>{2}));
}

TEST(AtnDat, AllocateTablesSizesEveryTable) {
  CAtnDat g;
  g.AllocateTables(2, 4, 1, 2, 3, 1, 2, 5);
  EXPECT_EQ(g.GetProcCount(), 2);
  EXPECT_EQ(g.GetClassCount(), 4);
  EXPECT_EQ(g.m_textFeatures.size(), 1u);
  EXPECT_EQ(g.m_featureCombinations.size(), 2u);
  EXPECT_EQ(g.m_agreements.size(), 3u);
  EXPECT_EQ(g.m_semanticFeatures.size(), 1u);
  EXPECT_EQ(g.GetPseudoProcCount(), 2);
  EXPECT_FALSE(g.m_pseudoPhrases[0].m_entry.IsSet());
  EXPECT_EQ(g.m_procVarConstants.size(), 5u);
  EXPECT_EQ(g.GetProc(0).GetStationCount(), 0);
  // A negative count is treated as zero, and the second call replaces the tables of the first
  // instead of adding to them.
  g.AllocateTables(-1, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(g.GetProcCount(), 0);
}

TEST(AtnDat, FixtureGrammarsResolveNestedAndRecursiveCalls) {
  auto nested = sxtest::MakeNestedGrammar();
  auto recursive = sxtest::MakeRecursiveGrammar();
  const int32_t np = recursive->FindProc("NP");
  bool selfCall = false;
  for (const AtnStation& st : recursive->GetProc(np).m_stations)
    for (const AtnTransition& t : st.m_transitions) selfCall |= t.m_nLabel == LabelOfCall(np);
  EXPECT_TRUE(selfCall);
  EXPECT_EQ(nested->CountTransitions(), static_cast<int32_t>(nested->m_transIdPhrases.size()));
  // A path step that is neither a class nor a phrase is reported by an exception, so a misspelt
  // name in a test grammar cannot go unnoticed.
  EXPECT_THROW(GrammarBuilder().Phrase("S").Path({"Nowhere"}).Build(), std::invalid_argument);

  auto simple = sxtest::MakeSimpleGrammar();
  const AtnPhrase& s = simple->GetProc(0);
  // Must hold before station 3 is touched below, so a failure ends the test here.
  ASSERT_EQ(s.GetStationCount(), 4);
  EXPECT_EQ(s.GetStation(0).GetTransition(0).m_nLabel, kClassBegin);
  EXPECT_EQ(s.GetStation(3).GetTransition(0).m_nLabel, kClassEnd);
  EXPECT_EQ(s.GetStation(3).GetTransition(0).m_nTarget, kExitStation);
}

TEST(AtnDat, DebugPrintfCutsAt511Bytes) {
  // Never passed on, yet it receives the trace: creating it is enough, so it has to exist before
  // DebugPrintf is called.
  ScriptedUi ui;
  DebugPrintf("phrase %d: %s", 3, std::string(600, 'x').c_str());
  ASSERT_EQ(ui.Traces().size(), 1u);
  // The full text would have 610 bytes, 10 of prefix and 600 of x. The cut leaves the prefix and
  // 501 of the x.
  EXPECT_EQ(ui.Traces()[0].size(), 511u);
  EXPECT_EQ(ui.Traces()[0].substr(0, 10), "phrase 3: ");
}

}  // namespace
