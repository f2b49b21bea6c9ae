// What the grammar documents need of their language and of the lexicon of
// their kind.  The language document and the lexicon documents implement
// these interfaces beside CHieraDocument; a grammar reaches them through its
// parent (LanguageOf), never by their classes, so grammar/ stays below them.
//
// Lifetime: a language closes its components before it goes and keeps
// their parent pointers valid until then; the pointers handed out here are
// not owned.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CAtnDoc;
class CClassNameList;
class CHieraDocument;
class CIntList;
class CLexiconDat;
class CQuickFeatureRemap;
class CQuickFeatureSet;
class CSentenceAnalysis;

// The change codes of the grammar's class and phrase operations, passed to
// the lexicon's and the procedures' hooks.
enum GrammarChangeCode : int {
  kClassAdded = 1,
  kClassDeleted = 2,
  kClassRenamed = 3,
  kClassesSorted = 4,
  kPhrasesSorted = 6,
  kPhraseDeleted = 8,
};

// The lexicon paired with a grammar (word lexicon with the syntactic grammar,
// morpheme lexicon with the morphological one).
class IGrammarLexicon {
 public:
  virtual ~IGrammarLexicon() = default;

  // The lexicon document itself (content-valid byte, modified flag, name).
  virtual CHieraDocument& LexiconDocument() = 0;
  // Its data: coupled flag (m_bCoupled), kind, entries, class lists and
  // quick-feature sets.
  virtual CLexiconDat& LexiconData() = 0;

  // Class hooks of the grammar's class operations.  Query pass (commit
  // false): true when the change affects the lexicon (after its own
  // warning).  Commit pass: the lexicon's part before the grammar changes.
  virtual bool PreClassChange(int code, bool commit, int classIndex) = 0;
  // After the grammar changed its classes: `map` old-to-new (-1 for a
  // deleted class; null for codes 1 and 3).  The lexicon takes `classes`
  // (every class name of the grammar, in order) as its own list in use.
  virtual bool PostClassChange(int code, const CIntList* map, std::unique_ptr<CClassNameList> classes) = 0;
  // Makes the lexicon own its class list and quick-feature set.
  virtual void EnsureOwnClassesAndFeatures() = 0;
  // Up to three words whose only class possibility is `classIndex`, the
  // last entries first.
  virtual std::vector<std::string> GetClassExamples(int classIndex) = 0;

  // Quick-feature hooks of the grammar view's feature editing: false when
  // the user refuses a deletion / when re-encoding fails.
  virtual bool PreQFeatSetChange(const CQuickFeatureRemap& remap) = 0;
  virtual bool PostQFeatSetChange(const CQuickFeatureSet& oldSet, const CQuickFeatureSet& newSet,
                                  const CQuickFeatureRemap& remap) = 0;
};

// The language that owns a grammar.
class IGrammarLanguage {
 public:
  virtual ~IGrammarLanguage() = default;

  // The language document itself (short name, path, modified flag,
  // m_strFileName, OnSaveDocument).
  virtual CHieraDocument& LanguageDocument() = 0;

  // The grammar document of `kind` (1 syntactic, 2 morphological); null
  // while absent.  A grammar that ends clears its slot only when the slot
  // names it.
  virtual CAtnDoc* GetGrammarDoc(int kind) = 0;
  virtual void SetGrammarDoc(int kind, CAtnDoc* doc) = 0;

  // The lexicon paired with grammar kind 1 (the word lexicon) or 2 (the
  // morpheme lexicon); null while absent.  Content validity is the
  // caller's test.
  virtual IGrammarLexicon* GetPairedLexicon(int grammarKind) = 0;

  // The current sentence analysis, null for none.
  virtual CSentenceAnalysis* GetSentenceAnalysis() = 0;
  // Drops it: clears the mark of the text-to-parse document (when there is
  // one), destroys the analysis and leaves none.
  virtual void DropSentenceAnalysis() = 0;
};

// The language of a document (its parent, when that implements the
// language side); null for none.
IGrammarLanguage* LanguageOf(const CHieraDocument* doc);
// The lexicon side of a document; null when it has none.
IGrammarLexicon* AsGrammarLexicon(CHieraDocument* doc);
