// Grammar documents: titles, the modified mark and what it drops, the
// paired lexicon, closing with the procedure documents, the language's
// slots and File > Close.
#include <gtest/gtest.h>

#include "grammar/MorphGramDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/core/Clock.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/View.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/grammar/GrammarArchiveFixture.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/grammar/StubPeers.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

using sxtest::StubLanguage;
using sxtest::StubLexicon;

// Checks how a grammar document behaves among its neighbours: the language above it, the lexicon
// paired with it and the procedure documents below it. A modified mark climbs from procedure to
// grammar to language and drops results that depend on the grammar. The close tests turn on
// ownership: a document listed by a template is deleted when closed, an unlisted grammar is only
// emptied, and File > Close on a document with a parent removes its views but keeps it. Lifetime
// tokens tell whether a document still exists.
class CPlainView : public CView {};

// Templates for grammars and procedures, the procedure one installed in
// theApp for the test's lifetime.
struct Templates : sxtest::ProcTemplate {
  CDocTemplate grammars{136, "Select\n\nSyntax Grammar\nSyntax Grammars (*.sgm)\n.sgm\nSintarix.sgm\nSyntax",
                        SX_RUNTIME_CLASS(CSynGramDoc)};
};

// A grammar with phrases S (4 stations) and NP, each with its procedure.
void FillWithProcedures(CAtnDoc& doc) {
  auto g = sxtest::GrammarBuilder().Classes({"Det", "N"}).Phrase("S").Path({"Begin", "NP", "End"})
               .Phrase("NP").Path({"Det", "N"}).Build();
  doc.Copy(*g);
  // S becomes procedure 0 and NP procedure 1, the indices the tests use. A failed ASSERT returns
  // from this helper only, so the calling test would run on.
  ASSERT_TRUE(sxtest::AttachProcedures(doc));
}

TEST(GrammarDocTitle, KindsAndNeverFsm) {
  CSynGramDoc syn;
  CMorphGramDoc morph;
  CAtnDoc atn;
  CProcDoc proc;
  CFsmDoc fsm;
  for (CHieraDocument* doc : std::initializer_list<CHieraDocument*>{&syn, &morph, &atn, &proc, &fsm}) {
    // The dot shows that the extension is appended, not put in place of ".b".
    doc->SetShortName("a.b");
    doc->SetModifiedFlag(true);
  }
  EXPECT_EQ(syn.GetTitle(), " - a.b.sgm *");
  EXPECT_EQ(morph.GetTitle(), " - a.b.mgm *");
  EXPECT_EQ(atn.GetTitle(), " - a.b.atn *");
  EXPECT_EQ(proc.GetTitle(), " - a.b.prc *");
  EXPECT_EQ(fsm.GetTitle(), " - a.b.fsm *");
  EXPECT_FALSE(syn.IsKindOf(SX_RUNTIME_CLASS(CFsmDoc)));
  // CSynGramDoc converts to CAtnDoc in C++, but its runtime class does not count as that kind, so
  // this check cannot be used to recognise a syntactic grammar.
  EXPECT_FALSE(syn.IsKindOf(SX_RUNTIME_CLASS(CAtnDoc)));
  EXPECT_FALSE(proc.IsKindOf(SX_RUNTIME_CLASS(CFsmDoc)));
  EXPECT_EQ(syn.m_nKind, CAtnDat::kKindSyntactic);
  EXPECT_EQ(morph.m_nKind, CAtnDat::kKindMorphological);
  EXPECT_EQ(atn.m_nKind, CAtnDat::kKindNone);
}

class GrammarModifiedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed time makes the change stamp predictable; TearDown takes it out again so that it does
    // not reach other tests.
    SetClock([] { return int64_t{1700000000}; });
    language.SetGrammarDoc(1, &grammar);
    language.wordLexicon = &lexicon;
    grammar.m_pParentDoc = &language;
    // The analysis, the parse mark and the coupling all start set; otherwise the checks that
    // marking drops them would pass without it doing anything.
    language.analysis = std::make_unique<CSentenceAnalysis>();
    language.toParseMark = 1;
    lexicon.m_dat.m_bCoupled = 1;
  }
  void TearDown() override { SetClock({}); }
  ScriptedUi ui;
  StubLanguage language;
  StubLexicon lexicon;
  // Declared last so that it ends first: a grammar's destructor clears its slot in the parent
  // language, which must still exist then.
  CSynGramDoc grammar;
};

TEST_F(GrammarModifiedTest, MarkingStampsDropsAndClears) {
  grammar.SetModifiedFlag(true);
  EXPECT_EQ(grammar.m_changeTime, 1700000000);
  EXPECT_EQ(language.GetSentenceAnalysis(), nullptr);
  EXPECT_EQ(language.toParseMark, 0);
  EXPECT_EQ(lexicon.m_dat.m_bCoupled, 0);
  EXPECT_TRUE(language.IsModified());
  const std::vector<std::pair<int, int>> bars = {{154, 0}, {155, 0}};
  EXPECT_EQ(ui.ProgressValues(), bars);
}

TEST_F(GrammarModifiedTest, UnmarkingDoesNone) {
  grammar.SetModifiedFlag(false);
  EXPECT_EQ(grammar.m_changeTime, 0);
  EXPECT_NE(language.GetSentenceAnalysis(), nullptr);
  EXPECT_EQ(language.toParseMark, 1);
  EXPECT_EQ(lexicon.m_dat.m_bCoupled, 1);
  EXPECT_TRUE(ui.ProgressValues().empty());
  EXPECT_FALSE(language.IsModified());
}

TEST_F(GrammarModifiedTest, LexiconWithoutContentIsNotPaired) {
  // A lexicon without valid content does not count as the grammar's pair, so marking leaves its
  // coupling at 1.
  lexicon.m_bContentValid = 0;
  grammar.SetModifiedFlag(true);
  EXPECT_EQ(lexicon.m_dat.m_bCoupled, 1);
}

// A language that marks its grammar again while it is being marked.
class ReenteringLanguage : public StubLanguage {
 public:
  void SetModifiedFlag(bool modified) override {
    ++calls;
    // The grammar marks the language and the language marks the grammar: without a guard this
    // would not end. With it the inner call does nothing, giving one call here and two progress
    // values, one per bar.
    if (grammar && modified) grammar->SetModifiedFlag(true);
    StubLanguage::SetModifiedFlag(modified);
  }
  CAtnDoc* grammar = nullptr;
  int calls = 0;
};

TEST(GrammarModified, ReentryDoesNothingFurther) {
  ScriptedUi ui;
  ReenteringLanguage language;
  CSynGramDoc grammar;
  grammar.m_pParentDoc = &language;
  language.grammar = &grammar;
  grammar.SetModifiedFlag(true);
  EXPECT_EQ(language.calls, 1);
  EXPECT_EQ(ui.ProgressValues().size(), 2u);
  EXPECT_EQ(grammar.m_bInSetModifiedFlag, 0);
}

// The grammar's kind picks the lexicon: syntactic takes the word lexicon, morphological the
// morpheme lexicon, and a plain CAtnDoc has none. A missing parent, a missing lexicon or invalid
// lexicon content gives null.
TEST(GrammarLexicon, PairedByKindAndContent) {
  StubLanguage language;
  StubLexicon words("CSynLexDoc"), morphemes("CMorphLexDoc");
  language.wordLexicon = &words;
  language.morphLexicon = &morphemes;
  CSynGramDoc syn;
  CMorphGramDoc morph;
  CAtnDoc none;
  EXPECT_EQ(syn.GetLexiconDoc(), nullptr);  // no parent
  for (CAtnDoc* g : {static_cast<CAtnDoc*>(&syn), static_cast<CAtnDoc*>(&morph), &none}) g->m_pParentDoc = &language;
  EXPECT_EQ(syn.GetLexiconDoc(), &words);
  EXPECT_EQ(morph.GetLexiconDoc(), &morphemes);
  EXPECT_EQ(none.GetLexiconDoc(), nullptr);
  morphemes.m_bContentValid = 0;
  EXPECT_EQ(morph.GetLexiconDoc(), nullptr);
  language.wordLexicon = nullptr;
  EXPECT_EQ(syn.GetLexiconDoc(), nullptr);
}

TEST(GrammarClose, ClosesEveryProcedureAndLeavesNoneListed) {
  ScriptedUi ui;
  Templates t;
  auto* grammar = static_cast<CSynGramDoc*>(t.grammars.CreateNewDocument());
  FillWithProcedures(*grammar);
  EXPECT_EQ(t.procs.GetDocumentCount(), 2u);
  auto alive = grammar->GetLifetimeToken();
  // Deletes the grammar, so from here on only the token may be used.
  grammar->OnCloseDocument();
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(t.procs.GetDocumentCount(), 0u);
  EXPECT_EQ(t.grammars.GetDocumentCount(), 0u);
}

TEST(GrammarClose, ProcedureEndingClearsItsEntry) {
  ScriptedUi ui;
  Templates t;
  CSynGramDoc grammar;
  FillWithProcedures(grammar);
  CProcDoc* np = grammar.GetProcDoc(1);
  np->OnCloseDocument();  // listed: deleted
  // The ending procedure has to empty its slot, or the grammar's own close below would reach a
  // deleted document.
  EXPECT_EQ(grammar.GetProcDoc(1), nullptr);
  EXPECT_NE(grammar.GetProcDoc(0), nullptr);
  grammar.OnCloseDocument();  // not listed: stays alive, emptied
  EXPECT_EQ(t.procs.GetDocumentCount(), 0u);
  EXPECT_EQ(grammar.GetProcCount(), 0);
}

TEST(GrammarClose, WithoutTemplateTheGrammarOwnsItsProcedures) {
  ScriptedUi ui;
  // With a template installed the procedures would be listed there, and the grammar would not be
  // their owner.
  ASSERT_EQ(theApp.m_pProcTemplate, nullptr);
  auto grammar = std::make_unique<CMorphGramDoc>();
  FillWithProcedures(*grammar);
  CProcDoc* s = grammar->GetProcDoc(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_pParentDoc, grammar.get());
  grammar.reset();  // ends its procedures too (sanitizer run)
}

TEST(GrammarClose, DestructorClearsOnlyItsOwnSlot) {
  StubLanguage language;
  auto first = std::make_unique<CSynGramDoc>();
  auto second = std::make_unique<CSynGramDoc>();
  first->m_pParentDoc = &language;
  second->m_pParentDoc = &language;
  language.SetGrammarDoc(1, second.get());
  theApp.LastLoadedSynGramDoc = second.get();
  // first is neither the grammar in slot 1 nor the last loaded one, so its end must leave both
  // pointers at second, although both grammars have the same parent.
  first.reset();
  EXPECT_EQ(language.syn, second.get());
  EXPECT_EQ(theApp.LastLoadedSynGramDoc, second.get());
  second.reset();
  EXPECT_EQ(language.syn, nullptr);
  EXPECT_EQ(theApp.LastLoadedSynGramDoc, nullptr);
}

TEST(GrammarFileClose, GrammarOfALanguageKeepsTheDocument) {
  ScriptedUi ui;
  Templates t;
  StubLanguage language;
  auto* grammar = static_cast<CSynGramDoc*>(t.grammars.CreateNewDocument());
  grammar->m_pParentDoc = &language;
  // The grammar is modified, yet closing it under a parent asks nothing.
  grammar->SetModifiedFlag(true);
  auto alive = grammar->GetLifetimeToken();
  CPlainView view;
  grammar->AddView(&view);
  grammar->OnFileClose();
  EXPECT_FALSE(alive.expired());
  EXPECT_TRUE(grammar->GetViews().empty());
  EXPECT_TRUE(ui.Boxes().empty());
  grammar->m_pParentDoc = nullptr;
  // Without a parent the same call asks first; after IDNO the modified document is closed and
  // deleted.
  ui.AnswerBox(IDNO);
  grammar->OnFileClose();  // top-level now: the question first
  EXPECT_TRUE(alive.expired());
  EXPECT_TRUE(ui.AllAnswersUsed());
}

TEST(GrammarFileClose, ProcedureKeepsItsDocumentAndOpenMarkClears) {
  ScriptedUi ui;
  Templates t;
  CSynGramDoc grammar;
  FillWithProcedures(grammar);
  CProcDoc* np = grammar.GetProcDoc(1);
  auto alive = np->GetLifetimeToken();
  CPlainView view;
  np->AddView(&view);
  // Set by hand as though the window of phrase 1, NP, were open; closing the procedure must clear
  // this entry while the grammar keeps the document.
  grammar.m_pPhraseWindowOpen[1] = 1;
  np->SetModifiedFlag(true);
  EXPECT_TRUE(grammar.IsModified());  // the mark climbs
  np->OnFileClose();
  EXPECT_FALSE(alive.expired());
  EXPECT_EQ(grammar.GetProcDoc(1), np);
  EXPECT_EQ(grammar.m_pPhraseWindowOpen[1], 0);
  EXPECT_TRUE(ui.Boxes().empty());
  grammar.OnCloseDocument();
}

// The procedures are saved in the grammar's file: a saved grammar leaves
// none of them marked, a copy written elsewhere leaves their marks.
TEST(GrammarSaved, ClearsItsProceduresMarksButACopyDoesNot) {
  ScriptedUi ui;
  Templates t;
  CSynGramDoc grammar;
  FillWithProcedures(grammar);
  CProcDoc* s = grammar.GetProcDoc(0);
  CProcDoc* np = grammar.GetProcDoc(1);
  np->SetModifiedFlag(true);
  ASSERT_TRUE(grammar.IsModified());
  const std::string copy = ::testing::TempDir() + "sx_grammar_copy.sgm";
  ASSERT_TRUE(grammar.WriteCopy(copy));
  std::remove(copy.c_str());
  EXPECT_TRUE(np->IsModified());
  // The mark on np climbed to the grammar but did not spread to S.
  EXPECT_FALSE(s->IsModified());
  grammar.SetModifiedFlag(false);  // as its language's save does
  EXPECT_FALSE(np->IsModified());
  // The title has to follow the mark, even when it is cleared through the grammar and not on np
  // itself.
  EXPECT_EQ(np->GetTitle().find('*'), std::string::npos);
  EXPECT_FALSE(grammar.IsModified());
  grammar.OnCloseDocument();
}

}  // namespace
