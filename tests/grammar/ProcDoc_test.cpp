// Procedure documents: the ".prc" archive (and the ".fsm" one of the
// network document), building a network from a phrase, the grammar change
// hooks, quick-feature edits, equal probabilities and the view map keys.
#include <gtest/gtest.h>

#include <unordered_map>

#include "engine/QuickFeatureRemap.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/core/Random.h"
#include "render3d/D3DFsm.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Takes a plain CObject so that procedures, network documents and bare network data can share it.
std::vector<uint8_t> Store(CObject& object) {
  CArchive ar("t.prc");
  object.Serialize(ar);
  return ar.TakeBytes();
}

// The check for leftover bytes catches a loader that stops too early, which the values read so far
// would not show.
void Load(CObject& object, std::vector<uint8_t> bytes) {
  CArchive ar(std::move(bytes), "t.prc");
  object.Serialize(ar);
  EXPECT_EQ(ar.Remaining(), 0u);
}

// A grammar document: S (entry, exit, 2, 3: Begin 0->2, NP 2->3, End 3->1,
// a self-loop N on 2, a call of pseudo-phrase PS), NP (Det N), PS based on
// S at station 3.
struct Fixture {
  // Builds the procedure documents in phrase order, S first. The test of seeded positions relies
  // on this, since building draws random numbers.
  Fixture() {
    // Tree belongs to the call just before it, so the instructions sit on the NP arrow. Station 3
    // is both an ordinary station of S and the entry of PS.
    auto g = sxtest::GrammarBuilder()
                 .Classes({"Det", "N"})
                 .Feature("Num", {"sg", "pl"})
                 .Phrase("S", 4)
                 .Read(0, "Begin", 2)
                 .Call(2, "NP", 3)
                 .Tree(sxtest::EditorTree(0, 1))
                 .Read(2, "N", 2, 0.5f)
                 .Read(3, "End", 1)
                 .Call(3, "PS", 1)
                 .Phrase("NP")
                 .Path({"Det", "N"})
                 .Pseudo("PS", "S", 3)
                 .Build();
    grammar.Copy(*g);
    grammar.ResizePhraseTables();
    for (int32_t p = 0; p < grammar.GetProcCount(); ++p) {
      CProcDoc* doc = grammar.CreateProcDoc();
      grammar.m_ppProcDocs[static_cast<size_t>(p)] = doc;
      doc->m_procDat.m_strName = grammar.GetProcName(p);
      EXPECT_TRUE(doc->BuildFromPhrase(grammar, p));
    }
  }
  CProcDoc& S() { return *grammar.GetProcDoc(0); }
  CProcDoc& NP() { return *grammar.GetProcDoc(1); }
  // Labels in arrow order. A class reads as its positive index: Begin 1, End 2, Det 3, N 4. A call
  // is the complement of the phrase index, so NP is ~1, and pseudo-phrases are numbered after the
  // two phrases, so PS is ~2.
  std::vector<int32_t> Labels(CProcDoc& doc) {
    std::vector<int32_t> labels;
    for (auto& arrow : doc.m_pScene->m_ppTransitions) labels.push_back(arrow->m_nLabel);
    return labels;
  }
  CSynGramDoc grammar;
};

TEST(ProcArchive, StoreLoadStoreIsIdentical) {
  ScriptedUi ui;
  Fixture f;
  // The tree and the variable are put on the scene alone. The checks on the copy's m_procDat show
  // that they reach the procedure data as well.
  f.S().m_pScene->m_pInitTree = sxtest::EditorTree(0, 0);
  f.S().m_pScene->m_variables.Add(CVariable());
  const auto first = Store(f.S());
  CProcDoc copy;
  Load(copy, first);
  // Comparing the bytes of a second store also covers stored fields that are not checked by name
  // below.
  EXPECT_EQ(Store(copy), first);
  EXPECT_EQ(copy.m_nKind, 2);
  EXPECT_EQ(copy.m_procDat.m_strName, "S");
  // The parent is not restored by loading. A loaded procedure also counts as changed and not yet
  // valid against a grammar, the reverse of the two flags after BuildFromPhrase.
  EXPECT_EQ(copy.m_pParentDoc, nullptr);
  EXPECT_EQ(copy.m_bContentValid, 0);
  EXPECT_EQ(copy.m_bNetworkChanged, 1);
  ASSERT_EQ(copy.m_pScene->GetTransitionCount(), 5);
  // The procedure data and the scene hold one init tree.
  EXPECT_EQ(copy.m_procDat.m_pInitTree, copy.m_pScene->m_pInitTree);
  EXPECT_EQ(copy.m_procDat.m_variables.GetCount(), 1);
  // Both texts come from the one load; the two stores report no status.
  const std::vector<std::string> status = {"Loading a CProcDoc...", "Done"};
  EXPECT_EQ(ui.StatusTexts(), status);
}

TEST(ProcArchive, TwoProceduresWriteOneClassRecordAndAReference) {
  Fixture f;
  CArchive ar("g.sgm");
  f.S().Serialize(ar);
  // Marks where the second procedure starts, so that its first two bytes can be examined.
  const size_t second = ar.GetPosition();
  f.NP().Serialize(ar);
  const auto& b = ar.Bytes();
  const std::vector<uint8_t> head = ByteBuilder().ClassRecord("CProcDoc", 0x0101).b;
  ASSERT_GT(b.size(), second + 2);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin()));
  // Low byte first, the two bytes make 0x8001: a reference to the class record already written, in
  // place of a second record with the name.
  EXPECT_EQ(b[second], 0x01);
  EXPECT_EQ(b[second + 1], 0x80);
  // And both load back from one archive.
  CArchive in(b, "g.sgm");
  // Both must be read from one archive and in the order written, because the second object's
  // reference means something only after the first one's class record has been read.
  CProcDoc a, c;
  a.Serialize(in);
  c.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(c.m_procDat.m_strName, "NP");
}

TEST(ProcArchive, Version256LoadsWithoutProcedureData) {
  ScriptedUi ui;
  Fixture f;
  CArchive scene("s");
  f.S().m_pScene->Serialize(scene);
  // Version 0x0100, which is 256, ends after the kind and the scene. The bytes are put together by
  // hand because storing now writes 0x0101, with procedure data behind the scene.
  const auto bytes = ByteBuilder().ClassRecord("CProcDoc", 0x0100).I32(2).Raw(scene.Bytes()).b;
  CProcDoc doc;
  // Set beforehand to show that loading the older version leaves the procedure data alone instead
  // of emptying it.
  doc.m_procDat.m_strName = "kept";
  Load(doc, bytes);
  EXPECT_EQ(doc.m_pScene->GetNodeCount(), 4);
  EXPECT_EQ(doc.m_procDat.m_strName, "kept");
  EXPECT_TRUE(ui.Flashes().empty());
}

TEST(ProcArchive, DamagedFilesFailCleanly) {
  Fixture f;
  const auto good = Store(f.S());
  std::vector<std::vector<uint8_t>> damaged;
  // The class record takes 14 bytes: tag, version and name length of two each, then the eight
  // letters. So 3 cuts inside it, 14 just behind it, and 20 inside the integer after the kind; the
  // last two cut in the middle and one byte short.
  for (size_t cut : {size_t{3}, size_t{14}, size_t{20}, good.size() / 2, good.size() - 1})
    damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
  // A node count of 2^31 - 1 after the scene marker.
  auto huge = ByteBuilder().ClassRecord("CProcDoc", 0x0101).I32(2).I32(256).I32(0x7FFFFFFF).I32(0).b;
  // The count promises far more nodes than there are bytes. It has to end in the archive's own
  // exception like the cut files, not in a failed allocation.
  damaged.push_back(huge);
  for (const auto& bytes : damaged) {
    ScriptedUi ui;
    ui.SetLenient(true);
    CProcDoc doc;
    CArchive ar(bytes, "bad.prc");
    EXPECT_THROW(doc.Serialize(ar), CArchiveException) << bytes.size();
    const auto boxes = ui.Boxes();
    // The message is searched for among all boxes, since the kind of damage may bring others with
    // it. The exception alone is not enough: the user must also be told which module failed.
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Incompatible in submodule CProcDoc"), boxes.end())
        << bytes.size();
  }
}

TEST(FsmArchive, RoundTripAndOldSceneForm) {
  ScriptedUi ui;
  Fixture f;
  CFsmDoc fsm;
  CArchive scene("s");
  // Passing the scene through an archive gives the network document a copy of its own, sharing
  // nothing with the procedure in the fixture.
  f.S().m_pScene->Serialize(scene);
  CArchive sceneIn(scene.Bytes(), "s");
  fsm.EnsureScene().Serialize(sceneIn);
  const auto first = Store(fsm);
  // The length of the class name follows two bytes of tag and two of version; "CFsmDoc" has seven
  // letters.
  EXPECT_EQ(first[4], 0x07);  // "CFsmDoc"
  CFsmDoc copy;
  Load(copy, first);
  EXPECT_EQ(Store(copy), first);
  EXPECT_EQ(copy.GetScene()->GetNodeCount(), 4);

  CFsmDoc old;
  // Here the scene does not begin with the 256 seen in the damaged-file test. Two zeros make up
  // the whole scene, which loads as an empty one with no bytes left over.
  Load(old, ByteBuilder().ClassRecord("CFsmDoc", 0x0100).I32(0).I32(0).b);
  EXPECT_EQ(old.GetScene()->GetNodeCount(), 0);

  CFsmDat dat;
  dat.m_pNetwork = std::make_unique<FsmNetwork>();
  dat.m_pNetwork->m_nodes.push_back(std::make_unique<FsmNode>());
  const auto datBytes = Store(dat);
  CFsmDat datCopy;
  Load(datCopy, datBytes);
  EXPECT_EQ(Store(datCopy), datBytes);
  EXPECT_EQ(datCopy.m_pNetwork->GetNodeCount(), 1);
}

TEST(BuildFromPhrase, TwoStationsNoTransitions) {
  auto g = sxtest::GrammarBuilder().Phrase("S").Build();
  CSynGramDoc grammar;
  grammar.Copy(*g);
  CProcDoc doc;
  // Marked first, so that the check below proves that building clears the mark and not merely that
  // it was not set.
  doc.SetModifiedFlag(true);
  ASSERT_TRUE(doc.BuildFromPhrase(grammar, 0));
  EXPECT_FALSE(doc.IsModified());
  const CD3DFsm& scene = *doc.m_pScene;
  ASSERT_EQ(scene.GetNodeCount(), 2);
  EXPECT_EQ(scene.GetTransitionCount(), 0);
  const CD3DNode& entry = *scene.GetNode(0);
  const CD3DNode& exit = *scene.GetNode(1);
  EXPECT_EQ(entry.m_nKind, 4);
  EXPECT_EQ(entry.m_nShape, D3DOBJ_SPHERE);
  EXPECT_EQ(entry.m_nState, 16);
  EXPECT_EQ(exit.m_nState, 32);
  // Elements 0 to 2 of a node's shape are its position, and entry and exit have fixed places 3
  // above and 3 below the centre. Element 3 is the sphere's size.
  EXPECT_FLOAT_EQ(entry.m_afShape[1], 3.0f);
  EXPECT_FLOAT_EQ(exit.m_afShape[1], -3.0f);
  EXPECT_FLOAT_EQ(entry.m_afShape[3], 0.3f);
  EXPECT_EQ(doc.m_pParentDoc, &grammar);
  EXPECT_EQ(doc.m_nKind, 2);
  EXPECT_EQ(doc.m_bContentValid, 1);
  EXPECT_EQ(doc.m_bNetworkChanged, 0);
  // The grammar has one phrase, so index 1 is past the end and is refused by the return value.
  EXPECT_FALSE(doc.BuildFromPhrase(grammar, 1));
}

TEST(BuildFromPhrase, ArrowsLabelsShapesAndSeededPositions) {
  SxSeedRandom(11);
  // Draws the three numbers ahead, then the same seed is set again so that building S gets them
  // too. Nothing that draws may come between the second seeding and the fixture.
  const int r[] = {SxRandom(), SxRandom(), SxRandom()};
  SxSeedRandom(11);
  Fixture f;  // builds S first
  const CD3DFsm& scene = *f.S().m_pScene;
  const CD3DNode& two = *scene.GetNode(2);
  // Station 2 is the first node placed at random, as entry and exit are fixed. A draw of 0 maps to
  // -1.5 and one of 32767 to 1.5.
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(two.m_afShape[i], static_cast<float>(r[i]) * 3.0f * (1.0f / 32767.0f) - 1.5f);
  // Arrows in station order; label texts by kind.
  ASSERT_EQ(scene.GetTransitionCount(), 5);
  // Station 0 gives Begin, station 2 gives NP and N, station 3 gives End and PS.
  const char* texts[] = {"Begin", "NP", "N", "End", "PS"};
  const int from[] = {0, 2, 2, 3, 3};
  for (int a = 0; a < 5; ++a) {
    EXPECT_EQ(scene.GetTransition(a)->m_strLabel, texts[a]);
    EXPECT_EQ(scene.GetTransition(a)->m_nFrom, from[a]);
    EXPECT_EQ(scene.GetTransition(a)->m_nKind, 1);
  }
  // The tree is the station table's own.
  EXPECT_EQ(scene.GetTransition(1)->m_pTree.get(), f.grammar.GetProc(0).GetStation(2).GetTransition(0).m_pTree.get());
  EXPECT_FLOAT_EQ(scene.GetTransition(2)->m_fProbability, 0.5f);
  // The self-loop: once in its node's list, loop shape.
  const CD3DTransition& loop = *scene.GetTransition(2);
  EXPECT_EQ(loop.m_nShape, D3DOBJ_SELF_LOOP);
  EXPECT_FLOAT_EQ(loop.m_afShape[3], 0.08f);
  EXPECT_FLOAT_EQ(loop.m_afShape[4], 0.25f);
  // A node lists its arrows in both directions. Arrow 0 comes in, 1 goes out, and the loop 2 does
  // both but is entered once. Arrow 1 appears again in the list of node 3, where it ends.
  EXPECT_EQ(two.m_transitions, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(scene.GetNode(3)->m_transitions, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(scene.GetTransition(0)->m_nShape, D3DOBJ_STRAIGHT_ARROW);
  // For a straight arrow, element 4 is the height of the node it points to, whereas for the loop
  // above it is a fixed 0.25. Adding -0.0f leaves the value as it is.
  EXPECT_FLOAT_EQ(scene.GetTransition(0)->m_afShape[4], -0.0f + two.m_afShape[1]);
  // The pseudo-phrase's entry node.
  const CD3DNode& three = *scene.GetNode(3);
  EXPECT_EQ(three.m_strLabel, "PS");
  EXPECT_EQ(three.m_strFullLabel, "PS");
  // The same state as the entry of a whole phrase, though station 3 lies in the middle of S.
  EXPECT_EQ(three.m_nState, 16);
}

TEST(BuildFromPhrase, LabelPseudoPhraseEntriesLabelsEveryOne) {
  Fixture f;
  // Added after the network was drawn, so station 2 gets its label only from the next call. The
  // label already on station 3 must survive that call.
  f.grammar.AppendPseudoPhrase("PS2", 0, 2);
  f.S().LabelPseudoPhraseEntries();
  EXPECT_EQ(f.S().m_pScene->GetNode(2)->m_strLabel, "PS2");
  EXPECT_EQ(f.S().m_pScene->GetNode(3)->m_strLabel, "PS");
  EXPECT_EQ(f.NP().GetPhraseIndex(f.grammar), 1);
  CProcDoc orphan;
  EXPECT_EQ(orphan.GetPhraseIndex(f.grammar), -1);
  orphan.LabelPseudoPhraseEntries();  // no parent: nothing
}

TEST(ProcHooks, ClassDeletionQueryCountsAndWarns) {
  ScriptedUi ui;
  Fixture f;
  // Only the drawn arrow is relabelled, not the station table, so a count of 2 shows that the
  // scene is what gets searched.
  f.NP().m_pScene->m_ppTransitions[0]->m_nLabel = 4;  // Det -> N: two arrows read N
  ui.AnswerBox(IDOK);
  EXPECT_TRUE(f.NP().PreClassChange(f.grammar, kClassDeleted, false, 4));
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_NE(ui.Boxes()[0].find("referred to 2 times inside Proc <NP>!"), std::string::npos);
  EXPECT_FALSE(f.NP().PreClassChange(f.grammar, kClassDeleted, false, 3));  // unused: no box
  // With the third argument true the answer is true without a box, whatever the change. With
  // false, a deletion is true only when the class is in use and then warns, while adding, renaming
  // and sorting give false.
  EXPECT_TRUE(f.NP().PreClassChange(f.grammar, kClassDeleted, true, 4));
  for (int code : {kClassAdded, kClassRenamed, kClassesSorted}) {
    EXPECT_FALSE(f.NP().PreClassChange(f.grammar, code, false, 4));
    EXPECT_TRUE(f.NP().PreClassChange(f.grammar, code, true, 4));
  }
  EXPECT_EQ(ui.Boxes().size(), 1u);
}

TEST(ProcHooks, OrphanWarningNamesItsOwnData) {
  ScriptedUi ui;
  Fixture f;
  CProcDoc& np = f.NP();
  // Without a table entry the document has no phrase index by which the grammar could name it, so
  // the warning must take the name from the document's own data. The entry is put back before the
  // fixture goes.
  f.grammar.m_ppProcDocs[1] = nullptr;  // outside the grammar's table
  ui.AnswerBox(IDOK);
  EXPECT_TRUE(np.PreClassChange(f.grammar, kClassDeleted, false, 3));
  EXPECT_NE(ui.Boxes()[0].find("inside Proc <NP>!"), std::string::npos);
  f.grammar.m_ppProcDocs[1] = &np;
}

TEST(ProcHooks, PhraseDeletionQuery) {
  ScriptedUi ui;
  Fixture f;
  ui.AnswerBox(IDOK);
  // S calls NP, phrase 1, once. The other two queries stay silent: NP calls no phrase, and sorting
  // takes nothing away.
  EXPECT_TRUE(f.S().PrePhraseChange(f.grammar, kPhraseDeleted, false, 1));
  EXPECT_NE(ui.Boxes()[0].find("the Proc you want to delete is referred to 1 times inside Proc <S>!"),
            std::string::npos);
  EXPECT_FALSE(f.NP().PrePhraseChange(f.grammar, kPhraseDeleted, false, 0));
  EXPECT_FALSE(f.S().PrePhraseChange(f.grammar, kPhrasesSorted, false, 1));
  EXPECT_EQ(ui.Boxes().size(), 1u);
}

TEST(ProcHooks, ClassMapsPermuteAndDelete) {
  ScriptedUi ui;
  Fixture f;
  // Sort: Det (3) and N (4) swap.
  EXPECT_TRUE(f.S().PostClassChange(f.grammar, kClassesSorted, CIntList({0, 1, 2, 4, 3})));
  // The map gives the new index for each old one, so N goes from 4 to 3. Calls are negative labels
  // and must pass through a class map unchanged.
  EXPECT_EQ(f.Labels(f.S()), (std::vector<int32_t>{1, ~1, 3, 2, ~2}));
  EXPECT_TRUE(ui.Flashes().empty());
  // Delete class 3 (now N): the loop goes with its tree, End moves nothing.
  EXPECT_TRUE(f.S().PostClassChange(f.grammar, kClassDeleted, CIntList({0, 1, 2, -1, 3})));
  // An entry of -1 removes the arrows with that label. The loop was arrow 2, so End and PS move up
  // to 2 and 3, and the node lists checked next must be renumbered to match.
  EXPECT_EQ(f.Labels(f.S()), (std::vector<int32_t>{1, ~1, 2, ~2}));
  EXPECT_EQ(f.S().m_pScene->GetNode(2)->m_transitions, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(f.S().m_pScene->GetNode(3)->m_transitions, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(f.S().m_bNetworkChanged, 1);
  ASSERT_EQ(ui.Flashes().size(), 1u);
  EXPECT_NE(ui.Flashes()[0].find("Proc <S>"), std::string::npos);
  // Other codes change nothing.
  EXPECT_TRUE(f.S().PostClassChange(f.grammar, kClassRenamed, CIntList({0, 0, 0, 0})));
  // The map of zeros would have ruined every class label had it been applied; a rename moves no
  // index.
  EXPECT_EQ(f.Labels(f.S()), (std::vector<int32_t>{1, ~1, 2, ~2}));
}

TEST(ProcHooks, PhraseMapsKeepPseudoPhraseCalls) {
  ScriptedUi ui;
  Fixture f;  // S calls NP (~1) and PS (~(2 + 0))
  EXPECT_TRUE(f.S().PostPhraseChange(f.grammar, kPhrasesSorted, CIntList({0, 1})));
  EXPECT_EQ(f.Labels(f.S()), (std::vector<int32_t>{1, ~1, 4, 2, ~2}));
  // Deleting NP: its call goes, PS becomes ~(1 + 0).
  EXPECT_TRUE(f.S().PostPhraseChange(f.grammar, kPhraseDeleted, CIntList({0, -1})));
  // The map covers the two phrases only, so pseudo-phrases are renumbered by the new phrase count:
  // PS goes from ~2 to ~1. That was NP's label until now, so the old call has to be recognised
  // before the new number is given out.
  EXPECT_EQ(f.Labels(f.S()), (std::vector<int32_t>{1, 4, 2, ~1}));
  EXPECT_EQ(ui.Flashes().size(), 1u);
}

TEST(ProcQuickFeatures, ConfirmRemovalAsksPerUse) {
  Fixture f;  // S's NP arrow tests and sets Num = pl (feature 0, value 1)
  CQuickFeatureSet without;
  CQuickFeatureRemap dropFeature;
  // Built from the old set and the new one. Against an empty set the whole feature Num is lost;
  // against the set holding sg alone, only the value pl is.
  dropFeature.Build(f.grammar.m_quickFeatures, without);
  CQuickFeatureSet onlySg;
  onlySg.AddFeature("Num");
  onlySg.GetFeature(0).AddValue("sg");
  CQuickFeatureRemap dropValue;
  dropValue.Build(f.grammar.m_quickFeatures, onlySg);
  {
    ScriptedUi ui;
    ui.Answer("n");
    EXPECT_FALSE(f.S().ConfirmQuickFeatureRemoval(f.grammar.m_quickFeatures, dropFeature));
    // One arrow gives a count of 4, so the references inside its tree are counted, not the arrows
    // that carry one.
    EXPECT_NE(ui.Questions()[0].find("Feature <Num>, but In Proc <S>, there is referred to it 4 times"),
              std::string::npos);
  }
  {
    ScriptedUi ui;
    ui.Answer("y");
    EXPECT_TRUE(f.S().ConfirmQuickFeatureRemoval(f.grammar.m_quickFeatures, dropValue));
    EXPECT_NE(ui.Questions()[0].find("Value <pl> in Feature <Num>"), std::string::npos);
  }
  {
    ScriptedUi ui;  // NP uses no feature: no question
    EXPECT_TRUE(f.NP().ConfirmQuickFeatureRemoval(f.grammar.m_quickFeatures, dropFeature));
  }
}

TEST(ProcQuickFeatures, RemapDropsUnfitTreesOnEverySide) {
  Fixture f;
  CProcDoc& s = f.S();
  s.m_procDat.m_pInitTree = sxtest::EditorTree(0, 0);
  s.m_pScene->m_pInitTree = s.m_procDat.m_pInitTree;
  CQuickFeatureSet without;
  CQuickFeatureRemap drop;
  drop.Build(f.grammar.m_quickFeatures, without);
  // A shared reference of its own, taken before the remap. Dropping the trees from the scene lets
  // go of references and does not destroy a tree that others still hold.
  const XuTreePtr stationTree = f.grammar.GetProc(0).GetStation(2).GetTransition(0).m_pTree;
  EXPECT_TRUE(s.RemapQuickFeatures(drop));
  EXPECT_EQ(s.m_procDat.m_pInitTree, nullptr);
  EXPECT_EQ(s.m_pScene->m_pInitTree, nullptr);
  EXPECT_EQ(s.m_pScene->GetTransition(1)->m_pTree, nullptr);
  EXPECT_NE(stationTree, nullptr);  // the station table's reference stays valid
}

TEST(EqualProbabilities, SumToExactlyOne) {
  for (int n = 1; n <= 7; ++n) {
    auto g = sxtest::GrammarBuilder().Class("N").Phrase("S").Build();
    // Label 3 is class N, the first after Begin and End. All n arrows leave the entry for the
    // exit, so their probabilities have to share one whole.
    for (int i = 0; i < n; ++i) g->GetProc(0).AddTransition(0, 3, 1);
    CSynGramDoc grammar;
    grammar.Copy(*g);
    CProcDoc doc;
    ASSERT_TRUE(doc.BuildFromPhrase(grammar, 0));
    doc.SetEqualProbabilities();
    float sum = 0.0f;
    for (auto& arrow : doc.m_pScene->m_ppTransitions) sum += arrow->m_fProbability;
    // Exact equality is meant. Adding a rounded 1/n n times can miss 1, and as rounding depends on
    // the order, the sum runs in arrow order.
    EXPECT_EQ(sum, 1.0f) << n;
    if (n == 3) {
      EXPECT_EQ(doc.m_pScene->GetTransition(0)->m_fProbability, 1.0f / 3.0f);
      // Each arrow takes what is left divided by the arrows still to come: first 1/3, then (1 -
      // 1/3) / 2, and the last gets the remainder, rounding error included.
      EXPECT_EQ(doc.m_pScene->GetTransition(1)->m_fProbability, static_cast<float>((1.0 - 1.0f / 3.0f) / 2.0));
      EXPECT_NEAR(doc.m_pScene->GetTransition(2)->m_fProbability, 1.0f / 3.0f, 1e-6);
    }
    EXPECT_EQ(doc.m_bNetworkChanged, 1);
  }
}

TEST(NodeTransitionKeys, HashCompareCopy) {
  // 3 * 1000 + 7: both numbers must enter the hash, with the node weighing more than the
  // transition.
  EXPECT_EQ(HashNodeTransitionKey({3, 7}), 3007u);
  NodeTransitionKey k;
  CopyIntPair(k, {5, 9});
  EXPECT_TRUE(CompareNodeTransitionKeys(k, {5, 9}));
  // Keys that agree in the first number alone must not count as equal.
  EXPECT_FALSE(CompareNodeTransitionKeys(k, {5, 8}));
  std::unordered_map<NodeTransitionKey, int, NodeTransitionKeyHash> map;
  map[{3, 7}] = 1;
  EXPECT_EQ(map.count({3, 7}), 1u);
}

}  // namespace
