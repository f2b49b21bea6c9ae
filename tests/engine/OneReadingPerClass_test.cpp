// Random grammars and lexicons whose entries have one reading per class,
// parsed on the syntactic road (a chart's lattice) and the morphological
// road (a segmentation's lattice): the lattices, every way of the forests,
// the surviving parses and their trees must stay as the earlier engine
// made them, which carried no reading on the way and found the reading by
// its class.  The table below was recorded by running this test once on
// that engine (4d78684); the cases whose top phrase has several Begin
// transitions reading on to one class have a table of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/BiChainParse.h"
#include "engine/LexiconDat.h"
#include "engine/WordSegmentation.h"
#include "tests/engine/ParseTestSupport.h"
#include "tests/support/ScriptedUi.h"

using namespace parsetest;
using sxtest::GrammarBuilder;

namespace {

// Source of all random choices of a case. The recorded digests depend on the exact sequence of
// draws, so adding, dropping or reordering a single call changes everything drawn after it and
// makes the tables below useless. The remainder is taken by hand because the standard does not fix
// what its distributions return.
class Rng {
 public:
  explicit Rng(uint32_t seed) : m_rng(seed) {}
  // Gives 0 to n - 1. n must be above 0, or the remainder divides by zero, so callers check for
  // empty ranges first.
  int32_t Below(int32_t n) { return static_cast<int32_t>(m_rng() % static_cast<uint32_t>(n)); }
  // Chance(30) holds for the draws 0 to 29 of 0 to 99. It uses up one draw whatever the outcome.
  bool Chance(int32_t percent) { return Below(100) < percent; }

 private:
  std::mt19937 m_rng;  // (its output is fixed by the standard)
};

// FNV-1a over 32-bit values.
class Digest {
 public:
  // Feeds all eight bytes of the value, lowest first. Narrower values are widened with their sign,
  // so -1 goes in as eight 0xff bytes and differs from 255.
  void Add(int64_t v) {
    for (int i = 0; i < 8; ++i) {
      m_h ^= static_cast<uint64_t>(v >> (8 * i)) & 0xff;
      m_h *= 0x100000001b3ull;
    }
  }
  // Hashes the bit pattern and not a rounded value, so a probability that differs in its last bit
  // already changes the digest.
  void Add(float f) { Add(static_cast<int64_t>(Bits(f))); }
  // The length goes in first, so that "ab" followed by "c" does not hash like "a" followed by
  // "bc". Reading the characters as unsigned gives the same values whether or not char is signed.
  void Add(const std::string& s) {
    Add(static_cast<int64_t>(s.size()));
    for (unsigned char c : s) Add(static_cast<int64_t>(c));
  }
  uint64_t Value() const { return m_h; }

 private:
  uint64_t m_h = 0xcbf29ce484222325ull;
};

// Walks the tree from the top down, each node before its children. The child count ahead of the
// children and the marker for a null node keep trees of different shape from feeding the same
// sequence.
void AddTree(Digest& d, const GramTreeNode* n) {
  if (!n) {
    d.Add(int64_t{-7});
    return;
  }
  // The int64_t braces are needed: an int32_t converts equally well to int64_t and to float, so a
  // bare call would be ambiguous.
  d.Add(int64_t{n->m_nSymbol});
  d.Add(int64_t{n->m_nPosition});
  d.Add(int64_t{n->GetVariableCount()});
  d.Add(int64_t{n->GetChildCount()});
  for (int32_t c = 0; c < n->GetChildCount(); ++c) AddTree(d, n->GetChild(c));
}

// A random tree on a class transition: a condition on the reading, the
// reading's value taken, agreement with the phrase, or a mix.
XuTreePtr RandomClassTree(Rng& r, const std::vector<int32_t>& valueCounts) {
  std::vector<CXuNode> conditions, actions;
  for (int32_t f = 0; f < static_cast<int32_t>(valueCounts.size()); ++f) {
    // One draw per feature picks a condition, an action, an agreement or nothing. With two
    // features both lists stay empty in one of 16 cases on average, which gives a root with
    // nothing in it.
    switch (r.Below(4)) {
      case 0: conditions.push_back(ReadingIs(f, r.Below(valueCounts[static_cast<size_t>(f)]))); break;
      case 1: actions.push_back(TakeFromTerm(f)); break;
      case 2: conditions.push_back(Agrees(f)); break;
      default: break;
    }
  }
  return EditorRoot(std::move(conditions), std::move(actions));
}

// A random grammar and what its phrases read, for sentences it parses.
struct RandomGrammar {
  std::unique_ptr<CAtnDat> g;
  // For example {{"c1", "P2"}, {"c0"}} for a phrase with two paths. Begin and End are not kept
  // here, as they stand for no word of a sentence.
  std::vector<std::vector<std::vector<std::string>>> paths;  // per phrase its paths' items
  int32_t classes = 0;

  // 2 to 4 classes, two features relevant to all, 1 to 3 phrases (a phrase
  // calls only later ones), 1 to 3 paths each of 1 to 3 items, trees on
  // about half the class transitions and some call transitions.
  RandomGrammar(Rng& r, int32_t kind, uint32_t seed) {
    classes = 2 + r.Below(3);
    const int32_t phrases = 1 + r.Below(3);
    GrammarBuilder b(kind);
    b.Context("r" + std::to_string(seed));
    std::vector<std::string> names;
    for (int32_t c = 0; c < classes; ++c) names.push_back("c" + std::to_string(c));
    for (const std::string& n : names) b.Class(n);
    b.Feature("F", {"a", "b"}, r.Chance(50)).Feature("G", {"x", "y", "z"}, true);
    for (const char* f : {"F", "G"}) {
      for (const std::string& n : names) b.RelevantToClass(n, f);
      for (int32_t p = 0; p < phrases; ++p) b.RelevantToPhrase("P" + std::to_string(p), f);
    }
    // Drawn once per path and given to its first transition only; the later ones get -1.0f.
    const float weights[] = {-1.0f, 0.25f, 0.5f, 0.75f};
    paths.resize(static_cast<size_t>(phrases));
    for (int32_t p = 0; p < phrases; ++p) {
      b.Phrase("P" + std::to_string(p));
      // Station 0 is where every path starts and station 1 where it ends; inner stations count up
      // from 2 across all paths of the phrase. A top path c1 P2 becomes Begin, c1, P2, End and
      // runs 0, 2, 3, 4, 1; the next path's first inner station is then 5.
      int32_t next = 2;
      const int32_t count = 1 + r.Below(3);
      for (int32_t k = 0; k < count; ++k) {
        std::vector<std::string> items;
        const int32_t length = 1 + r.Below(3);
        // An item is a call with a chance of 30 percent, else a class. The last phrase has no
        // later one to call: the test before Chance() then skips the draw and keeps Below() from
        // getting 0. With three phrases, phrase 0 calls P1 or P2.
        for (int32_t i = 0; i < length; ++i)
          items.push_back(p + 1 < phrases && r.Chance(30) ? "P" + std::to_string(p + 1 + r.Below(phrases - p - 1))
                                                          : names[static_cast<size_t>(r.Below(classes))]);
        // Stored before Begin and End are put around the items, so that Sentence() meets only
        // classes and calls.
        paths[static_cast<size_t>(p)].push_back(items);
        // Only phrase 0, the top phrase, reads Begin and End. Each of its paths gets a Begin
        // transition of its own, which is how several of them can read on to the same class.
        if (p == 0) {
          items.insert(items.begin(), "Begin");
          items.push_back("End");
        }
        const float weight = weights[r.Below(4)];
        int32_t from = 0;
        for (size_t i = 0; i < items.size(); ++i) {
          const int32_t to = i + 1 == items.size() ? 1 : next++;
          const std::string& item = items[i];
          // The first letter tells the items apart: P is a call, c a class, and the rest are Begin
          // and End.
          if (item[0] == 'P') {
            b.Call(from, item, to, i == 0 ? weight : -1.0f);
            // Tree() names no transition, so it has to come straight after the Call() or Read() it
            // is meant for.
            if (r.Chance(30)) b.Tree(EditorRoot({}, {TakeFromTerm(r.Below(2))}));
          } else {
            b.Read(from, item, to, i == 0 ? weight : -1.0f);
            // Testing the letter first means Begin and End get no tree and use up no draw. The 2
            // and 3 are the numbers of values of F and G as declared above and must change with
            // them.
            if (item[0] == 'c' && r.Chance(50)) b.Tree(RandomClassTree(r, {2, 3}));
          }
          from = to;
        }
      }
    }
    g = b.Build();
  }

  // The classes (from 0) of a random sentence of phrase p.
  void Sentence(Rng& r, size_t p, std::vector<int32_t>& out) const {
    // Picks one path and follows its calls in turn, adding to what out already holds. The
    // recursion ends because a phrase calls only later ones.
    const auto& choice = paths[p][static_cast<size_t>(r.Below(static_cast<int32_t>(paths[p].size())))];
    for (const std::string& item : choice) {
      // The number follows the letter, so "P2" leads to phrase 2 and "c1" adds class 1.
      if (item[0] == 'P') Sentence(r, static_cast<size_t>(std::stoi(item.substr(1))), out);
      else out.push_back(std::stoi(item.substr(1)));
    }
  }
};

// One reading per class: class `first` and maybe another, random values.
CLexEntry RandomEntry(Rng& r, const CAtnDat& g, std::string text, int32_t first) {
  CLexEntry e(std::move(text));
  // The grammar's class count includes the built-in classes below kFirstUserClass, so these are
  // taken off.
  const int32_t classes = g.GetClassCount() - kFirstUserClass;
  std::vector<int32_t> chosen{first};
  // The offset runs from 1 to classes - 1, so the second class is never the first again, which
  // keeps one reading per class. With three classes and first 2 it gives 3 or 4, and after the
  // remainder 0 or 1.
  if (classes > 1 && r.Chance(40)) chosen.push_back((first + 1 + r.Below(classes - 1)) % classes);
  const float weights[] = {-1.0f, 0.5f, 0.25f};
  for (int32_t c : chosen) {
    CLexAlternative alt(kFirstUserClass + c);
    alt.m_fProbability = weights[r.Below(3)];
    uint32_t bits = 0;
    const CQuickFeatureSet& set = g.m_quickFeatures;
    for (int f = 0; f < set.GetFeatureCount(); ++f) {
      const CQuickFeature& feature = set.GetFeature(f);
      // A feature that is not combinable gets exactly one value; a combinable one gets any mix of
      // its values.
      if (!feature.m_bCombinable) {
        bits |= feature.GetValue(r.Below(feature.GetValueCount())).m_nPattern;
        continue;
      }
      const int32_t before = static_cast<int32_t>(bits);
      for (int v = 0; v < feature.GetValueCount(); ++v)
        if (r.Chance(45)) bits |= feature.GetValue(v).m_nPattern;
      // If no value was drawn, the bits are as before, and one value is added so that the feature
      // does not end up with none.
      if (static_cast<int32_t>(bits) == before) bits |= feature.GetValue(r.Below(feature.GetValueCount())).m_nPattern;
    }
    // About one reading in ten gets -1, that is every bit set, in place of the drawn pattern.
    alt.m_nQFeatBits = r.Chance(10) ? -1 : static_cast<int32_t>(bits);
    e.m_alternatives.push_back(alt);
  }
  return e;
}

// Of the entries, one with a reading of class c (from 0), else any.
size_t EntryOfClass(Rng& r, const std::vector<CLexEntry>& entries, int32_t c) {
  // Holds each fitting entry once, since an entry has at most one reading of a class.
  std::vector<size_t> fit;
  for (size_t i = 0; i < entries.size(); ++i)
    for (const CLexAlternative& a : entries[i].m_alternatives)
      if (a.m_nClass == kFirstUserClass + c) fit.push_back(i);
  // The empty test comes first, so Below() is not asked for a choice out of none. In one of ten
  // draws any entry is taken, which lets in sentences the grammar may not parse.
  if (fit.empty() || r.Chance(10)) return static_cast<size_t>(r.Below(static_cast<int32_t>(entries.size())));
  return fit[static_cast<size_t>(r.Below(static_cast<int32_t>(fit.size())))];
}

// The -1 defaults mean that no parse took place. Every recorded count is 0 or more, so a case that
// fails to compile or to parse cannot match its row by chance.
struct Result {
  // The complete parses before the trees are built; survived counts those left afterwards.
  int32_t rtn = -1;
  int32_t survived = -1;
  uint64_t digest = 0;
  // The top phrase has two or more Begin transitions that read on to one
  // class (which the earlier engine did not all try).
  bool severalBegins = false;
};

// Looks along the Begin row of the compiled table, one cell for each class that can follow; a cell
// with more than one group means several Begin transitions read on to that class. It needs a
// compiled grammar and answers false when there is no table.
bool SeveralBeginGroups(const CAtnDat& g) {
  const CBiChainLookupTable* table = g.GetLookupTable();
  for (int32_t c = 1; table && c < table->GetRowCount(); ++c)
    if (table->Cell(kClassBegin, c).GetCount() > 1) return true;
  return false;
}

// Parses the lattice and digests it, its ways and the trees.
Result ParseAndDigest(CAtnDat& g, CWordLattice& lattice) {
  Result res;
  std::unique_ptr<CParseForestDat> forest;
  // A failed parse returns the -1 defaults and a digest of 0.
  if (!lattice.ParseByBiChains(g, forest) || !forest) return res;
  Digest d;
  // The order of everything added from here on is part of the recorded numbers. The arcs go in
  // first, so a changed lattice shows even where nothing parses.
  for (const CLatticeArc& a : lattice.m_arcs) {
    d.Add(int64_t{a.m_nFrom});
    d.Add(int64_t{a.m_nTo});
    d.Add(int64_t{a.m_nClass});
    d.Add(a.m_fProbability);
    d.Add(a.m_pEntry ? a.m_pEntry->m_strText : std::string("-"));
  }
  for (int32_t i = 0; i < forest->GetWayCount(); ++i) {
    const ChainWay& w = forest->GetWay(i);
    d.Add(int64_t{w.m_nPrevious});
    d.Add(int64_t{w.m_nDepth});
    // A way may have no chain; -1 then stands for each of the chain's fields.
    const CBiChain* c = w.GetChain();
    d.Add(int64_t{c ? c->m_nStartClass : -1});
    d.Add(int64_t{c ? c->m_nEndClass : -1});
    d.Add(int64_t{c ? c->m_nStartTransId : -1});
    d.Add(int64_t{c ? c->m_nEndTransId : -1});
    d.Add(int64_t{c ? static_cast<int64_t>(c->m_linkNumbers.size()) : -1});
    d.Add(w.m_pEntry ? w.m_pEntry->m_strText : std::string("-"));
    d.Add(w.m_fProbability);
    d.Add(int64_t{w.m_nArcFrom});
    d.Add(int64_t{w.m_nArcTo});
    d.Add(int64_t{w.m_nStackDepth});
  }
  // Has to be read before BuildGramTrees, which shortens the list of complete parses in the forest
  // when instructions fail.
  res.rtn = forest->GetCompleteCount();
  for (int32_t i = 0; i < res.rtn; ++i) d.Add(int64_t{forest->m_complete[static_cast<size_t>(i)]});
  g.BuildGramTrees(&lattice, *forest);
  res.survived = forest->GetCompleteCount();
  for (int32_t i = 0; i < res.survived; ++i) {
    // The complete ways go in a second time, so the digest also shows which parses were dropped
    // and not just how many.
    d.Add(int64_t{forest->m_complete[static_cast<size_t>(i)]});
    d.Add(int64_t{forest->m_completeDepths[static_cast<size_t>(i)]});
    d.Add(forest->GetCompleteWay(i).m_fProbability);
  }
  for (const auto& t : forest->m_trees) AddTree(d, t.get());
  res.digest = d.Value();
  return res;
}

// Case `seed`: a grammar, a lexicon and a sentence or a word the grammar
// mostly parses.
Result RunCase(uint32_t seed) {
  Rng r(seed);
  // Every third seed, 2, 5, 8 and so on, takes the morphological road; the others take the
  // syntactic one.
  const bool morphological = seed % 3 == 2;
  RandomGrammar rg(r, morphological ? CAtnDat::kKindMorphological : CAtnDat::kKindSyntactic, seed);
  CAtnDat& g = *rg.g;
  g.m_bRejectFailingWays = true;
  // Returns the -1 defaults, so a grammar that no longer compiles fails the comparison instead of
  // being skipped.
  if (!Compile(g)) return {};
  const bool severalBegins = SeveralBeginGroups(g);
  std::vector<int32_t> classes;
  rg.Sentence(r, 0, classes);
  std::unique_ptr<CWordLattice> lattice = std::make_unique<CWordLattice>();
  std::vector<CLexEntry> entries;
  if (morphological) {
    // Morphemes of one or two letters of "ab"; the word spells morphemes of
    // the sentence's classes.
    const char* texts[] = {"a", "b", "aa", "ab", "ba", "bb"};
    // Classes are dealt out in turn: with three of them, a, b, aa, ab, ba, bb get 0, 1, 2, 0, 1,
    // 2. There are at most four classes, so each has at least one morpheme.
    for (int32_t i = 0; i < 6; ++i) entries.push_back(RandomEntry(r, g, texts[i], i % rg.classes));
    CMorphLexDat morphemes;
    std::string word;
    // Has to come before the entries are moved into the lexicon, which would take their texts
    // away. The texts overlap, so one word can often be split in several ways: ab is one morpheme
    // or a and b.
    for (int32_t c : classes) word += entries[EntryOfClass(r, entries, c)].m_strText;
    for (CLexEntry& e : entries) morphemes.AddEntry(std::move(e));
    morphemes.SortEntries();
    CWordSegmentation s;
    s.Segment(word, &morphemes);
    // Without a split that reaches the end of the word there is no lattice to parse. The case then
    // counts as no parses with digest 0, which is what the rows of seeds 62 and 110 hold.
    if (!s.m_bReachedEnd) return {0, 0, 0, severalBegins};
    s.BuildLattice(*lattice);
  } else {
    // Two entries start from each class: with three classes, w0 and w3 both have class 0 as their
    // first reading.
    for (int32_t i = 0; i < 2 * rg.classes; ++i)
      entries.push_back(RandomEntry(r, g, "w" + std::to_string(i), i % rg.classes));
    CWordChart chart(static_cast<int32_t>(classes.size()));
    // The chart counts its words from 1, the vector from 0.
    for (size_t i = 0; i < classes.size(); ++i)
      chart.SetWord(static_cast<int32_t>(i) + 1, entries[EntryOfClass(r, entries, classes[i])], -1);
    chart.BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice);
  }
  Result res = ParseAndDigest(g, *lattice);
  res.severalBegins = severalBegins;
  return res;
}

// One expected result. The seed alone brings back the whole case, since grammar, lexicon and
// sentence are all drawn from it.
struct Recorded {
  uint32_t seed;
  int32_t rtn;
  int32_t survived;
  uint64_t digest;
};

// Recorded from the earlier engine.
const Recorded kRecorded[] = {
    {1, 0, 0, 0x206a53c77cb16827ull},
    {2, 0, 0, 0x4ce9be9d7d6e1c56ull},
    {3, 0, 0, 0xd2c8243264f8b385ull},
    {4, 1, 1, 0x45096467c3734fc0ull},
    {5, 1, 0, 0xc14b6ac48bdaef1full},
    {6, 1, 1, 0x2813629852da0297ull},
    {7, 1, 0, 0x6e70cbbbb34c0ca8ull},
    {8, 6, 3, 0x7b6abd47c87e6276ull},
    {9, 1, 1, 0xc81b9baea6c88546ull},
    {10, 0, 0, 0xbb8969db9f7791abull},
    {11, 1, 1, 0x94e6f978d2b7a768ull},
    {12, 1, 1, 0x8e35fe766865dd7bull},
    {13, 1, 1, 0x7d71af47244ec20dull},
    {14, 1, 0, 0xc9c74108bff6dcd7ull},
    {15, 1, 0, 0x8503d973f88bd8d0ull},
    {16, 0, 0, 0x7faa73ba884ad81bull},
    {17, 2, 0, 0x2bf023657fc6093ull},
    {18, 1, 1, 0x42b1326cd043e793ull},
    {19, 0, 0, 0x169fad81399dc186ull},
    {20, 0, 0, 0xf13945ca9339e964ull},
    {21, 1, 1, 0x11bcb79a27f17946ull},
    {22, 1, 0, 0x795c5e44c03289a9ull},
    {23, 6, 0, 0x1da6f03ef6425d3ull},
    {24, 1, 1, 0xa55cd0c2b106520ull},
    {25, 1, 1, 0x17c164b72a7a60ffull},
    {26, 0, 0, 0x2e6752dc82e72544ull},
    {27, 0, 0, 0xfcb02ea34f0599faull},
    {28, 1, 0, 0x4833aca7b25eefcfull},
    {29, 1, 0, 0xccb4e79de83b6414ull},
    {30, 1, 1, 0xc0782ae72a518bfdull},
    {31, 1, 0, 0xcbba0b75a85c44e3ull},
    {32, 1, 1, 0x70fe23c10c85e829ull},
    {33, 0, 0, 0xc3d13d9f828795caull},
    {34, 0, 0, 0xb24b5ea00be1f0f4ull},
    {35, 2, 0, 0x6073c1d14a5fb538ull},
    {36, 1, 0, 0xcc6b26468f8bbf1dull},
    {37, 1, 0, 0x7614ea5871bda962ull},
    {38, 1, 0, 0x5925703b2cdd9595ull},
    {39, 1, 0, 0xc828e10da9e306bcull},
    {40, 0, 0, 0xba506a96dc4cb7efull},
    {41, 1, 1, 0x4fc9732bfb13790dull},
    {42, 0, 0, 0xe25728c93ccea715ull},
    {43, 1, 1, 0x1a9dbfb1ead5eca1ull},
    {44, 0, 0, 0x3bd820a021186c7ull},
    {45, 1, 0, 0xf06c9f7dd852b0afull},
    {46, 1, 0, 0xf20e1752bc40e793ull},
    {47, 0, 0, 0xb42a983586ad7e29ull},
    {48, 1, 0, 0x72de21c2ec102bdbull},
    {49, 1, 1, 0xe34cd128c887814dull},
    {50, 1, 1, 0xba2dba032189e39full},
    {51, 0, 0, 0x5fbf27b1b4b722fbull},
    {52, 1, 1, 0xc49da7239c3bd367ull},
    {53, 1, 1, 0xb42dabc55c022eadull},
    {54, 0, 0, 0x3b991518919af185ull},
    {55, 0, 0, 0x5bd30f0169caec93ull},
    {56, 1, 1, 0x8df1cf2360cedae5ull},
    {57, 1, 0, 0x1f63a7c2262f8a85ull},
    {58, 1, 0, 0xfbd1d2cd69d6a408ull},
    {59, 0, 0, 0x290c6f0cb76800ccull},
    {60, 1, 1, 0xad73dcd8fde83d54ull},
    {61, 1, 1, 0x20c0353100b99c65ull},
    {62, 0, 0, 0x0ull},
    {63, 1, 0, 0xe60e70007f7d0ec6ull},
    {64, 1, 1, 0x3e9a1f0788e184abull},
    {65, 8, 0, 0x83853e6319bbd0bull},
    {66, 1, 1, 0x170a1043199904d4ull},
    {67, 1, 0, 0xf24a920366b96b3aull},
    {68, 2, 2, 0xf3406ef2c3f19acdull},
    {69, 1, 0, 0x1ca45d35ec0fbc0eull},
    {70, 0, 0, 0x9e335fe79e45aa46ull},
    {71, 0, 0, 0x46af37b1e1444268ull},
    {72, 0, 0, 0xc158cd8a92312c9full},
    {73, 1, 0, 0xe4315251461ac13aull},
    {74, 0, 0, 0xb7a8055a047a601ull},
    {75, 1, 1, 0xdcf296619711733bull},
    {76, 0, 0, 0x54f5947a71b79000ull},
    {77, 1, 1, 0x5ec5fc1c856e9614ull},
    {78, 1, 1, 0xec1d47ff2d62d012ull},
    {79, 1, 1, 0x493372976a287beaull},
    {80, 8, 0, 0x174a944e22281828ull},
    {81, 1, 1, 0x20dad246f38cb813ull},
    {82, 1, 1, 0x7b059804f460c638ull},
    {83, 0, 0, 0xea44242e1f6b53f8ull},
    {84, 1, 1, 0xab5e8769c2a6ba4ull},
    {85, 0, 0, 0xfee72136dcfb8a38ull},
    {86, 1, 1, 0x958832768fb1ebfaull},
    {87, 1, 0, 0xa11ecc5613a43337ull},
    {88, 0, 0, 0x74ca839c0f22cff7ull},
    {89, 1, 0, 0xc89e64e09d4b33baull},
    {90, 1, 0, 0x6b26f99a741d3c94ull},
    {91, 0, 0, 0xc70d1c06d3e3dc7dull},
    {92, 1, 0, 0x4734c08d8bc8f433ull},
    {93, 1, 1, 0xa91d10063055b226ull},
    {94, 0, 0, 0x1e1aa7c569894a23ull},
    {95, 3, 0, 0xe7c07935b1c13551ull},
    {96, 1, 1, 0x294ea57af5ee98c7ull},
    {97, 0, 0, 0x57e82bef9245445full},
    {98, 0, 0, 0xcf3a652c727e25d5ull},
    {99, 1, 1, 0xfa459f872ef3db10ull},
    {100, 0, 0, 0xf48fa9deaa4bc350ull},
    {101, 1, 1, 0xef9f1670c3fb1ec8ull},
    {102, 1, 0, 0xc701b4fd80304ca4ull},
    {103, 0, 0, 0x2e9e89109420dd9eull},
    {104, 1, 0, 0xa5fe79f99295ac3cull},
    {105, 1, 0, 0x21c81a2b87ee4daeull},
    {106, 1, 1, 0xba684fe189daff0dull},
    {107, 1, 1, 0x3af70aaea698fcaaull},
    {108, 2, 1, 0xbda819b09952322dull},
    {109, 1, 1, 0x10d153af31c85d7bull},
    {110, 0, 0, 0x0ull},
    {111, 1, 0, 0xfa503ddde3a66203ull},
    {112, 1, 1, 0x15bfc49cfb9ff387ull},
    {113, 0, 0, 0x3c1a1ebc5ddca6d9ull},
    {114, 1, 0, 0xa5c77f3786743cecull},
    {115, 0, 0, 0x81eae2e2956803b2ull},
    {116, 2, 0, 0x39a83ff9108b2e7dull},
    {117, 0, 0, 0xe345effe24724aull},
    {118, 1, 0, 0x68cb22430561f7afull},
    {119, 0, 0, 0xc26acb3ba43823bfull},
    {120, 0, 0, 0x1503a5a72c3c93bcull},
};

// The cases whose top phrase has several Begin transitions that read on to
// one class: the earlier engine tried the first of them only.  Recorded
// once every one was tried; never fewer parses than before.
const Recorded kEveryBeginTried[] = {
    {1, 1, 1, 0x2e9f957ee26559b6ull},
    {6, 1, 1, 0x2813629852da0297ull},
    {7, 1, 0, 0x6e70cbbbb34c0ca8ull},
    {10, 1, 1, 0xc4efc89f925d96b0ull},
    {11, 2, 1, 0x655380d7da8287c6ull},
    {13, 1, 1, 0x2015bab53e15c607ull},
    {14, 4, 3, 0x95a57079d466bf18ull},
    {16, 1, 1, 0xaa6a0e47e845f2acull},
    {19, 1, 0, 0x3937cd465f0ce928ull},
    {21, 2, 2, 0x2bce5ab5e3a9870cull},
    {23, 9, 0, 0x1e3282cdafeca240ull},
    {25, 1, 1, 0x17c164b72a7a60ffull},
    {27, 1, 1, 0x6aa4d2ed2637cdeeull},
    {33, 0, 0, 0x734bbca8899fade1ull},
    {34, 1, 0, 0xdb6dd19fc8601eb3ull},
    {37, 1, 0, 0xfad0cf813b34e930ull},
    {39, 1, 0, 0x4d2591135d7ca038ull},
    {42, 1, 1, 0xfc5f6474b32c8b96ull},
    {45, 1, 0, 0xf06c9f7dd852b0afull},
    {47, 1, 1, 0x52f788e6efdce3acull},
    {49, 2, 1, 0x2ca3a92588a5cbc8ull},
    {51, 0, 0, 0x5fbf27b1b4b722fbull},
    {54, 0, 0, 0x84c2cd62c1c3eec9ull},
    {55, 0, 0, 0x8981f8caada34c24ull},
    {56, 2, 2, 0xf3859bd1e00c8cc1ull},
    {59, 0, 0, 0xdcff319cfeaa708full},
    {61, 1, 1, 0xd8dd5df47b279f8aull},
    {62, 0, 0, 0x0ull},
    {67, 1, 0, 0x844cc1a6e2dc927eull},
    {69, 1, 0, 0x8e4862edb60c1930ull},
    {70, 1, 0, 0xca8e06ead8f393ull},
    {72, 1, 0, 0xd80e5184b54a2061ull},
    {73, 1, 0, 0xe4315251461ac13aull},
    {74, 0, 0, 0xe58c21c0928c04caull},
    {75, 2, 2, 0x3eadd4ca356368f1ull},
    {76, 1, 1, 0x248cb753f25f80aull},
    {79, 6, 3, 0xd6bd940068656695ull},
    {80, 8, 0, 0x353e2c5c0b8fcfceull},
    {83, 4, 0, 0x8aec77149ac9b1c3ull},
    {85, 1, 1, 0x240626645b1a9296ull},
    {87, 1, 0, 0xeadac6045fa54e38ull},
    {88, 1, 0, 0x5e80c600faca6c60ull},
    {91, 1, 1, 0xa8bac79d7ac7f196ull},
    {92, 1, 0, 0xf7b43faf96f53526ull},
    {94, 0, 0, 0xdcf10e379475c8f0ull},
    {97, 0, 0, 0xc798ea3cfc6236b5ull},
    {98, 2, 1, 0x1317b9d533b10763ull},
    {99, 2, 2, 0x5282b9f6779dfd76ull},
    {100, 1, 1, 0x23769ef53a22510full},
    {103, 1, 1, 0x4ad0a05e30ad85f6ull},
    {104, 2, 1, 0x1c8e86eb2fa1444bull},
    {107, 1, 1, 0xfd01488285f9405ull},
    {110, 0, 0, 0x0ull},
    {115, 1, 1, 0x709861828a8c207dull},
    {117, 1, 1, 0x79ea38d871f3ad7eull},
    {118, 2, 0, 0x7fc547d186b2d8c0ull},
    {120, 0, 0, 0xeaa33b7ace7ac821ull},
};

}  // namespace

TEST(OneReadingPerClass, CountsAndForestsAsTheEarlierEngineMadeThem) {
  // The seeds to run come from kRecorded; kEveryBeginTried is looked up only when the compiled
  // grammar turns out to have several Begin transitions reading on to one class.
  ScriptedUi ui;
  ui.SetLenient(true);
  WorkDir dir;
  std::ostringstream table;
  int32_t parsed = 0, pruned = 0;
  for (const Recorded& want : kRecorded) {
    const Result got = RunCase(want.seed);
    // Each line is written in the form of a table row. Only the digest is in hex; the stream is
    // set back to decimal, or the next seed would come out in hex too.
    table << "    {" << want.seed << ", " << got.rtn << ", " << got.survived << ", 0x" << std::hex << got.digest
          << std::dec << "ull}," << (got.severalBegins ? "  // several Begin transitions" : "") << "\n";
    const Recorded* expected = &want;
    if (got.severalBegins) {
      const auto later = std::find_if(std::begin(kEveryBeginTried), std::end(kEveryBeginTried),
                                      [&](const Recorded& r) { return r.seed == want.seed; });
      // Must stop the test, because the iterator is dereferenced just below.
      ASSERT_NE(later, std::end(kEveryBeginTried)) << "seed " << want.seed;
      // Trying more Begin transitions may add parses but not lose any: seed 14 goes from 1 to 4.
      EXPECT_GE(got.rtn, want.rtn) << "seed " << want.seed;
      expected = &*later;
    }
    EXPECT_EQ(got.rtn, expected->rtn) << "seed " << want.seed;
    EXPECT_EQ(got.survived, expected->survived) << "seed " << want.seed;
    EXPECT_EQ(got.digest, expected->digest) << "seed " << want.seed;
    // Each case adds 0 or 1. Seed 8, with 6 parses of which 3 survive, counts in both sums.
    parsed += got.rtn > 0;
    pruned += got.survived < got.rtn;
  }
  // The cases parse, and the instructions drop some parses and keep others.
  EXPECT_GE(parsed, 60);
  // Without these floors the test could pass on cases that hardly exercise the engine, for
  // instance after the tables were recorded anew.
  EXPECT_GE(pruned, 30);
  if (HasFailure()) ADD_FAILURE() << "what this engine makes:\n" << table.str();
}
