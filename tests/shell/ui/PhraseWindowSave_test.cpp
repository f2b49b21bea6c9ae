// Ctrl+S in a window of a workspace language's part (a phrase, a grammar, a
// lexicon) in the running workbench saves the language, into the file the
// workspace keeps for it, without asking for a file name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <algorithm>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItem>
#include <filesystem>

#include "grammar/MorphGramDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "lexicon/LexiconDoc.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "netviews/ui/AtnView.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/MdiArrangement.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// The flashes shown after the first `count`.
std::vector<std::string> FlashesSince(const ScriptedUi& ui, size_t count) {
  const std::vector<std::string> shown = ui.Flashes();
  return std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(count), shown.end());
}

class PhraseWindowSave : public RunningWorkbench {
 protected:
  void TearDown() override {
    SetFileDialogHook(std::move(previousHook_));
    theApp.ExitInstance();
    SettleEvents();
    RunningWorkbench::TearDown();
  }
  // The workbench with a workspace of one language "Testish", expanded in
  // the tree; file dialogs are recorded and cancelled.
  CLanguageDoc* StartWithLanguage(ScriptedUi& ui) {
    Start();
    windows_->MainFrame()->show();
    previousHook_ = SetFileDialogHook([this](const FileDialogRequest& request, std::string&) {
      fileDialogs_.push_back(request.title + " " + request.defaultExt);
      return false;
    });
    {
      CLingWorkSpaceDoc file;
      file.AddLanguage("Testish");
      EXPECT_TRUE(file.OnSaveDocument("road.lws"));
    }
    auto* workspace = dynamic_cast<CLingWorkSpaceDoc*>(theApp.m_pWorkspaceTemplate->OpenDocumentFile("road.lws"));
    if (!workspace) return nullptr;
    SettleEvents();
    auto* tree = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
    if (!tree) return nullptr;
    ui.SetLenient(true);  // the new language's notices
    tree->m_hLanguageItems[0]->setExpanded(true);
    SettleEvents();
    ui.SetLenient(false);
    (void)ui.Boxes();
    return workspace->m_pLanguageDocs[0];
  }
  // A real Ctrl+`key` in the frame once it is the active window.
  void PressCtrl(QMdiSubWindow* frame, Qt::Key key) {
    windows_->MainFrame()->activateWindow();
    frame->mdiArea()->setActiveSubWindow(frame);
    frame->widget()->setFocus();
    SettleEvents();
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(frame->isAncestorOf(target));
    QTest::qWait(400);  // the menu states follow the active window while the program idles
    QTest::keyClick(target, key, Qt::ControlModifier);
    SettleEvents();
  }
  // The grammar's phrase S (added when it has none) in its window, the
  // only phrase window.
  static void OpenPhraseS(CAtnDoc* grammar) {
    ASSERT_NE(grammar, nullptr);
    if (grammar->GetProcCount() == 0) {
      ASSERT_TRUE(grammar->AddPhrase("S", true, true));
    }
    ASSERT_TRUE(grammar->OpenPhraseWindow(0));
    SettleEvents();
    ASSERT_EQ(theApp.m_ProcViews.m_nCount, 1);
  }
  // As StartWithLanguage, with the syntactic grammar's phrase S in its
  // window.
  CLanguageDoc* StartWithPhraseS(ScriptedUi& ui) {
    CLanguageDoc* lang = StartWithLanguage(ui);
    EXPECT_NE(lang, nullptr);
    if (!lang) return nullptr;
    OpenPhraseS(lang->m_pSynGramDoc);
    return HasFatalFailure() ? nullptr : lang;
  }
  // `part` of the language edited, "Testish.lng" removed, then Ctrl+S in
  // `frame`: the language is saved there, without a file dialog or a box,
  // with its one notice.
  void ExpectCtrlSSavesLanguage(ScriptedUi& ui, CLanguageDoc* lang, CDocument* part, QMdiSubWindow* frame) {
    part->SetModifiedFlag(true);
    ASSERT_TRUE(lang->IsModified());
    std::filesystem::remove("Testish.lng");
    const size_t flashes = ui.Flashes().size();

    PressCtrl(frame, Qt::Key_S);

    EXPECT_TRUE(fileDialogs_.empty()) << fileDialogs_.front();
    fileDialogs_.clear();
    EXPECT_TRUE(std::filesystem::exists("Testish.lng"));
    EXPECT_FALSE(lang->IsModified());
    EXPECT_TRUE(lang->GetPathName().ends_with("Testish.lng")) << lang->GetPathName();
    EXPECT_EQ(FlashesSince(ui, flashes), std::vector<std::string>{"Saving Language"});
    EXPECT_TRUE(ui.Boxes().empty());
  }
  FileDialogHook previousHook_;
  std::vector<std::string> fileDialogs_;
};

TEST_F(PhraseWindowSave, CtrlSInAPhraseWindowSavesItsLanguage) {
  ScriptedUi ui;
  CLanguageDoc* lang = StartWithPhraseS(ui);
  ASSERT_NE(lang, nullptr);
  CAtnDoc* grammar = lang->m_pSynGramDoc;
  CView* view = theApp.m_ProcViews.GetAt(0);
  QMdiSubWindow* frame = FrameOf(view);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->windowTitle().contains(QStringLiteral("S Finite State Machine")));

  // An edit of the phrase marks the language; its file is not there yet.
  CProcDoc* proc = grammar->m_ppProcDocs[0];
  ASSERT_NE(proc, nullptr);
  ASSERT_NO_FATAL_FAILURE(ExpectCtrlSSavesLanguage(ui, lang, proc, frame));
  EXPECT_GT(std::filesystem::exists("Testish.lng") ? std::filesystem::file_size("Testish.lng") : 0u, 0u);
}

// The grammar and lexicon windows of the language save it the same way,
// never a file of their own.
TEST_F(PhraseWindowSave, CtrlSInAGrammarOrLexiconWindowSavesItsLanguage) {
  ScriptedUi ui;
  CLanguageDoc* lang = StartWithLanguage(ui);
  ASSERT_NE(lang, nullptr);
  const struct {
    const char* name;
    CHieraDocument* doc;
  } parts[] = {{"word lexicon", lang->m_pSynLexDoc},
               {"morpheme lexicon", lang->m_pMorphLexDoc},
               {"multiword lexicon", lang->m_pMultiwordLexDoc},
               {"syntactic grammar", lang->m_pSynGramDoc},
               {"morphological grammar", lang->m_pMorphGramDoc}};
  // Coupled lexicons: an uncoupled one asks to couple when its window
  // becomes active (a changed grammar uncouples its lexicon, so the
  // grammars come last).
  ASSERT_NE(lang->m_pSynGramDoc, nullptr);
  ASSERT_NE(lang->m_pMorphGramDoc, nullptr);
  lang->m_pSynGramDoc->CoupleWithLexicon(*lang->m_pSynLexDoc);
  lang->m_pMorphGramDoc->CoupleWithLexicon(*lang->m_pMorphLexDoc);
  for (const auto& part : parts) {
    SCOPED_TRACE(part.name);
    ASSERT_NE(part.doc, nullptr);
    QMdiSubWindow* frame = FrameOf(part.doc->GetFirstView());
    ASSERT_NE(frame, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectCtrlSSavesLanguage(ui, lang, part.doc, frame));
  }
}

// Ctrl+O opens the file dialog whichever window of the language is active,
// the phrase window included; a focused text field
// keeps Ctrl+V for itself.
TEST_F(PhraseWindowSave, MainWindowKeysWorkInEveryChildWindow) {
  ScriptedUi ui;
  CLanguageDoc* lang = StartWithPhraseS(ui);
  ASSERT_NE(lang, nullptr);
  CAtnDoc* grammar = lang->m_pSynGramDoc;
  const struct {
    const char* name;
    CView* view;
  } windows[] = {{"phrase", theApp.m_ProcViews.GetAt(0)},
                 {"syntactic grammar", grammar->GetFirstView()},
                 {"word lexicon", lang->m_pSynLexDoc->GetFirstView()},
                 {"workspace", theApp.m_pWorkspaceView}};
  ui.SetLenient(true);
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    QMdiSubWindow* frame = FrameOf(w.view);
    ASSERT_NE(frame, nullptr);
    fileDialogs_.clear();
    PressCtrl(frame, Qt::Key_O);
    EXPECT_EQ(fileDialogs_.size(), 1u);
  }
  // A text field of the lexicon window: Ctrl+V pastes into it.
  QMdiSubWindow* frame = FrameOf(lang->m_pSynLexDoc->GetFirstView());
  ASSERT_NE(frame, nullptr);
  QLineEdit* field = frame->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  QApplication::clipboard()->setText(QStringLiteral("dog"));
  windows_->MainFrame()->activateWindow();
  frame->mdiArea()->setActiveSubWindow(frame);
  field->setFocus();
  SettleEvents();
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), QStringLiteral("dog"));
}

// The toolbar's phrase boxes list the grammars' phrases, each with its
// index, after the load and after every change of the phrases.
TEST_F(PhraseWindowSave, PhraseBoxesFollowTheGrammarsPhrases) {
  ScriptedUi ui;
  CLanguageDoc* lang = StartWithLanguage(ui);
  ASSERT_NE(lang, nullptr);
  CMainFrame* main = windows_->MainFrame();
  auto listed = [&](int kind) {
    std::vector<std::pair<std::string, int>> out;
    QComboBox* box = main->GrammarCombo(kind == 0 ? CMainFrame::synGrammar : CMainFrame::morphGrammar);
    for (int i = 0; i < box->count(); ++i) out.emplace_back(box->itemText(i).toStdString(), box->itemData(i).toInt());
    std::sort(out.begin(), out.end());
    return out;
  };
  auto phrases = [&](int kind) {
    std::vector<std::pair<std::string, int>> out;
    CAtnDoc* grammar = kind == 0 ? static_cast<CAtnDoc*>(lang->m_pSynGramDoc) : lang->m_pMorphGramDoc;
    for (int32_t p = 0; p < grammar->GetProcCount(); ++p) out.emplace_back(grammar->GetProcName(p), p);
    std::sort(out.begin(), out.end());
    return out;
  };
  auto follow = [&](const char* step) {
    SCOPED_TRACE(step);
    for (int kind = 0; kind < 2; ++kind) EXPECT_EQ(listed(kind), phrases(kind)) << kind;
  };
  follow("loaded");
  ui.SetLenient(true);
  for (int kind = 0; kind < 2; ++kind) {
    CAtnDoc* grammar = kind == 0 ? static_cast<CAtnDoc*>(lang->m_pSynGramDoc) : lang->m_pMorphGramDoc;
    auto* view = dynamic_cast<CAtnView*>(grammar->GetFirstView());
    ASSERT_NE(view, nullptr);
    // Added (as the add dialog does, then the view's list is filled anew).
    ASSERT_TRUE(grammar->AddPhrase("Zed", true, true));
    ASSERT_TRUE(grammar->AddPhrase("Alpha", true, true));
    view->OnUpdate(nullptr, CAtnDoc::kHintArrangeHelices, nullptr);
    follow("added");
    view->OnGrammarCommand(152);  // "Sort Phrases alphabetically"
    follow("sorted");
    // The last phrase deleted.
    const int32_t count = grammar->GetProcCount();
    if (view->m_bListMode) view->List()->selectRow(count - 1);
    view->m_nHit = count - 1;
    ui.AnswerBox(IDYES);
    view->OnGrammarCommand(2017);
    EXPECT_EQ(grammar->GetProcCount(), count - 1);
    follow("deleted");
  }
}

}  // namespace
