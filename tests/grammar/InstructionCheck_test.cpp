// The instruction check of trees against their grammar and phrase, the
// variables' check and repair, and a procedure's check and repair.
#include <gtest/gtest.h>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "render3d/D3DFsm.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Classes Det, N; features Num {sg, pl} (two named combinations) relevant
// to N and to S, Case {nom} relevant to NP; S: N (arrow 0), zero (arrow 1),
// PS (arrow 2, based on NP), NP (arrow 3); NP has a boolean variable.
struct Grammar {
  // Turns the built grammar into a document with one procedure document per phrase, as the checks
  // need both: the phrase for its arrows and relevant features, the procedure for its variables.
  Grammar() {
    // Arrows are numbered by station and not in the order of these calls. Station 0 has N, zero
    // and PS as arrows 0 to 2, so the call of NP from station 2 is arrow 3 although it is added
    // second.
    auto g = sxtest::GrammarBuilder()
                 .Classes({"Det", "N"})
                 .Feature("Num", {"sg", "pl"})
                 .Feature("Case", {"nom"})
                 .RelevantToClass("N", "Num")
                 .RelevantToPhrase("S", "Num")
                 .RelevantToPhrase("NP", "Case")
                 .Phrase("S", 3)
                 .Read(0, "N", 2)
                 .Call(2, "NP", 1)
                 .Zero(0, 1)
                 .Call(0, "PS", 1)
                 .Variable(VAR_INTEGER, "n")
                 .Phrase("NP")
                 .Path({"Det"})
                 .Variable(VAR_BOOLEAN, "def")
                 .Pseudo("PS", "NP", 0)
                 .Build();
    doc.Copy(*g);
    // Two combinations on top of the values sg and pl give Num the value indices 0 to 3. That is
    // why value 3 passes in the table below and value 4 is out of range.
    doc.m_quickFeatures.GetFeature(0).m_combinations.resize(2);
    doc.ResizePhraseTables();
    for (int32_t p = 0; p < doc.GetProcCount(); ++p) {
      CProcDoc* proc = doc.CreateProcDoc();
      // Each document is entered in the table under its phrase index, where GetProcDoc finds it,
      // and gets its name and variables before the network is built. Trees name variables by
      // index, so the copy must keep their order.
      doc.m_ppProcDocs[static_cast<size_t>(p)] = proc;
      proc->m_procDat.m_strName = doc.GetProcName(p);
      proc->m_procDat.m_variables.Copy(doc.GetProc(p).m_pProcDat->m_variables);
      proc->BuildFromPhrase(doc, p);
    }
  }
  CProcDoc& S() { return *doc.GetProcDoc(0); }
  CSynGramDoc doc;
};

// The order of the children carries meaning: the first is the side assigned to or compared, the
// second the value.
CXuNode Binary(int32_t code, CXuNode left, CXuNode right) {
  CXuNode n(code);
  n.AddChild(std::move(left));
  n.AddChild(std::move(right));
  return n;
}

TEST(InstructionCheck, OneRowPerRule) {
  Grammar g;
  const XuCheckContext ctx = g.S().MakeCheckContext(g.doc, 0);
  const CXuNode feature = CXuNode::Feature(0);
  // The flag turns the same feature into "T.Num": it is then judged against the class or phrase on
  // the arrow, not against the phrase that holds the instruction.
  const CXuNode target = CXuNode::Feature(0, XU_FLAG_TARGET);
  // A transition of -1 ties the tree to no arrow. Arrow 0 reads N, 1 is zero, 2 calls PS and 3
  // calls NP, so "T.Num" passes on 0 and fails on 3, where Case is the relevant feature. S has no
  // arrow 9.
  struct Row {
    const char* what;
    CXuNode tree;
    int32_t transition;
    const char* message;  // null: passes
  } rows[] = {
      {"xor of one", [] { CXuNode n(XU_XOR); n.AddChild(CXuNode(XU_AND)); return n; }(), -1,
       "N-ary (N  at least 2) operation 13 has 1 operands"},
      {"not of none", CXuNode(XU_NOT), -1, "Unary operation 14 has 0 operands"},
      {"increment", [] { CXuNode n(XU_INCREMENT); n.AddChild(CXuNode::Variable(XU_NUM_VAR, 0)); return n; }(), -1,
       "Xu Variable Type illegal or not yet implemented"},
      {"childless set", CXuNode(XU_ASSIGN), -1, "Binary operation 80 has 0 operands"},
      {"set T.", Binary(XU_ASSIGN, target, CXuNode::Value(0, 0)), 0, "Assignment operation has transition related operand"},
      {"left unknown", Binary(XU_EQUAL, CXuNode::Feature(-1), CXuNode::Value(0, 0)), -1,
       "Left elem. of assignment or comparison unknown in Proc S"},
      {"bad right", Binary(XU_EQUAL, feature, CXuNode(XU_SUM)), -1, "Assignment or comparison has illegal right operand of type 51"},
      {"bad left", Binary(XU_EQUAL, CXuNode::Value(0, 0), CXuNode::Value(0, 0)), -1,
       "Assignment or comparison has illegal left operand of type 91"},
      {"SET n = 5", Binary(XU_ASSIGN, CXuNode::Variable(XU_NUM_VAR, 0), CXuNode(XU_INT_CONST, 5)), -1, nullptr},
      {"not implemented", CXuNode(130), -1, "Xu Variable Type illegal or not yet implemented"},
      {"no feature 7", CXuNode::Feature(7), -1, "Reference by Type 90 to nonexistant Feature 7"},
      {"feature unknown to phrase", CXuNode::Feature(1), -1,
       "Reference by Inherent Feature or Value (Type=90) to unknown Feature 1 (unknown wrt Phrase)"},
      {"T. on no transition", target, 9, "Reference to illegal Transition 9"},
      {"T. class", target, 0, nullptr},
      {"T. phrase", target, 3, "Reference to an in the TransitionPhrase (NP) unknown Feature Num"},
      {"T. zero", target, 1, "Reference to a Transition related Feature Num when transition is neither Phrase nor Class labelled"},
      {"T. pseudo via its base", CXuNode::Feature(1, XU_FLAG_TARGET), 2, nullptr},
      {"value count + 1", CXuNode::Value(0, 3), -1, nullptr},
      {"value out of range", CXuNode::Value(0, 4), -1, "Reference to a Transition related Feature (Num) Value (4) that is out of range"},
      {"own variable", CXuNode::Variable(XU_NUM_VAR, 0), -1, nullptr},
      {"no variable 3", CXuNode::Variable(XU_NUM_VAR, 3), -1, "Reference to an illegal Variable 3"},
      {"wrong type", CXuNode::Variable(XU_BOOL_VAR, 0), -1, "Xu Variable Type (boolean) incompatible with Variable Type"},
      {"T. variable of class", CXuNode::Variable(XU_BOOL_VAR, 0, XU_FLAG_TARGET), 0,
       "Reference to a Transition related Variable when transition isn't a Phrase"},
      {"T. variable of NP", CXuNode::Variable(XU_BOOL_VAR, 0, XU_FLAG_TARGET), 3, nullptr},
      {"T. no variable of NP", CXuNode::Variable(XU_BOOL_VAR, 1, XU_FLAG_TARGET), 3,
       "Reference to a (Phrase)Transition related Variable that's illegal in that Phrase"},
  };
  for (const Row& row : rows) {
    ScriptedUi ui;
    // An answer is queued only where a box is expected, and a fresh ui for each row keeps the
    // counts apart.
    if (row.message) ui.AnswerBox(IDOK);
    // Both forms must agree on the verdict. The single box counted below has to come from Check,
    // which shows that CheckQuiet raises none and that a failing tree is reported once.
    EXPECT_EQ(row.tree.CheckQuiet(ctx, row.transition), row.message == nullptr) << row.what;
    EXPECT_EQ(row.tree.Check(ctx, row.transition, true), row.message == nullptr) << row.what;
    if (row.message) {
      ASSERT_EQ(ui.Boxes().size(), 1u) << row.what;
      EXPECT_EQ(ui.Boxes()[0], row.message) << row.what;
      EXPECT_EQ(ui.Shown_()[0].caption, "Repair comment");
    }
  }
}

// The first failure named as the instruction editor shows instructions.
TEST(InstructionCheck, FailuresInTheEditorsWords) {
  Grammar g;
  const XuCheckContext ctx = g.S().MakeCheckContext(g.doc, 0);
  // Case is relevant to NP but not to S, so this harmless-looking test is a misfit anywhere in S.
  const CXuNode caseIsNom = Binary(XU_EQUAL, CXuNode::Feature(1), CXuNode::Value(1, 0));
  // The words quote the operand at fault, then its instruction, then the reason if there is one to
  // give. The reason names whichever side was consulted: phrase S for "Case", phrase NP for
  // "T.Num" on arrow 3, class N for "T.Case" on arrow 0. Feature 7 has no name to show, so the
  // words are empty although a failure is found.
  struct Row {
    CXuNode tree;
    int32_t transition;
    const char* words;  // empty: nothing to name
  } rows[] = {
      {caseIsNom, -1, "Case in IF Case IS nom: the quick feature Case is not relevant to phrase S."},
      {[&] { CXuNode n(XU_NOT); n.AddChild(caseIsNom); return n; }(), -1,
       "Case in IF Case IS NOT nom: the quick feature Case is not relevant to phrase S."},
      {Binary(XU_ASSIGN, CXuNode::Feature(0), CXuNode::Feature(0, XU_FLAG_TARGET)), 3,
       "T.Num in SET Num = T.Num: the quick feature Num is not relevant to phrase NP."},
      {Binary(XU_ASSIGN, CXuNode::Feature(0), CXuNode::Feature(1, XU_FLAG_TARGET)), 0,
       "T.Case in SET Num = T.Case: the quick feature Case is not relevant to class N."},
      {[&] {
         // The first statement is fit, and the second uses the integer n as a boolean. Only the
         // failing statement is quoted, not the whole sequence.
         CXuNode seq(XU_SEQUENCE);
         seq.AddChild(Binary(XU_ASSIGN, CXuNode::Variable(XU_NUM_VAR, 0), CXuNode(XU_INT_CONST, 5)));
         seq.AddChild(Binary(XU_ASSIGN, CXuNode::Variable(XU_BOOL_VAR, 0), CXuNode(XU_BOOL_CONST, 1)));
         return seq;
       }(), -1, "n in SET n = true."},
      {Binary(XU_ASSIGN, CXuNode::Feature(0, XU_FLAG_TARGET), CXuNode::Value(0, 0)), 0, "In SET T.Num = sg."},
      {CXuNode::Feature(7), -1, ""},
  };
  for (const Row& row : rows) {
    const std::optional<XuCheckFailure> failure = row.tree.FirstMisfit(ctx, row.transition);
    ASSERT_TRUE(failure) << row.words;
    EXPECT_EQ(DescribeMisfit(row.tree, *failure, ctx, row.transition), row.words);
  }
}

TEST(VariableRepair, EdgeCases) {
  Grammar g;
  CVariableSet set;
  CVariable longString(VAR_STRING, "s");
  longString.m_strInitString = std::string(5000, 'x');
  set.Add(longString);
  set.Add(CVariable(VAR_BOOLEAN, "b", -1));
  set.Add(CVariable(VAR_QFEATURE, "f", 5));
  // Two faults in one variable, an unknown type and an empty name. With one fault in each of the
  // three before it, that makes the five boxes answered below.
  set.Add(CVariable(-1, ""));
  EXPECT_FALSE(set.Check(g.doc));
  {
    ScriptedUi ui;
    for (int i = 0; i < 5; ++i) ui.AnswerBox(IDOK);
    EXPECT_TRUE(set.Repair(g.doc, true));
    EXPECT_TRUE(ui.AllAnswersUsed());
  }
  EXPECT_TRUE(set.Check(g.doc));
  // The first 128 characters are kept inside a notice, so the repaired string is longer than 128
  // and still has to pass Check.
  EXPECT_EQ(set.GetVariable(0).m_strInitString,
            "String was too long: Repair shortend it to <<" + std::string(128, 'x') + ">>");
  EXPECT_EQ(set.GetVariable(1).m_nInitValue, 0);
  EXPECT_EQ(set.GetVariable(2).m_nInitValue, 0);
  // The made-up name carries 0 although the variable stands at index 3.
  EXPECT_EQ(set.GetVariable(3).m_strName, "RepairedVar0");
  EXPECT_EQ(set.GetVariable(3).m_nType, VAR_INTEGER);
  // Without features a feature variable stays unfit.
  CAtnDat bare;
  CVariableSet feature;
  feature.Add(CVariable(VAR_QFEATURE, "f", 5));
  ScriptedUi ui;
  // Resetting the value to 0 helps only if there is a feature for it to belong to. Callers must
  // heed the false returned here, since the variable is still unfit.
  EXPECT_FALSE(feature.Repair(bare, false));
  EXPECT_FALSE(feature.Check(bare));
}

TEST(ProcedureRepair, DropsUnfitTreesEverywhereAndSaysHowMany) {
  Grammar g;
  CProcDoc& s = g.S();
  // Features 0 and 1 exist, so 9 is out of range. One shared tree is hung on both copies of arrow
  // 0: the scene's and the station table's.
  XuTreePtr bad = CXuNode::Feature(9).Share();
  s.m_pScene->m_ppTransitions[0]->m_pTree = bad;
  g.doc.GetProc(0).GetStation(0).GetTransition(0).m_pTree = bad;
  s.m_procDat.m_pInitTree = CXuNode(130).Share();
  s.m_pScene->m_pInitTree = s.m_procDat.m_pInitTree;
  EXPECT_FALSE(s.CheckInstructions(g.doc, 0));
  {
    ScriptedUi ui;  // without comments: one notice with the count
    EXPECT_TRUE(s.RepairInstructions(g.doc, 0, false));
    ASSERT_EQ(ui.Flashes().size(), 1u);
    // Four references were spoilt but two trees are counted: the initial tree, held by the
    // procedure data and the scene, and the tree of arrow 0, held by the scene and the station
    // table. All four must be null afterwards.
    EXPECT_NE(ui.Flashes()[0].find("2 instruction tree(s)"), std::string::npos);
    EXPECT_TRUE(ui.Boxes().empty());
  }
  EXPECT_EQ(s.m_procDat.m_pInitTree, nullptr);
  EXPECT_EQ(s.m_pScene->m_pInitTree, nullptr);
  EXPECT_EQ(s.m_pScene->m_ppTransitions[0]->m_pTree, nullptr);
  EXPECT_EQ(g.doc.GetProc(0).GetStation(0).GetTransition(0).m_pTree, nullptr);
  EXPECT_TRUE(s.CheckInstructions(g.doc, 0));
  // With comments: the error, then the removal.
  s.m_pScene->m_ppTransitions[0]->m_pTree = bad;
  // With comments on, one bad tree takes two answers: first the reason found by the check, then
  // the notice of which arrow lost its instructions.
  ScriptedUi ui;
  ui.AnswerBox(IDOK);
  ui.AnswerBox(IDOK);
  EXPECT_TRUE(s.RepairInstructions(g.doc, 0, true));
  ASSERT_EQ(ui.Boxes().size(), 2u);
  EXPECT_EQ(ui.Boxes()[0], "Reference by Type 90 to nonexistant Feature 9");
  EXPECT_EQ(ui.Boxes()[1], "Transition instructions removed for Transition N (Node 0 to 2)");
}

TEST(ProcedureRepair, CheckAllPhrasesAsksOncePerUnfitPhrase) {
  Grammar g;
  // With no features left, the feature variable added next cannot be repaired, so the phrase would
  // still be unfit however often it was asked about. One queued answer and one box show that it is
  // asked about once.
  g.doc.m_quickFeatures.Clear();
  g.S().m_procDat.m_variables.Add(CVariable(VAR_QFEATURE, "f", 5));
  ScriptedUi ui;
  ui.AnswerBox(IDNO);  // asked once; the feature variable stays unfit
  g.doc.CheckAllPhrases();
  EXPECT_TRUE(ui.AllAnswersUsed());
  EXPECT_EQ(ui.Boxes().size(), 1u);
}

}  // namespace
