// A small language for the sentence road's tests: a syntactic grammar
// S: Begin NP Verb End, NP: Det Noun | Noun with the words the, dog, cat,
// barks; a morphological grammar W: Begin NounW End, NounW: Stem Pl | Stem
// with the morphemes dog, cat, s; the parse-forest and parse-tree
// templates; a scripted Add Entry dialog; a test fixture with that
// language ready for sentences.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/docview/DocTemplate.h"
#include "shell/AddEntryDialog.h"
#include "shell/DocTemplates.h"
#include "shell/LanguageDoc.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/grammar/ParseTemplates.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace sentencetest {

using ParseTemplates = sxtest::ParseTemplates;

// An Add Entry dialog that answers with scripted classes (none: Cancel).
struct ScriptedAddEntry : AddEntryDialog {
  ScriptedAddEntry() : previous(SetAddEntryDialog(this)) {}
  ~ScriptedAddEntry() override { SetAddEntryDialog(previous); }
  bool Run(AddEntryDialogData& data) override {
    requests.push_back({data.m_nLexiconKind, data.m_entry.m_strText});
    if (answers.empty()) return false;
    std::string cls = answers.front();
    answers.erase(answers.begin());
    if (cls.empty() || !data.m_pClassList) return false;
    if (const size_t colon = cls.find(':'); colon != std::string::npos) {
      data.m_entry.m_strText = cls.substr(0, colon);
      cls.erase(0, colon + 1);
    }
    data.m_entry.AddAlternative(data.m_pClassList->Find(cls));
    return true;
  }
  struct Request {
    int32_t kind;
    std::string word;
    bool operator==(const Request&) const = default;
  };
  AddEntryDialog* previous;
  std::vector<Request> requests;
  std::vector<std::string> answers;  // per run "class" or "text:class"; "" cancels
};

struct Options {
  Options(bool words, bool morphemes) {
    theApp.m_bAddUnknownWords = words;
    theApp.m_bAddUnknownMorphemes = morphemes;
    theApp.m_bAllowParsingFlashRemarks = false;
  }
  ~Options() {
    theApp.m_bAddUnknownWords = false;
    theApp.m_bAddUnknownMorphemes = false;
    theApp.m_bAllowParsingFlashRemarks = true;
  }
};

// Fills a new language's components (grammars with procedures, coupled
// lexicons, the phrase-to-class map).  Asserts.
inline void BuildLanguage(CLanguageDoc& lang) {
  ASSERT_TRUE(lang.OnNewDocument());
  CSynGramDoc& syn = *lang.m_pSynGramDoc;
  syn.Copy(*sxtest::GrammarBuilder()
                .Context("Fix")
                .Classes({"Det", "Noun", "Verb"})
                .Phrase("S").Path({"Begin", "NP", "Verb", "End"})
                .Phrase("NP").Path({"Det", "Noun"}).Path({"Noun"})
                .Build());
  CMorphGramDoc& morph = *lang.m_pMorphGramDoc;
  morph.Copy(*sxtest::GrammarBuilder(CAtnDat::kKindMorphological)
                  .Context("Fix")
                  .Classes({"Stem", "Pl"})
                  .Phrase("W").Path({"Begin", "NounW", "End"})
                  .Phrase("NounW").Path({"Stem", "Pl"}).Path({"Stem"})
                  .Build());
  for (CAtnDoc* g : {static_cast<CAtnDoc*>(&syn), static_cast<CAtnDoc*>(&morph)}) {
    g->m_bContentValid = 1;
    ASSERT_TRUE(sxtest::AttachProcedures(*g));
  }
  for (auto [word, cls] : {std::pair{"the", "Det"}, {"dog", "Noun"}, {"cat", "Noun"}, {"barks", "Verb"}})
    lang.m_pSynLexDoc->AddWordEntry(word, syn.FindTerm(cls));
  for (auto [word, cls] : {std::pair{"dog", "Stem"}, {"cat", "Stem"}, {"s", "Pl"}})
    lang.m_pMorphLexDoc->AddWordEntry(word, morph.FindTerm(cls));
  ASSERT_TRUE(syn.CoupleWithLexicon(*lang.m_pSynLexDoc));
  ASSERT_TRUE(morph.CoupleWithLexicon(*lang.m_pMorphLexDoc));
  lang.m_pSynLexDoc->m_bContentValid = 1;
  lang.m_pMorphLexDoc->m_bContentValid = 1;
  lang.BuildPhraseClassMap();
  ASSERT_EQ(lang.GetWordClassOfPhrase(1), syn.FindTerm("Noun"));
}

// The language built in a working folder of its own and prepared for
// sentences, closed at the end.
class PreparedLanguageTest : public WorkDirTest {
 protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    BuildLanguage(lang);
    ui.SetLenient(true);  // compiling talks
    lang.PrepareForSentence();
    ui.SetLenient(false);
    ui.Clear();
  }
  void TearDown() override {
    lang.OnCloseDocument();
    WorkDirTest::TearDown();
  }

  ScriptedUi ui;
  ParseTemplates templates;
  CLanguageDoc lang;
};

}  // namespace sentencetest
