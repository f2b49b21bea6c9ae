// Loading the compiled files: outdated, damaged and mismatched lookup and
// chain files fail cleanly and never end the program.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/BiChainParse.h"
#include "platform/core/FileIO.h"
#include "tests/engine/ParseTestSupport.h"
#include "tests/support/ScriptedUi.h"

using namespace parsetest;

namespace {

std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A compiled nested grammar whose lookup table is dropped again, as after
// loading the grammar from its file.
struct Compiled {
  Compiled() : g(sxtest::MakeNestedGrammar()) {
    EXPECT_TRUE(Compile(*g));
    g->FreeCompilation();
  }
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
  c.g->m_changeTime += 100;  // the grammar changed after the compile
  {
    ScriptedUi ui;
    ui.Answer("n");
    EXPECT_TRUE(c.g->LoadLookup());
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_NE(ui.Questions()[0].find("ATN version has changed for context"), std::string::npos);
  }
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
    void (*spoil)(Compiled&);
  } cases[] = {
      {"no lookup file", [](Compiled& c) { fs::remove(c.dir.File(*c.g, ".blu")); }},
      {"no chain file", [](Compiled& c) { fs::remove(c.dir.File(*c.g, ".bch")); }},
      {"truncated lookup",
       [](Compiled& c) {
         auto b = Bytes(c.dir.File(*c.g, ".blu"));
         b.resize(b.size() - 3);
         Write(c.dir.File(*c.g, ".blu"), b);
       }},
      {"lookup of a grammar with another class count", [](Compiled& c) { c.g->AppendClass("Extra"); }},
      {"negative group count",
       [](Compiled& c) {
         auto b = Bytes(c.dir.File(*c.g, ".blu"));
         b[4] = 0xFF;
         b[5] = 0xFF;
         Write(c.dir.File(*c.g, ".blu"), b);
       }},
      {"groups past the end of the chain file",
       [](Compiled& c) {
         auto b = Bytes(c.dir.File(*c.g, ".bch"));
         b.resize(b.size() / 2);
         Write(c.dir.File(*c.g, ".bch"), b);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ScriptedUi ui;
    ui.SetLenient(true);
    Compiled c;
    k.spoil(c);
    EXPECT_FALSE(c.g->LoadLookup());
    EXPECT_FALSE(c.g->GetLookupTable());
    EXPECT_EQ(c.g->m_bCompiled, 0);
    EXPECT_EQ(ui.Shown_().size(), 1u);
    EXPECT_EQ(ui.ExitCode(), -1);
  }
}

TEST(LoadLookup, DamagedChainRecordsAreReportedOnceAndNotUsed) {
  Compiled c;
  {
    ScriptedUi ui;
    ASSERT_TRUE(c.g->LoadLookup());
  }
  // Every record's start class byte now names another class.
  auto b = Bytes(c.dir.File(*c.g, ".bch"));
  for (size_t at = 0; at + kBiChainHeaderBytes <= b.size();) {
    const size_t links = b[at + 6], stack = size_t(b[at + 11]) + b[at + 12];
    b[at + 4] = static_cast<uint8_t>(c.g->GetClassCount() + 7);
    at += BiChainRecordBytes(links, stack, 0);
  }
  Write(c.dir.File(*c.g, ".bch"), b);
  ScriptedUi ui;
  ui.AnswerBox(IDOK);
  auto forest = Parse(*c.g, {{{"Det"}}, {{"N"}}, {{"V"}}});
  ASSERT_TRUE(forest);
  EXPECT_EQ(forest->GetCompleteCount(), 0);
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
  ui.Answer("y");
  std::unique_ptr<CParseForestDat> forest;
  EXPECT_FALSE(lattice->ParseByBiChains(*g, forest));
  EXPECT_FALSE(forest);
  // An unknown grammar kind.
  g->m_nKind = 7;
  ui.Answer("y");
  EXPECT_FALSE(g->LoadLookup());
  EXPECT_EQ(ui.Questions().back(), "Unknown Grammar Type: 7");
}
