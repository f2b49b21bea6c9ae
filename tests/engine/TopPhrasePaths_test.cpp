// A top phrase drawn as several paths from its entry, each with a Begin
// transition of its own (and an End transition of its own): every path is
// tried, in whichever order the paths were drawn, and the parses are those
// of the same phrase drawn with one Begin transition fanning out through
// zero transitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/BiChain.h"
#include "engine/GramTreeNode.h"
#include "tests/engine/ParseTestSupport.h"
#include "tests/support/ScriptedUi.h"

using namespace parsetest;
using sxtest::GrammarBuilder;

namespace {

// S as paths of their own from the entry, in the order given, each
// between a Begin and an End transition of its own; an item names a class
// or the phrase X.
std::unique_ptr<CAtnDat> TopPaths(const std::vector<std::vector<const char*>>& paths,
                                  const std::function<void(GrammarBuilder&)>& more = {}) {
  int32_t stations = 2;
  for (const auto& items : paths) stations += static_cast<int32_t>(items.size()) + 1;
  GrammarBuilder b;
  b.Classes({"Aa", "Bb", "Cc"}).Phrase("S", stations);
  int32_t next = 2;
  for (const auto& items : paths) {
    int32_t from = next++;
    b.Read(0, "Begin", from);
    for (const char* item : items) {
      const int32_t to = next++;
      if (std::string(item) == "X") b.Call(from, item, to);
      else b.Read(from, item, to);
      from = to;
    }
    b.Read(from, "End", 1);
  }
  if (more) more(b);
  return b.Build();
}

int32_t Parses(CAtnDat& g, std::initializer_list<const char*> classes) {
  auto forest = Parse(g, OneReadingEach(classes));
  return forest ? forest->GetCompleteCount() : -1;
}

}  // namespace

// Worked out by hand: the paths of S read "Aa Cc" and "Aa Bb" (ka ce, ka
// be), the second one perhaps through a called phrase X: Aa Bb, or twice.
TEST(TopPhrasePaths, EveryBeginTransitionIsTriedInEveryOrderOfThePaths) {
  WorkDir dir;
  ScriptedUi ui;
  const auto callX = [](GrammarBuilder& b) { b.Phrase("X").Path({"Aa", "Bb"}); };
  // S with one Begin transition and one End transition, fanning out
  // through zero transitions: 0-Begin->2, 2->3 Aa Cc ->7, 2->5 Aa Bb ->7,
  // 7-End->1.
  const auto fanned = [] {
    return GrammarBuilder()
        .Classes({"Aa", "Bb", "Cc"})
        .Phrase("S", 8)
        .Read(0, "Begin", 2)
        .Zero(2, 3).Read(3, "Aa", 4).Read(4, "Cc", 7)
        .Zero(2, 5).Read(5, "Aa", 6).Read(6, "Bb", 7)
        .Read(7, "End", 1)
        .Build();
  };
  // S of one Begin transition whose paths part after Aa, each with its own
  // End transition: 0-Begin->2-Aa->3, 3-Bb->4-End->1, 3-Cc->5-End->1.
  const auto twoEnds = [] {
    return GrammarBuilder()
        .Classes({"Aa", "Bb", "Cc"})
        .Phrase("S", 6)
        .Read(0, "Begin", 2).Read(2, "Aa", 3)
        .Read(3, "Bb", 4).Read(4, "End", 1)
        .Read(3, "Cc", 5).Read(5, "End", 1)
        .Build();
  };
  struct Case {
    const char* drawn;
    std::function<std::unique_ptr<CAtnDat>()> build;
    int32_t kaBe, kaCe, ka, be, kaBeCe;
  };
  const Case cases[] = {
      {"Cc path first", [] { return TopPaths({{"Aa", "Cc"}, {"Aa", "Bb"}}); }, 1, 1, 0, 0, 0},
      {"Bb path first", [] { return TopPaths({{"Aa", "Bb"}, {"Aa", "Cc"}}); }, 1, 1, 0, 0, 0},
      {"Bb path through X, second", [&] { return TopPaths({{"Aa", "Cc"}, {"X"}}, callX); }, 1, 1, 0, 0, 0},
      {"Bb path through X, first", [&] { return TopPaths({{"X"}, {"Aa", "Cc"}}, callX); }, 1, 1, 0, 0, 0},
      {"Bb path twice, last", [] { return TopPaths({{"Aa", "Cc"}, {"Aa", "Bb"}, {"Aa", "Bb"}}); }, 2, 1, 0, 0, 0},
      {"Bb path twice, through X too", [&] { return TopPaths({{"X"}, {"Aa", "Cc"}, {"Aa", "Bb"}}, callX); },
       2, 1, 0, 0, 0},
      {"Aa alone and Aa Bb", [] { return TopPaths({{"Aa", "Bb"}, {"Aa"}, {"Aa", "Cc"}}); }, 1, 1, 1, 0, 0},
      {"one Begin fanning out", fanned, 1, 1, 0, 0, 0},
      {"one Begin, two End transitions", twoEnds, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawn);
    auto g = c.build();
    ASSERT_TRUE(Compile(*g));
    EXPECT_EQ(Parses(*g, {"Aa", "Bb"}), c.kaBe);
    EXPECT_EQ(Parses(*g, {"Aa", "Cc"}), c.kaCe);
    EXPECT_EQ(Parses(*g, {"Aa"}), c.ka);
    EXPECT_EQ(Parses(*g, {"Bb"}), c.be);
    EXPECT_EQ(Parses(*g, {"Aa", "Bb", "Cc"}), c.kaBeCe);
    std::unique_ptr<CWordLattice> lattice;
    auto forest = Parse(*g, OneReadingEach({"Aa", "Bb"}), &lattice);
    ASSERT_TRUE(forest);
    EXPECT_TRUE(KeepsTheWalksRules(*g, *lattice, *forest));
  }
}

namespace {

// A random fragment: the paths of S and of the phrases it calls (a phrase
// calls only later ones), of the classes c0.. and the phrases P1..; the
// weights of their transitions.
struct Fragment {
  int32_t classes = 0;
  struct Item {
    std::string name;
    float weight;
  };
  std::vector<std::vector<std::vector<Item>>> paths;  // per phrase (0 is S) its paths

  Fragment(std::mt19937& rng) {
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const float weights[] = {-1.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    classes = 2 + pick(3);
    const int phrases = 1 + pick(3);
    paths.resize(static_cast<size_t>(phrases));
    for (int p = 0; p < phrases; ++p) {
      const int count = p == 0 ? 2 + pick(3) : 1 + pick(3);
      for (int k = 0; k < count; ++k) {
        std::vector<Item> items;
        const int length = 1 + pick(3);
        for (int i = 0; i < length; ++i) {
          // The first item of few classes, so that paths start alike.
          const int cls = i == 0 ? pick(std::min(classes, 2)) : pick(classes);
          const bool call = p + 1 < phrases && pick(10) < 3;
          items.push_back({call ? "P" + std::to_string(p + 1 + pick(phrases - p - 1)) : "c" + std::to_string(cls),
                           weights[pick(5)]});
        }
        paths[static_cast<size_t>(p)].push_back(std::move(items));
      }
      // Now and then a phrase that calls itself after a class: long
      // sentences of many ways.
      if (p > 0 && pick(2) == 0)
        paths[static_cast<size_t>(p)].push_back({{"c" + std::to_string(pick(classes)), weights[pick(5)]},
                                                 {"P" + std::to_string(p), weights[pick(5)]}});
    }
  }

  // Drawn with a Begin transition (and an End transition) per path of S;
  // or with one Begin transition whose station leads through a zero
  // transition into each path, each ending with its own End transition
  // (`oneEnd`: through zero transitions into one End transition).
  enum Drawing { kBeginPerPath, kOneBegin, kOneBeginOneEnd };
  std::unique_ptr<CAtnDat> Build(Drawing drawing, int serial) const {
    GrammarBuilder b;
    b.Context("frag" + std::to_string(serial) + "_" + std::to_string(drawing));
    for (int32_t c = 0; c < classes; ++c) b.Class("c" + std::to_string(c));
    for (size_t p = 0; p < paths.size(); ++p) {
      int32_t stations = 2 + (p == 0 ? 2 : 0);
      for (const auto& items : paths[p]) stations += static_cast<int32_t>(items.size()) + 1;
      b.Phrase(p == 0 ? std::string("S") : "P" + std::to_string(p), stations);
      int32_t next = 2;
      int32_t start = 0, end = 1;
      if (p == 0 && drawing != kBeginPerPath) {
        start = next++;
        b.Read(0, "Begin", start);
      }
      if (p == 0 && drawing == kOneBeginOneEnd) {
        end = next++;
        b.Read(end, "End", 1);
      }
      for (const auto& items : paths[p]) {
        int32_t from = start;
        if (p == 0) {
          const int32_t at = next++;
          if (drawing == kBeginPerPath) b.Read(0, "Begin", at);
          else b.Zero(start, at);
          from = at;
        }
        for (size_t i = 0; i < items.size(); ++i) {
          const bool last = i + 1 == items.size();
          const int32_t to = last && p != 0 ? 1 : next++;
          if (items[i].name[0] == 'P') b.Call(from, items[i].name, to, items[i].weight);
          else b.Read(from, items[i].name, to, items[i].weight);
          from = to;
        }
        if (p == 0) {
          if (drawing == kOneBeginOneEnd) b.Zero(from, end);
          else b.Read(from, "End", 1);
        }
      }
    }
    return b.Build();
  }

  // The classes of a sentence of phrase p, along one of its paths; a
  // phrase calls itself up to `depth` times.
  void Sentence(std::mt19937& rng, size_t p, std::vector<std::string>& out, int depth = 8) const {
    const auto& all = paths[p];
    const auto calls = [p](const std::vector<Item>& items) {
      return std::any_of(items.begin(), items.end(), [p](const Item& i) { return i.name == "P" + std::to_string(p); });
    };
    size_t k = rng() % all.size();
    while (depth <= 0 && calls(all[k])) k = (k + 1) % all.size();
    for (const Item& item : all[k]) {
      const size_t q = item.name[0] == 'P' ? static_cast<size_t>(std::stoi(item.name.substr(1))) : 0;
      if (item.name[0] == 'P') Sentence(rng, q, out, q == p ? depth - 1 : depth);
      else out.push_back(item.name);
    }
  }
};

std::string TreeText(const GramTreeNode* n) {
  if (!n) return "-";
  std::ostringstream o;
  o << n->m_nSymbol << '@' << n->m_nPosition << '(';
  for (int32_t c = 0; c < n->GetChildCount(); ++c) o << TreeText(n->GetChild(c)) << ' ';
  o << ')';
  return o.str();
}

// The parses of a sentence: per complete way its probability's bits and
// its tree, sorted.
struct Parsed {
  int32_t complete = -1;
  std::vector<std::pair<uint32_t, std::string>> ways;
  bool operator==(const Parsed&) const = default;
};

// Each word reads its class, or with `every` every class of the fragment.
Parsed ParseWords(CAtnDat& g, const std::vector<std::string>& classes, bool* laterGroup = nullptr,
                  int32_t* ways = nullptr, int32_t every = 0) {
  std::vector<Word> words;
  std::vector<std::string> names;
  for (int32_t c = 0; c < every; ++c) names.push_back("c" + std::to_string(c));
  for (const std::string& c : classes) {
    if (every == 0) {
      words.push_back({{c.c_str()}});
      continue;
    }
    Word word;
    for (const std::string& n : names) word.push_back({n.c_str()});
    words.push_back(word);
  }
  std::unique_ptr<CWordLattice> lattice;
  auto forest = Parse(g, words, &lattice);
  Parsed out;
  if (!forest) return out;
  EXPECT_TRUE(KeepsTheWalksRules(g, *lattice, *forest));
  // The same ways when every step is walked anew.
  {
    CWordLattice copy = *lattice;
    std::unique_ptr<CParseForestDat> walked;
    EXPECT_TRUE(copy.ParseByBiChains(g, walked, ParseMemos::off));
    EXPECT_TRUE(walked && walked->GetWayCount() == forest->GetWayCount() && walked->m_complete == forest->m_complete);
  }
  if (ways) *ways = forest->GetWayCount();
  // A walk stopped at the way table's end found what its order reached.
  if (forest->GetWayCount() >= kMaxChainWays) return Parsed{-2, {}};
  out.complete = forest->GetCompleteCount();
  std::vector<uint32_t> bits;
  for (int32_t i = 0; i < out.complete; ++i) {
    bits.push_back(Bits(forest->GetCompleteWay(i).m_fProbability));
    // The way's first step: a chain of a later group of its cell.
    const ChainWay* w = &forest->GetCompleteWay(i);
    while (w->m_nPrevious >= 0) w = &forest->GetWay(w->m_nPrevious);
    const CBiChain* chain = w->GetChain();
    const BiChainLookupCell& cell = g.GetLookupTable()->Cell(kClassBegin, chain->m_nEndClass);
    if (laterGroup && chain->m_nStartTransId != static_cast<int32_t>(cell.m_entries.front().m_nStartTransId))
      *laterGroup = true;
  }
  g.BuildGramTrees(lattice.get(), *forest);
  EXPECT_EQ(forest->GetCompleteCount(), out.complete);  // no instructions drop a way
  for (int32_t i = 0; i < out.complete; ++i)
    out.ways.emplace_back(bits[static_cast<size_t>(i)],
                          TreeText(static_cast<size_t>(i) < forest->m_trees.size() ? forest->m_trees[static_cast<size_t>(i)].get()
                                                                                  : nullptr));
  std::sort(out.ways.begin(), out.ways.end());
  return out;
}

}  // namespace

// Random fragments whose S has two to four paths, many of them starting
// alike or through a called phrase: drawn with a Begin transition per
// path, they give the counts, probabilities and trees of the same paths
// behind one Begin transition, with an End transition each or one for all;
// with and without the walk's memos.
TEST(TopPhrasePaths, RandomFragmentsParseAsWithOneBeginTransition) {
  WorkDir dir;
  ScriptedUi ui;
  ui.SetLenient(true);
  std::mt19937 rng(80061u);
  int sentences = 0, parsed = 0, later = 0, many = 0;
  for (int serial = 0; serial < 120; ++serial) {
    const Fragment fragment(rng);
    auto several = fragment.Build(Fragment::kBeginPerPath, serial);
    auto one = fragment.Build(Fragment::kOneBegin, serial);
    auto oneEnd = fragment.Build(Fragment::kOneBeginOneEnd, serial);
    // Every complete way is kept, whichever order finds it.
    for (CAtnDat* g : {several.get(), one.get(), oneEnd.get()}) g->m_parseParams.m_nMaxParsesPerForest = 20000;
    ASSERT_TRUE(Compile(*several) && Compile(*one) && Compile(*oneEnd)) << serial;
    for (int s = 0; s < 14; ++s) {
      // Sentences along the paths; random ones; and some whose words read
      // every class.
      std::vector<std::string> classes;
      const int32_t every = s >= 10 ? fragment.classes : 0;
      if (s < 9) {
        fragment.Sentence(rng, 0, classes);
      } else {
        for (int w = 1 + static_cast<int>(rng() % (every ? 9 : 4)); w-- > 0;)
          classes.push_back("c" + std::to_string(rng() % static_cast<unsigned>(fragment.classes)));
      }
      SCOPED_TRACE(::testing::Message() << "fragment " << serial << " sentence " << s);
      bool laterGroup = false;
      int32_t ways = 0;
      const Parsed a = ParseWords(*several, classes, &laterGroup, &ways, every);
      many += ways > 128;
      const Parsed b = ParseWords(*one, classes, nullptr, nullptr, every);
      const Parsed c = ParseWords(*oneEnd, classes, nullptr, nullptr, every);
      if (a.complete == -2 || b.complete == -2 || c.complete == -2) continue;
      EXPECT_EQ(a, b);
      EXPECT_EQ(a, c);
      ++sentences;
      parsed += a.complete > 0;
      later += laterGroup;
    }
  }
  // Most sentences parse, and many of them only through a Begin
  // transition that is not the first of its cell.
  EXPECT_GT(parsed, sentences * 2 / 3);
  EXPECT_GT(later, sentences / 5);
  EXPECT_GT(many, 20);
  RecordProperty("sentences", sentences);
  RecordProperty("manyWays", many);
  RecordProperty("laterGroup", later);
}
