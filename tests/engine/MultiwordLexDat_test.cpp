/*
 * Checks how multiword notation is split into words and how a multiword lexicon is linked to the
 * word and morpheme lexicons. Notation such as take !care (of) becomes a list of words with
 * optional and central flags. A build turns each entry into a reference that holds every word's
 * index in both lexicons, -1 where it is not found, and notes the multiword's own index at the
 * entries of its central word. These indices are positions, so the build has to run again once a
 * lexicon changes. A faulty entry stops the build partway.
 */
#include "engine/MultiwordLexDat.h"

#include <gtest/gtest.h>

#include "tests/support/ScriptedUi.h"

namespace {

// Sorting may move entries away from the order of the list, so the tests ask Index() for a
// position instead of counting.
void AddWords(CLexiconDat& lex, std::initializer_list<const char*> words) {
  for (const char* w : words) lex.AddEntry(CLexEntry(w));
  lex.SortEntries();
}

// Does not sort, so the entries stay in the order of the calls and the first call makes multiword
// 0. The notation is stored as plain text; its faults come to light only in the build.
void AddMultiword(CMultiwordLexDat& mw, const std::string& text, int32_t kind = 0) {
  CLexEntry e(text);
  e.m_alternatives.emplace_back(kind);
  e.m_alternatives.back().m_fProbability = 1.0f;
  mw.AddEntry(std::move(e));
}

int32_t Index(const CLexiconDat& lex, const char* word) { return lex.FindEntryIndex(word); }

const char* const kCaption = "Error trying to make other lexica references consistent with Multiword lexicon";

}  // namespace

// Backslashes are dropped and a run of blanks parts two words just once. A bracketed word has to
// end in ')', but its text stops at the first one: (b)x) gives b, while (b)x in the second table
// fails.
TEST(MultiwordNotation, WordsOptionalAndCentral) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    std::vector<bool> optional;
    int central;  // position, -1 none
  } cases[] = {
      {"take !care (of)", {"take", "care", "of"}, {false, false, true}, 1},
      {"\\\\a  b\\ \\c  ", {"a", "b", "c"}, {false, false, false}, -1},
      {"(b)x)", {"b"}, {true}, -1},
      {"()", {""}, {true}, -1},
      {"!", {""}, {false}, 0},
      {"", {}, {}, -1},
  };
  for (const Case& c : cases) {
    std::vector<MultiwordNotationWord> words;
    std::string error, warning;
    ASSERT_TRUE(ParseMultiwordNotation(c.text, 0, words, error, warning)) << c.text;
    ASSERT_EQ(words.size(), c.words.size()) << c.text;
    // Stays -1 when no word is marked. There can be one central word at most, since a second one
    // makes the parse fail.
    int central = -1;
    for (size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i].m_strWord, c.words[i]) << c.text;
      EXPECT_EQ(words[i].m_bOptional, c.optional[i]) << c.text;
      if (words[i].m_bCentral) central = static_cast<int>(i);
    }
    EXPECT_EQ(central, c.central) << c.text;
    // A lone ! still parses, as an empty central word, and is the one case that warns; the empty
    // optional word from () does not.
    EXPECT_EQ(warning.empty(), std::string(c.text) != "!") << c.text;
  }

  struct Failure {
    const char* text;
    const char* error;
  } failures[] = {
      {"a !b !c", "Multiple central words in multiword 4 <<a !b !c>>"},
      {"a (b c", "No closing ')' found in multiword 4 <<a (b c>>"},
      {"(b)x", "No closing ')' found in multiword 4 <<(b)x>>"},
      {"(", "No closing ')' found in multiword 4 <<(>>"},
  };
  for (const Failure& f : failures) {
    std::vector<MultiwordNotationWord> words;
    std::string error, warning;
    // The 4 is the multiword's number, which comes back in the error text.
    EXPECT_FALSE(ParseMultiwordNotation(f.text, 4, words, error, warning));
    EXPECT_EQ(error, f.error);
  }
}

TEST(MultiwordReferences, ResolveWordsAndAnchorOnTheCentralWord) {
  ScriptedUi ui;
  CSynLexDat word;
  AddWords(word, {"take", "care", "of", "kick", "bucket", "the"});
  CMorphLexDat morph;
  AddWords(morph, {"care", "of", "s"});
  CMultiwordLexDat mw;
  EXPECT_EQ(mw.GetClassCount(), kMultiwordKindCount);
  EXPECT_EQ(mw.GetClassList()->NameAt(0), "Fixed Contiguous");
  AddMultiword(mw, "take !care (of)");
  AddMultiword(mw, "kick the bucket");
  AddMultiword(mw, "!of unknown");

  ASSERT_TRUE(mw.BuildMultiwordReferences(&morph, &word));
  EXPECT_TRUE(ui.Boxes().empty());
  ASSERT_EQ(mw.GetReferenceCount(), 3);

  const CMultiwordReference* r = mw.GetReference(0);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->GetWordCount(), 3);
  EXPECT_EQ(r->m_nCentralPosition, 1);
  EXPECT_EQ(r->m_words[0].m_nWordLexIndex, Index(word, "take"));
  // A word may be in one lexicon and not in the other: take is no morpheme, so only its word index
  // is set.
  EXPECT_EQ(r->m_words[0].m_nMorphLexIndex, -1);
  EXPECT_EQ(r->m_words[1].m_nWordLexIndex, Index(word, "care"));
  EXPECT_EQ(r->m_words[1].m_nMorphLexIndex, Index(morph, "care"));
  EXPECT_EQ(r->m_words[2].m_bOptional, 1);
  EXPECT_EQ(r->m_words[2].m_nWordLexIndex, Index(word, "of"));

  EXPECT_EQ(word.GetEntry(Index(word, "care")).m_multiwords, std::vector<int32_t>{0});
  EXPECT_EQ(morph.GetEntry(Index(morph, "care")).m_multiwords, std::vector<int32_t>{0});
  EXPECT_TRUE(word.GetEntry(Index(word, "take")).m_multiwords.empty());
  // The word of occurs in multiwords 0 and 2 but is central only in 2, so 0 is not in its list.
  EXPECT_EQ(word.GetEntry(Index(word, "of")).m_multiwords, std::vector<int32_t>{2});

  // Without a central word: words, but no anchor.
  const CMultiwordReference* kick = mw.GetReference(1);
  EXPECT_FALSE(kick->HasCentralWord());
  EXPECT_EQ(kick->m_words[1].m_nWordLexIndex, Index(word, "the"));
  EXPECT_TRUE(word.GetEntry(Index(word, "bucket")).m_multiwords.empty());
  // A word found in no lexicon gets -1 and does not make the build fail.
  EXPECT_EQ(mw.GetReference(2)->m_words[1].m_nWordLexIndex, -1);
  EXPECT_EQ(mw.GetReference(3), nullptr);
}

// Every build remakes the references, so indices follow lexicons that
// were extended or re-sorted, and the back-lists are filled again.
TEST(MultiwordReferences, RebuildFollowsChangedLexicons) {
  ScriptedUi ui;
  CSynLexDat word;
  AddWords(word, {"take", "care"});
  CMultiwordLexDat mw;
  AddMultiword(mw, "take !care");
  ASSERT_TRUE(mw.BuildMultiwordReferences(nullptr, &word));
  // The two insertions sort before both words, so care moves from index 0 to 2 and take from 1 to
  // 3; the indices of the first build are now wrong.
  word.InsertEntrySorted(CLexEntry("a"));
  word.InsertEntrySorted(CLexEntry("besides"));
  ASSERT_TRUE(mw.BuildMultiwordReferences(nullptr, &word));
  const CMultiwordReference* r = mw.GetReference(0);
  EXPECT_EQ(r->m_words[0].m_nWordLexIndex, Index(word, "take"));
  EXPECT_EQ(r->m_words[1].m_nWordLexIndex, Index(word, "care"));
  // One 0 and not two: the second build starts the list afresh instead of adding to it.
  EXPECT_EQ(word.GetEntry(Index(word, "care")).m_multiwords, std::vector<int32_t>{0});
  EXPECT_TRUE(word.GetEntry(Index(word, "take")).m_multiwords.empty());

  // An unsorted word lexicon is still searched correctly.
  word.AddEntry(CLexEntry("Zoo"));
  // AddEntry appends and clears the sorted flag, so Zoo is the last entry, which the index checked
  // below relies on.
  EXPECT_FALSE(word.m_bSorted);
  AddMultiword(mw, "!Zoo");
  ASSERT_TRUE(mw.BuildMultiwordReferences(nullptr, &word));
  EXPECT_EQ(mw.GetReference(1)->m_words[0].m_nWordLexIndex, word.GetEntryCount() - 1);
}

TEST(MultiwordReferences, FaultyMultiwordStopsTheBuildWithTheBox) {
  ScriptedUi ui;
  CSynLexDat word;
  AddWords(word, {"a", "b", "c"});
  CMultiwordLexDat mw;
  AddMultiword(mw, "a !b");
  // The percent sign has to come out unchanged in the box, which it would not if the text were
  // used as a format string.
  AddMultiword(mw, "100% !b !c");
  AddMultiword(mw, "!c");
  EXPECT_FALSE(mw.BuildMultiwordReferences(nullptr, &word));
  ASSERT_EQ(ui.Boxes(), std::vector<std::string>{"Multiple central words in multiword 1 <<100% !b !c>>"});
  EXPECT_EQ(ui.Shown_()[0].caption, kCaption);
  EXPECT_EQ(ui.Shown_()[0].type, MB_OK | MB_ICONWARNING);
  // The multiword before the faulty one is linked; the faulty one and those
  // after it are not.
  EXPECT_EQ(mw.GetReference(0)->GetWordCount(), 2);
  EXPECT_EQ(mw.GetReference(1)->GetWordCount(), 0);
  // The build did not get to multiword 2, yet it has a reference, one without words, so callers
  // get a pointer here and not null.
  EXPECT_EQ(mw.GetReference(2)->GetWordCount(), 0);
  EXPECT_EQ(word.GetEntry(Index(word, "b")).m_multiwords, std::vector<int32_t>{0});
  // The word c is central in multiwords 1 and 2, and neither was linked.
  EXPECT_TRUE(word.GetEntry(Index(word, "c")).m_multiwords.empty());
}

// The multiword kinds are classes 0 to 5: a multiword lexicon stores and
// loads without consistency notices and keeps every kind as stored.
TEST(MultiwordLexicon, StoreAndLoadKeepTheKinds) {
  ScriptedUi ui;
  CMultiwordLexDat mw;
  AddMultiword(mw, "a !b", 0);
  AddMultiword(mw, "c d", 5);
  mw.AddEntry(CLexEntry("e !f"));  // no kind
  CArchive out;
  mw.Serialize(out);
  const std::vector<uint8_t> bytes = out.TakeBytes();

  CMultiwordLexDat loaded;
  CArchive in(bytes);
  loaded.Serialize(in);
  EXPECT_TRUE(ui.Flashes().empty());
  // False means there was nothing to repair: neither kind 0 nor the entry without a kind counts as
  // a missing class.
  EXPECT_FALSE(loaded.RepairMissingClasses());
  EXPECT_EQ(loaded.GetEntry(0).GetAlternative(0).m_nClass, 0);
  EXPECT_EQ(loaded.GetEntry(1).GetAlternative(0).m_nClass, 5);
  EXPECT_EQ(loaded.GetEntry(2).GetAlternativeCount(), 0);
  EXPECT_EQ(loaded.GetClassList()->NameAt(5), "Flexible Disordered Discontiguous");
  CArchive again;
  loaded.Serialize(again);
  // Storing the loaded lexicon again must give the same bytes, which also covers the fields not
  // checked one by one.
  EXPECT_EQ(again.Bytes(), bytes);
}
