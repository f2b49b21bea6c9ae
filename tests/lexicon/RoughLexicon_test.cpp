// A rough word lexicon from running text.
#include <gtest/gtest.h>

#include "lexicon/LexiconDoc.h"
#include "platform/docview/DocTemplate.h"
#include "shell/DocTemplates.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/lexicon/ImportSupport.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

using namespace sxtest;

namespace {

// Extract overwrites the same file on each call, but doc lives through the whole test, so a second
// extraction meets the entries of the first unless doc is emptied in between. The member path is
// built from dir and has to stay declared after it.
class RoughLexicon : public ::testing::Test {
 protected:
  bool Extract(const std::string& text) {
    WriteFile(path, text);
    return doc.ExtractRoughLexicon(path.string());
  }
  // Keeps the order of the lexicon, so comparing the result with a list checks the sorting as well
  // as the entries.
  std::vector<std::string> Described() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < doc.GetEntryCount(); ++i) out.push_back(Describe(doc, doc.GetEntry(i)));
    return out;
  }

  ScriptedUi ui;
  TempDir dir;
  std::filesystem::path path = dir / "text.txt";
  CSynLexDoc doc;
};

}  // namespace

TEST_F(RoughLexicon, WordsAreLettersHyphensAndHighBytes) {
  ASSERT_TRUE(Extract("A well-known dog's 2nd bone, the\tdog\r\nand k\xc3\xb6ttur -- well-known.\n"));
  // A digit or an apostrophe ends a word: "2nd" leaves "nd", and "dog's" gives "dog" and "s",
  // which brings "dog" to 2. The lone "--" counts as a word because hyphens are word characters.
  // "A" comes before the lower-case words because the order is by byte.
  EXPECT_EQ(Described(), (std::vector<std::string>{"--/1 N", "A/1 N", "and/1 N", "bone/1 N", "dog/2 N", "k\xc3\xb6ttur/1 N",
                                                   "nd/1 N", "s/1 N", "the/1 N", "well-known/2 N"}));
  // The document had no classes before, so the extraction also sets up the class list: O, Begin
  // and End, followed by N for the words.
  EXPECT_EQ(doc.GetOwnedClassList()->m_names, (std::vector<std::string>{"O", "Begin", "End", "N"}));
  EXPECT_TRUE(doc.m_bSorted);
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Done"});
  EXPECT_EQ(ui.StatusTexts().front(), "reading word 1 ( 0.00%). Found entries: 1");
}

TEST_F(RoughLexicon, RepeatsAroundTheThousandthWordEndSorted) {
  std::string text;
  // The second letter repeats after 26 words and the third after 3. These periods share no factor,
  // so the pairs repeat after 78 words: 78 different words, each occurring 19 or 20 times in 1500.
  for (int i = 0; i < 1500; ++i) text += "w" + std::string(1, static_cast<char>('a' + (i * 7) % 26)) + std::string(1, static_cast<char>('a' + i % 3)) + " ";
  ASSERT_TRUE(Extract(text));
  int total = 0;
  for (int32_t i = 0; i < doc.GetEntryCount(); ++i) {
    total += doc.GetEntry(i).m_nAbsFreq;
    if (i > 0) {
      // Strictly less, so this rules out duplicates as well as a wrong order.
      EXPECT_LT(doc.GetEntry(i - 1).m_strText, doc.GetEntry(i).m_strText);
    }
  }
  EXPECT_EQ(total, 1500);
  EXPECT_EQ(doc.GetEntryCount(), 78);
  // Never a question, whatever the order of the lexicon.
  EXPECT_TRUE(ui.Questions().empty());
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(RoughLexicon, LongRunsAreCutAndAFullLexiconRefusesNewWords) {
  ASSERT_TRUE(Extract(std::string(300, 'x') + " y"));
  EXPECT_EQ(doc.GetEntry(0).m_strText, std::string(255, 'x'));
  // A cut never splits a UTF-8 sequence; a run that is no UTF-8 is cut at
  // the limit, never to nothing.
  const struct {
    std::string text, word;
  } cuts[] = {
      {std::string(254, 'x') + "\xc3\xb6", std::string(254, 'x')},
      {std::string(253, 'x') + "\xe2\x82\xac", std::string(253, 'x')},
      {std::string(256, '\x80'), std::string(255, '\x80')},
      {std::string(254, 'x') + "\x80\x80", std::string(254, 'x') + "\x80"},
  };
  // The limit is 255 bytes. 254 letters and a two-byte character make 256, and cutting at 255
  // would leave half the character, so the word ends at 254. 256 bytes of \x80 have no start byte
  // to go back to and are cut at 255.
  for (const auto& cut : cuts) {
    CSynLexDoc fresh;
    // Copying an empty lexicon over doc removes the word of the previous round, so the count of 1
    // below belongs to this text alone.
    doc.CopyFrom(fresh);
    ASSERT_TRUE(Extract(cut.text));
    ASSERT_EQ(doc.GetEntryCount(), 1);
    EXPECT_EQ(doc.GetEntry(0).m_strText, cut.word);
    CArchive out;
    doc.Serialize(out);
    const std::vector<uint8_t> stored = out.TakeBytes();
    CSynLexDoc back;
    CArchive in(stored);
    back.Serialize(in);
    CArchive again;
    back.Serialize(again);
    // Reading the cut word back and writing it again must give the same bytes, so the cut length
    // survives storing.
    EXPECT_EQ(again.TakeBytes(), stored);
  }

  CSynLexDoc full;
  full.ResetClassesToReserved();
  // O, Begin and End take places 0 to 2, so N becomes class 3, the class number given to
  // AddWordEntry below.
  full.GetOwnedClassList()->Add("N");
  // Words of letters only: "waaaa", "waaab", ...
  for (int i = 0; i < kMaxLexiconEntries - 1; ++i) {
    std::string word = "w";
    // Writes i as four base-26 digits after the "w". The lowest digit comes first and each later
    // one is inserted before it, so 27 becomes "waabb" and the words rise with i.
    for (int k = 3, n = i; k >= 0; --k, n /= 26) word.insert(1, 1, static_cast<char>('a' + n % 26));
    full.AddWordEntry(word, 3);
  }
  doc.CopyFrom(full);
  ui.ExpectBox("A lexicon holds at most 10000 entries: 2 words of the text were not added.", IDOK);
  // One place is free and "aa" takes it. "bb" and "cc" are the 2 refused words, while "waaaa" and
  // the second "aa" already have entries and are still counted.
  ASSERT_TRUE(Extract("aa bb cc waaaa aa"));
  EXPECT_EQ(doc.GetEntryCount(), kMaxLexiconEntries);
  EXPECT_EQ(doc.GetEntry(0).m_strText, "aa");
  EXPECT_EQ(doc.GetEntry(0).m_nAbsFreq, 2);
  EXPECT_EQ(doc.GetEntry(1).m_nAbsFreq, 1);  // an unknown frequency counts from 0
}

TEST_F(RoughLexicon, MissingTextChangesNothing) {
  ui.Answer("y");
  EXPECT_FALSE(doc.ExtractRoughLexicon((dir / "none.txt").string()));
  // Not even the class list is set up when the text cannot be read.
  EXPECT_EQ(doc.GetClassCount(), -1);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(RoughLexicon, ApplicationCommandMakesANewWordLexicon) {
  CMultiDocTemplate tmpl(kSynLexDocStrings.id, kSynLexDocStrings.strings, SX_RUNTIME_CLASS(CSynLexDoc));
  // The template lives on this test's stack, so the global pointer has to get its previous value
  // back before the test returns.
  CDocTemplate* previous = std::exchange(theApp.m_pSynLexTemplate, &tmpl);
  ScriptedFileDialog files;
  WriteFile(path, "one two two");
  // The empty first answer stands for a cancelled file dialog, which must make no document; the
  // second answer picks the text.
  files.answers = {"", path.string()};
  theApp.OnExtractRoughLexicon();
  EXPECT_EQ(tmpl.GetDocumentCount(), 0u);
  EXPECT_EQ(files.requests[0].initialName, "*.txt");
  EXPECT_EQ(files.requests[0].defaultExt, "txt");
  theApp.OnExtractRoughLexicon();
  ASSERT_EQ(tmpl.GetDocumentCount(), 1u);
  auto* made = dynamic_cast<CLexiconDoc*>(tmpl.GetDocuments()[0]);
  ASSERT_NE(made, nullptr);
  // "one two two" gives two entries, the repeated word being counted rather than added.
  EXPECT_EQ(made->GetEntryCount(), 2);
  EXPECT_EQ(made->GetShortName(), "");
  EXPECT_EQ(ui.StatusTexts().back(), "");
  // A text that cannot be read leaves no document behind.
  files.answers = {(dir / "none.txt").string()};
  ui.Answer("y");
  theApp.OnExtractRoughLexicon();
  EXPECT_EQ(tmpl.GetDocumentCount(), 1u);
  EXPECT_EQ(ui.Flashes().front(), "From which File should the words be extracted");
  theApp.m_pSynLexTemplate = previous;
}
