// What the text-to-parse view does with its text, without a window:
// attaching a language, selecting and analysing a sentence, analysing one
// word, the context commands that need no window, and the corpus
// statistics text.
#pragma once

#include <string>

class CCorpStatDoc;
class CSentenceAnalysis;
class CLanguageDoc;
class CToParseDocument;
class CView;

// The text's language when it is still open (a closed language is
// forgotten), null for none.
CLanguageDoc* AttachedLanguage(CToParseDocument& doc);
// The attached language, else the current one (after offering to open a
// language file when there is none) attached; null when still none.
CLanguageDoc* AttachCurrentLanguage(CToParseDocument& doc);
// Selects sentence `index` and, by the automatic analysis options,
// prepares the language and parses it or only looks its words up; `view`
// becomes the parse focus view when parsing.  False for an index outside
// the sentences or without a language ("No Language attached.").  While
// the language analyses a sentence (its notices let input in), a
// selection waits and is made when that analysis ends; only the latest
// waits.  An analysis whose record another one replaced is dropped.
bool SelectTextSentence(CToParseDocument& doc, int index, CView* view);
// The sentence keys move from: the one waiting to be selected, else the
// current one.
int SentenceKeysMoveFrom(const CToParseDocument& doc);
// A text that goes leaves no selection of it waiting.
void ForgetWaitingSelections(const CToParseDocument& doc);
// The attached language's analysis record when it is the analysis of the
// text's current sentence, else null.
const CSentenceAnalysis* CurrentSentenceAnalysis(CToParseDocument& doc);
// The language for a word analysis (middle button): attached first when
// none is ("No associated Language available."), with a valid
// morphological grammar ("No Valid MorphGram available in Language.");
// null otherwise.
CLanguageDoc* LanguageForWordAnalysis(CToParseDocument& doc);
// Analyses `word` with the language into a fresh record of one word slot,
// its first tree shown.
void AnalyseTextWord(CLanguageDoc& language, const std::string& word);
// Command 137: the text becomes the current language's test text.
void AttachTextToCurrentLanguage(CToParseDocument& doc);
// Commands 145, 146, 147.
void ShowNotYet();
// "%d Sentences" of the parent language's test text; empty without one.
std::string CorpStatText(const CCorpStatDoc& doc);
