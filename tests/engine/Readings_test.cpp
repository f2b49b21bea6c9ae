// Words with several readings of one class: every reading is a way of its
// own, and a class transition's instructions test the reading the way went
// through, on the syntactic road, the morphological road and next to a
// multiword expression.  And random grammars and lexicons of one reading
// per class give the counts and forests they always gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/BiChainParse.h"
#include "engine/LexiconDat.h"
#include "engine/MultiwordLexDat.h"
#include "engine/WordSegmentation.h"
#include "tests/engine/ParseTestSupport.h"
#include "tests/support/ScriptedUi.h"

using namespace parsetest;
using sxtest::GrammarBuilder;

namespace {

// Word: Begin N End; N: Stem Suffix | Stem Link Suffix.  The stem sets Gen,
// the suffix agrees with it.
std::unique_ptr<CAtnDat> GermanMorphology() {
  GrammarBuilder b(CAtnDat::kKindMorphological);
  b.Context("germanm").Classes({"Stem", "Link", "Suffix"});
  b.Feature("Gen", {"m", "f", "n"}, true).Feature("Num", {"sg", "pl"}, true);
  for (const char* f : {"Gen", "Num"}) {
    for (const char* c : {"Stem", "Suffix"}) b.RelevantToClass(c, f);
    b.RelevantToPhrase("N", f);
  }
  b.Phrase("Word").Path({"Begin", "N", "End"});
  b.Phrase("N", 4)
      .Read(0, "Stem", 2).Tree(EditorRoot({}, {TakeFromTerm(0)}))
      .Read(2, "Suffix", 1).Tree(EditorRoot({Agrees(0)}, {}))
      .Read(2, "Link", 3)
      .Read(3, "Suffix", 1).Tree(EditorRoot({Agrees(0)}, {}));
  return b.Build();
}

struct ReadingSpec {
  const char* name;  // how the table names the reading
  const char* cls;
  std::vector<std::string> values;
};
using EntrySpec = std::vector<ReadingSpec>;

const std::map<std::string, EntrySpec>& GermanWords() {
  static const std::map<std::string, EntrySpec> words = {
      {"der", {{"der.nom", "Det", {"nom", "m", "sg"}}, {"der.dat", "Det", {"dat", "f", "sg"}}}},
      {"der3",
       {{"der.nom", "Det", {"nom", "m", "sg"}}, {"der.dat", "Det", {"dat", "f", "sg"}},
        {"der.gen", "Det", {"gen", "f", "sg"}}}},
      {"die", {{"die.sg", "Det", {"nom", "acc", "f", "sg"}}, {"die.pl", "Det", {"nom", "acc", "m", "f", "n", "pl"}}}},
      {"alte",
       {{"alte.m", "Adj", {"nom", "m", "sg"}}, {"alte.f", "Adj", {"nom", "acc", "f", "sg"}},
        {"alte.pl", "Adj", {"nom", "acc", "m", "f", "n", "pl"}}}},
      {"Hund", {{"Hund", "Noun", {"nom", "acc", "dat", "m", "sg"}}}},
      {"Hunde", {{"Hunde", "Noun", {"nom", "acc", "gen", "m", "pl"}}}},
      {"Frau", {{"Frau", "Noun", {"nom", "acc", "dat", "gen", "f", "sg"}}}},
      {"spielt", {{"spielt", "V", {}}}},
      {"spielen", {{"spielen", "V", {}}}},
      // Morphemes.
      {"hund", {{"hund", "Stem", {"m"}}}},
      {"hun", {{"hun", "Stem", {"m"}}}},
      {"frau", {{"frau", "Stem", {"f"}}}},
      {"d", {{"d", "Link", {}}}},
      {"e", {{"e.m", "Suffix", {"m", "pl"}}, {"e.f", "Suffix", {"f", "pl"}}}},
      {"e3", {{"e.m", "Suffix", {"m", "pl"}}, {"e.f", "Suffix", {"f", "pl"}}, {"e.n", "Suffix", {"n", "pl"}}}},
      {"en", {{"en.f", "Suffix", {"f", "pl"}}, {"en.mf", "Suffix", {"m", "f", "pl"}}}},
  };
  return words;
}

// The text of a lexicon key ("der3" is "der").
std::string TextOf(const std::string& key) {
  return key == "der3" ? "der" : key == "e3" ? "e" : key;
}

CLexEntry MakeEntry(const CAtnDat& g, const std::string& key, const std::vector<size_t>& order) {
  const EntrySpec& spec = GermanWords().at(key);
  CLexEntry e(TextOf(key));
  for (size_t i : order) {
    CLexAlternative alt(g.FindTerm(spec[i].cls));
    EXPECT_GE(alt.m_nClass, kFirstUserClass) << spec[i].cls;
    alt.m_nQFeatBits = spec[i].values.empty() ? 0 : ValueBits(g, spec[i].values);
    e.m_alternatives.push_back(alt);
  }
  return e;
}

// The name of reading `alternative` of entry `key` in order `order`.
const char* ReadingName(const std::string& key, const std::vector<size_t>& order, int32_t alternative) {
  return GermanWords().at(key)[order[static_cast<size_t>(alternative)]].name;
}

enum class Road { syntactic, morphological, multiword };

// One line of the table: the words (lexicon keys), the full RTN parses,
// the parses that survive the instructions, and the readings they go
// through (a reading of the same name twice: two parses through it).
struct Line {
  Road road;
  std::vector<std::string> words;
  int32_t rtn;
  int32_t survived;
  std::multiset<std::string> through;
};

// Per word the order of its readings: the next order of the whole line in
// a product of permutations; false after the last.
bool NextOrders(std::vector<std::vector<size_t>>& orders) {
  for (size_t w = orders.size(); w-- > 0;)
    if (std::next_permutation(orders[w].begin(), orders[w].end())) return true;
  return false;
}

struct Outcome {
  int32_t rtn = -1;
  int32_t survived = -1;
  std::multiset<std::string> through;  // readings of the surviving parses
  std::vector<std::vector<uint8_t>> marks;  // syntactic: the parsed chart's use marks per word
};

// The lexicons of a line.
struct Lexicons {
  CSynLexDat words;
  CMorphLexDat morphemes;
  CMultiwordLexDat multiwords;
};

// Parses a line with its readings in the given orders.
Outcome ParseLine(CAtnDat& g, const Line& line, const std::vector<std::vector<size_t>>& orders) {
  Outcome out;
  std::unique_ptr<CWordLattice> lattice = std::make_unique<CWordLattice>();
  std::unique_ptr<CWordChart> chart;
  Lexicons lex;
  // Per lattice arc's entry text, the lexicon key (for the reading names).
  std::map<std::string, size_t> wordOfText;
  if (line.road == Road::morphological) {
    for (size_t w = 0; w < line.words.size(); ++w) {
      lex.morphemes.AddEntry(MakeEntry(g, line.words[w], orders[w]));
      wordOfText[TextOf(line.words[w])] = w;
    }
    lex.morphemes.SortEntries();
    std::string word;
    for (const std::string& m : line.words)
      if (TextOf(m) != "hun" && TextOf(m) != "d") word += TextOf(m);  // "hun" + "d" spell "hund" again
    CWordSegmentation s;
    EXPECT_TRUE(s.Segment(word, &lex.morphemes));
    EXPECT_EQ(s.m_bReachedEnd, 1) << word;
    s.BuildLattice(*lattice);
  } else {
    for (size_t w = 0; w < line.words.size(); ++w) {
      lex.words.AddEntry(MakeEntry(g, line.words[w], orders[w]));
      wordOfText[TextOf(line.words[w])] = w;
    }
    lex.words.SortEntries();
    if (line.road == Road::multiword) {
      // The first two words are an expression of two readings of one kind.
      CLexEntry expression(TextOf(line.words[0]) + " !" + TextOf(line.words[1]));
      for (int k = 0; k < 2; ++k) {
        CLexAlternative alt(3);
        alt.m_nQFeatBits = k;
        expression.m_alternatives.push_back(alt);
      }
      lex.multiwords.AddEntry(std::move(expression));
      EXPECT_TRUE(lex.multiwords.BuildMultiwordReferences(nullptr, &lex.words));
    }
    chart = std::make_unique<CWordChart>(static_cast<int32_t>(line.words.size()));
    for (size_t w = 0; w < line.words.size(); ++w) {
      const int32_t e = lex.words.FindEntryIndex(TextOf(line.words[w]));
      EXPECT_GE(e, 0);
      chart->SetWord(static_cast<int32_t>(w) + 1, lex.words.GetEntry(e), e);
    }
    EXPECT_TRUE(chart->BuildLattice(line.road == Road::multiword ? &lex.multiwords : nullptr, lattice));
    if (line.road == Road::multiword) {
      // The expression has one arc, of no reading: its kinds are no classes
      // of the grammar.
      int32_t expressions = 0;
      for (const CLatticeArc& a : lattice->m_arcs)
        if (a.m_nTo - a.m_nFrom > 1) {
          ++expressions;
          EXPECT_EQ(a.m_nClass, -1);
          EXPECT_EQ(a.m_nAlternative, -1);
        }
      EXPECT_EQ(expressions, 1);
    }
  }
  std::unique_ptr<CParseForestDat> forest;
  EXPECT_TRUE(lattice->ParseByBiChains(g, forest));
  if (!forest) return out;
  EXPECT_TRUE(KeepsTheWalksRules(g, *lattice, *forest));
  out.rtn = forest->GetCompleteCount();
  EXPECT_TRUE(g.BuildGramTrees(lattice.get(), *forest));
  out.survived = forest->GetCompleteCount();
  for (int32_t i = 0; i < forest->GetCompleteCount(); ++i)
    for (int32_t w : forest->WayPath(forest->m_complete[static_cast<size_t>(i)])) {
      const ChainWay& step = forest->GetWay(w);
      if (!step.m_pEntry) continue;
      const size_t word = wordOfText.at(step.m_pEntry->m_strText);
      out.through.insert(ReadingName(line.words[word], orders[word], step.m_nAlternative));
    }
  if (chart) {
    CWordChart parsed;
    EXPECT_TRUE(g.CopyParsedChart(*chart, forest.get(), parsed));
    for (int32_t p = 1; p <= parsed.GetWordCount(); ++p) {
      std::vector<uint8_t> marks;
      for (const CChartCell& c : parsed.Position(p).m_cells) marks.push_back(c.m_bUsed);
      out.marks.push_back(marks);
    }
  }
  return out;
}

std::vector<std::vector<size_t>> IdentityOrders(const Line& line) {
  std::vector<std::vector<size_t>> orders;
  for (const std::string& w : line.words) {
    std::vector<size_t> o(GermanWords().at(w).size());
    for (size_t i = 0; i < o.size(); ++i) o[i] = i;
    orders.push_back(o);
  }
  return orders;
}

std::string Describe(const Line& line, const std::vector<std::vector<size_t>>& orders) {
  std::ostringstream o;
  for (size_t w = 0; w < line.words.size(); ++w) {
    o << line.words[w] << "(";
    for (size_t i : orders[w]) o << " " << GermanWords().at(line.words[w])[i].name;
    o << " ) ";
  }
  return o.str();
}

// Both grammars compiled in a working folder of their own, failing ways
// dropped.
class Readings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Compile(*syntax));
    ASSERT_TRUE(Compile(*morphology));
    syntax->m_bRejectFailingWays = morphology->m_bRejectFailingWays = true;
  }
  CAtnDat& GrammarOf(const Line& line) { return line.road == Road::morphological ? *morphology : *syntax; }
  ScriptedUi ui;
  WorkDir dir;
  std::unique_ptr<CAtnDat> syntax = GermanSyntax();
  std::unique_ptr<CAtnDat> morphology = GermanMorphology();
};

}  // namespace

// Counts worked out by hand.  "der" is Det (nom, m, sg) and Det (dat, f,
// sg), "der3" adds Det (gen, f, sg); "die" is Det (f, sg) and Det (pl);
// "alte" is Adj (nom, m, sg), (nom/acc, f, sg) and (nom/acc, pl).  On the
// morphological road "e" is Suffix (m, pl) and (f, pl), "e3" adds (n, pl),
// "en" is (f, pl) and (m/f, pl); "hun" + "d" cover "hund" a second way.
TEST_F(Readings, SurvivingCountsOnEveryRoadInEveryOrderOfTheReadings) {
  const Line lines[] = {
      {Road::syntactic, {"der", "Hund", "spielt"}, 2, 1, {"der.nom", "Hund", "spielt"}},
      {Road::syntactic, {"der3", "Hund", "spielt"}, 3, 1, {"der.nom", "Hund", "spielt"}},
      {Road::syntactic, {"die", "Hunde", "spielen"}, 2, 1, {"die.pl", "Hunde", "spielen"}},
      {Road::syntactic, {"der3", "Frau", "spielt"}, 3, 2,
       {"der.dat", "der.gen", "Frau", "Frau", "spielt", "spielt"}},
      {Road::syntactic, {"der3", "Hunde", "spielen"}, 3, 0, {}},
      {Road::syntactic, {"die", "alte", "Frau", "spielt"}, 6, 1, {"die.sg", "alte.f", "Frau", "spielt"}},
      {Road::syntactic, {"die", "alte", "Hunde", "spielen"}, 6, 1, {"die.pl", "alte.pl", "Hunde", "spielen"}},
      {Road::syntactic, {"der3", "alte", "Hund", "spielt"}, 9, 1, {"der.nom", "alte.m", "Hund", "spielt"}},
      {Road::morphological, {"hund", "e"}, 2, 1, {"hund", "e.m"}},
      {Road::morphological, {"frau", "e3"}, 3, 1, {"frau", "e.f"}},
      {Road::morphological, {"hund", "en"}, 2, 1, {"hund", "en.mf"}},
      {Road::morphological, {"frau", "en"}, 2, 2, {"frau", "frau", "en.f", "en.mf"}},
      // "hund|e3" and "hun|d|e3": each suffix reading once per way of
      // cutting the word, though the cuts reach "e" twice.
      {Road::morphological, {"hund", "hun", "d", "e3"}, 6, 2, {"hund", "hun", "d", "e.m", "e.m"}},
      {Road::multiword, {"der", "Hund", "spielt"}, 2, 1, {"der.nom", "Hund", "spielt"}},
      {Road::multiword, {"die", "Hunde", "spielen"}, 2, 1, {"die.pl", "Hunde", "spielen"}},
  };
  for (const Line& line : lines) {
    CAtnDat& g = GrammarOf(line);
    std::vector<std::vector<size_t>> orders = IdentityOrders(line);
    int32_t tried = 0;
    do {
      SCOPED_TRACE(Describe(line, orders));
      ++tried;
      const Outcome o = ParseLine(g, line, orders);
      EXPECT_EQ(o.rtn, line.rtn);
      EXPECT_EQ(o.survived, line.survived);
      EXPECT_EQ(o.through, line.through);
      // The parsed chart marks the readings the surviving parses go
      // through, and no other.
      for (size_t w = 0; w < o.marks.size(); ++w)
        for (size_t c = 0; c < o.marks[w].size(); ++c)
          EXPECT_EQ(o.marks[w][c] != 0, line.through.count(ReadingName(line.words[w], orders[w],
                                                                       static_cast<int32_t>(c))) > 0)
              << "word " << w << " cell " << c;
    } while (NextOrders(orders));
    EXPECT_GE(tried, 1);
  }
  EXPECT_TRUE(ui.Questions().empty());
}

// Deleting a reading that no surviving parse goes through changes no
// count but the RTN parses.
TEST_F(Readings, DeletingAnUnneededReadingChangesNoCount) {
  const Line lines[] = {
      {Road::syntactic, {"der", "Hund", "spielt"}, 2, 1, {"der.nom", "Hund", "spielt"}},
      {Road::syntactic, {"der3", "Frau", "spielt"}, 3, 2,
       {"der.dat", "der.gen", "Frau", "Frau", "spielt", "spielt"}},
      {Road::syntactic, {"die", "alte", "Hunde", "spielen"}, 6, 1, {"die.pl", "alte.pl", "Hunde", "spielen"}},
      {Road::morphological, {"frau", "e3"}, 3, 1, {"frau", "e.f"}},
      {Road::multiword, {"der", "Hund", "spielt"}, 2, 1, {"der.nom", "Hund", "spielt"}},
  };
  int32_t deleted = 0;
  for (const Line& line : lines) {
    CAtnDat& g = GrammarOf(line);
    const std::vector<std::vector<size_t>> all = IdentityOrders(line);
    for (size_t w = 0; w < line.words.size(); ++w)
      for (size_t r = 0; r < all[w].size(); ++r) {
        if (all[w].size() < 2 || line.through.count(GermanWords().at(line.words[w])[r].name)) continue;
        std::vector<std::vector<size_t>> fewer = all;
        fewer[w].erase(fewer[w].begin() + static_cast<std::ptrdiff_t>(r));
        SCOPED_TRACE(Describe(line, fewer));
        const Outcome o = ParseLine(g, line, fewer);
        EXPECT_EQ(o.rtn, line.rtn / static_cast<int32_t>(all[w].size()) * static_cast<int32_t>(fewer[w].size()));
        EXPECT_EQ(o.survived, line.survived);
        EXPECT_EQ(o.through, line.through);
        ++deleted;
      }
  }
  EXPECT_EQ(deleted, 8);
  EXPECT_TRUE(ui.Questions().empty());
}
