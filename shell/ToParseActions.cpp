#include "shell/ToParseActions.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/SentenceAnalysis.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/View.h"
#include "shell/CorpStatDoc.h"
#include "shell/LanguageDoc.h"
#include "shell/ToParseDocument.h"
#include "shell/app/WorkbenchApp.h"
#include "platform/core/UiBackend.h"
#include "util/Messages.h"

namespace {

// Whether `language` is still open: the current language or a document of
// the framework.  Without a framework (no windows) the pointer is trusted.
bool IsOpenLanguage(const CLanguageDoc* language) {
  if (!language) return false;
  if (language == theApp.m_pCurrentLanguage) return true;
  CDocManager* manager = theApp.GetDocManager();
  if (!manager) return true;
  for (CDocument* doc : manager->GetDocuments())
    if (doc == language) return true;
  return false;
}

}  // namespace

CLanguageDoc* AttachedLanguage(CToParseDocument& doc) {
  if (doc.m_pLanguage && !IsOpenLanguage(doc.m_pLanguage)) doc.m_pLanguage = nullptr;
  return doc.m_pLanguage;
}

CLanguageDoc* AttachCurrentLanguage(CToParseDocument& doc) {
  if (CLanguageDoc* language = AttachedLanguage(doc)) return language;
  if (!theApp.m_pCurrentLanguage) theApp.PromptAndOpen(theApp.m_pLanguageTemplate);
  doc.m_pLanguage = theApp.m_pCurrentLanguage;
  return doc.m_pLanguage;
}

namespace {

// A selection that came while its language was analysing another
// sentence (a notice's event loop lets key presses and clicks in).
struct WaitingSelection {
  CToParseDocument* doc = nullptr;
  int index = -1;
  CView* view = nullptr;
};

// The languages whose sentence analysis runs, each with the latest
// selection that waits for it.
struct RunningAnalysis {
  CLanguageDoc* language;
  WaitingSelection waiting;
};
std::vector<RunningAnalysis> s_running;

RunningAnalysis* RunningFor(const CLanguageDoc* language) {
  for (RunningAnalysis& run : s_running)
    if (run.language == language) return &run;
  return nullptr;
}

// Makes sentence `index` current and analyses it by the options.
void AnalyseSelected(CToParseDocument& doc, CLanguageDoc& language, int index, CView* view) {
  doc.m_nCurrentSentence = index;
  if (!theApp.m_bAutoWordAnalysis && !theApp.m_bAutoSentenceAnalysis) return;
  // A grammar that could not be made ready has told why; there is
  // nothing to parse with.
  if (!language.PrepareForSentence()) return;
  const CSentenceAnalysis* record = language.m_pSentenceAnalysis.get();
  const uint64_t serial = record ? record->m_nSerial : 0;
  // Another analysis (a word's, another text's) that took the record over
  // while this one showed a notice leaves this one void.
  auto superseded = [&] {
    return !record || language.m_pSentenceAnalysis.get() != record || record->m_nSerial != serial;
  };
  const std::string sentence = doc.m_strSentences[static_cast<size_t>(index)];
  bool ok = false;
  if (theApp.m_bAutoSentenceAnalysis) {
    theApp.m_pParseFocusView = view;
    ok = language.ParseSentence(sentence);
  }
  if (superseded()) return;
  // Without a word lexicon the first attempt has said so: one box, not a
  // second lookup's and a general one after it.
  const bool lexicon = language.HasWordLexicon();
  if (!ok && (lexicon || !theApp.m_bAutoSentenceAnalysis)) {
    language.m_pSentenceAnalysis->m_strText = sentence;
    CWordChart* chart = nullptr;
    ok = language.TokeniseAndLookUp(sentence, &chart);
    if (superseded()) return;
  }
  if (ok) doc.m_bAnalysed = 1;
  else if (lexicon) PrMessageBox("Error", MB_OK | MB_ICONERROR, "Couldn't analyse words in sentence.");
}

}  // namespace

bool SelectTextSentence(CToParseDocument& doc, int index, CView* view) {
  if (index < 0 || index >= doc.m_nSentences) return false;
  CLanguageDoc* language = AttachCurrentLanguage(doc);
  if (!language) {
    FlashMessage(1000, "No Language attached.");
    return false;
  }
  if (RunningAnalysis* run = RunningFor(language)) {
    // Handled when the running analysis ends.
    run->waiting = {&doc, index, view};
    return true;
  }
  s_running.push_back({language, {}});
  for (WaitingSelection next{&doc, index, view}; next.doc;) {
    AnalyseSelected(*next.doc, *language, next.index, next.view);
    RunningAnalysis* run = RunningFor(language);
    next = run ? std::exchange(run->waiting, WaitingSelection{}) : WaitingSelection{};
    // A text may have been cut or given another language meanwhile, and
    // the view that asked may have gone.
    if (next.doc && (next.index >= next.doc->m_nSentences || AttachedLanguage(*next.doc) != language))
      next = WaitingSelection{};
    if (next.doc && next.view && std::ranges::find(next.doc->GetViews(), next.view) == next.doc->GetViews().end())
      next.view = nullptr;
  }
  std::erase_if(s_running, [language](const RunningAnalysis& run) { return run.language == language; });
  return true;
}

int SentenceKeysMoveFrom(const CToParseDocument& doc) {
  for (const RunningAnalysis& run : s_running)
    if (run.waiting.doc == &doc) return run.waiting.index;
  return doc.m_nCurrentSentence;
}

void ForgetWaitingSelections(const CToParseDocument& doc) {
  for (RunningAnalysis& run : s_running)
    if (run.waiting.doc == &doc) run.waiting = WaitingSelection{};
}

const CSentenceAnalysis* CurrentSentenceAnalysis(CToParseDocument& doc) {
  if (!doc.m_bAnalysed || doc.m_nCurrentSentence < 0 || doc.m_nCurrentSentence >= doc.m_nSentences) return nullptr;
  const CLanguageDoc* language = AttachedLanguage(doc);
  const CSentenceAnalysis* record = language ? language->m_pSentenceAnalysis.get() : nullptr;
  if (!record || record->m_strText != doc.m_strSentences[static_cast<size_t>(doc.m_nCurrentSentence)]) return nullptr;
  return record;
}

CLanguageDoc* LanguageForWordAnalysis(CToParseDocument& doc) {
  if (!AttachedLanguage(doc)) {
    FlashMessage(1000, "No associated Language available.");
    if (!AttachCurrentLanguage(doc)) return nullptr;
  }
  CLanguageDoc* language = doc.m_pLanguage;
  if (!language->m_pMorphGramDoc || !language->m_pMorphGramDoc->m_bContentValid) {
    FlashMessage(1000, "No Valid MorphGram available in Language.");
    return nullptr;
  }
  return language;
}

void AnalyseTextWord(CLanguageDoc& language, const std::string& word) {
  FlashMessage(1500, "Analysing <<%s>>", word.c_str());
  // A grammar that could not be made ready has told why.
  if (language.m_pMorphGramDoc && !language.m_pMorphGramDoc->PrepareForParsing()) return;
  // The sentence's record goes: the texts that showed it show their
  // sentences again.
  language.DropSentenceAnalysis();
  language.m_pSentenceAnalysis = std::make_unique<CSentenceAnalysis>();
  language.m_pSentenceAnalysis->SetTokenCount(1);
  WordAnalysisCell cell;
  CParseForestDoc* forest = nullptr;
  language.AnalyseWord(word, true, &forest, cell);
  if (forest && language.m_pSentenceAnalysis && language.m_pSentenceAnalysis->GetTokenCount() == 1)
    language.m_pSentenceAnalysis->m_tokenDocs[0] = forest->GetAnalysisRef();
}

void AttachTextToCurrentLanguage(CToParseDocument& doc) {
  CLanguageDoc* language = theApp.m_pCurrentLanguage;
  if (!language) {
    FlashMessage(2000, "No current Language to attach to available");
    return;
  }
  FlashMessage(3000, "Attaching to %s", language->GetShortName().c_str());
  doc.m_pLanguage = language;
  language->m_strCorpusPath = doc.GetPathName();
  language->SetModifiedFlag(true);
}

// Any answer only closes the box (Cancel does not lead to the question
// whether to end the program).
void ShowNotYet() { Ui().MessageBox("Warning", MB_YESNOCANCEL | MB_ICONWARNING, "Not yet"); }

std::string CorpStatText(const CCorpStatDoc& doc) {
  const auto* language = dynamic_cast<const CLanguageDoc*>(doc.m_pParentDoc);
  if (!language || !language->m_pCorpusTextDoc) return {};
  return FormatMessageTextF("%d Sentences", language->m_pCorpusTextDoc->m_nSentences);
}
