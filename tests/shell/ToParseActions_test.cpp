// What the text-to-parse view does with its text: selecting and analysing
// a sentence by the options, attaching languages, word analysis and the
// commands without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/SentenceAnalysis.h"
#include "grammar/SynGramDoc.h"
#include "platform/docview/View.h"
#include "shell/ToParseActions.h"
#include "shell/ToParseDocument.h"
#include "tests/shell/SentenceFixture.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

struct AnalysisOptions {
  AnalysisOptions(bool words, bool sentences) {
    theApp.m_bAutoWordAnalysis = words;
    theApp.m_bAutoSentenceAnalysis = sentences;
    theApp.m_bAllowParsingFlashRemarks = false;
  }
  ~AnalysisOptions() {
    theApp.m_bAutoWordAnalysis = true;
    theApp.m_bAutoSentenceAnalysis = true;
    theApp.m_bAllowParsingFlashRemarks = true;
    theApp.m_pCurrentLanguage = nullptr;
    theApp.m_pParseFocusView = nullptr;
  }
};

class ToParseActions : public sentencetest::PreparedLanguageTest {
 protected:
  void SetUp() override {
    PreparedLanguageTest::SetUp();
    text.m_strLines = {"The dog barks. Zork zork.", "The cat barks."};
    text.m_nLines = 2;
    text.SplitSentences();
  }
  CToParseDocument text;
};

}  // namespace

TEST_F(ToParseActions, SelectingFollowsTheAnalysisOptions) {
  CView focus;
  {
    // No language at all: nothing is selected.
    AnalysisOptions options(true, true);
    EXPECT_FALSE(SelectTextSentence(text, 1, &focus));
    EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"No Language attached."}));
    EXPECT_EQ(text.m_nCurrentSentence, 0);
    EXPECT_FALSE(SelectTextSentence(text, 3, &focus));  // outside: refused before anything
  }
  {
    // Both options off: the current language is attached, the sentence only
    // moves.
    AnalysisOptions options(false, false);
    theApp.m_pCurrentLanguage = &lang;
    ASSERT_TRUE(SelectTextSentence(text, 2, &focus));
    EXPECT_EQ(text.m_pLanguage, &lang);
    EXPECT_EQ(text.m_nCurrentSentence, 2);
    EXPECT_EQ(text.m_bAnalysed, 0);
  }
  {
    // Words only: tokenised and looked up, not parsed.
    AnalysisOptions options(true, false);
    ASSERT_TRUE(SelectTextSentence(text, 0, &focus));
    EXPECT_EQ(text.m_bAnalysed, 1);
    EXPECT_EQ(lang.m_pSentenceAnalysis->m_tokens, (std::vector<std::string>{"the", "dog", "barks"}));
    EXPECT_EQ(lang.m_pSentenceAnalysis->GetLastForestDoc(), nullptr);
    EXPECT_EQ(theApp.m_pParseFocusView, nullptr);
  }
  {
    // Sentences: parsed, the view is the parse focus.
    AnalysisOptions options(true, true);
    ASSERT_TRUE(SelectTextSentence(text, 2, &focus));
    EXPECT_EQ(theApp.m_pParseFocusView, &focus);
    ASSERT_NE(lang.m_pSentenceAnalysis->GetLastForestDoc(), nullptr);
    EXPECT_EQ(lang.m_pSentenceAnalysis->m_strText, "The cat barks.");
  }
  // Without a word lexicon the analysis fails with one box that says why,
  // words only or parsed; the analysed mark stays as it was.
  lang.m_pSynLexDoc->RemoveAllEntries();
  lang.m_pSynLexDoc->m_bContentValid = 0;
  for (const bool parse : {false, true}) {
    SCOPED_TRACE(parse);
    AnalysisOptions options(true, parse);
    text.m_bAnalysed = 0;
    ui.Clear();
    ui.ExpectBox("Lexicon not yet loaded.");
    ASSERT_TRUE(SelectTextSentence(text, 1, &focus));
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Lexicon not yet loaded."}));
    EXPECT_TRUE(ui.Questions().empty());
    EXPECT_EQ(text.m_bAnalysed, 0);
    EXPECT_EQ(text.m_nCurrentSentence, 1);
  }
}

TEST_F(ToParseActions, WordAnalysisAndAttaching) {
  AnalysisOptions options(true, true);
  // Without any language the word analysis stops after its notice.
  EXPECT_EQ(LanguageForWordAnalysis(text), nullptr);
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"No associated Language available."}));

  theApp.m_pCurrentLanguage = &lang;
  ui.Clear();
  ASSERT_EQ(LanguageForWordAnalysis(text), &lang);
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"No associated Language available."}));
  ui.Clear();
  AnalyseTextWord(lang, "cats");
  EXPECT_EQ(ui.Flashes().front(), "Analysing <<cats>>");
  ASSERT_EQ(lang.m_pSentenceAnalysis->GetTokenCount(), 1);
  EXPECT_FALSE(lang.m_pSentenceAnalysis->m_tokenDocs[0].expired());

  lang.m_pMorphGramDoc->m_bContentValid = 0;
  ui.Clear();
  EXPECT_EQ(LanguageForWordAnalysis(text), nullptr);
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"No Valid MorphGram available in Language."}));
  lang.m_pMorphGramDoc->m_bContentValid = 1;

  // Attaching as the test text: the corpus path, the language modified.
  text.SetPathName("corpus.txt");
  lang.SetModifiedFlag(false);
  ui.Clear();
  lang.SetShortName("English");
  AttachTextToCurrentLanguage(text);
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"Attaching to English"}));
  EXPECT_EQ(lang.m_strCorpusPath, "corpus.txt");
  EXPECT_TRUE(lang.IsModified());
  theApp.m_pCurrentLanguage = nullptr;
  ui.Clear();
  AttachTextToCurrentLanguage(text);
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"No current Language to attach to available"}));

  // "Not yet": Cancel only closes the box.
  ui.ExpectBox("Not yet", IDCANCEL);
  ShowNotYet();
  EXPECT_EQ(ui.ExitCode(), -1);
  EXPECT_TRUE(ui.Questions().empty());
}

namespace {

// S: Begin NP Verb End; NP calls itself three ways before its Noun, so the
// chains Begin -> Noun grow threefold with every link: a few hundred for
// the default 7 links, far more than 20000 for 20.
void UseBranchingGrammar(CLanguageDoc& lang) {
  CSynGramDoc& syn = *lang.m_pSynGramDoc;
  syn.Copy(*sxtest::GrammarBuilder()
                .Context("Fix")
                .Classes({"Det", "Noun", "Verb"})
                .Phrase("S").Path({"Begin", "NP", "Verb", "End"}, 1.0f)
                .Phrase("NP", 3)
                .Call(0, "NP", 2, 0.25f).Call(0, "NP", 2, 0.25f).Call(0, "NP", 2, 0.25f)
                .Read(0, "Noun", 2, 0.25f)
                .Zero(2, 1, 1.0f)
                .Build());
  syn.m_bContentValid = 1;
  ASSERT_TRUE(sxtest::AttachProcedures(syn));
  ASSERT_TRUE(syn.CoupleWithLexicon(*lang.m_pSynLexDoc));
  lang.BuildPhraseClassMap();
}

std::vector<std::string> BiSwingFiles() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("BiSwing")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Max Links per BiSwing raised to 13 or 20: the compile that the selection asks
// for stops at 20000 chains of a class pair.  One message says so, that the
// grammar is not compiled and what to do; the selection stops there, no
// term file is left, and the files of the earlier compile stay whole, so
// that going back to 7 links parses again.
TEST_F(ToParseActions, ACompileThatStopsSaysSoOnceAndTheSelectionStops) {
  AnalysisOptions options(true, true);
  text.m_strLines = {"dog barks."};
  text.m_nLines = 1;
  text.SplitSentences();
  text.m_pLanguage = &lang;
  UseBranchingGrammar(lang);
  CSynGramDoc& syn = *lang.m_pSynGramDoc;
  CView focus;
  ui.SetLenient(true);
  ASSERT_TRUE(SelectTextSentence(text, 0, &focus));
  ui.SetLenient(false);
  ASSERT_EQ(text.m_bAnalysed, 1);
  ASSERT_NE(lang.m_pSentenceAnalysis->GetLastForestDoc(), nullptr);
  const std::vector<std::string> compiled = BiSwingFiles();
  ASSERT_EQ(compiled, (std::vector<std::string>{"Fix_mgm.bch", "Fix_mgm.blu", "Fix_mgm.own", "Fix_sgm.bch",
                                                "Fix_sgm.blu", "Fix_sgm.own"}));
  std::vector<std::vector<uint8_t>> before;
  for (const std::string& name : compiled) before.push_back(Bytes("BiSwing/" + name));

  for (const int links : {13, 20}) {
    SCOPED_TRACE(links);
    // What the Parse Engine Parameters dialog does on OK.
    syn.m_parseParams.m_nMaxLinksPerBiSwing = links;
    syn.m_bLinkBase = 0;
    syn.m_bCompiled = 0;
    syn.SetModifiedFlag(true);
    ui.Clear();
    ui.ExpectBox("reached");
    ASSERT_TRUE(SelectTextSentence(text, 0, &focus));
    // One Ok box; nothing asked.
    EXPECT_TRUE(ui.Questions().empty()) << ::testing::PrintToString(ui.Questions());
    std::vector<std::string> talk = ui.Boxes();
    ASSERT_EQ(talk.size(), 1u) << ::testing::PrintToString(talk);
    const std::string& told = talk[0];
    // Both bars stand empty after it, and no preparation fills them again.
    const std::vector<std::pair<int, int>>& bars = ui.ProgressValues();
    for (const int bar : {154, 155}) {
      const auto last = std::find_if(bars.rbegin(), bars.rend(), [bar](const auto& p) { return p.first == bar; });
      ASSERT_NE(last, bars.rend()) << bar;
      EXPECT_EQ(last->second, 0) << bar;
    }
    EXPECT_EQ(ui.StatusTexts().back(), "Grammar compilation: Stopped.");
    const std::vector<std::string> facts = {"Err:BICHAINS_PER_COMBINATION_MAX=20000 reached", "stopped",
                                            "from class Begin to class Noun", "The grammar is not compiled.",
                                            "\"Max Links per BiSwing\" (now " + std::to_string(links) + ")"};
    for (const std::string& part : facts)
      EXPECT_NE(told.find(part), std::string::npos) << part << " in " << told;
    EXPECT_EQ(told.find("You must generate"), std::string::npos) << told;
    const std::vector<std::string> flashes = ui.Flashes();
    EXPECT_NE(std::find(flashes.begin(), flashes.end(), "Grammar not yet compiled. Doing it now."), flashes.end());
    EXPECT_TRUE(ui.AllAnswersUsed());
    EXPECT_EQ(syn.m_bCompiled, 0);
    EXPECT_EQ(syn.GetLookupTable(), nullptr);
    EXPECT_EQ(CurrentSentenceAnalysis(text), nullptr);  // its row shows the sentence
    EXPECT_EQ(text.m_nCurrentSentence, 0);
    EXPECT_EQ(BiSwingFiles(), compiled);  // no term file, no half-written chain file
    for (size_t i = 0; i < compiled.size(); ++i) EXPECT_EQ(Bytes("BiSwing/" + compiled[i]), before[i]) << compiled[i];
  }

  // Back to 7 links: the sentence parses again.
  syn.m_parseParams.m_nMaxLinksPerBiSwing = 7;
  syn.m_bLinkBase = 0;
  syn.SetModifiedFlag(true);
  ui.Clear();
  ui.SetLenient(true);
  ASSERT_TRUE(SelectTextSentence(text, 0, &focus));
  ui.SetLenient(false);
  EXPECT_TRUE(ui.Boxes().empty()) << ::testing::PrintToString(ui.Boxes());
  EXPECT_EQ(text.m_bAnalysed, 1);
  EXPECT_EQ(syn.m_bCompiled, 1);
  ASSERT_NE(lang.m_pSentenceAnalysis->GetLastForestDoc(), nullptr);
}

// The middle button's word analysis with a morphological grammar that cannot
// be made ready (its pseudo-phrase question declined): it stops after that
// question, without a parse that has no compiled grammar to read.
TEST_F(ToParseActions, AWordAnalysisStopsWhenItsGrammarIsNotReady) {
  AnalysisOptions options(true, true);
  CMorphGramDoc& morph = *lang.m_pMorphGramDoc;
  morph.AppendPseudoPhrase("PS", 1, 2);
  morph.FreeCompilation();
  morph.m_bLinkBase = 0;
  ui.Clear();
  ui.Answer("n");
  AnalyseTextWord(lang, "cats");
  EXPECT_EQ(ui.Questions(), (std::vector<std::string>{"PseudoProcs not Ok to compile, proceed anyway?"}));
  EXPECT_TRUE(ui.Boxes().empty()) << ::testing::PrintToString(ui.Boxes());
  EXPECT_EQ(morph.m_bCompiled, 0);
}
