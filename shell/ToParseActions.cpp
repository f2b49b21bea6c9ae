#include "shell/ToParseActions.h"

#include <memory>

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

bool SelectTextSentence(CToParseDocument& doc, int index, CView* view) {
  if (index < 0 || index >= doc.m_nSentences) return false;
  CLanguageDoc* language = AttachCurrentLanguage(doc);
  if (!language) {
    FlashMessage(1000, "No Language attached.");
    return false;
  }
  doc.m_nCurrentSentence = index;
  if (theApp.m_bAutoWordAnalysis || theApp.m_bAutoSentenceAnalysis) {
    language->PrepareForSentence();
    const std::string& sentence = doc.m_strSentences[static_cast<size_t>(index)];
    bool ok = false;
    if (theApp.m_bAutoSentenceAnalysis) {
      theApp.m_pParseFocusView = view;
      ok = language->ParseSentence(sentence);
    }
    if (!ok) {
      if (!language->m_pSentenceAnalysis) language->m_pSentenceAnalysis = std::make_unique<CSentenceAnalysis>();
      CWordChart* chart = nullptr;
      ok = language->TokeniseAndLookUp(sentence, &chart);
    }
    if (ok) doc.m_bAnalysed = 1;
    else PrMessageBox("Error", MB_OK | MB_ICONERROR, "Couldn't analyse words in sentence.");
  }
  return true;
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
  if (language.m_pMorphGramDoc) language.m_pMorphGramDoc->PrepareForParsing();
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
