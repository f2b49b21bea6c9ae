// One language of the workspace: its five component documents (morphological
// and syntactic grammar, word, morpheme and multiword lexicon), its test
// text with the corpus statistics, and the ".lng" file that embeds the
// components' own records.
//
// Ownership: components made through their templates belong to the
// templates' lists; without a template the language owns them.  The
// language closes every component before it goes.  The CLanguageDat slots
// stay null: the documents are the components.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/LanguageDat.h"
#include "grammar/GrammarPeers.h"
#include "grammar/HieraDocument.h"
#include "lexicon/LexiconDoc.h"
#include "shell/DocumentLock.h"

class CCorpStatDoc;
class CDocTemplate;
class CMorphGramDoc;
class CSynGramDoc;
class CToParseDocument;

class CLanguageDoc : public CHieraDocument, public CLanguageDat, public IGrammarLanguage, public CLexiconLanguage {
  SX_DECLARE_SERIAL(CLanguageDoc)
 public:
  static constexpr uint32_t kSchema = 0x80000100u;

  CLanguageDoc();
  ~CLanguageDoc() override;

  // A loaded language closes its components and corpus documents; one that
  // is not loaded only forgets them.  The analysis record goes.
  void DeleteContents() override;
  // Five new components, each with a frame, the language's short name and
  // the language as parent; the phrase-to-class map.  True.
  bool OnNewDocument() override;
  // Reads the file, takes its short name, opens the test text, attaches
  // the components (reading side files only for those the file lacks),
  // builds the map, empties the undo ring, remembers "LastOpenedLanguage".
  bool OnOpenDocument(const std::string& path) override;
  // Writes the language file; the components it holds are saved with it.
  // Never over a file that another running copy edits (m_fileLock).
  // Saved under a name it is remembered as "LastOpenedLanguage", as when
  // it is opened, and the file's lock is held from then on (a new name
  // takes the lock from the old one).
  bool OnSaveDocument(const std::string& path) override;
  // No to the save question: the workspace hears of it (its rescue copies
  // of the language are not offered again).
  void OnChangesDiscarded() override;
  // A copy (a rescue save, Save a Copy As): the language, its components
  // and the workspace keep their marks.
  bool WriteCopy(const std::string& path) override;
  void OnCloseDocument() override;
  // File > Save: a language of the workspace goes to its slot's file, as
  // the workspace tree's Save does; any other the framework's way.
  void OnFileSave() override;
  // The workspace hears of every new title (the grammar label shows it).
  void SetTitle(const std::string& title) override;
  // A new path keeps the language's own title (its name and marks).
  void SetPathName(const std::string& path, bool addToMRU = true) override;
  // Opened read-only: another running copy edits the file.
  bool IsReadOnlyCopy() const override { return m_fileLock.IsReadOnly(); }
  // Its components say what it says (read-only).
  void UpdateChildTitles() override;
  // The language file: class record, presence flags, the present
  // components' records (mgm, sgm, slx, mlx, mwl), the corpus path:
  // relative to the file's folder where the text lies beside the file, and
  // resolved against it on loading (m_strCorpusPath holds it resolved).
  void Serialize(CArchive& ar) override;

  // New document, short name, frame with shown and updated views.  True.
  bool OpenComponent(CDocTemplate* tmpl, CHieraDocument* doc, const std::string& shortName);
  // Phrase-to-class map: morphological phrase "XW" to syntactic class "X".
  bool BuildPhraseClassMap();

  // IGrammarLanguage.
  CHieraDocument& LanguageDocument() override { return *this; }
  CAtnDoc* GetGrammarDoc(int kind) override;
  void SetGrammarDoc(int kind, CAtnDoc* doc) override;
  IGrammarLexicon* GetPairedLexicon(int grammarKind) override;
  CSentenceAnalysis* GetSentenceAnalysis() override { return m_pSentenceAnalysis.get(); }
  void DropSentenceAnalysis() override;
  // CLexiconLanguage.
  void ForgetLexiconDoc(CLexiconDoc* doc, int32_t kind) override;

  // ---- the sentence road (LanguageDocSentence.cpp) ----
  // Sorts the lexicons, prepares both grammars for parsing, rebuilds the
  // multiword references and starts a new analysis record with an empty
  // chart.  False when a grammar could not be prepared (the rest is done;
  // after the syntactic grammar the morphological one is not prepared).
  bool PrepareForSentence();
  // A word lexicon to look words up in: one read, or filled by hand.
  bool HasWordLexicon() const;
  // Stores the text in the record, tokenises and looks it up, parses it;
  // the forest records the analysis.  True when both steps succeed.
  bool ParseSentence(const std::string& text);
  // Tokens, readings and chart of `text` in the record (readings of the
  // reserved classes dropped, unknown words offered to the lexicons, the
  // lookup begun again after an addition); `chart` gets the record's chart
  // (not owned).  False without a word lexicon.
  bool TokeniseAndLookUp(const std::string& text, CWordChart** chart);
  // Parses the chart with the syntactic grammar; the readings complete
  // parses use are marked in this language's record; the forest is shown
  // and handed out (null without parses), with its first tree while
  // "Auto Show Sentence Parse" is on.  False without a syntactic grammar.
  bool RunSentenceParse(CWordChart& chart, class CParseForestDoc** forest);
  // After a sentence's parse: when it has no full parse, names its words
  // without any reading, where no question offered to add them (both add
  // options off); with the parse notices every time, without them once a
  // word while it has no reading.
  void NoticeWordsWithoutReading(const CWordChart& chart, bool parsed);
  // The readings of one word: from the word lexicon, else from its
  // morphological parses (segmentation, lattice, morphological grammar).
  // With `forest` the parses become a forest document handed out there
  // (null for none); `showTree` opens its first tree.  True when `cell`
  // holds a reading.
  bool AnalyseWord(const std::string& word, bool showTree, class CParseForestDoc** forest, WordAnalysisCell& cell);

  // Whether a component is written into the language file: it exists and
  // holds content (content-valid, or any entry, phrase or own class).
  static bool HoldsContent(const CHieraDocument* doc);

  CMorphGramDoc* m_pMorphGramDoc = nullptr;
  CSynGramDoc* m_pSynGramDoc = nullptr;
  CSynLexDoc* m_pSynLexDoc = nullptr;
  CMorphLexDoc* m_pMorphLexDoc = nullptr;
  CMultiwordLexDoc* m_pMultiwordLexDoc = nullptr;
  std::unique_ptr<CSentenceAnalysis> m_pSentenceAnalysis;
  std::string m_strCorpusPath;
  CToParseDocument* m_pCorpusTextDoc = nullptr;
  CCorpStatDoc* m_pCorpStatDoc = nullptr;
  // The lock of the language's file while it is loaded: taken by the
  // workspace before it loads the file or by the first save, released when
  // the language closes.
  CDocumentLock m_fileLock;
  // The unknown tokens offered for adding since the last preparation.
  std::set<std::string> m_offeredTokens;
  // The tokens named as without a reading while the parse notices were
  // off; a token leaves the set once it has a reading.
  std::set<std::string> m_unreadTokensTold;
  // Presence flags of the file last read (all five for a file below 256
  // but the multiword lexicon).
  int32_t m_nLoadedPresence = 0;

 private:
  template <class Doc>
  Doc* MakeComponent(CDocTemplate* tmpl);
  void CloseComponent(CHieraDocument* doc);
  void MakeAllComponents();
  // Drops the sentence record and lays the open texts of this language out
  // without it; `detach` also takes the language off them.
  void ResetTexts(bool detach);
  std::vector<std::unique_ptr<CHieraDocument>> m_ownedDocs;  // made without a template
 private:
  // Its grammars compile under the language's name (when it makes usable
  // file names), whatever context their files gave them, so that no two
  // languages of a working folder share compiled files: the name they keep
  // (and store) becomes that one.
  void GiveGrammarsContext();
  // The five components stored in the language file (null where missing).
  std::array<CHieraDocument*, 5> Components() const;
  bool m_bWritingCopy = false;
};
