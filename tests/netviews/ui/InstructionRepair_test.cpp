// Instructions are never lost unseen: the instruction editor refuses at OK
// what the check would remove (and says what to do), a repair with
// comments shows each tree's first error before removing it, and Undo puts
// the removed instructions back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/XuInstructionLists.h"
#include "netviews/ui/AtnView.h"
#include "netviews/ui/EditTransitionInstructionsDlg.h"
#include "netviews/ui/QuickFeaturesDefinitionDlg.h"
#include "platform/docview/CommandIds.h"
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
  ~SubjectGrammar() { CloseView(); }
  void CloseView() {
    if (!view) return;
    proc->RemoveView(view);
    delete view;
    view = nullptr;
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

// Runs `step` once a dialog of kind D shows as the active modal window.
template <class D>
void OnNextDialogOf(std::function<void(D&)> step) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      timer->stop();
      timer->deleteLater();
      step(*d);
    }
  });
  timer->start();
}

// Clicks the matrix cell of `row` (as list 1022 names it) and `feature`,
// after checking that the user sees that row and that feature's button there.
void ClickRelevance(CQuickFeaturesDefinitionDlg& d, const char* row, const char* feature) {
  const int f = d.m_edit.FindFeature(feature);
  ASSERT_GE(f, 0) << feature;
  ASSERT_EQ(d.FeatureButtons()[static_cast<size_t>(f)]->text().toStdString(), feature);
  const QList<QListWidgetItem*> items = d.RowList()->findItems(QString::fromLatin1(row), Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1) << row;
  const int v = d.RowList()->row(items[0]);
  const QRect cell = d.Matrix()->CellRect(v, f);
  ASSERT_FALSE(cell.isEmpty()) << row;
  QTest::mouseClick(d.Matrix(), Qt::LeftButton, {}, cell.center());
}

void ClickOn(QWidget& d, int id) {
  auto* b = d.findChild<QPushButton*>(QString::number(id));
  ASSERT_NE(b, nullptr) << id;
  QTest::mouseClick(b, Qt::LeftButton);
}

// S: NP (arrow from the entry) then V; NP: N.  Case, Num and Pers are
// relevant to S, NP and the class N.  SET Pers = T.Pers on S's NP arrow and
// on NP's N arrow, IF Pers IS 3 on S's V arrow, and SET Num = pl on NP's
// exit.
struct AgreementGrammar {
  AgreementGrammar() {
    auto g = sxtest::GrammarBuilder()
                 .Classes({"N", "V"})
                 .Feature("Case", {"nom", "acc"})
                 .Feature("Num", {"sg", "pl"})
                 .Feature("Pers", {"1", "2", "3"})
                 .Phrase("S").Path({"NP", "V"})
                 .Phrase("NP").Path({"N"})
                 .RelevantToClass("N", "Case").RelevantToClass("N", "Num").RelevantToClass("N", "Pers")
                 .RelevantToPhrase("S", "Case").RelevantToPhrase("S", "Num").RelevantToPhrase("S", "Pers")
                 .RelevantToPhrase("NP", "Case").RelevantToPhrase("NP", "Num").RelevantToPhrase("NP", "Pers")
                 .Build();
    doc.Copy(*g);
    doc.m_bContentValid = 1;
    EXPECT_TRUE(sxtest::AttachProcedures(doc));
    EXPECT_TRUE(doc.m_quickFeatures.AssignBits());
    s = doc.GetProcDoc(0);
    np = doc.GetProcDoc(1);
    for (int32_t t = 0; t < s->m_pScene->GetTransitionCount(); ++t)
      (s->m_pScene->GetTransition(t)->m_nFrom == 0 ? sNp : sV) = t;
    TransitionInstructionLists agree, third, plural;
    agree.m_actions.push_back({2, -1, XU_FEATURE, 1, 2, -1, 1, XU_FEATURE, {}, {}});
    plural.m_actions.push_back({1, -1, XU_FEATURE, 1, 1, 1, 0, XU_VALUE, {}, {}});
    third.m_conditions.push_back({2, -1, 0, XU_FEATURE, {}, 0, 2, 2, 0, XU_VALUE, {}});
    subject = BuildInstructionTree(agree).Share();
    verb = BuildInstructionTree(third).Share();
    noun = BuildInstructionTree(agree).Share();
    number = BuildInstructionTree(plural).Share();
    Place(*s, sNp, subject);
    Place(*s, sV, verb);
    Place(*np, 0, noun);
    np->m_procDat.m_pExitTree = np->m_pScene->m_pExitTree = number;
    doc.SetModifiedFlag(false);
    view = new CAtnView;
    doc.AddView(view);
    view->resize(400, 300);
    view->OnInitialUpdate();
    npView = new CProcView;
    npView->m_bCreate3D = false;
    np->AddView(npView);
    npView->OnInitialUpdate();
    theApp.m_undo.Reset();
  }
  ~AgreementGrammar() {
    np->RemoveView(npView);
    delete npView;
    doc.RemoveView(view);
    delete view;
  }
  void Place(CProcDoc& proc, int32_t arrow, const XuTreePtr& tree) {
    proc.m_pScene->GetTransition(arrow)->m_pTree = tree;
    proc.m_bNetworkChanged = 1;
    doc.CopyNetworkValues(proc.GetPhraseIndex(doc));
  }
  XuTreePtr TableTree(int32_t phrase, int32_t arrow) {
    int32_t station = -1, entry = -1;
    if (!doc.FindTransitionOfArrow(phrase, arrow, station, entry)) return nullptr;
    return doc.GetProc(phrase).GetStation(station).GetTransition(entry).m_pTree;
  }
  // The four trees, the very ones of before, where the user put them, in
  // the networks and the station tables.
  void ExpectTreesInPlace() {
    EXPECT_EQ(s->m_pScene->GetTransition(sNp)->m_pTree, subject);
    EXPECT_EQ(TableTree(0, sNp), subject);
    EXPECT_EQ(s->m_pScene->GetTransition(sV)->m_pTree, verb);
    EXPECT_EQ(TableTree(0, sV), verb);
    EXPECT_EQ(np->m_pScene->GetTransition(0)->m_pTree, noun);
    EXPECT_EQ(TableTree(1, 0), noun);
    EXPECT_EQ(np->m_procDat.m_pExitTree, number);
  }
  uint32_t Mask(int32_t phrase) const { return doc.m_quickFeatures.GetPhraseMask(phrase); }

  ScriptedUi ui;
  CSynGramDoc doc;
  CProcDoc* s = nullptr;
  CProcDoc* np = nullptr;
  CAtnView* view = nullptr;
  CProcView* npView = nullptr;
  int32_t sNp = -1, sV = -1;
  XuTreePtr subject, verb, noun, number;
};

// Untick Pers for S and NP in the grammar view's quick-feature dialog, OK.
void UntickPers(AgreementGrammar& g, std::function<void(CQuickFeaturesDefinitionDlg&)> reshown = {}) {
  OnNextDialogOf<CQuickFeaturesDefinitionDlg>([&g, reshown](CQuickFeaturesDefinitionDlg& d) {
    ClickRelevance(d, "S", "Pers");
    ClickRelevance(d, "NP", "Pers");
    if (reshown) OnNextDialogOf<CQuickFeaturesDefinitionDlg>(reshown);
    ClickOn(d, 1);
  });
  g.view->OnGrammarCommand(143);
}

TEST(InstructionRepair, CancelAtARepairQuestionTakesTheWholeQuickFeatureEditBack) {
  AgreementGrammar g;
  // NP is asked first and repaired; Cancel at S's question.
  g.ui.ExpectBox("Phrase NP has some inconsistencies", IDYES);
  g.ui.ExpectBox("(Type=90) to unknown Feature 2 (unknown wrt Phrase)");
  g.ui.ExpectBox("Transition instructions removed for Transition N");
  g.ui.ExpectBox("Phrase S has some inconsistencies", IDCANCEL);
  bool reshownWithEdit = false;
  UntickPers(g, [&](CQuickFeaturesDefinitionDlg& d) {
    // Back in the dialog, the unticked cells as the user left them.
    reshownWithEdit = d.m_edit.m_rows[2].m_nMask == 0x3 && d.m_edit.m_rows[3].m_nMask == 0x3;
    ClickOn(d, 2);
  });
  EXPECT_TRUE(g.ui.AllAnswersUsed());
  EXPECT_TRUE(reshownWithEdit);
  const std::vector<std::string> boxes = g.ui.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_NE(boxes[3].find("Cancel: nothing is repaired"), std::string::npos) << boxes[3];
  // Nothing changed, and there is nothing to undo or redo.
  EXPECT_EQ(g.Mask(0), 0x7u);
  EXPECT_EQ(g.Mask(1), 0x7u);
  g.ExpectTreesInPlace();
  EXPECT_FALSE(theApp.m_undo.CanUndo());
  EXPECT_FALSE(theApp.m_undo.CanRedo());
  g.ui.Clear();
  g.doc.CheckAllPhrases();
  EXPECT_TRUE(g.ui.Boxes().empty());
}

TEST(InstructionRepair, OneUndoTakesBackTheQuickFeatureEditWithItsRepairsAndRedoMakesBoth) {
  AgreementGrammar g;
  g.ui.ExpectBox("Phrase NP has some inconsistencies", IDNO);
  g.ui.ExpectBox("Phrase S has some inconsistencies", IDYES);
  for (int i = 0; i < 4; ++i) g.ui.ExpectBox();  // S's comments: error and removal of each tree
  UntickPers(g);
  EXPECT_TRUE(g.ui.AllAnswersUsed());
  const std::vector<std::string> boxes = g.ui.Boxes();
  ASSERT_EQ(boxes.size(), 6u);
  // The comments name the feature and the instruction as the editor shows
  // them, after the check's own text.
  const std::string both = boxes[2] + "|" + boxes[4];
  for (const char* part :
       {"Reference by Inherent Feature or Value (Type=90) to unknown Feature 2 (unknown wrt Phrase)\n\nPers in SET "
        "Pers = T.Pers: the quick feature Pers is not relevant to phrase S.",
        "Reference by Inherent Feature or Value (Type=90) to unknown Feature 2 (unknown wrt Phrase)\n\nPers in IF "
        "Pers IS 3: the quick feature Pers is not relevant to phrase S."})
    EXPECT_NE(both.find(part), std::string::npos) << both;
  const auto removedNowhere = [&] {
    EXPECT_EQ(g.s->m_pScene->GetTransition(g.sNp)->m_pTree, nullptr);
    EXPECT_EQ(g.TableTree(0, g.sNp), nullptr);
    EXPECT_EQ(g.TableTree(0, g.sV), nullptr);
    EXPECT_EQ(g.np->m_pScene->GetTransition(0)->m_pTree, nullptr);
    EXPECT_EQ(g.TableTree(1, 0), nullptr);
    // Num stays relevant: the Num tree stays (renumbered as a copy).
    TransitionInstructionLists exit, number;
    ASSERT_TRUE(g.np->m_procDat.m_pExitTree);
    ASSERT_TRUE(TreeToInstructionLists(g.np->m_procDat.m_pExitTree.get(), &exit));
    ASSERT_TRUE(TreeToInstructionLists(g.number.get(), &number));
    EXPECT_EQ(exit, number);
    EXPECT_EQ(g.Mask(0), 0x3u);
    EXPECT_EQ(g.Mask(1), 0x3u);
  };
  removedNowhere();

  // Edit > Undo: relevance and trees as before the OK, no question.
  g.ui.Clear();
  g.doc.SetModifiedFlag(false);
  ASSERT_TRUE(theApp.m_undo.CanUndo());
  theApp.OnCmdMsg(ID_EDIT_UNDO, nullptr);
  EXPECT_EQ(g.Mask(0), 0x7u);
  EXPECT_EQ(g.Mask(1), 0x7u);
  g.ExpectTreesInPlace();
  EXPECT_TRUE(g.doc.IsModified());
  EXPECT_FALSE(theApp.m_undo.CanUndo());
  g.doc.CheckAllPhrases();
  EXPECT_TRUE(g.ui.Boxes().empty());

  // Edit > Redo: both again, silently.
  theApp.OnCmdMsg(ID_EDIT_REDO, nullptr);
  removedNowhere();
  EXPECT_TRUE(g.ui.Boxes().empty());
  // NP's exit instructions typed anew after the edit (SET Num = sg) stay
  // through its Undo; everything else comes back.
  RunModal(*g.npView, [&](CQtDialog& d) {
    ASSERT_EQ(List(d, 1011)->count(), 1);  // SET Num = pl
    List(d, 1011)->setCurrentRow(0);
    ClickButton(d, 1119);
    Choose(d, 1014, "Num");
    Choose(d, 1015, "sg (VAL)");
    ClickButton(d, 1013);
    ClickButton(d, 1);
  });
  ASSERT_TRUE(g.npView->EditInitExitInstructions(true));
  const XuTreePtr typed = g.np->m_procDat.m_pExitTree;
  ASSERT_TRUE(typed);
  ASSERT_NE(typed, g.number);
  theApp.OnCmdMsg(ID_EDIT_UNDO, nullptr);
  EXPECT_EQ(g.Mask(0), 0x7u);
  EXPECT_EQ(g.Mask(1), 0x7u);
  EXPECT_EQ(g.s->m_pScene->GetTransition(g.sNp)->m_pTree, g.subject);
  EXPECT_EQ(g.TableTree(0, g.sV), g.verb);
  EXPECT_EQ(g.TableTree(1, 0), g.noun);
  EXPECT_EQ(g.np->m_procDat.m_pExitTree, typed);
  EXPECT_EQ(g.np->m_pScene->m_pExitTree, typed);
}

TEST(InstructionEditor, RefusalOpensTheQuickFeaturesOnWhatItNamesAndKeepsWhatWasTyped) {
  SubjectGrammar g;
  auto* grammarView = new CAtnView;
  g.doc.AddView(grammarView);
  grammarView->OnInitialUpdate();
  bool keptAfterCancel = false, openedOnCase = false;
  RunModal(*g.view, [&](CQtDialog& d) {
    Choose(d, 1020, "T.Case");
    Choose(d, 1021, "nom (VAL)");
    ClickButton(d, 1113);
    Choose(d, 1014, "Num");
    Choose(d, 1015, "T.Num (inh VAR)");
    ClickButton(d, 1013);
    // OK: the refusal offers the quick features; Cancel there keeps all.
    g.ui.ExpectBox("Make Case relevant to S", IDYES);
    OnNextDialogOf<CQuickFeaturesDefinitionDlg>([&](CQuickFeaturesDefinitionDlg& q) { ClickOn(q, 2); });
    ClickOn(d, 1);
    keptAfterCancel = d.isVisible() && List(d, 1009)->count() == 1 && List(d, 1011)->count() == 1;
    // Again, and this time make Case relevant to S there.
    g.ui.ExpectBox("Make Case relevant to S", IDYES);
    OnNextDialogOf<CQuickFeaturesDefinitionDlg>([&](CQuickFeaturesDefinitionDlg& q) {
      openedOnCase = q.findChild<QLineEdit*>(QStringLiteral("1020"))->text() == QStringLiteral("Case") &&
                     q.RowList()->currentItem() && q.RowList()->currentItem()->text() == QStringLiteral("S");
      if (const char* dir = ::getenv("SX_DIALOG_SHOTS"))
        q.grab().save(QString::fromLocal8Bit(dir) + "/QuickFeaturesFromInstructionEditor.png");
      ClickRelevance(q, "S", "Case");
      ClickOn(q, 1);
    });
    ClickOn(d, 1);
  });
  // The OK went through once Case was relevant.
  ASSERT_TRUE(g.view->EditTransitionInstructions(g.np));
  EXPECT_TRUE(g.ui.AllAnswersUsed());
  EXPECT_TRUE(keptAfterCancel);
  EXPECT_TRUE(openedOnCase);
  EXPECT_TRUE(g.doc.m_quickFeatures.IsRelevantToPhrase(0, 0));
  const XuTreePtr tree = g.Scene().GetTransition(g.np)->m_pTree;
  ASSERT_TRUE(tree);
  TransitionInstructionLists lists;
  ASSERT_TRUE(TreeToInstructionLists(tree.get(), &lists));
  EXPECT_EQ(lists.m_conditions.size(), 1u);
  EXPECT_EQ(lists.m_actions.size(), 1u);
  EXPECT_EQ(g.TableTree(g.np), tree);
  // The grammar's last view closes the grammar with its procedures: the
  // procedure's view goes first.
  g.CloseView();
  g.doc.RemoveView(grammarView);
  delete grammarView;
}

}  // namespace
