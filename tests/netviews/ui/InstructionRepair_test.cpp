// Instructions are never lost unseen: the instruction editor refuses at OK
// what the check would remove (and says what to do), a repair with
// comments shows each tree's first error before removing it, and Undo puts
// the removed instructions back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/ui/EditTransitionInstructionsDlg.h"
#include "netviews/ui/ProcView.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// S: NP (arrow from the entry) then V; S knows Num and Pers, NP also Case.
struct SubjectGrammar {
  SubjectGrammar() {
    auto g = sxtest::GrammarBuilder()
                 .Classes({"N", "V"})
                 .Feature("Case", {"nom", "acc"})
                 .Feature("Num", {"sg", "pl"})
                 .Feature("Pers", {"1", "2", "3"})
                 .Phrase("S").Path({"NP", "V"})
                 .Phrase("NP").Path({"N"})
                 .RelevantToPhrase("S", "Num").RelevantToPhrase("S", "Pers")
                 .RelevantToPhrase("NP", "Case").RelevantToPhrase("NP", "Num").RelevantToPhrase("NP", "Pers")
                 .Build();
    doc.Copy(*g);
    doc.m_bContentValid = 1;
    EXPECT_TRUE(sxtest::AttachProcedures(doc));
    proc = doc.GetProcDoc(0);
    view = new CProcView;
    view->m_bCreate3D = false;
    proc->AddView(view);
    view->OnInitialUpdate();
    for (int32_t t = 0; t < Scene().GetTransitionCount(); ++t)
      (Scene().GetTransition(t)->m_nFrom == 0 ? np : v) = t;
    theApp.m_undo.Reset();
  }
  ~SubjectGrammar() {
    proc->RemoveView(view);
    delete view;
  }
  CD3DFsm& Scene() { return *proc->m_pScene; }
  XuTreePtr TableTree(int32_t arrow) {
    int32_t station = -1, entry = -1;
    if (!doc.FindTransitionOfArrow(0, arrow, station, entry)) return nullptr;
    return doc.GetProc(0).GetStation(station).GetTransition(entry).m_pTree;
  }
  ScriptedUi ui;
  CSynGramDoc doc;
  CProcDoc* proc = nullptr;
  CProcView* view = nullptr;
  int32_t np = -1, v = -1;
};

QPushButton* Button(QWidget& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }
QComboBox* Combo(QWidget& d, int id) { return d.findChild<QComboBox*>(QString::number(id)); }
QListWidget* List(QWidget& d, int id) { return d.findChild<QListWidget*>(QString::number(id)); }
void ClickButton(QWidget& d, int id) {
  QPushButton* b = Button(d, id);
  ASSERT_NE(b, nullptr) << id;
  ASSERT_TRUE(b->isVisible() && b->isEnabled()) << id;
  QTest::mouseClick(b, Qt::LeftButton);
}
// Chooses the entry of a combo box by its text, as the keyboard would.
void Choose(QWidget& d, int id, const char* text) {
  QComboBox* c = Combo(d, id);
  ASSERT_NE(c, nullptr) << id;
  const int i = c->findText(QString::fromLatin1(text));
  ASSERT_GE(i, 0) << text;
  c->setFocus();
  c->setCurrentIndex(i);
  c->hidePopup();
}

// The dialog runs modally; `script` works it once it shows.
void RunModal(CProcView& view, std::function<void(CQtDialog&)> script) {
  view.m_runDialog = [script](CQtDialog& d) {
    QTimer::singleShot(0, &d, [&d, script] {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
      script(d);
    });
    return d.DoModal();
  };
}

TEST(InstructionEditor, RefusesAtOkWhatTheCheckWouldRemoveAndSaysWhatToDo) {
  SubjectGrammar g;
  // IF T.Case IS nom, SET Num = T.Num, SET Pers = T.Pers on the subject NP.
  bool refusedAndOpen = false;
  RunModal(*g.view, [&](CQtDialog& d) {
    Choose(d, 1020, "T.Case");
    Choose(d, 1021, "nom (VAL)");
    ClickButton(d, 1113);
    Choose(d, 1014, "Num");
    Choose(d, 1015, "T.Num (inh VAR)");
    ClickButton(d, 1013);
    Choose(d, 1014, "Pers");
    Choose(d, 1015, "T.Pers (inh VAR)");
    ClickButton(d, 1013);
    ASSERT_EQ(List(d, 1009)->count(), 1);
    ASSERT_EQ(List(d, 1011)->count(), 2);
    g.ui.ExpectBox("Make Case relevant to S");
    ClickButton(d, 1);
    // Still open, with what was typed.
    refusedAndOpen = d.isVisible() && List(d, 1009)->count() == 1 && List(d, 1011)->count() == 2;
    // Without the condition the settings fit.
    List(d, 1009)->setCurrentRow(0);
    ClickButton(d, 1118);
    ClickButton(d, 1);
  });
  ASSERT_TRUE(g.view->EditTransitionInstructions(g.np));
  EXPECT_TRUE(refusedAndOpen);
  const std::vector<std::string> boxes = g.ui.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The value nom of Case does not fit: the quick feature Case is not relevant to phrase S"),
            std::string::npos)
      << boxes[0];
  const XuTreePtr tree = g.Scene().GetTransition(g.np)->m_pTree;
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->m_nType, XU_SEQUENCE);
  EXPECT_EQ(g.TableTree(g.np), tree);
  // The check has nothing to repair.
  g.ui.Clear();
  g.doc.CheckAllPhrases();
  EXPECT_TRUE(g.ui.Boxes().empty());
  EXPECT_EQ(g.Scene().GetTransition(g.np)->m_pTree, tree);

  // Refused again, then Cancel: the tree stays as it was.
  bool refusedAgain = false;
  RunModal(*g.view, [&](CQtDialog& d) {
    Choose(d, 1020, "T.Case");
    Choose(d, 1021, "acc (VAL)");
    ClickButton(d, 1113);
    g.ui.ExpectBox("The value acc of Case does not fit");
    ClickButton(d, 1);
    refusedAgain = d.isVisible();
    ClickButton(d, 2);
  });
  EXPECT_FALSE(g.view->EditTransitionInstructions(g.np));
  EXPECT_TRUE(refusedAgain);
  EXPECT_EQ(g.Scene().GetTransition(g.np)->m_pTree, tree);
}

TEST(InstructionEditor, EnterInAValueBoxAddsTheConditionInsteadOfClosing) {
  SubjectGrammar g;
  bool open = false;
  RunModal(*g.view, [&](CQtDialog& d) {
    Choose(d, 1020, "Num");
    Choose(d, 1021, "sg (VAL)");
    QTest::keyClick(Combo(d, 1021), Qt::Key_Return);
    open = d.isVisible() && List(d, 1009)->count() == 1;
    ClickButton(d, 1);
  });
  ASSERT_TRUE(g.view->EditTransitionInstructions(g.v));
  EXPECT_TRUE(open);
  const XuTreePtr tree = g.Scene().GetTransition(g.v)->m_pTree;
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->m_nType, XU_EQUAL);
}

TEST(InstructionRepair, CommentsShowEachTreesFirstErrorAndUndoPutsTheTreesBack) {
  SubjectGrammar g;
  // Trees the editor would refuse, as an older file may hold them: a
  // condition on Case (not known in S) deep in the NP arrow's tree, and an
  // init tree on a variable S does not have.
  CXuNode cond(XU_EQUAL);
  cond.AddChild(CXuNode::Feature(0, XU_FLAG_TARGET));
  cond.AddChild(CXuNode::Value(0, 0));
  CXuNode set(XU_ASSIGN);
  set.AddChild(CXuNode::Feature(1));
  set.AddChild(CXuNode::Feature(1, XU_FLAG_TARGET));
  CXuNode root(XU_IF_ROOT);
  root.AddChild(std::move(cond));
  root.AddChild(std::move(set));
  const XuTreePtr unfit = root.Share();
  g.Scene().GetTransition(g.np)->m_pTree = unfit;
  g.proc->m_bNetworkChanged = 1;
  g.doc.CopyNetworkValues(0);
  ASSERT_EQ(g.TableTree(g.np), unfit);
  const XuTreePtr init = CXuNode::Variable(XU_NUM_VAR, 4).Share();
  g.proc->m_procDat.m_pInitTree = g.Scene().m_pInitTree = init;
  // A fitting tree on V stays.
  const XuTreePtr fits = CXuNode::Feature(1).Share();
  g.Scene().GetTransition(g.v)->m_pTree = fits;

  g.ui.ExpectBox("Phrase S has some inconsistencies", IDYES);
  g.ui.ExpectBox("Reference to an illegal Variable 4");
  g.ui.ExpectBox("Init instructions removed");
  g.ui.ExpectBox("Reference by Inherent Feature or Value (Type=91) to unknown Feature 0 (unknown wrt Phrase)");
  g.ui.ExpectBox("Transition instructions removed for Transition NP (Node 0 to 2)");
  g.doc.CheckAllPhrases();
  EXPECT_TRUE(g.ui.AllAnswersUsed());
  EXPECT_EQ(g.Scene().GetTransition(g.np)->m_pTree, nullptr);
  EXPECT_EQ(g.TableTree(g.np), nullptr);
  EXPECT_EQ(g.proc->m_procDat.m_pInitTree, nullptr);
  EXPECT_EQ(g.Scene().GetTransition(g.v)->m_pTree, fits);

  // Undo: both come back, in the network, the station table and the
  // procedure data; Redo removes them again.
  g.proc->SetModifiedFlag(false);
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_EQ(g.Scene().GetTransition(g.np)->m_pTree, unfit);
  EXPECT_EQ(g.TableTree(g.np), unfit);
  EXPECT_EQ(g.proc->m_procDat.m_pInitTree, init);
  EXPECT_EQ(g.Scene().m_pInitTree, init);
  EXPECT_EQ(g.Scene().GetTransition(g.v)->m_pTree, fits);
  EXPECT_TRUE(g.proc->IsModified());
  ASSERT_TRUE(theApp.m_undo.Redo());
  EXPECT_EQ(g.TableTree(g.np), nullptr);
  EXPECT_EQ(g.proc->m_procDat.m_pInitTree, nullptr);
  ASSERT_TRUE(theApp.m_undo.Undo());
  // Once Case is known in S the restored tree fits and stays.
  g.doc.m_quickFeatures.m_phraseMasks[0] |= QuickFeatureBit(0);
  g.proc->m_procDat.m_pInitTree = g.Scene().m_pInitTree = nullptr;
  g.doc.CheckAllPhrases();
  EXPECT_EQ(g.TableTree(g.np), unfit);
}

}  // namespace
