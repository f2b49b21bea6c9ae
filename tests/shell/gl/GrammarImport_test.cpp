// Import File into a grammar through the workbench's own windows, on a real
// display (xvfb, Mesa): the grammar window is on its list face when the
// file comes in, and its 3D face shows the imported grammar afterwards, as
// does every other window of the same grammar, for both grammars of a
// language.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

#include "grammar/MorphGramDoc.h"
#include "grammar/SynGramDoc.h"
#include "shell/LanguageDoc.h"
#include "tests/shell/gl/WorkbenchRoad.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using namespace roadtest;

// A textual grammar of four phrases and ten classes.
struct TextGrammar {
  std::string file;
  std::vector<std::string> phrases;
  std::vector<std::string> classes;
  std::string definitions;

  std::string Text() const {
    const auto list = [](const std::vector<std::string>& names) {
      std::string out;
      for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
      return out;
    };
    std::string text = "Procedures:\n\t" + list(phrases) + ";\n\nTerminals:\n\t" + list(classes) + ";\n\n";
    for (const char* section : {"Features", "Feature Combinations", "Agreement Feature Groups",
                                "Default Feature Combinations", "Semantical Features", "Equates"})
      text += std::string(section) + ":\n\t;\n\n";
    return text + "Procedure Definitions:\n\n" + definitions + "end\n";
  }
  // Phrases, then classes: the grammar view's item order.
  std::vector<std::string> Items() const {
    std::vector<std::string> items = phrases;
    items.insert(items.end(), classes.begin(), classes.end());
    return items;
  }
};

const TextGrammar kSyntactic{"phrases.ogm",
                             {"S", "NP", "VP", "PP"},
                             {"O", "Begin", "End", "Det", "Noun", "Verb", "Prep", "Adj", "Adv", "Pron"},
                             "S:0->3\n0-Begin->1\n1-NP->2\n2-VP->3\n\n"
                             "NP:0->2\n0-Det->1\n0-Pron->2\n1-Noun->2\n\n"
                             "VP:0->2\n0-Verb->1\n1-NP->2\n\n"
                             "PP:0->2\n0-Prep->1\n1-NP->2\n\n"};
const TextGrammar kMorphological{"words.ogm",
                                 {"W", "NounW", "VerbW", "AdjW"},
                                 {"O", "Begin", "End", "NStem", "VStem", "AStem", "Pl", "Past", "Er", "Ly"},
                                 "W:0->2\n0-Begin->1\n1-NounW->2\n1-VerbW->2\n1-AdjW->2\n\n"
                                 "NounW:0->2\n0-NStem->1\n1-Pl->2\n\n"
                                 "VerbW:0->2\n0-VStem->1\n1-Past->2\n\n"
                                 "AdjW:0->2\n0-AStem->1\n1-Er->2\n1-Ly->2\n\n"};

class GrammarImport : public WorkbenchRoad {
 protected:
  // "&Import File" from the grammar list's background menu, Yes to the
  // warning, the file typed into the file dialog.
  void ImportFile(CAtnView* view, const TextGrammar& grammar, ScriptedUi& ui) {
    std::ofstream(dir_ / grammar.file) << grammar.Text();
    ui.ExpectBox("Are you sure you want to replace the present content", IDYES);
    Dialogs dialogs;
    dialogs.Then([this, &grammar](QWidget* d) { TypePath(d, (dir_ / grammar.file).string()); });
    ListMenu(view, "&Import File");
    EXPECT_TRUE(dialogs.Done());
    EXPECT_TRUE(ui.AllAnswersUsed());
    EXPECT_EQ(view->GetAtnDoc()->GetProcCount(), 4);
    EXPECT_EQ(view->GetAtnDoc()->GetClassCount(), 10);
  }
  // The list face's rows name the items in order.
  static void ExpectRows(CAtnView* view, const std::vector<std::string>& items) {
    ASSERT_TRUE(view->m_bListMode);
    QTableWidget* list = view->List();
    std::vector<std::string> rows;
    for (int r = 0; r < list->rowCount(); ++r) rows.push_back(list->item(r, 0)->text().toStdString());
    EXPECT_EQ(rows, items);
  }
  // The 3D face, frozen, shows one sphere of every item in order, each named
  // in the picture: its label drawn there, and the display showing more
  // than the background in its middle.
  void ExpectDrawn(CAtnView* view, const std::vector<std::string>& items, const char* step) {
    SCOPED_TRACE(step);
    ASSERT_FALSE(view->m_bListMode);
    glviewtest::FreezeAt(*view, 0.3f, "&Move/Freeze");
    CD3DFsm& scene = *view->ShowScene();
    std::vector<std::string> labels;
    for (int32_t n = 0; n < scene.GetNodeCount(); ++n) labels.push_back(scene.GetNode(n)->m_strLabel);
    ASSERT_EQ(labels, items);
    CFsmGLFace* face = view->GLFace();
    const QImage screen = glviewtest::OnScreen(face);
    const QRgb background = screen.pixel(glviewtest::BackgroundPoint(scene, *face));
    const double ratio = double(screen.width()) / face->width();
    for (int32_t n = 0; n < scene.GetNodeCount(); ++n) {
      SCOPED_TRACE(items[static_cast<size_t>(n)]);
      EXPECT_TRUE(face->rect().contains(glviewtest::Drawn(scene, n))) << "drawn outside the window";
      const CD3DFsm::DrawnLabel* label = glviewtest::DrawnLabelOf(scene, 0, n);
      ASSERT_NE(label, nullptr) << "not named";
      // Most of its rectangle stands out from the background (its box and
      // its letters).
      int shown = 0, all = 0;
      const QRect box =
          QRect(QPoint(label->rect.left, label->rect.top), QPoint(label->rect.right - 1, label->rect.bottom - 1))
              .intersected(face->rect());
      for (int py = box.top(); py <= box.bottom(); ++py)
        for (int px = box.left(); px <= box.right(); ++px, ++all)
          shown += !glviewtest::IsBackgroundLike(screen.pixel(QPoint(int(px * ratio), int(py * ratio))), background);
      EXPECT_GT(shown, all / 2) << "the label is not seen";
    }
    Step(step);
  }
  void ShowThreeD(CAtnView* view) {
    ListMenu(view, "Show 3&D View");
    Pump(200);
  }
};

TEST_F(GrammarImport, TheThreeDFaceShowsTheGrammarImportedInTheListFace) {
  if (const char* why = CannotRun()) GTEST_SKIP() << why;
  ScriptedUi ui;
  StartWorkbench();
  ASSERT_NO_FATAL_FAILURE(NewWorkspace());
  CLanguageDoc* lang = AddLanguage("Importish", ui);
  ASSERT_NE(lang, nullptr);
  for (const bool syntactic : {true, false}) {
    SCOPED_TRACE(syntactic ? "syntactic" : "morphological");
    CAtnDoc* grammar = syntactic ? static_cast<CAtnDoc*>(lang->m_pSynGramDoc) : lang->m_pMorphGramDoc;
    const TextGrammar& text = syntactic ? kSyntactic : kMorphological;
    CAtnView* view = GrammarView(grammar);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetScene()->GetNodeCount(), 4);  // the new grammar's phrase and three classes
    ASSERT_NO_FATAL_FAILURE(ShowList(view));
    ImportFile(view, text, ui);
    ExpectRows(view, text.Items());
    ShowThreeD(view);
    ExpectDrawn(view, text.Items(), syntactic ? "syntactic_3d" : "morphological_3d");
  }
}

// A second window of the grammar (Window > New Window) on its 3D face while
// the first imports on its list face: both show the imported grammar, the
// second at once, the first when it turns to its 3D face, and the second's
// list too.
TEST_F(GrammarImport, EveryWindowOfTheGrammarShowsTheImport) {
  if (const char* why = CannotRun()) GTEST_SKIP() << why;
  ScriptedUi ui;
  StartWorkbench();
  ASSERT_NO_FATAL_FAILURE(NewWorkspace());
  CLanguageDoc* lang = AddLanguage("Importish", ui);
  ASSERT_NE(lang, nullptr);
  CAtnDoc* grammar = lang->m_pSynGramDoc;
  CAtnView* first = GrammarView(grammar);
  ASSERT_NE(first, nullptr);
  ASSERT_NO_FATAL_FAILURE(ShowList(first));
  Client()->setActiveSubWindow(FrameOf(first));
  Pump(100);
  Menu(ID_WINDOW_NEW);
  ASSERT_EQ(grammar->GetViews().size(), 2u);
  const std::vector<CView*>& views = grammar->GetViews();
  auto* second = dynamic_cast<CAtnView*>(views[0] == first ? views[1] : views[0]);
  ASSERT_NE(second, nullptr);
  ASSERT_FALSE(second->m_bListMode);
  Step("second_window");

  ImportFile(first, kSyntactic, ui);
  ExpectRows(first, kSyntactic.Items());
  ExpectDrawn(second, kSyntactic.Items(), "second_3d");
  ShowThreeD(first);
  ExpectDrawn(first, kSyntactic.Items(), "first_3d");
  ASSERT_NO_FATAL_FAILURE(ShowList(second));
  ExpectRows(second, kSyntactic.Items());
}

}  // namespace
