// What the text-to-parse view does with its text: selecting and analysing
// a sentence by the options, attaching languages, word analysis and the
// commands without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SentenceAnalysis.h"
#include "platform/docview/View.h"
#include "shell/ToParseActions.h"
#include "shell/ToParseDocument.h"
#include "tests/shell/SentenceFixture.h"
#include "tests/shell/WorkDirFixture.h"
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
  {
    // A failed analysis is reported; the analysed mark stays as it was.
    AnalysisOptions options(true, false);
    text.m_bAnalysed = 0;
    lang.m_pSynLexDoc->RemoveAllEntries();
    lang.m_pSynLexDoc->m_bContentValid = 0;
    ui.ExpectBox("Lexicon not yet loaded.");
    ui.ExpectBox("Couldn't analyse words in sentence.");
    ASSERT_TRUE(SelectTextSentence(text, 1, &focus));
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
