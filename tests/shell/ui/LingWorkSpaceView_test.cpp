// The workspace tree in the running workbench: its items, refused expands
// and collapses, and the context menu of every kind of item.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/docview/ContextMenu.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "platform/core/FileIO.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/SynGramDoc.h"
#include "lexicon/LexiconDoc.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ui/LanguagePropertiesDlg.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Registered while statics are initialised, before the tests run; googletest takes ownership of
// the environment and deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Records the menus it is asked to show and picks nothing.
class RecordingMenus : public CMenuRunner {
 public:
  // Turns a menu into strings that a test can compare whole: "-" for a separator, otherwise id,
  // state and text, so id 160 with a false state becomes "160 (off) &Clear". `states` runs
  // parallel to the items. The list describes the latest menu, while `runs` keeps counting, which
  // lets a test tell that no menu came up. Returning 0 means that no command was picked.
  unsigned Run(CView&, const CContextMenu& menu, const std::vector<bool>& states, const std::vector<bool>&, int x, int y,
               const Hooks&) override {
    shown.clear();
    for (size_t i = 0; i < menu.Items().size(); ++i) {
      const CContextMenu::Item& item = menu.Items()[i];
      shown.push_back(item.IsSeparator() ? std::string("-")
                                         : std::to_string(item.id) + (states[i] ? " " : " (off) ") + item.text);
    }
    lastX = x;
    lastY = y;
    ++runs;
    return 0;
  }
  std::vector<std::string> shown;
  int runs = 0, lastX = 0, lastY = 0;
};

// A click on a check box's square.
void ClickBox(QCheckBox* box) {
  ASSERT_NE(box, nullptr);
  // Eight pixels from the left at half height hits the indicator. The centre of a wide box can lie
  // beyond its label, where a click does not toggle it.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Picks one command of the menu it is shown.
struct ChoosingMenus : CMenuRunner {
  unsigned Run(CView&, const CContextMenu& menu, const std::vector<bool>&, const std::vector<bool>&, int, int,
               const Hooks& hooks) override {
    // The closed hook runs before the choice is returned, as for a menu that disappears before its
    // command is carried out. A choice the menu does not contain yields 0, the same as a dismissed
    // menu, so the command is not forced on a menu that lacks it.
    if (hooks.closed) hooks.closed();
    return menu.HasCommand(choice) ? choice : 0;
  }
  unsigned choice = 0;
};

// Fixture for tests on a workspace tree. SetUp only prepares settings; the workbench starts in
// Open(), or in Start() when a test must fill the profile first. What a test replaces globally,
// such as the menu runner, file dialog hook and tone player, is put back in TearDown.
class WorkspaceView : public RunningWorkbench {
 protected:
  void SetUp() override {
    RunningWorkbench::SetUp();
    // Has to be set before the view exists, since the rescue timer takes its interval from it: 5
    // minutes are the 5 * 60000 = 300000 ms that the first test expects.
    theApp.m_nSaveEveryNMinutes = 5;
    previousPlayer_ = SetTonePlayer([](const Tone&) {});
  }
  void TearDown() override {
    // Non-null only after RecordMenus(). menus_ is a member of the fixture, so the global runner
    // must stop pointing at it before the fixture is destroyed. Tests that install a runner of
    // their own restore it themselves.
    if (previousMenus_) SetMenuRunner(previousMenus_);
    previousMenus_ = nullptr;
    SetFileDialogHook({});
    // The documents and their frames go first, and Qt deletes the frames,
    // before the main frame goes.
    theApp.ExitInstance();
    SettleEvents();
    RunningWorkbench::TearDown();
    // Restored last, so a tone played during the shutdown above still goes to the silent player.
    SetTonePlayer(previousPlayer_);
  }
  // The workbench with a workspace of `names`, opened from "test.lws".
  CLingWorkSpaceView* Open(const std::vector<std::string>& names) {
    Start();
    {
      // The file is written by a separate document that ends with this block. The template then
      // opens it from disk, so the tree under test is built from a loaded workspace and the
      // languages have the order of `names`.
      CLingWorkSpaceDoc file;
      for (const std::string& n : names) file.AddLanguage(n);
      EXPECT_TRUE(file.OnSaveDocument("test.lws"));
    }
    doc_ = dynamic_cast<CLingWorkSpaceDoc*>(theApp.m_pWorkspaceTemplate->OpenDocumentFile("test.lws"));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. Callers therefore check the returned view for null before they use it.
    EXPECT_NE(doc_, nullptr);
    SettleEvents();
    auto* view = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
    EXPECT_NE(view, nullptr);
    return view;
  }
  void RecordMenus() { previousMenus_ = SetMenuRunner(&menus_); }
  CMainFrame* main_() const { return windows_->MainFrame(); }

  CLingWorkSpaceDoc* doc_ = nullptr;
  RecordingMenus menus_;
  CMenuRunner* previousMenus_ = nullptr;
  TonePlayer previousPlayer_;
};

}  // namespace

TEST_F(WorkspaceView, ShowsTheWorkspaceDownTheLeftWithItsItems) {
  ScriptedUi ui;
  CLingWorkSpaceView* view = Open({"English", "Dutch"});
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(theApp.m_pWorkspaceDoc, doc_);
  auto* frame = dynamic_cast<QMdiSubWindow*>(doc_->GetFrames().front());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->geometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(frame->width(), CLingWorkSpaceView::kFrameWidth);
  EXPECT_EQ(frame->height(), main_()->MdiClient()->viewport()->height());

  QTreeWidgetItem* root = view->m_hWorkspaceItem;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), QStringLiteral("Workspace"));
  EXPECT_EQ(root->data(0, Qt::UserRole).toUInt(), kRootItemData);
  EXPECT_TRUE(root->isExpanded());
  ASSERT_EQ(root->childCount(), 2);
  QTreeWidgetItem* dutch = root->child(1);
  EXPECT_EQ(dutch->text(0), QStringLiteral("Lang: Dutch"));
  // Item data combines the language's index and the kind of item. Dutch is language 1, so its own
  // item is 0x1FF and its components run from 0x101 to 0x106, the low byte being the kind. 0x104
  // does not occur, so a child's position cannot be used to compute its kind.
  EXPECT_EQ(dutch->data(0, Qt::UserRole).toUInt(), 0x1FFu);
  EXPECT_FALSE(dutch->isExpanded());
  QStringList components;
  std::vector<uint32_t> data;
  for (int i = 0; i < dutch->childCount(); ++i) {
    components << dutch->child(i)->text(0);
    data.push_back(dutch->child(i)->data(0, Qt::UserRole).toUInt());
  }
  EXPECT_EQ(components, (QStringList{"Morphological Lexicon", "Word Lexicon", "Multiword Lexicon",
                                     "Morphological Grammar", "Syntactical Grammar"}));
  EXPECT_EQ(data, (std::vector<uint32_t>{0x101, 0x102, 0x103, 0x105, 0x106}));
  EXPECT_EQ(view->m_imageList.size(), 20u);
  EXPECT_EQ(view->m_imageList[0].size(), QSize(16, 16));
  ASSERT_NE(view->Commands(), nullptr);
  EXPECT_EQ(view->Commands()->Rescue().Timer().Interval(), 5 * 60000);
  EXPECT_EQ(view->Commands()->Rescue().m_nRescueCounter, 1u);
}

TEST_F(WorkspaceView, AFailedLoadStaysCollapsedAndACancelledSaveStaysExpanded) {
  ScriptedUi ui;
  // A class record for the language followed by five more bytes, four for the I32 and one for the
  // U8. The file exists and names the right class, but the load fails, unlike that of English,
  // which has no file at all.
  WriteFileAtomically("Broken.lng", ByteBuilder().ClassRecord("CLanguageDoc", 0x0100).I32(2).U8(9).bytes());
  CLingWorkSpaceView* view = Open({"Broken", "English"});
  ASSERT_NE(view, nullptr);
  QTreeWidgetItem* broken = view->m_hLanguageItems[0];
  QTreeWidgetItem* english = view->m_hLanguageItems[1];

  ui.SetLenient(true);  // the failed open's report
  // Expanding an item is what loads its language. When the load fails the view takes the expansion
  // back, so an expanded item stands for a loaded language.
  broken->setExpanded(true);
  ui.SetLenient(false);
  (void)ui.Boxes();
  EXPECT_FALSE(broken->isExpanded());
  EXPECT_FALSE(doc_->IsLoaded(0));

  // No file: a fresh language, expanded and current.
  english->setExpanded(true);
  EXPECT_TRUE(english->isExpanded());
  ASSERT_TRUE(doc_->IsLoaded(1));
  CLanguageDoc* lang = doc_->m_pLanguageDocs[1];
  EXPECT_EQ(theApp.m_pCurrentLanguage, lang);
  // Looked up anywhere in the list, so other messages flashed on the way do not matter.
  EXPECT_TRUE(std::find(ui.Flashes().begin(), ui.Flashes().end(),
                        "Language not present in standard directory! Creating fresh one.") != ui.Flashes().end());

  lang->SetModifiedFlag(true);
  // Yes asks for a save, but the file dialog returns false as if cancelled, so nothing is saved.
  // The collapse would unload the language and lose its changes; instead the item stays expanded
  // and the very same document object stays in slot 1.
  SetFileDialogHook([](const FileDialogRequest&, std::string&) { return false; });
  ui.ExpectBox("Save the Language?", IDYES);
  english->setExpanded(false);
  EXPECT_TRUE(english->isExpanded());
  EXPECT_EQ(doc_->m_pLanguageDocs[1], lang);
  EXPECT_TRUE(doc_->IsLoaded(1));

  // No: unloaded and collapsed, the grammar label says so.
  ui.ExpectBox("Save the Language?", IDNO);
  english->setExpanded(false);
  EXPECT_FALSE(english->isExpanded());
  EXPECT_FALSE(doc_->IsLoaded(1));
  EXPECT_EQ(main_()->m_wndGrammarLabel->text(), QStringLiteral("No Language"));
  (void)ui.Flashes();
}

TEST_F(WorkspaceView, ContextMenusByKind) {
  ScriptedUi ui;
  CLingWorkSpaceView* view = Open({"English"});
  ASSERT_NE(view, nullptr);
  RecordMenus();
  using Menu = std::vector<std::string>;

  // Calls the handler directly with item data and a position, so no real mouse event or item
  // rectangle is involved.
  view->OnTreeMouse(Qt::RightButton, kRootItemData, 100, 50);
  EXPECT_EQ(menus_.shown, (Menu{"107 &Add New Language", "141 Add &Existing Language", "205 Add Last Rescued Language",
                                "127 &Save (only Language Names)", "128 Save &As (only Language Names)", "131 Cancel"}));
  // The menu opens 16 pixels to the right of the click, 100 + 16 = 116, and at the same height.
  EXPECT_EQ(menus_.lastX, 116);
  EXPECT_EQ(menus_.lastY, 50);
  EXPECT_EQ(view->Commands()->m_pMenuTarget, nullptr);  // a dismissed menu leaves no target

  // A language not loaded.
  view->OnTreeMouse(Qt::RightButton, WorkspaceItemData(0, kLanguageItem), 0, 0);
  EXPECT_EQ(menus_.shown, (Menu{"184 &Language Properties...", "114 &Remove From Workspace", "131 Cancel"}));

  // Components of a language not loaded do not exist: Cancel shows no
  // menu, OK makes an empty one and shows the short menu.
  const int runs = menus_.runs;
  ui.ExpectBox("No Morphological Lexicon, not even an empty one. Create an empty one?", IDCANCEL);
  view->OnTreeMouse(Qt::RightButton, WorkspaceItemData(0, kMorphLexItem), 0, 0);
  EXPECT_EQ(menus_.runs, runs);
  EXPECT_EQ(ui.ExitCode(), -1);
  const struct {
    uint32_t kind;
    const char* question;
    Menu menu;
  } shortMenus[] = {
      {kMorphLexItem, "No Morphological Lexicon,", {"132 &New", "133 &Open"}},
      {kWordLexItem, "No Lexicon,", {"132 &New", "133 &Import", "131 Cancel"}},
      {kMultiwordLexItem, "No Lexicon,", {"132 &New", "133 &Import", "131 Cancel"}},
      {kMorphGramItem, "No Morphological Grammar,", {"132 &New", "133 &Open"}},
      {kSynGramItem, "No Syntactic Grammar,", {"132 &New", "133 &Open"}},
  };
  // Answering OK creates the component, and the short menu follows in the same click. This loop
  // thereby also prepares the next one, which needs all five documents to exist. The morphological
  // lexicon is asked about again because Cancel created nothing. The expected questions are just
  // the openings of the texts; the two plain lexicon kinds share theirs.
  for (const auto& c : shortMenus) {
    ui.ExpectBox(c.question, IDOK);
    view->OnTreeMouse(Qt::RightButton, WorkspaceItemData(0, c.kind), 0, 0);
    EXPECT_EQ(menus_.shown, c.menu) << c.kind;
  }
  // The slot holds a language document even while the language is not loaded, and a component
  // created from the menu is attached to it as its parent.
  CLanguageDoc* lang = doc_->m_pLanguageDocs[0];
  ASSERT_NE(lang->m_pMorphLexDoc, nullptr);
  EXPECT_EQ(lang->m_pMorphLexDoc->m_pParentDoc, lang);

  // The full menus once the documents exist; "&Clear" is greyed.
  const Menu lexicon = {"132 &New", "133 &Import", "160 (off) &Clear", "127 &Save", "128 Save &As", "-", "134 Sort",
                        "135 Check&&Remove Duplicates"};
  // The two lexicon menus differ only at the end: the morphological one has a separator before
  // Cancel, which makes 10 items against 9.
  Menu morph = lexicon;
  morph.insert(morph.end(), {"-", "131 Cancel"});
  Menu word = lexicon;
  word.push_back("131 Cancel");
  const Menu grammar = {"132 &New", "133 &Open", "127 &Save", "128 Save &As", "-", "131 Cancel"};
  const struct {
    uint32_t kind;
    Menu menu;
  } fullMenus[] = {{kMorphLexItem, morph}, {kWordLexItem, word}, {kMultiwordLexItem, word},
                   {kMorphGramItem, grammar}, {kSynGramItem, grammar}};
  for (const auto& c : fullMenus) {
    // The same clicks as before, but with no question scripted, because the documents now exist.
    view->OnTreeMouse(Qt::RightButton, WorkspaceItemData(0, c.kind), 0, 0);
    EXPECT_EQ(menus_.shown, c.menu) << c.kind;
  }

  // A loaded language.
  view->m_hLanguageItems[0]->setExpanded(true);
  ASSERT_TRUE(doc_->IsLoaded(0));
  view->OnTreeMouse(Qt::RightButton, WorkspaceItemData(0, kLanguageItem), 0, 0);
  EXPECT_EQ(menus_.shown, (Menu{"127 &Save", "128 Save &As", "-", "207 &Attach a Test Text",
                                "184 &Language Properties...", "114 &Remove From Workspace", "131 Cancel"}));
  // A slot that is not used has no menu.
  const int before = menus_.runs;
  view->OnTreeMouse(Qt::RightButton, WorkspaceItemData(3, kLanguageItem), 0, 0);
  EXPECT_EQ(menus_.runs, before);
  (void)ui.Flashes();
}

TEST_F(WorkspaceView, RemovingALanguageRenumbersTheItemsBehindIt) {
  ScriptedUi ui;
  CLingWorkSpaceView* view = Open({"English", "Dutch", "Greek"});
  ASSERT_NE(view, nullptr);
  // The command acts on the menu target, which a right click would have set. Setting it by hand
  // allows the command to be sent without a menu.
  view->Commands()->m_pMenuTarget = doc_->m_pLanguageDocs[0];
  view->OnWorkspaceCommand(ID_WS_REMOVE_LANGUAGE);
  ASSERT_EQ(doc_->m_nLanguages, 2);
  ASSERT_EQ(view->m_hWorkspaceItem->childCount(), 2);
  EXPECT_EQ(view->m_hLanguageItems[0]->text(0), QStringLiteral("Lang: Dutch"));
  // Greek was language 2 and moves to slot 1, so its item and its components must be given the new
  // index. With the old one, a click or an expand would address slot 2, which is empty now.
  EXPECT_EQ(view->m_hLanguageItems[1]->data(0, Qt::UserRole).toUInt(), WorkspaceItemData(1, kLanguageItem));
  EXPECT_EQ(view->m_hLanguageItems[1]->child(4)->data(0, Qt::UserRole).toUInt(), WorkspaceItemData(1, kSynGramItem));
  EXPECT_EQ(view->m_hLanguageItems[2], nullptr);
  // Greek's item expands Greek.
  view->m_hLanguageItems[1]->setExpanded(true);
  EXPECT_TRUE(doc_->IsLoaded(1));
  EXPECT_EQ(doc_->m_strLanguageNames[1], "Greek");
  (void)ui.Flashes();
}

TEST_F(WorkspaceView, StartUpReopensTheLastWorkspaceAndLanguage) {
  ScriptedUi ui;
  {
    CLingWorkSpaceDoc file;
    file.AddLanguage("English");
    file.AddLanguage("Dutch");
    ASSERT_TRUE(file.OnSaveDocument("last.lws"));
  }
  // The profile must be filled before Start(), which reads it to decide what to reopen. The
  // workspace is stored with its full path, the language by name.
  profile_.WriteInt(kProfileSection, "OptionFlags", 407);
  profile_.WriteString(kProfileSection, "LastOpenedWorkspace", (dir_ / "last.lws").string());
  profile_.WriteString(kProfileSection, "LastOpenedLanguage", "Dutch");
  Start();
  ASSERT_NE(theApp.m_pWorkspaceDoc, nullptr);
  auto* view = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
  ASSERT_NE(view, nullptr);
  // The name "Dutch" must lead to index 1. English, in front of it, stays collapsed and shows that
  // startup does not simply take the first language.
  EXPECT_FALSE(view->m_hLanguageItems[0]->isExpanded());
  EXPECT_TRUE(view->m_hLanguageItems[1]->isExpanded());
  EXPECT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(1));
  EXPECT_EQ(theApp.m_pCurrentLanguage, theApp.m_pWorkspaceDoc->m_pLanguageDocs[1]);
  // The language's component windows are open.
  EXPECT_FALSE(theApp.m_pCurrentLanguage->m_pSynLexDoc->GetFrames().empty());
  // Pictures are saved only if the environment variable names a directory; the checks do not
  // depend on it. Pending events are handled first so that the windows are laid out and painted.
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) {
    SettleEvents();
    main_()->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/workspace_tree.png"));
    view->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/workspace_tree_view.png"));
  }
  (void)ui.Flashes();
}

TEST_F(WorkspaceView, TheLanguageItemOpensItsPropertiesAndOkWritesThemBack) {
  ScriptedUi ui;
  CLingWorkSpaceView* view = Open({"English"});
  ASSERT_NE(view, nullptr);
  CLanguageDoc* lang = doc_->m_pLanguageDocs[0];
  ASSERT_NE(lang, nullptr);
  // Differs from the default, so the dialog can show "?!" only if it was filled from this
  // language.
  lang->m_properties.m_strSentenceEndChars = "?!";
  ChoosingMenus choose;
  choose.choice = ID_WS_LANGUAGE_PROPERTIES;
  CMenuRunner* previous = SetMenuRunner(&choose);
  QTreeWidgetItem* item = view->m_hLanguageItems[0];
  const QPoint at = view->visualItemRect(item).center();
  // Kept for a comparison after OK: writing the properties back leaves the modified mark as it
  // was.
  const bool modified = lang->IsModified();

  // Each run: right click on the language item, then the dialog's controls.
  const auto run = [&](const std::function<void(CLanguagePropertiesDlg&)>& act) {
    bool seen = false;
    // The timer must be armed before the click is sent, because sendEvent does not return until
    // the modal dialog has closed. The callback fires inside the dialog's own event loop and works
    // the controls there. `seen` catches the case where no dialog came up, in which the checks in
    // `act` would be skipped without notice.
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<CLanguagePropertiesDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      seen = true;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg));
      act(*dlg);
    });
    // The position is in viewport coordinates, as visualItemRect gives it, so the event goes to
    // the viewport and not to the tree widget itself.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &click);
    EXPECT_TRUE(seen);
  };
  run([&](CLanguagePropertiesDlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Language Properties"));
    EXPECT_EQ(dlg.objectName(), QStringLiteral("184"));
    // The copies are shown: the defaults and the language's own end characters.
    EXPECT_TRUE(dlg.findChild<QCheckBox*>("1225")->isChecked());
    EXPECT_FALSE(dlg.findChild<QCheckBox*>("1229")->isChecked());
    EXPECT_EQ(dlg.findChild<QLineEdit*>("1275")->text(), QStringLiteral("?!"));
    if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) dlg.grab().save(QString::fromLocal8Bit(dir) + "/language_properties.png");
    // Both boxes are flipped: 1229 goes from off to on and comes back as m_bRightToLeft = 1, 1225
    // goes from on to off and comes back as m_bQuotingSentencesAllowed = 0.
    ClickBox(dlg.findChild<QCheckBox*>("1229"));
    ClickBox(dlg.findChild<QCheckBox*>("1225"));
    QTest::keyClicks(dlg.findChild<QLineEdit*>("1230"), "'-");
    // keyClicks inserts at the cursor, so without clearing first the old "?!" would remain beside
    // the new ".".
    dlg.findChild<QLineEdit*>("1275")->clear();
    QTest::keyClicks(dlg.findChild<QLineEdit*>("1275"), ".");
    QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
  });
  // Starts from the defaults and changes four members. Comparing the whole object also shows that
  // OK left the other members alone.
  LanguageProperties expected;
  expected.m_bRightToLeft = 1;
  expected.m_bQuotingSentencesAllowed = 0;
  expected.m_strVanishingChars = "'-";
  expected.m_strSentenceEndChars = ".";
  EXPECT_EQ(lang->m_properties, expected);
  EXPECT_EQ(lang->IsModified(), modified);
  EXPECT_EQ(view->Commands()->m_pMenuTarget, nullptr);

  // Cancel keeps every value.
  run([&](CLanguagePropertiesDlg& dlg) {
    ClickBox(dlg.findChild<QCheckBox*>("1233"));
    QTest::keyClicks(dlg.findChild<QLineEdit*>("1226"), "x");
    QTest::mouseClick(dlg.findChild<QPushButton*>("2"), Qt::LeftButton);
  });
  EXPECT_EQ(lang->m_properties, expected);
  // `choose` is a local, so the previous runner has to be back before the test returns.
  SetMenuRunner(previous);
  (void)ui.Flashes();
}

namespace {

// Works the modal dialogs that one command opens, in order: each step
// waits until the dialog with its title is the active modal one.
class ModalScript {
 public:
  // The timer ticks in whichever event loop is running, including the nested one of a modal
  // dialog, so the script goes on while the command that opened the dialog is still blocked. Steps
  // must be added before that command is sent.
  ModalScript() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  void Then(const QString& title, std::function<void(QDialog&)> act) { steps_.push_back({title, std::move(act)}); }
  // The titles of the steps not yet performed. An empty result after the command shows that the
  // expected dialogs all appeared, in the given order.
  std::vector<QString> Left() const {
    std::vector<QString> titles;
    for (const auto& step : steps_) titles.push_back(step.first);
    return titles;
  }

 private:
  // Does nothing until the active modal dialog is visible and has the title of the front step; a
  // dialog that is not expected next is left alone, and the next tick tries again.
  void Poll() {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (steps_.empty() || !dlg || !dlg->isVisible() || dlg->windowTitle() != steps_.front().first) return;
    // Moved out and erased before it runs, so a step is performed at most once and the function
    // being executed does not live in the list while that changes.
    const auto act = std::move(steps_.front().second);
    steps_.erase(steps_.begin());
    act(*dlg);
  }
  QTimer timer_;
  std::vector<std::pair<QString, std::function<void(QDialog&)>>> steps_;
};

void ClickButton(QDialog& dlg, const char* id) {
  auto* button = dlg.findChild<QPushButton*>(id);
  ASSERT_NE(button, nullptr) << id;
  QTest::mouseClick(button, Qt::LeftButton);
}

// Notes which documents carry a modified mark whenever the recipe
// question of a word-list import is asked.
class MarksAtRecipeQuestion : public ScriptedUi {
 public:
  // The marks are noted before the scripted answer is given, so they show the state at the moment
  // of asking. Other boxes pass straight through, and nothing is noted until `marked` has been
  // set.
  int MessageBox(const std::string& caption, unsigned type, const std::string& text) override {
    if (text.find("already existing recipe") != std::string::npos && marked) seen.push_back(marked());
    return ScriptedUi::MessageBox(caption, type, text);
  }
  std::function<std::vector<std::string>()> marked;
  std::vector<std::vector<std::string>> seen;
};

}  // namespace

// A word list imported from the word lexicon's menu of a language just
// made and saved (its empty word lexicon is left out of the file): nothing
// is marked modified while nothing was imported, at the first question and
// after it was answered No and the format cancelled; an import that adds
// entries and classes marks the lexicon, its grammar and everything above.
TEST_F(WorkspaceView, AWordListImportMarksOnlyWhatItChanged) {
  MarksAtRecipeQuestion ui;
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the import reads it.
  std::ofstream("words.txt") << "dog\tNoun\nbird\tAdj\n";
  CLingWorkSpaceView* view = Open({"English"});
  ASSERT_NE(view, nullptr);
  ChoosingMenus choose;
  CMenuRunner* previous = SetMenuRunner(&choose);
  // The runner is installed once and holds a pointer to `choose`, so setting `choice` just before
  // the click decides which command this menu returns.
  const auto rightClick = [&](QTreeWidgetItem* item, unsigned command) {
    choose.choice = command;
    const QPoint at = view->visualItemRect(item).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &click);
  };
  view->m_hLanguageItems[0]->setExpanded(true);
  ASSERT_TRUE(doc_->IsLoaded(0));
  CLanguageDoc* lang = doc_->m_pLanguageDocs[0];
  // A fresh language is saved first so that the documents start without marks; otherwise the
  // import's own marks could not be told apart.
  rightClick(view->m_hLanguageItems[0], ID_WS_SAVE);
  ASSERT_TRUE(std::filesystem::exists("English.lng"));
  CLexiconDoc* lexicon = lang->m_pSynLexDoc;
  ASSERT_NE(lexicon, nullptr);
  ASSERT_FALSE(lexicon->GetFrames().empty());
  const std::pair<const char*, CHieraDocument*> docs[] = {
      {"workspace", doc_},
      {"language", lang},
      {"morphological grammar", lang->m_pMorphGramDoc},
      {"syntactic grammar", lang->m_pSynGramDoc},
      {"word lexicon", lexicon},
      {"morpheme lexicon", lang->m_pMorphLexDoc},
      {"multiword lexicon", lang->m_pMultiwordLexDoc},
  };
  ui.marked = [&] {
    std::vector<std::string> names;
    // Names come out in the order of `docs`, which the expected lists follow. A component that
    // does not exist is null and is skipped.
    for (const auto& [name, d] : docs)
      if (d && d->IsModified()) names.push_back(name);
    return names;
  };
  using Names = std::vector<std::string>;
  (void)ui.Flashes();
  ASSERT_EQ(ui.marked(), Names{});

  // Stands in for the user choosing a file: it checks that the import dialog is the one being
  // opened, fills in the path and returns true for OK.
  SetFileDialogHook([](const FileDialogRequest& request, std::string& path) {
    EXPECT_EQ(request.title, "Open LEXICON (ASCII Entry List) File to import");
    path = "words.txt";
    return true;
  });
  QTreeWidgetItem* item = view->m_hLanguageItems[0]->child(1);
  ASSERT_EQ(item->text(0), QStringLiteral("Word Lexicon"));
  const QString merge = QStringLiteral("Lexicon Importing/Merging");
  const QString format = QStringLiteral("Lexicon Import Format (ASCII/txt)");
  const QString naming = QStringLiteral("Lexicon Import Naming Conversions");
  const QString origin = QStringLiteral("Choose an existing or new origin.");
  const auto type = [](QDialog& dlg, const char* id, const QString& text) {
    auto* edit = dlg.findChild<QLineEdit*>(id);
    ASSERT_NE(edit, nullptr) << id;
    edit->clear();
    QTest::keyClicks(edit, text);
  };

  // No recipe, then Cancel in the format dialog.
  {
    // The script lives in a block of its own, so its timer has stopped before the second script
    // starts.
    ModalScript dialogs;
    dialogs.Then(merge, [](QDialog& dlg) { ClickButton(dlg, "1"); });
    dialogs.Then(format, [](QDialog& dlg) { ClickButton(dlg, "2"); });
    ui.ExpectBox("Do you want to input according to an already existing recipe?", IDNO);
    rightClick(item, ID_WS_OPEN_OR_IMPORT);
    EXPECT_EQ(dialogs.Left(), std::vector<QString>{});
  }
  // One snapshot which is itself empty: the question came up once, with nothing marked at that
  // time. No snapshot at all would fail this check.
  EXPECT_EQ(ui.seen, std::vector<Names>{Names{}});
  EXPECT_EQ(ui.marked(), Names{});
  EXPECT_EQ(lexicon->GetEntryCount(), 0);

  // Carried through: the word in the first column, its class in the second.
  {
    ModalScript dialogs;
    dialogs.Then(merge, [](QDialog& dlg) { ClickButton(dlg, "1"); });
    dialogs.Then(format, [&](QDialog& dlg) {
      // Types two characters, a backslash and a t, as the way to write the tab separator.
      type(dlg, "1157", QStringLiteral("\\t"));
      type(dlg, "1156", QStringLiteral("1"));
      type(dlg, "1158", QStringLiteral("2"));
      ClickBox(dlg.findChild<QCheckBox*>("1168"));
      ClickBox(dlg.findChild<QCheckBox*>("1169"));
      ClickButton(dlg, "1");
    });
    dialogs.Then(naming, [](QDialog& dlg) { ClickButton(dlg, "1"); });
    dialogs.Then(origin, [](QDialog& dlg) {
      ClickButton(dlg, "1114");  // adds the proposed origin
      ClickButton(dlg, "1");
    });
    ui.ExpectBox("Do you want to input according to an already existing recipe?", IDNO);
    ui.ExpectBox("Do you want to save the input Recipe for future use?", IDNO);
    rightClick(item, ID_WS_OPEN_OR_IMPORT);
    EXPECT_EQ(dialogs.Left(), std::vector<QString>{});
  }
  SetMenuRunner(previous);
  // The second snapshot is empty as well, so up to the repeated question nothing had been marked.
  EXPECT_EQ(ui.seen, (std::vector<Names>{Names{}, Names{}}));
  ASSERT_EQ(lexicon->GetEntryCount(), 2);
  // bird comes first although the file lists it after dog, so entries are not kept in file order.
  // The classes below are: Noun, then Adj, behind the three that were there before.
  EXPECT_EQ(lexicon->GetEntry(0).m_strText, "bird");
  EXPECT_EQ(lang->m_pSynGramDoc->GetClassNames(), (Names{"O", "Begin", "End", "Noun", "Adj"}));
  // The workspace's file, which holds only the names, stays unmarked.
  EXPECT_EQ(ui.marked(), (Names{"language", "syntactic grammar", "word lexicon"}));
  (void)ui.Flashes();
  (void)ui.Boxes();
}
