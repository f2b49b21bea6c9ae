/*
 * Checks lexicon documents against unit tests: sorting and lookup, insertion and merging of
 * entries, deep copies, and the renumbering of entries when classes, quick features, origins or
 * tasks change. Most tests fill a lexicon straight through the base container, which leaves it
 * unsorted, then call one document method and read back the entries. Dialog answers are queued in
 * ScriptedUi before the call that asks, and the texts shown are compared afterwards. Quick feature
 * tests encode the expected bits directly in the target set, so no bit position is written into an
 * expectation. Origin tests replace the dialog, clock and user name with scripted ones and put
 * them back on destruction.
 */
#include "lexicon/LexiconDoc.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <functional>
#include <map>
#include <memory>

#include "engine/QuickFeatureRemap.h"
#include "platform/core/Clock.h"
#include "platform/core/UserName.h"
#include "tests/support/ScriptedUi.h"

namespace {

// The default class 3 is the first index after the reserved classes O, Begin and End. An empty
// list gives an entry without any reading, which UnifyDuplicates treats specially.
CLexEntry Entry(const std::string& text, std::initializer_list<int32_t> classes = {3}) {
  CLexEntry e(text);
  for (int32_t c : classes) e.AddAlternative(c);
  return e;
}

// The qualified call picks the base container's insertion, so the document's AddEntry, which
// refuses words already present, is bypassed and tests can store duplicates. Clearing m_bSorted
// makes the next lookup treat the list as unsorted, whatever order the entries came in.
void Fill(CLexiconDat& lex, std::initializer_list<CLexEntry> entries) {
  for (const CLexEntry& e : entries) lex.CLexiconDat::AddEntry(e);
  lex.m_bSorted = 0;
}

// Returns copies in storage order, so a comparison checks both the content and the sorting of the
// lexicon.
std::vector<std::string> Texts(const CLexiconDat& lex) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < lex.GetEntryCount(); ++i) out.push_back(lex.GetEntry(i).m_strText);
  return out;
}

// A language for lexicons to belong to: it hands out its grammars (as
// tokens that are only compared) and records the components it is told to
// forget.
class StubLanguage : public CHieraDocument, public IGrammarLanguage, public CLexiconLanguage {
 public:
  CHieraDocument& LanguageDocument() override { return *this; }
  // Grammar kinds count from 1 here, while the lexicon's m_nKind counts from 0: the word lexicon
  // of kind 0 pairs with grammar kind 1.
  CAtnDoc* GetGrammarDoc(int kind) override { return kind == 1 ? Syn() : kind == 2 ? Morph() : nullptr; }
  void SetGrammarDoc(int, CAtnDoc*) override {}
  IGrammarLexicon* GetPairedLexicon(int) override { return nullptr; }
  CSentenceAnalysis* GetSentenceAnalysis() override { return nullptr; }
  void DropSentenceAnalysis() override {}
  void ForgetLexiconDoc(CLexiconDoc* doc, int32_t kind) override {
    // The slot is emptied just when it still holds the document that is going, so another document
    // registered under the same kind would stay. The map creates a null slot for a kind it has not
    // seen.
    CLexiconDoc*& slot = components[kind];
    if (slot == doc) slot = nullptr;
  }

  // The two tokens give two distinct non-null addresses. No CAtnDoc lives there, so the pointers
  // may be compared but must not be dereferenced.
  CAtnDoc* Syn() { return reinterpret_cast<CAtnDoc*>(&tokens[0]); }
  CAtnDoc* Morph() { return reinterpret_cast<CAtnDoc*>(&tokens[1]); }
  int tokens[2] = {};
  // Keyed by m_nKind; the test fills it by hand, and a document's destructor empties its slot
  // through ForgetLexiconDoc.
  std::map<int32_t, CLexiconDoc*> components;
};

}  // namespace

TEST(LexiconDoc, KindsAndRunTimeClasses) {
  CSynLexDoc word;
  CMorphLexDoc morph;
  CMultiwordLexDoc multi;
  CLexiconDoc plain;
  EXPECT_EQ(word.m_nKind, 0);
  EXPECT_EQ(morph.m_nKind, 1);
  EXPECT_EQ(multi.m_nKind, 2);
  EXPECT_EQ(plain.m_nKind, -1);
  EXPECT_TRUE(word.IsKindOf(SX_RUNTIME_CLASS(CLexiconDoc)));
  EXPECT_TRUE(multi.IsKindOf(SX_RUNTIME_CLASS(CHieraDocument)));
  EXPECT_EQ(SX_RUNTIME_CLASS(CSynLexDoc)->m_pBaseClass, SX_RUNTIME_CLASS(CLexiconDoc));
  EXPECT_EQ(SX_RUNTIME_CLASS(CLexiconDoc)->m_wSchema, 0x80000106u);
  EXPECT_EQ(SX_RUNTIME_CLASS(CMultiwordLexDoc)->m_wSchema, 0x80000100u);
  EXPECT_EQ(CRuntimeClass::FromName("CMorphLexDoc"), SX_RUNTIME_CLASS(CMorphLexDoc));
  // CreateObject hands over a new object that the caller has to delete, hence the unique_ptr. The
  // dynamic_cast proves that the most derived type was built and not just a base.
  std::unique_ptr<CObject> made(SX_RUNTIME_CLASS(CMultiwordLexDoc)->CreateObject());
  EXPECT_NE(dynamic_cast<CMultiwordLexDoc*>(made.get()), nullptr);

  word.SetShortName("MyLang_Lex");
  // The title joins a separator, the short name and an extension that depends on the document
  // type: .slx for the word lexicon, .lex for the plain base.
  EXPECT_EQ(word.GetTitle(), " - MyLang_Lex.slx");
  plain.SetShortName("x");
  EXPECT_EQ(plain.GetTitle(), " - x.lex");

  // The multiword lexicon names the six kinds, also after its contents go.
  ASSERT_NE(multi.GetClassList(), nullptr);
  EXPECT_EQ(multi.GetClassCount(), kMultiwordKindCount);
  multi.DeleteContents();
  ASSERT_NE(multi.GetClassList(), nullptr);
  EXPECT_EQ(multi.GetClassList()->NameAt(0), "Fixed Contiguous");
  EXPECT_TRUE(multi.IsModified());
  // A word lexicon starts without a class list; it gets one when a list is lent to it or when it
  // makes its own.
  EXPECT_EQ(word.GetClassList(), nullptr);
}

// Byte order (a first byte above 127 after one below), then the unsorted
// lookups answered No (FindEntry finds the first equal word, LookupWord the
// last) and Yes.
TEST(LexiconDoc, SortAndSearch) {
  ScriptedUi ui;
  {
    CSynLexDoc lex;
    // The escape \xC3 ends before x, since x is no hex digit, so this is the byte 0xC3 followed by
    // the letter x. Compared as signed chars that byte would be negative and sort first; the
    // expected order puts it last, after Z (0x5A), a (0x61) and b (0x62).
    Fill(lex, {Entry("b"), Entry("\xC3x"), Entry("a"), Entry("Z")});
    lex.SortEntries();
    EXPECT_EQ(Texts(lex), (std::vector<std::string>{"Z", "a", "b", "\xC3x"}));
    EXPECT_TRUE(lex.m_bSorted);
    EXPECT_TRUE(lex.IsModified());
    const std::pair<const char*, int32_t> finds[] = {{"Z", 0}, {"a", 1}, {"b", 2}, {"\xC3x", 3}, {"c", -1}, {"", -1}};
    for (auto [word, index] : finds) EXPECT_EQ(lex.FindEntry(word), index) << word;
  }
  // Each round builds its own lexicon, because answering Yes sorts the list and would leave the
  // other round nothing to ask about.
  for (int yes = 0; yes < 2; ++yes) {
    CSynLexDoc lex;
    lex.SetShortName("Words");
    Fill(lex, {Entry("dog", {3}), Entry("cat"), Entry("dog", {4})});
    ui.Clear();
    ui.AnswerBox(yes ? IDYES : IDNO);
    const int32_t found = lex.FindEntry("dog");
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0], "Tip: Words not yet sorted. Lookup can be very slow like that. Sort now?");
    EXPECT_EQ(ui.Shown_()[0].caption, "");
    if (!yes) {
      EXPECT_EQ(found, 0);
      EXPECT_FALSE(lex.m_bSorted);
      // Answering No left m_bSorted at 0, so the next lookup asks again and needs its own queued
      // answer. LookupWord has its own caption and wording for the question.
      ui.AnswerBox(IDNO);
      WordAnalysisCell cell;
      EXPECT_TRUE(lex.LookupWord("dog", cell));
      EXPECT_EQ(ui.Shown_().back().caption, "Sintarix User Question");
      EXPECT_EQ(ui.Boxes().back(), "Lexicon not sorted yet. Lookup will be very slow. Sort now?");
      // Index 2 is the second dog, the one with class 4. Its single reading shows that an unsorted
      // LookupWord takes one entry and does not gather the readings of equal words.
      EXPECT_EQ(cell.m_nEntry, 2);
      ASSERT_EQ(cell.GetCount(), 1);
      EXPECT_EQ(cell.m_alternatives[0].m_nClass, 4);
      WordAnalysisCell missing;
      // A marker value: a failed lookup clears m_bFound but leaves m_nEntry as it was, so a caller
      // must test m_bFound before using the index.
      missing.m_nEntry = 77;
      ui.AnswerBox(IDNO);
      EXPECT_FALSE(lex.LookupWord("cow", missing));
      EXPECT_EQ(missing.m_bFound, 0);
      EXPECT_EQ(missing.m_nEntry, 77);
    } else {
      EXPECT_TRUE(lex.m_bSorted);
      // After sorting, the two dogs sit at 1 and 2 and a search may hit either, so the text is
      // compared and not the index. FindEntry sorts without merging, which is why both are still
      // there.
      EXPECT_EQ(lex.GetEntry(found).m_strText, "dog");
      EXPECT_EQ(Texts(lex), (std::vector<std::string>{"cat", "dog", "dog"}));
    }
    EXPECT_TRUE(ui.AllAnswersUsed());
  }
  // LookupWord answered Yes sorts, unifies and reports both.
  CSynLexDoc lex;
  Fill(lex, {Entry("dog", {3}), Entry("cat"), Entry("dog", {4})});
  ui.Clear();
  ui.AnswerBox(IDYES);
  WordAnalysisCell cell;
  EXPECT_TRUE(lex.LookupWord("dog", cell));
  // The merge is reported before the sorting. With the dogs merged, the list is cat, dog, so the
  // cell below points at index 1 and carries both readings, 3 and 4.
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"Lexicon Duplicates found and unified", "Sorting done."}));
  EXPECT_EQ(cell.m_nEntry, 1);
  EXPECT_EQ(cell.GetCount(), 2);
}

TEST(LexiconDoc, UnifyDuplicates) {
  ScriptedUi ui;
  CSynLexDoc lex;
  Fill(lex, {Entry("dog", {3}), Entry("dog", {4}), Entry("cat"), Entry("lonely", {})});
  // True means that nothing was merged, which is also the result for an unsorted list. The return
  // value alone therefore doesn't prove that the list is free of duplicates; m_bNoDuplicates
  // records that.
  EXPECT_TRUE(lex.UnifyDuplicates());  // unsorted: only the notice
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"Lexicon Not sorted yet!!!"}));
  EXPECT_EQ(lex.GetEntryCount(), 4);

  lex.SortEntries();
  // False reports that this pass changed the list. The flag stays 0 until a further pass finds
  // nothing to merge, as the second call below shows.
  EXPECT_FALSE(lex.UnifyDuplicates());
  EXPECT_EQ(lex.m_bNoDuplicates, 0);
  // Sorted, the list was cat, dog, dog, lonely. The dogs become one entry and lonely goes because
  // it has no reading; the capacity then shrinks to the two entries left.
  EXPECT_EQ(Texts(lex), (std::vector<std::string>{"cat", "dog"}));
  EXPECT_EQ(lex.GetCapacity(), 2);
  EXPECT_TRUE(lex.m_bSorted);
  const CLexEntry& dog = lex.GetEntry(1);
  ASSERT_EQ(dog.GetAlternativeCount(), 2);
  EXPECT_EQ(dog.GetAlternative(0).m_nClass, 3);
  EXPECT_EQ(dog.GetAlternative(1).m_nClass, 4);
  // The merged entry has two readings that share a total probability of 1, so each gets 1/2.
  EXPECT_FLOAT_EQ(dog.GetAlternative(0).m_fProbability, 0.5f);
  EXPECT_FLOAT_EQ(dog.GetAlternative(1).m_fProbability, 0.5f);

  EXPECT_TRUE(lex.UnifyDuplicates());
  EXPECT_EQ(lex.m_bNoDuplicates, 1);
}

// Growth by 2500 from capacity -1, the 10000-entry limit of both insertions,
// and the refusal of a word that is present.
TEST(LexiconDoc, InsertionGrowthAndLimit) {
  ScriptedUi ui;
  CSynLexDoc lex;
  EXPECT_EQ(lex.GetCapacity(), -1);
  char word[16];
  // The words count down from w09999 to w00000, so appending leaves the list in reverse order.
  // Five fixed digits make byte order agree with numeric order once it is sorted.
  for (int32_t i = 0; i < 10000; ++i) {
    std::snprintf(word, sizeof word, "w%05d", 9999 - i);
    ASSERT_TRUE(lex.AddWordEntry(word, 3)) << i;
    if (i == 0 || i == 2498) {
      // An empty lexicon has capacity -1, and the first insertion raises it by 2500 to 2499. That
      // is enough for 2499 entries (i = 2498); the 2500th (i = 2499) exceeds it and adds another
      // 2500, giving 4999.
      EXPECT_EQ(lex.GetCapacity(), 2499) << i;
    } else if (i == 2499) {
      EXPECT_EQ(lex.GetCapacity(), 4999);
    }
  }
  // AddWordEntry appends: position 2499 holds 9999 - 2499 = 7500.
  EXPECT_EQ(lex.GetEntry(2499).m_strText, "w07500");
  EXPECT_FLOAT_EQ(lex.GetEntry(0).GetAlternative(0).m_fProbability, 1.0f);
  EXPECT_FALSE(lex.m_bSorted);
  // At the limit AddWordEntry refuses without any message. The flash list compared further down,
  // which holds just AddEntry's notice, confirms this.
  EXPECT_FALSE(lex.AddWordEntry("more", 3));
  EXPECT_EQ(lex.GetEntryCount(), 10000);
  EXPECT_TRUE(ui.Shown_().empty());

  // AddEntry places a word by its sort position, so the list is sorted first; AddWordEntry needed
  // no order.
  lex.SortEntries();
  EXPECT_FALSE(lex.AddEntry(Entry("more")));
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"Lexicon full (10000 entries)"}));
  ui.Clear();
  // The list is still full here, yet the message names the duplicate: presence of the word is
  // checked before the limit.
  EXPECT_FALSE(lex.AddEntry(Entry("w00042")));
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"w00042 already in lexicon!"}));

  // One below the limit the 10000th entry goes in, sorted.
  CSynLexDoc small;
  // Sorting an empty lexicon sets its sorted flag, so the insertions below can go straight to
  // their place: m first, then a in front of it.
  small.SortEntries();
  CLexEntry e = Entry("m", {3, 5});
  e.m_nAbsFreq = 12;
  // The whole entry is taken over, with both readings and the frequency 12, and not just its text.
  EXPECT_TRUE(small.AddEntry(e));
  EXPECT_TRUE(small.AddEntry(Entry("a")));
  EXPECT_EQ(Texts(small), (std::vector<std::string>{"a", "m"}));
  EXPECT_TRUE(small.m_bSorted);
  EXPECT_EQ(small.GetEntry(1).GetAlternativeCount(), 2);
  EXPECT_EQ(small.GetEntry(1).m_nAbsFreq, 12);

  EXPECT_TRUE(small.AddClassToEntry(0, 4));
  // A class the entry already has is refused. So are the indices 2, one past the last entry, and
  // -1, which means that callers may pass an unchecked index.
  EXPECT_FALSE(small.AddClassToEntry(0, 4));
  EXPECT_FALSE(small.AddClassToEntry(2, 4));
  EXPECT_FALSE(small.AddClassToEntry(-1, 4));
}

TEST(LexiconDoc, ClassExamplesAndPairedGrammar) {
  CSynLexDoc lex;
  Fill(lex, {Entry("a", {5}), Entry("b", {5}), Entry("two", {5, 6}), Entry("c", {5}), Entry("d", {5})});
  // Examples are gathered from the end of the list and stop at three, so a is left out. An entry
  // counts just when the class is its sole reading: two has classes 5 and 6 and serves as an
  // example for neither.
  EXPECT_EQ(lex.GetClassExamples(5), (std::vector<std::string>{"d", "c", "b"}));
  EXPECT_TRUE(lex.GetClassExamples(6).empty());
  EXPECT_LT(CompareNamePointers("N", "V"), 0);
  // Names compare by unsigned bytes, so 0xE4 comes after z (0x7A) even where char is signed.
  EXPECT_GT(CompareNamePointers("\xE4", "z"), 0);
  EXPECT_EQ(CompareNamePointers("N", "N"), 0);

  // Without a parent language there is no grammar to ask for, and the result is null.
  EXPECT_EQ(lex.GetPairedGrammarDoc(), nullptr);
  // Declared before the documents because locals are destroyed in reverse order: a document still
  // alive at the end of the test calls ForgetLexiconDoc on this language from its destructor.
  StubLanguage language;
  auto word = std::make_unique<CSynLexDoc>();
  auto morph = std::make_unique<CMorphLexDoc>();
  auto multi = std::make_unique<CMultiwordLexDoc>();
  // Links both directions by hand: the document needs its parent to find its grammar and to pass
  // on the modified flag, and the language needs the slot so that the test can see it emptied.
  for (CLexiconDoc* doc : {static_cast<CLexiconDoc*>(word.get()), static_cast<CLexiconDoc*>(morph.get()),
                           static_cast<CLexiconDoc*>(multi.get())}) {
    doc->m_pParentDoc = &language;
    language.components[doc->m_nKind] = doc;
  }
  EXPECT_EQ(word->GetPairedGrammarDoc(), language.Syn());
  EXPECT_EQ(morph->GetPairedGrammarDoc(), language.Morph());
  EXPECT_EQ(AsGrammarLexicon(word.get()), word.get());
  // The cast converts to the base subobject, whose address may differ from that of the whole
  // document under multiple inheritance.
  EXPECT_EQ(&AsGrammarLexicon(morph.get())->LexiconData(), static_cast<CLexiconDat*>(morph.get()));
  EXPECT_EQ(multi->GetPairedGrammarDoc(), nullptr);

  // A component marked modified marks its language; going, it is forgotten.
  word->SetModifiedFlag(true);
  EXPECT_TRUE(language.IsModified());
  // Destroying the word lexicon clears slot 0 and must leave the morph lexicon in slot 1 alone.
  word.reset();
  EXPECT_EQ(language.components[0], nullptr);
  EXPECT_EQ(language.components[1], morph.get());
  multi->m_pParentDoc = &language;
  multi.reset();
  EXPECT_EQ(language.components[2], nullptr);
  EXPECT_EQ(language.components[1], morph.get());
}

TEST(LexiconDoc, CopyFromIsDeep) {
  CMorphLexDoc source;
  Fill(source, {Entry("ab", {3, 4}), Entry("cd")});
  auto list = std::make_unique<CClassNameList>();
  // Three reserved names plus N make four classes. The count is checked again after V has been
  // added to the copy.
  list->ResetToReserved();
  list->Add("N");
  source.SetOwnClassList(std::move(list));
  source.m_bNoDuplicates = 1;
  source.m_bStateByte2 = 2;
  source.m_bStateByte3 = 3;
  source.m_bStateByte4 = 4;
  source.SetCellSize(300, 200);
  CEntryOrigin origin;
  origin.m_strText = "here";
  source.m_origins.Add(origin);
  source.m_tasks.m_tasks.resize(1);
  source.m_tasks.m_tasks[0].m_strName = "t";
  source.m_tasks.m_nUnstored = 8;

  CLexiconDoc copy;
  // The old entry shows that CopyFrom replaces the contents and doesn't append to them. The target
  // also starts with kind -1 and must take over the source's kind 1.
  Fill(copy, {Entry("old")});
  copy.CopyFrom(source);
  EXPECT_EQ(Texts(copy), Texts(source));
  EXPECT_EQ(copy.m_nKind, 1);
  EXPECT_EQ(copy.m_bNoDuplicates, 1);
  EXPECT_EQ(copy.m_bStateByte2, 2);
  EXPECT_EQ(copy.m_bStateByte3, 3);
  EXPECT_EQ(copy.m_bStateByte4, 4);
  EXPECT_EQ(copy.m_nCellWidth, 300);
  EXPECT_EQ(copy.m_nCellHeight, 200);
  EXPECT_EQ(copy.m_origins, source.m_origins);
  EXPECT_EQ(copy.m_tasks, source.m_tasks);
  ASSERT_NE(copy.GetClassList(), source.GetClassList());
  EXPECT_EQ(copy.GetClassList()->m_names, source.GetClassList()->m_names);

  // Each part of the copy is changed in turn: entry text, reading, class list, origins and tasks.
  // Any storage shared with the source would show up in the checks that follow.
  copy.GetEntry(0).m_strText = "zz";
  copy.GetEntry(0).GetAlternative(0).m_nClass = 9;
  copy.GetClassList()->Add("V");
  copy.m_origins.GetAt(0).m_strText = "there";
  copy.m_tasks.m_tasks[0].m_strName = "u";
  EXPECT_EQ(source.GetEntry(0).m_strText, "ab");
  EXPECT_EQ(source.GetEntry(0).GetAlternative(0).m_nClass, 3);
  EXPECT_EQ(source.GetClassCount(), 4);
  EXPECT_EQ(source.m_origins.GetAt(0).m_strText, "here");
  EXPECT_EQ(source.m_tasks.m_tasks[0].m_strName, "t");

  copy.RemoveAllEntries();
  EXPECT_EQ(copy.GetEntryCount(), 0);
  // Removing the entries also returns the capacity to -1, the state of a new lexicon, so later
  // growth starts from the beginning.
  EXPECT_EQ(copy.GetCapacity(), -1);
  EXPECT_TRUE(copy.IsModified());
}

TEST(LexiconDoc, OwnAndReservedClasses) {
  CQuickFeatureSet grammarSet;
  grammarSet.AddFeature("num");
  // One mask per class, with bit n standing for feature n: the three reserved classes have no
  // feature, N and V have feature 0, num.
  grammarSet.m_classMasks = {0, 0, 0, 1, 1};
  CClassNameList grammarList;
  grammarList.m_names = {"O", "Begin", "End", "N", "V"};

  CSynLexDoc lex;
  // The list and set are lent: the lexicon keeps pointers to objects on this stack frame, which
  // are declared earlier and so outlive it.
  lex.UseClassList(&grammarList);
  lex.UseQuickFeatureSet(&grammarSet);
  lex.m_bCoupled = 1;
  // Copies the lent list and set into objects the lexicon owns and switches to them. Having its
  // own classes ends the coupling, so m_bCoupled drops to 0.
  lex.EnsureOwnClassesAndFeatures();
  ASSERT_NE(lex.GetOwnedClassList(), nullptr);
  EXPECT_EQ(lex.GetClassList(), lex.GetOwnedClassList());
  EXPECT_EQ(lex.GetClassList()->m_names, grammarList.m_names);
  EXPECT_EQ(lex.GetQuickFeatureSet(), lex.GetOwnedQuickFeatureSet());
  EXPECT_EQ(lex.GetQuickFeatureSet()->GetFeatureCount(), 1);
  EXPECT_EQ(lex.m_bCoupled, 0);
  EXPECT_FALSE(lex.IsModified());  // a copy of the list in use

  lex.ResetClassesToReserved();
  EXPECT_EQ(lex.GetClassList()->m_names, (std::vector<std::string>{"O", "Begin", "End"}));
  // Names and masks are indexed by the same class number, so both are cut to the three reserved
  // classes together.
  EXPECT_EQ(lex.GetQuickFeatureSet()->m_classMasks, (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_TRUE(lex.IsModified());
  // Unlike the reset, clearing drops the reserved classes too, and their masks with them.
  lex.ClearClasses();
  EXPECT_EQ(lex.GetClassCount(), 0);
  EXPECT_EQ(lex.GetQuickFeatureSet()->GetClassMaskCount(), 0);

  // With nothing in use: the reserved classes and an empty set.
  CSynLexDoc bare;
  bare.EnsureOwnClassesAndFeatures();
  EXPECT_EQ(bare.GetClassList()->m_names, (std::vector<std::string>{"O", "Begin", "End"}));
  EXPECT_EQ(bare.GetQuickFeatureSet()->GetFeatureCount(), 0);
  EXPECT_FALSE(bare.IsModified());  // the reserved classes add no class
}

TEST(LexiconDoc, ClassChangeHooks) {
  ScriptedUi ui;
  CClassNameList grammarList;
  grammarList.m_names = {"O", "Begin", "End", "N", "V", "A"};
  CSynLexDoc lex;
  CLexEntry a = Entry("a", {5, 3});
  // Entry a gets readings of classes 5 and 3, and the second reading has a coword of class 5.
  // References to a class can thus sit in two places, and both must be counted and renumbered.
  a.GetAlternative(1).Cowords().push_back({"x", 5});
  Fill(lex, {a, Entry("b", {5}), Entry("c", {4})});
  lex.UseClassList(&grammarList);

  // Query of a deletion: 2 readings and 1 coword refer to class 5.
  ui.AnswerBox(IDOK);
  ui.AnswerBox(IDOK);
  EXPECT_TRUE(lex.PreClassChange(kClassDeleted, false, 5));
  ASSERT_EQ(ui.Boxes().size(), 2u);
  EXPECT_EQ(ui.Shown_()[0].caption, "Warning");
  EXPECT_NE(ui.Boxes()[0].find("referred to 3 times in the corresponding lexicon!"), std::string::npos);
  EXPECT_EQ(ui.Shown_()[1].caption, "By the way");
  EXPECT_EQ(ui.Boxes()[1], "1 of these references are in the Cowords");
  ui.Clear();
  // Nothing refers to class 6, so the query returns false and shows nothing.
  EXPECT_FALSE(lex.PreClassChange(kClassDeleted, false, 6));
  EXPECT_TRUE(ui.Shown_().empty());
  // With false as second argument the call is a query. Adding, renaming and sorting lose no
  // reference, so they raise no objection; the unknown operation 7 gives true.
  for (int32_t op : {kClassAdded, kClassRenamed, kClassesSorted}) EXPECT_FALSE(lex.PreClassChange(op, false, 3));
  EXPECT_TRUE(lex.PreClassChange(7, false, 3));
  // With true the change is being committed. A deletion doesn't make the lexicon take its own
  // class list, but a sort does, as the next step shows.
  EXPECT_TRUE(lex.PreClassChange(kClassDeleted, true, 5));
  EXPECT_EQ(lex.GetOwnedClassList(), nullptr);

  // Committing a sort takes own classes; after it readings and cowords
  // carry the new indices and the grammar's new list is in use.
  EXPECT_TRUE(lex.PreClassChange(kClassesSorted, true, -1));
  ASSERT_NE(lex.GetOwnedClassList(), nullptr);
  EXPECT_EQ(lex.GetClassList()->m_names, grammarList.m_names);
  auto sorted = std::make_unique<CClassNameList>();
  sorted->m_names = {"O", "Begin", "End", "A", "N", "V"};
  // Kept because the unique_ptr is moved away below; the lexicon must use this very object and not
  // a copy.
  const CClassNameList* sortedList = sorted.get();
  // Indexed by the old class, holding the new one: N goes 3 to 4, V 4 to 5, and A 5 to 3.
  const CIntList map(std::vector<int32_t>{0, 1, 2, 4, 5, 3});
  EXPECT_TRUE(lex.PostClassChange(kClassesSorted, &map, std::move(sorted)));
  EXPECT_EQ(lex.GetClassList(), sortedList);
  // Each index is mapped once from its old value. Class 5 becomes 3 and must not then be taken for
  // the old 3 and moved on to 4.
  EXPECT_EQ(lex.GetEntry(0).GetAlternative(0).m_nClass, 3);
  EXPECT_EQ(lex.GetEntry(0).GetAlternative(1).m_nClass, 4);
  EXPECT_EQ(lex.GetEntry(0).GetAlternative(1).Cowords()[0].m_nClass, 3);
  EXPECT_EQ(lex.GetEntry(1).GetAlternative(0).m_nClass, 3);
  EXPECT_EQ(lex.GetEntry(2).GetAlternative(0).m_nClass, 5);

  // A deletion maps the class to -1; indices outside the map stay.
  lex.GetEntry(2).GetAlternative(0).m_nClass = 40;
  // Class 3 (A) is deleted, so N moves from 4 to 3 and V from 5 to 4. A reading of the deleted
  // class stays in its entry with class -1.
  const CIntList del(std::vector<int32_t>{0, 1, 2, -1, 3, 4});
  auto reduced = std::make_unique<CClassNameList>();
  reduced->m_names = {"O", "Begin", "End", "N", "V"};
  EXPECT_TRUE(lex.PostClassChange(kClassDeleted, &del, std::move(reduced)));
  EXPECT_EQ(lex.GetEntry(0).GetAlternative(0).m_nClass, -1);
  EXPECT_EQ(lex.GetEntry(0).GetAlternative(1).m_nClass, 3);
  EXPECT_EQ(lex.GetEntry(2).GetAlternative(0).m_nClass, 40);
  EXPECT_EQ(lex.GetClassList()->m_names.back(), "V");
  // A rename moves no index, so no map is needed. The list argument still replaces the one in use,
  // and null leaves the lexicon without a list.
  EXPECT_TRUE(lex.PostClassChange(kClassRenamed, nullptr, nullptr));
  EXPECT_EQ(lex.GetClassList(), nullptr);
  EXPECT_TRUE(ui.AllAnswersUsed());
}

namespace {

// Old set: num (plain sg/pl/du), case (plain nom/acc/dat/gen), def
// (combinable a/b/c); class 3 has all three, class 4 only num.
void OldSet(CQuickFeatureSet& set) {
  // No bits are assigned here: a caller runs AssignBits before encoding, and one test first checks
  // that encoding is refused without it.
  set.AddFeature("num");
  set.AddFeature("case");
  set.AddFeature("def");
  for (const char* v : {"sg", "pl", "du"}) set.GetFeature(0).AddValue(v);
  for (const char* v : {"nom", "acc", "dat", "gen"}) set.GetFeature(1).AddValue(v);
  for (const char* v : {"a", "b", "c"}) set.GetFeature(2).AddValue(v);
  set.GetFeature(2).m_bCombinable = true;
  set.m_classMasks = {0, 0, 0, 7, 1};
}

// New set: features reordered, "du" dropped, values of def reordered, a new
// feature.
void NewSet(CQuickFeatureSet& set) {
  set.AddFeature("extra");
  set.AddFeature("case");
  set.AddFeature("def");
  set.AddFeature("num");
  set.GetFeature(0).AddValue("e0");
  set.GetFeature(0).AddValue("e1");
  for (const char* v : {"gen", "nom", "acc", "dat"}) set.GetFeature(1).AddValue(v);
  for (const char* v : {"c", "a", "b"}) set.GetFeature(2).AddValue(v);
  set.GetFeature(2).m_bCombinable = true;
  for (const char* v : {"sg", "pl"}) set.GetFeature(3).AddValue(v);
  // The masks follow the new feature order: 0xF gives class 3 all four features, and 8 is bit 3,
  // because num has moved from index 0 to index 3.
  set.m_classMasks = {0, 0, 0, 0xF, 8};
}

// Bits of the named values, encoded directly in `set`.
int32_t Encode(const CQuickFeatureSet& set, std::initializer_list<std::pair<const char*, const char*>> values) {
  CDecodedQFeatList list;
  for (auto [feature, value] : values) {
    const int f = set.FindFeature(feature);
    const int v = set.GetFeature(f).FindValue(value);
    if (f < 0 || v < 0) continue;
    // Values of the same feature must share one decoded item: def a and def c become one item with
    // two values, not two items.
    CDecodedQFeat* d = nullptr;
    for (CDecodedQFeat& x : list.m_features)
      if (x.m_nFeature == f) d = &x;
    if (!d) {
      list.m_features.emplace_back();
      // The pointer is taken after the list has grown, since growth may move the items.
      d = &list.m_features.back();
      d->m_nFeature = f;
    }
    d->m_values.push_back(v);
  }
  return static_cast<int32_t>(EncodeQFeatBits(set, list));
}

// An entry with one reading whose bits are stored as given, so tests can also plant patterns that
// no encoding produces, and -1 for a reading without bits.
CLexEntry Reading(const std::string& text, int32_t cls, int32_t bits) {
  CLexEntry e(text);
  e.AddAlternative(cls);
  e.GetAlternative(0).m_nQFeatBits = bits;
  return e;
}

}  // namespace

TEST(QuickFeatureHooks, DecodeAndEncode) {
  ScriptedUi ui;
  CQuickFeatureSet set;
  OldSet(set);
  ASSERT_TRUE(set.AssignBits());
  const uint32_t bits = static_cast<uint32_t>(Encode(set, {{"num", "du"}, {"case", "acc"}, {"def", "a"}, {"def", "c"}}));
  CDecodedQFeatList decoded;
  // Class 3 has mask 7, so its three features are decoded, from the last to the first: def with a
  // and c (0 and 2), case with acc (1), num with du (2). Encoding accepts them in this order and
  // gives the same bits.
  DecodeQFeatBits(set, 3, bits, decoded);
  ASSERT_EQ(decoded.GetCount(), 3);
  EXPECT_EQ(decoded.m_features[0].m_nFeature, 2);  // from the last feature
  EXPECT_EQ(decoded.m_features[0].m_values, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(decoded.m_features[1].m_values, (std::vector<int32_t>{1}));
  EXPECT_EQ(decoded.m_features[2].m_values, (std::vector<int32_t>{2}));
  EXPECT_EQ(EncodeQFeatBits(set, decoded), bits);

  // A plain field that matches no value decodes with no value.
  const CQuickFeature& num = set.GetFeature(0);
  // Class 4 has num alone. With every bit of the num field set, none of its three values matches,
  // so the feature is listed without values and encodes back to 0: such a pattern is not
  // preserved.
  DecodeQFeatBits(set, 4, num.m_nMask, decoded);
  ASSERT_EQ(decoded.GetCount(), 1);
  EXPECT_EQ(decoded.m_features[0].GetValueCount(), 0);
  EXPECT_EQ(EncodeQFeatBits(set, decoded), 0u);

  CDecodedQFeatTable table;
  table.m_lists.push_back(decoded);
  CDecodedQFeatTable copy;
  copy.Copy(table);
  EXPECT_EQ(copy, table);
  CDecodedQFeat f = decoded.m_features[0];
  f.m_values = {1};
  f.Free();
  EXPECT_EQ(f.m_nFeature, -1);
  EXPECT_EQ(f.GetValueCount(), 0);
}

// A change of the set re-encodes every reading to the bits that encoding its
// surviving values directly in the new set gives.
TEST(QuickFeatureHooks, PostChangeReencodes) {
  ScriptedUi ui;
  CQuickFeatureSet oldSet, newSet;
  OldSet(oldSet);
  NewSet(newSet);
  ASSERT_TRUE(oldSet.AssignBits());
  ASSERT_TRUE(newSet.AssignBits());
  // Relates the features and values of the old set to those of the new one: num moves from 0 to 3,
  // acc from value 1 to 2, and du has no counterpart.
  CQuickFeatureRemap remap(oldSet.GetFeatureCount());
  remap.Build(oldSet, newSet);

  // A num field that matches no value next to a valid case: the change must drop the first and
  // keep the second.
  const int32_t unmatched = static_cast<int32_t>(oldSet.GetFeature(0).m_nMask) | Encode(oldSet, {{"case", "dat"}});
  CSynLexDoc lex;
  // The last three readings must stay as they are: class -1 is a deleted class, class 9 lies
  // beyond the five class masks, and bits of -1 mean that none are set.
  Fill(lex, {Reading("full", 3, Encode(oldSet, {{"num", "pl"}, {"case", "acc"}, {"def", "a"}, {"def", "c"}})),
             Reading("dropped", 3, Encode(oldSet, {{"num", "du"}, {"case", "gen"}, {"def", "b"}})),
             Reading("unmatched", 3, unmatched), Reading("num only", 4, Encode(oldSet, {{"num", "pl"}})),
             Reading("deleted class", -1, 12345), Reading("new class", 9, 777), Reading("no bits", 3, -1)});
  lex.UseQuickFeatureSet(&oldSet);

  ASSERT_TRUE(lex.PostQFeatSetChange(oldSet, newSet, remap));
  auto bits = [&](int32_t i) { return lex.GetEntry(i).GetAlternative(0).m_nQFeatBits; };
  EXPECT_EQ(bits(0), Encode(newSet, {{"num", "pl"}, {"case", "acc"}, {"def", "a"}, {"def", "c"}}));
  // Losing du leaves the num field empty, while the case and def values of the same reading are
  // carried over.
  EXPECT_EQ(bits(1), Encode(newSet, {{"case", "gen"}, {"def", "b"}}));
  EXPECT_EQ(bits(2), Encode(newSet, {{"case", "dat"}}));
  EXPECT_EQ(bits(3), Encode(newSet, {{"num", "pl"}}));
  EXPECT_EQ(bits(4), 12345);
  EXPECT_EQ(bits(5), 777);
  EXPECT_EQ(bits(6), -1);
  ASSERT_NE(lex.GetOwnedQuickFeatureSet(), nullptr);
  EXPECT_EQ(lex.GetQuickFeatureSet(), lex.GetOwnedQuickFeatureSet());
  // The lexicon keeps its own copy of the new set, so its readings don't depend on the caller's
  // object.
  EXPECT_NE(lex.GetQuickFeatureSet(), &newSet);
  EXPECT_EQ(lex.GetQuickFeatureSet()->FindFeature("extra"), 0);

  // Sets without assigned bits change nothing.
  CQuickFeatureSet unassigned;
  // Each call has one unassigned set, first the old and then the new, so the two messages show
  // that both are checked. A refusal comes before any reading is touched.
  EXPECT_FALSE(lex.PostQFeatSetChange(unassigned, newSet, remap));
  EXPECT_FALSE(lex.PostQFeatSetChange(newSet, unassigned, remap));
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"Old Bits not yet assigned", "New Bits not yet assigned"}));
  EXPECT_EQ(bits(3), Encode(newSet, {{"num", "pl"}}));
}

// A reading that cannot be decoded stops the change before any reading is
// touched: the lexicon never holds two bit layouts.
TEST(QuickFeatureHooks, PostChangeIsAllOrNothing) {
  ScriptedUi ui;
  CQuickFeatureSet oldSet, newSet;
  OldSet(oldSet);
  ASSERT_TRUE(oldSet.AssignBits());
  // A combinable feature whose 256 values all claim bit 0 (damaged).
  oldSet.AddFeature("wide");
  CQuickFeature& wide = oldSet.GetFeature(3);
  wide.m_bCombinable = true;
  for (int k = 0; k < 256; ++k) {
    wide.AddValue("v" + std::to_string(k));
    wide.GetValue(k).m_nPattern = 1;
  }
  // The sixth mask belongs to class 5, and 8 is bit 3, the feature just added.
  oldSet.m_classMasks.push_back(8);  // class 5
  NewSet(newSet);
  ASSERT_TRUE(newSet.AssignBits());
  CQuickFeatureRemap remap(oldSet.GetFeatureCount());
  remap.Build(oldSet, newSet);

  CSynLexDoc lex;
  const int32_t before = Encode(oldSet, {{"num", "pl"}});
  Fill(lex, {Reading("bad", 5, 1), Reading("good", 4, before)});
  // The error is put as a question and not as a message box, so its answer goes into the other
  // queue.
  ui.Answer("y");
  EXPECT_FALSE(lex.PostQFeatSetChange(oldSet, newSet, remap));
  EXPECT_EQ(ui.Questions(), (std::vector<std::string>{"Err: PostQFeatSetChange(): abnormally large ValueNrNrMax: 256"}));
  EXPECT_EQ(lex.GetEntry(1).GetAlternative(0).m_nQFeatBits, before);
  EXPECT_EQ(lex.GetEntry(0).GetAlternative(0).m_nQFeatBits, 1);
  EXPECT_EQ(lex.GetOwnedQuickFeatureSet(), nullptr);
}

TEST(QuickFeatureHooks, PreChangeAsksAboutReferences) {
  ScriptedUi ui;
  CQuickFeatureSet oldSet, newSet, noDef;
  OldSet(oldSet);
  NewSet(newSet);
  NewSet(noDef);
  // Has to happen before the remap is built, which then finds no counterpart for def. Since du is
  // missing from this set as well, dropFeature covers two losses.
  noDef.m_features.erase(noDef.m_features.begin() + 2);  // "def" gone
  ASSERT_TRUE(oldSet.AssignBits());
  CQuickFeatureRemap dropValue(oldSet.GetFeatureCount()), dropFeature(oldSet.GetFeatureCount());
  dropValue.Build(oldSet, newSet);
  dropFeature.Build(oldSet, noDef);

  CSynLexDoc lex;
  // The reading plain uses pl, which survives, and so raises no question. The reading gone has
  // class -1, so its bits are not taken as references.
  Fill(lex, {Reading("plain", 3, Encode(oldSet, {{"num", "pl"}})),
             Reading("dual", 3, Encode(oldSet, {{"num", "du"}, {"def", "b"}})), Reading("gone", -1, -2)});
  lex.UseQuickFeatureSet(&oldSet);

  ui.AnswerBox(IDNO);
  // Answering No makes the call return false, which tells the caller not to go on with the change.
  EXPECT_FALSE(lex.PreQFeatSetChange(dropValue));
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Shown_()[0].caption, "Serious Warning");
  EXPECT_EQ(ui.Shown_()[0].type, static_cast<unsigned>(MB_YESNO | MB_ICONWARNING));
  EXPECT_EQ(ui.Boxes()[0],
            "You want to delete Value <du> of Feature <num>, but it is still referred to in the Lexicon (ex: "
            "<<dual>>)! Go on anyway? (disadvised)");
  ui.Clear();
  ui.AnswerBox(IDYES);
  EXPECT_TRUE(lex.PreQFeatSetChange(dropValue));
  EXPECT_EQ(ui.Boxes().size(), 1u);

  // Features from the last: the dropped feature, then the dropped value.
  ui.Clear();
  // Two losses are still referred to by the entry dual, so two answers are queued: feature def
  // (index 2) is asked about before value du of num (index 0).
  ui.AnswerBox(IDYES);
  ui.AnswerBox(IDYES);
  EXPECT_TRUE(lex.PreQFeatSetChange(dropFeature));
  ASSERT_EQ(ui.Boxes().size(), 2u);
  EXPECT_EQ(ui.Boxes()[0],
            "You want to delete Feature <def>, but it is still referred to in the Lexicon (ex: <<dual>>)! Go on "
            "anyway? (disadvised)");
  EXPECT_NE(ui.Boxes()[1].find("Value <du> of Feature <num>"), std::string::npos);
  EXPECT_TRUE(ui.AllAnswersUsed());
}

TEST(QuickFeatureHooks, EncodeImported) {
  ScriptedUi ui;
  CQuickFeatureSet set;
  OldSet(set);
  std::vector<CLexEntry> entries = {Reading("x", 3, -1), Reading("y", 3, -1)};
  // One table per entry, with one list per reading. The first table stays empty, so the first
  // entry keeps its -1.
  std::vector<CDecodedQFeatTable> tables(2);
  tables[1].m_lists.resize(1);
  tables[1].m_lists[0].m_features.resize(2);
  tables[1].m_lists[0].m_features[0].m_nFeature = 1;
  tables[1].m_lists[0].m_features[0].m_values = {3};
  tables[1].m_lists[0].m_features[1].m_nFeature = 2;
  // A value of -1 is skipped when encoding, which leaves index 1, b. Index 3 of case is gen.
  tables[1].m_lists[0].m_features[1].m_values = {-1, 1};
  CSynLexDoc lex;
  EXPECT_FALSE(lex.EncodeImportedQFeatBits(set, tables, 2, entries));
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"New Bits not yet assigned"}));
  ASSERT_TRUE(set.AssignBits());
  EXPECT_TRUE(lex.EncodeImportedQFeatBits(set, tables, 2, entries));
  EXPECT_EQ(entries[0].GetAlternative(0).m_nQFeatBits, -1);  // no decoded list
  EXPECT_EQ(entries[1].GetAlternative(0).m_nQFeatBits, Encode(set, {{"case", "gen"}, {"def", "b"}}));
}

namespace {

// The origins dialog, scripted by the test.
class ScriptedOriginsDialog : public EntryOriginsDialog {
 public:
  // Installs itself and keeps the dialog it replaces, which the destructor puts back. Nested use
  // therefore has to end in reverse order.
  ScriptedOriginsDialog() : m_previous(SetEntryOriginsDialog(this)) {}
  ~ScriptedOriginsDialog() override { SetEntryOriginsDialog(m_previous); }
  bool Run(EntryOriginsDialogData& data) override {
    // Recorded before act runs, so seen holds what the lexicon passed in and not what the script
    // made of it. act must be set before a run, since calling an empty std::function throws.
    seen.push_back(data);
    return act(data);
  }

  std::function<bool(EntryOriginsDialogData&)> act;
  std::vector<EntryOriginsDialogData> seen;

 private:
  EntryOriginsDialog* m_previous;
};

// Acts as a user who accepts the proposed text as a new origin: the new index is the choice, and
// m_bChanged tells the lexicon to take over the edited list.
bool AddProposal(EntryOriginsDialogData& data) {
  CEntryOrigin o;
  o.m_strText = data.m_strProposal;
  data.m_nChosen = data.m_origins.Add(o);
  data.m_bChanged = true;
  return true;
}

// Holds the clock at noon UTC on 14 December 2026 and the user name at ann; tm_year counts from
// 1900 and tm_mon from 0. The clock lambda captures this object, so moving now moves the clock,
// and the object must not be copied or moved while installed.
struct FixedClockAndUser {
  FixedClockAndUser() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 12;
    now = ::timegm(&t);
    SetClock([this] { return now; });
    SetUserNameSource([] { return std::string("ann"); });
  }
  ~FixedClockAndUser() {
    // Empty functions take the lambdas out again; the clock's would otherwise point to a destroyed
    // object.
    SetClock({});
    SetUserNameSource({});
  }
  int64_t now;
};

}  // namespace

TEST(LexiconOrigins, RegisterImportOrigin) {
  ScriptedUi ui;
  FixedClockAndUser fixed;
  // Whatever the user's locale, the month is the C locale's.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // German shortens the month to Dez, so a proposal built with the user's locale would differ. If
  // this locale is not installed, setlocale returns null and changes nothing.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  ScriptedOriginsDialog dialog;
  CSynLexDoc lex;
  dialog.act = AddProposal;
  EXPECT_EQ(lex.RegisterImportOrigin("/data/words.txt"), 0);
  // Restored before the first ASSERT, which could leave the test early with the locale still
  // changed. The earlier name was copied into a string because later setlocale calls may overwrite
  // the buffer.
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_EQ(dialog.seen.size(), 1u);
  EXPECT_EQ(dialog.seen[0].m_strProposal, "Imported from /data/words.txt by ann on <14 Dec 2026>");
  EXPECT_TRUE(dialog.seen[0].m_bProposalGiven);
  EXPECT_FALSE(dialog.seen[0].m_bChooseOnly);
  EXPECT_EQ(dialog.seen[0].m_pLexDoc, &lex);
  ASSERT_EQ(lex.m_origins.GetCount(), 1);
  EXPECT_EQ(lex.m_origins.GetAt(0).m_tFirstTap, fixed.now);
  EXPECT_EQ(lex.m_origins.GetAt(0).m_tLastTap, fixed.now);
  EXPECT_EQ(lex.m_origins.GetAt(0).m_bCounted, 0);
  EXPECT_TRUE(lex.IsModified());

  // Chosen again later: only the last tap moves.
  fixed.now += 3600;
  dialog.act = [](EntryOriginsDialogData& data) {
    data.m_nChosen = 0;
    return true;
  };
  EXPECT_EQ(lex.RegisterImportOrigin("/data/words.txt"), 0);
  EXPECT_EQ(lex.m_origins.GetAt(0).m_tFirstTap, fixed.now - 3600);
  EXPECT_EQ(lex.m_origins.GetAt(0).m_tLastTap, fixed.now);
  EXPECT_EQ(dialog.seen[1].m_origins.GetCount(), 1);

  // Cancelled: -1 and nothing changes but the recount before the dialog;
  // so without any dialog.
  lex.RecountOrigins();
  const CEntryOriginList before = lex.m_origins;
  dialog.act = [](EntryOriginsDialogData& data) {
    // The script edits the dialog's own data and then returns false: the added origin must not
    // reach the lexicon.
    AddProposal(data);
    return false;
  };
  // The clock moves on so that a time written despite the cancellation would show up in the
  // comparison.
  fixed.now += 10;
  EXPECT_EQ(lex.RegisterImportOrigin("/other"), -1);
  EXPECT_EQ(lex.m_origins, before);
  {
    // Removes the dialog for this block and keeps the pointer to reinstall it. With none
    // installed, an edit ends like a cancelled one.
    EntryOriginsDialog* mine = SetEntryOriginsDialog(nullptr);
    EXPECT_EQ(lex.EditOrigins("p", true), -1);
    SetEntryOriginsDialog(mine);
  }
  EXPECT_TRUE(ui.Shown_().empty());
}

// Counting, and entries that follow the origins when the dialog deletes one.
TEST(LexiconOrigins, CountsAndDeletedOrigins) {
  ScriptedUi ui;
  ScriptedOriginsDialog dialog;
  CSynLexDoc lex;
  for (const char* text : {"o0", "o1", "o2"}) {
    CEntryOrigin o;
    o.m_strText = text;
    lex.m_origins.Add(o);
  }
  Fill(lex, {Entry("a"), Entry("b"), Entry("c"), Entry("d"), Entry("e")});
  // By origin: o0 has a, o1 has b, o2 has c and e, and d has none.
  const int32_t refs[] = {0, 1, 2, -1, 2};
  for (int32_t i = 0; i < 5; ++i) lex.GetEntry(i).m_origin.m_nIndex = refs[i];

  // An index outside the list gives 0. The value -1 does not count the entries without an origin,
  // or d would make it 1.
  EXPECT_EQ(lex.CountEntriesOfOrigin(-1), 0);
  EXPECT_EQ(lex.CountEntriesOfOrigin(3), 0);
  EXPECT_EQ(lex.CountEntriesOfOrigin(2), 2);
  EXPECT_EQ(lex.m_origins.GetAt(2).m_bCounted, 1);
  EXPECT_EQ(lex.m_origins.GetAt(2).m_nEntryCount, 0);  // only RecountOrigins stores
  // Origins already flagged as counted are skipped. CountEntriesOfOrigin set the flag of o2
  // without storing its result, so its stored count remains 0 although two entries refer to it.
  EXPECT_TRUE(lex.RecountOrigins());
  EXPECT_EQ(lex.m_origins.GetAt(0).m_nEntryCount, 1);
  EXPECT_EQ(lex.m_origins.GetAt(1).m_nEntryCount, 1);
  EXPECT_EQ(lex.m_origins.GetAt(2).m_nEntryCount, 0);  // its flag was set
  // Moving b to o0 doesn't clear the flag, so the stored count stays at 1 until m_bCounted is
  // reset; then a and b give 2.
  lex.GetEntry(1).m_origin.m_nIndex = 0;
  lex.RecountOrigins();
  EXPECT_EQ(lex.m_origins.GetAt(0).m_nEntryCount, 1);
  lex.m_origins.GetAt(0).m_bCounted = 0;
  lex.RecountOrigins();
  EXPECT_EQ(lex.m_origins.GetAt(0).m_nEntryCount, 2);
  lex.GetEntry(1).m_origin.m_nIndex = 1;

  dialog.act = [](EntryOriginsDialogData& data) {
    data.m_origins.m_origins.erase(data.m_origins.m_origins.begin() + 1);
    // Indexed by the old origin: o1 is gone (-1) and o2 moves from 2 to 1. The chosen index 1
    // already refers to the shortened list.
    data.m_oldToNew = CIntList(std::vector<int32_t>{0, -1, 1});
    data.m_bChanged = true;
    data.m_nChosen = 1;
    return true;
  };
  EXPECT_EQ(lex.EditOrigins("o2", true), 1);
  EXPECT_TRUE(dialog.seen[0].m_bChooseOnly);
  ASSERT_EQ(lex.m_origins.GetCount(), 2);
  EXPECT_EQ(lex.m_origins.GetAt(1).m_strText, "o2");
  // Entry b loses its origin, c and e follow o2 to index 1, and d, which had none, stays at -1.
  const int32_t after[] = {0, -1, 1, -1, 1};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(lex.GetEntry(i).m_origin.m_nIndex, after[i]) << i;

  // A chosen index outside the list counts as none.
  dialog.act = [](EntryOriginsDialogData& data) {
    data.m_nChosen = 5;
    return true;
  };
  EXPECT_EQ(lex.EditOrigins("x", false), -1);
}

TEST(LexiconTasks, EntriesFollowDeletedTasks) {
  CSynLexDoc lex;
  Fill(lex, {Entry("a"), Entry("b")});
  lex.GetEntry(0).m_taskStates.Set(0, kReady, 5);
  lex.GetEntry(0).m_taskStates.Set(1, kPartial, 6);
  lex.GetEntry(0).m_taskStates.Set(2, kUnchecked, 7);
  lex.GetEntry(1).m_taskStates.Set(1, kReady, 8);
  // Task 0 stays, task 1 is deleted and task 2 becomes 1. The first entry keeps two states, with
  // readiness and time 7 moving along with the renumbered task; the second had a state for task 1
  // alone and ends up with none.
  lex.RemapEntryTaskStates(CIntList(std::vector<int32_t>{0, -1, 1}));
  const EntryTaskStates& a = lex.GetEntry(0).m_taskStates;
  ASSERT_EQ(a.GetCount(), 2);
  EXPECT_EQ(a.GetTaskId(0), 0);
  EXPECT_EQ(a.GetReadiness(0).m_nReadiness, kReady);
  EXPECT_EQ(a.GetTaskId(1), 1);
  EXPECT_EQ(a.GetReadiness(1).m_nReadiness, kUnchecked);
  EXPECT_EQ(a.GetReadiness(1).m_tLastReadinessChangeTime, 7);
  EXPECT_EQ(lex.GetEntry(1).m_taskStates.GetCount(), 0);
}
