// The language file with its lexicon components: presence flags, one class
// table, side files and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Archive.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/SynGramDoc.h"
#include "lexicon/LexiconDoc.h"
#include "platform/core/FileIO.h"
#include "shell/LanguageDoc.h"
#include "shell/ToParseDocument.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<uint8_t> Store(CLanguageDoc& doc) {
  CArchive ar;
  doc.Serialize(ar);
  return ar.TakeBytes();
}

size_t Count(const std::vector<uint8_t>& bytes, const std::string& text) {
  size_t n = 0;
  const std::string s(bytes.begin(), bytes.end());
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(LanguageDoc, LexiconsStoreOnceEachClassAndLoadBack) {
  ScriptedUi ui;
  CLanguageDoc lang;
  ASSERT_TRUE(lang.OnNewDocument());
  // A hand-filled word lexicon of a new language, content byte clear.
  lang.m_pSynLexDoc->ResetClassesToReserved();
  lang.m_pSynLexDoc->AddWordEntry("cat", 0);
  lang.m_pMultiwordLexDoc->AddWordEntry("take care", 0);
  ASSERT_EQ(lang.m_pSynLexDoc->m_bContentValid, 0);
  lang.m_strCorpusPath = "corpus.txt";
  const std::vector<uint8_t> first = Store(lang);
  // Word and multiword lexicons only; CLexiconDoc's record once.
  EXPECT_EQ(Count(first, "CLexiconDoc"), 1u);
  EXPECT_EQ(Count(first, "CLanguageDoc"), 1u);
  ui.SetLenient(true);

  CLanguageDoc back;
  CArchive in(first);
  back.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);
  // The empty morpheme lexicon stays out of the file.
  EXPECT_EQ(back.m_nLoadedPresence & 7, CLanguageDat::kHasWordLexicon | CLanguageDat::kHasMultiwordLexicon);
  ASSERT_NE(back.m_pMorphLexDoc, nullptr);  // every component exists
  EXPECT_EQ(back.m_pMorphLexDoc->GetEntryCount(), 0);
  ASSERT_EQ(back.m_pSynLexDoc->GetEntryCount(), 1);
  EXPECT_EQ(back.m_pSynLexDoc->GetEntry(0).m_strText, "cat");
  EXPECT_EQ(back.m_pMultiwordLexDoc->GetEntryCount(), 1);
  EXPECT_EQ(back.m_strCorpusPath, "corpus.txt");
  // Once attached to the language (as opening does) the lexicons couple
  // with their grammars again and store as before.
  for (CHieraDocument* doc : {static_cast<CHieraDocument*>(back.m_pMorphGramDoc),
                              static_cast<CHieraDocument*>(back.m_pSynGramDoc),
                              static_cast<CHieraDocument*>(back.m_pSynLexDoc),
                              static_cast<CHieraDocument*>(back.m_pMorphLexDoc),
                              static_cast<CHieraDocument*>(back.m_pMultiwordLexDoc)})
    doc->m_pParentDoc = &back;
  EXPECT_EQ(Store(back), first);
}

TEST(LanguageDoc, OldLayoutAndDamagedFiles) {
  ScriptedUi ui;
  ui.SetLenient(true);
  // Version 0: no class record, the four components unconditionally.
  CLanguageDoc old;
  CArchive bad(ByteBuilder().I32(0).bytes());
  EXPECT_THROW(old.Serialize(bad), CArchiveException);
  EXPECT_NE(std::find(ui.Boxes().begin(), ui.Boxes().end(), "Incompatible in submodule CLanguageDoc"),
            ui.Boxes().end());
  // A failed load leaves no component open.
  old.DeleteContents();
  EXPECT_EQ(old.m_pSynLexDoc, nullptr);
  EXPECT_EQ(old.m_pMultiwordLexDoc, nullptr);
}

TEST(LanguageDoc, SideFilesOnlyForComponentsTheFileLacks) {
  ScriptedUi ui;
  ui.SetLenient(true);
  TempDir dir("sx-lang");
  std::filesystem::current_path(dir.path);
  CLanguageDoc lang;
  ASSERT_TRUE(lang.OnNewDocument());
  lang.m_pSynLexDoc->AddWordEntry("fresh", 0);
  ASSERT_TRUE(lang.OnSaveDocument("Test.lng"));
  // A stale word lexicon and a morpheme lexicon beside it.
  CSynLexDoc stale;
  stale.AddWordEntry("stale", 0);
  ASSERT_TRUE(stale.OnSaveDocument("Test.slx"));
  CMorphLexDoc morph;
  morph.AddWordEntry("ing", 0);
  ASSERT_TRUE(morph.OnSaveDocument("Test.mlx"));
  WriteFileAtomically("Test.mwl", ByteBuilder().I32(7).bytes());  // damaged

  CLanguageDoc back;
  ASSERT_TRUE(back.OnOpenDocument("Test.lng"));
  EXPECT_EQ(back.GetShortName(), "Test");
  ASSERT_EQ(back.m_pSynLexDoc->GetEntryCount(), 1);
  EXPECT_EQ(back.m_pSynLexDoc->GetEntry(0).m_strText, "fresh");
  EXPECT_EQ(back.m_pSynLexDoc->GetPathName(), "Test.slx");
  ASSERT_EQ(back.m_pMorphLexDoc->GetEntryCount(), 1);
  EXPECT_EQ(back.m_pMorphLexDoc->GetEntry(0).m_strText, "ing");
  EXPECT_TRUE(back.m_pMultiwordLexDoc->GetPathName().empty());
  EXPECT_EQ(back.m_pMultiwordLexDoc->GetEntryCount(), 0);
  EXPECT_EQ(back.m_pSynLexDoc->m_pParentDoc, &back);
  EXPECT_FALSE(back.IsModified());
  std::filesystem::current_path("/");
}

namespace {

// A language whose word lexicon holds `words` (text, class; class -2 for an
// entry without class possibilities) and the given class names, stored as
// they are: detached from its language, the lexicon is not coupled.
std::vector<uint8_t> LanguageFile(const std::vector<std::string>& classNames,
                                  const std::vector<std::pair<std::string, int32_t>>& words) {
  CLanguageDoc lang;
  EXPECT_TRUE(lang.OnNewDocument());
  CLexiconDoc& lex = *lang.m_pSynLexDoc;
  auto list = std::make_unique<CClassNameList>();
  for (const std::string& name : classNames) list->Add(name);
  lex.SetOwnClassList(std::move(list));
  for (const auto& [text, cls] : words) {
    CLexEntry entry(text);
    if (cls != -2) entry.m_alternatives.push_back(CLexAlternative(cls));
    lex.CLexiconDat::AddEntry(std::move(entry));
  }
  lex.m_pParentDoc = nullptr;
  std::vector<uint8_t> bytes = Store(lang);
  lex.m_pParentDoc = &lang;
  return bytes;
}

// Loads a language file and attaches its components, as opening does.
void Load(CLanguageDoc& lang, const std::vector<uint8_t>& bytes) {
  CArchive in(bytes);
  lang.Serialize(in);
  for (CHieraDocument* doc : {static_cast<CHieraDocument*>(lang.m_pMorphGramDoc),
                              static_cast<CHieraDocument*>(lang.m_pSynGramDoc),
                              static_cast<CHieraDocument*>(lang.m_pSynLexDoc),
                              static_cast<CHieraDocument*>(lang.m_pMorphLexDoc),
                              static_cast<CHieraDocument*>(lang.m_pMultiwordLexDoc)})
    doc->m_pParentDoc = &lang;
}

}  // namespace

// Class numbers read from a language file: those outside the class list go
// when the lexicon loads; what loads stores, loads and stores again to the
// same bytes.
TEST(LanguageDoc, LexiconClassNumbersFromTheFileSettle) {
  const int32_t huge = 0x7FFFFFF0;
  struct Row {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, int32_t>> words;
    bool dropped;  // the load drops a possibility
  };
  const std::vector<std::string> named = {"O", "Begin", "End", "N"};
  const Row rows[] = {
      {"named list, class past its end", named, {{"cat", 3}, {"dog", 9}}, true},
      {"named list, class far past its end", named, {{"cat", 3}, {"dog", huge}}, true},
      {"no names, huge class", {}, {{"cat", 3}, {"dog", huge}}, true},
      {"no names, negative class", {}, {{"cat", 4}, {"dog", -huge}}, true},
      {"no names, an entry without classes", {}, {{"a", 3}, {"b", 7}, {"c", -2}}, false},
      {"no names, classes the grammar lacks", {}, {{"a", 5}, {"b", 100}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedUi ui;
    ui.SetLenient(true);
    const std::vector<uint8_t> file = LanguageFile(row.names, row.words);
    CLanguageDoc first;
    Load(first, file);
    const std::vector<std::string> flashes = ui.Flashes();
    EXPECT_EQ(std::any_of(flashes.begin(), flashes.end(),
                          [](const std::string& f) { return f.find("Damaged lexicon") != std::string::npos; }),
              row.dropped);
    const CLexiconDoc& lex = *first.m_pSynLexDoc;
    for (int32_t e = 0; e < lex.GetEntryCount(); ++e)
      for (const CLexAlternative& a : lex.GetEntry(e).m_alternatives) {
        EXPECT_GE(a.m_nClass, -1);
        EXPECT_LE(a.m_nClass, row.names.empty() ? kMaxClassWithoutList : 3);
      }
    const std::vector<uint8_t> stored = Store(first);
    CLanguageDoc second;
    Load(second, stored);
    EXPECT_EQ(Store(second), stored);
  }
}

namespace {

namespace fs = std::filesystem;

// Saves a language of folder `dir` with the test text `text` attached (as
// chosen in the file dialog: the whole path); with `asBefore` the file
// holds the path as earlier versions stored it, whole.
void SaveWithText(const fs::path& dir, const fs::path& text, bool asBefore) {
  fs::current_path(dir);
  CLanguageDoc lang;
  ASSERT_TRUE(lang.OnNewDocument());
  lang.m_pSynLexDoc->AddWordEntry("cat", 0);
  lang.m_strCorpusPath = text.string();
  if (asBefore) {
    WriteFileAtomically("L.lng", Store(lang));
  } else {
    ASSERT_TRUE(lang.OnSaveDocument("L.lng"));
  }
}

std::string TextOf(const fs::path& p) {
  const std::vector<uint8_t> bytes = ReadWholeFile(p.string());
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// A working folder copied whole: the copy's language opens the copy's test
// text, and saving the text writes there only.  Files that stored the whole
// path still open their text.
TEST(LanguageDoc, ACopiedFolderUsesItsOwnTestText) {
  const fs::path old = fs::current_path();
  const struct {
    const char* what;
    bool asBefore;
    const char* text;       // where the text lies, below the temporary folder
    bool removeOriginal;    // the original folder moved away
    const char* copyOpens;  // below the temporary folder
  } cases[] = {
      {"beside the language", false, "orig/the.txt", false, "copy/the.txt"},
      {"in a folder below it", false, "orig/texts/the.txt", false, "copy/texts/the.txt"},
      {"outside the folder", false, "corpora/the.txt", false, "corpora/the.txt"},
      {"stored whole, beside", true, "orig/texts/the.txt", false, "copy/texts/the.txt"},
      {"stored whole, outside", true, "corpora/the.txt", false, "corpora/the.txt"},
      {"stored whole, the original moved away", true, "orig/texts/the.txt", true, "copy/texts/the.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi ui;
    ui.SetLenient(true);
    TempDir tmp("sx-copied");
    const fs::path d = fs::canonical(tmp.path);
    fs::create_directories(d / "orig");
    fs::create_directories(d / "corpora");
    fs::create_directories((d / c.text).parent_path());
    WriteFileAtomically((d / c.text).string(), std::vector<uint8_t>{'O', 'n', 'e', '.', '\n'});
    ASSERT_NO_FATAL_FAILURE(SaveWithText(d / "orig", d / c.text, c.asBefore));
    fs::copy(d / "orig", d / "copy", fs::copy_options::recursive);
    if (c.removeOriginal) fs::rename(d / "orig", d / "gone");

    // The original opens its own text.
    if (!c.removeOriginal) {
      fs::current_path(d / "orig");
      CLanguageDoc original;
      ASSERT_TRUE(original.OnOpenDocument("L.lng"));
      ASSERT_NE(original.m_pCorpusTextDoc, nullptr);
      EXPECT_EQ(original.m_pCorpusTextDoc->GetPathName(), (d / c.text).string());
      original.OnCloseDocument();
    }

    fs::current_path(d / "copy");
    CLanguageDoc copy;
    ASSERT_TRUE(copy.OnOpenDocument("L.lng"));
    ASSERT_NE(copy.m_pCorpusTextDoc, nullptr);
    CToParseDocument& text = *copy.m_pCorpusTextDoc;
    EXPECT_EQ(text.GetPathName(), (d / c.copyOpens).string());
    ASSERT_EQ(text.m_nSentences, 1);
    text.m_strLines = {"Two."};
    text.SetModifiedFlag(true);
    text.OnFileSave();
    EXPECT_EQ(TextOf(d / c.copyOpens), "Two.\n");
    if (std::string(c.copyOpens).rfind("copy/", 0) == 0) {
      EXPECT_EQ(TextOf(d / (c.removeOriginal ? "gone" : "orig") / fs::path(c.text).lexically_relative("orig")),
                "One.\n");
    }

    // Saved in the copy, a text beside it is stored relative to it.
    ASSERT_TRUE(copy.OnSaveDocument("L.lng"));
    const std::vector<uint8_t> saved = ReadWholeFile("L.lng");
    const std::string bytes(saved.begin(), saved.end());
    EXPECT_EQ(bytes.find((d / c.copyOpens).string()) == std::string::npos,
              std::string(c.copyOpens).rfind("copy/", 0) == 0);
    copy.OnCloseDocument();
    fs::current_path(old);
  }
}
