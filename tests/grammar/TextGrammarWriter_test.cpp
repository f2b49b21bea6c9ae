/*
 * Checks the text form of a grammar against a golden string, and the writing of that text to a
 * file. One builder makes the same small grammar for each call, so the file test can take the
 * formatter's own result as its expected bytes.
 */
#include "grammar/TextGrammarWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/AtnDat.h"
#include "engine/ProcDat.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

std::unique_ptr<CAtnDat> SmallGrammar() {
  auto g = CAtnDat::ConstructSyntactic();
  for (const char* c : {"O", "Begin", "End", "Det", "N", "V"}) g->m_classes.emplace_back(c);
  g->m_textFeatures = {"NumAttach", "HexNumAttach", "SemfPresent", "Sg", "Pl"};
  // Masks count bits from the start of m_textFeatures: bit 3 is Sg and bit 4 is Pl, so a name
  // inserted before them changes what each mask below prints.
  g->m_featureCombinations = {{"Num", (1 << 3) | (1 << 4)}, {"None", 0}};
  g->m_agreements = {{"Agr", 1 << 3}};
  g->m_classes[4].m_nDefaultBits = 1 << 4;
  g->m_semanticFeatures = {"Human"};
  AtnPhrase s("S", 3);
  s.AddTransition(0, 1, 2);
  // The label -2 prints as NP, the phrase at index 1. State 1 is the end state and is printed
  // last, so 0, 2, 1 come out as 0, 1, 2.
  s.AddTransition(2, -2, 1);  // NP
  AtnPhrase np("NP", 3);
  np.m_varDecls = {CProcVarDecl(CProcVarDecl::kFeat, "a"), CProcVarDecl(CProcVarDecl::kNum, "b")};
  np.AddTransition(0, 3, 2);
  np.AddTransition(0, 0, 2);
  np.AddTransition(2, 4, 1);
  g->m_phrases.push_back(std::move(s));
  g->m_phrases.push_back(std::move(np));
  g->m_pseudoPhrases.push_back({"NPx", {1, 2}});
  // With negative numbers there is no phrase to name, and the writer prints ?# before the name.
  g->m_pseudoPhrases.push_back({"Lost", {-1, -1}});
  return g;
}

TEST(TextGrammarWriter, GoldenText) {
  const std::string expected =
      "Procedures:\n\tS,NP{feat a,num b};\n\n"
      "Terminals:\n\tO,Begin,End,Det,N,\n\tV;\n\n"
      "Features:\n\tNumAttach,HexNumAttach,SemfPresent,Sg,Pl;\n\n"
      "Feature Combinations:\n\tNum{Sg,Pl},None;\n\n"
      "Agreement Feature Groups:\n\tAgr{Sg};\n\n"
      "Default Feature Combinations:\n\tN{Pl};\n\n"
      "Semantical Features:\n\tHuman;\n\n"
      "Equates:\n\tNP2=NPx,?#Lost;\n\n"
      "Procedure Definitions:\n\n"
      "S:0->2\n0-Begin->1\n1-NP->2\n\n"
      "NP:0->2\n0-Det->1\n0-O->1\n1-N->2\n\n"
      "end\n";
  EXPECT_EQ(FormatTextGrammar(*SmallGrammar()), expected);
}

TEST(TextGrammarWriter, WritesTheFileOrReports) {
  ScriptedUi ui;
  TempDir dir;
  const auto path = dir / "small.ogm";
  ASSERT_TRUE(WriteTextGrammarFile(*SmallGrammar(), path));
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), FormatTextGrammar(*SmallGrammar()));

  ui.ExpectBox("Cannot write");
  EXPECT_FALSE(WriteTextGrammarFile(*SmallGrammar(), dir / "missing" / "x.ogm"));
}

}  // namespace
