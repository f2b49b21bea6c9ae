// Record, lookup and file-name helpers of the compiled grammar files.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/BiChain.h"
#include "engine/LittleEndian.h"
#include "platform/core/BinaryFile.h"

namespace {

// Converts bi-chains and lookup tables to bytes and back, and builds the paths of the files that
// hold them. A chain goes out through EncodeBiChain and comes back through DecodeBiChain from
// memory or ReadBiChainRecord from a file; both make sure the whole record is present before
// DecodeBody fills the chain. EncodeLookup and DecodeLookup must walk the cells in the same row
// order, since the bytes carry no class numbers. The lookup table shares ownership of loaded
// chains, and two process-wide atomic counters supply serials and the compile count.
std::atomic<uint32_t> s_compiledFilesGeneration{0};

using le::GetI16;
using le::GetU16;
using le::GetU32;
using le::PutU16;
using le::PutU32;
using le::PutU8;

// Fills the chain's fields from a complete record.
void DecodeBody(const uint8_t* p, CBiChain& chain) {
  // Nothing here checks bounds: the caller must have made sure that the bytes implied by these
  // three counts are present.
  const uint32_t n = p[kBiChainLinkCountOffset];
  const uint32_t pops = p[kBiChainPopCountOffset];
  const uint32_t pushes = p[kBiChainPushCountOffset];
  chain.m_fProbability = std::bit_cast<float>(GetU32(p + kBiChainProbabilityOffset));
  chain.m_nStartClass = p[kBiChainStartClassOffset];
  chain.m_nEndClass = p[kBiChainEndClassOffset];
  chain.m_nLinkCount = static_cast<int32_t>(n);
  chain.m_nStartTransId = static_cast<int32_t>(GetU16(p + kBiChainStartTransIdOffset));
  chain.m_nEndTransId = static_cast<int32_t>(GetU16(p + kBiChainEndTransIdOffset));
  chain.m_nPopCount = static_cast<int32_t>(pops);
  chain.m_nPushCount = static_cast<int32_t>(pushes);
  const uint8_t* q = p + kBiChainHeaderBytes;
  chain.m_linkNumbers.resize(n);
  // Link numbers are read signed but stack entries unsigned, so the bytes FF FF would give -1 here
  // and 65535 in the stack.
  for (uint32_t i = 0; i < n; ++i, q += 2) chain.m_linkNumbers[i] = GetI16(q);
  const uint32_t s = pops + pushes;
  chain.m_stack.resize(s);
  // Filled from the top index down, going on where the links stopped. With 2 pops and 1 push the
  // first entry goes to index 2, the push, then to 1 and 0. An empty stack skips the loop.
  for (uint32_t i = s; i-- > 0; q += 2) chain.m_stack[i] = static_cast<int32_t>(GetU16(q));
}

bool IsChainProbability(float f) { return f >= 0.0f; }  // false for NaN

}  // namespace

// The cast makes an unset TransId of -1 compare as 65535, after the whole valid range.
int CompareBiChainsByStartTransId(const CBiChain& a, const CBiChain& b) {
  const auto x = static_cast<uint16_t>(a.m_nStartTransId);
  const auto y = static_cast<uint16_t>(b.m_nStartTransId);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Equal probabilities give 0, so ties stay in generation order only under a stable sort.
int CompareBiChainsByProbability(const CBiChain& a, const CBiChain& b) {
  return a.m_fProbability > b.m_fProbability ? -1 : (a.m_fProbability < b.m_fProbability ? 1 : 0);
}

// The link count comes from the vector, not from m_nLinkCount, while the pop and push counts come
// from their fields. Those two must add up to m_stack.size(), or a reader would look for the next
// record at the wrong place.
void EncodeBiChain(const CBiChain& chain, std::vector<uint8_t>& out) {
  PutU32(out, std::bit_cast<uint32_t>(chain.m_fProbability));
  PutU8(out, static_cast<uint32_t>(chain.m_nStartClass));
  PutU8(out, static_cast<uint32_t>(chain.m_nEndClass));
  PutU8(out, static_cast<uint32_t>(chain.m_linkNumbers.size()));
  PutU16(out, static_cast<uint32_t>(chain.m_nStartTransId));
  PutU16(out, static_cast<uint32_t>(chain.m_nEndTransId));
  PutU8(out, static_cast<uint32_t>(chain.m_nPopCount));
  PutU8(out, static_cast<uint32_t>(chain.m_nPushCount));
  for (const int32_t k : chain.m_linkNumbers) PutU16(out, static_cast<uint32_t>(k));
  for (size_t i = chain.m_stack.size(); i-- > 0;) PutU16(out, static_cast<uint32_t>(chain.m_stack[i]));
}

BiChainRead DecodeBiChain(const uint8_t* data, size_t size, CBiChain& chain, size_t* used) {
  // At `end` and `damaged` both `chain` and `used` keep their old values.
  if (size < 4 || !IsChainProbability(std::bit_cast<float>(GetU32(data)))) return BiChainRead::end;
  if (size < kBiChainHeaderBytes) return BiChainRead::damaged;
  // With 3 links, 1 pop and 2 pushes the record takes 13 + 6 + 6 = 25 bytes.
  const size_t len = BiChainRecordBytes(data[kBiChainLinkCountOffset], data[kBiChainPopCountOffset],
                                        data[kBiChainPushCountOffset]);
  if (size < len) return BiChainRead::damaged;
  DecodeBody(data, chain);
  if (used) *used = len;
  return BiChainRead::ok;
}

BiChainRead ReadBiChainRecord(CBinaryFile& file, CBiChain& chain) {
  // Each count is one byte, so the longest record is 13 + 510 + 1020 = 1543 bytes and every length
  // computed below fits.
  uint8_t buf[BiChainRecordBytes(255, 255, 255)];
  const size_t got = file.ReadSome(buf, 4);
  if (got < 4) {
    if (got == 0) return BiChainRead::end;
    // A short read gets one more try; one to three leftover bytes then count as the end, not as
    // damage.
    if (got + file.ReadSome(buf + got, 4 - got) < 4) return BiChainRead::end;
  }
  if (!IsChainProbability(std::bit_cast<float>(GetU32(buf)))) return BiChainRead::end;
  try {
    file.Read(buf + 4, kBiChainHeaderBytes - 4);
    const size_t len =
        BiChainRecordBytes(buf[kBiChainLinkCountOffset], buf[kBiChainPopCountOffset], buf[kBiChainPushCountOffset]);
    // The length is known only once the header is in, hence two reads. Exceptions other than the
    // end of the file pass through to the caller.
    file.Read(buf + kBiChainHeaderBytes, len - kBiChainHeaderBytes);
  } catch (const CEndOfFileException&) {
    return BiChainRead::damaged;
  }
  DecodeBody(buf, chain);
  return BiChainRead::ok;
}

int CompareTransIds(uint16_t transId, const TransIdEntry& entry) {
  return transId < entry.m_nStartTransId ? -1 : (transId > entry.m_nStartTransId ? 1 : 0);
}

TransIdEntry* BiChainLookupCell::Find(uint16_t transId) {
  // The short scan works in any order; the binary search needs the ascending order that
  // DecodeLookup enforces. The returned pointer is valid only until m_entries is resized.
  if (m_entries.size() < 7) {
    for (TransIdEntry& e : m_entries)
      if (e.m_nStartTransId == transId) return &e;
    return nullptr;
  }
  size_t lo = 0, hi = m_entries.size();
  while (lo < hi) {
    // The search range is half-open, [lo, hi): with 7 groups the first probe is index 3, and a
    // smaller TransId leaves 0..2.
    const size_t mid = lo + (hi - lo) / 2;
    const int c = CompareTransIds(transId, m_entries[mid]);
    if (c == 0) return &m_entries[mid];
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return nullptr;
}

size_t CBiChainLookupTable::GetGroupCount() const {
  size_t n = 0;
  for (const BiChainLookupCell& c : m_cells) n += c.m_entries.size();
  return n;
}

uint64_t NextChainSerial() {
  static std::atomic<uint64_t> serial{0};
  // The first serial is 1, so 0 stays free to mean "not loaded".
  return ++serial;
}

// The cells are sized from m_nRowCount, which must therefore stay declared before m_cells. Row and
// column 0 are allocated too: 4 classes take 16 cells, of which 9 are used.
CBiChainLookupTable::CBiChainLookupTable(int32_t classCount)
    : m_nRowCount(classCount < 0 ? 0 : classCount),
      m_nSerial(NextChainSerial()),
      m_cells(static_cast<size_t>(m_nRowCount) * static_cast<size_t>(m_nRowCount)) {}

// Chains still referenced elsewhere outlive this call. Parse stamps are left alone;
// ClearParseStamps resets those.
void CBiChainLookupTable::UnloadAll() {
  for (BiChainLookupCell& c : m_cells)
    for (TransIdEntry& e : c.m_entries) e.UnloadChains();
  m_pLoaded.reset();
  ++m_nUnloads;
}

void CBiChainLookupTable::KeepLoaded(std::shared_ptr<BiChainSet> chains) {
  // A fresh list after UnloadAll leaves the old one to whoever still holds it from LoadedChains.
  if (!m_pLoaded) m_pLoaded = std::make_shared<std::vector<std::shared_ptr<BiChainSet>>>();
  m_pLoaded->push_back(std::move(chains));
}

void CBiChainLookupTable::ClearParseStamps() {
  for (BiChainLookupCell& c : m_cells)
    for (TransIdEntry& e : c.m_entries) e.m_nParseStamp = 0;
}

std::vector<uint8_t> EncodeLookup(const CBiChainLookupTable& table, int32_t stamp) {
  const int32_t n = table.GetRowCount();
  std::vector<uint8_t> out;
  out.reserve(LookupFileBytes(static_cast<size_t>(n), table.GetGroupCount()));
  PutU32(out, static_cast<uint32_t>(stamp));
  for (int32_t i = 1; i < n; ++i) {
    for (int32_t j = 1; j < n; ++j) {
      const BiChainLookupCell& cell = table.Cell(i, j);
      // A count above 32767 would read back as negative and be refused.
      PutU16(out, static_cast<uint32_t>(cell.m_entries.size()));
      for (const TransIdEntry& e : cell.m_entries) {
        PutU16(out, static_cast<uint32_t>(e.m_nChainCount));
        PutU16(out, e.m_nStartTransId);
        PutU32(out, static_cast<uint32_t>(e.m_nOffset));
      }
    }
  }
  return out;
}

bool DecodeLookup(const std::vector<uint8_t>& bytes, int32_t classCount, std::unique_ptr<CBiChainLookupTable>& table,
                  int32_t& stamp, std::string* why) {
  // Failure also drops the table the caller passed in, and `stamp` may already have been
  // overwritten.
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    table.reset();
    return false;
  };
  // 256 classes number up to 255, the most a record's class byte can hold.
  if (classCount < 0 || classCount > 256) return fail("The grammar's class count does not fit a lookup file.");
  if (bytes.size() < kLookupStampBytes) return fail("The lookup file is too short.");
  const size_t rows = classCount > 1 ? static_cast<size_t>(classCount) - 1 : 0;
  // Checked before the cells are allocated: 4 classes need at least 4 + 2 * 9 = 22 bytes, even
  // without groups.
  if (bytes.size() < LookupFileBytes(static_cast<size_t>(classCount), 0))
    return fail("The lookup file is shorter than its " + std::to_string(rows) + " x " + std::to_string(rows) +
                " class pairs need.");
  auto t = std::make_unique<CBiChainLookupTable>(classCount);
  const uint8_t* p = bytes.data();
  size_t pos = 0;
  stamp = static_cast<int32_t>(GetU32(p));
  pos = kLookupStampBytes;
  for (int32_t i = 1; i < classCount; ++i) {
    for (int32_t j = 1; j < classCount; ++j) {
      // Groups use up bytes that the first length check counted for later cells, so each cell is
      // checked again. `pos` never passes the end, so the subtraction cannot wrap.
      if (bytes.size() - pos < kLookupCellHeaderBytes) return fail("The lookup file ends inside its class pairs.");
      const int32_t groups = GetI16(p + pos);
      pos += kLookupCellHeaderBytes;
      if (groups < 0) return fail("The lookup file holds a negative group count.");
      // Tested before the resize, so the bytes really present limit the allocation.
      if ((bytes.size() - pos) / kLookupGroupBytes < static_cast<size_t>(groups))
        return fail("The lookup file ends inside the groups of a class pair.");
      BiChainLookupCell& cell = t->Cell(i, j);
      cell.m_entries.resize(static_cast<size_t>(groups));
      for (int32_t g = 0; g < groups; ++g, pos += kLookupGroupBytes) {
        TransIdEntry& e = cell.m_entries[static_cast<size_t>(g)];
        e.m_nChainCount = GetI16(p + pos);
        e.m_nStartTransId = static_cast<uint16_t>(GetU16(p + pos + 2));
        e.m_nOffset = static_cast<int32_t>(GetU32(p + pos + 4));
        if (e.m_nChainCount < 0 || e.m_nOffset < 0) return fail("The lookup file holds a negative count or offset.");
        // Equal TransIds are refused as well, so Find has at most one match.
        if (g > 0 && cell.m_entries[static_cast<size_t>(g) - 1].m_nStartTransId >= e.m_nStartTransId)
          return fail("The groups of a class pair in the lookup file are not in ascending TransId order.");
      }
    }
  }
  if (pos != bytes.size()) return fail("The lookup file is longer than its class pairs and groups.");
  table = std::move(t);
  return true;
}

const char* CompiledGrammarKindName(int32_t kind) {
  switch (kind) {
    case 1: return "sgm";
    // A null name must not reach CompiledGrammarFilePath, which appends it to a string.
    case 2: return "mgm";
    default: return nullptr;
  }
}

std::string BiSwingFolderPath(const std::string& workDir) {
  return (std::filesystem::path(workDir) / "BiSwing").string();
}

std::string CompiledGrammarFilePath(const std::string& folder, const std::string& context, const char* kindName,
                                    const char* extension) {
  return (std::filesystem::path(folder) / (context + "_" + kindName + extension)).string();
}

std::string TermFilePath(const std::string& folder, int32_t cls) {
  return (std::filesystem::path(folder) / ("term" + std::to_string(cls) + ".bc$")).string();
}

// Relaxed order keeps the count exact but does not order any other memory access around it.
uint32_t CompiledFilesGeneration() { return s_compiledFilesGeneration.load(std::memory_order_relaxed); }

void NoteCompiledFilesWritten() { s_compiledFilesGeneration.fetch_add(1, std::memory_order_relaxed); }
