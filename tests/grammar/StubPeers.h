// A language and a lexicon standing in for the real documents: they
// implement the grammar's peer interfaces and record what the grammar asks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/IntList.h"
#include "engine/LexiconDat.h"
#include "engine/SentenceAnalysis.h"
#include "grammar/AtnDoc.h"
#include "grammar/GrammarPeers.h"
#include "grammar/HieraDocument.h"

namespace sxtest {

// A document of a named kind (run-time class not registered).
template <class Base = CHieraDocument>
class NamedKindDoc : public Base {
 public:
  // The base link names CHieraDocument even when Base is another class, so a walk up the class
  // chain does not meet Base.
  explicit NamedKindDoc(const char* className) : m_class{className, 0xFFFF, nullptr, &CHieraDocument::classCHieraDocument} {}
  // Each object hands out its own record, so two documents with one kind name differ in the
  // record's address and agree in its name.
  const CRuntimeClass* GetRuntimeClass() const override { return &m_class; }
  const CRuntimeClass m_class;
};

class StubLexicon : public NamedKindDoc<>, public IGrammarLexicon {
 public:
  explicit StubLexicon(const char* className = "CSynLexDoc") : NamedKindDoc(className) { m_bContentValid = 1; }

  CHieraDocument& LexiconDocument() override { return *this; }
  CLexiconDat& LexiconData() override { return m_dat; }
  // A commit gets false whatever objects says; a query gets the value of objects. A query with
  // code 3 for class 5 is traced as "Pre 3 query 5".
  bool PreClassChange(int code, bool commit, int classIndex) override {
    trace.push_back("Pre " + std::to_string(code) + (commit ? " commit " : " query ") + std::to_string(classIndex));
    return !commit && objects;
  }
  // A null map leaves lastMap as the last call with a map set it. The class list is moved into
  // m_dat, so its ownership ends up there.
  bool PostClassChange(int code, const CIntList* map, std::unique_ptr<CClassNameList> classes) override {
    trace.push_back("Post " + std::to_string(code));
    if (map) lastMap = *map;
    m_dat.SetOwnClassList(std::move(classes));
    return true;
  }
  void EnsureOwnClassesAndFeatures() override { trace.push_back("EnsureOwn"); }
  std::vector<std::string> GetClassExamples(int) override { return {}; }
  // The call is traced before the answer, so a refused change still leaves its entry.
  bool PreQFeatSetChange(const CQuickFeatureRemap&) override {
    trace.push_back("PreQFeat");
    return !refuseQFeatChange;
  }
  bool PostQFeatSetChange(const CQuickFeatureSet&, const CQuickFeatureSet&, const CQuickFeatureRemap&) override {
    trace.push_back("PostQFeat");
    return true;
  }

  CLexiconDat m_dat;
  bool objects = false;
  bool refuseQFeatChange = false;
  std::vector<std::string> trace;
  CIntList lastMap;
};

class StubLanguage : public NamedKindDoc<>, public IGrammarLanguage {
 public:
  StubLanguage() : NamedKindDoc("CLanguageDoc") {}

  CHieraDocument& LanguageDocument() override { return *this; }
  CAtnDoc* GetGrammarDoc(int kind) override { return kind == 1 ? syn : kind == 2 ? morph : nullptr; }
  void SetGrammarDoc(int kind, CAtnDoc* doc) override { (kind == 1 ? syn : morph) = doc; }
  IGrammarLexicon* GetPairedLexicon(int kind) override { return kind == 1 ? wordLexicon : kind == 2 ? morphLexicon : nullptr; }
  CSentenceAnalysis* GetSentenceAnalysis() override { return analysis.get(); }
  // drops counts calls, also those that find no analysis to delete.
  void DropSentenceAnalysis() override {
    toParseMark = 0;
    analysis.reset();
    ++drops;
  }

  // These four are plain pointers the stub does not delete: the test owns the documents and keeps
  // them alive as long as the grammar may ask for them.
  CAtnDoc* syn = nullptr;
  CAtnDoc* morph = nullptr;
  IGrammarLexicon* wordLexicon = nullptr;
  IGrammarLexicon* morphLexicon = nullptr;
  std::unique_ptr<CSentenceAnalysis> analysis;
  uint8_t toParseMark = 0;
  int drops = 0;
};

}  // namespace sxtest
