// (interface published)
// The analysis of a language's current sentence or word: its text, word
// chart and parsed chart, tokens and word cells, lattice, parse results and
// the parse-forest documents that show them.
//
// Ownership: the analysis owns its charts, cells, lattice and forests.  It
// never owns a forest document: it keeps weak references that a document
// clears when it closes (IParseForestDoc::DropAnalysisRefs), so a closed
// document is never reached through them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/LexiconDat.h"
#include "engine/ParseForestDat.h"
#include "engine/WordChart.h"

// What the analysis needs of a parse-forest document.
class IParseForestDoc {
 public:
  virtual ~IParseForestDoc() = default;
  // Empties the document's forest (its parse-tree documents are closed).
  virtual void DeleteForestContents() = 0;
  // Closes the document; it may end during the call.
  virtual void CloseForestDoc() = 0;

  // A reference that reads as null once the document has closed.
  std::weak_ptr<IParseForestDoc> GetAnalysisRef() {
    if (!m_anchor) m_anchor = std::shared_ptr<IParseForestDoc>(this, [](IParseForestDoc*) {});
    return m_anchor;
  }

 protected:
  // To be called by the document when it closes or ends.
  void DropAnalysisRefs() { m_anchor.reset(); }

 private:
  std::shared_ptr<IParseForestDoc> m_anchor;  // owns nothing
};

class CSentenceAnalysis {
 public:
  CSentenceAnalysis() = default;
  // Ordered teardown under the lock: text, charts, tokens, word cells; the
  // last forest document empties its contents; forest and lattice; each
  // token document closes (last first) and each token forest is released.
  ~CSentenceAnalysis();
  CSentenceAnalysis(const CSentenceAnalysis&) = delete;
  CSentenceAnalysis& operator=(const CSentenceAnalysis&) = delete;

  int32_t GetTokenCount() const { return static_cast<int32_t>(m_tokenDocs.size()); }
  // Sizes both token arrays (documents empty, forests null).
  void SetTokenCount(int32_t n);
  // The document of the last sentence parse, null when none is open.
  IParseForestDoc* GetLastForestDoc() const { return m_lastForestDoc.lock().get(); }
  void SetLastForestDoc(IParseForestDoc* doc) {
    m_lastForestDoc = doc ? doc->GetAnalysisRef() : std::weak_ptr<IParseForestDoc>();
  }

  std::string m_strText;
  std::unique_ptr<CWordChart> m_pWordChart;
  std::unique_ptr<CWordChart> m_pParsedChart;
  int32_t m_nWordCount = 0;
  std::vector<std::string> m_tokens;
  std::vector<WordAnalysisCell> m_wordCells;
  std::unique_ptr<CWordLattice> m_pLattice;
  std::weak_ptr<IParseForestDoc> m_lastForestDoc;
  std::vector<std::weak_ptr<IParseForestDoc>> m_tokenDocs;
  std::unique_ptr<CParseForestDat> m_pForest;
  std::vector<std::unique_ptr<CParseForestDat>> m_tokenForests;
  uint8_t m_bReady = 0;
  // Tells a record from an earlier one that had its memory.
  const uint64_t m_nSerial = NextSerial();

 private:
  static uint64_t NextSerial();
  std::recursive_mutex m_lock;  // taken only by the teardown
};
