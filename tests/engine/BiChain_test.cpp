/*
 * Compiles small grammars built by hand and checks the two files each yields: a .bch file of chain
 * records, one per way to get from one word class to the next, and a .blu lookup that leads from a
 * class pair and start TransId to a run of those records. Most tests go through Compile, then read
 * the files back with ReadChainFile or DecodeLookup and compare them with expected bytes, stacks
 * or the table in memory. Others stop after the link base, alter the grammar or its limits, and
 * check that a refused compile leaves no table and no new files. The format tests at the end
 * encode and decode records and tables directly, without a grammar. WorkDir supplies the output
 * folder and ScriptedUi records the boxes, questions and progress.
 */
#include "engine/BiChain.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/AtnDat.h"
#include "engine/LinkBase.h"
#include "platform/core/BinaryFile.h"
#include "tests/engine/CompilerTestGrammar.h"
#include "tests/support/ScriptedUi.h"

using namespace compiler_test;

namespace {

// Runs the passes in the order they depend on each other: TransIds must be set and the link base
// computed before chains can be generated, and generation builds the table that SaveLookup writes.
// The first failing pass ends the run with false. It leaves m_bCompiled untouched.
bool Compile(CAtnDat& g) {
  NumberTransitions(g);
  if (!g.CalculateLinkBase()) return false;
  if (!g.GenerateAndSaveBiChains()) return false;
  return g.SaveLookup() && g.UnloadBiChainSets();
}

// S: 0 -Begin-> 2 -N-> 3 -End-> 1, classes O, Begin, End, N.
void BuildBeginNEnd(CAtnDat& g) {
  // Classes O, Begin and End take 0 to 2, so the first added class is 3, the bare label used for N
  // below.
  AddClasses(g, {"N"});
  const int32_t s = g.AppendPhrase("S", 4);
  g.GetProc(s).AddTransition(0, kClassBegin, 2);
  g.GetProc(s).AddTransition(2, 3, 3);
  g.GetProc(s).AddTransition(3, kClassEnd, 1);
}

// S: 0 -Begin-> 2 -NP-> 3 -VP-> 4 -End-> 1; NP: 0 -AP-> 2 -NN-> 1;
// AP: 0 -Adj-> 1; NN: 0 -Noun-> 1; VP: 0 -Verb-> 1.
enum { kAdj = 3, kNoun = 4, kVerb = 5 };
// Must stay in the order of the AppendPhrase calls in BuildNested, since the returned phrase
// numbers are dropped there and these constants are used instead.
enum { kS, kNP, kAP, kNN, kVP };
void BuildNested(CAtnDat& g) {
  AddClasses(g, {"Adj", "Noun", "Verb"});
  for (const char* name : {"S", "NP", "AP", "NN", "VP"}) g.AppendPhrase(name, 2);
  g.GetProc(kS).AddTransition(0, kClassBegin, 2);
  g.GetProc(kS).AddTransition(2, Call(kNP), 3);
  g.GetProc(kS).AddTransition(3, Call(kVP), 4);
  g.GetProc(kS).AddTransition(4, kClassEnd, 1);
  g.GetProc(kNP).AddTransition(0, Call(kAP), 2);
  g.GetProc(kNP).AddTransition(2, Call(kNN), 1);
  g.GetProc(kAP).AddTransition(0, kAdj, 1);
  g.GetProc(kNN).AddTransition(0, kNoun, 1);
  g.GetProc(kVP).AddTransition(0, kVerb, 1);
}

// Valid only once NumberTransitions has run, so callers compile first. The index i counts the
// transitions of that one station.
int32_t TransIdOf(const CAtnDat& g, int32_t phrase, int32_t station, int32_t i = 0) {
  return g.GetProc(phrase).GetStation(station).GetTransition(i).m_nTransId;
}

// Keeps the byte offset at which the record starts, the same number a lookup group stores to find
// its first chain.
struct Record {
  CBiChain chain;
  size_t offset;
};

// Decodes back to back records until the bytes run out; the file has no record count or index of
// its own. A bad record fails the test through EXPECT_EQ but does not stop the loop.
std::vector<Record> ReadChainFile(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  std::vector<Record> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    Record r;
    size_t used = 0;
    EXPECT_EQ(DecodeBiChain(bytes.data() + pos, bytes.size() - pos, r.chain, &used), BiChainRead::ok);
    // Without progress pos would stay where it is and the loop would never end.
    if (used == 0) break;
    r.offset = pos;
    out.push_back(std::move(r));
    pos += used;
  }
  return out;
}

// Returns the first match in file order, so with several chains for one pair it is one from the
// lowest start TransId. The pointer points into records and is valid only as long as that vector
// is.
const CBiChain* FindChain(const std::vector<Record>& records, int32_t from, int32_t to) {
  for (const Record& r : records)
    if (r.chain.m_nStartClass == from && r.chain.m_nEndClass == to) return &r.chain;
  return nullptr;
}

}  // namespace

TEST(BiChain, BeginNEndCompilesToGoldenFiles) {
  WorkDir dir;
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  BuildBeginNEnd(g);
  g.m_strContext = "Demo";
  // The change time becomes the stamp of the lookup file, so it is fixed here to make the bytes
  // predictable.
  g.m_changeTime = 0x12345678;
  ASSERT_TRUE(Compile(g));

  // TransIds: End 0, N 1, Begin 2.  Links: heads Begin->N 0, End exit 1,
  // N->End 2; entry link 3.
  const std::vector<uint8_t> chains = {
      0x00, 0x00, 0x80, 0x3F, 3, 2, 1, 0x01, 0x00, 0x00, 0x00, 0, 0, 0x02, 0x00,  // N -> End
      0x00, 0x00, 0x80, 0x3F, 1, 3, 1, 0x02, 0x00, 0x01, 0x00, 0, 0, 0x00, 0x00,  // Begin -> N
  };
  // Each record is a 13-byte header and one 2-byte link: probability (00 00 80 3F is 1.0f), start
  // class, end class, link count, start TransId, end TransId, two stack counts, then link numbers.
  // N -> End comes first because the file is ordered by end class, and End is 2 while N is 3.
  EXPECT_EQ(ReadBytes(dir.BiSwing() / "Demo_sgm.bch"), chains);
  // After the stamp comes one cell per class pair, without class 0: a 2-byte group count, then 8
  // bytes per group holding chain count, start TransId and file offset. Begin -> N has one group
  // with 1 chain, TransId 2, offset 15, because the N -> End record fills bytes 0 to 14.
  const std::vector<uint8_t> lookup = {
      0x78, 0x56, 0x34, 0x12,                                                     // stamp
      0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 15, 0, 0, 0,                                  // Begin -> Begin, End, N
      0, 0, 0, 0, 0, 0,                                                           // End -> ...
      0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,                                   // N -> Begin, End, N
  };
  EXPECT_EQ(ReadBytes(dir.BiSwing() / "Demo_sgm.blu"), lookup);
  // 4 stamp bytes, 3 x 3 cells of 2 bytes and 2 groups of 8 bytes make 4 + 18 + 16 = 38.
  EXPECT_EQ(lookup.size(), LookupFileBytes(4, 2));
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"Demo_sgm.bch", "Demo_sgm.blu"}));

  EXPECT_EQ(g.m_strChainFile, (dir.BiSwing() / "Demo_sgm.bch").string());
  EXPECT_EQ(g.m_strLookupFile, (dir.BiSwing() / "Demo_sgm.blu").string());
  EXPECT_EQ(g.m_strBiSwingDir, dir.BiSwing().string());
  ASSERT_EQ(g.GetLookupRowCount(), 4);
  EXPECT_EQ(g.GetLookupTable()->GetGroupCount(), 2u);
  EXPECT_EQ(g.m_bCompiled, 0);  // the compile command marks it

  // Status and progress as the compile shows them.
  const std::vector<std::string> status = {"Head 1/3", "Head 2/3", "Head 3/3", "Transcribing Term1/4",
                                           "Transcribing Term2/4", "Transcribing Term3/4", "Transcribing Done"};
  EXPECT_EQ(ui.StatusTexts(), status);
  // The values are thousandths of the work done: three heads give 0, 333 and 666, and terms 1 to 3
  // of 4 give 250, 500 and 750.
  const std::vector<std::pair<int, int>> progress = {{155, 0},   {155, 333}, {155, 666}, {154, 500},
                                                     {155, 250}, {155, 500}, {155, 750}};
  EXPECT_EQ(ui.ProgressValues(), progress);
}

TEST(BiChain, NestedCallsAndReturnsGiveTheStackLayout) {
  WorkDir dir;
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  BuildNested(g);
  g.m_strContext = "Nested";
  ASSERT_TRUE(Compile(g));
  const std::vector<Record> records = ReadChainFile(dir.BiSwing() / "Nested_sgm.bch");
  const int32_t callNP = TransIdOf(g, kS, 2), callVP = TransIdOf(g, kS, 3);
  const int32_t callAP = TransIdOf(g, kNP, 0), callNN = TransIdOf(g, kNP, 2);

  struct Expect {
    int32_t from, to;
    std::vector<int32_t> pops;    // last return first
    std::vector<int32_t> pushes;  // innermost call first
    int32_t links;
  };
  // Links count every step, calls and returns included. Noun -> Verb leaves NN, leaves NP, calls
  // VP and reaches Verb, which makes 4 links, two pops and one push. The pops list callNP before
  // callNN because the return from NP happens last.
  const Expect cases[] = {
      {kClassBegin, kAdj, {}, {callAP, callNP}, 3},
      {kAdj, kNoun, {callAP}, {callNN}, 3},
      {kNoun, kVerb, {callNP, callNN}, {callVP}, 4},
      {kVerb, kClassEnd, {callVP}, {}, 2},
  };
  for (const Expect& e : cases) {
    const CBiChain* c = FindChain(records, e.from, e.to);
    ASSERT_NE(c, nullptr) << e.from << "->" << e.to;
    EXPECT_EQ(c->m_nLinkCount, e.links);
    ASSERT_EQ(c->GetPopCount(), static_cast<int32_t>(e.pops.size()));
    ASSERT_EQ(c->GetPushCount(), static_cast<int32_t>(e.pushes.size()));
    for (size_t i = 0; i < e.pops.size(); ++i) EXPECT_EQ(c->Pop(static_cast<int32_t>(i)), e.pops[i]);
    for (size_t i = 0; i < e.pushes.size(); ++i) EXPECT_EQ(c->Push(static_cast<int32_t>(i)), e.pushes[i]);
  }
  EXPECT_EQ(records.size(), 4u);

  // On disk: pushes from the outermost call, then pops from the first return.
  const std::vector<uint8_t> bytes = ReadBytes(dir.BiSwing() / "Nested_sgm.bch");
  for (const Record& r : records) {
    if (r.chain.m_nStartClass != kNoun) continue;
    // The stack follows the link numbers, and this chain has 4 of them at 2 bytes each. The three
    // entries after that are one push and two pops.
    const size_t stack = r.offset + kBiChainHeaderBytes + 2 * 4;
    auto at = [&](size_t i) { return bytes[stack + 2 * i] | (bytes[stack + 2 * i + 1] << 8); };
    EXPECT_EQ(at(0), callVP);
    EXPECT_EQ(at(1), callNN);
    EXPECT_EQ(at(2), callNP);
    EXPECT_EQ(r.chain.m_nStartTransId, TransIdOf(g, kNN, 0));
    EXPECT_EQ(r.chain.m_nEndTransId, TransIdOf(g, kVP, 0));
  }

  // The chain Noun -> Verb needs four links.
  g.m_parseParams.m_nMaxLinksPerBiSwing = 3;
  // Lowering the limit does not fail the compile; chains that need more links are just left out.
  // Raising it again below brings the chain back, so the link base and tables are rebuilt on each
  // run.
  ASSERT_TRUE(Compile(g));
  EXPECT_EQ(FindChain(ReadChainFile(dir.BiSwing() / "Nested_sgm.bch"), kNoun, kVerb), nullptr);
  g.m_parseParams.m_nMaxLinksPerBiSwing = 20;
  ASSERT_TRUE(Compile(g));
  EXPECT_NE(FindChain(ReadChainFile(dir.BiSwing() / "Nested_sgm.bch"), kNoun, kVerb), nullptr);
}

// A grammar with several classes, recursion, pseudo-phrases and start
// TransIds: every group of the lookup points at its records, and the files
// come out byte for byte the same from the same grammar.
TEST(BiChain, GroupsAndOffsetsOfALargerGrammar) {
  WorkDir dir;
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindMorphological);
  AddClasses(g, {"Det", "Adj", "Noun", "Verb", "Prep"});  // 3..7
  const int32_t s = g.AppendPhrase("S", 2);
  const int32_t np = g.AppendPhrase("NP", 2);
  const int32_t pp = g.AppendPhrase("PP", 2);
  // Pseudo-phrases are numbered after the real phrases. With S, NP and PP as 0 to 2, the first one
  // is 3, which is what GetProcCount returns, so it has to be read after the last AppendPhrase.
  g.AppendPseudoPhrase("NPbare", int16_t(np), 3);
  const int32_t bare = g.GetProcCount();
  g.GetProc(s).AddTransition(0, kClassBegin, 2);
  g.GetProc(s).AddTransition(2, Call(np), 3, 0.7f);
  g.GetProc(s).AddTransition(2, Call(bare), 3, 0.3f);
  g.GetProc(s).AddTransition(3, 6, 4);        // Verb
  g.GetProc(s).AddTransition(3, 6, 5, 0.5f);  // a second Verb, straight on
  g.GetProc(s).AddTransition(4, Call(np), 5, 0.6f);
  g.GetProc(s).AddTransition(4, 0, 5, 0.4f);
  g.GetProc(s).AddTransition(5, kClassEnd, 1);
  g.GetProc(np).AddTransition(0, 3, 3, 0.8f);  // Det
  g.GetProc(np).AddTransition(0, 0, 3, 0.2f);
  g.GetProc(np).AddTransition(3, 4, 3, 0.3f);  // Adj loop
  g.GetProc(np).AddTransition(3, 5, 4, 0.7f);  // Noun
  g.GetProc(np).AddTransition(3, 5, 1, 0.1f);  // a second Noun, ending the phrase
  g.GetProc(np).AddTransition(4, Call(pp), 1, 0.25f);
  g.GetProc(np).AddTransition(4, 0, 1, 0.75f);
  g.GetProc(pp).AddTransition(0, 7, 2);  // Prep
  g.GetProc(pp).AddTransition(2, Call(np), 1);
  g.m_strContext = "Larger";
  ASSERT_TRUE(Compile(g));

  const fs::path bch = dir.BiSwing() / "Larger_mgm.bch", blu = dir.BiSwing() / "Larger_mgm.blu";
  const std::vector<uint8_t> chainBytes = ReadBytes(bch), lookupBytes = ReadBytes(blu);
  const std::vector<Record> records = ReadChainFile(bch);
  ASSERT_GT(records.size(), 20u);

  std::unique_ptr<CBiChainLookupTable> table;
  int32_t stamp = -1;
  std::string why;
  ASSERT_TRUE(DecodeLookup(lookupBytes, g.GetClassCount(), table, stamp, &why)) << why;
  EXPECT_EQ(lookupBytes.size(), LookupFileBytes(8, table->GetGroupCount()));

  size_t chainsIndexed = 0, multiGroupCells = 0;
  // Maps a byte offset to its record index, so that an offset pointing into the middle of a record
  // is caught as missing.
  std::map<size_t, int> recordAt;
  for (size_t i = 0; i < records.size(); ++i) recordAt[records[i].offset] = static_cast<int>(i);
  // Class 0 has no row or column in the table, so both loops start at 1.
  for (int32_t a = 1; a < 8; ++a) {
    for (int32_t b = 1; b < 8; ++b) {
      const BiChainLookupCell& cell = table->Cell(a, b);
      // A cell gets one group per start TransId, so it holds more than one only when different
      // transitions of the same class reach the same next class.
      if (cell.GetCount() > 1) ++multiGroupCells;
      for (const TransIdEntry& e : cell.m_entries) {
        ASSERT_TRUE(recordAt.count(static_cast<size_t>(e.m_nOffset)));
        const int first = recordAt[static_cast<size_t>(e.m_nOffset)];
        for (int k = 0; k < e.m_nChainCount; ++k) {
          // The chains of a group lie next to each other in the file, from the stored offset on,
          // with probabilities that never rise. A reader can therefore take the first ones as the
          // likeliest.
          const CBiChain& c = records[static_cast<size_t>(first + k)].chain;
          EXPECT_EQ(c.m_nStartClass, a);
          EXPECT_EQ(c.m_nEndClass, b);
          EXPECT_EQ(c.m_nStartTransId, e.m_nStartTransId);
          if (k > 0) {
            EXPECT_GE(records[static_cast<size_t>(first + k - 1)].chain.m_fProbability, c.m_fProbability);
          }
          // A record that opens with -1.0 is decoded as the end of the chains, so a negative
          // probability must not reach the file.
          EXPECT_GE(c.m_fProbability, 0.0f);
        }
        chainsIndexed += static_cast<size_t>(e.m_nChainCount);
      }
    }
  }
  // The group counts must add up to the whole file; a smaller sum would mean records that no group
  // leads to.
  EXPECT_EQ(chainsIndexed, records.size());
  EXPECT_GE(multiGroupCells, 2u);  // both Verbs reach End, both Nouns reach Verb
  // File order: end class, then start class, then TransId.
  for (size_t i = 1; i < records.size(); ++i) {
    const CBiChain &x = records[i - 1].chain, &y = records[i].chain;
    // The lookup runs by start class first, unlike this file, so its offsets need not rise from
    // cell to cell.
    const auto key = [](const CBiChain& c) { return std::tuple(c.m_nEndClass, c.m_nStartClass, c.m_nStartTransId); };
    EXPECT_LE(key(x), key(y));
  }
  // The table in memory matches the file.
  EXPECT_EQ(EncodeLookup(*g.GetLookupTable(), static_cast<int32_t>(g.m_changeTime)), lookupBytes);

  // Same grammar, same bytes.
  ASSERT_TRUE(Compile(g));
  // This also relies on a compile leaving m_changeTime alone, since the stamp is part of the
  // lookup bytes.
  EXPECT_EQ(ReadBytes(bch), chainBytes);
  EXPECT_EQ(ReadBytes(blu), lookupBytes);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"Larger_mgm.bch", "Larger_mgm.blu"}));
}

// An unset probability is stored as -1 and must count as 1 in the product. Begin -> A crosses an
// empty transition at -1 and the A transition at 0.5, which gives 1 x 0.5 = 0.5, where plain
// multiplication would turn the sign. A -> End gives 0 x 1 = 0, and that chain still has to be
// written.
TEST(BiChain, UnsetProbabilityCountsAsOneAndZeroIsKept) {
  WorkDir dir;
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A"});
  const int32_t s = g.AppendPhrase("S", 4);
  g.GetProc(s).AddTransition(0, kClassBegin, 2, -1.0f);
  g.GetProc(s).AddTransition(2, 0, 3, -1.0f);
  g.GetProc(s).AddTransition(3, 3, 5, 0.5f);  // Begin -> A: 0.5
  g.GetProc(s).AddTransition(5, 0, 6, 0.0f);
  g.GetProc(s).AddTransition(6, kClassEnd, 1, -1.0f);  // A -> End: 0.0
  g.m_strContext = "Probabilities";
  ASSERT_TRUE(Compile(g));
  const auto records = ReadChainFile(dir.BiSwing() / "Probabilities_sgm.bch");
  ASSERT_NE(FindChain(records, kClassBegin, 3), nullptr);
  EXPECT_FLOAT_EQ(FindChain(records, kClassBegin, 3)->m_fProbability, 0.5f);
  ASSERT_NE(FindChain(records, 3, kClassEnd), nullptr);
  EXPECT_EQ(FindChain(records, 3, kClassEnd)->m_fProbability, 0.0f);
}

// Refusals checked before anything is written: no files, no table.
TEST(BiChain, WidthLimitsRefuseTheCompileBeforeWriting) {
  struct Case {
    const char* name;
    void (*spoil)(CAtnDat&);
    const char* text;
  };
  // The numeric cases sit just past a limit: 32768 follows the highest TransId 32767, and 256
  // links no longer fit the one-byte link count of a record.
  const Case cases[] = {
      {"classes", [](CAtnDat& g) { while (g.GetClassCount() < 256) g.AppendClass("C"); }, "256 classes"},
      {"TransId", [](CAtnDat& g) { g.GetProc(0).GetStation(2).GetTransition(0).m_nTransId = 32768; }, "TransId 32768"},
      {"unnumbered", [](CAtnDat& g) { g.GetProc(0).GetStation(3).GetTransition(0).m_nTransId = -1; }, "TransId -1"},
      {"links", [](CAtnDat& g) { g.m_parseParams.m_nMaxLinksPerBiSwing = 256; }, "at most 255 links"},
      {"context", [](CAtnDat& g) { g.m_strContext = "../Escape"; }, "folder separator"},
      {"empty context", [](CAtnDat& g) { g.m_strContext = ""; }, "empty"},
      {"no link base", [](CAtnDat& g) { g.ResetLinkBase(); }, "link base"},
      // Tables changed after the link base was computed.
      {"class gone",
       [](CAtnDat& g) {
         g.m_classes.pop_back();
         // With the label set to 0 no transition names the removed class any more, so the mismatch
         // can only show in the link base, which still refers to it.
         g.GetProc(0).GetStation(2).GetTransition(0).m_nLabel = 0;
       },
       "does not fit the grammar"},
      {"stations gone", [](CAtnDat& g) { g.GetProc(0).m_stations.resize(2); }, "does not fit the grammar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    ScriptedUi ui;
    CAtnDat g(CAtnDat::kKindSyntactic);
    BuildBeginNEnd(g);
    g.m_strContext = "Demo";
    NumberTransitions(g);
    ASSERT_TRUE(g.CalculateLinkBase());
    // The change comes after numbering and the link base, so GenerateAndSaveBiChains itself has to
    // notice it; a full Compile would renumber the transitions and rebuild the link base first.
    c.spoil(g);
    EXPECT_FALSE(g.GenerateAndSaveBiChains());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_NE(ui.Boxes()[0].find(c.text), std::string::npos) << ui.Boxes()[0];
    // A row count of -1 means there is no lookup table, which is why SaveLookup and
    // UnloadBiChainSets below fail too.
    EXPECT_EQ(g.GetLookupRowCount(), -1);
    EXPECT_EQ(g.m_bCompiled, 0);
    EXPECT_TRUE(dir.Files().empty());
    EXPECT_FALSE(g.SaveLookup());
    EXPECT_FALSE(g.UnloadBiChainSets());
    EXPECT_TRUE(dir.Files().empty());
  }
}

TEST(BiChain, UnknownKindAndUnusableFolderFail) {
  {
    WorkDir dir;
    ScriptedUi ui;
    // Even a yes to the question does not let the generation go on.
    ui.Answer("y");
    CAtnDat g(CAtnDat::kKindNone);
    BuildBeginNEnd(g);
    NumberTransitions(g);
    ASSERT_TRUE(g.CalculateLinkBase());
    EXPECT_FALSE(g.GenerateAndSaveBiChains());
    EXPECT_EQ(ui.Questions(), (std::vector<std::string>{"Unknown Grammar Type: 0"}));
  }
  {
    WorkDir dir;
    ScriptedUi ui;
    // The folder cannot be created while a plain file has its name. The bytes are compared at the
    // end to show that this file was not replaced.
    WriteBytes(dir.BiSwing(), {1, 2, 3});  // a file where the folder should be
    CAtnDat g(CAtnDat::kKindSyntactic);
    BuildBeginNEnd(g);
    NumberTransitions(g);
    ASSERT_TRUE(g.CalculateLinkBase());
    EXPECT_FALSE(g.GenerateAndSaveBiChains());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_NE(ui.Boxes()[0].find("cannot be made"), std::string::npos) << ui.Boxes()[0];
    EXPECT_EQ(ReadBytes(dir.BiSwing()), (std::vector<uint8_t>{1, 2, 3}));
  }
}

// 142 x 142 zero paths between A and B give 20164 chains A -> B: the
// compile fails, the previous compiled files stay as they were and nothing
// else is left behind.
TEST(BiChain, ChainCapFailsTheCompileAndKeepsThePreviousFiles) {
  WorkDir dir;
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  BuildBeginNEnd(g);
  g.m_strContext = "Demo";
  ASSERT_TRUE(Compile(g));
  const auto oldChains = ReadBytes(dir.BiSwing() / "Demo_sgm.bch");
  const auto oldLookup = ReadBytes(dir.BiSwing() / "Demo_sgm.blu");

  CAtnDat wide(CAtnDat::kKindSyntactic);
  BuildWide(wide, 142);
  // The same context as the first grammar gives the same file names, so a failed compile that
  // wrote straight to them would destroy the old pair.
  wide.m_strContext = "Demo";
  ASSERT_TRUE(wide.CalculateLinkBase());
  ui.ExpectBox("reached");
  EXPECT_FALSE(wide.GenerateAndSaveBiChains());
  // One Ok box that names the pair, says the grammar is not compiled and
  // what to lower; it asks nothing.
  EXPECT_TRUE(ui.Questions().empty());
  const std::vector<ScriptedUi::Shown> shown = ui.Shown_();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, "box");
  // The low four bits of a message box type select its buttons, so icon flags do not disturb this
  // comparison.
  EXPECT_EQ(shown[0].type & 0xF, static_cast<unsigned>(MB_OK));
  const std::string told = shown[0].text;
  // Searching backwards from position 0 can only match at the very start, which makes this a test
  // for the prefix.
  EXPECT_EQ(told.rfind("Err:BICHAINS_PER_COMBINATION_MAX=20000 reached\n", 0), 0u) << told;
  for (const char* part : {"from class A to class B", "The grammar is not compiled.", "\"Max Links per BiSwing\" (now 7)"})
    EXPECT_NE(told.find(part), std::string::npos) << part;
  EXPECT_EQ(wide.GetLookupRowCount(), -1);
  EXPECT_EQ(wide.m_bCompiled, 0);
  EXPECT_FALSE(wide.SaveLookup());
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"Demo_sgm.bch", "Demo_sgm.blu"}));
  EXPECT_EQ(ReadBytes(dir.BiSwing() / "Demo_sgm.bch"), oldChains);
  EXPECT_EQ(ReadBytes(dir.BiSwing() / "Demo_sgm.blu"), oldLookup);
}

// The cap is exact: 141 x 141 layered zero paths plus direct ones give
// 19999 chains A -> B (compiles) or 20000 (fails).
TEST(BiChain, ChainCapIsReachedAtExactlyTwentyThousand) {
  WorkDir dir;
  ScriptedUi ui;
  // 141 x 141 is 19881, so 118 direct paths give 19999 and 119 give 20000. Reaching the cap
  // already counts as failure, hence the strict comparison below.
  for (const int direct : {118, 119}) {
    CAtnDat g(CAtnDat::kKindSyntactic);
    BuildWide(g, 141, direct);
    g.m_strContext = "Demo";
    ASSERT_TRUE(g.CalculateLinkBase());
    // The ui is shared by both rounds, so what the first one recorded is dropped before boxes are
    // counted.
    ui.Clear();
    if (141 * 141 + direct < kMaxChainsPerClassPair) {
      EXPECT_TRUE(g.GenerateAndSaveBiChains()) << direct;
      EXPECT_TRUE(ui.Questions().empty());
    } else {
      ui.ExpectBox("reached");
      EXPECT_FALSE(g.GenerateAndSaveBiChains()) << direct;
      ASSERT_EQ(ui.Boxes().size(), 1u);
      EXPECT_EQ(ui.Boxes()[0].rfind("Err:BICHAINS_PER_COMBINATION_MAX=20000 reached\n", 0), 0u);
    }
  }
}

TEST(BiChain, FreeCompilationDropsTheTableAndKeepsTheFiles) {
  WorkDir dir;
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  BuildBeginNEnd(g);
  g.m_strContext = "Demo";
  ASSERT_TRUE(Compile(g));
  g.m_bCompiled = 1;
  // Cell (1, 3) is Begin -> N. The reference points into the table, so it must not be used after
  // FreeCompilation drops it.
  auto& entry = g.GetLookupTable()->Cell(1, 3).m_entries.at(0);
  // Gives the entry a chain set by hand, so that the unload has something to release.
  entry.m_pChains = std::make_shared<BiChainSet>(1);
  ASSERT_TRUE(g.UnloadBiChainSets());
  EXPECT_FALSE(entry.IsLoaded());
  const std::vector<int32_t> transIds = g.m_transIdPhrases;
  g.FreeCompilation();
  EXPECT_EQ(g.m_bCompiled, 0);
  EXPECT_EQ(g.GetLookupRowCount(), -1);
  EXPECT_TRUE(g.m_transIdPhrases.empty());
  EXPECT_EQ(dir.Files().size(), 2u);
  // A new generation keeps the TransId table the consistency pass built.
  g.m_transIdPhrases = transIds;
  // Generation needs a link base and none is computed again here, so FreeCompilation must have
  // left the existing one in place.
  ASSERT_TRUE(g.GenerateAndSaveBiChains());
  EXPECT_EQ(g.m_transIdPhrases, transIds);
}

TEST(BiChainFormat, RecordRoundTripAndDamagedInput) {
  CBiChain c;
  c.m_fProbability = 0.25f;
  // 200 would come back negative if the class byte were read as signed, and 32767 is the highest
  // TransId a compile accepts.
  c.m_nStartClass = 200;
  c.m_nEndClass = 7;
  c.m_linkNumbers = {0, 32767, 5};
  c.m_nLinkCount = 3;
  c.m_nStartTransId = 32767;
  c.m_nEndTransId = 12;
  c.m_nPopCount = 1;
  c.m_nPushCount = 2;
  c.m_stack = {11, 22, 33};  // pop 11; pushes 22 (innermost), 33
  std::vector<uint8_t> bytes;
  EncodeBiChain(c, bytes);
  ASSERT_EQ(bytes.size(), BiChainRecordBytes(3, 1, 2));
  // The stack is written back to front: in memory the pop comes first and then the pushes from the
  // innermost, so {11, 22, 33} becomes 33, 22, 11 on disk, low byte first.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 6, bytes.end()), (std::vector<uint8_t>{33, 0, 22, 0, 11, 0}));
  CBiChain back;
  size_t used = 0;
  ASSERT_EQ(DecodeBiChain(bytes.data(), bytes.size(), back, &used), BiChainRead::ok);
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(back.m_stack, c.m_stack);
  EXPECT_EQ(back.m_linkNumbers, c.m_linkNumbers);
  EXPECT_EQ(back.m_nStartTransId, 32767);
  EXPECT_EQ(back.m_nStartClass, 200);
  EXPECT_EQ(back.Push(0), 22);
  EXPECT_EQ(DecodeBiChain(bytes.data(), bytes.size() - 1, back, &used), BiChainRead::damaged);
  // Fewer bytes than the leading float count as the end of the data, while a record cut off later
  // is damaged.
  EXPECT_EQ(DecodeBiChain(bytes.data(), 3, back, &used), BiChainRead::end);
  // These four bytes are -1.0f, which marks the end of the chains even with nothing behind it.
  const uint8_t minusOne[] = {0x00, 0x00, 0x80, 0xBF};
  EXPECT_EQ(DecodeBiChain(minusOne, 4, back, &used), BiChainRead::end);

  WorkDir dir;
  const fs::path p = dir.Path() / "r.bch";
  std::vector<uint8_t> two = bytes;
  // The second copy lacks its last stack entry, so the file reader must return the first record
  // whole and then report damage instead of a normal end.
  two.insert(two.end(), bytes.begin(), bytes.end() - 2);
  WriteBytes(p, two);
  CBinaryFile f(p, CBinaryFile::modeRead);
  EXPECT_EQ(ReadBiChainRecord(f, back), BiChainRead::ok);
  EXPECT_EQ(back.m_stack, c.m_stack);
  EXPECT_EQ(ReadBiChainRecord(f, back), BiChainRead::damaged);
}

TEST(BiChainFormat, DamagedLookupFilesAreRefused) {
  CBiChainLookupTable t(3);
  // Groups must be added by rising TransId, because DecodeLookup refuses any other order.
  t.Cell(1, 2).m_entries.push_back({5, 2, 0, nullptr});
  t.Cell(1, 2).m_entries.push_back({9, 1, 40, nullptr});
  const std::vector<uint8_t> good = EncodeLookup(t, 77);
  ASSERT_EQ(good.size(), LookupFileBytes(3, 2));
  std::unique_ptr<CBiChainLookupTable> table;
  int32_t stamp = 0;
  ASSERT_TRUE(DecodeLookup(good, 3, table, stamp, nullptr));
  EXPECT_EQ(stamp, 77);
  EXPECT_EQ(table->Cell(1, 2).GetCount(), 2);
  EXPECT_EQ(table->Cell(1, 2).Find(9)->m_nOffset, 40);
  EXPECT_EQ(table->Cell(1, 2).Find(6), nullptr);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t classes;
  };
  // The class count is not in the file, so a wrong one shows only in the length. With 2 classes
  // the single cell ends after 6 of the 28 bytes; with 4 the nine cells need more bytes than there
  // are.
  std::vector<Case> cases = {{"truncated", {good.begin(), good.end() - 1}, 3},
                             {"trailing", good, 2},
                             {"too short", {1, 2}, 3},
                             {"more classes than the file", good, 4}};
  auto negative = good;
  // Bytes 0 to 3 are the stamp and 4 to 5 the count of [1][1], so [1][2] starts at 6. FF FF reads
  // as -1.
  negative[6] = 0xFF;  // group count of [1][2] high byte
  negative[7] = 0xFF;
  cases.push_back({"negative count", negative, 3});
  auto unordered = good;
  // The group starts at byte 8 with its chain count, so its TransId is at 10. 20 before 9 breaks
  // the rising order.
  unordered[10] = 20;  // first group's TransId above the second's
  cases.push_back({"order", unordered, 3});
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(DecodeLookup(c.bytes, c.classes, table, stamp, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    // The table still holds the good decode when the first case runs, so a refusal has to reset it
    // and not just leave it alone.
    EXPECT_EQ(table, nullptr) << c.name;
  }
}

// As a signed 16-bit number 40000 would be -25536 and sort before 1, so a signed comparison would
// miss entries in a list that rises by unsigned value.
TEST(BiChainFormat, CellSearchUsesUnsignedTransIds) {
  BiChainLookupCell cell;
  for (const uint16_t id : {1, 3, 5, 7, 9, 11, 13, 32767, 40000}) cell.m_entries.push_back({id, 1, 0, nullptr});
  for (const uint16_t id : {1, 13, 32767, 40000}) ASSERT_NE(cell.Find(id), nullptr) << id;
  EXPECT_EQ(cell.Find(4), nullptr);
  EXPECT_EQ(cell.Find(65535), nullptr);
  EXPECT_LT(CompareTransIds(32767, cell.m_entries.back()), 0);
}
