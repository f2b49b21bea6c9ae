// The procedure view's rules and edits without a window: label names and
// menus, probability rules, node spin, list rows, and the edits with their
// undo steps, the station tables kept in line with the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/FsmSceneView.h"
#include "netviews/ProcEditRules.h"
#include "netviews/ProcEditor.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// P = 2, Q = 1, C = 5 ("O", "Begin", "End", "N", "V").
std::unique_ptr<CAtnDat> MenuGrammar() {
  return sxtest::GrammarBuilder()
      .Classes({"N", "V"})
      .Phrase("S").Path({"Begin", "NP", "V", "End"})
      .Phrase("NP").Path({"N"})
      .Pseudo("NPx", "NP", 0)
      .Build();
}

TEST(ProcEditRules, LabelNamesAndMenus) {
  auto g = MenuGrammar();
  ASSERT_EQ(g->GetProcCount(), 2);
  ASSERT_EQ(g->GetPseudoProcCount(), 1);
  ASSERT_EQ(g->GetClassCount(), 5);
  // Labels 0 to C - 1 are classes. Negative labels count phrases from -1 and go on with the
  // pseudo-phrases, so with P = 2 the first of these is -3. A label past either end, 5 or -4 here,
  // falls back to the plain transition texts.
  struct Case {
    int32_t label;
    const char* shortLabel;
    const char* fullLabel;
  } cases[] = {{0, "O", "Class O"},          {4, "V", "Class V"},       {5, "T", "Transition"},
               {-1, "S", "Phrase S"},        {-2, "NP", "Phrase NP"},   {-3, "NPx", "PseudoPhrase NPx"},
               {-4, "T", "Transition"}};
  for (const Case& c : cases) {
    const ProcLabelTexts t = ProcLabelTextsOf(g.get(), c.label);
    EXPECT_EQ(t.m_strLabel, c.shortLabel) << c.label;
    EXPECT_EQ(t.m_strFullLabel, c.fullLabel) << c.label;
  }
  // Without a grammar no label can be looked up, and the fallback is used for a number that would
  // otherwise be class N.
  EXPECT_EQ(ProcLabelTextsOf(nullptr, 3).m_strFullLabel, "Transition");

  int32_t label = 99;
  // Position 0 is label 0, then come P phrases, Q pseudo-phrases and the classes from 3 on. Begin
  // and End are left out, so position 4 is label 3, and with 1 + 2 + 1 + 2 = 6 entries position 6
  // is the first one refused.
  struct Id {
    int32_t n;
    bool ok;
    int32_t label;
  } ids[] = {{0, true, 0}, {1, true, -1}, {2, true, -2}, {3, true, -3}, {4, true, 3}, {5, true, 4}, {6, false, 0}};
  for (const Id& id : ids) {
    EXPECT_EQ(ProcLabelOfMenuPosition(id.n, 2, 1, 5, label), id.ok) << id.n;
    if (id.ok) {
      EXPECT_EQ(label, id.label) << id.n;
    }
  }
  // The menu items carry their label values, whatever their number.
  std::vector<std::pair<std::string, int32_t>> items;
  // Items without text are skipped. Cancel is recognised by its command, so its value plays no
  // part in the comparison.
  for (const ProcMenuItem& item : ProcLabelMenu(*g))
    if (!item.m_strText.empty()) items.emplace_back(item.m_strText, item.m_nCommand == 2025 ? 2025 : item.m_nValue);
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"Zero", 0}, {"S", -1}, {"NP", -2}, {"NPx", -3}, {"N", 3}, {"V", 4}, {"Cancel", 2025}};
  EXPECT_EQ(items, expected);
}

TEST(ProcEditRules, Probabilities) {
  std::vector<float> one = {1.0f};
  // The call halves the shares already there and returns the one for the newcomer. That is 0.5
  // however many there were, not 1 / (n + 1), so the sum stays 1.
  EXPECT_FLOAT_EQ(ProcAddTransitionShares(one), 0.5f);
  EXPECT_FLOAT_EQ(one[0], 0.5f);
  std::vector<float> two = {0.6f, 0.4f};
  EXPECT_FLOAT_EQ(ProcAddTransitionShares(two), 0.5f);
  EXPECT_FLOAT_EQ(two[0], 0.3f);
  EXPECT_FLOAT_EQ(two[1], 0.2f);
  std::vector<float> none;
  // With nothing to halve, the first transition of a station takes the whole probability.
  EXPECT_FLOAT_EQ(ProcAddTransitionShares(none), 1.0f);
  // Unset values are equal shares first.
  std::vector<float> unset = {-1.0f, -1.0f};
  EXPECT_FLOAT_EQ(ProcAddTransitionShares(unset), 0.5f);
  EXPECT_FLOAT_EQ(unset[0], 0.25f);
  std::vector<float> rest = {0.3f, 0.2f};
  // What is left sums to 0.5, and dividing by that sum gives 0.3 / 0.5 = 0.6 and 0.2 / 0.5 = 0.4.
  ProcRescaleAfterDelete(rest);
  EXPECT_FLOAT_EQ(rest[0], 0.6f);
  EXPECT_FLOAT_EQ(rest[1], 0.4f);
  std::vector<float> zeros = {0.0f, 0.0f, 0.0f};
  // A sum of 0 cannot be divided by, so the shares become equal instead.
  ProcRescaleAfterDelete(zeros);
  EXPECT_FLOAT_EQ(zeros[2], 1.0f / 3.0f);

  EXPECT_FLOAT_EQ(ProcRotationSpeed(2009), 0.0003f);
  EXPECT_FLOAT_EQ(ProcRotationSpeed(2010), 0.00008f);
  EXPECT_FLOAT_EQ(ProcRotationSpeed(2011), 0.00002f);
  const float speed = 0.00008f;
  float spin = 0.0f;
  // Each value is worked out from the one before, in a cycle of three: 0 gives -0.00018, that
  // gives -0.00048, and that gives 0 again. The calls must therefore stay in this order.
  spin = ProcNextNodeSpin(spin, speed);
  EXPECT_FLOAT_EQ(spin, -0.0001f - speed);
  spin = ProcNextNodeSpin(spin, speed);
  EXPECT_FLOAT_EQ(spin, -0.0004f - speed);
  spin = ProcNextNodeSpin(spin, speed);
  EXPECT_EQ(spin, 0.0f);
}

// A grammar document with procedures, and a headless view over phrase p.
struct ProcFixture {
  // The document gets its own copy of the grammar, then its procedures, and only then can a view
  // be attached and updated. The checks here are EXPECTs because an ASSERT returns from its
  // function and cannot stand in a constructor.
  explicit ProcFixture(std::unique_ptr<CAtnDat> g, int32_t phrase) : editor(view) {
    doc.Copy(*g);
    doc.m_bContentValid = 1;
    EXPECT_TRUE(sxtest::AttachProcedures(doc));
    proc = doc.GetProcDoc(phrase);
    proc->AddView(&view);
    view.OnInitialUpdate();
    // The undo ring belongs to the application and is shared by the tests, so steps left by an
    // earlier one must go before this one counts its own.
    theApp.m_undo.Reset();
  }
  // The view is destroyed before the document, because it is declared after it. Without RemoveView
  // the procedure would still hold a pointer to it at that point.
  ~ProcFixture() {
    theApp.m_undo.Reset();
    proc->RemoveView(&view);
  }
  CD3DFsm& Scene() { return *proc->m_pScene; }
  // Transitions as "from-to:label@probability", nodes' lists, positions.
  std::string Snapshot() {
    // Two snapshots are equal when arrows, their order, the station lists and the positions agree.
    // Numbers are rounded by the format, to four places for probabilities, and an instruction tree
    // is noted as present or not, without its content.
    std::string s;
    char buf[96];
    for (auto& t : Scene().m_ppTransitions) {
      std::snprintf(buf, sizeof buf, "%d-%d:%d@%.4f%s ", t->m_nFrom, t->m_nTo, t->m_nLabel,
                    static_cast<double>(t->m_fProbability), t->m_pTree ? "+tree" : "");
      s += buf;
    }
    for (auto& n : Scene().m_ppNodes) {
      std::snprintf(buf, sizeof buf, "|%d(%.2f,%.2f,%.2f):", n->m_nIndex, static_cast<double>(n->m_afShape[0]),
                    static_cast<double>(n->m_afShape[1]), static_cast<double>(n->m_afShape[2]));
      s += buf;
      for (int32_t e : n->m_transitions) s += std::to_string(e) + ",";
    }
    return s;
  }
  // The phrase index is asked for on each call instead of being kept, since phrases can be
  // renumbered by an edit.
  bool TablesMatch() { return doc.StationTablesMatchNetwork(proc->GetPhraseIndex(doc)); }

  // Declared first, so it exists before the document and the view are made and is still there
  // while they are destroyed.
  ScriptedUi ui;
  CSynGramDoc doc;
  CProcDoc* proc = nullptr;
  // Must stay above the editor, which is constructed with a reference to it.
  CFsmSceneView view;
  CProcEditor editor;
};

TEST(ProcEditor, AddedTransitionsHalveTheirStation) {
  // S: 0 -Begin-> 2 -NP-> 3 -V-> 4 -End-> 1 (one transition each).
  ProcFixture f(MenuGrammar(), 0);
  ASSERT_EQ(f.Scene().GetNodeCount(), 5);
  // Gives every station a known full probability, so the halves below are exact.
  for (auto& t : f.Scene().m_ppTransitions) t->m_fProbability = 1.0f;
  // Finds the V arrow by the station it leaves instead of assuming its index. The -1 for none is
  // caught by the check that follows.
  const int32_t other = [&] {
    for (int32_t i = 0; i < f.Scene().GetTransitionCount(); ++i)
      if (f.Scene().GetTransition(i)->m_nFrom == 3) return i;
    return -1;
  }();
  ASSERT_GE(other, 0);
  const int32_t before = f.Scene().GetTransitionCount();
  // The arguments are from, to and label. The new arrow is appended, so its index is the old count
  // and the other indices do not move.
  const int32_t index = f.editor.AddArrowRecorded(3, 4, 3);
  ASSERT_EQ(index, before);
  EXPECT_FLOAT_EQ(f.Scene().GetTransition(index)->m_fProbability, 0.5f);
  EXPECT_FLOAT_EQ(f.Scene().GetTransition(other)->m_fProbability, 0.5f);
  EXPECT_EQ(f.Scene().GetTransition(index)->m_strFullLabel, "Class N");
  EXPECT_TRUE(f.TablesMatch());
  EXPECT_TRUE(f.proc->IsModified());
  EXPECT_TRUE(f.doc.IsModified());
  // Undo removes exactly that transition and gives the probability back.
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_EQ(f.Scene().GetTransitionCount(), before);
  EXPECT_FLOAT_EQ(f.Scene().GetTransition(other)->m_fProbability, 1.0f);
  EXPECT_TRUE(f.TablesMatch());
  // A refused transition records nothing.
  EXPECT_EQ(f.editor.AddArrowRecorded(3, 99, 3), -1);
  // The one step recorded so far has been undone, so a step found here could come only from the
  // refused call.
  EXPECT_FALSE(theApp.m_undo.CanUndo());
}

TEST(ProcEditor, StationDeletionUndoesInOneStep) {
  // NP: 0 -Det-> 2 -N-> 1 (0.75) and 0 -N-> 1 (0.25).
  ProcFixture f(sxtest::MakeNestedGrammar(), 1);
  // The tree puts a "+tree" mark into the snapshot, so the comparison after Undo also covers
  // instructions and not just the arrows.
  f.Scene().m_ppTransitions[0]->m_pTree = CXuNode(XU_SEQUENCE).Share();
  const std::string before = f.Snapshot();
  ASSERT_EQ(f.Scene().GetNodeCount(), 3);
  ASSERT_TRUE(f.editor.DeleteStation(2));
  EXPECT_EQ(f.Scene().GetNodeCount(), 2);
  ASSERT_EQ(f.Scene().GetTransitionCount(), 1);
  // Both arrows through station 2 go with it. The direct N arrow is left with 0.25 and is scaled
  // up to 1.
  EXPECT_FLOAT_EQ(f.Scene().GetTransition(0)->m_fProbability, 1.0f);
  EXPECT_TRUE(f.TablesMatch());
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_EQ(f.Snapshot(), before);
  EXPECT_TRUE(f.TablesMatch());
  // Two arrows, a station and a rescaling made up the deletion, and a single Undo has used up all
  // of it.
  EXPECT_FALSE(theApp.m_undo.CanUndo());
  ASSERT_TRUE(theApp.m_undo.Redo());
  EXPECT_EQ(f.Scene().GetNodeCount(), 2);
  EXPECT_TRUE(f.TablesMatch());
}

TEST(ProcEditor, DeletionRefusalsAndRescaling) {
  // Read takes from, label, to and probability. Station 3 has three arrows with 0.5, 0.3 and 0.2,
  // so that two of them are left to rescale when one is deleted.
  ProcFixture f(sxtest::GrammarBuilder()
                    .Classes({"N", "V"})
                    .Phrase("S").Path({"Begin", "N", "End"})
                    .Phrase("P", 5)
                    .Read(3, "N", 4, 0.5f).Read(3, "V", 2, 0.3f).Read(3, "N", 1, 0.2f).Read(4, "V", 1, 1.0f)
                    .Read(0, "N", 3).Read(2, "V", 1)
                    .Build(),
                1);
  // Entry, exit, and a station of a "Begin"/"End" transition stay.
  ProcFixture s(sxtest::MakeSimpleGrammar(), 0);
  f.ui.SetLenient(true);
  s.ui.SetLenient(true);
  EXPECT_FALSE(s.editor.DeleteStation(0));
  EXPECT_FALSE(s.editor.DeleteStation(1));
  EXPECT_FALSE(s.editor.DeleteStation(2));
  // Label 1 is Begin; its arrow is looked up by label.
  for (int32_t t = 0; t < s.Scene().GetTransitionCount(); ++t)
    if (s.Scene().GetTransition(t)->m_nLabel == 1) {
      EXPECT_FALSE(s.editor.DeleteArrow(t));
    }
  // One message for each refusal: three stations and one Begin arrow.
  EXPECT_EQ(s.ui.Flashes().size(), 4u);
  EXPECT_NE(s.ui.Flashes()[0].find("Begin nor End Node can be deleted!"), std::string::npos);
  EXPECT_NE(s.ui.Flashes()[2].find("In S or W, these nodes are essential."), std::string::npos);

  // Station 3 has two N arrows, so the label would not tell them apart; the pair of ends does.
  int32_t victim = -1;
  for (int32_t t = 0; t < f.Scene().GetTransitionCount(); ++t) {
    const CD3DTransition& tr = *f.Scene().GetTransition(t);
    if (tr.m_nFrom == 3 && tr.m_nTo == 4) victim = t;
  }
  ASSERT_GE(victim, 0);
  ASSERT_TRUE(f.editor.DeleteArrow(victim));
  std::vector<float> left;
  for (auto& t : f.Scene().m_ppTransitions) {
    if (t->m_nFrom == 3) left.push_back(t->m_fProbability);
    // Station 4 lost an incoming arrow, not an outgoing one, so its own probability must not be
    // touched.
    if (t->m_nFrom == 4) {
      EXPECT_FLOAT_EQ(t->m_fProbability, 1.0f);
    }
  }
  ASSERT_EQ(left.size(), 2u);
  EXPECT_NEAR(left[0] + left[1], 1.0f, 1e-6);
  // 0.3 and 0.2 become 0.6 and 0.4. Taking the larger one keeps the check free of the order of the
  // arrows.
  EXPECT_NEAR(std::max(left[0], left[1]), 0.6f, 1e-6);
  EXPECT_TRUE(f.TablesMatch());
}

TEST(ProcEditor, ListRowsFollowTheScene) {
  ProcFixture f(sxtest::GrammarBuilder()
                    .Classes({"N"})
                    .Phrase("S").Path({"Begin", "NP", "End"})
                    .Phrase("NP").Path({"N", "N", "N"})
                    .Pseudo("A", "NP", 2)
                    .Pseudo("B", "NP", 3)
                    .Build(),
                1);
  auto rows = ProcListRows(f.doc, 1);
  // 4 stations and 3 transitions.
  ASSERT_EQ(rows.size(), 7u);
  // The keys run on without gaps across stations and arrows alike, so a key can serve as a row
  // index.
  for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r].m_nKey, static_cast<int32_t>(r));
  EXPECT_EQ(rows[0].m_texts[0], "  0");
  EXPECT_EQ(rows[0].m_texts[1], "Entry");
  EXPECT_EQ(rows[0].m_texts[2], "1 ->");
  EXPECT_EQ(rows[1].m_texts[5], "0");
  // Row 1 is already an arrow, labelled N: arrows are listed in between the stations, not after
  // all of them.
  EXPECT_EQ(rows[1].m_texts[7], "N");
  EXPECT_EQ(rows[1].m_texts[8], "-");
  // Only the highest pseudo-phrase based here marks its entry.
  int marked = 0;
  for (const ProcListRow& row : rows)
    if (row.m_texts[1] == "PhraseEntry") {
      ++marked;
      EXPECT_EQ(row.m_texts[3], "B");
      EXPECT_EQ(row.m_nStation, 3);
    }
  EXPECT_EQ(marked, 1);
  // After deleting a station the rows are those of the scene.
  ASSERT_TRUE(f.editor.DeleteStation(3));
  rows = ProcListRows(f.doc, 1);
  // Compared with the scene's own counts, because the arrows at station 3 disappear along with it.
  EXPECT_EQ(static_cast<int32_t>(rows.size()), f.Scene().GetNodeCount() + f.Scene().GetTransitionCount());
}

TEST(ProcEditor, RelabelKeepsTheTablesInLine) {
  ProcFixture f(MenuGrammar(), 1);
  ASSERT_EQ(f.Scene().GetTransitionCount(), 1);
  ASSERT_TRUE(f.editor.RelabelRecorded(0, 4));
  EXPECT_EQ(f.Scene().GetTransition(0)->m_strLabel, "V");
  // Read from the document's station table, not from the scene, to show that the edit reached
  // both.
  EXPECT_EQ(f.doc.GetProc(1).GetStation(0).GetTransition(0).m_nLabel, 4);
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_EQ(f.doc.GetProc(1).GetStation(0).GetTransition(0).m_nLabel, 3);
  EXPECT_TRUE(f.TablesMatch());
}

// Grammar-level edits renumber classes, phrases or labels: the undo ring is
// emptied and an Undo after them changes nothing.
TEST(ProcEditor, GrammarEditsEmptyTheUndoRing) {
  // None of these edits removes anything that phrase S uses, yet the numbers shift: without Z,
  // label 3, class N moves from 4 to 3. A recorded step that still said 4 would then mean V.
  const std::pair<const char*, std::function<bool(CAtnDoc&)>> edits[] = {
      {"delete an unrelated class", [](CAtnDoc& d) { return d.DeleteClass(3, true); }},
      {"sort the classes", [](CAtnDoc& d) { return d.SortClasses(true); }},
      {"delete an unrelated phrase", [](CAtnDoc& d) { return d.DeletePhrase(2, true); }},
      {"sort the phrases", [](CAtnDoc& d) { return d.SortPhrases(true); }},
      {"delete a pseudo-phrase", [](CAtnDoc& d) { return d.DeletePseudoPhrase(0, true); }},
  };
  for (const auto& [what, edit] : edits) {
    SCOPED_TRACE(what);
    // Classes O, Begin, End, Z, N, V; phrases S, NP, VP; pseudo NPx.
    ProcFixture f(sxtest::GrammarBuilder()
                      .Classes({"Z", "N", "V"})
                      .Phrase("S").Path({"Begin", "NP", "V", "End"})
                      .Phrase("NP").Path({"N"})
                      .Phrase("VP").Path({"V"})
                      .Pseudo("NPx", "NP", 0)
                      .Build(),
                  0);
    f.ui.SetLenient(true);
    ASSERT_GE(f.editor.AddArrowRecorded(3, 4, 4), 0);  // N
    ASSERT_GE(f.editor.AddArrowRecorded(3, 4, 5), 0);  // V
    // The ring now holds two additions and a relabelling, all three of them storing label numbers.
    ASSERT_TRUE(f.editor.RelabelRecorded(f.Scene().GetTransitionCount() - 1, 4));  // V to N
    ASSERT_TRUE(theApp.m_undo.CanUndo());
    ASSERT_TRUE(edit(f.doc));
    // Taken after the edit, so that the comparison shows what Undo does and not what the edit did.
    const std::string after = f.Snapshot();
    EXPECT_FALSE(theApp.m_undo.CanUndo());
    EXPECT_FALSE(theApp.m_undo.Undo());
    EXPECT_EQ(f.Snapshot(), after);
  }
}

// A context that counts the device resources given back, and the edit lock
// held meanwhile.
class ReleaseCountingContext : public CD3DAppContext {
 public:
  // Counts the call and notes the lock, then lets the base class do the real release. lockDepth
  // keeps the value of the latest release.
  void ReleaseObjectResources(CD3DObject& object) override {
    ++releases;
    lockDepth = GetEditCount();
    CD3DAppContext::ReleaseObjectResources(object);
  }
  int releases = 0;
  int lockDepth = 0;
};

TEST(ProcEditor, ArrowsOfADeletedClassGiveBackTheirResourcesAndTheirTwinIsLaidOutAgain) {
  // S: 0 -Begin-> 2 -NP-> 3 -V-> 4 -End-> 1, and an N arrow beside the V one.
  ProcFixture f(MenuGrammar(), 0);
  const int32_t twin = f.editor.AddArrowRecorded(3, 4, 3);
  ASSERT_GE(twin, 0);
  // Both arrows run from 3 to 4 and are laid out as one group, so removing either must change the
  // other's layout.
  ASSERT_EQ(f.Scene().GetTransition(twin)->m_nGroupSize, 2);
  const int32_t count = f.Scene().GetTransitionCount();
  ReleaseCountingContext context;
  f.Scene().AttachContext(&context);
  // The boxes are listed in the order the deletion raises them. The two questions need IDYES for
  // it to go through.
  f.ui.ExpectBox("Caution: the class you want to delete is referred to 1 times");
  f.ui.ExpectBox("Do anyway?", IDYES);
  f.ui.ExpectBox("Caution: the class you want to delete is referred to 1 times");
  f.ui.ExpectBox("This Change will remove Transitions", IDYES);
  ASSERT_TRUE(f.doc.DeleteClass(4, true));  // V
  (void)f.ui.Flashes();
  ASSERT_EQ(f.Scene().GetTransitionCount(), count - 1);
  // One arrow carried V, so one release is expected; the N twin keeps its resources.
  EXPECT_EQ(context.releases, 1);
  EXPECT_GE(context.lockDepth, 1);  // under the edit lock
  // The lock must be given back in full once the deletion is over.
  EXPECT_EQ(context.GetEditCount(), 0);
  // The twin was appended last, at count - 1. With one arrow before it gone, it is now at count -
  // 2.
  const CD3DTransition* alone = f.Scene().GetTransition(count - 2);
  EXPECT_EQ(alone->m_nFrom, 3);
  EXPECT_EQ(alone->m_nTo, 4);
  EXPECT_EQ(alone->m_nGroupSize, 1);
  // The context is declared after the fixture and destroyed before it, so the scene must let go of
  // it here.
  f.Scene().DetachContext();
}

}  // namespace
