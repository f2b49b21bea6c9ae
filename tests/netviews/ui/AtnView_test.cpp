// The grammar view and its dialogs offscreen: helices of the scene, list
// rows after adds and deletes, menus per face and kind, refusals, the
// compile question, combo data on activation, and the dialogs' checks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "grammar/SynGramDoc.h"
#include "netviews/AtnViewModel.h"
#include "netviews/ui/AddPhraseOrClassDlg.h"
#include "netviews/ui/AtnView.h"
#include "netviews/ui/ParseEngineParametersDlg.h"
#include "netviews/ui/QuickFeatureCombinationsDlg.h"
#include "netviews/ui/QuickFeatureDefaultCombinationDlg.h"
#include "netviews/ui/QuickFeaturesDefinitionDlg.h"
#include "grammar/ProcDoc.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/FileDialog.h"
#include "render3d/D3DFsm.h"
#include "shell/LanguageDoc.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {
// Plays the user's part for the grammar view: menu choices, dialog input and message box answers
// are arranged first, and then the view's handler is called. Modal dialogs block their caller, so
// a polling timer runs the scripted step from inside the dialog's own event loop. GrammarView
// holds the document, the view and the menu runner that most tests start from, and results are
// read back from the document, the scene and the list rows. Some state is global, such as the menu
// runner, the hooks of the grammar bar and the remembered kind of the last add, so a test that
// changes it must not leave pointers to its locals behind.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Runs `step` on the next modal dialog once it shows.
void OnNextDialog(std::function<void(QDialog&)> step) {
  // The timer lives on the heap because it outlasts this call: the dialog does not exist yet, and
  // the ticks arrive once its event loop runs. A step whose dialog does not come stays armed and
  // would run on a later modal dialog.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      // Stopped before the step runs, since the step may itself spin the event loop or arm another
      // step, and a further tick would run this one twice. Deletion is deferred because the timer
      // is still emitting its signal.
      timer->stop();
      timer->deleteLater();
      step(*d);
    }
  });
  timer->start();
}

// Controls carry their number as object name. The result is null when the number is missing or the
// widget is of another class, and the callers here use it without checking.
template <class W>
W* Ctl(QWidget& d, int id) {
  return d.findChild<W*>(QString::number(id));
}

// setText emits textChanged but not textEdited, so a dialog that reacts to real typing needs key
// events instead.
void Type(QDialog& d, int id, const char* text) { Ctl<QLineEdit>(d, id)->setText(QString::fromUtf8(text)); }
// Qt ignores click() on a disabled button, so a step that presses one leaves the dialog as it is.
void Click(QDialog& d, int id) { Ctl<QPushButton>(d, id)->click(); }

// Chooses one command of every menu and records the menus.
class PickRunner : public CMenuRunner {
 public:
  // The closed hook runs before the command is returned, also when nothing is chosen. A choice
  // that the menu does not offer gives 0, the same as a menu left without choosing.
  unsigned Run(CView&, const CContextMenu& menu, const std::vector<bool>&, const std::vector<bool>&, int, int,
               const Hooks& hooks) override {
    menus.push_back(menu);
    if (hooks.closed) hooks.closed();
    return menu.HasCommand(choice) ? choice : 0;
  }
  // 0 chooses nothing, which lets a test look at a menu without running a command.
  unsigned choice = 0;
  std::vector<CContextMenu> menus;
};

// A small grammar with one view on it. The item order that the tests count on is phrases S and NP
// (0, 1), pseudo-phrase PS (2), then the classes O, Begin, End, Det and N (3 to 7); the first
// three classes come without being asked for in the builder.
struct GrammarView {
  GrammarView() {
    previous = SetMenuRunner(&runner);
    auto g = sxtest::GrammarBuilder()
                 .Classes({"Det", "N"})
                 .Phrase("S")
                 .Path({"Begin", "NP", "End"})
                 .Phrase("NP")
                 .Path({"Det", "N"})
                 .Pseudo("PS", "NP", 0)
                 .Build();
    doc.Copy(*g);
    doc.m_bContentValid = 1;
    sxtest::AttachProcedures(doc);
    // Filling the document may mark it as modified; clearing the mark here lets the tests take
    // IsModified as the effect of their own commands.
    doc.SetModifiedFlag(false);
    view = new CAtnView;
    doc.AddView(view);
    view->resize(400, 300);
    view->OnInitialUpdate();
  }
  // The view goes first, while its document still exists: doc is a member and is destroyed only
  // after this body. The earlier menu runner is put back because ours dies with this object.
  ~GrammarView() {
    delete view;
    SetMenuRunner(previous);
  }
  // Returns the id of the first item of the latest menu, not the command that was chosen. The
  // menus pile up in the runner, so a call that opens none would give the id from the one before.
  // The tests pass -50, -50 to press away from every item.
  unsigned Menu(unsigned choice, int x = 2, int y = 2) {
    runner.choice = choice;
    view->OnRButtonDown(x, y);
    return runner.menus.empty() ? 0 : runner.menus.back().Items().empty() ? 0 : runner.menus.back().Items()[0].id;
  }
  // Joins the four columns of a row: name, kind, number within the kind and number among all
  // items. "N|Class|4|7" is class 4 and item 7. A missing cell would be a null item, so the rows
  // must be filled completely.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    QTableWidget* list = view->List();
    for (int r = 0; r < list->rowCount(); ++r)
      out.push_back(list->item(r, 0)->text().toStdString() + "|" + list->item(r, 1)->text().toStdString() + "|" +
                    list->item(r, 2)->text().toStdString() + "|" + list->item(r, 3)->text().toStdString());
    return out;
  }

  // The runner that was in place before, kept to be restored at the end.
  CMenuRunner* previous = nullptr;
  PickRunner runner;
  CSynGramDoc doc;
  CAtnView* view = nullptr;
};

}  // namespace

TEST(AtnView, SceneHoldsEveryItemOnItsHelix) {
  ScriptedUi ui;
  ui.SetLenient(true);
  GrammarView v;
  CD3DFsm* scene = v.view->GetScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->GetNodeCount(), 2 + 1 + 5);
  // Kind 2 is a phrase, 6 a pseudo-phrase and 3 a class, in the order of the items.
  const int32_t kinds[] = {2, 2, 6, 3, 3, 3, 3, 3};
  const char* labels[] = {"S", "NP", "PS", "O", "Begin", "End", "Det", "N"};
  for (int32_t i = 0; i < 8; ++i) {
    const CD3DNode* node = scene->GetNode(i);
    EXPECT_EQ(node->m_nLabelKind, kinds[i]) << i;
    EXPECT_EQ(node->m_strLabel, labels[i]) << i;
  }
  EXPECT_EQ(scene->GetNode(0)->m_strFullLabel, "Phrase S");
  EXPECT_EQ(scene->GetNode(2)->m_strFullLabel, "Pseudo Phrase PS");
  // Pseudo-phrases first along the upper helix; classes flat at -0.3.
  const HelixPlace ps = UpperHelixPlace(0, 3, 1), np = UpperHelixPlace(2, 3, 1);
  // Place on the helix and node number differ: PS is node 2 but takes place 0 of 3, and NP is node
  // 1 but takes place 2, because the pseudo-phrases are placed ahead of the phrases.
  EXPECT_FLOAT_EQ(scene->GetNode(2)->m_afShape[0], ps.x);
  EXPECT_FLOAT_EQ(scene->GetNode(1)->m_afShape[2], np.z);
  EXPECT_FLOAT_EQ(scene->GetNode(1)->m_afShape[1], 0.3f);
  for (int32_t i = 3; i < 8; ++i) EXPECT_FLOAT_EQ(scene->GetNode(i)->m_afShape[1], -0.3f);
  // The count is kept in theApp, so it is 1 only if earlier tests have deleted their views.
  EXPECT_EQ(theApp.m_AtnViews.m_nCount, 1);
  EXPECT_EQ(v.view->m_nViewIndex, 0);
  EXPECT_EQ(v.view->m_nPhraseTurns, 1);
  EXPECT_EQ(v.view->m_nClassTurns, 1);
}

TEST(AtnView, AddThroughMenuAndDeleteOnTheListFace) {
  ScriptedUi ui;
  GrammarView v;
  // 3D background menu: "&Add Item" adds a class (change notice first).
  OnNextDialog([](QDialog& d) {
    // The add dialog leaves "Done" disabled until something has been added. The step then switches
    // to class, names it and confirms with OK.
    EXPECT_FALSE(Ctl<QPushButton>(d, 2)->isEnabled());  // "Done" while adding
    Ctl<QRadioButton>(d, 1000)->setChecked(true);
    Type(d, 1002, "Adj");
    Click(d, 1);
  });
  ui.ExpectBox("Changing the grammar will remove related parsing results");
  // 2033 is both the command chosen and the first item of the background menu, so this also shows
  // that the press hit no item.
  EXPECT_EQ(v.Menu(2033, -50, -50), 2033u);
  ASSERT_EQ(v.doc.GetClassCount(), 6);
  CD3DFsm* scene = v.view->GetScene();
  ASSERT_EQ(scene->GetNodeCount(), 9);
  EXPECT_EQ(scene->GetNode(8)->m_strLabel, "Adj");
  EXPECT_EQ(scene->GetNode(8)->m_nLabelKind, 3);
  // The class is number 5 of now 6, and its place is computed for six classes: the helix is laid
  // out for the new count.
  EXPECT_FLOAT_EQ(scene->GetNode(8)->m_afShape[0], LowerHelixPlace(5, 6, 1).x);
  EXPECT_TRUE(v.doc.IsModified());
  EXPECT_EQ(CAddPhraseOrClassDlg::s_bLastAddWasClass, 1);

  // The list face.
  v.view->OnGrammarCommand(2029);
  EXPECT_EQ(v.view->m_bListMode, 1);
  // The third column starts again at 0 for each kind, while the fourth runs on through all of
  // them; PS is therefore 0 and 2.
  EXPECT_EQ(v.Rows(), (std::vector<std::string>{"S|Phrase|0|0", "NP|Phrase|1|1", "PS|PseudoPhrase|0|2", "O|Class|0|3",
                                                "Begin|Class|1|4", "End|Class|2|5", "Det|Class|3|6", "N|Class|4|7",
                                                "Adj|Class|5|8"}));
  // Menus by the selected row's kind.
  v.view->List()->selectRow(1);
  v.runner.choice = 0;
  v.view->OnGrammarCommand(2025);
  v.view->List()->selectRow(1);
  EXPECT_EQ(AtnListMenu(kAtnPhrase).Items()[0].id, 2016u);
  // Deleting "Det" (row 6) leaves no row past the last item.
  v.view->List()->selectRow(6);
  // "Det" stands once in the path of NP, hence the count of 1. The boxes are queued in the order
  // in which they come up: the count and its question, then the count again and the question about
  // the transitions. Both questions need a yes before the class goes.
  ui.ExpectBox("referred to 1 times inside Proc <NP>");
  ui.ExpectBox("Do anyway?", IDYES);
  ui.ExpectBox("referred to 1 times inside Proc <NP>");
  ui.ExpectBox("This Change will remove Transitions", IDYES);
  v.view->OnGrammarCommand(2018);
  EXPECT_EQ(v.doc.GetClassCount(), 5);
  EXPECT_EQ(v.Rows().size(), 8u);
  // "Adj" was class 5 and item 8; with "Det" gone, both numbers drop by one.
  EXPECT_EQ(v.Rows().back(), "Adj|Class|4|7");
  EXPECT_EQ(scene->GetNodeCount(), 8);
  // "N" moves from node 7 to node 6, and its stored index must follow, or the node would refer to
  // the wrong item.
  EXPECT_EQ(scene->GetNode(6)->m_strLabel, "N");
  EXPECT_EQ(scene->GetNode(6)->m_nIndex, 6);

  // Refusals: the fundamental phrase and the three obligatory classes.
  ui.Clear();
  // Row 0 is S and row 4 is Begin. Clearing the earlier messages first lets the two refusals be
  // compared as the complete list.
  v.view->List()->selectRow(0);
  v.view->OnGrammarCommand(2017);
  v.view->List()->selectRow(4);
  v.view->OnGrammarCommand(2018);
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"You can't delete the fundamental Phrase",
                                                    "You can't delete the ZERO, Begin or End class."}));
  EXPECT_EQ(v.doc.GetProcCount(), 2);
  // "&Edit Quick Features" on a phrase row (and a pseudo-phrase row) opens
  // no dialog and says why.
  for (int row : {1, 2}) {
    v.view->List()->selectRow(row);
    v.view->OnGrammarCommand(143);
    // With a dialog open, the command would not have returned; the check also rules out one left
    // standing.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_NE(ui.Flashes().back().find("Quick features are edited for the whole grammar"), std::string::npos) << row;
  }
  v.view->OnGrammarCommand(153);
  EXPECT_EQ(ui.Flashes().back(), "Not yet implemented");
  EXPECT_EQ(ui.Shown_().back().ms, 800);
}

TEST(AtnView, MenusPerFaceAndKindAndAnimation) {
  ScriptedUi ui;
  ui.SetLenient(true);
  GrammarView v;
  // Choice 0 only records the menu. The 3D face offers the switch to the list (2029) but not the
  // import (2026).
  v.Menu(0, -50, -50);
  ASSERT_FALSE(v.runner.menus.empty());
  EXPECT_TRUE(v.runner.menus.back().HasCommand(2029));
  EXPECT_FALSE(v.runner.menus.back().HasCommand(2026));
  // Fast rotation, then wobble.
  v.Menu(2009, -50, -50);
  EXPECT_EQ(v.view->m_nRotationMode, CFsmSceneView::kRotation);
  EXPECT_FLOAT_EQ(v.view->GetScene()->m_fRotationSpeed, 0.0005f);
  // Rotation sets the wobble period to 0, so the change back to wobble has to set the period again
  // as well as the amplitude.
  EXPECT_FLOAT_EQ(v.view->GetScene()->m_fWobblePeriod, 0.0f);
  v.Menu(2012, -50, -50);
  EXPECT_EQ(v.view->m_nRotationMode, CFsmSceneView::kWobble);
  EXPECT_FLOAT_EQ(v.view->GetScene()->m_fWobblePeriod, 18000.0f);
  EXPECT_FLOAT_EQ(v.view->GetScene()->m_fWobbleAmplitude, 3.1415927f);
  // Move/Freeze twice returns to the animation.
  v.Menu(2008, -50, -50);
  // The same command turns the animation off and on again, so the second call must undo the first.
  EXPECT_EQ(v.view->m_bAnimating, 0);
  v.Menu(2008, -50, -50);
  EXPECT_EQ(v.view->m_bAnimating, 1);
}

TEST(AtnView, CompileAsksFirstOnACompiledGrammar) {
  ScriptedUi ui;
  GrammarView v;
  // The flags are set by hand, as no real compilation is needed to bring up the question.
  // Answering no must leave the compiled state and the modified mark untouched.
  v.doc.m_bCompiled = 1;
  v.doc.m_bLinkBase = 1;
  ui.ExpectBox("Already compiled. Compile again?", IDNO);
  v.view->OnGrammarCommand(136);
  EXPECT_EQ(v.doc.m_bCompiled, 1);
  EXPECT_FALSE(v.doc.IsModified());
  EXPECT_EQ(ui.Shown_().back().caption, "Sintarix Question to user");
  // "Force to Modified" drops the compilation.
  v.view->OnGrammarCommand(157);
  // Both flags have to fall together, and the grammar counts as changed although its content is
  // the same.
  EXPECT_EQ(v.doc.m_bCompiled, 0);
  EXPECT_EQ(v.doc.m_bLinkBase, 0);
  EXPECT_TRUE(v.doc.IsModified());
}

TEST(AtnView, ActivationFillsThePhraseBoxesWithIndexes) {
  ScriptedUi ui;
  ui.SetLenient(true);
  GrammarView v;
  CLanguageDoc language;
  language.SetTitle("English");
  // Language and grammar are linked in both directions, since activation goes from the grammar to
  // its language for the title.
  language.SetGrammarDoc(1, &v.doc);
  v.doc.m_pParentDoc = &language;
  std::string label;
  std::vector<std::pair<std::string, int>> syn;
  // The hooks are static but capture locals of this test by reference, so they have to be cleared
  // before it returns.
  CAtnView::s_grammarBar.setLabel = [&](const std::string& text) { label = text; };
  CAtnView::s_grammarBar.setPhrases = [&](int kind, const std::vector<std::pair<std::string, int>>& phrases) {
    if (kind == 0) syn = phrases;
  };
  v.view->OnActivate();
  EXPECT_EQ(theApp.m_pCurrentLanguage, &language);
  EXPECT_EQ(label, "English");
  // Only the list of kind 0 is kept. It pairs a phrase's name with its index and leaves out the
  // pseudo-phrase PS.
  EXPECT_EQ(syn, (std::vector<std::pair<std::string, int>>{{"S", 0}, {"NP", 1}}));
  // Unties everything before the locals go. The language is destroyed before the grammar, so
  // neither theApp nor the grammar may still point to it, and the language must let go of a
  // document that belongs to the fixture.
  CAtnView::s_grammarBar = {};
  theApp.m_pCurrentLanguage = nullptr;
  language.SetGrammarDoc(1, nullptr);
  v.doc.m_pParentDoc = nullptr;
}

// ---------------------------------------------------------------- dialogs

TEST(AtnDialogs, AddDialogChecksKeepItOpen) {
  ScriptedUi ui;
  GrammarView v;
  // The last kind added is remembered between dialogs, and another test leaves it at class. The
  // step below counts on starting with a phrase, or "NP" would not be refused.
  CAddPhraseOrClassDlg::s_bLastAddWasClass = 0;
  CAddPhraseOrClassDlg dlg(&v.doc, true, -1);
  OnNextDialog([](QDialog& d) {
    // OK and Next give different messages on an empty name, which is why both are pressed; neither
    // closes the dialog.
    Click(d, 1);  // empty: OK
    Click(d, 3);  // empty: Next
    Type(d, 1002, "NP");
    Click(d, 3);  // a phrase of that name exists
    EXPECT_TRUE(d.isVisible());
    Type(d, 1002, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456");  // 33 bytes
    Click(d, 1);
    EXPECT_TRUE(d.isVisible());
    // Names are compared within their kind only, so the "NP" just refused as a phrase is accepted
    // as a class.
    Ctl<QRadioButton>(d, 1000)->setChecked(true);
    Type(d, 1002, "NP");  // a class may carry a phrase's name
    Click(d, 3);
  });
  ui.SetLenient(true);  // the too-long message
  EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
  const std::vector<std::string> flashes = ui.Flashes();
  // Guards the three lookups below. The messages come in the order of the presses: OK, Next, then
  // Next with the name taken.
  ASSERT_GE(flashes.size(), 3u);
  EXPECT_EQ(flashes[0], "No Name!  To stop, click Cancel.");
  EXPECT_EQ(flashes[1], "No Name!");
  EXPECT_EQ(flashes[2], "Phrase NP exists already!");
  EXPECT_EQ(dlg.m_strName, "NP");
  EXPECT_EQ(dlg.m_bClass, 1);
  // Tells the caller that the dialog was closed with Next and not with OK.
  EXPECT_EQ(dlg.m_bNext, 1);
  EXPECT_EQ(CAddPhraseOrClassDlg::s_bLastAddWasClass, 1);

  // Renaming class "End": the name is locked and comes back unchanged.
  CAddPhraseOrClassDlg rename(&v.doc, false, 3 + 2);
  // The 3 + 2 above is an item number: two phrases and one pseudo-phrase come first, then "End" as
  // class 2, which makes item 5.
  rename.m_bClass = 1;
  rename.m_strName = "End";
  OnNextDialog([](QDialog& d) {
    EXPECT_FALSE(Ctl<QLineEdit>(d, 1002)->isEnabled());
    EXPECT_FALSE(Ctl<QPushButton>(d, 3)->isEnabled());
    Click(d, 1);
  });
  EXPECT_EQ(rename.DoModal(), QDialog::Accepted);
  EXPECT_EQ(rename.m_strName, "End");
  // Puts the remembered kind back, so that later dialogs do not depend on this test.
  CAddPhraseOrClassDlg::s_bLastAddWasClass = 0;
}

TEST(AtnDialogs, ParseLimitsRangesInExchangeOrder) {
  ScriptedUi ui;
  ui.SetLenient(true);
  CParseEngineParametersDlg dlg;
  dlg.m_params.SetDefaults();
  // Makes the first OK fail without any typing: the check covers values that came in with the
  // parameters, not only the edited ones.
  dlg.m_params.m_nMaxBiSwingsPerPair = 5;  // stored below its range
  OnNextDialog([](QDialog& d) {
    Click(d, 1);
    EXPECT_TRUE(d.isVisible());
    // One above the upper limit, which is refused; 10000 itself is accepted below.
    Type(d, 1071, "10001");
    Click(d, 1);
    EXPECT_TRUE(d.isVisible());
    Type(d, 1071, "10000");
    Type(d, 1069, "1");
    Click(d, 1);
  });
  EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_params.m_nMaxBiSwingsPerPair, 10000);
  EXPECT_EQ(dlg.m_params.m_nMaxParsesPerForest, 1);
  // One box for the stored 5 and one for 10001. The third OK finds both fields in range and closes
  // the dialog.
  EXPECT_EQ(ui.Boxes().size(), 2u);  // the range message twice
}

TEST(AtnDialogs, CombinationsKeepDescendingValueOrder) {
  ScriptedUi ui;
  CQuickFeature f("Num");
  for (const char* v : {"sg", "du", "pl"}) f.AddValue(v);
  CQuickFeatureCombinationsDlg dlg;
  dlg.m_pFeature = &f;
  OnNextDialog([](QDialog& d) {
    auto& dlg = static_cast<CQuickFeatureCombinationsDlg&>(d);
    Type(d, 1097, "many");
    // Setting the text moves no focus, so the focus handler is called by hand, here and for the
    // list below.
    dlg.OnNameEditFocus();
    Click(d, 1098);
    auto* names = Ctl<QListWidget>(d, 1091);
    ASSERT_EQ(names->count(), 1);
    dlg.OnCombinationListFocus();
    names->setCurrentRow(0);
    names->item(0)->setSelected(true);
    auto* values = Ctl<QListWidget>(d, 1100);
    EXPECT_TRUE(values->selectedItems().isEmpty());  // a new combination starts without values
    // Selects "sg" (0) and "pl" (2) from the top down. They are stored as {2, 0}, so the order
    // comes from the value numbers and not from the order of selecting.
    values->item(0)->setSelected(true);
    values->item(2)->setSelected(true);
    Type(d, 1097, "many");
    dlg.OnNameEditFocus();
    // The second "many" is refused with a message, and the list still holds one combination after
    // OK.
    Click(d, 1098);  // exists already
    Click(d, 1);
  });
  EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
  ASSERT_EQ(dlg.m_pCombinations.size(), 1u);
  EXPECT_EQ(dlg.m_pCombinations[0].m_valueIndices.m_items, (std::vector<int32_t>{2, 0}));
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"Exists already!"}));

  f.m_defaultCombination.m_valueIndices.Add(1, true);
  CQuickFeatureDefaultCombinationDlg def;
  def.m_pFeature = &f;
  // The dialog edits a combination of its own, so the feature's default is handed over as a copy.
  // It holds value 1 ("du"), which must show as selected; adding value 2 gives {2, 1}.
  def.m_combination.Copy(f.m_defaultCombination);
  OnNextDialog([](QDialog& d) {
    auto* values = Ctl<QListWidget>(d, 1100);
    EXPECT_FALSE(values->item(0)->isSelected());
    EXPECT_TRUE(values->item(1)->isSelected());
    values->item(2)->setSelected(true);
    Click(d, 1);
  });
  EXPECT_EQ(def.DoModal(), QDialog::Accepted);
  EXPECT_EQ(def.m_combination.m_valueIndices.m_items, (std::vector<int32_t>{2, 1}));
}

TEST(AtnDialogs, QuickFeaturesOkWithoutChangeShowsAgainAndCancelKeepsGrammar) {
  ScriptedUi ui;
  ui.SetLenient(true);
  GrammarView v;
  int shown = 0;
  // Held in a named std::function so that it can arm itself again. It is captured by reference and
  // must therefore outlive both showings of the dialog.
  std::function<void(QDialog&)> okThenCancel = [&](QDialog& d) {
    ++shown;
    if (shown == 1) {
      // The rows are the classes Det and N and the phrases S and NP; the three obligatory classes
      // and the pseudo-phrase have none.
      EXPECT_EQ(Ctl<QListWidget>(d, 1022)->count(), 2 + 2);  // classes Det, N; phrases S, NP
      Click(d, 1);
      // An OK without changes brings the dialog back, so a second step is needed to cancel it.
      // Without one the command would not return.
      OnNextDialog(okThenCancel);
    } else {
      Click(d, 2);
    }
  };
  OnNextDialog(okThenCancel);
  v.view->OnGrammarCommand(143);
  EXPECT_EQ(shown, 2);
  EXPECT_FALSE(v.doc.IsModified());

  // Adding a feature and confirming applies it.
  shown = 0;
  OnNextDialog([&](QDialog& d) {
    ++shown;
    // Typed as a user types: the edit enables "Add New" whether or not the
    // dialog's focus has settled on the name box yet.
    QTest::keyClicks(Ctl<QLineEdit>(d, 1020), "Num");
    Click(d, 1021);
    auto* dlg = static_cast<CQuickFeaturesDefinitionDlg*>(&d);
    EXPECT_EQ(dlg->FeatureButtons().size(), 1u);
    // Row 0 is "Det" and column 0 is the new feature; the click marks the feature as relevant to
    // that class.
    dlg->OnCellClicked(0, 0);
    Click(d, 1);
  });
  v.view->OnGrammarCommand(143);
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(v.doc.m_quickFeatures.GetFeatureCount(), 1);
  // "Det" is class 3, since O, Begin and End come before it although the dialog does not list
  // them. Mask 1 is the bit of feature 0.
  EXPECT_EQ(v.doc.m_quickFeatures.GetClassMask(3), 1u);
  EXPECT_TRUE(v.doc.m_quickFeatures.m_bBitsAssigned);
  EXPECT_TRUE(v.doc.IsModified());
}

// The dialogs as they show (pictures kept when SX_DIALOG_SHOTS names a folder).
TEST(AtnDialogs, PicturesOfTheDialogs) {
  ScriptedUi ui;
  ui.SetLenient(true);
  GrammarView v;
  CQuickFeature num("Num");
  for (const char* value : {"sg", "pl"}) num.AddValue(value);
  num.m_bCombinable = true;
  CQuickFeaturesDefinitionDlg features;
  features.m_edit.LoadFrom(v.doc);
  features.m_edit.m_features.push_back(std::make_unique<CQuickFeature>(num));
  features.m_edit.m_features.push_back(std::make_unique<CQuickFeature>("Gender"));
  // One bit per feature: 1 is Num alone, 3 is Num and Gender together.
  features.m_edit.m_rows[0].m_nMask = 1;
  features.m_edit.m_rows[1].m_nMask = 3;
  // These dialogs are shown without DoModal, so the initialisation and the transfer of data to the
  // controls are called by hand.
  features.OnInitDialog();
  features.UpdateData(false);
  CQuickFeatureCombinationsDlg combinations;
  combinations.m_pFeature = &num;
  combinations.OnInitDialog();
  CQuickFeatureDefaultCombinationDlg def;
  def.m_pFeature = &num;
  def.OnInitDialog();
  CParseEngineParametersDlg limits;
  limits.m_params.SetDefaults();
  limits.UpdateData(false);
  CAddPhraseOrClassDlg add(&v.doc, true, -1);
  add.UpdateData(false);
  const std::pair<QDialog*, const char*> dialogs[] = {{&features, "QuickFeaturesDefinitionDlg"},
                                                      {&combinations, "QuickFeatureCombinationsDlg"},
                                                      {&def, "QuickFeatureDefaultCombinationDlg"},
                                                      {&limits, "ParseEngineParametersDlg"},
                                                      {&add, "AddPhraseOrClassDlg"}};
  for (auto [dialog, name] : dialogs) {
    dialog->show();
    Settle();
    EXPECT_FALSE(dialog->windowTitle().isEmpty()) << name;
    // Without the environment variable nothing is written, and the checks are the same either way.
    if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) dialog->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    dialog->hide();
  }
  // Cells follow the row list: a fully shown row has one per feature.
  EXPECT_FALSE(features.Matrix()->CellRect(0, 1).isEmpty());
  EXPECT_EQ(features.FeatureButtons().size(), 2u);
  EXPECT_EQ(features.FeatureButtons()[0]->objectName(), "161");
}

// A phrase that refuses to lose a feature its instructions use: the dialog
// comes back with the edit kept, and Cancel there leaves the grammar as it was.
TEST(AtnDialogs, QuickFeatureRefusalReopensWithEditsKept) {
  ScriptedUi ui;
  ui.SetLenient(true);
  CSynGramDoc doc;
  doc.Copy(*sxtest::GrammarBuilder()
                .Classes({"N"})
                .Feature("Num", {"sg", "pl"})
                .RelevantToClass("N", "Num")
                .RelevantToPhrase("S", "Num")
                .Phrase("S")
                .Path({"N"})
                .Tree(sxtest::EditorTree(0, 1))
                .Build());
  doc.m_bContentValid = 1;
  sxtest::AttachProcedures(doc);
  doc.SetModifiedFlag(false);
  auto* view = new CAtnView;
  doc.AddView(view);
  view->OnInitialUpdate();
  int shown = 0;
  std::function<void(QDialog&)> step = [&](QDialog& d) {
    auto& dlg = static_cast<CQuickFeaturesDefinitionDlg&>(d);
    ++shown;
    if (shown == 1) {
      // The typed name has to reach the dialog's data through UpdateData before OnDelete is
      // called, since the handler is invoked directly here.
      Type(d, 1020, "Num");
      dlg.UpdateData(true);
      dlg.OnDelete();
      EXPECT_EQ(dlg.m_edit.FeatureCount(), 0);
      // The answer and the next step must both be in place before OK is pressed, because the
      // question and the reopened dialog follow from that press.
      ui.AnswerBox(IDNO);  // the phrase keeps its feature
      OnNextDialog(step);
      Click(d, 1);
    } else {
      EXPECT_EQ(dlg.m_edit.FeatureCount(), 0);  // the edit is still there
      EXPECT_EQ(dlg.FeatureButtons().size(), 0u);
      Click(d, 2);
    }
  };
  OnNextDialog(step);
  view->OnGrammarCommand(143);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(doc.m_quickFeatures.GetFeatureCount(), 1);
  // Neither the feature nor the instruction using it may be lost: the deletion existed only in the
  // dialog's edit.
  EXPECT_TRUE(doc.GetProc(0).GetStation(0).GetTransition(0).m_pTree);
  EXPECT_FALSE(doc.IsModified());
  // Deleted before the local document goes out of scope.
  delete view;
}

TEST(AtnView, ImportOfATextualGrammarNamesWhatGoesAndNoKeepsTheGrammar) {
  ScriptedUi ui;
  TempDir dir;
  GrammarView v;
  const std::string text = (dir / "g.ogm").string();
  // Written before features and instructions are added, so importing it later gives back the same
  // phrases and classes without them.
  ASSERT_TRUE(v.doc.WriteTextGrammar(text));
  // Quick features and instructions, which the text does not carry.
  for (const char* name : {"Case", "Num"}) ASSERT_TRUE(v.doc.m_quickFeatures.AddFeature(name));
  CProcDoc* np = v.doc.GetProcDoc(1);
  const XuTreePtr tree = CXuNode::Feature(0).Share();
  // One instruction on an arrow and one at the exit make the "2 instructions" named in the
  // question.
  np->m_pScene->GetTransition(0)->m_pTree = tree;
  // The exit instruction is held both by the procedure's data and by its scene, so the two are set
  // to the same tree.
  np->m_procDat.m_pExitTree = np->m_pScene->m_pExitTree = CXuNode::Feature(1).Share();
  v.doc.SetModifiedFlag(false);
  // Answers the file dialog with the text file. The hook is global and refers to locals, so it is
  // removed at the end of the test.
  SetFileDialogHook([&](const FileDialogRequest&, std::string& path) {
    path = text;
    return true;
  });
  // The import command is offered on the list face, not in the 3D background menu, so the view is
  // switched first.
  v.view->OnGrammarCommand(2029);
  ASSERT_EQ(v.view->m_bListMode, 1);
  constexpr const char* kReplace = "Are you sure you want to replace the present content and lose it?";
  ui.ExpectBox(kReplace, IDYES);
  // Comes only after the general question was answered with yes. The no here must still stop the
  // import before anything has been changed.
  ui.ExpectBox("g.ogm is a textual grammar, which holds no instructions and no quick features. Importing it removes "
               "2 instructions and the quick features Case, Num from this grammar. Import it all the same?",
               IDNO);
  v.Menu(2026, 2, 2);
  EXPECT_TRUE(v.runner.menus.back().HasCommand(2026));
  EXPECT_TRUE(ui.AllAnswersUsed());
  EXPECT_EQ(v.doc.m_quickFeatures.GetFeatureCount(), 2);
  // Compares the pointer and not the content: after a no, the very same procedure object must
  // still be there, not one rebuilt to look alike.
  EXPECT_EQ(v.doc.GetProcDoc(1), np);
  EXPECT_EQ(np->m_pScene->GetTransition(0)->m_pTree, tree);
  EXPECT_FALSE(v.doc.IsModified());
  // Yes: the text replaces the grammar.
  ui.ExpectBox(kReplace, IDYES);
  ui.ExpectBox("Import it all the same?", IDYES);
  v.Menu(2026, 2, 2);
  // The text brings back S and NP but no features, so the count falls from 2 to 0 and the grammar
  // is marked as changed.
  EXPECT_EQ(v.doc.m_quickFeatures.GetFeatureCount(), 0);
  EXPECT_EQ(v.doc.GetProcCount(), 2);
  EXPECT_TRUE(v.doc.IsModified());
  SetFileDialogHook({});
}

// A grammar file loaded into an open grammar and a new grammar made in it
// (as the workspace and the lexicon coupling do, each followed by an update
// of the views): the scene the views share and the rows of a view on its
// list face show the new content.
TEST(AtnView, EveryViewShowsAGrammarLoadedIntoItOrMadeNew) {
  ScriptedUi ui;
  ui.SetLenient(true);
  TempDir dir;
  GrammarView v;
  v.view->OnGrammarCommand(2029);
  ASSERT_EQ(v.view->m_bListMode, 1);
  // The first view stays on its list and the second shows the 3D scene, so both ways of showing
  // the same document are checked after one replacement.
  auto* second = new CAtnView;
  v.doc.AddView(second);
  second->resize(400, 300);
  second->OnInitialUpdate();
  const std::string file = (dir / "other.sgm").string();
  {
    // Lives only inside this block: the file is all that passes from it to the grammar under test.
    CSynGramDoc other;
    other.Copy(*sxtest::GrammarBuilder()
                    .Classes({"A", "B", "C"})
                    .Phrase("S")
                    .Path({"A", "XP"})
                    .Phrase("XP")
                    .Path({"B", "C"})
                    .Build());
    other.m_bContentValid = 1;
    sxtest::AttachProcedures(other);
    ASSERT_TRUE(other.WriteCopy(file));
  }
  // Run in this order on the same document, so the new grammar has to clear away what the loaded
  // file brought.
  const std::function<bool()> replacements[] = {[&] { return v.doc.OnOpenDocument(file); },
                                                [&] { return v.doc.OnNewDocument(); }};
  // The file gives two phrases, the three obligatory classes and its own three. A new grammar
  // starts with S and the obligatory classes alone.
  const std::vector<std::string> expected[] = {{"S", "XP", "O", "Begin", "End", "A", "B", "C"},
                                               {"S", "O", "Begin", "End"}};
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    ASSERT_TRUE(replacements[c]());
    v.doc.UpdateAllViews(nullptr);
    std::vector<std::string> labels, rows;
    // Fetched again in each round and not kept, so the test does not rely on the scene object
    // surviving the replacement.
    const CD3DFsm* scene = second->GetScene();
    for (int32_t n = 0; n < scene->GetNodeCount(); ++n) labels.push_back(scene->GetNode(n)->m_strLabel);
    for (int r = 0; r < v.view->List()->rowCount(); ++r)
      rows.push_back(v.view->List()->item(r, 0)->text().toStdString());
    EXPECT_EQ(labels, expected[c]);
    EXPECT_EQ(rows, expected[c]);
  }
  // The fixture deletes only its own view, so this one has to go before the document does.
  delete second;
}
