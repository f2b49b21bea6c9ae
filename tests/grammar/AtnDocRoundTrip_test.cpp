// Store, load, store of grammars whose stations hold several transitions:
// the second file equals the first, and the loaded station tables (order,
// labels, targets, trees, probabilities, TransIds) equal the stored ones.
#include <gtest/gtest.h>

#include <functional>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/core/Clock.h"
#include "platform/docview/DocTemplate.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/grammar/GrammarArchiveFixture.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

XuTreePtr Const(int32_t value) { return CXuNode(XU_BOOL_CONST, value).Share(); }

// S: station 0 with a read, a read with a tree, a zero arrow and a call;
// station 2 with a self-loop, and two parallel reads of the same class to
// the exit that differ only in their trees; station 3 mirrors its labels
// (N, V, N) so that its order cannot be told from labels alone; AP's entry
// mirrors its labels too, with nothing else to tell its two reads apart.
std::unique_ptr<CAtnDat> ManyTransitions() {
  return sxtest::GrammarBuilder()
      .Classes({"Det", "N", "V", "Adj"})
      .Feature("Num", {"sg", "pl"})
      .RelevantToClass("N", "Num")
      .RelevantToPhrase("S", "Num")
      .RelevantToPhrase("NP", "Num")
      .Phrase("S", 4)
      .Read(0, "Det", 2, 0.5f)
      .Read(0, "N", 3, 0.25f)
      .Tree(sxtest::EditorTree(0, 1))
      .Zero(0, 2, 0.125f)
      .Call(0, "NP", 3, 0.125f)
      .Read(2, "Adj", 2, 0.75f)
      .Read(2, "N", 1, 0.5f)
      .Tree(Const(1))
      .Read(2, "N", 1, 0.5f)
      .Tree(Const(0))
      .Read(3, "N", 1)
      .Tree(Const(1))
      .Read(3, "V", 1)
      .Read(3, "N", 1)
      .Phrase("NP")
      .Path({"Det", "N"})
      .Path({"N"}, 0.5f)
      .Tree(sxtest::EditorTree(0, 0))
      .Phrase("AP")
      .Path({"Adj"})
      .Zero(0, 1)
      .Read(0, "Adj", 1)
      .Build();
}

class GrammarRoundTripTest : public sxtest::GrammarArchiveFixture {
 protected:
  static void ExpectSameTables(const CAtnDoc& a, const CAtnDoc& b) {
    ASSERT_EQ(a.GetProcCount(), b.GetProcCount());
    for (int32_t p = 0; p < a.GetProcCount(); ++p) {
      ASSERT_EQ(a.GetProc(p).GetStationCount(), b.GetProc(p).GetStationCount());
      for (int32_t s = 0; s < a.GetProc(p).GetStationCount(); ++s) {
        const AtnStation& x = a.GetProc(p).GetStation(s);
        const AtnStation& y = b.GetProc(p).GetStation(s);
        ASSERT_EQ(x.GetCount(), y.GetCount()) << "phrase " << p << " station " << s;
        for (int32_t t = 0; t < x.GetCount(); ++t) {
          SCOPED_TRACE("phrase " + std::to_string(p) + " station " + std::to_string(s) + " transition " +
                       std::to_string(t));
          const AtnTransition& u = x.GetTransition(t);
          const AtnTransition& v = y.GetTransition(t);
          EXPECT_EQ(u.m_nLabel, v.m_nLabel);
          EXPECT_EQ(u.m_nTarget, v.m_nTarget);
          EXPECT_EQ(u.m_fProbability, v.m_fProbability);
          EXPECT_EQ(u.m_nTransId, v.m_nTransId);
          ASSERT_EQ(u.m_pTree != nullptr, v.m_pTree != nullptr);
          if (u.m_pTree) {
            EXPECT_EQ(*u.m_pTree, *v.m_pTree);
          }
        }
      }
    }
    EXPECT_EQ(a.m_transIdPhrases, b.m_transIdPhrases);
  }

  // Store `doc`, load it, store the loaded grammar again.
  void RoundTrip(CSynGramDoc& doc) {
    const std::vector<uint8_t> first = Store(doc);
    CSynGramDoc loaded;
    Load(loaded, first);
    const std::vector<uint8_t> second = Store(loaded);
    EXPECT_EQ(first, second);
    ExpectSameTables(doc, loaded);
    // A third round changes nothing either.
    CSynGramDoc again;
    Load(again, second);
    EXPECT_EQ(Store(again), second);
    ExpectSameTables(doc, again);
  }
};

TEST_F(GrammarRoundTripTest, StoreLoadStoreGivesIdenticalBytesAndTables) {
  const std::unique_ptr<CAtnDat> source = ManyTransitions();
  // Without procedures (the store builds them), with procedures built from
  // the tables, and with tables rebuilt from edited networks (the reverse
  // of the arrow lists).
  const std::vector<std::pair<const char*, std::function<bool(CSynGramDoc&)>>> setups = {
      {"tables only", [](CSynGramDoc&) { return true; }},
      {"procedures built", [](CSynGramDoc& doc) { return sxtest::AttachProcedures(doc); }},
      {"tables rebuilt",
       [](CSynGramDoc& doc) {
         if (!sxtest::AttachProcedures(doc)) return false;
         for (int32_t p = 0; p < doc.GetProcCount(); ++p) doc.RebuildStationTables(p);
         return true;
       }},
  };
  for (const auto& [name, setup] : setups) {
    SCOPED_TRACE(name);
    CSynGramDoc doc;
    doc.Copy(*source);
    ASSERT_TRUE(setup(doc));
    RoundTrip(doc);
  }
}

TEST_F(GrammarRoundTripTest, LoadedTransitionsKeepTheirOwnTreesAndProbabilities) {
  const std::unique_ptr<CAtnDat> source = ManyTransitions();
  CSynGramDoc doc;
  doc.Copy(*source);
  CSynGramDoc loaded;
  Load(loaded, Store(doc));
  // Against the grammar as built: nothing moved from one transition to
  // another, and each tree is the one of the network's arrow.
  for (int32_t p = 0; p < source->GetProcCount(); ++p)
    for (int32_t s = 0; s < source->GetProc(p).GetStationCount(); ++s) {
      const AtnStation& x = source->GetProc(p).GetStation(s);
      const AtnStation& y = loaded.GetProc(p).GetStation(s);
      ASSERT_EQ(x.GetCount(), y.GetCount());
      for (int32_t t = 0; t < x.GetCount(); ++t) {
        const AtnTransition& u = x.GetTransition(t);
        const AtnTransition& v = y.GetTransition(t);
        EXPECT_EQ(u.m_nLabel, v.m_nLabel);
        EXPECT_EQ(u.m_fProbability, v.m_fProbability) << p << "/" << s << "/" << t;
        ASSERT_EQ(u.m_pTree != nullptr, v.m_pTree != nullptr) << p << "/" << s << "/" << t;
        if (!u.m_pTree) continue;
        EXPECT_EQ(*u.m_pTree, *v.m_pTree) << p << "/" << s << "/" << t;
        bool shared = false;
        for (const auto& arrow : loaded.GetProcDoc(p)->m_pScene->m_ppTransitions)
          shared |= arrow->m_pTree == v.m_pTree;
        EXPECT_TRUE(shared);
      }
    }
}

// An edited network value reaches its own transition when stored.
TEST_F(GrammarRoundTripTest, EditedArrowValueReachesItsTransition) {
  const std::unique_ptr<CAtnDat> source = ManyTransitions();
  CSynGramDoc doc;
  doc.Copy(*source);
  ASSERT_TRUE(sxtest::AttachProcedures(doc));
  // Arrow 0 of S is the read of "Det" from station 0 (transition 0).
  CProcDoc& proc = *doc.GetProcDoc(0);
  CD3DTransition& arrow = *proc.m_pScene->m_ppTransitions[0];
  ASSERT_EQ(arrow.m_nLabel, doc.FindTerm("Det"));
  arrow.m_fProbability = 0.0625f;
  arrow.m_pTree = Const(1);
  proc.m_bNetworkChanged = 1;
  CSynGramDoc loaded;
  Load(loaded, Store(doc));
  const AtnStation& station = loaded.GetProc(0).GetStation(0);
  ASSERT_EQ(station.GetCount(), 4);
  EXPECT_EQ(station.GetTransition(0).m_nLabel, doc.FindTerm("Det"));
  EXPECT_EQ(station.GetTransition(0).m_fProbability, 0.0625f);
  ASSERT_NE(station.GetTransition(0).m_pTree, nullptr);
  EXPECT_EQ(*station.GetTransition(0).m_pTree, CXuNode(XU_BOOL_CONST, 1));
  EXPECT_EQ(station.GetTransition(1).m_fProbability, 0.25f);
  ASSERT_NE(station.GetTransition(1).m_pTree, nullptr);
  EXPECT_EQ(*station.GetTransition(1).m_pTree, *sxtest::EditorTree(0, 1));
}

}  // namespace
