// What the compiler reads of a grammar, in one place.
#pragma once

#include <cstdint>
#include <string>

#include "engine/AtnDat.h"

// Read-only view that forwards each call to the grammar and caches nothing, so later changes to
// the grammar show through. It keeps a reference without owning it: the grammar must outlive this
// object. Phrase, station and transition indices are passed on without a range check here.
class GrammarAccess {
 public:
  explicit GrammarAccess(const CAtnDat& g) : m_g(g) {}

  int32_t PhraseCount() const { return m_g.GetProcCount(); }
  int32_t ClassCount() const { return m_g.GetClassCount(); }
  int32_t PseudoCount() const { return m_g.GetPseudoProcCount(); }
  int32_t StationCount(int32_t p) const { return m_g.GetProc(p).GetStationCount(); }
  int32_t TransitionCount(int32_t p, int32_t s) const { return m_g.GetProc(p).GetStation(s).GetCount(); }
  // The result refers into the grammar's own data, so don't hold it across edits of that grammar.
  const AtnTransition& Transition(int32_t p, int32_t s, int32_t i) const {
    return m_g.GetProc(p).GetStation(s).GetTransition(i);
  }
  // `q` indexes m_pseudoPhrases, while the result is a phrase index of the grammar.
  int32_t PseudoPhrase(int32_t q) const { return m_g.m_pseudoPhrases[static_cast<size_t>(q)].m_entry.m_nProc; }
  int32_t PseudoEntryStation(int32_t q) const {
    return m_g.m_pseudoPhrases[static_cast<size_t>(q)].m_entry.m_nEntryStation;
  }
  const std::string& PhraseName(int32_t p) const { return m_g.GetProcName(p); }
  const std::string& ClassName(int32_t c) const { return m_g.GetClassName(c); }
  int32_t MaxStationsPerLink() const { return m_g.m_parseParams.m_nMaxStationsPerLink; }
  int32_t MaxLinksPerBiSwing() const { return m_g.m_parseParams.m_nMaxLinksPerBiSwing; }
  int32_t Kind() const { return m_g.m_nKind; }
  std::string ContextName() const { return m_g.GetContextName(); }
  // The change time as the lookup file stores it (32-bit seconds).
  int32_t ChangeTime() const { return static_cast<int32_t>(m_g.m_changeTime); }

 private:
  const CAtnDat& m_g;
};
