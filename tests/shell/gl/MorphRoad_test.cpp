// The morphological road as a linguist walks it, on a real display (xvfb,
// Mesa), through the workbench's own windows: a language whose words are
// built from morphemes (W calls NounW and VerbW, each a stem and a suffix),
// both grammars compiled before the first parse, a sentence parsed with
// the readings its words' parses give, the syntactic classes added to and
// sorted, a word analysed by the middle button, save and reopen.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/SentenceAnalysis.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/SynGramDoc.h"
#include "shell/LanguageDoc.h"
#include "shell/ToParseDocument.h"
#include "shell/ui/ToParseView.h"
#include "tests/shell/gl/WorkbenchRoad.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using namespace roadtest;

class MorphRoad : public WorkbenchRoad {
 protected:
  // Each token of the analysed sentence with the classes it reads as.
  static std::vector<std::string> Readings(CLanguageDoc& lang) {
    std::vector<std::string> out;
    const CSentenceAnalysis* record = lang.m_pSentenceAnalysis.get();
    if (!record) return out;
    for (size_t t = 0; t < record->m_tokens.size() && t < record->m_wordCells.size(); ++t) {
      std::string text = record->m_tokens[t] + ":";
      for (const CLexAlternative& a : record->m_wordCells[t].m_alternatives)
        text += " " + lang.m_pSynGramDoc->GetClassName(a.m_nClass);
      out.push_back(text);
    }
    return out;
  }
  static int32_t FullParses(CLanguageDoc& lang) {
    const CSentenceAnalysis* record = lang.m_pSentenceAnalysis.get();
    const auto* forest = record ? dynamic_cast<const CParseForestDoc*>(record->GetLastForestDoc()) : nullptr;
    return forest ? forest->GetCompleteCount() : -1;
  }
  // The words the text view finds along its first row, as the pointer
  // passes over them.
  static std::set<std::string> WordsOnFirstRow(CToParseView* text) {
    std::set<std::string> words;
    const QPoint scroll(text->horizontalScrollBar()->value(), text->verticalScrollBar()->value());
    for (int x = 0; x < text->viewport()->width(); x += 2) {
      const std::string word = text->DrawSentences(nullptr, QPoint(x, 12) + scroll, false);
      if (!word.empty()) words.insert(word);
    }
    return words;
  }
  // A client point of the first row where the view finds `word`.
  static QPoint WordOnFirstRow(CToParseView* text, const std::string& word) {
    const QPoint scroll(text->horizontalScrollBar()->value(), text->verticalScrollBar()->value());
    for (int x = 0; x < text->viewport()->width(); x += 2)
      if (text->DrawSentences(nullptr, QPoint(x, 12) + scroll, false) == word) return QPoint(x, 12);
    ADD_FAILURE() << word << " is not on the first row";
    return {};
  }
  // A double click on the first sentence, which the options analyse and
  // parse; the sentence parses once, its words read as `expected`.
  void ParseFirstSentence(CToParseView* text, CLanguageDoc& lang, ScriptedUi& ui, const char* step) {
    SCOPED_TRACE(step);
    ui.Clear();  // what came before was dealt with
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, QPoint(40, 8));
    Pump(800);
    EXPECT_EQ(ui.Boxes(), std::vector<std::string>{});
    (void)ui.Flashes();
    EXPECT_EQ(Readings(lang), (std::vector<std::string>{"the: Det", "dogs: Noun", "walked: Verb"}));
    EXPECT_EQ(FullParses(lang), 1);
    EXPECT_EQ(WordsOnFirstRow(text), (std::set<std::string>{"the", "dogs", "walked"}));
    Step(step);
  }
};

TEST_F(MorphRoad, AMorphologicalLanguageFromScratchParsesBeforeAndAfterItsClassesChange) {
  if (const char* why = CannotRun()) GTEST_SKIP() << why;
  ScriptedUi ui;
  StartWorkbench();
  ASSERT_NO_FATAL_FAILURE(NewWorkspace());
  CLanguageDoc* lang = AddLanguage("Morphish", ui);
  ASSERT_NE(lang, nullptr);
  CAtnDoc* morph = lang->m_pMorphGramDoc;
  CAtnDoc* syn = lang->m_pSynGramDoc;
  ASSERT_EQ(morph->FindProc("W"), 0);
  ASSERT_EQ(syn->FindProc("S"), 0);
  Step("language");

  // The morphological grammar: W is NounW or VerbW, NounW a noun stem and
  // "Pl", VerbW a verb stem and "Past".
  AddItems(morph,
           {{"NounW", true}, {"VerbW", true}, {"NStem", false}, {"Pl", false}, {"VStem", false}, {"Past", false}}, ui);
  (void)ui.Flashes();
  DrawNetwork(morph, "NounW", 0, "NStem", "Pl", 1);
  DrawNetwork(morph, "VerbW", 0, "VStem", "Past", 1);
  {
    CProcView* w = PhraseWindow(morph, "W");
    ASSERT_NE(w, nullptr);
    CD3DFsm& scene = *w->GetProcDoc()->GetScene();
    DrawArrow(*w, scene, 2, 3, "NounW");
    DrawArrow(*w, scene, 2, 3, "VerbW");
    EXPECT_TRUE(morph->StationTablesMatchNetwork(0));
  }
  (void)ui.Flashes();
  Step("morphological_grammar");

  // The syntactic grammar: S is NP Verb, NP Det Noun.
  AddItems(syn, {{"NP", true}, {"Det", false}, {"Noun", false}, {"Verb", false}}, ui);
  (void)ui.Flashes();
  DrawNetwork(syn, "S", 2, "NP", "Verb", 3);
  DrawNetwork(syn, "NP", 0, "Det", "Noun", 1);
  (void)ui.Flashes();
  Step("syntactic_grammar");

  AddEntries(lang->m_pMorphLexDoc, {{"dog", "NStem"},
                                    {"cat", "NStem"},
                                    {"walk", "VStem"},
                                    {"bark", "VStem"},
                                    {"s", "Pl"},
                                    {"ed", "Past"}});
  AddEntries(lang->m_pSynLexDoc, {{"the", "Det"}});
  (void)ui.Flashes();
  Step("lexicons");

  // Both grammars compiled before the first parse.
  Compile(morph, ui);
  Compile(syn, ui);
  Step("compiled");

  CToParseView* text = OpenText("morphish.txt", "the dogs walked.\n");
  ASSERT_NE(text, nullptr);
  ParseFirstSentence(text, *lang, ui, "parsed");

  // A class added, the classes sorted: the words keep their readings.
  AddItems(syn, {{"Adj", false}}, ui);
  ListMenu(GrammarView(syn), "Sort Classes alphabetically");
  (void)ui.Flashes();
  ASSERT_LT(syn->FindTerm("Adj"), syn->FindTerm("Det"));
  ParseFirstSentence(text, *lang, ui, "parsed_after_sorting");

  // The middle button on "dogs": its word parse and tree; the row keeps
  // showing its sentence.
  {
    const QPoint dogs = WordOnFirstRow(text, "dogs");
    ui.Clear();
    QTest::mouseClick(text->viewport(), Qt::MiddleButton, {}, dogs);
    Pump(800);
    EXPECT_EQ(ui.Boxes(), std::vector<std::string>{});
    (void)ui.Flashes();
    const CSentenceAnalysis* record = lang->m_pSentenceAnalysis.get();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->m_tokenDocs.size(), 1u);
    auto* forest = dynamic_cast<CParseForestDoc*>(record->m_tokenDocs[0].lock().get());
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->GetCompleteCount(), 1);
    ASSERT_FALSE(forest->m_ppParseTreeDocs.empty());
    ASSERT_NE(forest->m_ppParseTreeDocs[0], nullptr);
    EXPECT_EQ(forest->m_ppParseTreeDocs[0]->GetShortName(), "MorphParseTree_(dogs)Pl-NStem-NounW-W-0");
    EXPECT_EQ(WordsOnFirstRow(text), (std::set<std::string>{"the", "dogs", "walked"}));
    Step("word_parsed");
  }

  SaveAll(ui);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Morphish.lng"));
  ASSERT_NO_FATAL_FAILURE(Reopen(ui));
  lang = theApp.m_pWorkspaceDoc->m_pLanguageDocs[0];
  ASSERT_NE(lang, nullptr);
  Step("reopened");
  ParseFirstSentence(text, *lang, ui, "parsed_after_reopening");
}

}  // namespace
