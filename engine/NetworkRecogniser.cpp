// Whether the phrase networks read a lattice at all: an Earley-style chart
// over the links of the link base.  A link is what a bi-chain is made of;
// the chart joins links without the compile's bound on a chain's length,
// so it tells whether a longer chain could have given the parse.
#include <cstdint>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/AtnDat.h"
#include "engine/GrammarAccess.h"
#include "engine/LinkBase.h"
#include "engine/WordChart.h"

namespace {

class CLatticeRecogniser {
 public:
  CLatticeRecogniser(const CAtnDat& g, const CLinkBase& base);
  bool Reads(const CWordLattice& lattice);

 private:
  enum EndKind : uint8_t { kNone, kClass, kCall, kExit };
  struct LinkEnd {
    EndKind kind = kNone;
    int32_t label = 0;       // the class read, or the phrase (or phrase count + pseudo-phrase) called
    int32_t transition = -1;  // number of the class or call transition the link ends with
  };
  // A point a chain goes on from: right after a transition (its number),
  // or the entry of a callee (transition count + callee).
  using Point = int32_t;
  // Which call a chart item's phrase runs in: 0 for the sentence's own
  // phrase, else 1 + callee x positions + the position it was called at.
  using Instance = int32_t;

  int32_t TransitionNumber(const CLink& link, int32_t step) const;
  std::vector<int32_t> EntryLinks(int32_t callee) const;
  void Add(int32_t pos, Point point, Instance instance);

  const CLinkBase& m_base;
  GrammarAccess m_access;
  int32_t m_nPhrases = 0;
  int32_t m_nCallees = 0;
  std::vector<int32_t> m_phraseStations;  // per phrase: its first station in m_stationTransitions
  std::vector<int32_t> m_stationTransitions;  // per station of every phrase: its first transition number
  int32_t m_nTransitions = 0;
  std::vector<std::vector<int32_t>> m_after;  // per point: the links that start there
  std::vector<LinkEnd> m_ends;                // per link

  // The chart of one lattice.
  int32_t m_nPositions = 0;
  int64_t m_nInstances = 0;
  std::vector<std::unordered_set<int64_t>> m_seen;
  std::vector<std::vector<std::pair<Point, Instance>>> m_todo;
  // Per callee and position: the calls waiting for it, as the transition
  // to go on after and the caller's instance.
  std::vector<std::vector<std::pair<int32_t, Instance>>> m_waiting;
  std::vector<uint8_t> m_called;
};

CLatticeRecogniser::CLatticeRecogniser(const CAtnDat& g, const CLinkBase& base) : m_base(base), m_access(g) {
  m_nPhrases = m_access.PhraseCount();
  m_nCallees = m_nPhrases + m_access.PseudoCount();
  for (int32_t p = 0; p < m_nPhrases; ++p) {
    m_phraseStations.push_back(static_cast<int32_t>(m_stationTransitions.size()));
    for (int32_t s = 0; s < m_access.StationCount(p); ++s) {
      m_stationTransitions.push_back(m_nTransitions);
      m_nTransitions += m_access.TransitionCount(p, s);
    }
  }
  m_phraseStations.push_back(static_cast<int32_t>(m_stationTransitions.size()));
  m_after.resize(static_cast<size_t>(m_nTransitions + m_nCallees));
  for (int32_t q = 0; q < m_nCallees; ++q) m_after[static_cast<size_t>(m_nTransitions + q)] = EntryLinks(q);
  const int32_t links = base.GetLinkCount();
  m_ends.resize(static_cast<size_t>(links));
  for (int32_t k = 0; k < links; ++k) {
    const CLink& l = base.GetLink(k);
    // The compile drops what a link of no probability would add.
    if (!(l.m_fProbability >= 0.0f) || l.GetStepCount() < 2) continue;
    if (l.m_nStartKind != kStartEntry) {
      const int32_t after = TransitionNumber(l, 1);
      if (after < 0) continue;
      m_after[static_cast<size_t>(after)].push_back(k);
    }
    LinkEnd& e = m_ends[static_cast<size_t>(k)];
    if (l.m_nEndKind == kEndExit) {
      e.kind = kExit;
    } else {
      e.transition = TransitionNumber(l, l.GetStepCount() - 1);
      e.label = l.m_nEndLabel;
      const bool call = l.m_nEndKind == kEndCall;
      if (e.transition >= 0 && (call ? e.label >= 0 && e.label < m_nCallees : e.label > 0))
        e.kind = call ? kCall : kClass;
    }
  }
}

int32_t CLatticeRecogniser::TransitionNumber(const CLink& link, int32_t step) const {
  const LinkStep& s = link.m_steps[static_cast<size_t>(step)];
  const int32_t p = link.m_nPhrase;
  if (p < 0 || p >= m_nPhrases || s.m_nFromStation < 0 || s.m_nFromStation >= m_access.StationCount(p) ||
      s.m_nTransitionIndex < 0 || s.m_nTransitionIndex >= m_access.TransitionCount(p, s.m_nFromStation))
    return -1;
  return m_stationTransitions[static_cast<size_t>(m_phraseStations[static_cast<size_t>(p)] + s.m_nFromStation)] +
         s.m_nTransitionIndex;
}

std::vector<int32_t> CLatticeRecogniser::EntryLinks(int32_t callee) const {
  int32_t p = callee, e = 0;
  if (p >= m_nPhrases) {
    const int32_t q = p - m_nPhrases;
    p = m_access.PseudoPhrase(q);
    e = m_access.PseudoEntryStation(q);
    if (p < 0 || p >= m_nPhrases) return {};
  }
  const std::span<const int32_t> links = m_base.EntryLinksAt(p, e);
  return {links.begin(), links.end()};
}

void CLatticeRecogniser::Add(int32_t pos, Point point, Instance instance) {
  if (m_seen[static_cast<size_t>(pos)].insert(static_cast<int64_t>(point) * m_nInstances + instance).second)
    m_todo[static_cast<size_t>(pos)].emplace_back(point, instance);
}

bool CLatticeRecogniser::Reads(const CWordLattice& lattice) {
  m_nPositions = lattice.m_nPositionCount;
  if (m_nPositions < 2) return false;
  const int32_t last = m_nPositions - 1;
  const int32_t classes = m_access.ClassCount();
  std::vector<std::vector<std::pair<int32_t, int32_t>>> arcs(static_cast<size_t>(m_nPositions));  // class, to
  for (const CLatticeArc& a : lattice.m_arcs)
    if (lattice.LeadsForward(a) && a.m_nClass >= 1 && a.m_nClass < classes)
      arcs[static_cast<size_t>(a.m_nFrom)].emplace_back(a.m_nClass, a.m_nTo);
  m_nInstances = 1 + static_cast<int64_t>(m_nCallees) * m_nPositions;
  m_seen.assign(static_cast<size_t>(m_nPositions), {});
  m_todo.assign(static_cast<size_t>(m_nPositions), {});
  m_waiting.assign(static_cast<size_t>(m_nInstances), {});
  m_called.assign(static_cast<size_t>(m_nInstances), 0);

  // The sentence starts right after any transition that reads "Begin", in
  // a phrase nothing called: it never returns.
  for (int32_t k = 0; k < m_base.GetLinkCount(); ++k) {
    const CLink& l = m_base.GetLink(k);
    if (l.m_nStartKind == kStartAfterClass && l.m_nOrigin == kClassBegin && l.GetStepCount() >= 2) {
      const int32_t after = TransitionNumber(l, 1);
      if (after >= 0) Add(0, after, 0);
    }
  }
  for (int32_t pos = 0; pos <= last; ++pos) {
    auto& todo = m_todo[static_cast<size_t>(pos)];
    while (!todo.empty()) {
      const auto [point, instance] = todo.back();
      todo.pop_back();
      for (const int32_t k : m_after[static_cast<size_t>(point)]) {
        const LinkEnd& e = m_ends[static_cast<size_t>(k)];
        switch (e.kind) {
          case kNone: break;
          case kClass:
            if (pos == last) {
              if (e.label == kClassEnd && instance == 0) return true;
              break;
            }
            for (const auto& [cls, to] : arcs[static_cast<size_t>(pos)])
              if (cls == e.label) Add(to, e.transition, instance);
            break;
          case kCall: {
            const Instance called = 1 + e.label * m_nPositions + pos;
            m_waiting[static_cast<size_t>(called)].emplace_back(e.transition, instance);
            if (!m_called[static_cast<size_t>(called)]) {
              m_called[static_cast<size_t>(called)] = 1;
              Add(pos, m_nTransitions + e.label, called);
            }
            break;
          }
          case kExit:
            // Every phrase called reads a class before it returns, so the
            // calls waiting for this one were all made at an earlier
            // position, and are all known.
            if (instance == 0) break;
            for (const auto& [after, caller] : m_waiting[static_cast<size_t>(instance)]) Add(pos, after, caller);
            break;
        }
      }
    }
  }
  return false;
}

}  // namespace

bool CAtnDat::NetworksReadLattice(const CWordLattice& lattice) const {
  const CLinkBase* base = GetLinkBase();
  if (!base) return false;
  return CLatticeRecogniser(*this, *base).Reads(lattice);
}
