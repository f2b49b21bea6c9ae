// The procedure view offscreen: two-step edits through its second menus,
// deletions with one-step undo, the three dialogs writing back through the
// one truth of the procedure (scene and station tables agree), the list
// face, and the teardown that resets the undo ring.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QListWidget>
#include <QTest>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/ui/ChangeTransitionProbabilityDlg.h"
#include "netviews/ui/EditPhraseVariablesDlg.h"
#include "netviews/ui/EditTransitionInstructionsDlg.h"
#include "netviews/ui/ProcView.h"
#include "platform/docview/ContextMenu.h"
#include "render3d/D3DFsm.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/netviews/ui/NetViewsFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

// The initialiser runs before main, so the Qt environment is registered by the time the tests
// start. GoogleTest takes ownership of it, so nothing here deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Chooses the item of the given text in the next menus; records the menus.
class PickingRunner : public CMenuRunner {
 public:
  // SetMenuRunner hands back the runner it replaces. The destructor puts that one back, so a
  // runner must live through the menus of its test, and nested runners must end in reverse order.
  PickingRunner() : m_previous(SetMenuRunner(this)) {}
  ~PickingRunner() override { SetMenuRunner(m_previous); }
  unsigned Run(CView&, const CContextMenu& menu, const std::vector<bool>&, const std::vector<bool>&, int, int,
               const Hooks& hooks) override {
    // Separators are left out and each item ends in a bar, so a test can compare the whole menu,
    // with its order, as one string.
    std::string texts;
    unsigned chosen = 0;
    for (const auto& item : menu.Items()) {
      if (item.IsSeparator()) continue;
      texts += item.text + "|";
      if (!picks.empty() && item.text == picks.front()) chosen = item.id;
    }
    menus.push_back(texts);
    // Each menu uses up one pick, even when no item bears that text. The menu then returns 0, as
    // it does when no picks are left, and the next menu looks for the next pick.
    if (!picks.empty()) picks.erase(picks.begin());
    if (hooks.closed) hooks.closed();
    return chosen;
  }
  std::vector<std::string> picks;
  std::vector<std::string> menus;

 private:
  CMenuRunner* m_previous;
};

// One procedure of a small grammar with its view attached, unmodified and with nothing to undo, so
// that a test sees just its own edits. Tests reach the same transition through the scene and
// through the grammar's station tables, and TablesMatch tells whether the two agree.
struct ProcWindow {
  explicit ProcWindow(int32_t phrase = 1) {
    // Phrase 1, NP, has six stations and one way through them: 0 to 3 to 4 to 5 to 1. Stations 0
    // and 1 are entry and exit, and station 2 has no transition. Terms are numbered phrases first,
    // then the pseudo-phrase, then classes: S 0, NP 1, NPx 2, N 3, V 4.
    auto g = sxtest::GrammarBuilder()
                 .Classes({"N", "V"})
                 .Feature("Num", {"sg", "pl"})
                 .Phrase("S").Path({"Begin", "NP", "End"})
                 .Phrase("NP", 6).Read(0, "N", 3, 1.0f).Read(3, "N", 4, 1.0f).Read(4, "V", 5, 1.0f).Read(5, "N", 1, 1.0f)
                 .Pseudo("NPx", "NP", -1)
                 .RelevantToPhrase("NP", "Num")
                 .Build();
    doc.Copy(*g);
    doc.m_bContentValid = 1;
    EXPECT_TRUE(sxtest::AttachProcedures(doc));
    proc = doc.GetProcDoc(phrase);
    view = new CProcView;
    // Set before the view is attached and gets its first update, so that both already find it
    // false.
    view->m_bCreate3D = false;
    proc->AddView(view);
    view->OnInitialUpdate();
    view->resize(500, 400);
    // The undo ring belongs to the global theApp and may still hold steps of an earlier test. The
    // flags below are cleared because building the window is not an edit, and the tests read
    // IsModified as the sign of one.
    theApp.m_undo.Reset();
    doc.SetModifiedFlag(false);
    proc->SetModifiedFlag(false);
  }
  ~ProcWindow() {
    // A test that closes the view itself sets the pointer to null, and then there is nothing left
    // to detach or delete. Otherwise the view goes here, while proc and doc still exist, since
    // members are destroyed after this body.
    if (view) {
      proc->RemoveView(view);
      delete view;
    }
  }
  CD3DFsm& Scene() { return *proc->m_pScene; }
  // Gives the lowest index among the transitions leaving the station, or -1 if there is none.
  // After a second one has been added at the end, this is still the older one.
  int32_t TransitionFrom(int32_t from) {
    for (int32_t t = 0; t < Scene().GetTransitionCount(); ++t)
      if (Scene().GetTransition(t)->m_nFrom == from) return t;
    return -1;
  }
  // Compares phrase 1, the constructor's default, so it belongs to windows opened on that phrase.
  bool TablesMatch() { return doc.StationTablesMatchNetwork(1); }
  // A pick as the right button leaves it.
  void Pick(int32_t hit, int32_t kind) {
    // With kind 0, the hit is a station number in all the picks below.
    view->m_nHit = hit;
    view->m_nHitKind = kind;
  }

  // Declared first and so destroyed last: messages raised while doc goes down still meet the
  // scripted answers.
  ScriptedUi ui;
  CSynGramDoc doc;
  CProcDoc* proc = nullptr;
  CProcView* view = nullptr;
};

// The second half of a two-step edit: the drag has left its start station, the pending command and
// the pick in the view, and the label chosen in the menu completes the transition.
TEST(ProcView, LabelMenuAddsTheDraggedTransitionAndUndoRemovesIt) {
  ProcWindow w;
  PickingRunner runner;
  // A drag from station 3 released on station 5 asks for the label.
  w.view->m_nDragNode = 3;
  // The pending command tells the label menu which edit to finish. This one joins the drag station
  // to the picked one, while 2021 in the probability test makes a loop on the picked station.
  w.view->m_nPendingCommand = 2024;
  w.Pick(5, 0);
  runner.picks = {"V"};
  ASSERT_TRUE(w.view->ShowRelabelMenu(10, 10));
  EXPECT_EQ(runner.menus.back(), "Zero|S|NP|NPx|N|V|Cancel|");
  ASSERT_EQ(w.Scene().GetTransitionCount(), 5);
  // The four old transitions keep indexes 0 to 3, so the new one is at 4.
  const CD3DTransition& added = *w.Scene().GetTransition(4);
  EXPECT_EQ(added.m_nFrom, 3);
  EXPECT_EQ(added.m_nTo, 5);
  EXPECT_EQ(added.m_nLabel, 4);
  // Station 3 had a single transition of probability 1. With two leaving it, each gets 0.5, so the
  // sum stays 1.
  EXPECT_FLOAT_EQ(added.m_fProbability, 0.5f);
  EXPECT_FLOAT_EQ(w.Scene().GetTransition(w.TransitionFrom(3))->m_fProbability, 0.5f);
  EXPECT_TRUE(w.TablesMatch());
  EXPECT_TRUE(w.doc.IsModified());
  // The finished edit must clear its pending state, or a later menu could complete it a second
  // time.
  EXPECT_EQ(w.view->m_nPendingCommand, 0);
  EXPECT_EQ(w.view->m_bHoldPick, 0);
  // One undo step takes back both effects, the added transition and the halved probability of the
  // old one.
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_EQ(w.Scene().GetTransitionCount(), 4);
  EXPECT_FLOAT_EQ(w.Scene().GetTransition(w.TransitionFrom(3))->m_fProbability, 1.0f);
  EXPECT_TRUE(w.TablesMatch());
}

TEST(ProcView, StationDeletionAndUndoRestoreTheNetwork) {
  ProcWindow w;
  auto snapshot = [&] {
    std::string s;
    for (auto& t : w.Scene().m_ppTransitions)
      s += std::to_string(t->m_nFrom) + "-" + std::to_string(t->m_nTo) + ":" + std::to_string(t->m_nLabel) + "@" +
           std::to_string(t->m_fProbability) + " ";
    return s + std::to_string(w.Scene().GetNodeCount());
  };
  const std::string before = snapshot();
  w.Pick(4, 0);
  w.view->OnProcCommand(2003);
  EXPECT_EQ(w.Scene().GetNodeCount(), 5);
  // Station 4 takes the transitions 3 to 4 and 4 to 5 with it. Of the four, 0 to 3 and 5 to 1
  // remain.
  EXPECT_EQ(w.Scene().GetTransitionCount(), 2);
  EXPECT_TRUE(w.TablesMatch());
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(w.TablesMatch());
  // The entry is refused.
  w.ui.SetLenient(true);
  w.Pick(0, 0);
  w.view->OnProcCommand(2003);
  EXPECT_EQ(w.ui.Flashes().back(), "Begin nor End Node can be deleted!");
}

TEST(ProcView, InstructionEditorWritesTheTreeIntoScenesAndTables) {
  ProcWindow w;
  w.Scene().m_variables.Add(CVariable(VAR_BOOLEAN, "seen"));
  const int32_t t = w.TransitionFrom(3);
  // Held so that the tree after a cancelled dialog can be compared with the one before it.
  XuTreePtr original = w.Scene().GetTransition(t)->m_pTree;
  // Cancel leaves the tree.
  w.view->m_runDialog = [](CQtDialog& d) {
    d.UpdateData(false);
    d.show();
    Settle();
    // The boolean variable's type shows whole in its box.
    auto* variable = d.findChild<QComboBox*>(QStringLiteral("1014"));
    // Index 0 is Num, the feature relevant to NP, which comes before the phrase's own variables.
    // So "seen" is at 1.
    variable->setCurrentIndex(1);
    auto* type = d.findChild<QLineEdit*>(QStringLiteral("1131"));
    EXPECT_EQ(type->text(), QStringLiteral("boolean"));
    // A line edit scrolls to keep its cursor in view. With the cursor at 0, the start of the text
    // is what shows.
    EXPECT_EQ(type->cursorPosition(), 0);
    EXPECT_LT(type->fontMetrics().horizontalAdvance(type->text()), type->width());
    // Escape in a combo box leaves the editor open.
    variable->setFocus();
    // A combo box with its list closed passes Escape on to its parent, and a QDialog closes on it
    // by default, so the editor has to stop the key itself.
    QTest::keyClick(variable, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    SaveShot(d, "EditTransitionInstructionsDlg");
    d.hide();
    // The callback takes the place of the modal loop. What it returns is the dialog's result for
    // the view, so no button has to be pressed to end the dialog.
    return static_cast<int>(QDialog::Rejected);
  };
  ASSERT_FALSE(w.view->EditTransitionInstructions(t));
  EXPECT_EQ(w.Scene().GetTransition(t)->m_pTree, original);
  EXPECT_FALSE(w.proc->IsModified());
  // IF Num IS sg, SET seen = true, but only if seen IS false.
  w.view->m_runDialog = [](CQtDialog& d) {
    d.UpdateData(false);
    auto* left = d.findChild<QComboBox*>(QStringLiteral("1020"));
    left->setCurrentIndex(0);
    d.findChild<QComboBox*>(QStringLiteral("1021"))->setCurrentIndex(0);
    // Each of the three buttons turns the two boxes set just before it into a line of its own
    // list: 1113 fills 1009 with the condition, 1013 fills 1011 with the assignment, and 1024
    // fills 1010 with the assignment's own condition.
    d.findChild<QPushButton*>(QStringLiteral("1113"))->click();
    d.findChild<QComboBox*>(QStringLiteral("1014"))->setCurrentIndex(1);
    d.findChild<QComboBox*>(QStringLiteral("1015"))->setCurrentIndex(1);
    d.findChild<QPushButton*>(QStringLiteral("1013"))->click();
    d.findChild<QComboBox*>(QStringLiteral("1016"))->setCurrentIndex(1);
    d.findChild<QComboBox*>(QStringLiteral("1017"))->setCurrentIndex(0);
    d.findChild<QPushButton*>(QStringLiteral("1024"))->click();
    EXPECT_EQ(d.findChild<QListWidget*>(QStringLiteral("1009"))->item(0)->text(), QStringLiteral("IF Num IS sg"));
    EXPECT_EQ(d.findChild<QListWidget*>(QStringLiteral("1011"))->item(0)->text(), QStringLiteral("SET seen = true"));
    EXPECT_EQ(d.findChild<QListWidget*>(QStringLiteral("1010"))->count(), 1);
    return static_cast<int>(QDialog::Accepted);
  };
  ASSERT_TRUE(w.view->EditTransitionInstructions(t));
  const XuTreePtr tree = w.Scene().GetTransition(t)->m_pTree;
  ASSERT_TRUE(tree);
  // The two conditions nest: the outer one tests Num, its second child is the IF that guards the
  // assignment, and the assignment is the second child of that.
  EXPECT_EQ(tree->m_nType, XU_IF_ROOT);
  EXPECT_EQ(tree->GetChild(0).m_nType, XU_EQUAL);
  EXPECT_EQ(tree->GetChild(1).m_nType, XU_IF);
  EXPECT_EQ(tree->GetChild(1).GetChild(1).m_nType, XU_ASSIGN);
  // The station table holds the same tree; the procedure is modified.
  int32_t station = -1, entry = -1;
  // A scene numbers its transitions straight through, while the tables keep them by station. This
  // call turns the scene index into a station and an entry within it.
  ASSERT_TRUE(w.doc.FindTransitionOfArrow(1, t, station, entry));
  EXPECT_EQ(w.doc.GetProc(1).GetStation(station).GetTransition(entry).m_pTree, tree);
  EXPECT_TRUE(w.proc->IsModified());
  EXPECT_TRUE(w.doc.IsModified());
  EXPECT_EQ(w.doc.m_bCompiled, 0);
}

TEST(ProcView, VariablesDialogSharesTheScenesSetAndRefusesUsedDeletions) {
  ProcWindow w;
  w.ui.SetLenient(true);
  w.Scene().m_variables.Add(CVariable(VAR_BOOLEAN, "a"));
  w.Scene().m_variables.Add(CVariable(VAR_INTEGER, "b"));
  // "b" is used by a tree of the phrase.
  CXuNode set(XU_ASSIGN);
  // The tree reads b = 3. It names the variable by its index, 1, and not by its name, so deleting
  // "a" must renumber it.
  set.AddChild(CXuNode(XU_NUM_VAR, 1));
  set.AddChild(CXuNode(XU_INT_CONST, 3));
  w.Scene().GetTransition(0)->m_pTree = set.Share();
  w.view->m_runDialog = [](CQtDialog& d) {
    SaveShot(d, "EditPhraseVariablesDlg");
    auto* list = d.findChild<QListWidget*>(QStringLiteral("1009"));
    // Num takes row 0, so a variable's row is its index plus one: "a" is in row 1 and "b" in row
    // 2.
    EXPECT_EQ(list->count(), 3);  // Num (inherent), a, b
    list->setCurrentRow(2);
    d.findChild<QPushButton*>(QStringLiteral("1119"))->click();  // b is used: refused
    EXPECT_EQ(list->count(), 3);
    list->setCurrentRow(1);
    d.findChild<QPushButton*>(QStringLiteral("1119"))->click();  // a goes
    EXPECT_EQ(list->count(), 2);
    d.findChild<QLineEdit*>(QStringLiteral("1018"))->setText(QStringLiteral("when"));
    // The box lists the types in the order of the VAR_ constants, so the constant serves as the
    // index.
    d.findChild<QComboBox*>(QStringLiteral("1014"))->setCurrentIndex(VAR_TIME);
    EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("197"))->text(), QStringLiteral("12:00"));
    EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("1014"))->currentIndex(), VAR_TIME);
    d.findChild<QPushButton*>(QStringLiteral("1114"))->click();
    EXPECT_EQ(list->count(), 3);
    return static_cast<int>(QDialog::Accepted);
  };
  ASSERT_TRUE(w.view->EditPhraseVariables());
  const CVariableSet& vars = w.Scene().m_variables;
  ASSERT_EQ(vars.GetCount(), 2);
  EXPECT_EQ(vars.GetVariable(0).m_strName, "b");
  // The time is stored in minutes after midnight: 12:00 is 12 * 60 = 720.
  EXPECT_EQ(vars.GetVariable(1).m_nInitValue, 720);
  // "b" moved to 0 in the tree.
  EXPECT_EQ(w.Scene().GetTransition(0)->m_pTree->GetChild(0).m_nIndex, 0);
  EXPECT_EQ(w.proc->m_procDat.m_variables.GetCount(), 2);
  EXPECT_TRUE(w.doc.IsModified());
  EXPECT_NE(w.ui.Flashes().front().find("b is used in"), std::string::npos);
}

TEST(ProcView, ProbabilityDialogStoresRebalancedValues) {
  ProcWindow w;
  PickingRunner runner;
  w.view->m_nPendingCommand = 2021;
  w.Pick(3, 0);
  runner.picks = {"V"};
  w.view->ShowRelabelMenu(0, 0);  // a loop on 3: 0.5 and 0.5
  const int32_t loop = w.Scene().GetTransitionCount() - 1;
  EXPECT_EQ(w.Scene().GetTransition(loop)->m_nTo, 3);
  // An untouched OK changes nothing.
  w.view->m_runDialog = [](CQtDialog&) { return static_cast<int>(QDialog::Accepted); };
  // Adding the loop has marked the procedure as modified. The flag is cleared so that the next
  // check speaks of the dialog alone.
  w.proc->SetModifiedFlag(false);
  ASSERT_TRUE(w.view->EditProbabilities(loop));
  EXPECT_FALSE(w.proc->IsModified());
  w.view->m_runDialog = [](CQtDialog& d) {
    auto& dlg = dynamic_cast<CChangeTransitionProbabilityDlg&>(d);
    SaveShot(d, "ChangeTransitionProbabilityDlg");
    dlg.OnSliderReleased(0, 800);  // the picked (top) row is position 0: the newest transition
    // The values are thousandths and must add up to 1000, so 800 in the first row leaves 200 for
    // the other. The slider stands one below the number in its field.
    EXPECT_EQ(dlg.SliderOf(1)->value(), 199);
    EXPECT_EQ(dlg.ValueFieldOf(1)->text(), QStringLiteral("200"));
    return static_cast<int>(QDialog::Accepted);
  };
  ASSERT_TRUE(w.view->EditProbabilities(loop));
  const float a = w.Scene().GetTransition(loop)->m_fProbability;
  // The loop was added last, so the lowest transition from station 3 is the old one to station 4.
  const float b = w.Scene().GetTransition(w.TransitionFrom(3))->m_fProbability;
  EXPECT_NEAR(a, 0.8f, 1e-6);
  EXPECT_NEAR(a + b, 1.0f, 1e-6);
  int32_t station = -1, entry = -1;
  ASSERT_TRUE(w.doc.FindTransitionOfArrow(1, loop, station, entry));
  EXPECT_FLOAT_EQ(w.doc.GetProc(1).GetStation(station).GetTransition(entry).m_fProbability, a);
  // A station with one transition is refused.
  w.ui.SetLenient(true);
  EXPECT_FALSE(w.view->EditProbabilities(w.TransitionFrom(4)));
  EXPECT_EQ(w.ui.Flashes().back(), "Only 1 Transition from this Node! (So Prob=100%)");
}

TEST(ProcView, ListFaceRowsAndPseudoEntries) {
  ProcWindow w;
  PickingRunner runner;
  w.view->OnProcCommand(2029);
  QTableWidget* list = w.view->ListFace();
  // A row for each of the six stations and one for each of the four transitions.
  EXPECT_EQ(list->rowCount(), 6 + 4);
  EXPECT_EQ(list->horizontalHeaderItem(11)->text(), QStringLiteral("Probability"));
  // Titles and values whole, numbers on one line.
  EXPECT_FALSE(list->wordWrap());
  for (int c = 0; c < list->columnCount(); ++c) {
    const int width = list->columnWidth(c);
    EXPECT_LT(list->horizontalHeader()->fontMetrics().horizontalAdvance(list->horizontalHeaderItem(c)->text()), width)
        << c;
    for (int r = 0; r < list->rowCount(); ++r) {
      if (QTableWidgetItem* item = list->item(r, c)) {
        EXPECT_LT(list->fontMetrics().horizontalAdvance(item->text()), width) << c << " " << r;
      }
    }
  }
  // Any row of station 3's block picks station 3.
  for (int r = 0; r < list->rowCount(); ++r)
    if (list->item(r, 0)->text() == QStringLiteral("  3")) list->selectRow(r + 1);
  // In the list face the selected row decides the pick. The selected row is the one below station
  // 3's own, its transition, and it still gives the station.
  EXPECT_EQ(w.view->PickAt(0, 0), 3);
  // Set as a pseudo-phrase entry.
  w.ui.SetLenient(true);
  runner.picks = {"NPx"};
  w.view->OnProcCommand(2022);
  EXPECT_EQ(w.doc.m_pseudoPhrases[0].m_entry.m_nProc, 1);
  EXPECT_EQ(w.doc.m_pseudoPhrases[0].m_entry.m_nEntryStation, 3);
  EXPECT_TRUE(w.doc.IsModified());
  bool marked = false;
  // The same table is read again after the command, so the view must have refilled it in place.
  // Column 1 needs an item in each row, since the text is read without a null check.
  for (int r = 0; r < list->rowCount(); ++r) marked |= list->item(r, 1)->text() == QStringLiteral("PhraseEntry");
  EXPECT_TRUE(marked);
  // Clearing the entry of a station that has none changes nothing.
  w.doc.SetModifiedFlag(false);
  w.Pick(4, 0);
  w.view->OnProcCommand(2028);
  EXPECT_EQ(w.doc.m_pseudoPhrases[0].m_entry.m_nEntryStation, 3);
  EXPECT_FALSE(w.doc.IsModified());
  // Entry and exit are refused without a second menu.
  const size_t menus = runner.menus.size();
  w.Pick(1, 0);
  w.view->OnProcCommand(2022);
  EXPECT_EQ(runner.menus.size(), menus);
  EXPECT_EQ(w.ui.Flashes().back(), "Standard In and Out can't be a PseudoProc EntryStation");
}

TEST(ProcView, ClosingResetsTheUndoRingAndSyncs) {
  ProcWindow w;
  // Puts a step into the ring, so that finding it empty after closing means something.
  w.view->Editor().AddStationRecorded(0, 0, 0);
  EXPECT_TRUE(theApp.m_undo.CanUndo());
  // A network change the tables have not seen.
  w.Scene().GetTransition(0)->m_nLabel = 4;
  // Number and text of the label are both set directly, past the editor, so nothing has yet
  // carried the change to the station tables.
  w.Scene().GetTransition(0)->m_strLabel = "V";
  w.proc->RemoveView(w.view);
  w.proc->AddView(w.view);
  // The view is attached again when it is deleted, and the fixture's destructor must then not
  // touch it, hence the null pointer.
  delete w.view;
  w.view = nullptr;
  EXPECT_FALSE(theApp.m_undo.CanUndo());
  EXPECT_TRUE(w.TablesMatch());
}

// Parses the word read as N or V with `doc`; the complete parses.
int32_t ParseNorV(CSynGramDoc& doc) {
  // Returns -1 when a step before the parse fails or no forest comes back, which keeps these cases
  // apart from a forest with 0 complete parses.
  if (!doc.PrepareForParsing()) return -1;
  auto chart = parsetest::MakeChart(doc, {{{"N"}, {"V"}}});
  std::unique_ptr<CWordLattice> lattice;
  if (!chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice)) return -1;
  theApp.m_bAllowParsingFlashRemarks = false;
  CParseForestDoc* forest = nullptr;
  doc.ParseSentence(*lattice, &forest);
  return forest ? forest->GetCompleteCount() : -1;
}

TEST(ProcView, EditedInstructionSurvivesSaveAndReloadAndTheParserRunsIt) {
  ScriptedUi ui;
  ui.SetLenient(true);
  parsetest::WorkDir dir;
  netviewtest::ParseTemplates templates;
  netviewtest::TwoWayGrammar g;
  ASSERT_EQ(ParseNorV(g.doc), 2);
  CProcDoc* x = g.doc.GetProcDoc(1);
  auto* view = new CProcView;
  view->m_bCreate3D = false;
  x->AddView(view);
  view->OnInitialUpdate();
  // A boolean "ok" (false), and on X's N transition: IF ok IS true.
  view->m_runDialog = [](CQtDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("1018"))->setText(QStringLiteral("ok"));
    d.findChild<QComboBox*>(QStringLiteral("1014"))->setCurrentIndex(VAR_BOOLEAN);
    d.findChild<QPushButton*>(QStringLiteral("1114"))->click();
    return static_cast<int>(QDialog::Accepted);
  };
  ASSERT_TRUE(view->EditPhraseVariables());
  int32_t arrow = -1;
  // Terms are matched by number, as the scene stores them. X has just one N transition, so it
  // doesn't matter that the loop would keep the last match.
  for (int32_t t = 0; t < x->m_pScene->GetTransitionCount(); ++t)
    if (x->m_pScene->GetTransition(t)->m_nLabel == g.doc.FindTerm("N")) arrow = t;
  ASSERT_GE(arrow, 0);
  view->m_runDialog = [](CQtDialog& d) {
    d.UpdateData(false);
    // No feature is relevant to X, so its own variable "ok" is at index 0, where NP had Num. Index
    // 1 of the value box is true.
    d.findChild<QComboBox*>(QStringLiteral("1020"))->setCurrentIndex(0);
    d.findChild<QComboBox*>(QStringLiteral("1021"))->setCurrentIndex(1);
    d.findChild<QPushButton*>(QStringLiteral("1113"))->click();
    return static_cast<int>(QDialog::Accepted);
  };
  ASSERT_TRUE(view->EditTransitionInstructions(arrow));
  // A copy of the nodes, not a handle, to be compared by content with the tree that the loaded
  // grammar builds for itself.
  const CXuNode edited = *x->m_pScene->GetTransition(arrow)->m_pTree;
  x->RemoveView(view);
  delete view;

  CArchive out(std::string("g.sgm"));
  g.doc.Serialize(out);
  CSynGramDoc loaded;
  CArchive in(out.Bytes(), "g.sgm");
  loaded.Serialize(in);
  loaded.m_bContentValid = 1;
  // A later change time sets the loaded grammar apart from g.doc, which was parsed in the same
  // work folder.
  loaded.m_changeTime = g.doc.m_changeTime + 1;
  // Without this flag the loops would pass silently if the loaded procedure had no N transition at
  // all.
  bool found = false;
  for (const AtnStation& s : loaded.GetProc(1).m_stations)
    for (const AtnTransition& t : s.m_transitions)
      if (t.m_nLabel == loaded.FindTerm("N")) {
        ASSERT_TRUE(t.m_pTree);
        EXPECT_EQ(*t.m_pTree, edited);
        found = true;
      }
  EXPECT_TRUE(found);
  ASSERT_NE(loaded.GetProc(1).m_pProcDat, nullptr);
  // With failing ways dropped, the N reading is now forbidden.
  const uint32_t flags = theApp.m_nParseFlags;
  theApp.m_nParseFlags |= 0x400000;
  // "ok" starts as false and nothing sets it, so the condition on N fails. The V transition has no
  // condition, and of the two parses counted at the start one remains.
  EXPECT_EQ(ParseNorV(loaded), 1);
  // The flags are global and would reach later tests. The check above is an EXPECT, so this line
  // runs even if it fails.
  theApp.m_nParseFlags = flags;
}

}  // namespace
