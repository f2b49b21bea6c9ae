// Parse results: word analysis with a morphological grammar, the class
// distribution of a word, sorting and handing results on, and the teardown
// of a sentence analysis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/BiChainParse.h"
#include "engine/LanguageDat.h"
#include "engine/SentenceAnalysis.h"
#include "engine/WordSegmentation.h"
#include "tests/engine/ParseTestSupport.h"
#include "tests/support/ScriptedUi.h"

using namespace parsetest;
using sxtest::GrammarBuilder;

namespace {

// Builds a node with `symbol` and `children` blank children. The tests below depend on whether a
// node has children and how many, so the children's own symbols stay at their default.
std::unique_ptr<GramTreeNode> Node(int32_t symbol, int32_t children) {
  auto node = std::make_unique<GramTreeNode>();
  node->m_nSymbol = symbol;
  for (int32_t i = 0; i < children; ++i) node->AddChild(std::make_unique<GramTreeNode>());
  return node;
}

}  // namespace

TEST(ParseForest, WordAnalysisOfAnUnknownWord) {
  ScriptedUi ui;
  WorkDir dir;
  // W: Begin Verb End; Verb: Stem Suffix | Stem.
  auto g = GrammarBuilder(CAtnDat::kKindMorphological)
               .Classes({"Stem", "Suffix"})
               .Phrase("W").Path({"Begin", "Verb", "End"})
               .Phrase("Verb").Path({"Stem", "Suffix"}).Path({"Stem"})
               .Build();
  ASSERT_TRUE(Compile(*g));
  CMorphLexDat morphemes;
  // "walk" + "ing" and "wal" + "king" both cover the seven letters. "in" is a near miss: "walk" +
  // "in" stops after six, and no entry supplies the "g".
  for (auto [text, cls] : {std::pair{"walk", 3}, {"ing", 4}, {"wal", 3}, {"king", 4}, {"in", 4}}) {
    CLexEntry e(text);
    // The number in the pair only selects the name; the term itself is looked up in the grammar,
    // so morphemes and grammar refer to the same classes.
    e.m_alternatives.emplace_back(g->FindTerm(cls == 3 ? "Stem" : "Suffix"));
    morphemes.AddEntry(std::move(e));
  }
  morphemes.SortEntries();
  CWordSegmentation s;
  ASSERT_TRUE(s.Segment("walking", &morphemes));
  ASSERT_EQ(s.m_bReachedEnd, 1);
  CWordLattice lattice;
  s.BuildLattice(lattice);
  std::unique_ptr<CParseForestDat> forest;
  ASSERT_TRUE(lattice.ParseByBiChains(*g, forest));
  ASSERT_EQ(forest->GetCompleteCount(), 2);  // walk+ing, wal+king
  ASSERT_TRUE(g->BuildGramTrees(&lattice, *forest));
  ASSERT_EQ(forest->m_trees.size(), 2u);

  // Verb maps to syntactic class 4 of 6.
  CLanguageDat language;
  language.m_nSynClassCount = 6;
  // Indexed by phrase in the order of definition: W is 0 and has no class (-1), Verb is 1.
  language.m_phraseClassMap = {-1, 4};
  std::unique_ptr<FloatVector> distribution;
  int32_t bad = -1;
  ASSERT_TRUE(ComputeWordClassDistribution(language, *forest, distribution, &bad));
  ASSERT_EQ(distribution->GetCount(), 6);
  // Both trees have a Verb below the root, so the whole share falls to class 4, however the word
  // was split.
  EXPECT_FLOAT_EQ((*distribution)[4], 1.0f);
  EXPECT_FLOAT_EQ((*distribution)[3], 0.0f);
}

TEST(ParseForest, WordClassDistribution) {
  CLanguageDat language;
  language.m_nSynClassCount = 6;
  language.m_phraseClassMap = {-1, 3, 5, -1};  // A = 1, B = 2, unmapped 3
  struct Case {
    const char* what;
    // One inner list per tree. A symbol is an index into m_phraseClassMap, except for leaves: the
    // 7 used below lies past the map's four entries.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> trees;  // root children: phrase, child count
    bool ok;
    // One share per syntactic class. "shares" fits a weight of one over the child count, scaled to
    // a sum of 1: A with two children weighs 1/2, B with one weighs 1, which gives 1/3 for class 3
    // and 2/3 for class 5.
    std::vector<float> expected;
    // The phrase that has no class, or -1 when the call succeeds.
    int32_t bad;
  } cases[] = {
      {"no trees", {}, true, {0, 0, 0, 0, 0, 0}, -1},
      {"shares", {{{1, 2}}, {{2, 1}}}, true, {0, 0, 0, 1.0f / 3, 0, 2.0f / 3}, -1},
      {"a child without children is skipped", {{{1, 0}, {2, 1}}}, true, {0, 0, 0, 0, 0, 1}, -1},
      // A reading leaf's symbol is a class, not a phrase: it is not looked up.
      {"a reading leaf under the root is skipped", {{{3, 0}, {2, 1}}, {{7, 0}}}, true, {0, 0, 0, 0, 0, 1}, -1},
      {"an unmapped phrase fails", {{{1, 2}}, {{3, 1}}}, false, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CParseForestDat forest;
    for (const auto& children : c.trees) {
      auto root = std::make_unique<GramTreeNode>();
      for (auto [phrase, count] : children) root->AddChild(Node(phrase, count));
      forest.m_trees.push_back(std::move(root));
    }
    std::unique_ptr<FloatVector> out;
    int32_t bad = -1;
    EXPECT_EQ(ComputeWordClassDistribution(language, forest, out, &bad), c.ok);
    EXPECT_EQ(bad, c.bad);
    if (!c.ok) {
      // A failure yields no partial result, even though the first tree's phrase was mapped.
      EXPECT_FALSE(out);
      continue;
    }
    // A forest without trees still gets a distribution, of six zeros, rather than null.
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetCount(), 6);
    // A tree with nothing but leaves under its root doesn't dilute the result: in the reading leaf
    // case class 5 gets 1, not 1/2.
    for (int32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ((*out)[i], c.expected[static_cast<size_t>(i)]);
  }
}

TEST(ParseForest, SortKeepsTheOrderOfEqualWaysAndTakeOverEmptiesTheSource) {
  CParseForestDat forest;
  const float p[] = {0.2f, 0.5f, 0.2f, 0.5f};
  for (int i = 0; i < 4; ++i) {
    ChainWay w;
    w.m_fProbability = p[i];
    w.m_nDepth = i;
    forest.m_ways.push_back(w);
    // m_complete holds indices into m_ways, and m_completeDepths runs parallel to it. The depths
    // are i + 1 so that they can't be mistaken for the indices.
    forest.m_complete.push_back(i);
    forest.m_completeDepths.push_back(i + 1);
  }
  forest.SortParses();
  // Highest probability first: ways 1 and 3 at 0.5, then 0 and 2 at 0.2, each pair in the order it
  // was added.
  EXPECT_EQ(forest.m_complete, (std::vector<int32_t>{1, 3, 0, 2}));
  // The depths must move along with their entries: way 1 keeps depth 2, way 3 keeps 4.
  EXPECT_EQ(forest.m_completeDepths, (std::vector<int32_t>{2, 4, 1, 3}));

  CParseForestDat document;
  document.TakeOverResults(forest);
  EXPECT_EQ(document.GetCompleteCount(), 4);
  EXPECT_EQ(document.GetWayCount(), 4);
  EXPECT_EQ(forest.GetWayCount(), 0);
  EXPECT_EQ(forest.GetCompleteCount(), 0);
}

namespace {

// A forest document that logs what the analysis asks of it.
class FakeForestDoc : public IParseForestDoc {
 public:
  // The log is held by reference and shared between documents, so it records their relative order;
  // it has to outlive them all.
  FakeForestDoc(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
  // Releases the references on destruction, so that an analysis that outlives the document doesn't
  // keep a dangling pointer.
  ~FakeForestDoc() override { DropAnalysisRefs(); }
  void DeleteForestContents() override { m_log.push_back("empty " + m_name); }
  void CloseForestDoc() override {
    m_log.push_back("close " + m_name);
    DropAnalysisRefs();
  }
  // Stands for a close that doesn't come from the analysis. It logs nothing, so any "close" in the
  // log was requested by the teardown.
  void Close() { DropAnalysisRefs(); }

 private:
  std::string m_name;
  std::vector<std::string>& m_log;
};

}  // namespace

TEST(SentenceAnalysis, TeardownEmptiesTheForestDocumentAndClosesTokenDocumentsLastFirst) {
  std::vector<std::string> log;
  // Declared outside the block below, so the documents are still alive when the analysis is
  // destroyed at its end.
  FakeForestDoc sentence("sentence", log), t0("t0", log), t1("t1", log), t2("t2", log);
  {
    auto analysis = std::make_unique<CSentenceAnalysis>();
    analysis->m_strText = "a b c";
    analysis->m_pWordChart = std::make_unique<CWordChart>(3);
    analysis->m_pForest = std::make_unique<CParseForestDat>();
    analysis->SetLastForestDoc(&sentence);
    // Has to come before the slots 0 to 2 are filled.
    analysis->SetTokenCount(3);
    analysis->m_tokenDocs[0] = t0.GetAnalysisRef();
    analysis->m_tokenDocs[1] = t1.GetAnalysisRef();
    analysis->m_tokenDocs[2] = t2.GetAnalysisRef();
    analysis->m_tokenForests[2] = std::make_unique<CParseForestDat>();
    t1.Close();  // closed earlier by the user: never reached again
    EXPECT_EQ(analysis->GetLastForestDoc(), &sentence);
  }
  // The sentence's document is emptied but not closed, and comes first. The token documents follow
  // from the highest slot down, with t1 left out because its reference was already dropped.
  EXPECT_EQ(log, (std::vector<std::string>{"empty sentence", "close t2", "close t0"}));
}

TEST(SentenceAnalysis, ClosedForestDocumentIsForgotten) {
  std::vector<std::string> log;
  CSentenceAnalysis analysis;
  {
    // The inner scope destroys the document while the analysis lives on, the reverse of the
    // teardown test.
    FakeForestDoc doc("gone", log);
    analysis.SetLastForestDoc(&doc);
    EXPECT_EQ(analysis.GetLastForestDoc(), &doc);
  }
  EXPECT_EQ(analysis.GetLastForestDoc(), nullptr);
}
