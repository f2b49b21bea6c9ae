// The workbench on a real display (xvfb, Mesa) with a language in a
// workspace: phrase windows opened from the grammar list, edited with the
// mouse on their 3D face, closed with their frame and opened again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTest>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/ui/AtnView.h"
#include "netviews/ui/ProcView.h"
#include "platform/core/MediaPath.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/ProfileStore.h"
#include "render3d/D3DFsm.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/WorkspaceCommands.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/ChildFrame.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/WorkbenchWindows.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Chooses the menu item of the given text ("" chooses nothing, as Escape).
struct MenuChooser : CMenuRunner {
  MenuChooser() : previous(SetMenuRunner(this)) {}
  ~MenuChooser() override { SetMenuRunner(previous); }
  unsigned Run(CView&, const CContextMenu& menu, const std::vector<bool>&, const std::vector<bool>&, int, int,
               const Hooks& hooks) override {
    unsigned chosen = 0;
    for (const auto& item : menu.Items())
      if (!item.IsSeparator() && item.text == pick) chosen = item.id;
    shown.push_back(menu);
    if (hooks.closed) hooks.closed();
    return chosen;
  }
  std::string pick;
  std::vector<CContextMenu> shown;
  CMenuRunner* previous;
};

// The workbench's windows without the start-up logo.
struct Windows : CWorkbenchWindows {
  void ShowLogo() override {}
};

class PhraseWindows : public WorkDirTest {
 protected:
  PhraseWindows() : WorkDirTest("sx_shell_gl_") {}
  void SetUp() override {
    WorkDirTest::SetUp();
    const QString media = QCoreApplication::applicationDirPath() + QStringLiteral("/../../share/sintarix");
    if (QDir(media + QStringLiteral("/Media")).exists()) SetMediaDataDir(QDir(media).absolutePath().toStdString());
  }
  void TearDown() override {
    Stop();
    SetMediaDataDir("");
    WorkDirTest::TearDown();
  }
  void Start() {
    windows_ = std::make_unique<Windows>();
    ASSERT_TRUE(theApp.InitInstance(profile_, *windows_));
    main_ = windows_->MainFrame();
    main_->resize(1200, 900);
    Settle();
    theApp.m_appModes.SetDefaults();
    theApp.m_appModes.m_bGrammarViewOpen3D = 0;
  }
  void Stop() {
    if (!windows_) return;
    theApp.ExitInstance();
    windows_->DestroyMainFrame();
    windows_.reset();
    main_ = nullptr;
    Settle();
  }
  // "Testish.lng" whose grammar has phrases S and NP.
  static void MakeLanguageFile() {
    CLanguageDoc lang;
    ASSERT_TRUE(lang.OnNewDocument());
    auto g = sxtest::GrammarBuilder()
                 .Classes({"Det", "Noun", "Verb"})
                 .Phrase("S").Path({"Begin", "NP", "Verb", "End"})
                 .Phrase("NP").Path({"Det", "Noun"})
                 .Build();
    lang.m_pSynGramDoc->Copy(*g);
    lang.m_pSynGramDoc->m_bContentValid = 1;
    ASSERT_TRUE(sxtest::AttachProcedures(*lang.m_pSynGramDoc));
    ASSERT_TRUE(lang.OnSaveDocument("Testish.lng"));
  }
  // A workspace with language "Testish", opened in the workspace tree.
  CSynGramDoc* OpenLanguage() {
    auto* ws = dynamic_cast<CLingWorkSpaceDoc*>(theApp.m_pWorkspaceTemplate->OpenDocumentFile("", true));
    EXPECT_NE(ws, nullptr);
    if (!ws) return nullptr;
    const int slot = ws->AddLanguage("Testish");
    auto* tree = dynamic_cast<IWorkspaceTreeView*>(theApp.m_pWorkspaceView);
    EXPECT_NE(tree, nullptr);
    if (!tree) return nullptr;
    dynamic_cast<IWorkspaceTree*>(theApp.m_pWorkspaceView)->InsertLanguageItems(slot);
    EXPECT_TRUE(tree->ExpandLanguageItem(slot)) << slot;
    Settle();
    CLanguageDoc* lang = slot >= 0 ? ws->m_pLanguageDocs[static_cast<size_t>(slot)] : nullptr;
    EXPECT_TRUE(lang && lang->m_pSynGramDoc);
    return lang ? lang->m_pSynGramDoc : nullptr;
  }
  static CAtnView* GrammarView(CSynGramDoc* grammar) { return dynamic_cast<CAtnView*>(grammar->GetFirstView()); }
  static CProcView* PhraseView(CSynGramDoc* grammar, int32_t phrase) {
    CProcDoc* doc = grammar->GetProcDoc(phrase);
    return doc ? dynamic_cast<CProcView*>(doc->GetFirstView()) : nullptr;
  }
  // Right-click on the grammar list's row of the phrase and "&Edit Phrase".
  void EditPhrase(CSynGramDoc* grammar, const std::string& name) {
    CAtnView* view = GrammarView(grammar);
    ASSERT_NE(view, nullptr);
    if (!view->m_bListMode) {
      MenuChooser chooser;
      chooser.pick = "Show &Text View";
      QTest::mouseClick(view->GLFace(), Qt::RightButton, {}, QPoint(4, 4));
      Settle();
      ASSERT_TRUE(view->m_bListMode);
    }
    QTableWidget* list = view->List();
    int row = -1;
    for (int r = 0; r < list->rowCount() && row < 0; ++r)
      for (int c = 0; c < list->columnCount() && row < 0; ++c)
        if (QTableWidgetItem* item = list->item(r, c); item && item->text().toStdString() == name) row = r;
    ASSERT_GE(row, 0) << name;
    const QRect cell = list->visualItemRect(list->item(row, 0));
    MenuChooser chooser;
    chooser.pick = "&Edit Phrase";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, cell.center(), list->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(list->viewport(), &menu);
    Settle();
  }

  CMemoryProfile profile_;
  std::unique_ptr<Windows> windows_;
  CMainFrame* main_ = nullptr;
};

}  // namespace

// A station added by a double click, the window closed with its frame and
// the phrase edited again: the new window takes up the scene with the
// station, and nothing of the closed one is reached.
TEST_F(PhraseWindows, ReopeningAnEditedPhraseTakesUpItsScene) {
  ScriptedUi ui;
  ui.SetLenient(true);
  MakeLanguageFile();
  Start();
  CSynGramDoc* grammar = OpenLanguage();
  ASSERT_NE(grammar, nullptr);
  int32_t np = -1;
  for (int32_t p = 0; p < grammar->GetProcCount(); ++p)
    if (grammar->GetProcName(p) == "NP") np = p;
  ASSERT_GE(np, 0);
  EditPhrase(grammar, "NP");
  CProcView* view = PhraseView(grammar, np);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  CD3DFsm* scene = grammar->GetProcDoc(np)->GetScene();
  const int32_t stations = scene->GetNodeCount();
  // An empty corner of the picture.
  QTest::mouseDClick(view->GLFace(), Qt::LeftButton, {}, QPoint(12, 12));
  Settle();
  ASSERT_EQ(scene->GetNodeCount(), stations + 1);
  QMdiSubWindow* frame = nullptr;
  for (QWidget* w = view->parentWidget(); w && !frame; w = w->parentWidget()) frame = qobject_cast<QMdiSubWindow*>(w);
  ASSERT_NE(frame, nullptr);
  frame->close();
  Settle();
  EXPECT_EQ(PhraseView(grammar, np), nullptr);
  EditPhrase(grammar, "NP");
  view = PhraseView(grammar, np);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(scene, grammar->GetProcDoc(np)->GetScene());
  EXPECT_EQ(scene->GetNodeCount(), stations + 1);
  ASSERT_TRUE(view->OwnContext());
  EXPECT_EQ(scene->m_pContext, view->OwnContext());
  // The new window draws, edits and undoes on its own.
  QTest::qWait(100);
  QTest::mouseDClick(view->GLFace(), Qt::LeftButton, {}, QPoint(12, 12));
  Settle();
  EXPECT_EQ(scene->GetNodeCount(), stations + 2);
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_EQ(scene->GetNodeCount(), stations + 1);
}
