// Window > Normal Arrangement and Window > Tile in the running workbench: a
// workspace, a language with its five components and a phrase's procedure
// view keep frames that can be seen.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidgetItem>

#include "grammar/SynGramDoc.h"
#include "platform/docview/CommandIds.h"
#include "platform/docview/DocTemplate.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ui/LanguageView.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "platform/core/FileIO.h"
#include "tests/support/ByteBuilder.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

class NormalArrangement : public RunningWorkbench {
 protected:
  void TearDown() override {
    theApp.ExitInstance();
    SettleEvents();
    RunningWorkbench::TearDown();
  }
  // Every open frame at least 160 x 100 inside the client area, none
  // covering another: the workspace, two grammars, three lexicons, the
  // phrase.
  void ExpectUsableFrames(const char* step) {
    SCOPED_TRACE(step);
    ExpectFramesApart(7);
  }
  void Shot(const char* name) {
    if (const char* dir = ::getenv("SX_DIALOG_SHOTS"))
      windows_->MainFrame()->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  }
};

TEST_F(NormalArrangement, EveryFrameStaysUsableAfterNormalArrangementAndTile) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  windows_->MainFrame()->resize(1280, 1024);
  SettleEvents();
  {
    CLingWorkSpaceDoc file;
    file.AddLanguage("Testish");
    ASSERT_TRUE(file.OnSaveDocument("road.lws"));
  }
  auto* workspace = dynamic_cast<CLingWorkSpaceDoc*>(theApp.m_pWorkspaceTemplate->OpenDocumentFile("road.lws"));
  ASSERT_NE(workspace, nullptr);
  SettleEvents();
  auto* tree = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
  ASSERT_NE(tree, nullptr);
  tree->m_hLanguageItems[0]->setExpanded(true);
  SettleEvents();
  CLanguageDoc* lang = workspace->m_pLanguageDocs[0];
  ASSERT_NE(lang, nullptr);
  ASSERT_NE(lang->m_pSynGramDoc, nullptr);
  CAtnDoc* grammar = lang->m_pSynGramDoc;
  if (grammar->GetProcCount() == 0) {
    ASSERT_TRUE(grammar->AddPhrase("S", true, true));
  }
  ASSERT_EQ(grammar->GetProcName(0), "S");
  const int32_t phrase = 0;

  // The phrase's window opens in the procedure region, not over the others.
  ASSERT_TRUE(grammar->OpenPhraseWindow(phrase));
  SettleEvents();
  ASSERT_EQ(theApp.m_ProcViews.m_nCount, 1);
  const LayoutRect procedure = theApp.RegionOf(ArrangeKind::procedure);
  QMdiSubWindow* phraseFrame = nullptr;
  for (QMdiSubWindow* frame : Client()->subWindowList())
    if (frame->windowTitle().contains(QStringLiteral("S Finite State Machine"))) phraseFrame = frame;
  ASSERT_NE(phraseFrame, nullptr);
  EXPECT_EQ(phraseFrame->geometry(),
            QRect(procedure.left, procedure.top, procedure.right - procedure.left, procedure.bottom - procedure.top));
  for (QMdiSubWindow* frame : Client()->subWindowList())
    if (frame != phraseFrame && frame->isVisible()) {
      EXPECT_FALSE(frame->geometry().intersects(phraseFrame->geometry())) << frame->windowTitle().toStdString();
    }
  ExpectUsableFrames("opened");
  Shot("arrangement_opened");

  theApp.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
  SettleEvents();
  ExpectUsableFrames("normal arrangement");
  Shot("arrangement_normal");

  // Tile with a maximised frame, then Normal Arrangement again.
  phraseFrame->showMaximized();
  SettleEvents();
  windows_->MainFrame()->OnCmdMsg(ID_WINDOW_TILE_HORZ, nullptr);
  SettleEvents();
  ExpectUsableFrames("tile");
  theApp.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
  SettleEvents();
  EXPECT_FALSE(phraseFrame->isMaximized());
  ExpectUsableFrames("normal arrangement after tile");
  Shot("arrangement_after_tile");
}

// File > Open and File > New on the running workbench: one message for a
// language, a new workspace under its untitled name, no "Loading" text left
// after a failed load.
TEST_F(NormalArrangement, OpeningDocumentsThroughTheFileMenu) {
  ScriptedUi ui;
  Start();
  ASSERT_NE(theApp.m_pLanguageTemplate, nullptr);
  EXPECT_EQ(theApp.m_pLanguageTemplate->OpenDocumentFile("English.lng"), nullptr);
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{CLanguageView::kRefusalText});

  WriteFileAtomically("Broken.sgm", ByteBuilder().ClassRecord("CSynGramDoc", 0x0100).I32(2).U8(9).bytes());
  ui.SetLenient(true);
  EXPECT_EQ(theApp.m_pSynGramTemplate->OpenDocumentFile("Broken.sgm"), nullptr);
  ui.SetLenient(false);
  (void)ui.Boxes();
  (void)ui.Flashes();
  ASSERT_FALSE(ui.StatusTexts().empty());
  EXPECT_EQ(ui.StatusTexts().back().rfind("Loading", 0), std::string::npos) << ui.StatusTexts().back();

  CDocument* workspace = theApp.m_pWorkspaceTemplate->OpenDocumentFile("");
  ASSERT_NE(workspace, nullptr);
  SettleEvents();
  (void)ui.Flashes();
  EXPECT_NE(workspace->GetTitle(), " - .lws");
  EXPECT_EQ(workspace->GetTitle().rfind(" - ", 0), std::string::npos) << workspace->GetTitle();
  QMdiSubWindow* frame = Client()->currentSubWindow();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->windowTitle().toStdString(), workspace->GetTitle());
}

}  // namespace
