#include "engine/BiChainParse.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "engine/LinkBase.h"
#include "platform/core/BinaryFile.h"
#include "platform/core/FileIO.h"
#include "util/FileNameCheck.h"
#include "util/Messages.h"

namespace {

// Both compiled files, named from BiSwing under the grammar's working
// folder; "" (reported) for an unknown kind or an unusable context name.
std::string CompiledFile(const CAtnDat& g, const char* extension) {
  const char* kind = CompiledGrammarKindName(g.m_nKind);
  if (!kind) {
    PrGetch("Unknown Grammar Type: %d", g.m_nKind);
    return {};
  }
  const std::string context = g.GetContextName();
  if (!context.empty() && !CheckFileNameOrReport(context, "Context name")) return {};
  return CompiledGrammarFilePath(BiSwingFolderPath(g.GetWorkDir()), context, kind, extension);
}

// Opens the chain file for reading, with the retry box on failure.
bool OpenChainFile(CBinaryFile& file, const std::string& path) {
  for (;;) {
    try {
      file.Open(path, CBinaryFile::modeRead);
      return true;
    } catch (const CFileException&) {
      if (!AskRetryOnError("opening file <<%s>>", path.c_str())) return false;
    }
  }
}

// A group the ways over one arc (or into "End") join: its chains.
struct FoundGroup {
  const CBiChain* m_pChains = nullptr;
  const ChainJoinIndex* m_pIndex = nullptr;
  int32_t m_nCount = 0;  // 0 when there is no group, or it is empty, missing or damaged
};

// The top of a stack of no entries: no chain pops it.
constexpr int32_t kNoTop = INT32_MIN;
// False when the chain cannot follow a stack with `top` on top (a quick
// look before the join).
inline bool MayJoin(const ChainJoinKey& key, int32_t top) { return key.m_nTop == top || key.m_nPops == 0; }

// The chains of a group that a stack with a given top may join, in the
// order they are tried: the chains that pop nothing merged with those that
// pop that top, both runs from the last chain to the first.
struct ChainTries {
  // The next chain to try, or -1 after the last.
  int32_t Next() {
    if (m_pTop != m_pTopEnd && (m_pFree == m_pFreeEnd || *m_pTop > *m_pFree)) return *m_pTop++;
    if (m_pFree != m_pFreeEnd) return *m_pFree++;
    return -1;
  }
  const int32_t* m_pFree = nullptr;
  const int32_t* m_pFreeEnd = nullptr;
  const int32_t* m_pTop = nullptr;
  const int32_t* m_pTopEnd = nullptr;
};

inline ChainTries TriesFor(const ChainJoinIndex& index, int32_t top) {
  const int32_t* order = index.m_order.data();
  ChainTries tries{order, order + index.m_nFreeEnd, nullptr, nullptr};
  if (top == kNoTop) return tries;
  const ChainTopRun* runs = index.m_tops.data();
  size_t lo = 0, hi = index.m_tops.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (runs[mid].m_nTop < top) lo = mid + 1;
    else hi = mid;
  }
  if (lo < index.m_tops.size() && runs[lo].m_nTop == top) {
    tries.m_pTop = order + runs[lo].m_nBegin;
    tries.m_pTopEnd = order + runs[lo].m_nEnd;
  }
  return tries;
}

// The join keys of a group's chains and their try order by top.
void BuildJoinIndex(const BiChainSet& chains, CBiChainLookupTable& table, ChainJoinIndex& index) {
  index.Clear();
  // What may follow each chain, by its end class and TransId (the same for
  // most chains of a group).
  const int32_t rows = table.GetRowCount();
  std::vector<std::pair<uint32_t, uint64_t>> follows;
  auto followsOf = [&](int32_t endClass, int32_t transId) {
    if (rows > 64 || endClass < 1 || endClass >= rows || transId < 0 || transId > 0xFFFF) return ~uint64_t(0);
    const uint32_t key = (static_cast<uint32_t>(endClass) << 16) | static_cast<uint32_t>(transId);
    for (const auto& [k, mask] : follows)
      if (k == key) return mask;
    uint64_t mask = 0;
    for (int32_t c = 1; c < rows; ++c)
      if (table.Cell(endClass, c).Find(static_cast<uint16_t>(transId)))
        mask |= uint64_t(1) << c;
    if (follows.size() < 64) follows.emplace_back(key, mask);
    return mask;
  };
  index.m_keys.resize(chains.size());
  for (size_t c = 0; c < chains.size(); ++c) {
    const CBiChain& chain = chains[c];
    ChainJoinKey& key = index.m_keys[c];
    key.m_nPops = chain.m_nPopCount;
    key.m_nPushes = chain.m_nPushCount;
    // A chain of no pops, or of a stack it does not hold whole, is left to
    // the join to judge (the quick join reads the pops from the entries).
    const bool pops = chain.m_nPopCount > 0 && static_cast<size_t>(chain.m_nPopCount) <= chain.m_stack.size();
    key.m_nTop = pops ? chain.m_stack[static_cast<size_t>(chain.m_nPopCount) - 1] : 0;
    key.m_nFollows = followsOf(chain.m_nEndClass, chain.m_nEndTransId);
    std::vector<int32_t>& entries = index.m_entries;
    auto pad = [&entries](size_t from) {
      while (entries.size() % kChainStackBlock != 0 || entries.size() == from) entries.push_back(0);
    };
    const bool whole = chain.m_nPopCount >= 0 && chain.m_nPushCount >= 0 &&
                       static_cast<size_t>(chain.m_nPopCount + chain.m_nPushCount) <= chain.m_stack.size();
    if (!pops || !whole) key.m_nPops = 0;
    // Pops the key does not hold as the chain has them: the join reads the
    // chain itself.
    if (key.m_nPops != chain.m_nPopCount) key.m_nPushes = -1;
    key.m_nPopAt = static_cast<int32_t>(entries.size());
    if (whole) entries.insert(entries.end(), chain.m_stack.begin(), chain.m_stack.begin() + chain.m_nPopCount);
    pad(static_cast<size_t>(key.m_nPopAt));
    key.m_nPushAt = static_cast<int32_t>(entries.size());
    if (whole)
      for (int32_t j = chain.m_nPushCount; j-- > 0;)
        entries.push_back(chain.m_stack[static_cast<size_t>(chain.m_nPopCount + j)]);
    pad(static_cast<size_t>(key.m_nPushAt));
  }
  // (top, chain) pairs of the chains that pop, by top and then from the
  // last chain to the first.
  std::vector<std::pair<int32_t, int32_t>> popping;
  index.m_order.reserve(chains.size());
  for (int32_t c = static_cast<int32_t>(chains.size()); c-- > 0;) {
    const ChainJoinKey& key = index.m_keys[static_cast<size_t>(c)];
    if (key.m_nPops == 0) index.m_order.push_back(c);
    else popping.emplace_back(key.m_nTop, -c);
  }
  index.m_nFreeEnd = static_cast<int32_t>(index.m_order.size());
  std::sort(popping.begin(), popping.end());
  for (size_t i = 0; i < popping.size(); ++i) {
    const int32_t top = popping[i].first;
    if (index.m_tops.empty() || index.m_tops.back().m_nTop != top) {
      const int32_t at = static_cast<int32_t>(index.m_order.size());
      index.m_tops.push_back(ChainTopRun{top, at, at});
    }
    index.m_order.push_back(-popping[i].second);
    index.m_tops.back().m_nEnd = static_cast<int32_t>(index.m_order.size());
  }
}

// Groups looked up are remembered in slots chosen by class pair and
// TransId, for the parses of one lookup table.  A group found is used again
// while its chains are the ones loaded then; a damaged or empty one is
// looked up again in every parse (once), a missing one never again.
constexpr size_t kGroupSlotBits = 12;
struct ChainGroupSlot {
  uint32_t m_nKey = 0;     // GroupKey of the group in the slot; 0 while empty
  uint32_t m_nParse = 0;   // the parse that last used the slot
  TransIdEntry* m_pEntry = nullptr;  // the group's entry, null when there is none or it is unusable
  const BiChainSet* m_pSet = nullptr;  // its chains when remembered
  uint64_t m_nLoadSerial = 0;          // and their load, or kMissingGroup
  uint32_t m_nUnloads = 0;             // the table's unload count then
  FoundGroup m_group;                  // as found in parse m_nParse
};
// The slot's group is not in the table.
constexpr uint64_t kMissingGroup = ~uint64_t(0);
// Of classes below 256 and a TransId of 16 bits; never 0.
inline uint32_t GroupKey(int32_t startClass, int32_t endClass, int32_t transId) {
  return (static_cast<uint32_t>(startClass) << 24) | (static_cast<uint32_t>(endClass) << 16) |
         static_cast<uint32_t>(transId);
}
inline size_t GroupSlot(uint32_t key) {
  const uint32_t h = (key ^ (key >> 13)) * 0x9E3779B1u;
  return static_cast<size_t>(h >> (32 - kGroupSlotBits));
}
// A loaded group's chains.
inline FoundGroup GroupOf(const TransIdEntry& entry) {
  return {entry.m_pChains->data(), &entry.m_join, static_cast<int32_t>(entry.m_pChains->size())};
}

// What a step and the steps after it read of the stack of the way it
// extends, and the depths their joins reach: all that the ways they find
// depend on besides the step's position, class and TransId.  Every join
// and every copied memo adds to it, a step done adds it to the step before,
// and a memo is noted from it alone.  Entries count from the bottom of the
// walk's stack; -1 is the one below the bottom (kNoTop), read where a join
// reaches the bottom: such a step depends on the depth of the stack too.
struct StepReads {
  // A step opened after a way of `depth` open calls: it reads the top.
  static StepReads Opened(int32_t depth) { return {depth - 1, depth, true}; }
  // A step opened before memos began: some of its ways have no factors.
  static StepReads Before() { return {-1, kWayStackCapacity, false}; }
  void Entry(int32_t entry) { m_nLow = std::min(m_nLow, entry); }
  void Depth(int32_t depth) { m_nHigh = std::max(m_nHigh, depth); }
  void Take(const StepReads& later) {
    Entry(later.m_nLow);
    Depth(later.m_nHigh);
    m_bNoted = m_bNoted && later.m_bNoted;
  }

  int32_t m_nLow;   // the lowest entry read
  int32_t m_nHigh;  // the deepest stack a join made, or was refused for
  bool m_bNoted;    // its ways may be noted as a memo
};

// A step of the walk: the way it extends, and how far it has got.
struct ChainWalkFrame {
  int32_t m_nDepth;        // the step's depth: its ways are one deeper
  int32_t m_nPos;
  int32_t m_nPrevious;     // the way extended, -1 at the start
  int32_t m_nStackDepth;   // its open calls
  int32_t m_nTop;          // the topmost of them, kNoTop for none
  float m_fProbability;    // its probability (1 at position 0)
  int32_t m_nStartClass;   // the class its last chain ends in
  int32_t m_nTransId;      // and that chain's end TransId (-1 at position 0)
  int32_t m_nArc;          // the arc whose chains are tried
  int32_t m_nArcEnd;       // past the last arc from the position
  int32_t m_nGroup;        // at position 0: the arc's next group of the cell to try, -1 before the arc's first
  int32_t m_nLeft;         // chains of the arc's group not yet tried (tried from the last)
  const CBiChain* m_pChains;
  const ChainJoinKey* m_pKeys;
  const int32_t* m_pEntries;  // of the group's join index
  const CBiChain* m_pJoined;  // the chain of the way the next frame extends
  const ChainJoinKey* m_pJoinedKey;
  const ChainJoinKey* m_pLastKey;  // of the chain the way extended ends in, null at position 0
  StepReads m_reads;               // while memos are noted
};

// The ways a step found after a way (a contiguous run of the way table,
// as the walk is depth-first), noted by what they depend on: the position,
// the class and TransId the way's chain ends in, and what the step read
// (StepReads).  The same step after another way that Fits finds the same
// ways, with the same chains over the same arcs, in the same order; only
// their predecessors, depths, stack depths and probabilities differ.
struct WalkMemo {
  // The rule for copying, given the position, class, TransId and top: a
  // stack of `depth` entries (`stack` its bottom) holds the entries read
  // (`pool` those of all memos), from the top down.  At the memo's own
  // depth that is all.  At another the memo must not have read the whole
  // stack, and no join at either depth may reach the depth of the warning,
  // from which joins are reported and, past the stack's room, refused.
  bool Fits(const int32_t* stack, int32_t depth, const int32_t* pool) const {
    if (depth != m_nDepth) {
      if (m_bWhole || depth < m_nWindow) return false;
      if (std::max(depth, m_nDepth) + m_nRise >= kProcCallLevelMax) return false;
    }
    // (The top was compared.)
    const int32_t* read = pool + m_nAt;
    const int32_t* entries = stack + depth - m_nWindow;
    int32_t k = m_nWindow - 1;
    while (k-- > 0 && read[k] == entries[k]) {
    }
    return k < 0;
  }
  // What the memo read, for a copy after a stack of `depth` entries.
  StepReads ReadsAt(int32_t depth) const { return {depth + m_nFall, depth + m_nRise, true}; }

  int32_t m_nNext;       // the memo noted before it in its slot, -1 for none
  int32_t m_nPos;
  int32_t m_nClass;
  int32_t m_nTransId;
  int32_t m_nTop;
  int32_t m_nDepth;      // the stack depth of the way extended
  int32_t m_nWindow;     // the entries read, topmost last, from m_nAt of the pool
  bool m_bWhole;         // the whole stack read (down to the entry below it)
  int32_t m_nAt;
  int32_t m_nFall;       // the step's reads, relative to m_nDepth
  int32_t m_nRise;
  int32_t m_nRoot;       // the way extended; its ways follow it up to m_nEnd
  int32_t m_nEnd;
};
constexpr unsigned kWalkMemoSlotBits = 12;
// A walk notes memos after this many ways (a small parse would not gain).
constexpr int32_t kWaysBeforeMemos = 128;
// A memo's slot is chosen by its position, class and TransId and by the
// topmost entries it read, up to this many: a step looks in the slots of
// its top one, two ... entries.
constexpr int32_t kWalkMemoKeyEntries = 4;
inline uint32_t WalkMemoHash(int32_t pos, int32_t endClass, int32_t transId) {
  return (static_cast<uint32_t>(pos) * 0x9E3779B1u) ^ (static_cast<uint32_t>(endClass) * 0x85EBCA77u) ^
         (static_cast<uint32_t>(transId) * 0xC2B2AE3Du);
}
// The hash with one more entry, from the top down.
inline uint32_t WalkMemoHash(uint32_t h, int32_t entry) {
  return (h ^ static_cast<uint32_t>(entry)) * 0x27D4EB2Fu + 0x165667B1u;
}
inline size_t WalkMemoSlot(uint32_t h) {
  return static_cast<size_t>(((h ^ (h >> 15)) * 0x2C1B3C6Du) >> (32 - kWalkMemoSlotBits));
}

// The groups into "End" tried in one walk, after a chain of an end class and
// TransId, with the chains that a stack of a top may join; in slots chosen
// by the three.
constexpr unsigned kEndTrySlotBits = 6;
struct EndTries {
  uint64_t m_nWalk = 0;  // the walk that filled the slot; 0 while empty
  int32_t m_nClass = -1;
  int32_t m_nTransId = -1;
  int32_t m_nTop = kNoTop;
  FoundGroup m_group;
  ChainTries m_tries;
};
// Tells one walk from every other in the process (of any grammar and parse
// state), so that what a walk notes on a group's join keys is never taken
// for another's.
inline uint64_t NextWalkSerial() {
  static std::atomic<uint64_t> serial{0};
  return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}
inline size_t EndTrySlot(int32_t endClass, int32_t transId, int32_t top) {
  const uint32_t h = (static_cast<uint32_t>(endClass) | (static_cast<uint32_t>(transId) << 8)) * 0x9E3779B1u +
                     static_cast<uint32_t>(top) * 0x85EBCA77u;
  return static_cast<size_t>(h >> (32 - kEndTrySlotBits));
}

}  // namespace

// The chain file kept open for the parses of one compiled state, and the
// buffers every parse reuses.
struct ChainParseState {
  // What tells one state of a file on disk from another.
  struct FileIdentity {
    bool operator==(const FileIdentity& other) const = default;
    uint64_t m_nDevice = 0;
    uint64_t m_nInode = 0;
    int64_t m_nSize = -1;
    int64_t m_nChangeSeconds = 0;
    int64_t m_nChangeNanoseconds = 0;
  };
  static bool StatIdentity(const std::string& path, FileIdentity& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id.m_nDevice = static_cast<uint64_t>(st.st_dev);
    id.m_nInode = static_cast<uint64_t>(st.st_ino);
    id.m_nSize = static_cast<int64_t>(st.st_size);
    id.m_nChangeSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    id.m_nChangeNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return true;
  }

  // Notes the identity of the file just opened at `path`, when it is the
  // file that was there before the open (`before`): the kept file then goes
  // on being used while the file at the path keeps that identity.
  void Keep(const std::string& path, bool hadBefore, const FileIdentity& before) {
    FileIdentity after;
    m_strPath = path;
    m_bKnown = hadBefore && StatIdentity(path, after) && after == before;
    m_identity = after;
    m_nGeneration = CompiledFilesGeneration();
    m_nLastCheck = NowMilliseconds();
  }
  // True when the kept file is open for `path` and, as far as looked at
  // (kChainFileCheckMilliseconds), still the file there.
  bool IsCurrent(const std::string& path) {
    if (!m_file.IsOpen() || !m_bKnown || (&path != &m_strPath && path != m_strPath)) return false;
    const int64_t now = NowMilliseconds();
    const uint32_t generation = CompiledFilesGeneration();
    if (generation == m_nGeneration && now - m_nLastCheck < kChainFileCheckMilliseconds) return true;
    FileIdentity id;
    if (!StatIdentity(path, id) || !(id == m_identity)) return false;
    m_nGeneration = generation;
    m_nLastCheck = now;
    return true;
  }
  // A monotonic clock of a few milliseconds' resolution, cheap to read.
  static int64_t NowMilliseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  }
  void Close() {
    try {
      m_file.Close();
    } catch (const CFileException&) {
    }
  }

  // The chain file's path and what it was made from.
  std::string m_strWorkDir;
  std::string m_strContext;
  int32_t m_nKind = -1;
  std::string m_strPath;
  CBinaryFile m_file;       // open while kept
  bool m_bKnown = false;    // m_identity is the kept file's
  FileIdentity m_identity;
  uint32_t m_nGeneration = 0;                        // compiles counted when last looked at
  int64_t m_nLastCheck = 0;                          // when last looked at (NowMilliseconds)
  // What a walk reuses: the stack of open calls of the way being extended
  // (kStackStride entries after one of kNoTop), the frames per way depth,
  // per position the end of its arcs, the group slots, and per position its
  // first arc.
  std::vector<int32_t> m_stacks;
  std::vector<ChainWalkFrame> m_frames;
  std::vector<int32_t> m_arcEnds;
  std::vector<ChainGroupSlot> m_slots;
  uint64_t m_nSlotTable = 0;  // serial of the lookup table the slots and masks are of
  // A serial (of the walks' kind) for the parses of one lookup table between
  // two unloads: a group the table keeps stays what it is within it.
  uint64_t m_nEpoch = 0;
  uint64_t m_nEpochTable = 0;
  uint32_t m_nEpochUnloads = 0;
  // Per position of the lattice parsed the classes of its arcs (of
  // grammars of up to 64 classes).
  std::vector<uint64_t> m_classesAt;
  std::vector<int32_t> m_firstArcs;  // lent to the lattice parsed
  // The way table, allocated at its full capacity and lent to the forest
  // of a parse whose ways outgrow the forest's own (ways never move in it).
  std::vector<ChainWay> m_ways;
  size_t m_nLastWays = 0;  // the ways of the last parse
  uint32_t m_nParse = 0;  // serial number of the current parse
  std::vector<EndTries> m_endTries;
  // Per way found while memos are noted the factor its probability is of
  // its predecessor's (the arc's and the chain's), and the walk's memos:
  // slots of the walk that filled them, their first memos, the memos and
  // the stack entries they read.
  std::vector<float> m_factors;
  std::vector<uint64_t> m_memoWalks;
  std::vector<int32_t> m_memoHeads;
  std::vector<WalkMemo> m_memos;
  std::vector<int32_t> m_memoEntries;
};

void CAtnDat::ParseStateDeleter::operator()(ChainParseState* p) const { delete p; }

void CAtnDat::CloseChainFile() {
  if (m_pParseState) m_pParseState->Close();
}

namespace {

ChainParseState& ParseStateOf(CAtnDat& g) {
  if (!g.m_pParseState) g.m_pParseState.reset(new ChainParseState());
  return *g.m_pParseState;
}

// The chain file's path, made again only when the working folder, the
// context name or the kind changed; null (reported) as CompiledFile.
const std::string* ChainFilePath(CAtnDat& g, ChainParseState& st) {
  const std::string& workDir = g.GetWorkDir();
  if (!st.m_strPath.empty() && st.m_nKind == g.m_nKind && st.m_strContext == g.m_strContext &&
      st.m_strWorkDir == workDir)
    return &st.m_strPath;
  std::string path = CompiledFile(g, ".bch");
  if (path.empty()) return nullptr;
  st.m_nKind = g.m_nKind;
  st.m_strContext = g.m_strContext;
  st.m_strWorkDir = workDir;
  if (path != st.m_strPath) {
    st.Close();
    st.m_strPath = std::move(path);
    st.m_bKnown = false;
  }
  return &st.m_strPath;
}

// The kept chain file, opened again (with the retry box on failure) when it
// is not open or the file at its path is no longer the one kept: deleted,
// replaced, or changed in size or time stamp.  Groups not yet loaded are
// then read from the file as it is now, and checked as they are read.
CBinaryFile* KeptChainFile(ChainParseState& st, const std::string& path) {
  if (st.IsCurrent(path)) return &st.m_file;
  st.Close();
  ChainParseState::FileIdentity before;
  const bool had = ChainParseState::StatIdentity(path, before);
  if (!OpenChainFile(st.m_file, path)) return nullptr;
  st.Keep(path, had, before);
  return &st.m_file;
}

}  // namespace

bool CAtnDat::LoadLookup() {
  if (GetContextName().empty()) PrGetch("Error: Context should have been set");
  const std::string path = CompiledFile(*this, ".blu");
  if (path.empty()) return false;
  m_strLookupFile = path;
  // A cell holds at most one group per TransId, so the file of this class
  // count has a largest size; a longer one is refused before it is read.
  const size_t rows = static_cast<size_t>(std::clamp(GetClassCount() - 1, 0, kMaxCompiledClasses));
  const uint64_t maxBytes = LookupFileBytes(rows + 1, (static_cast<size_t>(kMaxCompiledTransId) + 1) * rows);
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > maxBytes) {
    PrMessageBox("Compiled grammar", MB_OK | MB_ICONWARNING,
                 "The lookup file <<%s>> is longer (%llu bytes) than any lookup file of a grammar of %d classes "
                 "(%llu bytes). Compile the grammar again.",
                 path.c_str(), static_cast<unsigned long long>(size), GetClassCount(),
                 static_cast<unsigned long long>(maxBytes));
    return false;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadWholeFile(path, maxBytes);
  } catch (const CFileException&) {
    PrGetch("Can't open file <<%s>>. You must generate the bichain file (+lookup automatically) for the grammar.",
            path.c_str());
    return false;
  }
  std::unique_ptr<CBiChainLookupTable> table;
  int32_t stamp = 0;
  std::string why;
  if (!DecodeLookup(bytes, GetClassCount(), table, stamp, &why)) {
    PrMessageBox("Compiled grammar", MB_OK | MB_ICONWARNING,
                 "The lookup file <<%s>> does not fit the grammar (%s). Compile the grammar again.", path.c_str(),
                 why.c_str());
    return false;
  }
  if (stamp < static_cast<int32_t>(m_changeTime)) {
    const int answer = PrGetch("ATN version has changed for context <%s>: regenerate BiChain file? (y/n)",
                               GetContextName().c_str());
    // Any answer but 'n' leaves the table unloaded; the caller compiles.
    if (answer != 'n') return false;
  }
  // Every group must lie inside the chain file, which stays open for the
  // parses.
  const std::string chainPath = CompiledFile(*this, ".bch");
  auto state = std::unique_ptr<ChainParseState, ParseStateDeleter>(new ChainParseState());
  uint64_t chainBytes = 0;
  try {
    ChainParseState::FileIdentity before;
    const bool had = ChainParseState::StatIdentity(chainPath, before);
    state->m_file.Open(chainPath, CBinaryFile::modeRead);
    chainBytes = state->m_file.GetLength();
    state->Keep(chainPath, had, before);
    state->m_nKind = m_nKind;
    state->m_strContext = m_strContext;
    state->m_strWorkDir = GetWorkDir();
  } catch (const CFileException&) {
    PrGetch("Can't open file <<%s>>. You must generate the bichain file (+lookup automatically) for the grammar.",
            chainPath.c_str());
    return false;
  }
  const int32_t n = table->GetRowCount();
  for (int32_t s = 1; s < n; ++s)
    for (int32_t e = 1; e < n; ++e)
      for (const TransIdEntry& entry : table->Cell(s, e).m_entries) {
        const uint64_t need = static_cast<uint64_t>(entry.m_nChainCount) * kBiChainHeaderBytes;
        if (entry.m_nOffset < 0 || static_cast<uint64_t>(entry.m_nOffset) + need > chainBytes) {
          PrMessageBox("Compiled grammar", MB_OK | MB_ICONWARNING,
                       "The lookup file <<%s>> points outside the chain file <<%s>>. Compile the grammar again.",
                       path.c_str(), chainPath.c_str());
          return false;
        }
      }
  m_strChainFile = chainPath;
  m_pLookupTable.reset(table.release());
  m_nChainsLeftOut = -1;  // worked out when first asked
  m_bChainsLeftOutTold = 0;
  m_loadedSets.clear();
  m_pParseState = std::move(state);
  m_bCompiled = 1;
  return true;
}

bool CAtnDat::ReadBiChain(CBinaryFile& file, CBiChain& chain) {
  try {
    return ReadBiChainRecord(file, chain) == BiChainRead::ok;
  } catch (const CFileException&) {
    return false;
  }
}

TransIdEntry* CAtnDat::LoadTransIdSet(CBinaryFile& file, int32_t startClass, int32_t endClass, int32_t transId) {
  if (!file.IsOpen()) {
    PrGetch("BiChain file not open");
    return nullptr;
  }
  CBiChainLookupTable* table = GetLookupTable();
  if (!table || startClass < 1 || endClass < 1 || startClass >= table->GetRowCount() ||
      endClass >= table->GetRowCount() || transId < 0 || transId > 0xFFFF)
    return nullptr;
  BiChainLookupCell& cell = table->Cell(startClass, endClass);
  if (cell.GetCount() == 0) return nullptr;
  TransIdEntry* entry = cell.Find(static_cast<uint16_t>(transId));
  if (!entry) return nullptr;
  if (entry->IsLoaded()) return entry;
  // A damaged group is reported in every parse that needs it (once in the
  // parse), and the grammar is no longer compiled, so that the next
  // preparation compiles it again.
  auto damaged = [&](const char* damage) -> TransIdEntry* {
    if (!m_bDamageReported)
      PrMessageBox("Compiled grammar", MB_OK | MB_ICONWARNING,
                   "The chain file <<%s>> holds %s (classes %d to %d). Compile the grammar again.",
                   file.GetFilePath().c_str(), damage, startClass, endClass);
    m_bDamageReported = 1;
    m_bCompiled = 0;
    return nullptr;
  };
  if (entry->m_pszDamage) return damaged(entry->m_pszDamage);

  auto chains = std::make_shared<BiChainSet>();
  const CLinkBase* links = GetLinkBase();
  const int32_t linkCount = links ? links->GetLinkCount() : 0;
  const char* damage = nullptr;
  try {
    if (entry->m_nOffset < 0 || static_cast<uint64_t>(entry->m_nOffset) >= file.GetLength())
      damage = "group offset outside the file";
    else
      file.Seek(entry->m_nOffset);
  } catch (const CFileException&) {
    damage = "group offset outside the file";
  }
  const int32_t count = std::max(entry->m_nChainCount, 0);
  chains->reserve(static_cast<size_t>(std::min(count, kMaxChainsPerClassPair)));
  for (int32_t i = 0; !damage && i < count; ++i) {
    CBiChain chain;
    BiChainRead read = BiChainRead::damaged;
    try {
      read = ReadBiChainRecord(file, chain);
    } catch (const CFileException&) {
    }
    if (read == BiChainRead::end) break;  // an end marker ends the group early
    if (read == BiChainRead::damaged) {
      damage = "a record cut short";
      break;
    }
    if (chain.m_nStartClass != startClass || chain.m_nEndClass != endClass ||
        chain.m_nStartTransId != static_cast<int32_t>(entry->m_nStartTransId)) {
      damage = "a chain of another class pair or TransId";
      break;
    }
    for (int32_t number : chain.m_linkNumbers)
      if (links && (number < 0 || number >= linkCount)) damage = "a link number outside the link base";
    if (static_cast<int32_t>(chain.m_stack.size()) != chain.m_nPopCount + chain.m_nPushCount)
      damage = "a damaged chain stack";
    if (damage) break;
    chains->push_back(std::move(chain));
  }
  if (damage) {
    entry->m_pszDamage = damage;  // not read again while the table lasts
    return damaged(damage);
  }
  entry->m_pChains = std::move(chains);
  entry->m_nLoadSerial = NextChainSerial();
  table->KeepLoaded(entry->m_pChains);
  m_loadedSets.push_back(LoadedSet{startClass, endClass, transId});
  if (m_loadedSets.size() == static_cast<size_t>(kMaxChainWays))
    PrGetch("LoadedTransidSetNrMax=%d is getting too big (MAX=%d)", static_cast<int>(m_loadedSets.size()),
            kMaxChainWays);
  return entry;
}

namespace {

// Entries per stack in the parse state: room for a full stack, rounded up
// to whole blocks of kStackBlock entries, which the join copies.
constexpr int32_t kStackBlock = 8;
constexpr size_t kStackStride = ((kWayStackCapacity + kStackBlock - 1) / kStackBlock) * kStackBlock;

// Reports a stack of 32 or more open calls (once in a parse); true when it
// still fits.
[[gnu::noinline]] bool DeepStackFits(CAtnDat& g, int32_t newDepth) {
  if (!g.m_bCallLevelReported) PrGetch("Err: PROC_CALL_LEVEL_MAX transgressed");
  g.m_bCallLevelReported = 1;
  return newDepth <= kWayStackCapacity;
}

// Whether `chain` can follow a stack of `depth` entries, and the depth
// after it; the stack is not changed.
inline bool JoinFits(CAtnDat& g, const int32_t* stack, int32_t depth, const CBiChain& chain, int32_t& nextDepth) {
  const int32_t pops = chain.m_nPopCount, pushes = chain.m_nPushCount;
  const int32_t remain = depth - pops;
  if (remain < 0 || pops < 0 || pushes < 0) return false;
  // The pops must be the top of the stack; its topmost entry first.
  const int32_t* popped = chain.m_stack.data();
  if (pops > 0 && stack[depth - 1] != popped[pops - 1]) return false;
  for (int32_t i = 0; i + 1 < pops; ++i)
    if (stack[remain + i] != popped[i]) return false;
  const int32_t newDepth = remain + pushes;
  if (newDepth >= kProcCallLevelMax && !DeepStackFits(g, newDepth)) return false;
  nextDepth = newDepth;
  return true;
}

// JoinChain.  `next` has room for kStackStride entries.
inline bool Join(CAtnDat& g, const int32_t* stack, int32_t depth, const CBiChain& chain, int32_t* next,
                 int32_t& nextDepth) {
  if (!JoinFits(g, stack, depth, chain, nextDepth)) return false;
  const int32_t pops = chain.m_nPopCount, pushes = chain.m_nPushCount;
  const int32_t remain = depth - pops;
  // The entries kept, in whole blocks (what lies beyond them is not read).
  for (int32_t i = 0; i < remain; i += kStackBlock) std::memcpy(next + i, stack + i, kStackBlock * sizeof(int32_t));
  const int32_t* pushed = chain.m_stack.data() + pops;
  for (int32_t j = 0; j < pushes; ++j) next[remain + j] = pushed[pushes - 1 - j];
  return true;
}

}  // namespace

bool CAtnDat::JoinChain(const int32_t* stack, int32_t depth, const CBiChain& chain, int32_t* next,
                        int32_t& nextDepth) {
  if (depth < 0 || depth > kWayStackCapacity) return false;
  int32_t from[kStackStride] = {}, room[kStackStride];
  std::copy_n(stack, depth, from);
  int32_t newDepth = 0;
  if (!Join(*this, from, depth, chain, room, newDepth)) return false;
  std::copy_n(room, newDepth, next);
  nextDepth = newDepth;
  return true;
}

namespace {

// A parse writes its ways into a table of the forest's own for this many
// ways, unless the last parse found more; when they fill it, and from the
// start after such a parse, they go to the way table.
constexpr size_t kWaysInTheForest = 128;
// Up to this many ways in the way table a forest gets a copy of them, and
// the table stays for the next parse; a forest of more takes it along.
constexpr size_t kWaysCopiedFromTheTable = 512;

// Keeps the group alive in the forest whose ways are to refer to it (once
// per parse).
[[gnu::noinline]] void HandGroupToForest(TransIdEntry& entry, uint32_t parse, CParseForestDat& forest,
                                         CBiChainLookupTable& table,
                       bool& tableHanded) {
  if (entry.m_nParseStamp == parse) return;
  entry.m_nParseStamp = parse;
  // The chains the table keeps come with all the others it keeps, once.
  if (entry.m_nLoadSerial != 0) {
    if (!tableHanded) forest.m_chainSets.push_back(table.LoadedChains());
    tableHanded = true;
    return;
  }
  forest.m_chainSets.push_back(entry.m_pChains);
}

// The group with its chains loaded, found at once when it was loaded
// before (else LoadTransIdSet), or null.
inline TransIdEntry* LoadedGroup(CAtnDat& g, CBinaryFile& file, CBiChainLookupTable& table, int32_t startClass,
                                 int32_t endClass, int32_t transId) {
  if (startClass >= 1 && endClass >= 1 && startClass < table.GetRowCount() && endClass < table.GetRowCount() &&
      transId >= 0 && transId <= 0xFFFF) {
    TransIdEntry* entry = table.Cell(startClass, endClass).Find(static_cast<uint16_t>(transId));
    if (!entry) return nullptr;
    if (entry->IsLoaded()) return entry;
  }
  return g.LoadTransIdSet(file, startClass, endClass, transId);
}

}  // namespace

bool CWordLattice::ParseByBiChains(CAtnDat& grammar, std::unique_ptr<CParseForestDat>& result, ParseMemos memos) {
  m_bStopped = 0;
  // The arcs' form and order in one pass; the fault is told by
  // IsWellFormed.
  unsigned malformed = 0, unsorted = 0;
  int32_t lastFrom = INT32_MIN;
  for (const CLatticeArc& a : m_arcs) {
    malformed |= unsigned(!LeadsForward(a));
    unsorted |= unsigned(a.m_nFrom < lastFrom);
    lastFrom = a.m_nFrom;
  }
  std::string why;
  if (malformed != 0 && !IsWellFormed(&why)) {
    PrMessageBox("Parse", MB_OK | MB_ICONWARNING, "The word lattice cannot be parsed: %s.", why.c_str());
    return false;
  }
  ChainParseState& st = ParseStateOf(grammar);
  const std::string* path = ChainFilePath(grammar, st);
  if (!path) return false;
  if (!grammar.GetLookupTable()) {
    PrGetch("Can't open file <<%s>>. You must generate the bichain file (+lookup automatically) for the grammar.",
            grammar.m_strLookupFile.empty() ? path->c_str() : grammar.m_strLookupFile.c_str());
    return false;
  }
  CBinaryFile* file = KeptChainFile(st, *path);
  if (!file) return false;

  auto forest = std::make_unique<CParseForestDat>();
  forest->m_pOwner = grammar.m_pOwner;
  forest->m_pGrammar = &grammar;
  const size_t maxParses = static_cast<size_t>(std::max(grammar.m_parseParams.m_nMaxParsesPerForest, 1));
  forest->m_nCompleteMarks = static_cast<int32_t>(maxParses);
  forest->m_complete.reserve(std::min<size_t>(maxParses, 64));
  forest->m_completeDepths.reserve(std::min<size_t>(maxParses, 64));
  if (st.m_nLastWays > kWaysInTheForest) {
    st.m_ways.clear();
    st.m_ways.reserve(static_cast<size_t>(kMaxChainWays));
    forest->m_ways.swap(st.m_ways);
  } else {
    forest->m_ways.reserve(kWaysInTheForest);
  }
  forest->m_chainSets.reserve(16);
  forest->m_entries.reserve(m_arcs.size());
  grammar.m_bCallLevelReported = 0;
  grammar.m_bDamageReported = 0;
  if (++st.m_nParse == 0) {
    // The serial wrapped: no group may look handed to this parse's forest.
    if (CBiChainLookupTable* table = grammar.GetLookupTable()) table->ClearParseStamps();
    st.m_slots.assign(st.m_slots.size(), ChainGroupSlot());
    st.m_nSlotTable = 0;
    st.m_nParse = 1;
  }

  if (unsorted != 0) std::stable_sort(m_arcs.begin(), m_arcs.end(), CompareLatticeArcsByStart);
  // The first arcs go into a buffer the parses reuse, lent to the lattice
  // while it is parsed.
  m_firstArc.swap(st.m_firstArcs);
  m_firstArc.assign(static_cast<size_t>(std::max(m_nPositionCount, 0)), -1);
  for (int32_t i = GetArcCount(); i-- > 0;) m_firstArc[static_cast<size_t>(m_arcs[static_cast<size_t>(i)].m_nFrom)] = i;
  if (m_nPositionCount > 0) m_firstArc.back() = -1;
  for (const CLatticeArc& arc : m_arcs)
    if (arc.m_pEntry && (forest->m_entries.empty() || forest->m_entries.back() != arc.m_pEntry))
      forest->m_entries.push_back(arc.m_pEntry);
  if (m_nPositionCount >= 2) ExtendChainWaysByRecursion(0, 0, grammar, *file, -1, *forest, memos);
  st.m_nLastWays = forest->m_ways.size();
  if (forest->m_ways.capacity() >= static_cast<size_t>(kMaxChainWays) &&
      forest->m_ways.size() <= kWaysCopiedFromTheTable) {
    st.m_ways.swap(forest->m_ways);
    forest->m_ways.assign(st.m_ways.begin(), st.m_ways.end());
    st.m_ways.clear();
  }
  forest->SortParses();

  m_firstArc.swap(st.m_firstArcs);
  m_firstArc.clear();
  m_bStopped = 0;
  result = std::move(forest);
  return true;
}

namespace {

// Without a move between two steps the stack of the way is read and
// written in place: a join writes its pushes over the entries it pops, and
// puts the popped entries back once the ways after it are done.
// The join of a chain whose key pops nothing or pops the stack's top:
// `key` and `chain` are the same chain's.
// `entries` are those of the group's join index.  With kFollow what the
// answer depends on goes to `reads`: the entries compared, the entry below
// the pops when the chain pushes nothing (it becomes the top), the whole
// stack when the chain pops more than it holds, and the depth the join
// makes or is refused for.
template <bool kFollow>
[[gnu::always_inline]] inline bool Joins(CAtnDat& g, const int32_t* stack, int32_t depth, const ChainJoinKey& key,
                                         const CBiChain& chain, const int32_t* entries, int32_t& nextDepth,
                                         StepReads& reads) {
  const int32_t pops = key.m_nPops, pushes = key.m_nPushes;
  const int32_t remain = depth - pops;
  // Pops past the bottom, or pops the key does not hold (its pushes read
  // -1: the whole join).
  if ((remain | pushes) < 0) [[unlikely]] {
    if (kFollow) reads.Entry(-1);
    return pushes < 0 && JoinFits(g, stack, depth, chain, nextDepth);
  }
  // The top was compared: the entries below it, from the top down.
  if (pops > 1) {
    const int32_t* popped = entries + key.m_nPopAt;
    for (int32_t i = pops - 1; i-- > 0;)
      if (stack[remain + i] != popped[i]) {
        if (kFollow) reads.Entry(remain + i);
        return false;
      }
  }
  const int32_t newDepth = remain + pushes;
  if (kFollow) {
    reads.Entry(pushes == 0 ? remain - 1 : remain);
    reads.Depth(newDepth);
  }
  if (newDepth >= kProcCallLevelMax && !DeepStackFits(g, newDepth)) return false;
  nextDepth = newDepth;
  return true;
}

// The product of a way's factor and the probability of the way before,
// and of an arc's weight and a chain's: with two NaNs the first operand's
// (made quiet), whichever order the compiler would take them in.  (The
// multiplication of x86 keeps the NaN of its destination.)
[[gnu::noinline]] [[maybe_unused]] float NanProduct(float first, float second, float product) {
  auto quiet = [](float f) { return std::bit_cast<float>(std::bit_cast<uint32_t>(f) | 0x00400000u); };
  if (first != first) return quiet(first);
  if (second != second) return quiet(second);
  return product;
}
inline float Times(float first, float second) {
#if defined(__x86_64__) && defined(__SSE2__)
  asm("mulss %1, %0" : "+x"(first) : "xm"(second));
  return first;
#else
  const float product = first * second;
  if (product != product) [[unlikely]] return NanProduct(first, second, product);
  return product;
#endif
}

// Copies `n` entries, a block at a time while they fit in one: what lies
// past the new top is not read, and `from` is padded to whole blocks.
inline void CopyStackEntries(int32_t* to, const int32_t* from, int32_t n) {
  if (n <= kChainStackBlock) [[likely]]
    std::memcpy(to, from, kChainStackBlock * sizeof(int32_t));
  else
    std::memcpy(to, from, static_cast<size_t>(n) * sizeof(int32_t));
}

inline void PushChain(int32_t* stack, int32_t depth, const CBiChain& chain, const ChainJoinKey& key,
                      const int32_t* entries) {
  CopyStackEntries(stack + (depth - chain.m_nPopCount), entries + key.m_nPushAt, chain.m_nPushCount);
}

// Undoes PushChain(stack, depth, chain, key, entries).
inline void PopChain(int32_t* stack, int32_t depth, const CBiChain& chain, const ChainJoinKey& key,
                     const int32_t* entries) {
  if (chain.m_nPopCount > 0)
    CopyStackEntries(stack + (depth - chain.m_nPopCount), entries + key.m_nPopAt, chain.m_nPopCount);
}

// One parse's walk over the lattice (ExtendChainWaysByRecursion), with what
// every step needs looked up once.  The walk is depth-first: a frame per
// way depth holds the step that extends the way there.
class ChainWalk {
 public:
  [[gnu::noinline]] ChainWalk(CWordLattice& lattice, CAtnDat& g, CBinaryFile& file, CParseForestDat& forest,
                              CBiChainLookupTable& table, ChainParseState& st)
      : m_lattice(lattice),
        m_g(g),
        m_file(file),
        m_forest(forest),
        m_table(table),
        m_nParse(st.m_nParse),
        m_arcs(lattice.m_arcs.data()),
        m_nArcs(lattice.GetArcCount()),
        m_firstArc(lattice.m_firstArc.data()),
        m_nFirstArcs(static_cast<int32_t>(lattice.m_firstArc.size())),
        m_nLast(lattice.m_nPositionCount - 1),
        m_nRows(table.GetRowCount()),
        m_nKeyedRows(m_nRows <= 256 ? m_nRows : 0),
        m_nMaxParses(static_cast<size_t>(std::max(forest.m_nCompleteMarks, 0))),
        m_nDepthSlots(static_cast<size_t>(std::max(lattice.m_nPositionCount, 0)) + 1),
        m_nWays(forest.GetWayCount()),
        m_nWayLimit(static_cast<int32_t>(std::min(forest.m_ways.capacity(), static_cast<size_t>(kMaxChainWays)))),
        m_wayTable(st.m_ways),
        m_state(st) {
    // Below the stack lies kNoTop: the top of a stack of no entries.
    if (st.m_stacks.size() < kStackStride + 1) st.m_stacks.resize(kStackStride + 1);
    st.m_stacks[0] = kNoTop;
    m_stack = st.m_stacks.data() + 1;
    st.m_frames.resize(m_nDepthSlots);
    m_frames = st.m_frames.data();
    // Per position the end of its arcs (sorted by from position) and their
    // classes; with more classes than a mask holds, every position may
    // follow.
    st.m_arcEnds.assign(static_cast<size_t>(m_nFirstArcs), -1);
    st.m_classesAt.assign(static_cast<size_t>(m_nFirstArcs), m_nRows > 64 ? ~uint64_t(0) : 0);
    int32_t* const ends = st.m_arcEnds.data();
    uint64_t* const classesAt = st.m_classesAt.data();
    const CLatticeArc* const arcs = m_arcs;
    const int32_t positions = m_nFirstArcs, arcCount = m_nArcs;
    const bool masks = m_nRows <= 64;
    for (int32_t a = 0; a < arcCount; ++a) {
      const int32_t pos = arcs[a].m_nFrom, c = arcs[a].m_nClass;
      // Only positions whose first arc the lattice notes have arcs.
      if (pos < 0 || pos >= positions || m_firstArc[pos] < 0) continue;
      ends[pos] = a + 1;
      if (masks && c >= 1 && c < 64) classesAt[pos] |= uint64_t(1) << c;
    }
    m_arcEnds = st.m_arcEnds.data();
    m_classesAt = st.m_classesAt.data();
    // The slots are of one lookup table.
    if (st.m_slots.size() < (size_t(1) << kGroupSlotBits) || st.m_nSlotTable != table.GetSerial()) {
      st.m_slots.assign(size_t(1) << kGroupSlotBits, ChainGroupSlot());
      st.m_nSlotTable = table.GetSerial();
    }
    m_slots = st.m_slots.data();
    if (st.m_endTries.size() < (size_t(1) << kEndTrySlotBits))
      st.m_endTries.assign(size_t(1) << kEndTrySlotBits, EndTries());
    m_endTries = st.m_endTries.data();
    m_nWalk = NextWalkSerial();
    if (st.m_nEpoch == 0 || st.m_nEpochTable != table.GetSerial() || st.m_nEpochUnloads != table.GetUnloadCount()) {
      st.m_nEpoch = NextWalkSerial();
      st.m_nEpochTable = table.GetSerial();
      st.m_nEpochUnloads = table.GetUnloadCount();
    }
    m_nEpoch = st.m_nEpoch;
  }

  // The ways from position `pos` after way `previous` (-1 at the start),
  // which is `depth` steps deep.
  [[gnu::noinline]] void Run(int32_t depth, int32_t pos, int32_t previous, ParseMemos memos);

 private:
  // Walks on from step `f` (down to `base`); null when the walk is done or
  // stopped at a limit.  Without memos it returns the step it has come back
  // to once the walk has the ways from which on memos are noted.
  template <bool kMemos>
  [[gnu::noinline]] ChainWalkFrame* Walk(ChainWalkFrame* f, ChainWalkFrame* base, bool depthsChecked);
  // Sets up the step from `pos` after way `previous`; false when it has
  // nothing to try.
  bool Open(ChainWalkFrame& f, int32_t depth, int32_t pos, int32_t previous, const CBiChain* last, int32_t stackDepth,
            float probability);
  // The same after way `previous` at a position past 0 (the end of an arc)
  // that joined `last`, at a depth the walk has checked; the step has its
  // first arc's chains at once when `lastKey` notes their group.
  [[gnu::always_inline]] bool OpenAfter(ChainWalkFrame& f, int32_t depth, int32_t pos, int32_t previous,
                                        const CBiChain& last, const ChainJoinKey& lastKey, int32_t stackDepth,
                                        float probability);
  // Fills the step's frame; `first` is the first arc at `pos`.
  [[gnu::always_inline]] void Fill(ChainWalkFrame& f, int32_t depth, int32_t pos, int32_t previous,
                                   int32_t stackDepth, float probability, int32_t startClass, int32_t transId,
                                   int32_t first, const ChainJoinKey* lastKey);
  // Moves the step to its next arc with chains to try; false after the last.
  [[gnu::always_inline]] bool NextArc(ChainWalkFrame& f);
  // The same for the step from position 0, which tries every group of an
  // arc's cell before the next arc.
  [[gnu::noinline]] bool NextStartGroup(ChainWalkFrame& f);
  // The group that follows a chain of key `last` over an arc of `arcClass`
  // when the key notes it for the walk or the epoch; false when it does not.
  [[gnu::always_inline]] bool Noted(const ChainJoinKey& last, int32_t arcClass, FoundGroup& group);
  // The step tries the chains of `group` (of at least one chain).
  [[gnu::always_inline]] void Take(ChainWalkFrame& f, const FoundGroup& group);
  // The ways into "End" after way `previous`; true when the walk stops.
  [[gnu::always_inline]] bool End(int32_t depth, int32_t pos, int32_t previous, const CBiChain& last, int32_t stackDepth,
           float probability);
  // The chains into "End" a way after `last` with `top` on its stack may
  // try, null when there are none.
  [[gnu::always_inline]] const EndTries* TriesIntoEnd(const CBiChain& last, int32_t top);
  // The ways into "End" of those chains; true when the walk stops.  With
  // kMemos what the joins read goes to `reads`.
  template <bool kMemos>
  [[gnu::always_inline]] bool JoinEnd(const EndTries& e, int32_t depth, int32_t pos, int32_t previous,
                                      int32_t stackDepth, float probability, StepReads& reads);
  // After a way over an arc was added: the ways move when they fill the
  // forest's table; true (reported) when they reach kMaxChainWays and the
  // walk stops.
  [[gnu::always_inline]] bool AddedAfterArc() {
    if (m_nWays >= m_nWayLimit) [[unlikely]] return WaysFilled();
    return false;
  }
  [[gnu::noinline]] bool WaysFilled() {
    if (m_nWays >= kMaxChainWays) {
      PrMessageBox("Grammar design problem", MB_OK, "Too many possibilities while parsing %s. Parsing stopped.",
                   m_g.m_nKind == CAtnDat::kKindMorphological ? "a specific word" : "the sentence");
      m_lattice.m_bStopped = 1;
      return true;
    }
    MoveWaysToTable();
    return false;
  }
  // After way `index` into "End" was added (complete, of `completeDepth`,
  // when its stack is empty): true when the walk stops, at max parses per
  // forest or at kMaxChainWays (asked).
  [[gnu::always_inline]] bool AddedIntoEnd(int32_t index, int32_t stackDepth, int32_t completeDepth);
  // The memo of the ways after a way of `chain` at `pos` whose stack of
  // `depth` entries (now the walk's) holds what the memo read; null when
  // there is none.
  [[gnu::noinline]] const WalkMemo* Recall(int32_t pos, const CBiChain& chain, int32_t depth) const;
  // Notes the ways of the step `f`, now done (the ways after way
  // f.m_nPrevious up to the last one).
  [[gnu::noinline]] void Note(const ChainWalkFrame& f);
  // Appends the ways of the memo again after way `way`, whose stack is
  // `stackShift` entries deeper than the memo's; true when the walk stops
  // at a limit.
  [[gnu::noinline]] bool Replay(const WalkMemo& m, int32_t way, int32_t stackShift);
  // The group of the class pair and TransId, loaded and handed to the
  // forest, remembered for the parse.
  // `lasting` (when given) tells whether the group stays the same for the
  // walks of the epoch: one the table keeps, or a missing one.
  [[gnu::always_inline]] FoundGroup Group(int32_t startClass, int32_t endClass, int32_t transId,
                                          bool* lasting = nullptr);
  FoundGroup LookUp(int32_t startClass, int32_t endClass, int32_t transId, TransIdEntry** found = nullptr);

  FoundGroup Remember(ChainGroupSlot& slot, uint32_t key, int32_t startClass, int32_t endClass, int32_t transId);
  // The group of the slot chosen by `key`, remembered there.
  [[gnu::always_inline]] FoundGroup SlotGroup(ChainGroupSlot& slot, uint32_t key, int32_t startClass,
                                              int32_t endClass, int32_t transId);
  // The forest's own table of ways is full (the way limit was its
  // capacity): its ways move to the way table, which the forest then holds.
  [[gnu::noinline]] void MoveWaysToTable() {
    std::vector<ChainWay>& ways = m_forest.m_ways;
    m_wayTable.clear();
    m_wayTable.reserve(static_cast<size_t>(kMaxChainWays));
    m_wayTable.insert(m_wayTable.end(), std::make_move_iterator(ways.begin()), std::make_move_iterator(ways.end()));
    ways.swap(m_wayTable);
    m_wayTable.clear();
    m_nWayLimit = kMaxChainWays;
  }
  // Readies the memos' buffers of the parse state.
  [[gnu::noinline]] void StartMemos() {
    ChainParseState& st = m_state;
    if (st.m_factors.size() < static_cast<size_t>(kMaxChainWays))
      st.m_factors.resize(static_cast<size_t>(kMaxChainWays));
    m_factors = st.m_factors.data();
    if (st.m_memoWalks.size() < (size_t(1) << kWalkMemoSlotBits)) {
      st.m_memoWalks.assign(size_t(1) << kWalkMemoSlotBits, 0);
      st.m_memoHeads.assign(size_t(1) << kWalkMemoSlotBits, -1);
    }
    st.m_memos.clear();
    st.m_memoEntries.clear();
    m_memoWalks = st.m_memoWalks.data();
    m_memoHeads = st.m_memoHeads.data();
    m_memos = &st.m_memos;
    m_memoEntries = &st.m_memoEntries;
  }
  [[gnu::noinline]] void HandTableToForest() {
    m_forest.m_chainSets.push_back(m_table.LoadedChains());
    m_bTableHanded = true;
  }

  CWordLattice& m_lattice;
  CAtnDat& m_g;
  CBinaryFile& m_file;
  CParseForestDat& m_forest;
  CBiChainLookupTable& m_table;
  const uint32_t m_nParse;
  const CLatticeArc* const m_arcs;
  const int32_t m_nArcs;
  const int32_t* const m_firstArc;
  const int32_t m_nFirstArcs;
  const int32_t m_nLast;
  const int32_t m_nRows;
  const int32_t m_nKeyedRows;  // the row count when classes are keyed in the group slots, else 0
  const size_t m_nMaxParses;
  const size_t m_nDepthSlots;
  int32_t m_nWays;
  int32_t m_nWayLimit;  // the ways fill the forest's table, or reach kMaxChainWays, at this count
  std::vector<ChainWay>& m_wayTable;  // the parse state's
  ChainParseState& m_state;
  int32_t* m_stack = nullptr;  // of the way being extended; kStackStride entries above kNoTop
  ChainWalkFrame* m_frames = nullptr;
  const int32_t* m_arcEnds = nullptr;
  ChainGroupSlot* m_slots = nullptr;
  bool m_bTableHanded = false;  // the forest keeps the chains the table keeps
  const uint64_t* m_classesAt = nullptr;
  EndTries* m_endTries = nullptr;
  uint64_t m_nWalk = 0;
  uint64_t m_nEpoch = 0;  // of the parse state
  float* m_factors = nullptr;
  int32_t m_nMemosFrom = 0;  // the steps note and recall memos once the walk has this many ways
  uint64_t* m_memoWalks = nullptr;
  int32_t* m_memoHeads = nullptr;
  std::vector<WalkMemo>* m_memos = nullptr;
  std::vector<int32_t>* m_memoEntries = nullptr;
};

FoundGroup ChainWalk::LookUp(int32_t startClass, int32_t endClass, int32_t transId, TransIdEntry** found) {
  TransIdEntry* entry = LoadedGroup(m_g, m_file, m_table, startClass, endClass, transId);
  if (!entry || !entry->m_pChains || entry->m_pChains->empty()) return {};
  HandGroupToForest(*entry, m_nParse, m_forest, m_table, m_bTableHanded);
  if (found) *found = entry;
  const BiChainSet& chains = *entry->m_pChains;
  if (entry->m_join.m_keys.size() != chains.size()) BuildJoinIndex(chains, m_table, entry->m_join);
  return {chains.data(), &entry->m_join, static_cast<int32_t>(chains.size())};
}

[[gnu::noinline]] FoundGroup ChainWalk::Remember(ChainGroupSlot& slot, uint32_t key, int32_t startClass,
                                                 int32_t endClass, int32_t transId) {
  slot.m_nParse = m_nParse;
  TransIdEntry* entry = nullptr;
  slot.m_group = LookUp(startClass, endClass, transId, &entry);
  slot.m_nKey = key;
  slot.m_pEntry = entry;
  slot.m_pSet = entry ? entry->m_pChains.get() : nullptr;
  slot.m_nLoadSerial = entry ? entry->m_nLoadSerial : 0;
  slot.m_nUnloads = m_table.GetUnloadCount();
  if (!entry && !m_table.Cell(startClass, endClass).Find(static_cast<uint16_t>(transId)))
    slot.m_nLoadSerial = kMissingGroup;
  return slot.m_group;
}

inline FoundGroup ChainWalk::Group(int32_t startClass, int32_t endClass, int32_t transId, bool* lasting) {
  // The end class is one of an arc (below the row count) or "End"; with
  // more than 256 rows nothing is kept.
  if (startClass < 1 || startClass >= m_nKeyedRows || transId < 0 || transId > 0xFFFF) {
    if (lasting) *lasting = false;
    return LookUp(startClass, endClass, transId);
  }
  const uint32_t key = GroupKey(startClass, endClass, transId);
  ChainGroupSlot& slot = m_slots[GroupSlot(key)];
  const FoundGroup group = SlotGroup(slot, key, startClass, endClass, transId);
  if (lasting) *lasting = slot.m_pEntry ? slot.m_nLoadSerial != 0 : slot.m_nLoadSerial == kMissingGroup;
  return group;
}

inline FoundGroup ChainWalk::SlotGroup(ChainGroupSlot& slot, uint32_t key, int32_t startClass, int32_t endClass,
                                       int32_t transId) {
  if (slot.m_nKey == key) [[likely]] {
    if (slot.m_nParse == m_nParse) return slot.m_group;
    // Remembered in an earlier parse: still the chains loaded then?
    if (TransIdEntry* entry = slot.m_pEntry) {
      // Chains the table keeps and has not unloaded since come with the
      // others it keeps.
      if (slot.m_nLoadSerial != 0 && slot.m_nUnloads == m_table.GetUnloadCount()) [[likely]] {
        if (!m_bTableHanded) HandTableToForest();
        slot.m_nParse = m_nParse;
        return slot.m_group;
      }
      if (entry->m_pChains.get() == slot.m_pSet && entry->m_nLoadSerial == slot.m_nLoadSerial) {
        HandGroupToForest(*entry, m_nParse, m_forest, m_table, m_bTableHanded);
        slot.m_nParse = m_nParse;
        return slot.m_group = GroupOf(*entry);
      }
    } else if (slot.m_nLoadSerial == kMissingGroup) {
      slot.m_nParse = m_nParse;
      return {};
    }
  }
  return Remember(slot, key, startClass, endClass, transId);
}

inline bool ChainWalk::Open(ChainWalkFrame& f, int32_t depth, int32_t pos, int32_t previous, const CBiChain* last,
                            int32_t stackDepth, float probability) {
  if (static_cast<size_t>(depth) + 2 > m_nDepthSlots) return false;
  const int32_t startClass = pos == 0 ? kClassBegin : last->m_nEndClass;
  if (startClass < 1 || startClass >= m_nRows) return false;
  const int32_t first = pos >= 0 && pos < m_nFirstArcs ? m_firstArc[pos] : -1;
  if (first < 0) return false;
  Fill(f, depth, pos, previous, stackDepth, pos == 0 ? 1.0f : probability, startClass,
       pos == 0 ? -1 : last->m_nEndTransId, first, nullptr);
  return true;
}

inline bool ChainWalk::OpenAfter(ChainWalkFrame& f, int32_t depth, int32_t pos, int32_t previous,
                                 const CBiChain& last, const ChainJoinKey& lastKey, int32_t stackDepth,
                                 float probability) {
  // (The walk has checked the depth.)  `last` lies in a group of an arc's
  // class (below the row count) and `pos` is that arc's end, a position of
  // the lattice.
  const int32_t first = m_firstArc[pos];
  if (first < 0) return false;
  Fill(f, depth, pos, previous, stackDepth, probability, last.m_nEndClass, last.m_nEndTransId, first, &lastKey);
  // The first arc's chains at once when the chain's note for the walk or
  // the epoch has their group (as NextArc would find it).
  const int32_t arcClass = m_arcs[first].m_nClass;
  FoundGroup group;
  if (arcClass >= 1 && arcClass < m_nRows && Noted(lastKey, arcClass, group) && group.m_nCount > 0) {
    f.m_nArc = first;
    Take(f, group);
  }
  return true;
}

inline void ChainWalk::Fill(ChainWalkFrame& f, int32_t depth, int32_t pos, int32_t previous, int32_t stackDepth,
                            float probability, int32_t startClass, int32_t transId, int32_t first,
                            const ChainJoinKey* lastKey) {
  f.m_nDepth = depth;
  f.m_nPos = pos;
  f.m_nPrevious = previous;
  f.m_nStackDepth = stackDepth;
  f.m_nTop = m_stack[stackDepth - 1];
  f.m_fProbability = probability;
  f.m_nStartClass = startClass;
  f.m_nTransId = transId;
  f.m_nArc = first - 1;
  f.m_nArcEnd = m_arcEnds[pos];
  f.m_nGroup = -1;
  f.m_nLeft = 0;
  f.m_pLastKey = lastKey;
}

inline bool ChainWalk::Noted(const ChainJoinKey& last, int32_t arcClass, FoundGroup& group) {
  if ((last.m_nNextWalk != m_nEpoch && last.m_nNextWalk != m_nWalk) || last.m_nNextClass != arcClass) return false;
  group = {static_cast<const CBiChain*>(last.m_pNextChains), static_cast<const ChainJoinIndex*>(last.m_pNextIndex),
           last.m_nNextCount};
  // A group the table keeps, noted in an earlier walk, comes with the
  // others the table keeps.
  if (!m_bTableHanded && group.m_nCount > 0 && last.m_nNextWalk != m_nWalk) [[unlikely]]
    HandTableToForest();
  return true;
}

inline void ChainWalk::Take(ChainWalkFrame& f, const FoundGroup& group) {
  f.m_pChains = group.m_pChains;
  f.m_pKeys = group.m_pIndex->m_keys.data();
  f.m_pEntries = group.m_pIndex->m_entries.data();
  f.m_nLeft = group.m_nCount;
}

inline bool ChainWalk::NextArc(ChainWalkFrame& f) {
  if (f.m_nPos == 0 && !f.m_pLastKey) [[unlikely]] return NextStartGroup(f);
  while (++f.m_nArc < f.m_nArcEnd) {
    const CLatticeArc& arc = m_arcs[f.m_nArc];
    if (arc.m_nClass < 1 || arc.m_nClass >= m_nRows) continue;
    FoundGroup group;
    if (const ChainJoinKey* last = f.m_pLastKey) {
      // The group after the chain's end class and TransId over this class,
      // noted on the chain's key for the walk or the epoch.
      if (!Noted(*last, arc.m_nClass, group)) [[unlikely]] {
        bool lasting = false;
        group = Group(f.m_nStartClass, arc.m_nClass, f.m_nTransId, &lasting);
        last->m_nNextWalk = lasting ? m_nEpoch : m_nWalk;
        last->m_nNextClass = arc.m_nClass;
        last->m_pNextChains = group.m_pChains;
        last->m_pNextIndex = group.m_pIndex;
        last->m_nNextCount = group.m_nCount;
      }
    } else {
      group = Group(f.m_nStartClass, arc.m_nClass, f.m_nTransId);
    }
    if (group.m_nCount == 0) continue;
    Take(f, group);
    return true;
  }
  return false;
}

bool ChainWalk::NextStartGroup(ChainWalkFrame& f) {
  // Every group of the cell: one per transition that starts the top phrase
  // and reads on to the arc's class, in the cell's order.
  for (;;) {
    if (f.m_nGroup < 0) {
      if (++f.m_nArc >= f.m_nArcEnd) return false;
      f.m_nGroup = 0;
    }
    const CLatticeArc& arc = m_arcs[f.m_nArc];
    if (arc.m_nClass >= 1 && arc.m_nClass < m_nRows) {
      const BiChainLookupCell& cell = m_table.Cell(f.m_nStartClass, arc.m_nClass);
      while (f.m_nGroup < cell.GetCount()) {
        const int32_t transId = static_cast<int32_t>(cell.m_entries[static_cast<size_t>(f.m_nGroup++)].m_nStartTransId);
        const FoundGroup group = Group(f.m_nStartClass, arc.m_nClass, transId);
        if (group.m_nCount == 0) continue;
        Take(f, group);
        return true;
      }
    }
    f.m_nGroup = -1;
  }
}

inline bool ChainWalk::End(int32_t depth, int32_t pos, int32_t previous, const CBiChain& last, int32_t stackDepth,
                    float probability) {
  if (static_cast<size_t>(depth) + 2 > m_nDepthSlots) return false;
  const EndTries* e = TriesIntoEnd(last, m_stack[stackDepth - 1]);
  StepReads unfollowed{};
  return e && JoinEnd<false>(*e, depth, pos, previous, stackDepth, probability, unfollowed);
}

inline const EndTries* ChainWalk::TriesIntoEnd(const CBiChain& last, int32_t top) {
  EndTries& e = m_endTries[EndTrySlot(last.m_nEndClass, last.m_nEndTransId, top)];
  if (e.m_nWalk != m_nWalk || e.m_nClass != last.m_nEndClass || e.m_nTransId != last.m_nEndTransId || e.m_nTop != top)
      [[unlikely]] {
    e.m_group = Group(last.m_nEndClass, kClassEnd, last.m_nEndTransId);
    e.m_tries = e.m_group.m_nCount > 0 ? TriesFor(*e.m_group.m_pIndex, top) : ChainTries();
    e.m_nWalk = m_nWalk;
    e.m_nClass = last.m_nEndClass;
    e.m_nTransId = last.m_nEndTransId;
    e.m_nTop = top;
  }
  // Nothing to try: no chain that pops nothing, none that pops the top.
  if (e.m_tries.m_pFree == e.m_tries.m_pFreeEnd && e.m_tries.m_pTop == e.m_tries.m_pTopEnd) return nullptr;
  return &e;
}

template <bool kMemos>
inline bool ChainWalk::JoinEnd(const EndTries& e, int32_t depth, int32_t pos, int32_t previous, int32_t stackDepth,
                               float probability, StepReads& reads) {
  const FoundGroup& group = e.m_group;
  CParseForestDat& forest = m_forest;
  const ChainJoinKey* keys = group.m_pIndex->m_keys.data();
  for (ChainTries tries = e.m_tries;;) {
    const int32_t c = tries.Next();
    if (c < 0) break;
    const ChainJoinKey& key = keys[c];
    const CBiChain& chain = group.m_pChains[c];
    int32_t newDepth = 0;
    if (!Joins<kMemos>(m_g, m_stack, stackDepth, key, chain, group.m_pIndex->m_entries.data(), newDepth, reads))
      continue;
    const float factor = chain.m_fProbability;
    forest.m_ways.emplace_back(previous, depth + 1, &chain, nullptr, Times(factor, probability), pos, pos, newDepth);
    if (kMemos) m_factors[m_nWays] = factor;
    if (AddedIntoEnd(m_nWays++, newDepth, depth + 2)) return true;
  }
  return false;
}

inline bool ChainWalk::AddedIntoEnd(int32_t index, int32_t stackDepth, int32_t completeDepth) {
  CParseForestDat& forest = m_forest;
  bool full = false;
  if (m_nWays >= m_nWayLimit) [[unlikely]] {
    full = m_nWays >= kMaxChainWays;
    if (!full) MoveWaysToTable();
  }
  if (full) PrGetch("Too many possibilities while parsing");
  if (stackDepth == 0) {
    forest.m_complete.push_back(index);
    forest.m_completeDepths.push_back(completeDepth);
    if (forest.m_complete.size() >= m_nMaxParses) {
      m_lattice.m_bStopped = 1;
      return true;
    }
  }
  if (full) {
    m_lattice.m_bStopped = 1;
    return true;
  }
  return false;
}

const WalkMemo* ChainWalk::Recall(int32_t pos, const CBiChain& chain, int32_t depth) const {
  const int32_t top = m_stack[depth - 1];
  const WalkMemo* memos = m_memos->data();
  const int32_t* entries = m_memoEntries->data();
  uint32_t h = WalkMemoHash(pos, chain.m_nEndClass, chain.m_nEndTransId);
  const int32_t keyed = std::min(std::max(depth, 1), kWalkMemoKeyEntries);
  for (int32_t n = 1; n <= keyed; ++n) {
    h = WalkMemoHash(h, m_stack[depth - n]);
    const size_t slot = WalkMemoSlot(h);
    if (m_memoWalks[slot] != m_nWalk) continue;
    for (int32_t i = m_memoHeads[slot]; i >= 0;) {
      const WalkMemo& m = memos[i];
      i = m.m_nNext;
      if (m.m_nPos == pos && m.m_nTop == top && m.m_nClass == chain.m_nEndClass &&
          m.m_nTransId == chain.m_nEndTransId && m.Fits(m_stack, depth, entries))
        return &m;
    }
  }
  return nullptr;
}

void ChainWalk::Note(const ChainWalkFrame& f) {
  const StepReads& reads = f.m_reads;
  if (!reads.m_bNoted) return;
  const bool whole = reads.m_nLow < 0;
  const int32_t window = whole ? f.m_nStackDepth : f.m_nStackDepth - reads.m_nLow;
  uint32_t h = WalkMemoHash(f.m_nPos, f.m_nStartClass, f.m_nTransId);
  for (int32_t n = 1; n <= std::min(std::max(window, 1), kWalkMemoKeyEntries); ++n)
    h = WalkMemoHash(h, m_stack[f.m_nStackDepth - n]);
  const size_t slot = WalkMemoSlot(h);
  if (m_memoWalks[slot] != m_nWalk) {
    m_memoWalks[slot] = m_nWalk;
    m_memoHeads[slot] = -1;
  }
  WalkMemo m;
  m.m_nNext = m_memoHeads[slot];
  m.m_nPos = f.m_nPos;
  m.m_nClass = f.m_nStartClass;
  m.m_nTransId = f.m_nTransId;
  m.m_nTop = f.m_nTop;
  m.m_nDepth = f.m_nStackDepth;
  m.m_bWhole = whole;
  m.m_nWindow = window;
  m.m_nAt = static_cast<int32_t>(m_memoEntries->size());
  m.m_nFall = reads.m_nLow - f.m_nStackDepth;
  m.m_nRise = reads.m_nHigh - f.m_nStackDepth;
  m.m_nRoot = f.m_nPrevious;
  m.m_nEnd = m_nWays;
  m_memoEntries->insert(m_memoEntries->end(), m_stack + f.m_nStackDepth - m.m_nWindow, m_stack + f.m_nStackDepth);
  m_memoHeads[slot] = static_cast<int32_t>(m_memos->size());
  m_memos->push_back(m);
}

bool ChainWalk::Replay(const WalkMemo& m, int32_t way, int32_t stackShift) {
  std::vector<ChainWay>& ways = m_forest.m_ways;
  const int32_t root = m.m_nRoot, end = m.m_nEnd;
  const int32_t shift = m_nWays - (root + 1);
  const int32_t depthShift = ways[static_cast<size_t>(way)].m_nDepth - ways[static_cast<size_t>(root)].m_nDepth;
  // The ways as the walk adds them.
  auto add = [&ways, root, way, shift, depthShift, stackShift](const ChainWay& from, const ChainWay* table,
                                                               float factor) {
    const int32_t previous = from.m_nPrevious == root ? way : from.m_nPrevious + shift;
    ways.emplace_back(previous, from.m_nDepth + depthShift, from.m_pChain, from.m_pEntry.get(),
                      Times(factor, table[previous].m_fProbability), from.m_nArcFrom, from.m_nArcTo,
                      from.m_nStackDepth + stackShift, from.m_nAlternative);
  };
  if (m_nWays + (end - root - 1) < m_nWayLimit) {
    // They fit below the limit: the table does not move (its room is at
    // least the limit), and only a way into "End" may stop the walk.
    const ChainWay* const table = ways.data();
    float* const factors = m_factors;
    int32_t index = m_nWays;
    for (int32_t j = root + 1; j < end; ++j, ++index) {
      const ChainWay& from = table[j];
      add(from, table, factors[j]);
      factors[index] = factors[j];
      if (from.m_nArcFrom == from.m_nArcTo) {
        m_nWays = index + 1;
        const ChainWay& added = table[index];
        if (AddedIntoEnd(index, added.m_nStackDepth, added.m_nDepth + 1)) return true;
      }
    }
    m_nWays = index;
    return false;
  }
  for (int32_t j = root + 1; j < end; ++j) {
    const ChainWay& from = ways[static_cast<size_t>(j)];
    add(from, ways.data(), m_factors[j]);
    m_factors[m_nWays] = m_factors[j];
    const int32_t index = m_nWays++;
    const ChainWay& added = ways[static_cast<size_t>(index)];
    if (from.m_nArcFrom == from.m_nArcTo ? AddedIntoEnd(index, added.m_nStackDepth, added.m_nDepth + 1)
                                         : AddedAfterArc())
      return true;
  }
  return false;
}

void ChainWalk::Run(int32_t depth, int32_t pos, int32_t previous, ParseMemos memos) {
  CParseForestDat& forest = m_forest;
  // (Read before any way is added: the ways move once when they fill the
  // forest's own table.)
  const ChainWay* w = previous >= 0 ? &forest.m_ways[static_cast<size_t>(previous)] : nullptr;
  const int32_t stackDepth = w ? w->m_nStackDepth : 0;
  if (pos == m_nLast) {
    if (w) End(depth, pos, previous, *w->m_pChain, stackDepth, w->m_fProbability);
    return;
  }
  ChainWalkFrame* const base = m_frames;
  if (!Open(*base, depth, pos, previous, w ? w->m_pChain : nullptr, stackDepth, w ? w->m_fProbability : 1.0f))
    return;
  // A walk that starts no deeper than its position stays so, as every step
  // goes one position on at least: its steps never reach the depth slots'
  // bound.  Its steps' ways depend on the depths of the ways neither, so
  // they may be noted as memos.
  const bool depthsChecked = depth > pos;
  m_nMemosFrom = depthsChecked || memos == ParseMemos::off ? INT32_MAX : m_nWays + kWaysBeforeMemos;
  ChainWalkFrame* const f = Walk<false>(base, base, depthsChecked);
  if (!f) return;
  // The open steps followed neither what they read nor the factors of
  // their ways: they note no memos.
  for (ChainWalkFrame* open = base; open <= f; ++open) open->m_reads = StepReads::Before();
  StartMemos();
  Walk<true>(f, base, depthsChecked);
}

template <bool kMemos>
ChainWalkFrame* ChainWalk::Walk(ChainWalkFrame* f, ChainWalkFrame* const base, const bool depthsChecked) {
  CParseForestDat& forest = m_forest;
  // What the joins read of the stack is followed with memos only.
  StepReads unfollowed{};
  for (;;) {
    while (f->m_nLeft > 0 || NextArc(*f)) {
      const int32_t c = --f->m_nLeft;
      const ChainJoinKey& key = f->m_pKeys[c];
      if (!MayJoin(key, f->m_nTop)) continue;
      const CBiChain& chain = f->m_pChains[c];
      int32_t newDepth = 0;
      if (!Joins<kMemos>(m_g, m_stack, f->m_nStackDepth, key, chain, f->m_pEntries, newDepth,
                         kMemos ? f->m_reads : unfollowed))
        continue;
      const CLatticeArc& arc = m_arcs[f->m_nArc];
      // (The step from position 0 has the probability 1.)
      const float factor = Times(arc.m_fProbability, chain.m_fProbability);
      const float probability = Times(factor, f->m_fProbability);
      forest.m_ways.emplace_back(f->m_nPrevious, f->m_nDepth + 1, &chain, arc.m_pEntry.get(), probability, arc.m_nFrom,
                                 arc.m_nTo, newDepth, arc.m_nAlternative);
      if (kMemos) m_factors[m_nWays] = factor;
      const int32_t way = m_nWays++;
      if (AddedAfterArc()) return nullptr;
      if (arc.m_nTo == m_nLast) {
        // The top after the join: its last push, else the entry below its
        // pops.  The stack is changed only when a chain into "End" may
        // follow.
        if (depthsChecked && static_cast<size_t>(f->m_nDepth) + 3 > m_nDepthSlots) continue;
        const int32_t pushes = chain.m_nPushCount;
        const int32_t top = pushes > 0 ? f->m_pEntries[key.m_nPushAt + pushes - 1] : m_stack[newDepth - 1];
        const EndTries* e = TriesIntoEnd(chain, top);
        if (!e) continue;
        PushChain(m_stack, f->m_nStackDepth, chain, key, f->m_pEntries);
        if (JoinEnd<kMemos>(*e, f->m_nDepth + 1, arc.m_nTo, way, newDepth, probability,
                            kMemos ? f->m_reads : unfollowed))
          return nullptr;
        PopChain(m_stack, f->m_nStackDepth, chain, key, f->m_pEntries);
        continue;
      }
      // A way that no arc at its end can follow stays as it is.
      if ((key.m_nFollows & m_classesAt[arc.m_nTo]) == 0) continue;
      if (depthsChecked && static_cast<size_t>(f->m_nDepth) + 3 > m_nDepthSlots) continue;
      PushChain(m_stack, f->m_nStackDepth, chain, key, f->m_pEntries);
      // The same step after an earlier way: its ways again.
      if (const WalkMemo* m = kMemos ? Recall(arc.m_nTo, chain, newDepth) : nullptr) {
        f->m_reads.Take(m->ReadsAt(newDepth));
        if (Replay(*m, way, newDepth - m->m_nDepth)) return nullptr;
        PopChain(m_stack, f->m_nStackDepth, chain, key, f->m_pEntries);
        continue;
      }
      if (OpenAfter(f[1], f->m_nDepth + 1, arc.m_nTo, way, chain, key, newDepth, probability)) {
        f->m_pJoined = &chain;
        f->m_pJoinedKey = &key;
        ++f;
        if (kMemos) f->m_reads = StepReads::Opened(newDepth);
        continue;
      }
      PopChain(m_stack, f->m_nStackDepth, chain, key, f->m_pEntries);
    }
    if (f == base) return nullptr;
    if (kMemos) {
      Note(*f);
      f[-1].m_reads.Take(f->m_reads);
    }
    --f;
    PopChain(m_stack, f->m_nStackDepth, *f->m_pJoined, *f->m_pJoinedKey, f->m_pEntries);
    if (!kMemos && m_nWays >= m_nMemosFrom) return f;
  }
}

}  // namespace

void CWordLattice::ExtendChainWaysByRecursion(int32_t depth, int32_t pos, CAtnDat& g, CBinaryFile& file,
                                              int32_t previous, CParseForestDat& forest, ParseMemos memos) {
  CBiChainLookupTable* table = g.GetLookupTable();
  if (!table || !g.m_pParseState) return;
  ChainWalk(*this, g, file, forest, *table, *g.m_pParseState).Run(depth, pos, previous, memos);
}
