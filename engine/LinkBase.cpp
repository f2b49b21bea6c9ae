// The link base: walks over zero transitions from every phrase entry and
// from after every class and call transition.
#include "engine/LinkBase.h"

#include <cmath>

#include "engine/AtnDat.h"
#include "engine/GrammarAccess.h"
#include "util/Messages.h"

namespace {

// One slot per link kind, 0 to 7. Sizes the walker's per-kind arrays and bounds the loop that
// fills the base's kind counts, so a new kind has to raise it.
constexpr size_t kLinkKinds = 8;

// The three kinds that start after a class fall to the default. The entry and after-call values
// also serve as the offset within a phrase's pair of lists, so those two have to be 0 and 1.
int32_t StartKindOf(int32_t kind) {
  switch (kind) {
    case kLinkEntryToClass:
    case kLinkEntryToCall: return kStartEntry;
    case kLinkCallToClass:
    case kLinkCallToCall:
    case kLinkCallToExit: return kStartAfterCall;
    default: return kStartAfterClass;
  }
}

// Links that end in a class get -1, which in turn leaves their end phrase at -1.
int32_t EndKindOf(int32_t kind) {
  switch (kind) {
    case kLinkEntryToCall:
    case kLinkCallToCall:
    case kLinkClassToCall: return kEndCall;
    case kLinkCallToExit:
    case kLinkClassToExit: return kEndExit;
    default: return -1;
  }
}

}  // namespace

// The walks of one computation.
class CLinkWalker {
 public:
  // What the walk started from. It is handed down unchanged through the recursion and, together
  // with the label that ends the link, selects the link kind.
  enum Mode { kEntry, kAfterCall, kAfterClass };

  explicit CLinkWalker(const CAtnDat& g) : m_g(g), m_access(g) {}

  bool Run(CLinkBase& base);

 private:
  // Shows a message and returns false at the first transition whose class, call or target is out
  // of range. The walks and IndexLinks index by these numbers without further checks, so this has
  // to run before them.
  bool CheckGrammar();
  void CollectEntryLinks();
  void CollectContinuationLinks();
  void WalkLinks(Mode mode, float x);
  void StoreLink(int32_t kind, int32_t endLabel, float probability);
  void IndexLinks(CLinkBase& base);

  // The link arrays' own phrase for a start phrase (pseudo-phrases count
  // under their phrase); -1 when it has none.
  int32_t ListPhrase(int32_t startPhrase) const;

  const CAtnDat& m_g;
  GrammarAccess m_access;
  int32_t m_nPhrase = -1;  // current phrase
  // 0 for entry links, the class label after a class, the called phrase or pseudo-phrase number
  // after a call.
  int32_t m_nOrigin = 0;   // current origin
  int32_t m_nDepth = 0;    // nesting depth of the walks
  int32_t m_nMaxDepth = 0;
  bool m_bOverflow = false;
  size_t m_nStored = 0;
  // Starts with a step that has no transition (from station and index -1) and only names the start
  // station; each later step is one transition taken.
  std::vector<LinkStep> m_path;  // the steps of the walk so far
  std::vector<CLink> m_kinds[kLinkKinds];
};

bool CLinkWalker::CheckGrammar() {
  const int32_t phrases = m_access.PhraseCount();
  const int32_t classes = m_access.ClassCount();
  // Calls number the pseudo-phrases after the phrases: with 10 phrases and 3 pseudo-phrases, call
  // numbers up to 12 pass.
  const int32_t callable = phrases + m_access.PseudoCount();
  for (int32_t p = 0; p < phrases; ++p) {
    const int32_t stations = m_access.StationCount(p);
    for (int32_t s = 0; s < stations; ++s) {
      const int32_t n = m_access.TransitionCount(p, s);
      for (int32_t i = 0; i < n; ++i) {
        const AtnTransition& t = m_access.Transition(p, s, i);
        const char* what = nullptr;
        if (t.m_nLabel >= classes) what = "reads a class the grammar does not have";
        else if (IsCallLabel(t.m_nLabel) && CallOfLabel(t.m_nLabel) >= callable) what = "calls a phrase the grammar does not have";
        else if (t.m_nTarget < 0 || t.m_nTarget >= stations) what = "leads to a station the phrase does not have";
        if (what) {
          PrMessageBox("Application Level Error", MB_OK | MB_ICONERROR,
                       "Error in %s: the transition %d of station %d %s (label %d, target %d). "
                       "The link base cannot be computed.",
                       m_access.PhraseName(p).c_str(), i, s, what, t.m_nLabel, t.m_nTarget);
          return false;
        }
      }
    }
  }
  return true;
}

// Needs at least two steps in m_path, the start step and one transition, since it reads the second
// and the last but one. The path is copied, so the walk may go on changing it.
void CLinkWalker::StoreLink(int32_t kind, int32_t endLabel, float probability) {
  if (m_bOverflow) return;
  // Exactly kMaxLinkCount links fit; the next one sets the overflow flag, which ends all walks and
  // keeps the message from showing twice.
  if (m_nStored >= static_cast<size_t>(kMaxLinkCount)) {
    m_bOverflow = true;
    PrMessageBox("Application Level Error", MB_OK | MB_ICONERROR,
                 "Error in %s: StartStation%d\nThe grammar has more than %d links, more than the compiled files "
                 "can number. Lower \"Max Stations per Link\" or simplify the phrase.",
                 m_access.PhraseName(m_nPhrase).c_str(), m_path.front().m_nStation, kMaxLinkCount);
    return;
  }
  ++m_nStored;
  CLink& l = m_kinds[kind].emplace_back();
  l.m_nKind = kind;
  l.m_steps = m_path;
  l.m_nPhrase = m_nPhrase;
  l.m_nSecondStation = m_path[1].m_nStation;
  // The station the last transition leaves. For a path over stations 0, 4, 7 the second station is
  // 4, this one 4 and the end 7; with a single transition from 0 to 5 they are 5, 0 and 5.
  l.m_nLastSourceStation = m_path[m_path.size() - 2].m_nStation;
  l.m_nEndStation = m_path.back().m_nStation;
  l.m_nStartStation = m_path.front().m_nStation;
  l.m_nOrigin = m_nOrigin;
  l.m_nEndLabel = endLabel;
  l.m_nStartKind = StartKindOf(kind);
  l.m_nEndKind = EndKindOf(kind);
  // After a call this may still be a pseudo-phrase number; only ListPhrase maps it to its phrase,
  // when the lists are built.
  l.m_nStartPhrase = l.m_nStartKind == kStartEntry ? m_nPhrase : (l.m_nStartKind == kStartAfterCall ? m_nOrigin : -1);
  l.m_nEndPhrase = l.m_nEndKind == kEndCall ? endLabel : (l.m_nEndKind == kEndExit ? m_nPhrase : -1);
  l.m_fProbability = probability;
}

// Depth-first from the last station of m_path; x is the product of the weights so far. A class or
// call transition ends a link, a zero transition extends the path and recurses. Each step pushed
// is popped again, so the caller finds m_path as it was.
void CLinkWalker::WalkLinks(Mode mode, float x) {
  ++m_nDepth;
  // The depth limit is also what ends a loop of zero transitions. With a limit of 3, two nested
  // levels take transitions and the third returns, so an entry link has at most two transitions
  // and three steps. A limit of 1 or less walks nothing.
  if (m_nDepth >= m_nMaxDepth || m_bOverflow) {
    --m_nDepth;
    return;
  }
  const int32_t from = m_path.back().m_nStation;
  const int32_t n = m_access.TransitionCount(m_nPhrase, from);
  for (int32_t i = 0; i < n && !m_bOverflow; ++i) {
    const AtnTransition& t = m_access.Transition(m_nPhrase, from, i);
    m_path.push_back({from, t.m_nTarget, t.m_nLabel, i, t.m_fProbability});
    // Weights 0.5 and 0.4 along the path give the link 0.2, while the steps themselves keep the
    // transitions' stored probabilities.
    const float e = x * TransitionWeight(t.m_fProbability);
    if (IsClassLabel(t.m_nLabel)) {
      StoreLink(mode == kEntry ? kLinkEntryToClass : (mode == kAfterCall ? kLinkCallToClass : kLinkClassToClass),
                t.m_nLabel, e);
    } else if (IsCallLabel(t.m_nLabel)) {
      StoreLink(mode == kEntry ? kLinkEntryToCall : (mode == kAfterCall ? kLinkCallToCall : kLinkClassToCall),
                CallOfLabel(t.m_nLabel), e);
    } else {
      // Station 1 is the phrase's last station but may have transitions of its own, so the walk
      // continues past it first; the links found there are stored before the exit link.
      WalkLinks(mode, e);
      if (t.m_nTarget == 1) {
        if (mode == kAfterCall) {
          StoreLink(kLinkCallToExit, 0, e);
        } else if (mode == kAfterClass) {
          // No link kind leads from entry to exit, so an entry walk stores nothing here and at
          // most warns about a direct zero transition from station 0 to 1.
          StoreLink(kLinkClassToExit, 0, e);
        } else if (from == 0) {
          PrMessageBox("Application Level Warning", MB_OK,
                       "ATN Grammar Design Error: Illegal empty Link possible in Proc %s from first station to last.",
                       m_access.PhraseName(m_nPhrase).c_str());
        }
      }
    }
    m_path.pop_back();
  }
  --m_nDepth;
}

void CLinkWalker::CollectEntryLinks() {
  const int32_t phrases = m_access.PhraseCount();
  m_nOrigin = 0;
  for (int32_t p = 0; p < phrases && !m_bOverflow; ++p) {
    if (m_access.StationCount(p) <= 0) continue;
    m_nPhrase = p;
    m_path.assign(1, LinkStep{-1, 0, 0, -1, 1.0f});
    WalkLinks(kEntry, 1.0f);
  }
  // A pseudo-phrase is a further entry into an existing phrase. Its links carry that phrase's
  // number and differ from the phrase's own by their start station: entry station 3 of phrase 5
  // gives links with start phrase 5 and start station 3.
  const int32_t pseudos = m_access.PseudoCount();
  for (int32_t q = 0; q < pseudos && !m_bOverflow; ++q) {
    const int32_t p = m_access.PseudoPhrase(q);
    const int32_t s = m_access.PseudoEntryStation(q);
    if (p < 0 || s < 0) continue;
    // An entry beyond the phrase's stations has nothing to walk.
    if (p >= phrases || s >= m_access.StationCount(p)) continue;
    m_nPhrase = p;
    m_path.assign(1, LinkStep{-1, s, 0, -1, 1.0f});
    WalkLinks(kEntry, 1.0f);
  }
}

// Every class or call transition of every station begins its own walk, so two transitions reading
// the same class both add links under that class.
void CLinkWalker::CollectContinuationLinks() {
  const int32_t phrases = m_access.PhraseCount();
  for (int32_t p = 0; p < phrases && !m_bOverflow; ++p) {
    const int32_t stations = m_access.StationCount(p);
    for (int32_t s = 0; s < stations && !m_bOverflow; ++s) {
      const int32_t n = m_access.TransitionCount(p, s);
      for (int32_t i = 0; i < n && !m_bOverflow; ++i) {
        const AtnTransition& t = m_access.Transition(p, s, i);
        // A zero transition is no origin; it is only passed through inside a walk.
        if (IsZeroLabel(t.m_nLabel)) continue;
        m_nPhrase = p;
        m_path.assign(1, LinkStep{-1, s, 0, -1, 1.0f});
        // The origin's transition is already the second step when the walk begins, so these links
        // can have one step more than entry links. Its weight is left out of the link's
        // probability, which starts at 1.0.
        m_path.push_back({s, t.m_nTarget, t.m_nLabel, i, t.m_fProbability});
        if (IsClassLabel(t.m_nLabel)) {
          m_nOrigin = t.m_nLabel;
          // The walk only sees transitions leaving the target, so an origin that itself arrives at
          // station 1 needs its exit link stored here.
          if (t.m_nTarget == 1) StoreLink(kLinkClassToExit, t.m_nLabel, 1.0f);
          WalkLinks(kAfterClass, 1.0f);
        } else {
          m_nOrigin = CallOfLabel(t.m_nLabel);
          if (t.m_nTarget == 1) StoreLink(kLinkCallToExit, m_nOrigin, 1.0f);
          WalkLinks(kAfterCall, 1.0f);
        }
      }
    }
  }
}

// With 10 phrases, start phrase 12 is pseudo-phrase 2 and yields the phrase that one enters.
int32_t CLinkWalker::ListPhrase(int32_t startPhrase) const {
  const int32_t phrases = m_access.PhraseCount();
  if (startPhrase < 0) return -1;
  if (startPhrase < phrases) return startPhrase;
  const int32_t q = startPhrase - phrases;
  if (q >= m_access.PseudoCount()) return -1;
  const int32_t p = m_access.PseudoPhrase(q);
  return p >= 0 && p < phrases ? p : -1;
}

// Copies the links into one array, head lists first, then phrase lists; a link's number is its
// position there. List n runs from begin[n] up to begin[n + 1], hence the extra closing element.
// The collected pointers stay valid because m_kinds no longer grows.
void CLinkWalker::IndexLinks(CLinkBase& base) {
  const int32_t classes = m_access.ClassCount();
  const int32_t phrases = m_access.PhraseCount();
  base.m_links.clear();
  base.m_links.reserve(m_nStored);

  // Head lists: kinds 7, 6, 5 by origin class, classes from 1 (the
  // origin of an after-class link is always a class above 0).
  std::vector<std::vector<const CLink*>> heads(static_cast<size_t>(classes > 0 ? classes : 0));
  for (const int32_t kind : {kLinkClassToClass, kLinkClassToCall, kLinkClassToExit})
    for (const CLink& l : m_kinds[kind]) heads[static_cast<size_t>(l.m_nOrigin)].push_back(&l);
  base.m_headBegin.assign(static_cast<size_t>(classes > 0 ? classes : 0) + 1, 0);
  // With 4 classes, two links for class 1, none for 2 and five for 3, m_headBegin becomes 0, 0, 2,
  // 2, 7; equal neighbours mean an empty list.
  for (int32_t c = 0; c < classes; ++c) {
    base.m_headBegin[static_cast<size_t>(c)] = static_cast<int32_t>(base.m_links.size());
    if (c == 0) continue;
    for (const CLink* l : heads[static_cast<size_t>(c)]) base.m_links.push_back(*l);
  }
  base.m_headBegin.back() = static_cast<int32_t>(base.m_links.size());
  base.m_nHeadLinkCount = static_cast<int32_t>(base.m_links.size());

  // Phrase lists: kinds 0, 1, 2, 3, 4 by start phrase and start kind.
  std::vector<std::vector<const CLink*>> lists(static_cast<size_t>(2 * phrases));
  for (const int32_t kind : {kLinkEntryToClass, kLinkCallToClass, kLinkEntryToCall, kLinkCallToCall, kLinkCallToExit}) {
    for (const CLink& l : m_kinds[kind]) {
      const int32_t p = ListPhrase(l.m_nStartPhrase);
      // Such a link gets no number and is missing from m_links, although the kind counts include
      // it.
      if (p < 0 || l.m_nStartKind < 0) continue;
      // Phrase 3 uses lists 6 and 7, one for each start kind.
      lists[static_cast<size_t>(2 * p + l.m_nStartKind)].push_back(&l);
    }
  }
  base.m_phraseBegin.assign(static_cast<size_t>(2 * phrases) + 1, 0);
  base.m_entryByStation.assign(static_cast<size_t>(phrases), {});
  for (int32_t p = 0; p < phrases; ++p) {
    base.m_entryByStation[static_cast<size_t>(p)].resize(static_cast<size_t>(std::max(m_access.StationCount(p), 0)));
    for (int32_t k = 0; k < 2; ++k) {
      base.m_phraseBegin[static_cast<size_t>(2 * p + k)] = static_cast<int32_t>(base.m_links.size());
      for (const CLink* l : lists[static_cast<size_t>(2 * p + k)]) {
        // The link's number has to be taken before the link is appended. The start station is in
        // range because entry walks begin only at stations the phrase has.
        if (k == kStartEntry)
          base.m_entryByStation[static_cast<size_t>(p)][static_cast<size_t>(l->m_nStartStation)].push_back(
              static_cast<int32_t>(base.m_links.size()));
        base.m_links.push_back(*l);
      }
    }
  }
  base.m_phraseBegin.back() = static_cast<int32_t>(base.m_links.size());
}

// The depth limit must be set before collecting, as its initial 0 would stop every walk at once.
// On overflow nothing has been written to the base yet, so no partial set of links gets out.
bool CLinkWalker::Run(CLinkBase& base) {
  base.Clear();
  if (!CheckGrammar()) return false;
  m_nMaxDepth = m_access.MaxStationsPerLink();
  CollectEntryLinks();
  CollectContinuationLinks();
  if (m_bOverflow) return false;
  for (size_t k = 0; k < kLinkKinds; ++k) base.m_kindCounts[k] = static_cast<int32_t>(m_kinds[k].size());
  IndexLinks(base);
  return true;
}

bool CLinkBase::Build(const CAtnDat& grammar) {
  CLinkWalker walker(grammar);
  if (walker.Run(*this)) return true;
  Clear();
  return false;
}

// With the begin arrays empty, the list lookups return empty spans and the first-number lookups
// -1.
void CLinkBase::Clear() {
  m_links.clear();
  m_links.shrink_to_fit();
  m_nHeadLinkCount = 0;
  m_headBegin.clear();
  m_phraseBegin.clear();
  m_entryByStation.clear();
  for (int32_t& c : m_kindCounts) c = 0;
}

// Class 0 never has a list. The span points into m_links and ends with the next Clear or Build.
std::span<const CLink> CLinkBase::HeadList(int32_t cls) const {
  if (cls <= 0 || static_cast<size_t>(cls) + 1 >= m_headBegin.size()) return {};
  const auto b = static_cast<size_t>(m_headBegin[static_cast<size_t>(cls)]);
  const auto e = static_cast<size_t>(m_headBegin[static_cast<size_t>(cls) + 1]);
  return {m_links.data() + b, e - b};
}

// Unlike HeadList this accepts the class count itself and then returns the end of the last list,
// so the number for cls + 1 closes the list of cls.
int32_t CLinkBase::HeadListFirstNumber(int32_t cls) const {
  if (cls < 0 || static_cast<size_t>(cls) >= m_headBegin.size()) return -1;
  return m_headBegin[static_cast<size_t>(cls)];
}

std::span<const CLink> CLinkBase::PhraseList(int32_t phrase, int32_t startKind) const {
  const int32_t first = PhraseListFirstNumber(phrase, startKind);
  // The lookup above has also checked that the closing element exists, so the next read stays in
  // bounds.
  if (first < 0) return {};
  const auto e = static_cast<size_t>(m_phraseBegin[static_cast<size_t>(2 * phrase + startKind) + 1]);
  return {m_links.data() + first, e - static_cast<size_t>(first)};
}

// A pseudo-phrase number lies past the array and gives -1; its links are found under its phrase.
// After-class links have no phrase list, hence the limit of 1 on the start kind.
int32_t CLinkBase::PhraseListFirstNumber(int32_t phrase, int32_t startKind) const {
  if (phrase < 0 || startKind < 0 || startKind > 1) return -1;
  const auto i = static_cast<size_t>(2 * phrase + startKind);
  if (i + 1 >= m_phraseBegin.size()) return -1;
  return m_phraseBegin[i];
}

// Returns link numbers, not links. For a pseudo-phrase, pass the phrase it enters and its entry
// station.
std::span<const int32_t> CLinkBase::EntryLinksAt(int32_t phrase, int32_t station) const {
  if (phrase < 0 || static_cast<size_t>(phrase) >= m_entryByStation.size()) return {};
  const auto& byStation = m_entryByStation[static_cast<size_t>(phrase)];
  if (station < 0 || static_cast<size_t>(station) >= byStation.size()) return {};
  const auto& v = byStation[static_cast<size_t>(station)];
  return {v.data(), v.size()};
}

// Step 0 has no transition and gives null. The grammar may have changed since the link was stored,
// so every index is checked against it again; if all are still in range, the result is whatever
// transition stands there now.
const AtnTransition* CLinkBase::StepTransition(const CAtnDat& grammar, const CLink& link, int32_t step) {
  if (step <= 0 || step >= link.GetStepCount()) return nullptr;
  const LinkStep& s = link.m_steps[static_cast<size_t>(step)];
  GrammarAccess access(grammar);
  if (link.m_nPhrase < 0 || link.m_nPhrase >= access.PhraseCount()) return nullptr;
  if (s.m_nFromStation < 0 || s.m_nFromStation >= access.StationCount(link.m_nPhrase)) return nullptr;
  if (s.m_nTransitionIndex < 0 || s.m_nTransitionIndex >= access.TransitionCount(link.m_nPhrase, s.m_nFromStation))
    return nullptr;
  return &access.Transition(link.m_nPhrase, s.m_nFromStation, s.m_nTransitionIndex);
}

// Defined where CLinkBase is a complete type, so that the delete runs its destructor.
void CAtnDat::LinkBaseDeleter::operator()(CLinkBase* p) const { delete p; }

bool CAtnDat::CalculateLinkBase() {
  ResetLinkBase();
  // Built apart and installed, with the flag set, only after Build succeeds; a failure returns
  // before either is assigned.
  auto base = std::unique_ptr<CLinkBase, LinkBaseDeleter>(new CLinkBase);
  if (!base->Build(*this)) return false;
  m_pLinkBase = std::move(base);
  m_bLinkBase = 1;
  return true;
}
