// Nested prepositional phrases drawn by mouse through the workbench's own
// windows, with the default parse engine parameters: a sentence of two
// nested PPs parses; one of three needs a bi-chain longer than "Max Links
// per BiSwing:" allows (7), gets no full parse, and the user is told why,
// with the parameter, its value and where it is set.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/SentenceAnalysis.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "shell/LanguageDoc.h"
#include "shell/ui/ToParseView.h"
#include "tests/shell/gl/WorkbenchRoad.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using namespace roadtest;

class LinkLimitRoad : public WorkbenchRoad {};

TEST_F(LinkLimitRoad, ASentenceLostToTheLinkLimitIsToldSo) {
  if (const char* why = CannotRun()) GTEST_SKIP() << why;
  ScriptedUi ui;
  StartWorkbench();
  ASSERT_NO_FATAL_FAILURE(NewWorkspace());
  CLanguageDoc* lang = AddLanguage("Nestish", ui);
  ASSERT_NE(lang, nullptr);
  CAtnDoc* grammar = lang->m_pSynGramDoc;
  {
    std::vector<GrammarItem> items;
    if (grammar->GetProcCount() == 0) items.push_back({"S", true});
    items.insert(items.end(), {{"NP", true}, {"PP", true}, {"Det", false}, {"Noun", false}, {"Prep", false},
                               {"Verb", false}});
    AddItems(grammar, items, ui);
  }
  (void)ui.Flashes();
  EXPECT_EQ(grammar->m_parseParams.m_nMaxLinksPerBiSwing, 7);  // as a new grammar has it

  // S: NP Verb; NP: Det Noun | Det Noun PP; PP: Prep NP.
  DrawNetwork(grammar, "S", 2, "NP", "Verb", 3);
  DrawNetwork(grammar, "NP", 0, "Det", "Noun", 1);
  {
    // NP's second path in its window, still frozen: a station by a double
    // click below the middle of the two it joins, then Noun and PP.
    CProcDoc* doc = grammar->GetProcDoc(grammar->FindProc("NP"));
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CProcView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    CD3DFsm& scene = *doc->GetScene();
    QWidget* face = view->GLFace();
    const int32_t stations = scene.GetNodeCount();
    const QPoint begin = glviewtest::Drawn(scene, 2), end = glviewtest::Drawn(scene, 1);
    const QPoint place = glviewtest::FreePlace(scene, *face, (begin + end) / 2 + QPoint(0, face->height() / 5));
    QTest::mouseDClick(face, Qt::LeftButton, {}, place);
    Pump(200);
    ASSERT_EQ(scene.GetNodeCount(), stations + 1);
    DrawArrow(*view, scene, 2, stations, "Noun");
    DrawArrow(*view, scene, stations, 1, "PP");
    EXPECT_TRUE(grammar->StationTablesMatchNetwork(grammar->FindProc("NP")));
  }
  DrawNetwork(grammar, "PP", 0, "Prep", "NP", 1);
  (void)ui.Flashes();
  AddEntries(lang->m_pSynLexDoc, {{"the", "Det"}, {"dog", "Noun"}, {"neighbour", "Noun"}, {"friend", "Noun"},
                                  {"boy", "Noun"}, {"of", "Prep"}, {"barks", "Verb"}});
  (void)ui.Flashes();
  Compile(grammar, ui);
  Step("compiled");

  CToParseView* text = OpenText("nested.txt",
                                "the dog of the neighbour of the boy barks.\n"
                                "the dog of the neighbour of the friend of the boy barks.\n");
  ASSERT_NE(text, nullptr);
  // A point on sentence `index` of the view, found as the pointer goes down.
  const auto onSentence = [&](int index) {
    for (int y = 1; y < text->viewport()->height(); ++y)
      if (text->SentenceAtPoint(QPoint(40, y)) == index) return QPoint(40, y + 4);
    ADD_FAILURE() << "sentence " << index << " is not shown";
    return QPoint(40, 8);
  };
  const auto parseSentence = [&](int index) {
    const QPoint at = onSentence(index);
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, at);
    MenuChooser chooser("Parse Sentence");
    QTest::mouseClick(text->viewport(), Qt::RightButton, {}, at);
    Pump(800);
    EXPECT_EQ(chooser.menus, 1);
    const CSentenceAnalysis* record = lang->GetSentenceAnalysis();
    const auto* forest = record ? dynamic_cast<const CParseForestDoc*>(record->GetLastForestDoc()) : nullptr;
    return forest ? forest->GetCompleteCount() : 0;
  };
  const std::string told =
      "The compiled grammar lacks bi-chains longer than \"Max Links per BiSwing:\" 7 allows; the parse may need "
      "them. Raise that limit in Parse Engine Parameters (grammar view) and compile again.";
  const auto count = [](const std::vector<std::string>& flashes, const std::string& text) {
    return std::count(flashes.begin(), flashes.end(), text);
  };
  // The workbench's default options show no parse notices: the parse that
  // is lost to the limit is told once.
  EXPECT_FALSE(theApp.m_bAllowParsingFlashRemarks);
  EXPECT_EQ(parseSentence(0), 1);
  EXPECT_EQ(count(ui.Flashes(), told), 0);
  Step("two_pps");
  EXPECT_EQ(parseSentence(1), 0);
  EXPECT_EQ(count(ui.Flashes(), told), 1);
  EXPECT_EQ(count(ui.Flashes(), "No Full RTN Parses"), 0);
  Step("three_pps");
  EXPECT_EQ(parseSentence(1), 0);
  EXPECT_EQ(count(ui.Flashes(), told), 1);
  EXPECT_EQ(parseSentence(0), 1);
}

}  // namespace
