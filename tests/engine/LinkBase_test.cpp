#include "engine/LinkBase.h"

#include <gtest/gtest.h>

#include "engine/AtnDat.h"
#include "tests/engine/CompilerTestGrammar.h"
#include "tests/support/ScriptedUi.h"

using namespace compiler_test;

namespace {

// The links of one kind, in number order.
std::vector<const CLink*> OfKind(const CLinkBase& b, int32_t kind) {
  std::vector<const CLink*> out;
  for (const CLink& l : b.Links())
    if (l.m_nKind == kind) out.push_back(&l);
  return out;
}

std::vector<int32_t> Stations(const CLink& l) {
  std::vector<int32_t> s;
  for (const LinkStep& st : l.m_steps) s.push_back(st.m_nStation);
  return s;
}

const CLinkBase& Compute(CAtnDat& g) {
  EXPECT_TRUE(g.CalculateLinkBase());
  EXPECT_EQ(g.m_bLinkBase, 1);
  return *g.GetLinkBase();
}

}  // namespace

// 0 -A-> 2 -B-> 1: entry link to A, A to B, and the exit after B.
TEST(LinkBase, SimplePhraseGivesEntryClassAndExitLinks) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A", "B"});  // A = 3, B = 4
  const int32_t p = g.AppendPhrase("S", 3);
  g.GetProc(p).AddTransition(0, 3, 2, 0.5f);
  g.GetProc(p).AddTransition(2, 4, 1, 0.25f);
  const CLinkBase& b = Compute(g);

  ASSERT_EQ(b.GetLinkCount(), 3);
  const auto entry = OfKind(b, kLinkEntryToClass);
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(entry[0]->m_nEndLabel, 3);
  EXPECT_EQ(Stations(*entry[0]), (std::vector<int32_t>{0, 2}));
  EXPECT_FLOAT_EQ(entry[0]->m_fProbability, 0.5f);
  EXPECT_EQ(entry[0]->m_nStartPhrase, p);
  EXPECT_EQ(entry[0]->m_nEndPhrase, -1);
  EXPECT_EQ(entry[0]->m_nStartKind, kStartEntry);

  const auto ab = OfKind(b, kLinkClassToClass);
  ASSERT_EQ(ab.size(), 1u);
  EXPECT_EQ(ab[0]->m_nOrigin, 3);
  EXPECT_EQ(ab[0]->m_nEndLabel, 4);
  EXPECT_EQ(Stations(*ab[0]), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(ab[0]->m_nSecondStation, 2);
  EXPECT_EQ(ab[0]->m_nLastSourceStation, 2);
  EXPECT_EQ(ab[0]->m_nEndStation, 1);
  // The class transition at the start is not counted.
  EXPECT_FLOAT_EQ(ab[0]->m_fProbability, 0.25f);

  const auto exit = OfKind(b, kLinkClassToExit);
  ASSERT_EQ(exit.size(), 1u);
  EXPECT_EQ(exit[0]->GetStepCount(), 2);
  EXPECT_EQ(exit[0]->m_nOrigin, 4);
  EXPECT_FLOAT_EQ(exit[0]->m_fProbability, 1.0f);
  EXPECT_EQ(exit[0]->m_nEndPhrase, p);
  EXPECT_EQ(exit[0]->m_nEndKind, kEndExit);
  EXPECT_EQ(exit[0]->m_nStartPhrase, -1);

  // The step refers to the grammar's transition.
  const AtnTransition* t = CLinkBase::StepTransition(g, *ab[0], 2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->m_nLabel, 4);
  EXPECT_EQ(CLinkBase::StepTransition(g, *ab[0], 0), nullptr);
}

// Head links first, class by class from class 1, then per phrase entry
// links and after-call links.
TEST(LinkBase, NumbersHeadLinksByClassThenPhraseLists) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A", "B"});
  const int32_t s = g.AppendPhrase("S", 4);
  const int32_t np = g.AppendPhrase("NP", 3);
  g.GetProc(s).AddTransition(0, kClassBegin, 2);
  g.GetProc(s).AddTransition(2, Call(np), 3);
  g.GetProc(s).AddTransition(3, kClassEnd, 1);
  g.GetProc(np).AddTransition(0, 4, 2);  // B
  g.GetProc(np).AddTransition(2, 3, 1);  // A
  const CLinkBase& b = Compute(g);

  int32_t previousClass = 0;
  for (int32_t k = 0; k < b.GetHeadLinkCount(); ++k) {
    const CLink& l = b.GetLink(k);
    EXPECT_EQ(l.m_nStartKind, kStartAfterClass);
    EXPECT_GE(l.m_nOrigin, previousClass);
    previousClass = l.m_nOrigin;
  }
  for (int32_t c = 1; c < g.GetClassCount(); ++c)
    for (const CLink& l : b.HeadList(c)) EXPECT_EQ(l.m_nOrigin, c);
  // Begin, End, A (exit), B: one head link each.
  EXPECT_EQ(b.GetHeadLinkCount(), 4);
  EXPECT_EQ(b.HeadListFirstNumber(1), 0);

  int32_t next = b.GetHeadLinkCount();
  for (int32_t p = 0; p < g.GetProcCount(); ++p) {
    for (int32_t k = 0; k < 2; ++k) {
      EXPECT_EQ(b.PhraseListFirstNumber(p, k), next);
      for (const CLink& l : b.PhraseList(p, k)) {
        EXPECT_EQ(l.m_nStartKind, k);
        EXPECT_EQ(&l, &b.GetLink(next));
        ++next;
      }
    }
  }
  EXPECT_EQ(next, b.GetLinkCount());
  // S's after-call list: the call of NP is followed by End.
  ASSERT_EQ(b.PhraseList(np, kStartAfterCall).size(), 1u);
  EXPECT_EQ(b.PhraseList(np, kStartAfterCall)[0].m_nKind, kLinkCallToClass);
  EXPECT_EQ(b.PhraseList(np, kStartAfterCall)[0].m_nPhrase, s);
}

TEST(LinkBase, CallStraightIntoExitGivesTwoStepExitLink) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A"});
  const int32_t s = g.AppendPhrase("S", 3);
  const int32_t x = g.AppendPhrase("X", 2);
  g.GetProc(s).AddTransition(0, 3, 2);
  g.GetProc(s).AddTransition(2, Call(x), 1, 0.5f);
  g.GetProc(x).AddTransition(0, 3, 1);
  const CLinkBase& b = Compute(g);
  const auto exits = OfKind(b, kLinkCallToExit);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]->GetStepCount(), 2);
  EXPECT_FLOAT_EQ(exits[0]->m_fProbability, 1.0f);
  EXPECT_EQ(exits[0]->m_nEndLabel, x);
  EXPECT_EQ(exits[0]->m_nOrigin, x);
  EXPECT_EQ(exits[0]->m_nStartPhrase, x);
  // Filed in the after-call list of the called phrase.
  ASSERT_EQ(b.PhraseList(x, kStartAfterCall).size(), 1u);
  EXPECT_EQ(b.PhraseList(x, kStartAfterCall)[0].m_nKind, kLinkCallToExit);
  // The A of S ends at a call of X (probability 0.5 counted).
  const auto toCall = OfKind(b, kLinkClassToCall);
  ASSERT_EQ(toCall.size(), 1u);
  EXPECT_EQ(toCall[0]->m_nEndPhrase, x);
  EXPECT_FLOAT_EQ(toCall[0]->m_fProbability, 0.5f);
}

TEST(LinkBase, PseudoPhrasesEnterAtTheirStationAndFileUnderTheirPhrase) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A", "B"});
  const int32_t s = g.AppendPhrase("S", 3);
  g.AppendPhrase("P1", 2);
  const int32_t p2 = g.AppendPhrase("P2", 6);
  g.GetProc(p2).AddTransition(0, 3, 1);
  g.GetProc(p2).AddTransition(5, 4, 1);
  g.AppendPseudoPhrase("Unset");           // phrase -1: skipped
  g.AppendPseudoPhrase("Mid", int16_t(p2), 5);  // call index 3 + 1 = 4
  g.AppendPseudoPhrase("Beyond", int16_t(p2), 9);  // no such station: nothing to walk
  const int32_t mid = g.GetProcCount() + 1;
  g.GetProc(s).AddTransition(0, Call(mid), 2);
  g.GetProc(s).AddTransition(2, 3, 1);
  const CLinkBase& b = Compute(g);

  std::vector<int32_t> starts;
  for (const CLink& l : b.PhraseList(p2, kStartEntry)) {
    EXPECT_EQ(l.m_nPhrase, p2);
    starts.push_back(l.m_nStartStation);
  }
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 5}));
  ASSERT_EQ(b.EntryLinksAt(p2, 5).size(), 1u);
  EXPECT_EQ(b.GetLink(b.EntryLinksAt(p2, 5)[0]).m_nEndLabel, 4);

  // After the call of the pseudo-phrase: filed with P2's after-call links.
  ASSERT_EQ(b.PhraseList(p2, kStartAfterCall).size(), 1u);
  const CLink& after = b.PhraseList(p2, kStartAfterCall)[0];
  EXPECT_EQ(after.m_nOrigin, mid);
  EXPECT_EQ(after.m_nStartPhrase, mid);
  EXPECT_EQ(after.m_nPhrase, s);
  // S's entry link ends at the call of the pseudo-phrase.
  ASSERT_EQ(b.PhraseList(s, kStartEntry).size(), 1u);
  EXPECT_EQ(b.PhraseList(s, kStartEntry)[0].m_nEndPhrase, mid);
}

TEST(LinkBase, OnlyClassONumbersNoHeadLinks) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  g.AppendClass("O");
  const int32_t s = g.AppendPhrase("S", 3);
  const int32_t x = g.AppendPhrase("X", 2);
  g.GetProc(s).AddTransition(0, Call(x), 1);
  const CLinkBase& b = Compute(g);
  EXPECT_EQ(b.GetHeadLinkCount(), 0);
  EXPECT_EQ(b.GetLinkCount(), 2);  // the entry link to the call, the exit after it
}

// Ten zero transitions in a row still reach the class; eleven do not
// (max stations per link 12); a zero cycle stays bounded.
TEST(LinkBase, WalkDepthIsBoundedByMaxStationsPerLink) {
  ScriptedUi ui;
  for (const int zeros : {10, 11}) {
    CAtnDat g(CAtnDat::kKindSyntactic);
    AddClasses(g, {"A"});
    const int32_t s = g.AppendPhrase("S", 2);
    int32_t at = 0;
    for (int i = 0; i < zeros; ++i) {
      g.GetProc(s).AddTransition(at, 0, 2 + i);
      at = 2 + i;
    }
    g.GetProc(s).AddTransition(at, 3, 1);
    const CLinkBase& b = Compute(g);
    EXPECT_EQ(OfKind(b, kLinkEntryToClass).size(), zeros == 10 ? 1u : 0u) << zeros;
  }
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A"});
  const int32_t s = g.AppendPhrase("S", 4);
  g.GetProc(s).AddTransition(0, 0, 2);
  g.GetProc(s).AddTransition(2, 0, 3);
  g.GetProc(s).AddTransition(3, 0, 2);
  g.GetProc(s).AddTransition(3, 3, 1);
  const CLinkBase& b = Compute(g);
  // Paths 0-2-3, 0-2-3-2-3, ...: one link per pass through the cycle that fits.
  EXPECT_EQ(OfKind(b, kLinkEntryToClass).size(), 5u);
  g.m_parseParams.m_nMaxStationsPerLink = 3;
  EXPECT_EQ(OfKind(Compute(g), kLinkEntryToClass).size(), 0u);
}

TEST(LinkBase, UnsetProbabilitiesCountAsOne) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A"});
  const int32_t s = g.AppendPhrase("S", 3);
  g.GetProc(s).AddTransition(0, 0, 2, -1.0f);
  g.GetProc(s).AddTransition(2, 3, 1, 0.5f);
  const auto links = OfKind(Compute(g), kLinkEntryToClass);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_FLOAT_EQ(links[0]->m_fProbability, 0.5f);
  EXPECT_FLOAT_EQ(links[0]->m_steps[1].m_fProbability, -1.0f);  // the step keeps the stored value
}

TEST(LinkBase, EmptyPathFromEntryToExitWarnsForEveryEntryWalk) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A"});
  const int32_t s = g.AppendPhrase("Sentence", 3);
  g.GetProc(s).AddTransition(0, 0, 1);
  g.GetProc(s).AddTransition(0, 3, 1);
  const CLinkBase& b = Compute(g);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0],
            "ATN Grammar Design Error: Illegal empty Link possible in Proc Sentence from first station to last.");
  EXPECT_EQ(ui.Shown_()[0].caption, "Application Level Warning");
  EXPECT_EQ(OfKind(b, kLinkEntryToClass).size(), 1u);
  EXPECT_EQ(OfKind(b, kLinkEntryToCall).size(), 0u);
}

// Damaged labels and targets are refused before any walk: no link base.
TEST(LinkBase, UnknownClassPhraseOrStationIsRefused) {
  struct Case {
    int32_t label;
    int32_t target;
    const char* text;
  };
  for (const Case& c : {Case{9, 1, "reads a class"}, Case{Call(5), 1, "calls a phrase"}, Case{3, 7, "leads to a station"}}) {
    ScriptedUi ui;
    CAtnDat g(CAtnDat::kKindSyntactic);
    AddClasses(g, {"A"});
    const int32_t s = g.AppendPhrase("S", 3);
    g.GetProc(s).AddTransition(0, 3, 2);
    g.GetProc(s).m_stations[2].m_transitions.emplace_back(c.label, c.target);
    EXPECT_FALSE(g.CalculateLinkBase());
    EXPECT_EQ(g.m_bLinkBase, 0);
    EXPECT_EQ(g.GetLinkBase(), nullptr);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_NE(ui.Boxes()[0].find(c.text), std::string::npos) << ui.Boxes()[0];
  }
}

// More links than the chain files can number fail with the phrase named.
TEST(LinkBase, TooManyLinksFailCleanly) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A", "B"});
  const int32_t s = g.AppendPhrase("Wide", 5);
  g.GetProc(s).AddTransition(0, 3, 2);
  for (int i = 0; i < 182; ++i) {
    g.GetProc(s).AddTransition(2, 0, 3);
    g.GetProc(s).AddTransition(3, 0, 4);
  }
  g.GetProc(s).AddTransition(4, 4, 1);
  EXPECT_FALSE(g.CalculateLinkBase());
  EXPECT_EQ(g.m_bLinkBase, 0);
  EXPECT_EQ(g.GetLinkBase(), nullptr);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].rfind("Error in Wide: StartStation0", 0), 0u) << ui.Boxes()[0];
}

TEST(LinkBase, ResetAndRecomputeReplaceTheBase) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A"});
  const int32_t s = g.AppendPhrase("S", 3);
  g.GetProc(s).AddTransition(0, 3, 1);
  EXPECT_EQ(Compute(g).GetLinkCount(), 2);
  g.GetProc(s).AddTransition(0, 3, 1);
  EXPECT_EQ(Compute(g).GetLinkCount(), 4);
  g.ResetLinkBase();
  EXPECT_EQ(g.m_bLinkBase, 0);
  EXPECT_EQ(g.GetLinkBase(), nullptr);
}

TEST(LinkBase, NewTablesDropTheOldLinkBase) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A"});
  const int32_t p = g.AppendPhrase("S", 2);
  g.GetProc(p).AddTransition(0, 3, 1, 1.0f);
  Compute(g);
  ASSERT_NE(g.GetLinkBase(), nullptr);
  g.AllocateTables(1, 4, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(g.GetLinkBase(), nullptr);
  EXPECT_EQ(g.m_bLinkBase, 0);
}

// The lists file their links by kind, whatever order the walks found them
// in: a class's head list kinds 7, 6, 5; a phrase's entry list kinds 0, 2;
// its after-call list kinds 1, 3, 4.
TEST(LinkBase, ListsFileTheirLinksInKindOrder) {
  ScriptedUi ui;
  CAtnDat g(CAtnDat::kKindSyntactic);
  AddClasses(g, {"A", "B", "C", "D"});  // A = 3 .. D = 6
  const int32_t s = g.AppendPhrase("S", 4);
  const int32_t p = g.AppendPhrase("P", 3);
  const int32_t q = g.AppendPhrase("Q", 2);
  // After A the walk meets an exit, a call and a class, in that order.
  g.GetProc(s).AddTransition(0, 3, 2, 1.0f);
  g.GetProc(s).AddTransition(2, 0, 1, 1.0f);
  g.GetProc(s).AddTransition(2, LabelOfCall(p), 3, 1.0f);
  g.GetProc(s).AddTransition(2, 4, 3, 1.0f);
  // After the call of P: an exit, a call and a class.
  g.GetProc(s).AddTransition(3, 0, 1, 1.0f);
  g.GetProc(s).AddTransition(3, LabelOfCall(q), 1, 1.0f);
  g.GetProc(s).AddTransition(3, 5, 1, 1.0f);
  // P's entry meets a call before a class.
  g.GetProc(p).AddTransition(0, LabelOfCall(q), 2, 1.0f);
  g.GetProc(p).AddTransition(0, 6, 2, 1.0f);
  g.GetProc(p).AddTransition(2, 6, 1, 1.0f);
  g.GetProc(q).AddTransition(0, 6, 1, 1.0f);
  const CLinkBase& b = Compute(g);

  auto kinds = [](std::span<const CLink> list) {
    std::vector<int32_t> k;
    for (const CLink& l : list) k.push_back(l.m_nKind);
    return k;
  };
  EXPECT_EQ(kinds(b.HeadList(3)), (std::vector<int32_t>{7, 6, 5}));
  EXPECT_EQ(kinds(b.PhraseList(p, kStartEntry)), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(kinds(b.PhraseList(p, kStartAfterCall)), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_TRUE(ui.Shown_().empty());
}
