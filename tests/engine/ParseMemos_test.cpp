// A parse that copies the ways of a step found again after another way
// (memos) against one that walks every step: the same forest, field by
// field, on hand-made and random grammars and lattices; and every forest
// keeps the rules of the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/engine/ParseTestSupport.h"
#include "tests/support/ScriptedUi.h"

using namespace parsetest;
using sxtest::GrammarBuilder;

namespace {

struct ArcSpec {
  int32_t cls;
  float weight;
  int32_t from, to;
};

// A lattice of the arcs in this order, each with an entry of its own and a
// reading of its own.
std::unique_ptr<CWordLattice> MakeLattice(int32_t positions, const std::vector<ArcSpec>& arcs) {
  auto lattice = std::make_unique<CWordLattice>();
  lattice->m_nPositionCount = positions;
  for (const ArcSpec& s : arcs) {
    CLatticeArc a;
    a.m_nClass = s.cls;
    a.m_fProbability = s.weight;
    a.m_nFrom = s.from;
    a.m_nTo = s.to;
    a.m_pEntry = std::make_shared<CLexEntry>("w" + std::to_string(s.from) + "_" + std::to_string(s.to));
    a.m_nAlternative = static_cast<int32_t>(lattice->m_arcs.size() % 3);
    lattice->m_arcs.push_back(std::move(a));
  }
  return lattice;
}

// Every field of every way, the complete list and its depths; false after
// the first difference (reported).
bool SameForests(const CParseForestDat& a, const CParseForestDat& b) {
  if (a.GetWayCount() != b.GetWayCount()) {
    ADD_FAILURE() << "ways " << a.GetWayCount() << " and " << b.GetWayCount();
    return false;
  }
  for (int32_t i = 0; i < a.GetWayCount(); ++i) {
    const ChainWay& x = a.GetWay(i);
    const ChainWay& y = b.GetWay(i);
    if (x.m_nPrevious != y.m_nPrevious || x.m_nDepth != y.m_nDepth || x.GetChain() != y.GetChain() ||
        x.m_pEntry.get() != y.m_pEntry.get() || Bits(x.m_fProbability) != Bits(y.m_fProbability) ||
        x.m_nArcFrom != y.m_nArcFrom || x.m_nArcTo != y.m_nArcTo || x.m_nStackDepth != y.m_nStackDepth ||
        x.m_nReserved != y.m_nReserved || x.m_nAlternative != y.m_nAlternative) {
      ADD_FAILURE() << "way " << i << ":\n  " << DescribeWay(x) << "\n  " << DescribeWay(y);
      return false;
    }
  }
  if (a.m_complete != b.m_complete || a.m_completeDepths != b.m_completeDepths) {
    ADD_FAILURE() << "complete lists differ";
    return false;
  }
  return true;
}

// What the user was shown.
std::vector<std::string> ShownTexts(const ScriptedUi& ui) {
  std::vector<std::string> texts;
  for (const ScriptedUi::Shown& s : ui.Shown_()) texts.push_back(s.kind + "|" + s.caption + "|" + s.text);
  return texts;
}

// Parses `lattice` (a copy each time) with and without memos, in the given
// order, and compares the forests and what was shown; both keep the walk's
// rules.  The forest with memos, or null after a fault.
std::unique_ptr<CParseForestDat> ParseBothWays(CAtnDat& g, const CWordLattice& lattice, bool memosFirst) {
  ScriptedUi ui;
  ui.SetLenient(true);
  std::unique_ptr<CParseForestDat> forests[2];
  std::vector<std::string> shown[2];
  for (int k = 0; k < 2; ++k) {
    const bool memos = (k == 0) == memosFirst;
    CWordLattice copy = lattice;
    ui.Clear();
    EXPECT_TRUE(copy.ParseByBiChains(g, forests[memos ? 0 : 1], memos ? ParseMemos::on : ParseMemos::off));
    if (!forests[memos ? 0 : 1]) return nullptr;
    shown[memos ? 0 : 1] = ShownTexts(ui);
  }
  const bool same = SameForests(*forests[0], *forests[1]);
  EXPECT_EQ(shown[0], shown[1]);
  if (!same || shown[0] != shown[1] || !KeepsTheWalksRules(g, lattice, *forests[0]) ||
      !KeepsTheWalksRules(g, lattice, *forests[1]))
    return nullptr;
  return std::move(forests[0]);
}

// S: Begin C End; C: a C b | a (0.5) b | a C (0.5) | c.
std::unique_ptr<CAtnDat> CentreGrammar() {
  return GrammarBuilder()
      .Classes({"a", "b", "c"})
      .Phrase("S", 4).Read(0, "Begin", 2).Call(2, "C", 3).Read(3, "End", 1)
      .Phrase("C", 5)
      .Read(0, "a", 2).Call(2, "C", 3).Read(3, "b", 1)
      .Read(0, "a", 4, 0.5f).Read(4, "b", 1)
      .Call(2, "C", 1, 0.5f)
      .Read(0, "c", 1)
      .Build();
}

// a a a a a a b b b, each 0.5, and "a a" from 2 (1.0), "a a" from 4 (0.5),
// "b b" from 7 (1.0).
std::unique_ptr<CWordLattice> CentreLattice(float first = 0.5f, float later = 0.5f) {
  const int32_t a = 3, b = 4;
  std::vector<ArcSpec> arcs;
  for (int32_t i = 0; i < 9; ++i) {
    arcs.push_back({i < 6 ? a : b, i == 0 ? first : later, i, i + 1});
    if (i == 2) arcs.push_back({a, 1.0f, 2, 4});
    if (i == 4) arcs.push_back({a, 0.5f, 4, 6});
    if (i == 7) arcs.push_back({b, 1.0f, 7, 9});
  }
  return MakeLattice(10, arcs);
}

}  // namespace

// The steps open when memos begin (after the walk's first 128 ways) made
// ways of no noted factors: none of them is ever copied, whatever its
// later joins read.
TEST(ParseMemos, StepsOpenWhenMemosBeginAreNeverCopied) {
  for (int32_t maxParses : {50, 20000}) {
    SCOPED_TRACE(maxParses);
    WorkDir dir;
    auto g = CentreGrammar();  // a new grammar object: nothing left from an earlier parse
    ASSERT_TRUE(Compile(*g));
    g->m_parseParams.m_nMaxParsesPerForest = maxParses;
    auto lattice = CentreLattice();
    ScriptedUi ui;
    std::unique_ptr<CParseForestDat> forest;
    ASSERT_TRUE(lattice->ParseByBiChains(*g, forest));
    ASSERT_EQ(forest->GetCompleteCount(), 41);
    ASSERT_GT(forest->GetWayCount(), 230);
    EXPECT_EQ(Bits(forest->GetWay(228).m_fProbability), 0x3b000000u);
    EXPECT_EQ(Bits(forest->GetWay(229).m_fProbability), 0x3a800000u);
    EXPECT_EQ(Bits(forest->GetWay(230).m_fProbability), 0x3a800000u);
    ASSERT_EQ(std::count(forest->m_complete.begin(), forest->m_complete.end(), 230), 1);
    EXPECT_EQ(std::find(forest->m_complete.begin(), forest->m_complete.end(), 230) - forest->m_complete.begin(), 14);
    EXPECT_TRUE(ParseBothWays(*g, *lattice, true));
    EXPECT_TRUE(ui.Shown_().empty());
  }
}

// A way over an arc of a NaN weight after a way of another NaN carries the
// arc's NaN, before and after memos begin and in copied ways; a way into
// "End" carries the NaN of the way before.
TEST(ParseMemos, NanWeightsOfArcAndWayBefore) {
  WorkDir dir;
  auto g = CentreGrammar();
  ASSERT_TRUE(Compile(*g));
  const float first = FromBits(0x7fc00001u), later = FromBits(0xffc00002u), signalling = FromBits(0x7f800003u);
  for (float l : {later, signalling}) {
    auto lattice = CentreLattice(first, l);
    // The arcs over two positions keep their weights: only ways of a word
    // of `l` after one carry its NaN.
    for (CLatticeArc& a : lattice->m_arcs)
      if (a.m_nTo - a.m_nFrom == 2) a.m_fProbability = l;
    auto forest = ParseBothWays(*g, *lattice, true);
    ASSERT_TRUE(forest);
    ASSERT_GT(forest->GetWayCount(), 400);  // memos from the 128th way on
    const uint32_t quiet = Bits(l) | 0x00400000u;
    for (int32_t i = 0; i < forest->GetWayCount(); ++i) {
      const ChainWay& w = forest->GetWay(i);
      const uint32_t bits = Bits(w.m_fProbability);
      if (w.m_nArcFrom == 0) EXPECT_EQ(bits, 0x7fc00001u) << i;
      else if (w.m_nArcFrom == 9) EXPECT_EQ(bits, Bits(forest->GetWay(w.m_nPrevious).m_fProbability)) << i;
      else EXPECT_EQ(bits, quiet) << i;
    }
  }
}

namespace {

// Random grammars: S calls a phrase between "Begin" and "End"; the phrases
// read classes and call phrases (themselves too) between stations that
// lead forward to the exit, so that every kind of recursion comes up.
// `shape` adds one of them for sure: 0 left (P: P x | x), 1 right
// (P: x P | x), 2 centre (P: x P y | x y), 3 mutual (P: x Q | x,
// Q: y P | y), whose classes x and y go to `core`.
std::unique_ptr<CAtnDat> RandomGrammar(std::mt19937& rng, int shape, int serial, std::pair<int32_t, int32_t>& core) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const float weights[] = {-1.0f, -1.0f, 0.5f, 0.9f, 0.25f, 1.0f, NAN};
  auto weight = [&] { return weights[pick(7)]; };
  const int classes = 2 + pick(4), phrases = 1 + pick(3);
  GrammarBuilder b;
  b.Context("Random" + std::to_string(serial));
  std::vector<std::string> cls, phr;
  for (int c = 0; c < classes; ++c) cls.push_back(std::string(1, static_cast<char>('a' + c)));
  for (const std::string& c : cls) b.Class(c);
  for (int p = 0; p < phrases; ++p) phr.push_back("P" + std::to_string(p));
  b.Phrase("S", 4).Read(0, "Begin", 2).Call(2, phr[0], 3).Read(3, "End", 1);
  if (pick(3) == 0) b.Read(2, cls[static_cast<size_t>(pick(classes))], 3, weight());
  for (int p = 0; p < phrases; ++p) {
    const int stations = 3 + pick(3);
    b.Phrase(phr[static_cast<size_t>(p)], stations);
    const int xi = pick(classes), yi = pick(classes);
    const std::string x = cls[static_cast<size_t>(xi)], y = cls[static_cast<size_t>(yi)];
    if (p == 0) core = {3 + xi, 3 + yi};
    const std::string& me = phr[static_cast<size_t>(p)];
    const std::string& other = phr[static_cast<size_t>((p + 1) % phrases)];
    if (p == 0) {
      switch (shape) {
        case 0: b.Call(0, me, 2, weight()).Read(2, x, 1, weight()).Read(0, x, 1, weight()); break;
        case 1: b.Read(0, x, 2, weight()).Call(2, me, 1, weight()).Read(0, x, 1, weight()); break;
        case 2: b.Read(0, x, 2, weight()).Call(2, me, stations - 1, weight()).Read(stations - 1, y, 1, weight());
                b.Read(0, x, stations - 1, weight()); break;
        default: b.Read(0, x, 2, weight()).Call(2, other, 1, weight()).Read(0, y, 1, weight()); break;
      }
    }
    // Each station a few transitions forward (to a later station or the
    // exit); the last one leads to the exit.
    for (int s = 0; s < stations; ++s) {
      if (s == 1) continue;
      const int n = pick(3);
      for (int t = 0; t < n; ++t) {
        const int to = s == stations - 1 || pick(3) == 0 ? 1 : std::max(s + 1, 2) + pick(stations - std::max(s + 1, 2));
        if (to != 1 && to <= s) continue;
        const int kind = pick(10);
        if (kind < 6) b.Read(s, cls[static_cast<size_t>(pick(classes))], to, weight());
        else if (kind < 9) b.Call(s, phr[static_cast<size_t>(pick(phrases))], to, weight());
        else b.Zero(s, to, weight());
      }
      if (s == stations - 1 || s >= 2) b.Read(s, cls[static_cast<size_t>(pick(classes))], 1, weight());
    }
  }
  auto g = b.Build();
  g->m_parseParams.m_nMaxLinksPerBiSwing = 5 + pick(3);
  return g;
}

// A random lattice over the grammar's user classes: per position one to
// three readings to the next and now and then an arc over two positions;
// weights set and unset (-1), 0, above 1 and NaNs of several payloads; now
// and then a word without readings.  With `core` classes given, every word
// reads the first in its first half and the second in the other half (and
// maybe another class), and every word has a reading.
std::unique_ptr<CWordLattice> RandomLattice(std::mt19937& rng, const CAtnDat& g, int words,
                                            std::pair<int32_t, int32_t> core = {-1, -1}) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int32_t classes = g.GetClassCount() - 3;
  auto weight = [&]() -> float {
    switch (pick(12)) {
      case 0: return -1.0f;
      case 1: return FromBits(0x7fc00000u + static_cast<uint32_t>(pick(4)));
      case 2: return FromBits(0xffc00010u);
      case 3: return 0.0f;
      case 4: return 2.0f;
      case 5: return 1.0f;
      default: return static_cast<float>(1 + pick(1000)) / 1000.0f;
    }
  };
  std::vector<ArcSpec> arcs;
  for (int32_t i = 0; i < words; ++i) {
    if (core.first < 0 && pick(40) == 0) {
      arcs.push_back({-1, 1.0f, i, i + 1});
      continue;
    }
    std::vector<int32_t> seen;
    if (core.first > 0) {
      seen.push_back(2 * i < words ? core.first : core.second);
      arcs.push_back({seen.back(), weight(), i, i + 1});
    }
    for (int r = core.first > 0 ? pick(2) : 1 + (pick(3) == 0 ? 1 + pick(2) : 0); r-- > 0;) {
      const int32_t c = 3 + pick(classes);
      if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
      seen.push_back(c);
      arcs.push_back({c, weight(), i, i + 1});
    }
    if (i + 2 <= words && pick(5) == 0) arcs.push_back({3 + pick(classes), weight(), i, i + 2});
  }
  return MakeLattice(words + 1, arcs);
}

}  // namespace

// Random grammars of every kind of recursion, random lattices (short ones,
// and long ones whose stacks pass the 32 open calls of the warning or
// whose ways reach the cap), small and large max parses per forest: with
// and without memos, the same forests, and both keep the walk's rules.
TEST(ParseMemos, RandomGrammarsAndLatticesGiveTheSameForestsWithAndWithoutMemos) {
  WorkDir dir;
  std::mt19937 rng(20261216u);
  const int32_t maxParses[] = {1, 2, 5, 50, 20000};
  int parses = 0, compiled = 0, withMemos = 0, capped = 0, deep = 0;
  // A quarter of the grammars in the sanitizers' build, which runs some 30
  // times slower.
#if defined(__SANITIZE_ADDRESS__)
  const int grammars = 40;
#else
  const int grammars = 160;
#endif
  for (int serial = 0; serial < grammars; ++serial) {
    const int shape = serial % 4;
    std::pair<int32_t, int32_t> core;
    auto g = RandomGrammar(rng, shape, serial, core);
    {
      ScriptedUi ui;
      ui.SetLenient(true);
      if (!Compile(*g)) continue;
    }
    ++compiled;
    for (int l = 0; l < 20; ++l) {
      // Right and centre recursion open a call per word: long lattices of
      // them pass the warning's depth.
      const bool long_ = (shape == 1 || shape == 2) && rng() % 4 == 0;
      const int opened = 28 + static_cast<int>(rng() % 10);
      const int words = !long_ ? 1 + static_cast<int>(rng() % 12) : shape == 1 ? opened : 2 * opened;
      if (shape == 1) core.second = core.first;
      auto lattice = RandomLattice(rng, *g, words, long_ ? core : std::pair<int32_t, int32_t>{-1, -1});
      g->m_parseParams.m_nMaxParsesPerForest = maxParses[rng() % 5];
      SCOPED_TRACE(::testing::Message() << "grammar " << serial << " lattice " << l);
      auto forest = ParseBothWays(*g, *lattice, rng() % 2 == 0);
      ASSERT_TRUE(forest);
      ++parses;
      withMemos += forest->GetWayCount() > 128;
      capped += forest->GetWayCount() == kMaxChainWays;
      deep += std::any_of(forest->m_ways.begin(), forest->m_ways.end(),
                          [](const ChainWay& w) { return w.m_nStackDepth >= kProcCallLevelMax; });
    }
  }
  // The cases reach what they are for.
  EXPECT_GT(compiled, grammars * 9 / 10);
  EXPECT_GT(withMemos, grammars * 2);
  EXPECT_GT(capped, grammars / 10);
  EXPECT_GT(deep, grammars / 10);
  RecordProperty("parses", parses);
  RecordProperty("compiled", compiled);
  RecordProperty("withMemos", withMemos);
  RecordProperty("capped", capped);
  RecordProperty("deep", deep);
}
