// Loading the compiled files: outdated, damaged and mismatched lookup and
// chain files fail cleanly and never end the program.
#include <gtest/gtest.h>

#include "engine/BiChainParse.h"
#include "platform/core/FileIO.h"
#include "tests/engine/ParseTestSupport.h"
#include "tests/support/ScriptedUi.h"

using namespace parsetest;

namespace {

// A compiled nested grammar whose lookup table is dropped again, as after
// loading the grammar from its file.
struct Compiled {
  // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed compile is
  // only recorded here and the tests go on with whatever files there are.
  Compiled() : g(sxtest::MakeNestedGrammar()) {
    EXPECT_TRUE(Compile(*g));
    g->FreeCompilation();
  }
  // Declared before g, so the directory is there when the constructor compiles into it, and it
  // goes only after the grammar has been destroyed.
  WorkDir dir;
  std::unique_ptr<CAtnDat> g;
};

}  // namespace

TEST(LoadLookup, LoadsWhatTheCompilerWroteAndParsesWithIt) {
  ScriptedUi ui;
  Compiled c;
  ASSERT_TRUE(c.g->LoadLookup());
  EXPECT_EQ(c.g->m_bCompiled, 1);
  EXPECT_EQ(c.g->m_strLookupFile, c.dir.File(*c.g, ".blu").string());
  auto forest = Parse(*c.g, {{{"Det"}}, {{"N"}}, {{"V"}}});
  EXPECT_EQ(forest->GetCompleteCount(), 1);
  EXPECT_FALSE(c.g->m_loadedSets.empty());
  EXPECT_TRUE(ui.Questions().empty() && ui.Boxes().empty());
}

TEST(LoadLookup, OutdatedFileIsUsedOnlyWhenTheUserSaysSo) {
  Compiled c;
  // Only the grammar in memory is moved on; the compiled files stay as written, so the load meets
  // files older than the grammar.
  c.g->m_changeTime += 100;  // the grammar changed after the compile
  {
    ScriptedUi ui;
    // The answer decides the result: with "n" the old file is loaded all the same, while "y" and a
    // cancelled question below make LoadLookup return false.
    ui.Answer("n");
    EXPECT_TRUE(c.g->LoadLookup());
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_NE(ui.Questions()[0].find("ATN version has changed for context"), std::string::npos);
  }
  // Drops the table that the first load left behind, so the null table checked below shows that
  // the refused load set none.
  c.g->FreeCompilation();
  for (const char* answer : {"y", ScriptedUi::kCancel}) {
    ScriptedUi ui;
    ui.Answer(answer);
    EXPECT_FALSE(c.g->LoadLookup());
    EXPECT_EQ(ui.ExitCode(), -1);  // the program goes on; the caller compiles
    EXPECT_FALSE(c.g->GetLookupTable());
    EXPECT_EQ(c.g->m_bCompiled, 0);
  }
}

TEST(LoadLookup, MissingDamagedAndMismatchedFilesAreRefused) {
  struct Case {
    const char* what;
    // A plain function pointer: the lambdas capture nothing and reach the grammar and its files
    // through the argument alone.
    void (*spoil)(Compiled&);
    const char* text = nullptr;  // a part of the message, where it matters
  } cases[] = {
      {"no lookup file", [](Compiled& c) { fs::remove(c.dir.File(*c.g, ".blu")); }},
      {"no chain file", [](Compiled& c) { fs::remove(c.dir.File(*c.g, ".bch")); }},
      {"truncated lookup",
       [](Compiled& c) {
         auto b = ReadBytes(c.dir.File(*c.g, ".blu"));
         b.resize(b.size() - 3);
         WriteBytes(c.dir.File(*c.g, ".blu"), b);
       }},
      {"lookup of a grammar with another class count", [](Compiled& c) { c.g->AppendClass("Extra"); }},
      {"negative group count",
       [](Compiled& c) {
         auto b = ReadBytes(c.dir.File(*c.g, ".blu"));
         // Two 0xFF bytes read as one signed 16-bit number give -1, the negative count this case
         // is named for.
         b[4] = 0xFF;
         b[5] = 0xFF;
         WriteBytes(c.dir.File(*c.g, ".blu"), b);
       }},
      // Refused by its length before it is read (a sparse file).
      {"lookup longer than any of its class count",
       [](Compiled& c) { fs::resize_file(c.dir.File(*c.g, ".blu"), uint64_t(1) << 30); },
       "than any lookup file of a grammar of"},
      {"groups past the end of the chain file",
       [](Compiled& c) {
         auto b = ReadBytes(c.dir.File(*c.g, ".bch"));
         b.resize(b.size() / 2);
         WriteBytes(c.dir.File(*c.g, ".bch"), b);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ScriptedUi ui;
    ui.SetLenient(true);
    // Made anew for each case, so no damage carries over to the next. It comes after ui, so the
    // single message expected below also rules out one shown by the compile.
    Compiled c;
    k.spoil(c);
    EXPECT_FALSE(c.g->LoadLookup());
    EXPECT_FALSE(c.g->GetLookupTable());
    EXPECT_EQ(c.g->m_bCompiled, 0);
    ASSERT_EQ(ui.Shown_().size(), 1u);
    if (k.text) {
      EXPECT_NE(ui.Shown_()[0].text.find(k.text), std::string::npos) << ui.Shown_()[0].text;
    }
    EXPECT_EQ(ui.ExitCode(), -1);
  }
}

TEST(LoadLookup, DamagedChainRecordsAreReportedOnceAndNotUsed) {
  Compiled c;
  {
    ScriptedUi ui;
    // The lookup is loaded while the chain file is still whole; the file is spoiled afterwards, so
    // it is the parse that meets the damage.
    ASSERT_TRUE(c.g->LoadLookup());
  }
  // Every record's start class byte now names another class.
  auto b = ReadBytes(c.dir.File(*c.g, ".bch"));
  // Records vary in length, so each header has to be read to find the next one: byte 6 holds the
  // link count, bytes 11 and 12 the two parts of the stack. The loop condition keeps these reads
  // inside the buffer.
  for (size_t at = 0; at + kBiChainHeaderBytes <= b.size();) {
    const size_t links = b[at + 6], stack = size_t(b[at + 11]) + b[at + 12];
    // Class numbers end at the class count less one, so this number lies past the last class of
    // the grammar.
    b[at + 4] = static_cast<uint8_t>(c.g->GetClassCount() + 7);
    at += BiChainRecordBytes(links, stack, 0);
  }
  WriteBytes(c.dir.File(*c.g, ".bch"), b);
  ScriptedUi ui;
  ui.AnswerBox(IDOK);
  auto forest = Parse(*c.g, {{{"Det"}}, {{"N"}}, {{"V"}}});
  ASSERT_TRUE(forest);
  EXPECT_EQ(forest->GetCompleteCount(), 0);
  // All records are damaged, yet the user sees one box for the whole parse.
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_NE(ui.Boxes()[0].find("Compile the grammar again."), std::string::npos);
}

TEST(LoadLookup, LinkNumbersOutsideTheLinkBaseAreDamage) {
  Compiled c;
  {
    ScriptedUi ui;
    ASSERT_TRUE(c.g->LoadLookup());
  }
  // A smaller link base than the one the chains were made with.
  c.g->m_phrases.resize(1);
  // Only two stations and one Begin transition between them remain; the old transitions go because
  // they may lead to stations that were just removed. The stored chains keep the link numbers of
  // the full grammar, which the recalculated link base no longer reaches.
  c.g->m_phrases[0].m_stations.resize(2);
  c.g->m_phrases[0].m_stations[0].m_transitions.clear();
  c.g->m_phrases[0].AddTransition(0, kClassBegin, 1);
  ASSERT_TRUE(c.g->CalculateLinkBase());
  ScriptedUi ui;
  ui.AnswerBox(IDOK);
  auto forest = Parse(*c.g, {{{"Det"}}, {{"N"}}, {{"V"}}});
  EXPECT_EQ(forest->GetCompleteCount(), 0);
  EXPECT_EQ(ui.Boxes().size(), 1u);
}

TEST(LoadLookup, ParseWithoutCompiledFilesFails) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeSimpleGrammar();
  auto chart = MakeChart(*g, {{{"N"}}});
  std::unique_ptr<CWordLattice> lattice;
  chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice);
  // Nothing was compiled, so the parse has to ask; after "y" it returns false and leaves the
  // forest null.
  ui.Answer("y");
  std::unique_ptr<CParseForestDat> forest;
  EXPECT_FALSE(lattice->ParseByBiChains(*g, forest));
  EXPECT_FALSE(forest);
  // An unknown grammar kind.
  g->m_nKind = 7;
  ui.Answer("y");
  EXPECT_FALSE(g->LoadLookup());
  // The failed parse above asked a question through the same ui, so the last one is the one to
  // look at.
  EXPECT_EQ(ui.Questions().back(), "Unknown Grammar Type: 7");
}
