// The link base: every phrase network of a grammar cut into links, paths
// that start at a phrase entry (or a pseudo-phrase's entry station), right
// after a class transition or right after a call transition, pass only zero
// transitions and end at the next class transition, call transition or the
// phrase exit (station 1).  The bi-chain generation joins links into chains;
// the parser reads links by their global numbers.
//
// Ownership: CLinkBase owns its links by value.  A step refers to its
// transition by position (phrase, station left, index in that station), not
// by pointer, so the grammar's station tables may be rebuilt without leaving
// dangling references; the grammar resets the link base whenever classes,
// phrases or stations change.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CAtnDat;
struct AtnTransition;

// Global link numbers are stored as int16 in the chain files.
constexpr int32_t kMaxLinkCount = 32768;

// The weight a transition's probability gives a product: an unset
// probability (-1.0; any value below 0 or not a number) counts as 1.0.
inline float TransitionWeight(float probability) { return probability >= 0.0f ? probability : 1.0f; }

// One step of a link's path.  The first step only names the start station.
struct LinkStep {
  int32_t m_nFromStation = -1;      // station the transition leaves; -1 for the first step
  int32_t m_nStation = -1;          // station reached (the start station for the first step)
  int32_t m_nLabel = 2147483647;    // the transition's label; 0 for the first step
  int32_t m_nTransitionIndex = -1;  // position in the station's list; -1 for the first step
  float m_fProbability = 0.0f;      // the transition's probability as stored; 1.0 for the first step
};

// Link kinds: start point and end point.
enum LinkKind : int32_t {
  kLinkEntryToClass = 0,
  kLinkCallToClass = 1,
  kLinkEntryToCall = 2,
  kLinkCallToCall = 3,
  kLinkCallToExit = 4,
  kLinkClassToExit = 5,
  kLinkClassToCall = 6,
  kLinkClassToClass = 7,
};
// Start kinds and end kinds.
enum : int32_t { kStartEntry = 0, kStartAfterCall = 1, kStartAfterClass = 3 };
enum : int32_t { kEndCall = 0, kEndExit = 1 };  // -1 for links that end at a class

class CLink {
 public:
  void Clear() { *this = CLink(); }
  void Copy(const CLink& other) { *this = other; }
  int32_t GetStepCount() const { return static_cast<int32_t>(m_steps.size()); }

  int32_t m_nKind = -1;
  int32_t m_nPhrase = -1;             // the phrase whose network the link runs through
  int32_t m_nSecondStation = -1;      // station reached by the second step
  int32_t m_nLastSourceStation = -1;  // station the last transition leaves
  int32_t m_nEndStation = -1;         // station reached by the last step
  int32_t m_nStartStation = -1;       // station of the first step
  // After-class links: the class read just before; after-call links: ~label
  // of the call just taken (phrase index, or phrase count + pseudo-phrase);
  // entry links: 0.
  int32_t m_nOrigin = 0;
  // Class-ending links: the class; call-ending links: ~label of the call;
  // exit links: 0.
  int32_t m_nEndLabel = 0;
  int32_t m_nStartPhrase = -1;  // entry: the phrase; after call: the origin; after class: -1
  int32_t m_nEndPhrase = -1;    // call: the end label; exit: the phrase; class: -1
  int32_t m_nStartKind = -1;
  int32_t m_nEndKind = -1;
  std::vector<LinkStep> m_steps;  // first step first
  // Product of the link's transition probabilities (an unset probability
  // counting as 1.0), the class or call transition at the start of an
  // after-class or after-call link excluded.
  float m_fProbability = -1.0f;
};

// The computed link base.  Links are kept in global-number order: the head
// links (after-class links, kinds 7, 6, 5) class by class from class 1,
// then per phrase the entry links (kinds 0, 2) and the after-call links
// (kinds 1, 3, 4).  Every list is thus a contiguous range of numbers.
class CLinkBase {
 public:
  // Computes the link base of `grammar`.  False after a refusal or an
  // overflow, which has been reported to the user; the base is then empty.
  bool Build(const CAtnDat& grammar);
  void Clear();

  int32_t GetLinkCount() const { return static_cast<int32_t>(m_links.size()); }
  const CLink& GetLink(int32_t number) const { return m_links[static_cast<size_t>(number)]; }
  const std::vector<CLink>& Links() const { return m_links; }
  int32_t GetHeadLinkCount() const { return m_nHeadLinkCount; }

  // Head list of a class: its after-class links; their numbers start at
  // HeadListFirstNumber.
  std::span<const CLink> HeadList(int32_t cls) const;
  int32_t HeadListFirstNumber(int32_t cls) const;
  // Phrase list of a phrase for start kind 0 (entry links) or 1 (after-call
  // links); numbers start at PhraseListFirstNumber.
  std::span<const CLink> PhraseList(int32_t phrase, int32_t startKind) const;
  int32_t PhraseListFirstNumber(int32_t phrase, int32_t startKind) const;
  // Numbers of a phrase's entry links that start at `station`, in list
  // order (empty for stations without any).
  std::span<const int32_t> EntryLinksAt(int32_t phrase, int32_t station) const;

  // Links stored per kind while computing (before filing).
  int32_t GetKindCount(int32_t kind) const { return m_kindCounts[static_cast<size_t>(kind)]; }

  // The transition a step takes (null for the first step or a position the
  // grammar no longer has).
  static const AtnTransition* StepTransition(const CAtnDat& grammar, const CLink& link, int32_t step);

 private:
  friend class CLinkWalker;
  std::vector<CLink> m_links;
  int32_t m_nHeadLinkCount = 0;
  std::vector<int32_t> m_headBegin;    // class count + 1 bounds
  std::vector<int32_t> m_phraseBegin;  // 2 x phrase count + 1 bounds
  // Per phrase, per station: numbers of the entry links starting there.
  std::vector<std::vector<std::vector<int32_t>>> m_entryByStation;
  int32_t m_kindCounts[8] = {};
};
