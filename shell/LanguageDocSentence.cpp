// The language's sentence road: preparing a sentence, tokenising it and
// looking its words up (with the morphological analysis of unknown words
// and the offer to add them to a lexicon), and parsing the chart.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/BiChainParse.h"
#include "engine/GramTreeNode.h"
#include "engine/SentenceAnalysis.h"
#include "engine/WordSegmentation.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/View.h"
#include "shell/AddEntryDialog.h"
#include "shell/LanguageDoc.h"
#include "shell/Tokeniser.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"

namespace {

// The parse mode bit of a sentence parse.
constexpr uint32_t kParseModeSentence = 0x20;

enum class AddResult { cancelled, failed, added };

// Offers `word` to `lexicon` through the Add Entry dialog; an accepted
// entry gets the origin of the corpus and is added.
AddResult AddThroughDialog(CLexiconDoc* lexicon, const std::string& word, const std::string& corpusPath) {
  if (!lexicon) return AddResult::cancelled;
  AddEntryDialogData data;
  data.m_nLexiconKind = lexicon->m_nKind;
  data.m_pClassList = lexicon->GetClassList();
  data.m_entry.m_strText = word;
  if (!RunAddEntryDialog(data)) return AddResult::cancelled;
  data.m_entry.m_origin.m_nIndex = lexicon->RegisterImportOrigin(corpusPath);
  if (!lexicon->AddEntry(data.m_entry)) return AddResult::failed;  // AddEntry has told why
  lexicon->UpdateAllViews(nullptr);
  return AddResult::added;
}

// Closes the word forests of the record's tokens (last first).
void CloseWordForests(CSentenceAnalysis& record) {
  for (size_t i = record.m_tokenDocs.size(); i-- > 0;) {
    if (i >= record.m_tokenDocs.size()) continue;
    std::weak_ptr<IParseForestDoc> ref = std::move(record.m_tokenDocs[i]);
    record.m_tokenDocs[i].reset();
    if (auto doc = ref.lock()) doc->CloseForestDoc();
  }
}

void CloseForest(CParseForestDoc*& forest) {
  if (forest) std::exchange(forest, nullptr)->OnCloseDocument();
}

// A lexicon counts as loaded when it was read (its content-valid byte) or
// holds entries (one filled by hand).
bool IsLexiconLoaded(const CLexiconDoc* lexicon) {
  return lexicon && (lexicon->m_bContentValid || lexicon->GetEntryCount() > 0);
}

// Drops the readings of reserved classes, with the notice for each.
void DropReservedReadings(WordAnalysisCell& cell) {
  std::vector<CLexAlternative> kept;
  kept.reserve(cell.m_alternatives.size());
  for (CLexAlternative& alt : cell.m_alternatives) {
    if (alt.m_nClass < kFirstUserClass) FlashMessage(2000, "A Lexicon contains invalid Terms!!! Correct this!!!");
    else kept.push_back(std::move(alt));
  }
  cell.m_alternatives = std::move(kept);
}

// Chart position `pos` from a word-lexicon entry, without the readings of
// reserved classes.
void SetFoundWord(CWordChart& chart, int32_t pos, const CLexEntry& entry, int32_t index) {
  chart.SetWord(pos, entry, index);
  CChartCells& cells = chart.Position(pos).m_cells;
  cells.erase(std::remove_if(cells.begin(), cells.end(),
                             [](const CChartCell& c) {
                               return c.GetAlternative() && c.GetAlternative()->m_nClass < kFirstUserClass;
                             }),
              cells.end());
  if (cells.empty()) {
    cells.emplace_back().SetOwnText(entry.m_strText);
  }
}

// The phrase a word's parse stands for: the first phrase below the root,
// else the root's own.
int32_t TopPhraseOf(const GramTreeNode& root) {
  for (int32_t c = 0; c < root.GetChildCount(); ++c)
    if (root.GetChild(c)->GetChildCount() > 0) return root.GetChild(c)->m_nSymbol;
  return root.m_nSymbol;
}

// "(word)" and the names of the first tree's nodes, the last first, each
// followed by "-".
std::string WordTreeTitle(const std::string& word, const GramTreeNode* root, const CAtnDat& grammar) {
  std::string title = "(" + word + ")";
  std::vector<const GramTreeNode*> nodes;
  std::vector<const GramTreeNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const GramTreeNode* node = stack.back();
    stack.pop_back();
    nodes.push_back(node);
    for (int32_t c = node->GetChildCount(); c-- > 0;) stack.push_back(node->GetChild(c));
  }
  for (size_t i = nodes.size(); i-- > 0;) {
    const GramTreeNode& node = *nodes[i];
    const int32_t symbol = node.m_nSymbol;
    const bool phrase = node.GetChildCount() > 0 || node.m_nPosition < 0;
    if (phrase && symbol >= 0 && symbol < grammar.GetProcCount()) title += grammar.GetProcName(symbol);
    else if (!phrase && symbol >= 0 && symbol < grammar.GetClassCount()) title += grammar.GetClassName(symbol);
    title += "-";
  }
  return title;
}

// Sorts a lexicon for the lookups.  It is marked only when its entries
// change places: entries already in order (none, one, or sorted before)
// stay as they are, and the sorted flag only says so.
void SortForLookup(CLexiconDoc* lexicon) {
  if (!lexicon || lexicon->m_bSorted) return;
  if (lexicon->CheckSorted()) lexicon->CLexiconDat::SortEntries();
  else lexicon->SortEntries();
}

}  // namespace

bool CLanguageDoc::PrepareForSentence() {
  SortForLookup(m_pMorphLexDoc);
  SortForLookup(m_pSynLexDoc);
  bool ready = true;
  if (m_pSynGramDoc && HoldsContent(m_pSynGramDoc) && !m_pSynGramDoc->PrepareForParsing()) ready = false;
  // A syntactic grammar that could not be made ready parses nothing: the
  // morphological one is left as it is, and so are the progress bars that
  // the stop emptied.
  if (ready && m_pMorphGramDoc && HoldsContent(m_pMorphGramDoc) && !m_pMorphGramDoc->PrepareForParsing())
    ready = false;
  if (m_pMultiwordLexDoc) m_pMultiwordLexDoc->BuildMultiwordReferences(m_pMorphLexDoc, m_pSynLexDoc);
  // The record goes, and with it what every text of the language showed of
  // it: only the text that asks for the new analysis shows that one.
  ResetTexts(false);
  m_pSentenceAnalysis = std::make_unique<CSentenceAnalysis>();
  m_pSentenceAnalysis->m_pWordChart = std::make_unique<CWordChart>(0);
  m_offeredTokens.clear();
  return ready;
}

bool CLanguageDoc::HasWordLexicon() const { return IsLexiconLoaded(m_pSynLexDoc); }

bool CLanguageDoc::ParseSentence(const std::string& text) {
  if (!m_pSentenceAnalysis) m_pSentenceAnalysis = std::make_unique<CSentenceAnalysis>();
  m_pSentenceAnalysis->m_strText = text;
  CWordChart* chart = nullptr;
  if (!TokeniseAndLookUp(text, &chart) || !chart) return false;
  CParseForestDoc* forest = nullptr;
  if (!RunSentenceParse(*chart, &forest)) return false;
  if (forest && m_pSentenceAnalysis) forest->m_pSentenceAnalysis = m_pSentenceAnalysis.get();
  return true;
}

bool CLanguageDoc::TokeniseAndLookUp(const std::string& text, CWordChart** chartOut) {
  if (chartOut) *chartOut = nullptr;
  if (!HasWordLexicon()) {
    PrMessageBox("Error", MB_OK | MB_ICONERROR, "Lexicon not yet loaded.");
    return false;
  }
  if (!m_pSentenceAnalysis) m_pSentenceAnalysis = std::make_unique<CSentenceAnalysis>();
  CSentenceAnalysis* record = m_pSentenceAnalysis.get();
  // The record must outlive the lookup: a grammar change or another
  // analysis that a notice let in replaces it.
  const uint64_t serial = record->m_nSerial;
  auto alive = [&] { return m_pSentenceAnalysis.get() == record && record->m_nSerial == serial; };
  record->m_bReady = 0;
  record->m_tokens = TokeniseSentence(text);
  const int32_t n = static_cast<int32_t>(record->m_tokens.size());
  record->m_nWordCount = n;
  bool morphemeAdded = false;
  for (bool restart = true; restart;) {
    restart = false;
    CloseWordForests(*record);
    record->m_pWordChart = std::make_unique<CWordChart>(n, true);
    record->m_pParsedChart.reset();
    record->m_wordCells.assign(static_cast<size_t>(n), WordAnalysisCell());
    record->SetTokenCount(n);
    for (int32_t i = 0; i < n && !restart; ++i) {
      // The analysis goes into a cell of its own: a notice it shows may
      // let another analysis replace the record.
      std::string token = record->m_tokens[static_cast<size_t>(i)];
      WordAnalysisCell analysed;
      CParseForestDoc* forest = nullptr;
      AnalyseWord(token, false, &forest, analysed);
      if (!alive()) {
        CloseForest(forest);
        return false;
      }
      if (i == 0 && analysed.GetCount() == 0 && token[0] >= 'A' && token[0] <= 'Z') {
        CloseForest(forest);
        token[0] = static_cast<char>(token[0] - 'A' + 'a');
        analysed = WordAnalysisCell();
        AnalyseWord(token, false, &forest, analysed);
        if (!alive()) {
          CloseForest(forest);
          return false;
        }
        record->m_tokens[0] = token;
      }
      WordAnalysisCell& cell = record->m_wordCells[static_cast<size_t>(i)];
      cell = std::move(analysed);
      if (forest) record->m_tokenDocs[static_cast<size_t>(i)] = forest->GetAnalysisRef();
      DropReservedReadings(cell);
      CWordChart& chart = *record->m_pWordChart;
      if (cell.m_bFound && m_pSynLexDoc->IsEntryIndex(cell.m_nEntry))
        SetFoundWord(chart, i + 1, m_pSynLexDoc->GetEntry(cell.m_nEntry), cell.m_nEntry);
      else
        chart.SetReadings(i + 1, token, cell.m_alternatives);

      const bool unknown = !cell.m_bFound && cell.GetCount() == 0;
      if (!unknown || !(theApp.m_bAddUnknownWords || theApp.m_bAddUnknownMorphemes)) continue;
      // What the user added may still not explain the token: it is not
      // offered again before the next preparation.
      if (!m_offeredTokens.insert(token).second) continue;
      const std::string word = token;
      if (PrYesNo("Couldn't lookup or analyse <%s>. Add something to a lexicon (syn or morph)?", word.c_str()) != 'y')
        continue;
      AddResult result = AddResult::cancelled;
      if (theApp.m_bAddUnknownWords && !morphemeAdded) {
        if (PrYesNo("<%s> as a complete word?", word.c_str()) == 'y') {
          result = AddThroughDialog(m_pSynLexDoc, word, m_strCorpusPath);
          if (result == AddResult::added && theApp.m_bAddUnknownMorphemes &&
              PrYesNo("Add <%s> (or a piece of it) as a morpheme as well?", word.c_str()) == 'y')
            AddThroughDialog(m_pMorphLexDoc, word, m_strCorpusPath);
        }
      } else if (theApp.m_bAddUnknownMorphemes) {
        result = AddThroughDialog(m_pMorphLexDoc, word, m_strCorpusPath);
        if (result == AddResult::added) morphemeAdded = true;
      }
      if (!alive()) return false;
      if (result == AddResult::added) {
        // Adding re-sorted a lexicon: the multiword references follow.
        if (m_pMultiwordLexDoc) m_pMultiwordLexDoc->BuildMultiwordReferences(m_pMorphLexDoc, m_pSynLexDoc);
        restart = true;
      }
    }
  }
  if (chartOut) *chartOut = record->m_pWordChart.get();
  record->m_bReady = 1;
  UpdateAllViews(nullptr);
  return true;
}

bool CLanguageDoc::AnalyseWord(const std::string& word, bool showTree, CParseForestDoc** forestOut,
                               WordAnalysisCell& cell) {
  if (forestOut) *forestOut = nullptr;
  auto finish = [&] {
    if (theApp.m_pParseFocusView) theApp.m_pParseFocusView->SetFocus();
    return cell.GetCount() > 0;
  };
  if (m_pSynLexDoc && m_pSynLexDoc->LookupWord(word, cell)) return finish();
  if (!m_pMorphLexDoc) {
    FlashMessage(2000, "Error: The Language lacks a morphological lexicon");
    return false;
  }
  if (!IsLexiconLoaded(m_pMorphLexDoc)) {
    FlashMessage(2000, "Error: The Morphological Lexicon isn't valid");
    return false;
  }
  if (!m_pMorphGramDoc || !HoldsContent(m_pMorphGramDoc)) {
    FlashMessage(2000, "Error: The Language lacks a morphological grammar");
    return false;
  }
  // The segmentation searches the morphemes by halving.
  SortForLookup(m_pMorphLexDoc);
  CWordSegmentation segmentation;
  if (!segmentation.Segment(word, m_pMorphLexDoc))
    PrMessageBox("Difficulty while analysing a Word", MB_OK | MB_ICONWARNING,
                 "Too many morphemes found within <%s>. This probably is because the MorphLex contains too many short "
                 "morphemes.",
                 word.c_str());
  CWordLattice lattice;
  segmentation.BuildLattice(lattice);
  if (!segmentation.m_bReachedEnd || !forestOut) return finish();

  CMorphGramDoc& grammar = *m_pMorphGramDoc;
  // Phrases and classes may have changed since the last word: the map
  // is read right after the parse.
  BuildPhraseClassMap();
  std::unique_ptr<CParseForestDat> result;
  lattice.ParseByBiChains(grammar.Dat(), result);
  CParseForestDoc* forest = nullptr;
  if (result) {
    CDocTemplate* tmpl = theApp.m_pParseForestTemplate;
    CDocument* made = tmpl ? tmpl->CreateNewDocument() : nullptr;
    forest = dynamic_cast<CParseForestDoc*>(made);
    if (made && !forest) std::unique_ptr<CDocument> drop = tmpl->RemoveDocument(made);
    if (forest) forest->TakeOverParseResults(this, *result, &grammar);
    result.reset();
  }
  *forestOut = forest;
  const int32_t parses = forest ? forest->GetCompleteCount() : 0;
  if (theApp.m_bAllowParsingFlashRemarks) {
    if (parses > 1) FlashMessage(400, "%d Full WordParses for < %s >.", parses, word.c_str());
    else if (parses == 0) FlashMessage(800, "No Full WordParses for < %s >.", word.c_str());
  }
  if (parses == 0) grammar.NoticeChainsLeftOut(lattice, theApp.m_bAllowParsingFlashRemarks);
  if (parses == 0) return finish();
  grammar.ResetParseTreeShown(static_cast<size_t>(parses));
  grammar.BuildGramTrees(&lattice, forest->m_forestDat);
  CParseForestDat& dat = forest->m_forestDat;
  if (showTree && dat.GetCompleteCount() > 0) {
    const GramTreeNode* first = dat.m_trees.empty() ? nullptr : dat.m_trees.front().get();
    grammar.ShowParseTree(forest, WordTreeTitle(word, first, grammar), 0);
  }
  int32_t badPhrase = -1;
  if (ComputeWordClassDistribution(*this, dat, dat.m_pProbabilities, &badPhrase)) {
    for (int32_t i = dat.GetCompleteCount(); i-- > 0;) {
      const GramTreeNode* tree = static_cast<size_t>(i) < dat.m_trees.size() ? dat.m_trees[static_cast<size_t>(i)].get() : nullptr;
      if (!tree) continue;
      const int32_t cls = GetWordClassOfPhrase(TopPhraseOf(*tree));
      if (cls < kFirstUserClass) continue;
      CLexAlternative reading(cls);
      reading.m_fProbability = dat.GetCompleteWay(i).m_fProbability;
      AddOrAccumulateAlternative(cell, reading);
    }
  } else {
    const std::string name =
        badPhrase >= 0 && badPhrase < grammar.GetProcCount() ? grammar.GetProcName(badPhrase) : std::string();
    if (!name.empty() && name.back() == 'W')
      PrMessageBox("Error", MB_OK | MB_ICONERROR,
                   "Morphological Phrase %s has no corresponding syntactical Wordclass yet. (example M: AaaW Phrase => "
                   "S: Aaa Class)",
                   name.c_str());
    else
      PrMessageBox("Error", MB_OK | MB_ICONERROR,
                   "All transitions in W should be labelled with Phrases ending on ...W, but %s isn't !", name.c_str());
  }
  return finish();
}

void CLanguageDoc::NoticeWordsWithoutReading(const CWordChart& chart, bool parsed) {
  // A few named one by one; each notice holds the UI up.
  constexpr int kNamedAtMost = 3;
  constexpr size_t kShownTokenBytes = 60;
  const bool notices = theApp.m_bAllowParsingFlashRemarks;
  const bool asked = theApp.m_bAddUnknownWords || theApp.m_bAddUnknownMorphemes;
  std::vector<std::string> texts;
  const int32_t words = chart.GetWordCount();
  for (int32_t i = 1; i <= words; ++i) {
    const CChartPosition& p = chart.Position(i);
    const auto read = std::find_if(p.m_cells.begin(), p.m_cells.end(),
                                   [](const CChartCell& c) { return c.HasAlternative(); });
    const CChartCell* cell = p.m_cells.empty() ? nullptr : &p.m_cells[0];
    const std::string token = cell && cell->GetText() ? *cell->GetText() : p.m_pEntry ? p.m_pEntry->m_strText : "";
    if (read != p.m_cells.end()) {
      m_unreadTokensTold.erase(token);
      continue;
    }
    if (parsed || asked || (!notices && !m_unreadTokensTold.insert(token).second)) continue;
    std::string shown = token;
    CutText(shown, kShownTokenBytes);
    if (shown.size() < token.size()) shown += "...";
    if (p.m_nWordEntry >= 0)
      texts.push_back(FormatMessageTextF(
          "<%s> has no reading: its entry in the word lexicon gives it no class the grammar can read.", shown.c_str()));
    else if (token.size() == 1 && IsTokenSeparator(static_cast<unsigned char>(token[0])))
      texts.push_back(FormatMessageTextF(
          "<%s> has no reading: a separator is a token of its own and needs an entry in the word lexicon%s.",
          shown.c_str(), i == words ? ", or the sentence another end, such as \".\"" : ""));
    else
      texts.push_back(FormatMessageTextF("<%s> has no reading: no lexicon holds it and the morphological analysis "
                                         "finds none. Add it to a lexicon to parse the sentence.",
                                         shown.c_str()));
  }
  const size_t named = std::min(texts.size(), static_cast<size_t>(kNamedAtMost));
  for (size_t k = 0; k < named; ++k) FlashMessage(2000, "%s", texts[k].c_str());
  if (texts.size() > named)
    FlashMessage(2000, "%d more tokens of the sentence have no reading either.", static_cast<int>(texts.size() - named));
}

bool CLanguageDoc::RunSentenceParse(CWordChart& chart, CParseForestDoc** forestOut) {
  if (forestOut) *forestOut = nullptr;
  if (!m_pSynGramDoc) return false;
  theApp.m_nParseFlags |= kParseFlagRejectFailing;
  theApp.m_nParseMode |= kParseModeSentence;
  if (!m_pSentenceAnalysis) m_pSentenceAnalysis = std::make_unique<CSentenceAnalysis>();
  CSentenceAnalysis* record = m_pSentenceAnalysis.get();
  const uint64_t serial = record->m_nSerial;
  if (IParseForestDoc* old = record->GetLastForestDoc()) {
    record->SetLastForestDoc(nullptr);
    old->DeleteForestContents();
    old->CloseForestDoc();
  }
  // The lattice is the parse's own while it runs: a notice of the parse
  // may let another analysis replace the record.
  std::unique_ptr<CWordLattice> lattice;
  chart.BuildLattice(static_cast<const CMultiwordLexDat*>(m_pMultiwordLexDoc), lattice);
  if (!lattice) return false;
  CParseForestDoc* forest = nullptr;
  // The first tree opens by itself by the option; the others from the forest.
  m_pSynGramDoc->ParseSentence(*lattice, &forest, theApp.m_bAutoShowSentenceParse);
  if (m_pSentenceAnalysis.get() != record || record->m_nSerial != serial) {
    CloseForest(forest);
    return false;
  }
  NoticeWordsWithoutReading(chart, forest && forest->GetCompleteCount() > 0);
  record->m_pLattice = std::move(lattice);
  record->SetLastForestDoc(forest);
  // The marks go to the record of the language that parsed.
  auto marked = std::make_unique<CWordChart>();
  m_pSynGramDoc->CopyParsedChart(chart, forest ? &forest->m_forestDat : nullptr, *marked);
  record->m_pParsedChart = std::move(marked);
  if (forest) m_pSynGramDoc->ShowParseForest(forest);
  if (forestOut) *forestOut = forest;
  return true;
}
