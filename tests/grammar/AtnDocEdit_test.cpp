// Grammar editing: the inventory operations with their hooks and answers,
// the station tables kept in step with the networks, TransId numbering,
// opening phrase windows, and the instruction check and repair.
#include <gtest/gtest.h>

#include "grammar/ProcDoc.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/grammar/StubPeers.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

using sxtest::StubLanguage;
using sxtest::StubLexicon;

// S: Begin NP End, a loop N on station 2, a call of PS; NP: Det N.  Every
// phrase has its network; the lexicon is coupled.
struct Grammar {
  // Labels follow from the build order: O, Begin and End take classes 0 to 2, so Det is 3, N is 4
  // and Adj is 5. S is phrase 0 and NP phrase 1. A call's label is the complement of the phrase
  // index, and pseudo-phrases count on after the last phrase, so with two phrases PS is ~2.
  Grammar() {
    auto g = sxtest::GrammarBuilder()
                 .Classes({"Det", "N", "Adj"})
                 .Feature("Num", {"sg", "pl"})
                 .RelevantToClass("N", "Num")
                 .Phrase("S", 4)
                 .Read(0, "Begin", 2)
                 .Call(2, "NP", 3)
                 .Read(2, "N", 2)
                 .Read(3, "End", 1)
                 .Call(3, "PS", 1)
                 .Phrase("NP")
                 .Path({"Det", "Adj", "N"})
                 .Pseudo("PS", "NP", 2)
                 .Build();
    doc.Copy(*g);
    sxtest::AttachProcedures(doc);
    doc.m_pParentDoc = &language;
    language.wordLexicon = &lexicon;
    lexicon.m_dat.m_bCoupled = 1;
    // Both compile marks start set so that a test can see an edit clear them. The modified flag is
    // cleared last, after the copy and the attached procedures, so a later IsModified reflects
    // only the test's own edit.
    doc.m_bCompiled = 1;
    doc.m_bLinkBase = 1;
    doc.SetModifiedFlag(false);
  }
  // Runs before the members are destroyed, so the doc is torn down with no parent to reach.
  ~Grammar() { doc.m_pParentDoc = nullptr; }

  // What every label and base names: per phrase, station-table labels and
  // arrow labels by name; pseudo-phrase bases by name.
  std::vector<std::string> Names() {
    // Labels are resolved to text because sorting, adding and deleting change the numbers. If an
    // operation renumbers every reference correctly, the texts before and after are equal. The
    // parts before and after the bar come from the station tables and the network, so a label
    // updated in only one of them shows up too.
    std::vector<std::string> out;
    for (int32_t p = 0; p < doc.GetProcCount(); ++p) {
      std::string line = doc.GetProcName(p) + ":";
      for (const AtnStation& s : doc.GetProc(p).m_stations)
        for (const AtnTransition& t : s.m_transitions) line += " " + doc.GetArrowLabelText(t.m_nLabel);
      line += " |";
      if (CProcDoc* proc = doc.GetProcDoc(p))
        for (auto& a : proc->m_pScene->m_ppTransitions) line += " " + doc.GetArrowLabelText(a->m_nLabel);
      out.push_back(line);
    }
    for (const AtnPseudoPhrase& q : doc.m_pseudoPhrases) out.push_back(q.m_strName + "@" + doc.GetProcName(q.m_entry.m_nProc));
    return out;
  }

  // The stubs are declared before doc, so they are destroyed after it and outlive every call it
  // makes to them.
  StubLanguage language;
  StubLexicon lexicon;
  CSynGramDoc doc;
};

// The fundamental phrase gets four stations: Begin (label 1) leads from 0 to 2 and End (label 2)
// from 3 to the exit 1. Stations 2 and 3 are not joined yet, which is why station 2 has no
// transitions. A plain phrase gets only entry and exit.
TEST(GrammarEdit, FundamentalPhraseAndPlainPhrase) {
  ScriptedUi ui;
  CSynGramDoc doc;
  for (const char* n : {"O", "Begin", "End"}) doc.AppendClass(n);
  ASSERT_TRUE(doc.AddPhrase("S", true, false));
  const AtnPhrase& s = doc.GetProc(0);
  ASSERT_EQ(s.GetStationCount(), 4);
  ASSERT_EQ(s.GetStation(0).GetCount(), 1);
  EXPECT_EQ(s.GetStation(0).GetTransition(0).m_nLabel, 1);
  EXPECT_EQ(s.GetStation(0).GetTransition(0).m_nTarget, 2);
  EXPECT_EQ(s.GetStation(0).GetTransition(0).m_fProbability, 1.0f);
  EXPECT_EQ(s.GetStation(3).GetTransition(0).m_nLabel, 2);
  EXPECT_EQ(s.GetStation(3).GetTransition(0).m_nTarget, 1);
  EXPECT_EQ(s.GetStation(1).GetCount() + s.GetStation(2).GetCount(), 0);
  EXPECT_TRUE(doc.IsModified());  // always, also without setModified
  ASSERT_NE(doc.GetProcDoc(0), nullptr);
  EXPECT_EQ(doc.GetProcDoc(0)->m_pScene->GetTransitionCount(), 2);
  EXPECT_EQ(doc.GetProcDoc(0)->m_procDat.m_strName, "S");
  ASSERT_TRUE(doc.AddPhrase("NP", false, false));
  EXPECT_EQ(doc.GetProc(1).GetStationCount(), 2);
  EXPECT_EQ(doc.GetProc(1).CountTransitions(), 0);
}

// Names must be unique within a kind, not across kinds. Each refusal flashes its own message and
// returns false, and the exact list also proves that nothing else was flashed.
TEST(GrammarEdit, NameTestsPerKindAndFlags) {
  ScriptedUi ui;
  Grammar g;
  g.lexicon.m_dat.m_bCoupled = 0;  // no lexicon hooks here
  EXPECT_FALSE(g.doc.AddClass("", true));
  EXPECT_FALSE(g.doc.AddClass("N", true));
  EXPECT_FALSE(g.doc.AddPhrase("NP", false, true));
  EXPECT_FALSE(g.doc.AddPseudoPhrase("PS", true));
  const std::vector<std::string> flashes = {"No name filled out!", "N exists already", "NP exists already",
                                            "PS exists already"};
  EXPECT_EQ(ui.Flashes(), flashes);
  // Names of another kind may coincide.
  EXPECT_TRUE(g.doc.AddPseudoPhrase("N", true));
  EXPECT_EQ(g.doc.m_bCompiled, 1);  // adding a pseudo-phrase keeps the compile
  EXPECT_TRUE(g.doc.AddClass("NP", true));
  EXPECT_EQ(g.doc.m_bCompiled, 0);
  EXPECT_EQ(g.doc.m_bLinkBase, 0);
  EXPECT_EQ(g.doc.m_bContentValid, 1);
  // Set again by hand, because AddClass has just cleared it and the rename must be seen to clear
  // it itself.
  g.doc.m_bCompiled = 1;
  EXPECT_TRUE(g.doc.RenamePhrase(1, "Nominal", false));
  EXPECT_EQ(g.doc.m_bCompiled, 0);
  EXPECT_FALSE(g.doc.RenameClass(3, "N", false));  // renames test names too
}

// With two phrases PS is called by ~2. A third phrase takes index 2, so that same label would now
// name PS2, and the calls have to move to ~3.
TEST(GrammarEdit, AddingAPhraseKeepsPseudoPhraseCalls) {
  ScriptedUi ui;
  Grammar g;
  const auto before = g.Names();
  ASSERT_TRUE(g.doc.AddPhrase("PS2", false, false));  // a phrase count change, a name near the pseudo's
  auto after = g.Names();
  after.erase(after.begin() + 2);  // the new phrase's line
  EXPECT_EQ(after, before);
}

TEST(GrammarEdit, SortClassesOrderHooksAndInvariant) {
  ScriptedUi ui;
  Grammar g;
  g.doc.AppendClass("a");
  g.doc.AppendClass("\xC3\xA9t\xC3\xA9");
  g.doc.AppendClass("Ad");
  const auto before = g.Names();
  ASSERT_TRUE(g.doc.SortClasses(true));
  // The three reserved classes keep their places at the front. Among the rest, capitals sort
  // before lower case and the accented word comes last.
  const std::vector<std::string> order = {"O", "Begin", "End", "Ad", "Adj", "Det", "N", "a", "\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(g.doc.GetClassNames(), order);
  EXPECT_EQ(g.Names(), before);
  EXPECT_EQ(g.lexicon.trace.back(), "Post 4");
  EXPECT_EQ(g.lexicon.trace.front(), "Pre 4 query 3");
  EXPECT_EQ(g.lexicon.m_dat.GetClassList()->m_names, order);
  // The map is indexed by old class and gives the new one: Det goes from 3 to 5, N from 4 to 6,
  // Adj from 5 to 4, and Ad from 8 to 3.
  EXPECT_EQ(g.lexicon.lastMap.Vector(), (std::vector<int32_t>{0, 1, 2, 5, 6, 4, 7, 8, 3}));
  EXPECT_TRUE(g.doc.IsModified());
  // The relevance mask moved with N.
  EXPECT_TRUE(g.doc.m_quickFeatures.IsRelevantToClass(0, 6));
}

TEST(GrammarEdit, SortPhrasesKeepsPhraseZeroAndEveryReference) {
  ScriptedUi ui;
  Grammar g;
  g.doc.AddPhrase("AP", false, false);
  g.doc.SetModifiedFlag(false);
  const auto before = g.Names();
  CProcDoc* np = g.doc.GetProcDoc(1);
  ASSERT_TRUE(g.doc.SortPhrases(true));
  EXPECT_EQ(g.doc.GetProcNames(), (std::vector<std::string>{"S", "AP", "NP"}));
  // The procedure document itself moves with its phrase from slot 1 to slot 2; it is not rebuilt.
  EXPECT_EQ(g.doc.GetProcDoc(2), np);
  auto after = g.Names();
  // Only the lines of NP and AP trade places. S's call of NP and the base of PS must still read
  // NP, although its index is now 2.
  std::swap(after[1], after[2]);
  EXPECT_EQ(after, before);
}

TEST(GrammarEdit, NoAtAQuestionLeavesEverythingAsItWas) {
  ScriptedUi ui;
  Grammar g;
  // Holds the content before any question is asked, to compare with the doc after the refusals.
  auto copy = std::make_unique<CAtnDat>();
  copy->Copy(g.doc);
  const auto names = g.Names();
  // Deleting N: the procedures warn (two passes), the lexicon objects.
  g.lexicon.objects = true;
  ui.AnswerBox(IDOK);   // S's warning, first pass
  ui.AnswerBox(IDNO);   // "Do anyway?"
  EXPECT_FALSE(g.doc.DeleteClass(4, false));
  for (int i = 0; i < 2; ++i) {  // S and NP warn, both times "Yes"
    ui.AnswerBox(IDOK);
    ui.AnswerBox(IDYES);
  }
  // The lexicon is asked only after both procedure warnings were accepted.
  ui.AnswerBox(IDNO);   // the lexicon's question
  EXPECT_FALSE(g.doc.DeleteClass(4, false));
  EXPECT_TRUE(ui.AllAnswersUsed());
  std::string why;
  EXPECT_TRUE(sxtest::SameGrammarContent(*copy, g.doc, &why)) << why;
  EXPECT_EQ(g.Names(), names);
  // One entry for two attempts: the first was refused at S's warning, before the lexicon was
  // queried. A commit would have added a Post entry.
  EXPECT_EQ(g.lexicon.trace, (std::vector<std::string>{"Pre 2 query 4"}));  // no commit
  EXPECT_FALSE(g.doc.IsModified());
  ui.AnswerBox(IDNO);  // "This Change will affect the corresponding Lexicon too. Ok?"
  EXPECT_FALSE(g.doc.AddClass("V", true));
  EXPECT_EQ(g.doc.GetClassCount(), copy->GetClassCount());
}

TEST(GrammarEdit, DeleteClassRemovesItsArrowsAndRenumbers) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Grammar g;
  g.lexicon.m_dat.m_bCoupled = 0;
  ASSERT_FALSE(g.doc.DeleteClass(1, false));  // reserved
  // Each warning takes two answers, the message box and then the question whether to go on. S and
  // NP both read N, so one pass uses two pairs.
  ui.AnswerBox(IDOK);   // S warns
  ui.AnswerBox(IDYES);
  ui.AnswerBox(IDOK);   // NP warns
  ui.AnswerBox(IDYES);
  ui.AnswerBox(IDOK);   // second pass
  ui.AnswerBox(IDYES);
  ui.AnswerBox(IDOK);
  ui.AnswerBox(IDYES);
  ASSERT_TRUE(g.doc.DeleteClass(4, false));  // N
  const auto names = g.Names();
  // The loop on station 2 was the only N in S, so it vanishes from table and network alike, while
  // PS keeps its name. Adj moves down from 5 to 4 and must still read Adj in NP.
  EXPECT_EQ(names[0], "S: Begin NP End PS | Begin NP End PS");
  EXPECT_EQ(names[1], "NP: Det Adj | Det Adj");
  EXPECT_EQ(g.doc.GetClassName(4), "Adj");
}

TEST(GrammarEdit, DeletePhraseClosesItsProcedureAndShiftsPseudoCalls) {
  ScriptedUi ui;
  Grammar g;
  // A phrase nobody calls, after NP, and PS based on NP.
  g.doc.AddPhrase("VP", false, false);
  // VP is phrase 2 here, which puts PS at ~3. Deleting VP has to bring it back to ~2.
  const auto before = g.Names();
  CProcDoc* vp = g.doc.GetProcDoc(2);
  (void)vp;
  // Phrase 0 is refused without any question, so no answer is scripted for it.
  ASSERT_FALSE(g.doc.DeletePhrase(0, false));
  ui.AnswerBox(IDOK);  // S calls NP
  ui.AnswerBox(IDNO);
  ASSERT_FALSE(g.doc.DeletePhrase(1, false));
  EXPECT_EQ(g.Names(), before);
  ASSERT_TRUE(g.doc.DeletePhrase(2, false));
  EXPECT_EQ(g.doc.GetProcCount(), 2);
  EXPECT_EQ(g.doc.m_ppProcDocs.size(), 2u);
  auto expected = before;
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(g.Names(), expected);
  // The mark alone is enough for the refusal; no real window is opened here.
  g.doc.m_pPhraseWindowOpen[1] = 1;
  EXPECT_FALSE(g.doc.DeletePhrase(1, false));
  EXPECT_EQ(ui.Flashes().back(), "Can't remove Proc <NP> from grammar while it's still open in a Window!");
}

TEST(GrammarEdit, DeletePseudoPhraseRefusedWhileUsed) {
  ScriptedUi ui;
  Grammar g;
  g.doc.AddPseudoPhrase("Q", false);
  EXPECT_FALSE(g.doc.DeletePseudoPhrase(0, false));
  EXPECT_EQ(ui.Flashes().back(), "Can't remove PseudoProc <PS> from grammar. It's still used in Proc <S>!");
  // A later pseudo-phrase's calls follow it down.
  CD3DTransition& arrow = *g.doc.GetProcDoc(1)->m_pScene->m_ppTransitions[0];
  // PS is pseudo-phrase 0 and Q is 1, so with two phrases Q's label is ~3. Once PS is gone Q
  // becomes 0 and the label must drop to ~2.
  arrow.m_nLabel = ~(2 + 1);  // Q
  arrow.m_strLabel = "Q";
  g.doc.GetProc(0).GetStation(3).GetTransition(1).m_nLabel = ~(2 + 0);
  // Arrow 4 is S's call of PS: the arrows run Begin, NP, N, End, PS. Pointing it at Q as well
  // leaves PS unused, so the deletion can go through.
  g.doc.GetProcDoc(0)->m_pScene->m_ppTransitions[4]->m_nLabel = ~(2 + 1);
  g.doc.GetProcDoc(0)->m_pScene->m_ppTransitions[4]->m_strLabel = "Q";
  g.doc.GetProc(0).GetStation(3).GetTransition(1).m_nLabel = ~(2 + 1);
  ASSERT_TRUE(g.doc.DeletePseudoPhrase(0, false));
  EXPECT_EQ(arrow.m_nLabel, ~2);
  EXPECT_EQ(g.doc.GetArrowLabelText(arrow.m_nLabel), "Q");
}

TEST(GrammarSync, RebuildReversesAndCopyNetworkValuesFollows) {
  ScriptedUi ui;
  auto gb = sxtest::GrammarBuilder().Classes({"A", "B", "C"}).Phrase("S").Read(0, "A", 1).Read(0, "B", 1).Read(0, "C", 1).Build();
  CSynGramDoc doc;
  doc.Copy(*gb);
  // Makes room for one procedure per phrase before slot 0 is filled below.
  doc.ResizePhraseTables();
  CProcDoc* proc = doc.CreateProcDoc();
  doc.m_ppProcDocs[0] = proc;
  proc->BuildFromPhrase(doc, 0);
  ASSERT_TRUE(doc.RebuildStationTables(0));
  const AtnStation& s = doc.GetProc(0).GetStation(0);
  // The arrows stand as A, B, C with labels 3, 4, 5, and the rebuilt table lists them backwards as
  // 5, 4, 3.
  EXPECT_EQ(s.GetTransition(0).m_nLabel, 5);  // c, b, a
  EXPECT_EQ(s.GetTransition(2).m_nLabel, 3);
  EXPECT_TRUE(doc.IsModified());
  // Arrow 2 is C, which is entry 0 of the reversed table, so the value must arrive there and not
  // at entry 2.
  proc->m_pScene->m_ppTransitions[2]->m_fProbability = 0.25f;
  proc->m_bNetworkChanged = 1;
  ASSERT_TRUE(doc.CopyNetworkValues(0));
  EXPECT_EQ(s.GetTransition(0).m_fProbability, 0.25f);
  EXPECT_EQ(proc->m_bNetworkChanged, 0);
  // Relabelled by its text: a phrase index whose arrow says "B".
  proc->m_pScene->m_ppTransitions[0]->m_nLabel = ~0;
  proc->m_pScene->m_ppTransitions[0]->m_strLabel = "B";
  // No class or phrase has this name, so the sync cannot resolve it and leaves the arrow's label
  // at 4.
  proc->m_pScene->m_ppTransitions[1]->m_strLabel = "nothing";
  EXPECT_FALSE(doc.StationTablesMatchNetwork(0));
  doc.SyncPhraseWithNetwork(0);
  EXPECT_EQ(proc->m_pScene->m_ppTransitions[0]->m_nLabel, 4);
  EXPECT_EQ(proc->m_pScene->m_ppTransitions[1]->m_nLabel, 4);  // unchanged
  int32_t station = -1, entry = -1;
  EXPECT_TRUE(doc.FindTransitionOfArrow(0, 2, station, entry));
  EXPECT_EQ(station, 0);
  EXPECT_EQ(entry, 0);
}

// Numbering runs backwards through stations and through the transitions in each. In S, PS gets 0,
// End 1, the N loop 2, the NP call 3 and Begin 4. NP continues with 5 to 7, ending at Det on its
// entry station.
TEST(GrammarSync, TransIdsNumberFromPhraseZerosLastStation) {
  ScriptedUi ui;
  Grammar g;
  g.doc.SetModifiedFlag(true);
  g.doc.CheckAllPhrases();
  const AtnPhrase& s = g.doc.GetProc(0);
  EXPECT_EQ(s.GetStation(3).GetTransition(1).m_nTransId, 0);
  EXPECT_EQ(s.GetStation(3).GetTransition(0).m_nTransId, 1);
  EXPECT_EQ(s.GetStation(0).GetTransition(0).m_nTransId, 4);
  const AtnPhrase& np = g.doc.GetProc(1);
  EXPECT_EQ(np.GetStation(0).GetTransition(0).m_nTransId, 7);
  // Indexed by TransId, it gives the owning phrase: five transitions for S, then three for NP.
  EXPECT_EQ(g.doc.m_transIdPhrases, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1, 1}));
  // The arrows carry the same numbers.
  for (auto& arrow : g.doc.GetProcDoc(0)->m_pScene->m_ppTransitions) {
    int32_t station = -1, entry = -1;
    // The arrow's index is its distance from the first element, which relies on the list being
    // contiguous.
    ASSERT_TRUE(g.doc.FindTransitionOfArrow(0, static_cast<int32_t>(&arrow - &g.doc.GetProcDoc(0)->m_pScene->m_ppTransitions[0]), station, entry));
    EXPECT_EQ(arrow->m_nTransId, s.GetStation(station).GetTransition(entry).m_nTransId);
  }
}

class CTestFrame : public CFrameWnd {
 public:
  // Counts calls, not blinks: the requested count is multiplied by zero and one is added each
  // time.
  void FlashWindow(int count, int ms) override { flashes += count * 0 + 1, lastMs = ms; }
  int flashes = 0;
  int lastMs = 0;
};

TEST(GrammarWindows, OpenPhraseWindowOnceThenAttention) {
  ScriptedUi ui;
  CTestFrame* made = nullptr;
  CDocTemplate procs(133, "Select a Proc file\n\nProc\nProcs (*.prc)\n.prc\nSintarix.prc\nProc", SX_RUNTIME_CLASS(CProcDoc),
                     [&](CDocument*, CFrameWnd*) {
                       auto f = std::make_unique<CTestFrame>();
                       // Keeps a plain pointer for the checks while ownership goes to the caller,
                       // so it must not be used once the frame is destroyed.
                       made = f.get();
                       return std::unique_ptr<CFrameWnd>(std::move(f));
                     },
                     [](CDocument*) { return std::make_unique<CView>(); });
  theApp.m_pProcTemplate = &procs;
  {
    // The inner scope ends the grammar and its procedures while the template is still registered.
    Grammar g;
    // With two phrases, 2 is one past the last. Both bad indexes only beep, and with the later
    // attempt on an open window that makes the three beeps.
    EXPECT_FALSE(g.doc.OpenPhraseWindow(2));
    EXPECT_FALSE(g.doc.OpenPhraseWindow(-1));
    EXPECT_TRUE(ui.Shown_().empty());
    ASSERT_TRUE(g.doc.OpenPhraseWindow(1));
    EXPECT_EQ(g.doc.m_pPhraseWindowOpen[1], 1);
    CProcDoc* np = g.doc.GetProcDoc(1);
    ASSERT_EQ(np->GetViews().size(), 1u);
    EXPECT_EQ(np->GetViews()[0]->GetTitle(), "NP Finite State Machine");
    EXPECT_EQ(np->GetShortName(), "NP Finite State Machine");
    EXPECT_FALSE(g.doc.OpenPhraseWindow(1));
    EXPECT_EQ(ui.Beeps(), 3);
    EXPECT_EQ(ui.Flashes().back(), "<NP> is already open.");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->flashes, 1);
    made->DestroyWindow();  // the window goes: the mark clears, the document stays
    EXPECT_EQ(g.doc.m_pPhraseWindowOpen[1], 0);
    EXPECT_EQ(g.doc.GetProcDoc(1), np);
    g.doc.OnCloseDocument();
  }
  theApp.m_pProcTemplate = nullptr;
}

}  // namespace

namespace {

TEST(GrammarNew, ReservedClassesAndTheFundamentalPhrase) {
  ScriptedUi ui;
  CSynGramDoc syn;
  ASSERT_TRUE(syn.OnNewDocument());
  EXPECT_EQ(syn.GetClassNames(), (std::vector<std::string>{"O", "Begin", "End"}));
  EXPECT_EQ(syn.GetProcNames(), std::vector<std::string>{"S"});
  EXPECT_EQ(syn.GetProc(0).GetStationCount(), 4);
  ASSERT_NE(syn.GetProcDoc(0), nullptr);
  EXPECT_FALSE(syn.IsModified());
  EXPECT_EQ(syn.m_nCurrentPhrase, 0);
  CMorphGramDoc morph;
  ASSERT_TRUE(morph.OnNewDocument());
  EXPECT_EQ(morph.GetProcNames(), std::vector<std::string>{"W"});
  // The base class has no fundamental phrase of its own, so a new document stays empty and no
  // phrase is current.
  CAtnDoc none;
  ASSERT_TRUE(none.OnNewDocument());
  EXPECT_EQ(none.GetProcCount(), 0);
  EXPECT_EQ(none.m_nCurrentPhrase, -1);
  // Again: the old procedures go.
  ASSERT_TRUE(syn.OnNewDocument());
  EXPECT_EQ(syn.GetProcCount(), 1);
}

}  // namespace
