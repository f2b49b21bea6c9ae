// Bi-chain generation, transcription into the chain file and the lookup.
#include "engine/BiChain.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/AtnDat.h"
#include "engine/GrammarAccess.h"
#include "engine/LinkBase.h"
#include "engine/LittleEndian.h"
#include "platform/core/BinaryFile.h"
#include "platform/core/FileIO.h"
#include "util/FileNameCheck.h"
#include "util/Messages.h"

namespace fs = std::filesystem;

namespace {

// Everything compiled goes, except the TransId table, which the
// consistency pass built for this grammar.
void DropCompiledState(CAtnDat& g) {
  // FreeCompilation clears m_transIdPhrases along with the rest, so the table is moved out first
  // and moved back once the release is done.
  std::vector<int32_t> transIds = std::move(g.m_transIdPhrases);
  g.FreeCompilation();
  g.m_transIdPhrases = std::move(transIds);
}

constexpr const char* kErrorCaption = "Application Level Error";
// Run divides this among the classes and clamps each share to between 8 KB and 512 KB.
constexpr size_t kTermBufferBudget = size_t(4) << 20;  // bytes buffered for all class files

// What the chain search needs of one link.
struct LinkInfo {
  float probability;
  int32_t origin;
  int32_t endLabel;
  int32_t startKind;
  uint16_t secondTransId;  // the class or call transition at the start (after-class, after-call links)
  uint16_t lastTransId;    // the link's last transition
  bool endsAtClass;
  // Borrowed, not owned: it points into the link base or into m_afterCall, so neither may change
  // while m_links is in use. It stays null with a count of 0 for a link that ends at a class.
  const int32_t* next;  // the links that may follow
  size_t nextCount;
};

// One generation run.  Everything it creates on disk is removed again
// unless the run succeeds.
class CBiChainCompiler {
 public:
  explicit CBiChainCompiler(CAtnDat& g) : m_g(g), m_access(g) {}
  // Covers each early return of Run. After a successful run the flag and the temporary path are
  // already cleared, so nothing is left to remove here.
  ~CBiChainCompiler() { RemoveScratch(); }

  bool Run();
  // Without generating: whether the chain search would leave out a chain
  // at max links per bi-swing (what Run notes as it searches).
  bool LeavesOutChains();

 private:
  bool CheckBeforeWriting();
  bool MakeFolder();
  void PrepareLinks();
  void ChainLinks(int32_t k, float x);
  void SaveBiChain(float y);
  void FlushTermBuffer(int32_t cls);
  void Transcribe(int32_t endClass, CBinaryFile& chainFile);
  void CloseGroup(int32_t startClass, int32_t endClass, CBinaryFile& chainFile);
  void RemoveScratch() noexcept;
  // Only sets a flag. The search and the transcription loops test it and unwind by themselves, so
  // a caller has to check m_bFailed after a call that can fail.
  void Fail() { m_bFailed = true; }

  CAtnDat& m_g;
  GrammarAccess m_access;
  // Borrowed from the grammar; set by CheckBeforeWriting for a run and by LeavesOutChains for a
  // query. PrepareLinks needs it.
  const CLinkBase* m_base = nullptr;
  int32_t m_nClasses = 0;
  int32_t m_nMaxLinks = 0;
  std::string m_folder, m_context, m_kindName;
  std::string m_chainPath, m_chainTempPath;
  bool m_bTermFilesMade = false;
  bool m_bFailed = false;

  // Chain search.
  std::vector<LinkInfo> m_links;
  std::vector<std::vector<int32_t>> m_afterCall;  // per phrase: numbers of its after-call links
  // Sized to the link limit by Run; only the first m_nChainLength entries are valid.
  std::vector<int32_t> m_chain;                   // the chain stack
  int32_t m_nChainLength = 0;
  std::vector<uint8_t> m_leadsToClass;  // per link: it and the links after it can end at a class
  bool m_bLeftOut = false;              // a chain was left out at max links per bi-swing
  int32_t m_nCurrentStart = -1;
  // Start over whenever the start class changes, which relies on the head links being grouped by
  // start class.
  std::vector<int32_t> m_pairCounts;               // chains of the current start class, per end class
  std::vector<std::vector<uint8_t>> m_termBuffers;  // records not yet appended, per end class
  size_t m_nTermFlushBytes = 0;
  std::vector<uint16_t> m_pops, m_pushes;

  // Transcription of one group.
  struct Held {
    // An offset into m_arena instead of a pointer, because the arena may move as it grows.
    uint32_t offset;
    uint32_t length;
    uint16_t transId;
    float probability;
    // Reading order within the class file; it settles ties, as std::sort does not keep equal
    // elements in order.
    uint32_t sequence;
  };
  std::vector<uint8_t> m_arena;
  std::vector<Held> m_held;
  uint64_t m_nChainFilePos = 0;
};

// Runs before anything is created on disk, so a refusal leaves the old files alone. It needs the
// class count, link limit, context and kind name already set, and it sets m_base for the later
// steps.
bool CBiChainCompiler::CheckBeforeWriting() {
  const CLinkBase* base = m_g.GetLinkBase();
  if (!m_g.m_bLinkBase || !base) {
    PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR,
                 "The link base of the grammar has not been computed; the bi-chains cannot be generated.");
    return false;
  }
  m_base = base;
  std::string why;
  if (!IsSafeFileName(m_context, &why) || !IsSafeFileName(m_context + "_" + m_kindName + ".bch.tmp", &why)) {
    PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR,
                 "The context name of the grammar cannot name its compiled files: %s", why.c_str());
    return false;
  }
  // A chain record keeps each class number in one byte and each link number and TransId in two.
  // The limits tested here and below have to hold before SaveBiChain narrows those values.
  if (m_nClasses > kMaxCompiledClasses) {
    PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR,
                 "The grammar has %d classes; the compiled files hold at most %d.", m_nClasses, kMaxCompiledClasses);
    return false;
  }
  if (m_nMaxLinks > kMaxChainLinks) {
    PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR,
                 "Max Links per BiSwing is %d; the compiled files hold at most %d links in a chain.", m_nMaxLinks,
                 kMaxChainLinks);
    return false;
  }
  if (base->GetLinkCount() > kMaxLinkCount) {
    PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR,
                 "The grammar has %d links; the compiled files number at most %d.", base->GetLinkCount(),
                 kMaxLinkCount);
    return false;
  }
  // A link base computed before the classes or stations changed would name
  // classes and transitions the grammar no longer has.
  for (int32_t k = 0; k < base->GetLinkCount(); ++k) {
    const CLink& l = base->GetLink(k);
    // Two steps are the minimum because PrepareLinks reads the transition of step 1 and that of
    // the last step.
    bool fits = l.m_nPhrase >= 0 && l.m_nPhrase < m_access.PhraseCount() && l.GetStepCount() >= 2;
    // Only a head link can start a chain, so only its origin is used as a start class. Class 0 is
    // refused: the class files and the transcription begin at class 1.
    if (fits && k < base->GetHeadLinkCount()) fits = l.m_nOrigin >= 1 && l.m_nOrigin < m_nClasses;
    // A negative end phrase marks a link that ends at a class. Its end label later indexes the
    // pair counts and the term buffers, so it has to be in range.
    if (fits && l.m_nEndPhrase < 0) fits = l.m_nEndLabel >= 1 && l.m_nEndLabel < m_nClasses;
    for (int32_t s = 1; fits && s < l.GetStepCount(); ++s) fits = CLinkBase::StepTransition(m_g, l, s) != nullptr;
    if (!fits) {
      PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR,
                   "The link base does not fit the grammar (link %d); it has to be computed again.", k);
      return false;
    }
  }
  const int32_t phrases = m_access.PhraseCount();
  for (int32_t p = 0; p < phrases; ++p) {
    const int32_t stations = m_access.StationCount(p);
    for (int32_t s = 0; s < stations; ++s) {
      const int32_t n = m_access.TransitionCount(p, s);
      for (int32_t i = 0; i < n; ++i) {
        const int32_t id = m_access.Transition(p, s, i).m_nTransId;
        if (id < 0 || id > kMaxCompiledTransId) {
          PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR,
                       "Transition %d of station %d in phrase %s has the TransId %d; the compiled files hold "
                       "TransIds 0 to %d only. Have the transitions numbered (at most %d of them).",
                       i, s, m_access.PhraseName(p).c_str(), id, kMaxCompiledTransId, kMaxCompiledTransId + 1);
          return false;
        }
      }
    }
  }
  return true;
}

bool CBiChainCompiler::MakeFolder() {
  std::error_code ec;
  // A folder that already exists is not an error. Only the last level of the path is made, so its
  // parent has to be there.
  fs::create_directory(m_folder, ec);
  if (ec || !fs::is_directory(m_folder)) {
    PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR, "The folder %s for the compiled grammar cannot be made: %s",
                 m_folder.c_str(), ec ? ec.message().c_str() : "a file of that name is in the way");
    return false;
  }
  return true;
}

// Flattens the link base into m_links, with the followers of each link resolved, and then marks
// the links from which a class can be reached. Both the search and LeavesOutChains work on this
// result.
void CBiChainCompiler::PrepareLinks() {
  const CLinkBase& base = *m_base;
  const int32_t phrases = m_access.PhraseCount();
  m_afterCall.assign(static_cast<size_t>(phrases), {});
  for (int32_t p = 0; p < phrases; ++p) {
    // The after-call links of a phrase are numbered in one run: with a first number of 40 and
    // three links the list becomes 40, 41, 42. All lists are filled before any link takes a
    // pointer into them.
    const int32_t first = base.PhraseListFirstNumber(p, kStartAfterCall);
    const size_t n = base.PhraseList(p, kStartAfterCall).size();
    for (size_t i = 0; i < n; ++i) m_afterCall[static_cast<size_t>(p)].push_back(first + static_cast<int32_t>(i));
  }
  auto transIdOf = [&](const CLink& l, int32_t step) -> uint16_t {
    const AtnTransition* t = CLinkBase::StepTransition(m_g, l, step);
    // The 0 matters only for LeavesOutChains, which skips the check that each step has a
    // transition; a run has passed that check.
    return t ? static_cast<uint16_t>(t->m_nTransId) : 0;
  };
  m_links.resize(static_cast<size_t>(base.GetLinkCount()));
  for (int32_t k = 0; k < base.GetLinkCount(); ++k) {
    const CLink& l = base.GetLink(k);
    LinkInfo& info = m_links[static_cast<size_t>(k)];
    info.probability = l.m_fProbability;
    info.origin = l.m_nOrigin;
    info.endLabel = l.m_nEndLabel;
    info.startKind = l.m_nStartKind;
    info.secondTransId = transIdOf(l, 1);
    info.lastTransId = transIdOf(l, l.GetStepCount() - 1);
    info.endsAtClass = l.m_nEndPhrase < 0;
    info.next = nullptr;
    info.nextCount = 0;
    if (info.endsAtClass) continue;
    int32_t p = l.m_nEndPhrase;
    int32_t e = 0;
    // End phrases from the phrase count upwards stand for pseudo entries: with 10 phrases, 12 is
    // pseudo entry 2. It is replaced by its real phrase and entry station. A number that fits
    // neither leaves the link without followers, so its path ends there.
    if (p >= phrases) {
      const int32_t q = p - phrases;
      if (q >= m_access.PseudoCount()) continue;
      e = m_access.PseudoEntryStation(q);
      p = m_access.PseudoPhrase(q);
      if (p < 0 || p >= phrases) continue;
    }
    // A link that ends in a call goes on with the links from the entry station of the called
    // phrase. Any other goes on with the after-call links of the phrase, and the station is not
    // used.
    if (l.m_nEndKind == kEndCall) {
      const std::span<const int32_t> s = base.EntryLinksAt(p, e);
      info.next = s.data();
      info.nextCount = s.size();
    } else {
      const auto& v = m_afterCall[static_cast<size_t>(p)];
      info.next = v.data();
      info.nextCount = v.size();
    }
  }
  // Backwards from the links that end at a class, through the links of a
  // probability the search keeps.
  const size_t n = m_links.size();
  // The follower lists turned round: before[j] holds the links that may come directly before link
  // j.
  std::vector<std::vector<int32_t>> before(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t i = 0; i < m_links[k].nextCount; ++i)
      before[static_cast<size_t>(m_links[k].next[i])].push_back(static_cast<int32_t>(k));
  m_leadsToClass.assign(n, 0);
  std::vector<int32_t> todo;
  for (size_t k = 0; k < n; ++k)
    if (m_links[k].endsAtClass && m_links[k].probability >= 0.0f) {
      m_leadsToClass[k] = 1;
      todo.push_back(static_cast<int32_t>(k));
    }
  // A link is marked when it is put on the list, so it goes on once and loops among the links end.
  // With 0 followed by 1, 1 by 2, and 2 ending at a class, the marks are set in the order 2, 1, 0.
  while (!todo.empty()) {
    const size_t k = static_cast<size_t>(todo.back());
    todo.pop_back();
    for (const int32_t b : before[k]) {
      const LinkInfo& l = m_links[static_cast<size_t>(b)];
      // Written as a negated comparison so that a probability that is not a number is refused like
      // a negative one, as in ChainLinks.
      if (m_leadsToClass[static_cast<size_t>(b)] || l.endsAtClass || !(l.probability >= 0.0f)) continue;
      m_leadsToClass[static_cast<size_t>(b)] = 1;
      todo.push_back(b);
    }
  }
}

// Walks by chain length over sets of links instead of listing the chains, so a link reached along
// many paths is handled once per length. Without a link base the answer is false.
bool CBiChainCompiler::LeavesOutChains() {
  m_base = m_g.GetLinkBase();
  if (!m_base) return false;
  m_nMaxLinks = m_access.MaxLinksPerBiSwing();
  PrepareLinks();
  // With no link allowed, ChainLinks drops the heads themselves, so one head that leads to a class
  // is enough.
  if (m_nMaxLinks < 1) {
    for (int32_t i = 0; i < m_base->GetHeadLinkCount(); ++i)
      if (m_leadsToClass[static_cast<size_t>(i)]) return true;
    return false;
  }
  // The links a search reaches with a chain of `length` links, the last one
  // of them included; from there the next links are dropped.
  const size_t n = m_links.size();
  std::vector<uint8_t> at(n, 0), next(n, 0);
  for (int32_t i = 0; i < m_base->GetHeadLinkCount(); ++i)
    if (m_links[static_cast<size_t>(i)].probability >= 0.0f) at[static_cast<size_t>(i)] = 1;
  // Take head 0, followed by 1, then by 2, which ends at a class. With a limit of 2, length 1
  // marks link 1, and length 2 finds that its follower 2 leads to a class: true. With a limit of
  // 3, link 2 is still reached and has no followers to drop: false.
  for (int32_t length = 1;; ++length) {
    bool any = false;
    std::fill(next.begin(), next.end(), 0);
    for (size_t k = 0; k < n; ++k) {
      if (!at[k] || m_links[k].endsAtClass) continue;
      for (size_t i = 0; i < m_links[k].nextCount; ++i) {
        const size_t j = static_cast<size_t>(m_links[k].next[i]);
        if (length == m_nMaxLinks) {
          if (m_leadsToClass[j]) return true;
        } else if (m_links[j].probability >= 0.0f && !next[j]) {
          next[j] = 1;
          any = true;
        }
      }
    }
    // An empty next set means no chain is longer than this one, so the limit cannot cut anything
    // off.
    if (length == m_nMaxLinks || !any) return false;
    at.swap(next);
  }
}

// Depth-first search: tries link k as the next link of the chain in m_chain, where x is the
// product of the probabilities so far. Links of 0.5 and 0.4 give 0.2. A link that ends at a class
// completes the chain and saves it; any other recurses into its followers.
void CBiChainCompiler::ChainLinks(int32_t k, float x) {
  // Tested before the link is stored, which keeps m_chain within its size. With a limit of 3, a
  // chain of three links can still be saved, and a fourth link is dropped.
  if (m_nChainLength >= m_nMaxLinks || m_bFailed) {
    // A path dropped at the limit that would have gone on to a class.
    if (!m_bFailed && m_leadsToClass[static_cast<size_t>(k)]) m_bLeftOut = true;
    return;
  }
  const LinkInfo& l = m_links[static_cast<size_t>(k)];
  const float y = x * l.probability;
  if (!(y >= 0.0f)) return;  // below the threshold (0.0), or not a number
  m_chain[static_cast<size_t>(m_nChainLength++)] = k;
  if (l.endsAtClass) {
    SaveBiChain(y);
  } else {
    for (size_t i = 0; i < l.nextCount && !m_bFailed; ++i) ChainLinks(l.next[i], y);
  }
  // Frees the slot for the next sibling. It also runs while a failure unwinds.
  --m_nChainLength;
}

// Turns the chain now on the stack into one record in the buffer of its end class. The start class
// comes from the first link, which has to be a head link, and the end class from the last.
void CBiChainCompiler::SaveBiChain(float y) {
  const size_t n = static_cast<size_t>(m_nChainLength);
  const LinkInfo& first = m_links[static_cast<size_t>(m_chain[0])];
  const LinkInfo& last = m_links[static_cast<size_t>(m_chain[n - 1])];
  const int32_t startClass = first.origin;
  const int32_t endClass = last.endLabel;

  // The counts hold for one start class at a time, which spares a table of all class pairs.
  if (startClass != m_nCurrentStart) {
    m_nCurrentStart = startClass;
    std::fill(m_pairCounts.begin(), m_pairCounts.end(), 0);
  }
  // The chain being saved is counted too, so the one that brings the count to the maximum stops
  // the run and is not written.
  if (++m_pairCounts[static_cast<size_t>(endClass)] >= kMaxChainsPerClassPair) {
    // It tells and asks nothing: one Ok.
    PrMessageBox("Grammar compilation", MB_OK | MB_ICONWARNING,
                 "Err:BICHAINS_PER_COMBINATION_MAX=%d reached\n\n"
                 "The compile stopped: the bi-chains from class %s to class %s reached %d, the most one pair of "
                 "classes may have. The grammar is not compiled.\n"
                 "Lower \"Max Links per BiSwing\" (now %d) in the Parse Engine Parameters and compile again.",
                 kMaxChainsPerClassPair, m_access.ClassName(startClass).c_str(), m_access.ClassName(endClass).c_str(),
                 kMaxChainsPerClassPair, m_nMaxLinks);
    Fail();
    return;
  }

  // Pops: the calls returned from; pushes: the calls entered for good.
  m_pops.clear();
  // The chain is split at its first entry link. Before it, each after-call link gives a pop, its
  // second TransId; from it on, each entry link gives a push, the last TransId of the link before.
  // For a class link, an after-call link and two entry links, that is one pop, from link 2, and
  // two pushes, from the ends of links 2 and 3.
  m_pushes.clear();
  uint16_t remembered = 0;
  size_t i = 0;
  for (; i < n; ++i) {
    const LinkInfo& l = m_links[static_cast<size_t>(m_chain[i])];
    if (l.startKind == kStartEntry) break;
    if (l.startKind == kStartAfterCall) m_pops.push_back(l.secondTransId);
    remembered = l.lastTransId;
  }
  for (; i < n; ++i) {
    const LinkInfo& l = m_links[static_cast<size_t>(m_chain[i])];
    if (l.startKind == kStartEntry) m_pushes.push_back(remembered);
    remembered = l.lastTransId;
  }

  std::vector<uint8_t>& buf = m_termBuffers[static_cast<size_t>(endClass)];
  // A buffer is flushed as soon as it reaches the flush size, so it holds at most that plus one
  // record. Reserving this once avoids regrowth; 255 is the most a one-byte count can hold.
  if (buf.capacity() == 0) buf.reserve(m_nTermFlushBytes + BiChainRecordBytes(255, 255, 255));
  const size_t at = buf.size();
  buf.resize(at + BiChainRecordBytes(n, m_pops.size(), m_pushes.size()));
  uint8_t* p = buf.data() + at;
  // The bit pattern of the float is stored, so Transcribe gets back exactly the same value for
  // sorting.
  le::SetU32(p + kBiChainProbabilityOffset, std::bit_cast<uint32_t>(y));
  p[kBiChainStartClassOffset] = static_cast<uint8_t>(startClass);
  p[kBiChainEndClassOffset] = static_cast<uint8_t>(endClass);
  p[kBiChainLinkCountOffset] = static_cast<uint8_t>(n);
  // This is the TransId by which CloseGroup forms its groups.
  le::SetU16(p + kBiChainStartTransIdOffset, first.secondTransId);
  le::SetU16(p + kBiChainEndTransIdOffset, last.lastTransId);
  p[kBiChainPopCountOffset] = static_cast<uint8_t>(m_pops.size());
  p[kBiChainPushCountOffset] = static_cast<uint8_t>(m_pushes.size());
  p += kBiChainHeaderBytes;
  for (size_t j = 0; j < n; ++j, p += 2) le::SetU16(p, static_cast<uint32_t>(m_chain[j]));
  // On disk the stack runs from its top index down: pushes from the
  // outermost call, then pops from the first return.
  for (const uint16_t t : m_pushes) le::SetU16(p, t), p += 2;
  for (const uint16_t t : m_pops) le::SetU16(p, t), p += 2;
  if (buf.size() >= m_nTermFlushBytes) FlushTermBuffer(endClass);
}

// Appends to the file Run created and closes it again, so the number of open files does not grow
// with the classes. The records keep the order in which they were found, which Transcribe depends
// on.
void CBiChainCompiler::FlushTermBuffer(int32_t cls) {
  std::vector<uint8_t>& buf = m_termBuffers[static_cast<size_t>(cls)];
  if (buf.empty()) return;
  CBinaryFile f(TermFilePath(m_folder, cls), CBinaryFile::modeAppend);
  f.Write(buf.data(), buf.size());
  f.Close();
  buf.clear();
}

// Writes the held records of one class pair, sorted by start TransId and then by falling
// probability, with one lookup entry per TransId. If records of 20, 24 and 20 bytes with TransIds
// 7, 3 and 7 are held at file position 100, TransId 3 gets offset 100 and count 1, TransId 7
// offset 124 and count 2, and the position ends at 164.
void CBiChainCompiler::CloseGroup(int32_t startClass, int32_t endClass, CBinaryFile& chainFile) {
  std::sort(m_held.begin(), m_held.end(), [](const Held& a, const Held& b) {
    if (a.transId != b.transId) return a.transId < b.transId;
    if (a.probability != b.probability) return a.probability > b.probability;
    return a.sequence < b.sequence;
  });
  BiChainLookupCell& cell = m_g.GetLookupTable()->Cell(startClass, endClass);
  for (size_t i = 0; i < m_held.size();) {
    size_t j = i;
    while (j < m_held.size() && m_held[j].transId == m_held[i].transId) ++j;
    // Tested at the start of each group, before its position is narrowed to the 32-bit offset of
    // the entry.
    if (m_nChainFilePos > static_cast<uint64_t>(kMaxChainFileBytes)) {
      PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR,
                   "The chain file grows beyond %lld bytes, more than the lookup file can address.",
                   static_cast<long long>(kMaxChainFileBytes));
      Fail();
      return;
    }
    if (cell.GetCount() >= kMaxGroupsPerCell) {
      PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR, "More than %d TransId groups for one class pair.",
                   kMaxGroupsPerCell);
      Fail();
      return;
    }
    TransIdEntry& e = cell.m_entries.emplace_back();
    e.m_nStartTransId = m_held[i].transId;
    e.m_nChainCount = static_cast<int32_t>(j - i);
    e.m_nOffset = static_cast<int32_t>(m_nChainFilePos);
    // Takes i up to j, the start of the next TransId; that is why the outer loop has no step of
    // its own.
    for (; i < j; ++i) {
      chainFile.Write(m_arena.data() + m_held[i].offset, m_held[i].length);
      m_nChainFilePos += m_held[i].length;
    }
  }
  // The next start class begins with empty stores, and offsets into the arena count from 0 again.
  m_held.clear();
  m_arena.clear();
}

// Reads the class file of one end class and closes a group whenever the start class changes. Only
// the records of one class pair are in memory at a time.
void CBiChainCompiler::Transcribe(int32_t endClass, CBinaryFile& chainFile) {
  CBinaryFile in(TermFilePath(m_folder, endClass), CBinaryFile::modeRead);
  const std::string className = m_access.ClassName(endClass);
  int32_t current = -1;
  uint32_t sequence = 0;
  uint8_t head[kBiChainHeaderBytes];
  for (;;) {
    if (m_held.size() % 50 == 0)
      TraceText("\n     ...[*][%s]: BiChainNr=%d", className.c_str(), static_cast<int>(m_held.size()));
    const size_t got = in.ReadSome(head, kBiChainHeaderBytes);
    // Nothing read at a record boundary is the normal end of the file; a partly read header is
    // completed on the next line.
    if (got == 0) break;
    if (got < kBiChainHeaderBytes) in.Read(head + got, kBiChainHeaderBytes - got);
    const int32_t start = head[kBiChainStartClassOffset];
    if (start != current) {
      if (current >= 0) CloseGroup(current, endClass, chainFile);
      if (m_bFailed) return;
      // Going back to a lower start class would add entries to a cell that was already closed. Run
      // catches the exception and reports it.
      if (start < current) throw CFileException(0, in.GetFilePath(), "class file out of order: " + in.GetFilePath());
      current = start;
    }
    // Records differ in length; the three counts in the header give the size of the whole record.
    const size_t len = BiChainRecordBytes(head[kBiChainLinkCountOffset], head[kBiChainPopCountOffset],
                                          head[kBiChainPushCountOffset]);
    const size_t at = m_arena.size();
    m_arena.resize(at + len);
    std::copy(head, head + kBiChainHeaderBytes, m_arena.data() + at);
    in.Read(m_arena.data() + at + kBiChainHeaderBytes, len - kBiChainHeaderBytes);
    const auto transId = static_cast<uint16_t>(le::GetU16(head + kBiChainStartTransIdOffset));
    m_held.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(len), transId,
                      std::bit_cast<float>(le::GetU32(head + kBiChainProbabilityOffset)), sequence++});
  }
  // No change of start class follows the last group, so it is closed here. An empty class file
  // leaves current at -1 and writes nothing.
  if (current >= 0) CloseGroup(current, endClass, chainFile);
}

// Called from the destructor, so errors go into ec and are ignored; a file that is already gone
// does no harm.
void CBiChainCompiler::RemoveScratch() noexcept {
  std::error_code ec;
  if (m_bTermFilesMade)
    for (int32_t c = 1; c < m_nClasses; ++c) fs::remove(TermFilePath(m_folder, c), ec);
  m_bTermFilesMade = false;
  if (!m_chainTempPath.empty()) fs::remove(m_chainTempPath, ec);
  m_chainTempPath.clear();
}

// Works in two passes: the search sorts the chains into one file per end class, then the
// transcription merges these into the chain file and fills the lookup table. The new chain file is
// built under a temporary name and replaces the old one only when complete. The old compiled state
// in memory is dropped first, even if the checks then refuse.
bool CBiChainCompiler::Run() {
  DropCompiledState(m_g);
  const char* kind = CompiledGrammarKindName(m_access.Kind());
  if (!kind) {
    PrGetch("Unknown Grammar Type: %d", m_access.Kind());
    return false;
  }
  m_kindName = kind;
  m_context = m_access.ContextName();
  m_nClasses = m_access.ClassCount();
  m_nMaxLinks = m_access.MaxLinksPerBiSwing();
  if (!CheckBeforeWriting()) return false;
  m_folder = BiSwingFolderPath(m_g.GetWorkDir());
  m_g.m_strBiSwingDir = m_folder;
  if (!MakeFolder()) return false;
  m_chainPath = CompiledGrammarFilePath(m_folder, m_context, kind, ".bch");

  try {
    // Every class gets its temporary file, empty at first.
    m_bTermFilesMade = true;
    // Transcribe opens a file for each class, including those no chain ends at, so all of them
    // have to exist. The flag is set beforehand so that a set broken off halfway is removed too.
    for (int32_t c = 1; c < m_nClasses; ++c) CBinaryFile(TermFilePath(m_folder, c), CBinaryFile::modeWrite).Close();
    PrepareLinks();
    m_chain.assign(static_cast<size_t>(std::max(m_nMaxLinks, 0)), 0);
    m_pairCounts.assign(static_cast<size_t>(m_nClasses), 0);
    m_termBuffers.assign(static_cast<size_t>(m_nClasses), {});
    // With 4 classes the share would be 1 MB and is cut to 512 KB; with 100 classes it is 41943
    // bytes.
    m_nTermFlushBytes = std::clamp(kTermBufferBudget / static_cast<size_t>(std::max(m_nClasses, 1)), size_t(8) << 10,
                                   size_t(512) << 10);

    TraceText("\n  Start backtracking...");
    const int32_t heads = m_base->GetHeadLinkCount();
    for (int32_t i = 0; i < heads && !m_bFailed; ++i) {
      SetProgressBar(155, static_cast<int>(1000LL * i / heads));
      SetStatusBarText(FormatMessageTextF("Head %d/%d", i + 1, heads));
      m_nChainLength = 0;
      // Each head starts from an empty chain, and 1.0 leaves its own probability unchanged.
      ChainLinks(i, 1.0f);
    }
    if (m_bFailed) return false;
    // What is still below the flush size has to reach the files before they are read back; after
    // that the buffers can go.
    for (int32_t c = 1; c < m_nClasses; ++c) FlushTermBuffer(c);
    m_termBuffers.clear();

    TraceText("\nGenerateAndSaveBiChains(): Transcribing...(wait some minutes)...");
    SetProgressBar(154, 500);
    // Has to exist before the first Transcribe, because CloseGroup adds its entries to this table.
    m_g.m_pLookupTable.reset(new CBiChainLookupTable(m_nClasses));
    m_chainTempPath = m_chainPath + ".tmp";
    CBinaryFile chainFile(m_chainTempPath, CBinaryFile::modeWrite);
    m_nChainFilePos = 0;
    for (int32_t f = 1; f < m_nClasses && !m_bFailed; ++f) {
      SetProgressBar(155, static_cast<int>(1000LL * f / m_nClasses));
      TraceText("\n Transcribing for TermNr2=%d", f);
      SetStatusBarText(FormatMessageTextF("Transcribing Term%d/%d", f, m_nClasses));
      Transcribe(f, chainFile);
    }
    if (m_bFailed) return false;
    // Closed before the rename, while an error can still be caught and the old chain file is still
    // in place.
    chainFile.Close();

    // The old lookup file described the old chain file: it goes first.
    fs::remove(CompiledGrammarFilePath(m_folder, m_context, kind, ".blu"));
    // The temporary file lies in the same folder, so this is a plain change of name that replaces
    // an existing chain file.
    fs::rename(m_chainTempPath, m_chainPath);
    m_chainTempPath.clear();
    RemoveScratch();
  } catch (const std::exception& e) {
    PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR, "The compiled grammar could not be written: %s", e.what());
    Fail();
    return false;
  }
  // Reached only on success. Since the search noted every cut it made, LeftOutChainsAtLinkLimit
  // can answer without a search of its own.
  m_g.m_strChainFile = m_chainPath;
  m_g.m_nChainsLeftOut = m_bLeftOut ? 1 : 0;
  m_g.m_bChainsLeftOutTold = 0;
  TraceText("\nGenerateAndSaveBiChains(): End");
  SetStatusBarText("Transcribing Done");
  return true;
}

}  // namespace

void CAtnDat::LookupTableDeleter::operator()(CBiChainLookupTable* p) const { delete p; }

// -1 tells a missing table from one with rows.
int32_t CAtnDat::GetLookupRowCount() const { return m_pLookupTable ? m_pLookupTable->GetRowCount() : -1; }

bool CAtnDat::GenerateAndSaveBiChains() {
  bool ok = false;
  {
    // The inner block ends the compiler's life, and with it the scratch files, before other users
    // of the compiled files are told to look again.
    CBiChainCompiler compiler(*this);
    ok = compiler.Run();
  }
  NoteCompiledFilesWritten();  // chain files kept open elsewhere are looked at again
  // A run that fails during transcription leaves a partly filled lookup table, which must not stay
  // in the grammar.
  if (!ok) DropCompiledState(*this);
  return ok;
}

// m_nChainsLeftOut is -1 while unknown, then 0 or 1, so the search runs once until the compilation
// is released. The false given without a link base is not stored, and the question is asked afresh
// next time.
bool CAtnDat::LeftOutChainsAtLinkLimit() {
  if (m_nChainsLeftOut < 0) {
    if (!GetLinkBase()) return false;
    m_nChainsLeftOut = CBiChainCompiler(*this).LeavesOutChains() ? 1 : 0;
  }
  return m_nChainsLeftOut == 1;
}

// The lookup table itself stays in the grammar; false means there was none.
bool CAtnDat::UnloadBiChainSets() {
  if (!m_pLookupTable) return false;
  m_pLookupTable->UnloadAll();
  CloseChainFile();
  return true;
}

// Needs the table that GenerateAndSaveBiChains leaves in the grammar. The path is worked out again
// from the work folder, context and kind, so these should be the same as when the chain file was
// written.
bool CAtnDat::SaveLookup() {
  CAtnDat& grammar = *this;
  GrammarAccess access(grammar);
  const char* kind = CompiledGrammarKindName(access.Kind());
  if (!kind) {
    PrGetch("Unknown Grammar Type: %d", access.Kind());
    return false;
  }
  const CBiChainLookupTable* table = grammar.GetLookupTable();
  if (!table) {
    TraceText("\nSaveLookup(): no lookup table to save");
    return false;
  }
  const std::string context = access.ContextName();
  std::string why;
  if (!IsSafeFileName(context, &why)) {
    PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR,
                 "The context name of the grammar cannot name its compiled files: %s", why.c_str());
    return false;
  }
  const std::string path = CompiledGrammarFilePath(BiSwingFolderPath(grammar.GetWorkDir()), context, kind, ".blu");
  const int32_t n = table->GetRowCount();
  // Only shows status text and reads no cell: with 12 rows, j takes 5 and 10 for each i from 1 to
  // 11, which makes 22 messages.
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = 5; j < n; j += 5) SetStatusBarText(FormatMessageTextF("Lookup(%d/%d,%d/%d)", i, n, j, n));
  try {
    WriteFileAtomically(path, EncodeLookup(*table, access.ChangeTime()));
  } catch (const std::exception& e) {
    PrMessageBox(kErrorCaption, MB_OK | MB_ICONERROR, "The lookup file could not be written: %s", e.what());
    return false;
  }
  // Set only after the write succeeded; on failure the former path stays.
  grammar.m_strLookupFile = path;
  return true;
}
