// Bi-chains and the compiled grammar files.
//
// A bi-chain leads from one class transition to the next: a head link that
// starts after class A, zero or more after-call links (returns: pops), zero
// or more entry links (calls not returned from: pushes), the last one ending
// at class B.  The compiler writes every bi-chain of a grammar into the
// chain file, grouped by class pair and start TransId, and indexes the
// groups in the lookup file.  Both lie in "BiSwing" under the working
// directory and are named "<context>_<sgm|mgm>.bch" / ".blu".
//
// All files are little-endian, without padding, header or terminator.
//
// Bi-chain record (temporary class files "term%d.bc$" and the chain file):
//   offset size
//   0      4    probability, float, 0.0 or more (a reader stops at anything else)
//   4      1    start class, unsigned
//   5      1    end class, unsigned
//   6      1    link count n, unsigned
//   7      2    start TransId (0..32767)
//   9      2    end TransId (0..32767)
//   11     1    pop count P, unsigned
//   12     1    push count Q, unsigned
//   13     2n   global link numbers in chain order (0..32767)
//   13+2n  2(P+Q) the stack from index P+Q-1 down to 0: the pushes from the
//               outermost call to the innermost, then the pops from the first
//               return to the last
// In memory (CBiChain::m_stack) indices 0..P-1 hold the pops, the last
// return at 0; indices P..P+Q-1 the pushes, the innermost call at P.
//
// Chain file: all records, by end class ascending (1 .. class count - 1),
// then start class ascending, then in groups of equal start TransId in
// ascending TransId order, within a group by probability descending (ties in
// generation order).
//
// Lookup file:
//   int32 time stamp: the grammar's change time when written;
//   for start class i = 1 .. n-1, end class j = 1 .. n-1 (n = class count):
//     int16 group count g, then g groups in ascending TransId order:
//       int16 chain count, int16 start TransId, int32 offset of the group's
//       first record in the chain file.
// Its length is LookupFileBytes(n, total groups).  The class count is not
// stored: a reader takes it from the grammar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBinaryFile;

// --- Record layout ---

constexpr size_t kBiChainHeaderBytes = 13;
constexpr size_t kBiChainProbabilityOffset = 0;
constexpr size_t kBiChainStartClassOffset = 4;
constexpr size_t kBiChainEndClassOffset = 5;
constexpr size_t kBiChainLinkCountOffset = 6;
constexpr size_t kBiChainStartTransIdOffset = 7;
constexpr size_t kBiChainEndTransIdOffset = 9;
constexpr size_t kBiChainPopCountOffset = 11;
constexpr size_t kBiChainPushCountOffset = 12;
constexpr size_t BiChainRecordBytes(size_t links, size_t pops, size_t pushes) {
  return kBiChainHeaderBytes + 2 * links + 2 * (pops + pushes);
}

constexpr size_t kLookupStampBytes = 4;
constexpr size_t kLookupCellHeaderBytes = 2;  // group count
constexpr size_t kLookupGroupBytes = 8;       // chain count, start TransId, offset
constexpr size_t LookupFileBytes(size_t classCount, size_t groups) {
  const size_t rows = classCount > 1 ? classCount - 1 : 0;
  return kLookupStampBytes + kLookupCellHeaderBytes * rows * rows + kLookupGroupBytes * groups;
}

// --- Limits of the stored widths ---

constexpr int32_t kMaxCompiledClasses = 255;       // class count
constexpr int32_t kMaxCompiledTransId = 32767;     // TransIds 0..32767
constexpr int32_t kMaxChainLinks = 255;            // links, pops and pushes per chain
constexpr int32_t kMaxChainsPerClassPair = 20000;  // a pair reaching this fails the compile
constexpr int32_t kMaxGroupsPerCell = 32767;
constexpr int64_t kMaxChainFileBytes = 2147483647;  // group offsets are int32

// One bi-chain in memory.
class CBiChain {
 public:
  int32_t GetPopCount() const { return m_nPopCount; }
  int32_t GetPushCount() const { return m_nPushCount; }
  // i-th popped entry (0: the last return) and i-th pushed entry (0: the
  // innermost call).
  int32_t Pop(int32_t i) const { return m_stack[static_cast<size_t>(i)]; }
  int32_t Push(int32_t i) const { return m_stack[static_cast<size_t>(m_nPopCount + i)]; }

  float m_fProbability = -1.0f;
  std::vector<int32_t> m_linkNumbers;  // global link numbers, chain order
  std::vector<int32_t> m_stack;        // pops, then pushes (layout above)
  int32_t m_nStartTransId = -1;
  int32_t m_nEndTransId = -1;
  int32_t m_nPushCount = -1;
  int32_t m_nPopCount = -1;
  int32_t m_nStartClass = -1;
  int32_t m_nEndClass = -1;
  int32_t m_nLinkCount = 0;
};

// Ascending start TransId (as unsigned 16-bit values), and descending
// probability; negative, zero, positive like strcmp.
int CompareBiChainsByStartTransId(const CBiChain& a, const CBiChain& b);
int CompareBiChainsByProbability(const CBiChain& a, const CBiChain& b);

// Appends the record of `chain` to `out`.  The caller has checked the
// widths (classes below 256, counts up to 255, TransIds and link numbers
// 0..32767).
void EncodeBiChain(const CBiChain& chain, std::vector<uint8_t>& out);

enum class BiChainRead { ok, end, damaged };
// Decodes one record from `data` (`size` bytes available).  `end` when
// fewer than 4 bytes remain or the probability is not 0.0 or more; `damaged`
// when the record is cut short.  `used` gets the record's length.
BiChainRead DecodeBiChain(const uint8_t* data, size_t size, CBiChain& chain, size_t* used);
// The same from the current position of an open file; at `end` and
// `damaged` the position is unspecified.
BiChainRead ReadBiChainRecord(CBinaryFile& file, CBiChain& chain);

// --- Lookup table ---

using BiChainSet = std::vector<CBiChain>;

// What the parser compares first when it tries a chain: the entry the
// chain pops last (the top of the stack it can follow) and its counts.
struct ChainJoinKey {
  int32_t m_nTop = 0;     // unused when the chain pops nothing
  int32_t m_nPops = 0;
  int32_t m_nPushes = 0;  // -1 when the pops are the chain's own to compare
  int32_t m_nPushAt = 0;  // its pushes in ChainJoinIndex::m_entries
  int32_t m_nPopAt = 0;   // and its pops
  // The classes (below 64) that have a group from the chain's end class and
  // end TransId: what may follow it; all bits set when not known.
  uint64_t m_nFollows = ~uint64_t(0);
  // The parser's note of the group that follows the chain over an arc of
  // class m_nNextClass, valid in its walk m_nNextWalk only, or, for a group
  // the table keeps or a missing one, in the walks of its table epoch
  // (then m_nNextWalk holds the epoch).
  mutable uint64_t m_nNextWalk = 0;
  mutable const void* m_pNextChains = nullptr;
  mutable const void* m_pNextIndex = nullptr;
  mutable int32_t m_nNextCount = 0;
  mutable int32_t m_nNextClass = -1;
};

// Stack entries the parser copies at a time.
constexpr int32_t kChainStackBlock = 4;

// The chains of a group by the top of the stack they can follow, so that a
// way tries only those: the chains that pop nothing, then per top the
// chains that pop it; each run in the order the parser tries them (from the
// last chain to the first).
struct ChainTopRun {
  int32_t m_nTop;
  int32_t m_nBegin;  // in ChainJoinIndex::m_order
  int32_t m_nEnd;
};
struct ChainJoinIndex {
  void Clear() {
    m_keys.clear();
    m_entries.clear();
    m_order.clear();
    m_tops.clear();
    m_nFreeEnd = 0;
  }
  std::vector<ChainJoinKey> m_keys;  // per chain
  // Per chain its pops and its pushes as they lie on the stack, the deepest
  // first, each run padded to a multiple of kChainStackBlock entries.
  std::vector<int32_t> m_entries;
  std::vector<int32_t> m_order;      // chain indices
  std::vector<ChainTopRun> m_tops;   // ascending by top
  int32_t m_nFreeEnd = 0;            // m_order[0 .. m_nFreeEnd) pop nothing
};

// One TransId group of a class pair.  The chains are loaded by the parser
// on demand and shared with the parse forests whose ways use them.
struct TransIdEntry {
  bool IsLoaded() const { return m_pChains != nullptr; }
  // The group reads as not loaded (and not found damaged).  Called through
  // CBiChainLookupTable::UnloadAll.
  void UnloadChains() {
    m_pChains.reset();
    m_nLoadSerial = 0;
    m_pszDamage = nullptr;
    m_join.Clear();
  }

  uint16_t m_nStartTransId = 0;
  int32_t m_nChainCount = -1;
  int32_t m_nOffset = -1;  // of the group's first record in the chain file
  std::shared_ptr<BiChainSet> m_pChains;  // null while not loaded
  const char* m_pszDamage = nullptr;      // what was found damaged when it was read, or null
  uint32_t m_nParseStamp = 0;             // the parse that last handed the group to its forest
  uint64_t m_nLoadSerial = 0;             // tells one load of the chains from another; 0 when not loaded
                                          // by LoadTransIdSet (then the table does not keep them)
  ChainJoinIndex m_join = {};             // of m_pChains, made by the parser
};

// Ascending, as unsigned 16-bit values.
int CompareTransIds(uint16_t transId, const TransIdEntry& entry);

// The groups of one class pair, in ascending TransId order.
struct BiChainLookupCell {
  int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
  // The group of `transId`, or null: a linear scan below 7 groups, else a
  // binary search.
  TransIdEntry* Find(uint16_t transId);
  std::vector<TransIdEntry> m_entries;
};

// class count x class count cells, [start class][end class]; row and
// column 0 stay empty.
class CBiChainLookupTable {
 public:
  explicit CBiChainLookupTable(int32_t classCount);
  // Parses remember groups by the table's serial and point into its cells:
  // a copy would pass for the table it came from.
  CBiChainLookupTable(const CBiChainLookupTable&) = delete;
  CBiChainLookupTable& operator=(const CBiChainLookupTable&) = delete;
  int32_t GetRowCount() const { return m_nRowCount; }
  // Unique in the process: tells this table from any other made before.
  uint64_t GetSerial() const { return m_nSerial; }
  BiChainLookupCell& Cell(int32_t startClass, int32_t endClass) {
    return m_cells[static_cast<size_t>(startClass) * static_cast<size_t>(m_nRowCount) + static_cast<size_t>(endClass)];
  }
  const BiChainLookupCell& Cell(int32_t startClass, int32_t endClass) const {
    return m_cells[static_cast<size_t>(startClass) * static_cast<size_t>(m_nRowCount) + static_cast<size_t>(endClass)];
  }
  size_t GetGroupCount() const;
  // Unloads every group; the table no longer keeps their chains.  (Groups
  // are unloaded only so: the count of these calls tells a parser whether
  // a group it found before may have been unloaded since.)
  void UnloadAll();
  uint32_t GetUnloadCount() const { return m_nUnloads; }
  // Keeps a group's chains, loaded by LoadTransIdSet, with all the others
  // loaded since the last UnloadAll.
  void KeepLoaded(std::shared_ptr<BiChainSet> chains);
  // One reference that keeps all of those alive.
  std::shared_ptr<const void> LoadedChains() const { return m_pLoaded; }
  // Every group's parse stamp 0.
  void ClearParseStamps();

 private:
  int32_t m_nRowCount;
  uint64_t m_nSerial;
  uint32_t m_nUnloads = 0;
  std::vector<BiChainLookupCell> m_cells;
  std::shared_ptr<std::vector<std::shared_ptr<BiChainSet>>> m_pLoaded;  // null while nothing is loaded
};

// The lookup file's bytes for `table` with time stamp `stamp`.
std::vector<uint8_t> EncodeLookup(const CBiChainLookupTable& table, int32_t stamp);
// Reads lookup bytes for a grammar of `classCount` classes into a new table.
// Refuses (false, `why` set) a file whose length does not match its
// counts, a group count or chain count below 0, an offset below 0 or
// groups out of ascending TransId order.
bool DecodeLookup(const std::vector<uint8_t>& bytes, int32_t classCount, std::unique_ptr<CBiChainLookupTable>& table,
                  int32_t& stamp, std::string* why);

// --- File names ---

// "sgm" for kind 1, "mgm" for kind 2, null otherwise.
const char* CompiledGrammarKindName(int32_t kind);
// "BiSwing" under the working folder `workDir`.
std::string BiSwingFolderPath(const std::string& workDir);
// "<folder>/<context>_<kind><extension>" (extension ".bch" or ".blu").
std::string CompiledGrammarFilePath(const std::string& folder, const std::string& context, const char* kindName,
                                    const char* extension);
// "<folder>/term<cls>.bc$".
std::string TermFilePath(const std::string& folder, int32_t cls);

// A new serial for a load of chains or a lookup table, unique in the
// process.
uint64_t NextChainSerial();

// Counts the compiles of this process (any grammar): a parser that keeps a
// chain file open looks at the file again when the count has changed.
uint32_t CompiledFilesGeneration();
void NoteCompiledFilesWritten();
