// Coupling a grammar with its lexicon: classes mapped by name, the
// lexicon's list rewritten, placeholders named or kept.
#include <gtest/gtest.h>

#include "grammar/SynGramDoc.h"
#include "tests/grammar/StubPeers.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

struct Coupling {
  Coupling(std::vector<std::string> grammarClasses, std::vector<std::string> lexiconClasses) {
    sxtest::GrammarBuilder b;
    for (const std::string& name : grammarClasses) b.Classes({name.c_str()});
    auto g = b.Phrase("S").Path({"Begin", "End"}).Build();
    doc.Copy(*g);
    doc.ResizePhraseTables();
    lexicon.m_dat.m_nKind = 0;
    if (!lexiconClasses.empty()) {
      auto list = std::make_unique<CClassNameList>();
      for (const std::string& name : lexiconClasses) list->Add(name);
      lexicon.m_dat.SetOwnClassList(std::move(list));
    }
  }
  void Word(const char* text, int32_t cls) {
    CLexEntry entry(text);
    entry.m_alternatives.push_back(CLexAlternative(cls));
    lexicon.m_dat.AddEntry(std::move(entry));
  }
  std::vector<int32_t> Classes() {
    std::vector<int32_t> v;
    for (int32_t e = 0; e < lexicon.m_dat.GetEntryCount(); ++e)
      v.push_back(lexicon.m_dat.GetEntry(e).m_alternatives[0].m_nClass);
    return v;
  }
  std::vector<std::string> LexiconNames() {
    std::vector<std::string> v;
    for (int32_t c = 0; c < lexicon.m_dat.GetClassCount(); ++c) v.push_back(lexicon.m_dat.GetClassList()->NameAt(c));
    return v;
  }
  CSynGramDoc doc;
  sxtest::StubLexicon lexicon;
};

}  // namespace

TEST(CoupleTerms, ClassesMappedByName) {
  ScriptedUi ui;
  {  // equal lists: nothing renumbered, the lexicon coupled
    Coupling c({"Det", "N"}, {"O", "Begin", "End", "Det", "N"});
    c.Word("the", 3);
    c.Word("dog", 4);
    EXPECT_TRUE(c.doc.CoupleWithLexicon(c.lexicon));
    EXPECT_EQ(c.Classes(), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(c.doc.GetClassCount(), 5);
    EXPECT_EQ(c.lexicon.m_dat.m_bCoupled, 1);
  }
  {  // lexicon class 5 is grammar class 3; a lexicon-only class is added
    Coupling c({"N", "V"}, {"O", "Begin", "End", "Adv", "X", "N"});
    c.Word("dog", 5);
    c.Word("well", 3);
    EXPECT_TRUE(c.doc.CoupleWithLexicon(c.lexicon));
    EXPECT_EQ(c.doc.GetClassNames(), (std::vector<std::string>{"O", "Begin", "End", "N", "V", "Adv"}));
    EXPECT_EQ(c.Classes(), (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(c.LexiconNames(), c.doc.GetClassNames());
    EXPECT_TRUE(c.doc.IsModified());
  }
}

TEST(CoupleTerms, NamelessClasses) {
  ScriptedUi ui;
  {  // indices 3..7 against 8 grammar classes stay
    Coupling c({"A", "B", "C", "D", "E"}, {});
    for (int32_t k = 3; k <= 7; ++k) c.Word("w", k);
    EXPECT_TRUE(c.doc.CoupleTerms(c.lexicon));
    EXPECT_EQ(c.Classes(), (std::vector<int32_t>{3, 4, 5, 6, 7}));
    EXPECT_TRUE(ui.Boxes().empty());
  }
  {  // against 7 classes: a placeholder named by the script
    Coupling c({"A", "B", "C", "D"}, {});
    c.Word("b", 7);
    ui.ExpectBox("Name 7 Terminals manually by example?", IDYES);
    ui.Answer("");       // empty: asked again
    ui.Answer("y");      // bare "y": asked again
    ui.Answer("A");      // a name in use
    ui.ExpectBox("A already used before. Take another name.", IDRETRY);
    ui.Answer("Noun");
    EXPECT_TRUE(c.doc.CoupleTerms(c.lexicon));
    EXPECT_EQ(c.doc.GetClassName(7), "Noun");
    EXPECT_EQ(c.Classes(), (std::vector<int32_t>{7}));
    EXPECT_TRUE(ui.AllAnswersUsed());
  }
}
