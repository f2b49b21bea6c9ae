// A workspace picked from File's recent list: the marks of its title and
// what File > Exit asks and writes.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTreeWidgetItem>
#include <filesystem>
#include <string>
#include <vector>

#include "grammar/SynGramDoc.h"
#include "platform/docview/CommandIds.h"
#include "platform/qt/QtCommands.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

class RecentWorkspace : public RunningWorkbench {
 protected:
  void TearDown() override {
    theApp.ExitInstance();
    SettleEvents();
    RunningWorkbench::TearDown();
  }
  CMainFrame* Main() const { return windows_->MainFrame(); }
  // ws1.lws with the language Demo, in File's recent list.
  void WriteWorkspace() {
    CLanguageDoc lang;
    ASSERT_TRUE(lang.OnNewDocument());
    ASSERT_TRUE(lang.OnSaveDocument("Demo.lng"));
    lang.OnCloseDocument();
    CLingWorkSpaceDoc file;
    file.AddLanguage("Demo");
    ASSERT_TRUE(file.OnSaveDocument("ws1.lws"));
  }
  // File > ws1.lws from the recent list; Demo expanded.
  void OpenFromRecentList() {
    CDocManager::Current()->AddToRecentFileList((dir_ / "ws1.lws").string());
    QMenu* file = Main()->MenuByTitle(QStringLiteral("&File"));
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QAction* recent = nullptr;
    for (QAction* a : file->actions())
      if (a->text().contains(QStringLiteral("ws1.lws"))) recent = a;
    ASSERT_NE(recent, nullptr);
    recent->trigger();
    SettleEvents();
    ASSERT_NE(theApp.m_pWorkspaceDoc, nullptr);
    auto* view = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
    ASSERT_NE(view, nullptr);
    view->m_hLanguageItems[0]->setExpanded(true);
    SettleEvents();
    ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(0));
  }
  static std::string WorkspaceTitle() {
    auto* view = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
    QMdiSubWindow* frame = view ? FrameOf(view) : nullptr;
    return frame ? frame->windowTitle().toStdString() : std::string();
  }
  static std::vector<std::string> Names(const std::filesystem::path& file) {
    CLingWorkSpaceDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(file.string()));
    std::vector<std::string> names;
    for (int i = 0; i < doc.m_nLanguages; ++i) names.push_back(doc.m_strLanguageNames[static_cast<size_t>(i)]);
    doc.OnCloseDocument();
    return names;
  }
};

}  // namespace

// A language's edit marks the language, not the workspace, whose file
// holds only the names: Exit asks about the language alone, whatever the
// answer.  A change of the names marks the workspace, and Exit asks about it
// too and writes it on Yes.
TEST_F(RecentWorkspace, TheMarkAndExitsQuestionsTellTheSameFiles) {
  struct Case {
    const char* name;
    bool addLanguage;  // the names change too
    int answer;        // to every question of Exit
    std::vector<std::string> questions;
    std::vector<std::string> written;  // the names in ws1.lws afterwards
  } cases[] = {
      {"edit, Yes", false, IDYES, {"Save changes to Demo.lng?"}, {"Demo"}},
      {"edit, No", false, IDNO, {"Save changes to Demo.lng?"}, {"Demo"}},
      {"names, Yes", true, IDYES, {"Save changes to Demo.lng?", "Save changes to ws1.lws?"}, {"Demo", "Extra"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(WriteWorkspace());
    ScriptedUi ui;
    ui.SetLenient(true);
    Start();
    ASSERT_NO_FATAL_FAILURE(OpenFromRecentList());
    EXPECT_EQ(WorkspaceTitle(), "ws1.lws");
    CLanguageDoc* lang = theApp.m_pWorkspaceDoc->m_pLanguageDocs[0];
    ASSERT_TRUE(lang->m_pSynGramDoc->AddPhrase("VP", true, true));
    SettleEvents();
    EXPECT_TRUE(lang->IsModified());
    if (c.addLanguage) theApp.m_pWorkspaceDoc->AddLanguage("Extra");
    EXPECT_EQ(WorkspaceTitle(), c.addLanguage ? "ws1.lws *" : "ws1.lws");
    EXPECT_EQ(theApp.m_pWorkspaceDoc->IsModified(), c.addLanguage);

    (void)ui.Boxes();
    for (size_t i = 0; i < c.questions.size(); ++i) ui.AnswerBox(c.answer);
    Main()->Commands().Find(ID_APP_EXIT)->trigger();
    SettleEvents();
    EXPECT_EQ(ui.Boxes(), c.questions);
    EXPECT_EQ(Names(dir_ / "ws1.lws"), c.written);
    Stop();
  }
}
