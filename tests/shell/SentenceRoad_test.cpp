// The sentence road of a language: tokeniser, lookup with the lower-case
// retry, reserved readings, the add-unknown flows, the morphological
// analysis of unknown words and the sentence parse with its marked chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/SentenceAnalysis.h"
#include "shell/Tokeniser.h"
#include "tests/shell/SentenceFixture.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/support/ScriptedUi.h"

using Tokens = std::vector<std::string>;

TEST(Tokeniser, Table) {
  struct Case {
    const char* text;
    Tokens tokens;
  } cases[] = {
      {"Hello, world.", {"Hello", ",", "world"}},
      {"don't", {"don", "'t"}},
      {"3.5", {"3.5"}},
      {"(see)", {"(", "see", ")"}},
      {"'tis the season", {"'tis", "the", "season"}},
      {"'tis Bob's", {"'", "tis", "Bob", "'s"}},
      {"'t", {"'t"}},
      {"' x", {"'", "x"}},
      {"in 3.", {"in", "3"}},
      {"3. more", {"3.", "more"}},
      {"", {}},
      {"   \t ", {}},
      {"#hash tag", {}},
      {"stop! never", {"stop"}},
      {"caf\xC3\xA9 cr\xC3\xA8me", {"caf\xC3\xA9", "cr\xC3\xA8me"}},
      {"well-known 1,000 ((x", {"well-known", "1,000", "(", "(", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TokeniseSentence(c.text), c.tokens);
  }
}

namespace {

using sentencetest::Options;
using sentencetest::ScriptedAddEntry;

class SentenceRoad : public sentencetest::PreparedLanguageTest {
 protected:
  CSentenceAnalysis& Record() { return *lang.m_pSentenceAnalysis; }
  int32_t Syn(const char* cls) { return lang.m_pSynGramDoc->FindTerm(cls); }
  // The classes of chart position `pos`, -1 for a cell without a reading.
  std::vector<int32_t> ChartClasses(const CWordChart& chart, int32_t pos) {
    std::vector<int32_t> out;
    for (const CChartCell& c : chart.Position(pos).m_cells) out.push_back(c.GetAlternative() ? c.GetAlternative()->m_nClass : -1);
    return out;
  }
  size_t Count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
  }
};

}  // namespace

TEST_F(SentenceRoad, FirstTokenIsRetriedInLowerCaseOnly) {
  Options options(false, false);
  CWordChart* chart = nullptr;
  ASSERT_TRUE(lang.TokeniseAndLookUp("The dog barks.", &chart));
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart, Record().m_pWordChart.get());
  EXPECT_EQ(Record().m_tokens, (Tokens{"the", "dog", "barks"}));
  EXPECT_EQ(Record().m_bReady, 1);
  ASSERT_EQ(chart->GetPositionCount(), 5);
  EXPECT_EQ(ChartClasses(*chart, 1), (std::vector<int32_t>{Syn("Det")}));
  EXPECT_EQ(Record().m_wordCells[0].m_bFound, 1);
  EXPECT_EQ(chart->Position(2).m_nWordEntry, lang.m_pSynLexDoc->FindEntryIndex("dog"));

  // A later capital and a first digit are not retried; "Dog" fails the
  // morphology too.
  ui.Clear();
  ASSERT_TRUE(lang.TokeniseAndLookUp("the Dog", &chart));
  EXPECT_EQ(Record().m_tokens, (Tokens{"the", "Dog"}));
  EXPECT_EQ(Record().m_wordCells[1].GetCount(), 0);
  EXPECT_EQ(ChartClasses(*chart, 2), (std::vector<int32_t>{-1}));
  ASSERT_TRUE(lang.TokeniseAndLookUp("", &chart));
  EXPECT_EQ(chart->GetPositionCount(), 2);
}

TEST_F(SentenceRoad, ReservedReadingsAreDroppedWithTheNotice) {
  Options options(false, false);
  CLexEntry odd("odd");
  odd.m_alternatives.emplace_back(kClassBegin);
  odd.m_alternatives.emplace_back(Syn("Noun"));
  ASSERT_TRUE(lang.m_pSynLexDoc->AddEntry(odd));
  ui.Clear();
  CWordChart* chart = nullptr;
  ASSERT_TRUE(lang.TokeniseAndLookUp("odd barks", &chart));
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"A Lexicon contains invalid Terms!!! Correct this!!!"}));
  EXPECT_EQ(ChartClasses(*chart, 1), (std::vector<int32_t>{Syn("Noun")}));
  EXPECT_EQ(Record().m_wordCells[0].GetCount(), 1);
}

TEST_F(SentenceRoad, UnknownWordsAreOfferedByTheOptions) {
  const std::string ask = "Couldn't lookup or analyse <zorks>. Add something to a lexicon (syn or morph)?";
  const std::string asWord = "<zorks> as a complete word?";
  const std::string asMorpheme = "Add <zorks> (or a piece of it) as a morpheme as well?";
  CLexEntry odd("odd");  // its notice shows each pass of the lookup
  odd.m_alternatives.emplace_back(kClassBegin);
  odd.m_alternatives.emplace_back(Syn("Noun"));
  ASSERT_TRUE(lang.m_pSynLexDoc->AddEntry(odd));
  const std::string notice = "A Lexicon contains invalid Terms!!! Correct this!!!";
  struct Case {
    const char* what;
    bool words, morphemes;
    std::vector<std::string> answers, classes;
    std::vector<ScriptedAddEntry::Request> requests;
    std::vector<std::string> questions;
    size_t passes;  // lookups of the whole sentence
    std::vector<std::string> zorkClasses;
  } cases[] = {
      {"both options clear", false, false, {}, {}, {}, {}, 1, {}},
      {"declined", true, true, {"n"}, {}, {}, {ask}, 1, {}},
      {"as a word", true, false, {"y", "y"}, {"Noun"}, {{0, "zorks"}}, {ask, asWord}, 2, {"Noun"}},
      {"as a word and a morpheme", true, true, {"y", "y", "y"}, {"Verb", "zork:Stem"}, {{0, "zorks"}, {1, "zorks"}},
       {ask, asWord, asMorpheme}, 2, {"Verb"}},
      {"word dialog cancelled", true, false, {"y", "y"}, {""}, {{0, "zorks"}}, {ask, asWord}, 1, {}},
      // The piece added as a morpheme parses with "s" as NounW, which gives
      // the class Noun.
      {"as a morpheme", false, true, {"y"}, {"zork:Stem"}, {{1, "zorks"}}, {ask}, 2, {"Noun"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options options(c.words, c.morphemes);
    lang.m_pSynLexDoc->RemoveAllEntries();
    for (auto [word, cls] : {std::pair{"the", "Det"}, {"barks", "Verb"}}) lang.m_pSynLexDoc->AddWordEntry(word, Syn(cls));
    lang.m_pSynLexDoc->SortEntries();
    ASSERT_TRUE(lang.m_pSynLexDoc->AddEntry(odd));
    if (const int32_t i = lang.m_pMorphLexDoc->FindEntryIndex("zork"); i >= 0) lang.m_pMorphLexDoc->RemoveEntry(i);
    ASSERT_EQ(lang.m_pMorphLexDoc->FindEntryIndex("zorks"), -1);
    ui.SetLenient(true);
    lang.PrepareForSentence();  // each token is offered once per preparation
    ui.SetLenient(false);
    ScriptedAddEntry dialog;
    dialog.answers = c.classes;
    for (const std::string& a : c.answers) ui.Answer(a);
    ui.Clear();
    CWordChart* chart = nullptr;
    ASSERT_TRUE(lang.TokeniseAndLookUp("odd zorks barks", &chart));
    EXPECT_EQ(dialog.requests, c.requests);
    EXPECT_EQ(ui.Questions(), c.questions);
    EXPECT_EQ(Count(ui.Flashes(), notice), c.passes);
    std::vector<std::string> classes;
    for (const CLexAlternative& a : Record().m_wordCells[1].m_alternatives)
      classes.push_back(lang.m_pSynGramDoc->GetClassName(a.m_nClass));
    EXPECT_EQ(classes, c.zorkClasses);
    EXPECT_TRUE(ui.AllAnswersUsed());
  }
}

TEST_F(SentenceRoad, AFailedAdditionIsShownOnceAndTheLookupGoesOn) {
  Options options(true, false);
  for (int32_t i = lang.m_pSynLexDoc->GetEntryCount(); i < kMaxLexiconEntries; ++i)
    lang.m_pSynLexDoc->AddWordEntry("w" + std::to_string(i), Syn("Noun"));
  lang.m_pSynLexDoc->SortEntries();
  ScriptedAddEntry dialog;
  dialog.answers = {"Noun"};
  ui.Answer("y");
  ui.Answer("y");
  CWordChart* chart = nullptr;
  ASSERT_TRUE(lang.TokeniseAndLookUp("the zork barks", &chart));
  EXPECT_EQ(dialog.requests.size(), 1u);
  EXPECT_EQ(ui.Questions().size(), 2u);
  EXPECT_EQ(Count(ui.Flashes(), "Lexicon full (10000 entries)"), 1u);
  EXPECT_EQ(ChartClasses(*chart, 2), (std::vector<int32_t>{-1}));
  EXPECT_EQ(ChartClasses(*chart, 3), (std::vector<int32_t>{Syn("Verb")}));
}

TEST_F(SentenceRoad, SentenceParsesAndMarksTheUsedReadings) {
  Options options(false, false);
  theApp.m_nParseFlags = 0;
  ASSERT_EQ(theApp.m_pCurrentLanguage, nullptr);  // the marks do not depend on it
  ASSERT_TRUE(lang.ParseSentence("The dog barks."));
  CSentenceAnalysis& record = Record();
  EXPECT_EQ(record.m_strText, "The dog barks.");
  EXPECT_NE(theApp.m_nParseFlags & 0x400000u, 0u);
  EXPECT_NE(theApp.m_nParseMode & 0x20u, 0u);
  auto* forest = dynamic_cast<CParseForestDoc*>(record.GetLastForestDoc());
  ASSERT_NE(forest, nullptr);
  EXPECT_EQ(forest->GetCompleteCount(), 1);
  EXPECT_EQ(forest->m_pSentenceAnalysis, &record);
  // "Auto Show Sentence Parse" (on by default) opens the first tree.
  ASSERT_EQ(forest->m_ppParseTreeDocs.size(), 1u);
  ASSERT_NE(forest->m_ppParseTreeDocs[0], nullptr);
  EXPECT_EQ(forest->m_ppParseTreeDocs[0]->m_pTree, forest->m_forestDat.m_trees[0].get());
  EXPECT_TRUE(forest->IsTreeShown(0));
  EXPECT_EQ(templates.tree.GetDocumentCount(), 1);
  ASSERT_NE(record.m_pParsedChart, nullptr);
  const CWordChart& marked = *record.m_pParsedChart;
  ASSERT_EQ(marked.GetPositionCount(), 5);
  for (int32_t pos = 1; pos <= 3; ++pos) {
    ASSERT_EQ(marked.Position(pos).GetCellCount(), 1);
    EXPECT_EQ(marked.Position(pos).m_cells[0].m_bUsed, 1) << pos;
  }

  // Without the option only the forest is shown; the old forest's tree
  // went with it.
  theApp.m_bAutoShowSentenceParse = false;
  const bool parsed = lang.ParseSentence("the cat barks");
  theApp.m_bAutoShowSentenceParse = true;
  ASSERT_TRUE(parsed);
  forest = dynamic_cast<CParseForestDoc*>(Record().GetLastForestDoc());
  ASSERT_NE(forest, nullptr);
  ASSERT_EQ(forest->m_ppParseTreeDocs.size(), 1u);
  EXPECT_EQ(forest->m_ppParseTreeDocs[0], nullptr);
  EXPECT_EQ(templates.tree.GetDocumentCount(), 0);

  // A second parse replaces the forest; an unparsable one marks nothing.
  ASSERT_TRUE(lang.ParseSentence("barks the dog"));
  auto* none = dynamic_cast<CParseForestDoc*>(Record().GetLastForestDoc());
  EXPECT_TRUE(!none || none->GetCompleteCount() == 0);
  for (int32_t pos = 1; pos <= 3; ++pos) EXPECT_EQ(Record().m_pParsedChart->Position(pos).m_cells[0].m_bUsed, 0);
}

TEST_F(SentenceRoad, UnknownWordGetsTheClassOfItsMorphologicalParse) {
  Options options(false, false);
  CWordChart* chart = nullptr;
  ASSERT_TRUE(lang.TokeniseAndLookUp("the dogs barks", &chart));
  const WordAnalysisCell& cell = Record().m_wordCells[1];
  EXPECT_EQ(cell.m_bFound, 0);
  ASSERT_EQ(cell.GetCount(), 1);
  EXPECT_EQ(cell.m_alternatives[0].m_nClass, Syn("Noun"));
  EXPECT_FLOAT_EQ(cell.m_alternatives[0].m_fProbability, 1.0f);
  auto* wordForest = dynamic_cast<CParseForestDoc*>(Record().m_tokenDocs[1].lock().get());
  ASSERT_NE(wordForest, nullptr);
  EXPECT_EQ(wordForest->GetCompleteCount(), 1);
  EXPECT_EQ(wordForest->m_pParentDoc, &lang);
  EXPECT_EQ(wordForest->GetGrammarDoc(), lang.m_pMorphGramDoc);
  EXPECT_EQ(ChartClasses(*chart, 2), (std::vector<int32_t>{Syn("Noun")}));
  EXPECT_TRUE(Record().m_tokenDocs[0].expired());  // found in the word lexicon

  // The whole sentence parses with it.
  ASSERT_TRUE(lang.ParseSentence("the dogs barks"));
  ASSERT_NE(Record().GetLastForestDoc(), nullptr);

  // Shown: the first tree opens under its title.
  WordAnalysisCell shown;
  CParseForestDoc* forest = nullptr;
  ASSERT_TRUE(lang.AnalyseWord("cats", true, &forest, shown));
  ASSERT_NE(forest, nullptr);
  ASSERT_EQ(forest->m_ppParseTreeDocs.size(), 1u);
  ASSERT_NE(forest->m_ppParseTreeDocs[0], nullptr);
  EXPECT_EQ(forest->m_ppParseTreeDocs[0]->GetShortName(), "MorphParseTree_(cats)Pl-Stem-NounW-W-0");
  forest->OnCloseDocument();
}

TEST_F(SentenceRoad, WordAnalysisFailures) {
  Options options(false, false);
  WordAnalysisCell cell;
  CParseForestDoc* forest = nullptr;
  // A segmentation that stops short gives no readings and no forest.
  EXPECT_FALSE(lang.AnalyseWord("dogx", false, &forest, cell));
  EXPECT_EQ(forest, nullptr);
  EXPECT_EQ(cell.GetCount(), 0);

  struct Case {
    const char* what;
    const char* flash;
  } cases[] = {
      {"no morpheme lexicon", "Error: The Language lacks a morphological lexicon"},
      {"empty morpheme lexicon", "Error: The Morphological Lexicon isn't valid"},
      {"no morphological grammar", "Error: The Language lacks a morphological grammar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMorphLexDoc* lexicon = lang.m_pMorphLexDoc;
    CMorphGramDoc* grammar = lang.m_pMorphGramDoc;
    CMorphLexDoc empty;
    if (c.what == cases[0].what) lang.m_pMorphLexDoc = nullptr;
    if (c.what == cases[1].what) lang.m_pMorphLexDoc = &empty;
    if (c.what == cases[2].what) lang.m_pMorphGramDoc = nullptr;
    ui.Clear();
    EXPECT_FALSE(lang.AnalyseWord("dogs", false, &forest, cell));
    EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{c.flash}));
    lang.m_pMorphLexDoc = lexicon;
    lang.m_pMorphGramDoc = grammar;
  }

  // Without a word lexicon nothing is looked up.
  lang.m_pSynLexDoc->RemoveAllEntries();
  lang.m_pSynLexDoc->m_bContentValid = 0;
  ui.ExpectBox("Lexicon not yet loaded.");
  CWordChart* chart = nullptr;
  EXPECT_FALSE(lang.TokeniseAndLookUp("the dog", &chart));
  EXPECT_EQ(chart, nullptr);
}

// The readings of a morphologically parsed word follow the grammars as
// they are when the word is analysed, whatever changed since the map was
// first built and whether or not the grammars were compiled in between.
TEST_F(SentenceRoad, WordClassesFollowEveryChangeOfPhrasesAndClasses) {
  Options options(false, false);
  CSynGramDoc& syn = *lang.m_pSynGramDoc;
  CMorphGramDoc& morph = *lang.m_pMorphGramDoc;
  const std::string noClass =
      "Morphological Phrase NounW has no corresponding syntactical Wordclass yet. (example M: AaaW Phrase => S: Aaa "
      "Class)";
  struct Step {
    const char* what;
    std::function<bool()> change;
    std::vector<std::string> dogs;  // the classes "dogs" reads as
    const char* box;                // a box the analysis shows
  } steps[] = {
      {"a class added and the classes sorted",
       [&] { return syn.AddClass("Adj", true) && syn.SortClasses(true); }, {"Noun"}, nullptr},
      {"the phrase renamed", [&] { return morph.RenamePhrase(morph.FindProc("NounW"), "VerbW", true); }, {"Verb"},
       nullptr},
      {"renamed back", [&] { return morph.RenamePhrase(morph.FindProc("VerbW"), "NounW", true); }, {"Noun"}, nullptr},
      {"a phrase added and the phrases sorted",
       [&] { return morph.AddPhrase("AdjW", false, true) && morph.SortPhrases(true); }, {"Noun"}, nullptr},
      {"its class renamed", [&] { return syn.RenameClass(syn.FindTerm("Noun"), "Name", true); }, {}, "NounW"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ui.SetLenient(true);  // the edits' questions and the compile's notices
    ASSERT_TRUE(step.change());
    ASSERT_TRUE(lang.PrepareForSentence());
    ui.SetLenient(false);
    ui.Clear();
    if (step.box) ui.ExpectBox(noClass);
    CWordChart* chart = nullptr;
    ASSERT_TRUE(lang.TokeniseAndLookUp("the dogs barks", &chart));
    std::vector<std::string> classes;
    for (const CLexAlternative& a : Record().m_wordCells[1].m_alternatives) classes.push_back(syn.GetClassName(a.m_nClass));
    EXPECT_EQ(classes, step.dogs);
    EXPECT_TRUE(ui.AllAnswersUsed());
  }
}

// A token that stays unexplained after the user added a morpheme for it is
// not offered again before the next preparation.
TEST_F(SentenceRoad, AnUnknownTokenIsOfferedOncePerPreparation) {
  Options options(false, true);
  const std::string ask = "Couldn't lookup or analyse <xyzzy>. Add something to a lexicon (syn or morph)?";
  ScriptedAddEntry dialog;
  dialog.answers = {"xyzz:Stem"};  // a piece that does not reach the word's end
  ui.Answer("y");
  CWordChart* chart = nullptr;
  ASSERT_TRUE(lang.TokeniseAndLookUp("the xyzzy barks", &chart));
  EXPECT_EQ(ui.Questions(), std::vector<std::string>{ask});
  EXPECT_EQ(dialog.requests, (std::vector<ScriptedAddEntry::Request>{{1, "xyzzy"}}));
  EXPECT_GE(lang.m_pMorphLexDoc->FindEntryIndex("xyzz"), 0);
  EXPECT_EQ(Record().m_wordCells[1].GetCount(), 0);
  // A second lookup of the same preparation asks nothing.
  ui.Clear();
  ASSERT_TRUE(lang.TokeniseAndLookUp("the xyzzy barks", &chart));
  EXPECT_EQ(ui.Questions(), std::vector<std::string>{});
  // The next preparation offers it again.
  ui.SetLenient(true);
  lang.PrepareForSentence();
  ui.SetLenient(false);
  ui.Clear();
  ui.Answer("n");
  ASSERT_TRUE(lang.TokeniseAndLookUp("the xyzzy barks", &chart));
  EXPECT_EQ(ui.Questions(), std::vector<std::string>{ask});
  EXPECT_TRUE(ui.AllAnswersUsed());
}

// A sentence that cannot parse because a token has no reading at all (in
// no lexicon, no segmentation) names it after the parse, one notice a
// token, where no question offered to add it; a separator is told to be a
// token of its own.  With the parse notices every time, without them once
// a token, until it has a reading.
TEST_F(SentenceRoad, AWordWithoutAnyReadingIsNamed) {
  const std::string rtn = "No Full RTN Parses";
  const auto word = [](const std::string& w) {
    return "<" + w + "> has no reading: no lexicon holds it and the morphological analysis finds none. Add it to a "
           "lexicon to parse the sentence.";
  };
  const std::string question =
      "<?> has no reading: a separator is a token of its own and needs an entry in the word lexicon, or the sentence "
      "another end, such as \".\".";
  const std::string comma = "<,> has no reading: a separator is a token of its own and needs an entry in the word "
                            "lexicon.";
  struct Case {
    const char* sentence;
    std::vector<std::string> named;
  } cases[] = {
      {"The dog zorks.", {word("zorks")}},
      {"The dog barks?", {question}},
      {"The dog, barks.", {comma}},
      {"Xyzzy the dog zorks?", {word("xyzzy"), word("zorks"), question}},
  };
  auto parse = [&](const char* sentence) {
    ui.Clear();
    EXPECT_TRUE(lang.ParseSentence(sentence));
    auto* forest = dynamic_cast<CParseForestDoc*>(Record().GetLastForestDoc());
    EXPECT_TRUE(!forest || forest->GetCompleteCount() == 0);
    return ui.Flashes();
  };
  Options options(false, false);
  theApp.m_bAllowParsingFlashRemarks = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    std::vector<std::string> told{rtn};
    told.insert(told.end(), c.named.begin(), c.named.end());
    for (int round = 0; round < 2; ++round) EXPECT_EQ(parse(c.sentence), told);
  }
  theApp.m_bAllowParsingFlashRemarks = false;
  EXPECT_EQ(parse("The dog zorks."), (std::vector<std::string>{word("zorks")}));
  EXPECT_EQ(parse("The dog zorks."), (std::vector<std::string>{}));
  // Only the token not named yet.
  EXPECT_EQ(parse("Xyzzy the dog zorks?"), (std::vector<std::string>{word("xyzzy"), question}));
  EXPECT_EQ(parse("Zorks the cat?"), (std::vector<std::string>{}));
  // Beyond three, the rest counted.
  EXPECT_EQ(parse("a b c d e"), (std::vector<std::string>{word("a"), word("b"), word("c"),
                                                          "2 more tokens of the sentence have no reading either."}));
  // Once it reads, it is named again when it no longer does.
  auto prepare = [&] {
    ui.SetLenient(true);
    lang.PrepareForSentence();
    ui.SetLenient(false);
  };
  lang.m_pSynLexDoc->AddWordEntry("zorks", Syn("Verb"));
  prepare();
  ui.Clear();
  ASSERT_TRUE(lang.ParseSentence("The dog zorks."));
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{}));
  lang.m_pSynLexDoc->RemoveEntry(lang.m_pSynLexDoc->FindEntryIndex("zorks"));
  prepare();
  EXPECT_EQ(parse("The dog zorks."), (std::vector<std::string>{word("zorks")}));
  // With an add option on the question tells it instead.
  Options asking(true, false);
  ui.Answer("n");
  EXPECT_EQ(parse("The dog zorks."), (std::vector<std::string>{}));
  EXPECT_EQ(ui.Questions(),
            std::vector<std::string>{"Couldn't lookup or analyse <zorks>. Add something to a lexicon (syn or morph)?"});
}
