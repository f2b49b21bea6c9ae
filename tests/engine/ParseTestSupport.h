// Shared helpers of the parser tests: a fresh working directory, compiling
// a fixture grammar with the compiler's own code, and parsing sequences of
// word-class readings.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/AtnDat.h"
#include "engine/BiChainParse.h"
#include "tests/engine/CompilerTestGrammar.h"
#include "tests/support/GrammarFixture.h"

namespace parsetest {

namespace fs = std::filesystem;

using compiler_test::ReadBytes;
using compiler_test::WorkDir;
using compiler_test::WriteBytes;

// Link base, chain file and lookup file, as the compile command does.
inline bool Compile(CAtnDat& g) {
  return g.CalculateLinkBase() && g.GenerateAndSaveBiChains() && g.SaveLookup() && g.UnloadBiChainSets();
}

struct Reading {
  const char* cls;
  float probability = -1.0f;
  int32_t bits = -1;
};
using Word = std::vector<Reading>;

// Words of one reading each, of these classes.
inline std::vector<Word> OneReadingEach(std::initializer_list<const char*> classes) {
  std::vector<Word> words;
  for (const char* c : classes) words.push_back({{c}});
  return words;
}

// A chart of words with the given readings (a word without readings is
// unknown), and its lattice.
inline std::unique_ptr<CWordChart> MakeChart(const CAtnDat& g, const std::vector<Word>& words) {
  auto chart = std::make_unique<CWordChart>(static_cast<int32_t>(words.size()));
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string text = "w" + std::to_string(i + 1);
    if (words[i].empty()) {
      chart->SetUnknownWord(static_cast<int32_t>(i) + 1, text);
      continue;
    }
    std::vector<CLexAlternative> readings;
    for (const Reading& r : words[i]) {
      CLexAlternative alt(g.FindTerm(r.cls));
      EXPECT_GE(alt.m_nClass, 0) << r.cls;
      alt.m_fProbability = r.probability;
      alt.m_nQFeatBits = r.bits;
      readings.push_back(alt);
    }
    chart->SetReadings(static_cast<int32_t>(i) + 1, text, readings);
  }
  return chart;
}

inline std::unique_ptr<CParseForestDat> Parse(CAtnDat& g, const std::vector<Word>& words,
                                              std::unique_ptr<CWordLattice>* keep = nullptr) {
  auto chart = MakeChart(g, words);
  std::unique_ptr<CWordLattice> lattice;
  EXPECT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
  std::unique_ptr<CParseForestDat> forest;
  EXPECT_TRUE(lattice->ParseByBiChains(g, forest));
  if (keep) *keep = std::move(lattice);
  return forest;
}

// Probabilities of the complete ways in list order.
inline std::vector<float> CompleteProbabilities(const CParseForestDat& f) {
  std::vector<float> p;
  for (int32_t i = 0; i < f.GetCompleteCount(); ++i) p.push_back(f.GetCompleteWay(i).m_fProbability);
  return p;
}

}  // namespace parsetest
