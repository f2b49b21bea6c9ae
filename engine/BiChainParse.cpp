#include "engine/BiChainParse.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/LinkBase.h"
#include "platform/core/BinaryFile.h"
#include "platform/core/FileIO.h"
#include "shell/app/WorkbenchApp.h"
#include "util/FileNameCheck.h"
#include "util/Messages.h"

namespace {

// Both compiled files, named from BiSwing under the working directory; ""
// (reported) for an unknown kind or an unusable context name.
std::string CompiledFile(const CAtnDat& g, const char* extension) {
  const char* kind = CompiledGrammarKindName(g.m_nKind);
  if (!kind) {
    PrGetch("Unknown Grammar Type: %d", g.m_nKind);
    return {};
  }
  const std::string context = g.GetContextName();
  if (!context.empty() && !CheckFileNameOrReport(context, "Context name")) return {};
  return CompiledGrammarFilePath(BiSwingFolderPath(), context, kind, extension);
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
  // Every group must lie inside the chain file.
  const std::string chainPath = CompiledFile(*this, ".bch");
  uint64_t chainBytes = 0;
  try {
    CBinaryFile chain(chainPath, CBinaryFile::modeRead);
    chainBytes = chain.GetLength();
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
  m_loadedSets.clear();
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

  auto chains = std::make_shared<BiChainSet>();
  const CLinkBase* links = GetLinkBase();
  const int32_t linkCount = links ? links->GetLinkCount() : 0;
  std::string damage;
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
  for (int32_t i = 0; damage.empty() && i < count; ++i) {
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
    if (!damage.empty()) break;
    chains->push_back(std::move(chain));
  }
  if (!damage.empty()) {
    if (!m_bDamageReported)
      PrMessageBox("Compiled grammar", MB_OK | MB_ICONWARNING,
                   "The chain file <<%s>> holds %s (classes %d to %d). Compile the grammar again.",
                   file.GetFilePath().c_str(), damage.c_str(), startClass, endClass);
    m_bDamageReported = 1;
    chains->clear();  // loaded as empty, so the damage is not read again
  }
  entry->m_pChains = std::move(chains);
  m_loadedSets.push_back(LoadedSet{startClass, endClass, transId});
  if (m_loadedSets.size() == static_cast<size_t>(kMaxChainWays))
    PrGetch("LoadedTransidSetNrMax=%d is getting too big (MAX=%d)", static_cast<int>(m_loadedSets.size()),
            kMaxChainWays);
  return entry;
}

bool CAtnDat::JoinChain(const ChainWay* previous, const CBiChain& chain, ChainWay& next) {
  const int32_t depth = previous ? previous->m_nStackDepth : 0;
  const int32_t pops = chain.GetPopCount(), pushes = chain.GetPushCount();
  const int32_t remain = depth - pops;
  if (remain < 0 || pops < 0 || pushes < 0) return false;
  for (int32_t i = 0; i < pops; ++i)
    if (previous->m_stack[static_cast<size_t>(remain + i)] != chain.Pop(i)) return false;
  const int32_t newDepth = remain + pushes;
  if (newDepth >= kProcCallLevelMax) {
    if (!m_bCallLevelReported) PrGetch("Err: PROC_CALL_LEVEL_MAX transgressed");
    m_bCallLevelReported = 1;
    if (newDepth > kWayStackCapacity) return false;
  }
  if (previous && remain > 0)
    std::copy_n(previous->m_stack.begin(), remain, next.m_stack.begin());
  for (int32_t j = 0; j < pushes; ++j) next.m_stack[static_cast<size_t>(remain + j)] = chain.Push(pushes - 1 - j);
  next.m_nStackDepth = newDepth;
  return true;
}

bool CWordLattice::ParseByBiChains(CAtnDat& grammar, std::unique_ptr<CParseForestDat>& result) {
  m_bStopped = 0;
  std::string why;
  if (!IsWellFormed(&why)) {
    PrMessageBox("Parse", MB_OK | MB_ICONWARNING, "The word lattice cannot be parsed: %s.", why.c_str());
    return false;
  }
  const std::string path = CompiledFile(grammar, ".bch");
  if (path.empty()) return false;
  if (!grammar.GetLookupTable()) {
    PrGetch("Can't open file <<%s>>. You must generate the bichain file (+lookup automatically) for the grammar.",
            grammar.m_strLookupFile.empty() ? path.c_str() : grammar.m_strLookupFile.c_str());
    return false;
  }
  CBinaryFile file;
  if (!OpenChainFile(file, path)) return false;

  auto forest = std::make_unique<CParseForestDat>();
  forest->m_pOwner = grammar.m_pOwner;
  forest->m_pGrammar = &grammar;
  const size_t maxParses = static_cast<size_t>(std::max(grammar.m_parseParams.m_nMaxParsesPerForest, 1));
  forest->m_completeMarks.assign(maxParses, 0);
  forest->m_complete.reserve(maxParses);
  forest->m_completeDepths.reserve(maxParses);
  grammar.m_bCallLevelReported = 0;
  grammar.m_bDamageReported = 0;

  std::stable_sort(m_arcs.begin(), m_arcs.end(), CompareLatticeArcsByStart);
  m_firstArc.assign(static_cast<size_t>(std::max(m_nPositionCount, 0)), -1);
  for (int32_t i = GetArcCount(); i-- > 0;) m_firstArc[static_cast<size_t>(m_arcs[static_cast<size_t>(i)].m_nFrom)] = i;
  if (m_nPositionCount > 0) m_firstArc.back() = -1;

  if (m_nPositionCount >= 2) ExtendChainWaysByRecursion(0, 0, grammar, file, -1, *forest);
  forest->SortParses();

  m_firstArc.clear();
  try {
    file.Close();
  } catch (const CFileException&) {
  }
  m_bStopped = 0;
  result = std::move(forest);
  return true;
}

void CWordLattice::ExtendChainWaysByRecursion(int32_t depth, int32_t pos, CAtnDat& g, CBinaryFile& file,
                                              int32_t previous, CParseForestDat& forest) {
  const int32_t last = m_nPositionCount - 1;
  const CBiChainLookupTable* table = g.GetLookupTable();
  if (!table) return;
  const size_t maxParses = forest.m_completeMarks.size();

  if (pos == last) {
    if (previous < 0) return;
    const CBiChain& wc = *forest.m_ways[static_cast<size_t>(previous)].m_pChain;
    TransIdEntry* entry = g.LoadTransIdSet(file, wc.m_nEndClass, kClassEnd, wc.m_nEndTransId);
    if (!entry || !entry->m_pChains) return;
    const std::shared_ptr<BiChainSet> group = entry->m_pChains;
    for (size_t c = group->size(); c-- > 0;) {
      const CBiChain& chain = (*group)[c];
      ChainWay n;
      if (!g.JoinChain(&forest.m_ways[static_cast<size_t>(previous)], chain, n)) continue;
      const ChainWay& w = forest.m_ways[static_cast<size_t>(previous)];
      n.m_nDepth = depth + 1;
      n.m_nPrevious = previous;
      n.m_pChain = std::shared_ptr<const CBiChain>(group, &chain);
      n.m_fProbability = chain.m_fProbability * w.m_fProbability;
      n.m_nArcFrom = n.m_nArcTo = pos;
      forest.m_ways.push_back(std::move(n));
      const int32_t index = forest.GetWayCount() - 1;
      const bool full = forest.GetWayCount() >= kMaxChainWays;
      if (full) PrGetch("Too many possibilities while parsing");
      if (forest.m_ways.back().m_nStackDepth == 0) {
        forest.m_complete.push_back(index);
        forest.m_completeDepths.push_back(depth + 2);
        if (forest.m_complete.size() >= maxParses) {
          m_bStopped = 1;
          return;
        }
      }
      if (full) {
        m_bStopped = 1;
        return;
      }
    }
    return;
  }

  const int32_t startClass =
      pos == 0 ? kClassBegin : forest.m_ways[static_cast<size_t>(previous)].m_pChain->m_nEndClass;
  if (startClass < 1 || startClass >= table->GetRowCount()) return;
  const int32_t first = pos >= 0 && pos < static_cast<int32_t>(m_firstArc.size()) ? m_firstArc[static_cast<size_t>(pos)] : -1;
  if (first < 0) return;
  for (int32_t a = first; a < GetArcCount() && m_arcs[static_cast<size_t>(a)].m_nFrom == pos; ++a) {
    const CLatticeArc& arc = m_arcs[static_cast<size_t>(a)];
    if (arc.m_nClass < 1 || arc.m_nClass >= table->GetRowCount()) continue;
    const BiChainLookupCell& cell = table->Cell(startClass, arc.m_nClass);
    if (cell.GetCount() == 0) continue;
    const int32_t transId = pos == 0 ? static_cast<int32_t>(cell.m_entries.front().m_nStartTransId)
                                     : forest.m_ways[static_cast<size_t>(previous)].m_pChain->m_nEndTransId;
    TransIdEntry* entry = g.LoadTransIdSet(file, startClass, arc.m_nClass, transId);
    if (!entry || !entry->m_pChains) continue;
    const std::shared_ptr<BiChainSet> group = entry->m_pChains;
    for (size_t c = group->size(); c-- > 0;) {
      const CBiChain& chain = (*group)[c];
      ChainWay n;
      if (!g.JoinChain(previous >= 0 ? &forest.m_ways[static_cast<size_t>(previous)] : nullptr, chain, n)) continue;
      n.m_nDepth = depth + 1;
      n.m_nPrevious = previous;
      n.m_pChain = std::shared_ptr<const CBiChain>(group, &chain);
      n.m_fProbability = arc.m_fProbability * chain.m_fProbability;
      if (pos != 0) n.m_fProbability *= forest.m_ways[static_cast<size_t>(previous)].m_fProbability;
      n.m_pEntry = arc.m_pEntry;
      n.m_nArcFrom = arc.m_nFrom;
      n.m_nArcTo = arc.m_nTo;
      forest.m_ways.push_back(std::move(n));
      if (forest.GetWayCount() >= kMaxChainWays) {
        PrMessageBox("Grammar design problem", MB_OK, "Too many possibilities while parsing %s. Parsing stopped.",
                     g.m_nKind == CAtnDat::kKindMorphological ? "a specific word" : "the sentence");
        m_bStopped = 1;
        return;
      }
      ExtendChainWaysByRecursion(depth + 1, arc.m_nTo, g, file, forest.GetWayCount() - 1, forest);
      if (m_bStopped) return;
    }
  }
}
