/*
 * Sizes the per-token arrays, hands out record serials and tears an analysis down in a fixed
 * order. Documents are reached only through weak references, which are locked just before each
 * call, so one that has closed is skipped.
 */
#include "engine/SentenceAnalysis.h"

#include <atomic>

void CSentenceAnalysis::SetTokenCount(int32_t n) {
  const size_t size = n > 0 ? static_cast<size_t>(n) : 0;
  m_tokenDocs.assign(size, std::weak_ptr<IParseForestDoc>());
  m_tokenForests.clear();
  m_tokenForests.resize(size);
}

uint64_t CSentenceAnalysis::NextSerial() {
  static std::atomic<uint64_t> s_next{0};
  return ++s_next;
}

CSentenceAnalysis::~CSentenceAnalysis() {
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_strText.clear();
    m_pWordChart.reset();
    m_pParsedChart.reset();
    m_tokens.clear();
    m_wordCells.clear();
    m_nWordCount = 0;
    if (auto doc = m_lastForestDoc.lock()) doc->DeleteForestContents();
    m_lastForestDoc.reset();
    m_pForest.reset();
    m_pLattice.reset();
    // A close may shrink the arrays; the walk goes on from the new last one.
    for (size_t i = m_tokenDocs.size(); i-- > 0;) {
      // If closing slot 4 of 5 leaves two slots, the next i is 3 and is pulled back to 1.
      if (i >= m_tokenDocs.size()) {
        if (m_tokenDocs.empty()) break;
        i = m_tokenDocs.size() - 1;
      }
      // The slot is emptied before the close, because the document may end, or change this array,
      // during the call.
      std::weak_ptr<IParseForestDoc> ref = m_tokenDocs[i];
      m_tokenDocs[i].reset();
      if (auto doc = ref.lock()) doc->CloseForestDoc();
    }
    m_tokenDocs.clear();
    for (size_t i = m_tokenForests.size(); i-- > 0;) m_tokenForests[i].reset();
    m_tokenForests.clear();
  }
  m_bReady = 0;
}
