// Coupling a grammar with its lexicon: classes mapped by name, the
// lexicon's list rewritten, placeholders named or kept.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/XuNode.h"
#include "grammar/SynGramDoc.h"
#include "platform/docview/FileDialog.h"
#include "tests/support/TempDir.h"
#include "tests/support/AllocationMeter.h"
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
  {  // Cancel, then No to the abort question: the same name is asked again
    Coupling c({"A", "B", "C", "D"}, {});
    c.Word("b", 7);
    ui.ExpectBox("Name 7 Terminals manually by example?", IDYES);
    ui.Answer("A");
    ui.ExpectBox("A already used before. Take another name.", IDCANCEL);
    ui.ExpectBox("Do you REALLY want to ABORT the program?", IDNO);
    ui.Answer("Noun");
    EXPECT_TRUE(c.doc.CoupleTerms(c.lexicon));
    EXPECT_EQ(c.doc.GetClassName(7), "Noun");
    EXPECT_TRUE(ui.AllAnswersUsed());
  }
  {  // No: the placeholder " 7" becomes a class of both
    Coupling c({"A", "B", "C", "D"}, {});
    c.Word("b", 7);
    ui.ExpectBox("Name 7 Terminals manually by example?", IDNO);
    EXPECT_TRUE(c.doc.CoupleTerms(c.lexicon));
    EXPECT_EQ(c.doc.GetClassName(7), " 7");
    EXPECT_EQ(c.LexiconNames().back(), " 7");
  }
  {  // class numbers of any size map by key: no table sized by them
    Coupling c({"A", "B", "C", "D"}, {});
    c.Word("a", 0x7FFFFFF0);
    c.Word("b", -0x7FFFFFF0);
    ui.ExpectBox("Name 7 Terminals manually by example?", IDNO);
    const sxtest::AllocationMeter meter;
    EXPECT_TRUE(c.doc.CoupleTerms(c.lexicon));
    EXPECT_LT(meter.Peak(), 1u << 20);
    EXPECT_EQ(c.doc.GetClassName(8), " 8");
    EXPECT_EQ(c.Classes(), (std::vector<int32_t>{8, 7}));  // a negative number counts as class 2
  }
}

namespace {

XuTreePtr Is(int32_t feature, int32_t value) {
  auto n = std::make_shared<CXuNode>(XU_EQUAL);
  n->AddChild(CXuNode::Feature(feature));
  n->AddChild(CXuNode::Value(feature, value));
  return n;
}

std::vector<std::string> FeatureNames(const CQuickFeatureSet& set) {
  std::vector<std::string> v;
  for (int f = 0; f < set.GetFeatureCount(); ++f) v.push_back(set.GetFeature(f).m_strName);
  return v;
}

std::vector<std::string> ValueNames(const CQuickFeature& feature) {
  std::vector<std::string> v;
  for (int k = 0; k < feature.GetValueCount(); ++k) v.push_back(feature.GetValue(k).m_strName);
  return v;
}

// A grammar with "num" (sg, pl) and "case" (nom, acc) on N, an arrow
// testing num = sg; a lexicon with the same classes owning "num" (pl, sg,
// du) and "Gen" (m, f) on N.
struct FeatureCoupling {
  FeatureCoupling() {
    auto g = sxtest::GrammarBuilder()
                 .Classes({"N"})
                 .Feature("num", {"sg", "pl"})
                 .Feature("case", {"nom", "acc"})
                 .RelevantToClass("N", "num")
                 .RelevantToClass("N", "case")
                 .Phrase("S")
                 .Read(0, "N", 1)
                 .Tree(Is(0, 0))
                 .Build();
    doc.Copy(*g);
    doc.ResizePhraseTables();
    lexicon.m_dat.m_nKind = 0;
    auto list = std::make_unique<CClassNameList>();
    for (const char* name : {"O", "Begin", "End", "N"}) list->Add(name);
    lexicon.m_dat.SetOwnClassList(std::move(list));
    auto set = std::make_unique<CQuickFeatureSet>();
    for (const auto& [name, values] : std::vector<std::pair<const char*, std::vector<const char*>>>{
             {"num", {"pl", "sg", "du"}}, {"Gen", {"m", "f"}}}) {
      set->AddFeature(name);
      for (const char* v : values) set->GetFeature(set->GetFeatureCount() - 1).AddValue(v);
    }
    set->m_classMasks = {0, 0, 0, 0x3};
    lexicon.m_dat.SetOwnQuickFeatureSet(std::move(set));
  }
  const CXuNode& ArrowTree() { return *doc.GetProc(0).GetStation(0).GetTransition(0).m_pTree; }
  CSynGramDoc doc;
  sxtest::StubLexicon lexicon;
};

}  // namespace

TEST(CoupleQuickFeatures, DifferingSetsAreUnitedInByteOrder) {
  ScriptedUi ui;
  FeatureCoupling c;
  EXPECT_TRUE(c.doc.CoupleWithLexicon(c.lexicon));
  const CQuickFeatureSet& set = c.doc.m_quickFeatures;
  // Capitals before small letters; a shared feature keeps the grammar's values.
  EXPECT_EQ(FeatureNames(set), (std::vector<std::string>{"Gen", "case", "num"}));
  EXPECT_EQ(ValueNames(set.GetFeature(0)), (std::vector<std::string>{"f", "m"}));
  EXPECT_EQ(ValueNames(set.GetFeature(1)), (std::vector<std::string>{"acc", "nom"}));
  EXPECT_EQ(ValueNames(set.GetFeature(2)), (std::vector<std::string>{"pl", "sg"}));
  EXPECT_EQ(set.GetClassMask(3), 0x7u);
  // The arrow still tests num = sg, at the new indices.
  CXuNode expected(XU_EQUAL);
  expected.AddChild(CXuNode::Feature(2));
  expected.AddChild(CXuNode::Value(2, 1));
  EXPECT_EQ(c.ArrowTree(), expected);
  EXPECT_EQ(c.lexicon.m_dat.GetOwnedQuickFeatureSet(), nullptr);
  EXPECT_EQ(c.lexicon.m_dat.GetQuickFeatureSet(), &c.doc.m_quickFeatures);
  EXPECT_EQ(c.lexicon.trace, (std::vector<std::string>{"PreQFeat", "PostQFeat"}));
  EXPECT_EQ(c.lexicon.m_dat.m_bCoupled, 1);
  EXPECT_TRUE(c.doc.IsModified());
  EXPECT_TRUE(c.lexicon.IsModified());
}

TEST(CoupleQuickFeatures, RefusalsAndLimitsChangeNothing) {
  ScriptedUi ui;
  {  // the lexicon declines to lose "du"
    FeatureCoupling c;
    c.lexicon.refuseQFeatChange = true;
    EXPECT_FALSE(c.doc.CoupleQuickFeatures(c.lexicon));
    EXPECT_EQ(FeatureNames(c.doc.m_quickFeatures), (std::vector<std::string>{"num", "case"}));
    EXPECT_NE(c.lexicon.m_dat.GetOwnedQuickFeatureSet(), nullptr);
    EXPECT_EQ(c.lexicon.m_dat.GetQuickFeatureSet(), c.lexicon.m_dat.GetOwnedQuickFeatureSet());
    CXuNode unchanged(XU_EQUAL);
    unchanged.AddChild(CXuNode::Feature(0));
    unchanged.AddChild(CXuNode::Value(0, 0));
    EXPECT_EQ(c.ArrowTree(), unchanged);
  }
  // A set holds 32 features: 32 united names fit, 33 are refused; the
  // 64th name is refused while the names are gathered.
  struct Limit {
    int lexiconFeatures;
    bool direct;  // built past the set's own limit, as a damaged file could
    const char* box;
  };
  for (const Limit& l : {Limit{31, false, nullptr}, Limit{32, false, "Too many Quick features (max=32)"},
                         Limit{63, true, "Too many Quick features (max=64)"}}) {
    FeatureCoupling c;
    CQuickFeatureSet* set = c.lexicon.m_dat.GetOwnedQuickFeatureSet();
    while (set->GetFeatureCount() < l.lexiconFeatures) {
      const std::string name = "f" + std::to_string(set->GetFeatureCount());
      if (l.direct) set->m_features.push_back(std::make_unique<CQuickFeature>(name));
      else ASSERT_TRUE(set->AddFeature(name));
    }
    if (l.box) ui.ExpectBox(l.box, IDOK);
    // "num" is shared, "case" is the grammar's own.
    EXPECT_EQ(c.doc.CoupleQuickFeatures(c.lexicon), l.box == nullptr) << l.lexiconFeatures;
    if (l.box) {
      EXPECT_EQ(c.doc.m_quickFeatures.GetFeatureCount(), 2);
      EXPECT_EQ(c.lexicon.m_dat.GetOwnedQuickFeatureSet(), set);
      EXPECT_EQ(set->GetFeatureCount(), l.lexiconFeatures);
      EXPECT_TRUE(c.lexicon.trace.empty());
    } else {
      EXPECT_EQ(c.doc.m_quickFeatures.GetFeatureCount(), 32);
    }
  }
  {
    FeatureCoupling c;
    CQuickFeature& gen = c.lexicon.m_dat.GetOwnedQuickFeatureSet()->GetFeature(1);
    while (gen.GetValueCount() < 64) gen.AddValue("v" + std::to_string(gen.GetValueCount()));
    ui.ExpectBox("Too many Quick features Values(max=64)", IDOK);
    EXPECT_FALSE(c.doc.CoupleQuickFeatures(c.lexicon));
    EXPECT_EQ(FeatureNames(c.doc.m_quickFeatures), (std::vector<std::string>{"num", "case"}));
  }
}

TEST(CoupleTerms, MinimalGrammarIsReplacedOnlyByAReadableFile) {
  ScriptedUi ui;
  TempDir dir;
  const std::string good = (dir / "Full.sgm").string();
  {
    CSynGramDoc full;
    auto g = sxtest::GrammarBuilder().Classes({"Det", "N", "V", "Adj", "Adv"}).Phrase("S").Path({"Begin", "End"}).Build();
    full.Copy(*g);
    full.ResizePhraseTables();
    ASSERT_TRUE(full.OnSaveDocument(good));
  }
  const std::string damaged = (dir / "Damaged.sgm").string();
  {
    std::ofstream(damaged) << "not a grammar";
  }
  std::string answer;
  const FileDialogHook old = SetFileDialogHook([&](const FileDialogRequest& r, std::string& path) {
    EXPECT_EQ(r.defaultExt, "sgm");
    path = answer;
    return !answer.empty();
  });
  auto attempt = [&](const std::string& file) {
    auto c = std::make_unique<Coupling>(std::vector<std::string>{}, std::vector<std::string>{});
    c->Word("b", 7);
    answer = file;
    ui.ExpectBox("Load a non-minimal syntactical grammar in Language instead and extract TermNames from it?", IDYES);
    return c;
  };
  {  // cancelled: nothing changes
    auto c = attempt("");
    EXPECT_FALSE(c->doc.CoupleWithLexicon(c->lexicon));
    EXPECT_EQ(c->doc.GetClassCount(), 3);
    EXPECT_EQ(c->lexicon.m_dat.m_bCoupled, 0);
  }
  {  // a file that does not load: the box, the grammar as it was
    auto c = attempt(damaged);
    ui.ExpectBox("Incompatible in submodule CAtnDoc", IDOK);
    ui.ExpectBox("Unexpected file format.", IDOK);
    EXPECT_FALSE(c->doc.CoupleWithLexicon(c->lexicon));
    EXPECT_EQ(c->doc.GetClassCount(), 3);
    EXPECT_EQ(c->doc.GetProcCount(), 1);
  }
  {  // read into the same document, then coupled
    auto c = attempt(good);
    EXPECT_TRUE(c->doc.CoupleWithLexicon(c->lexicon));
    EXPECT_EQ(c->doc.GetClassName(7), "Adv");
    EXPECT_EQ(c->doc.GetPathName(), good);
    EXPECT_EQ(c->lexicon.m_dat.m_bCoupled, 1);
    EXPECT_EQ(c->Classes(), (std::vector<int32_t>{7}));
  }
  SetFileDialogHook(old);
}

// The coupling marks a document only when it changed what the document
// holds: classes added, an entry renumbered, a listed name or a mask
// replaced, a quick-feature set rebuilt.  Names that only extend the
// lexicon's list (or give a list to a lexicon without one) change nothing.
TEST(Coupling, MarksOnlyTheDocumentsItChanged) {
  ScriptedUi ui;
  struct Case {
    const char* what;
    std::vector<std::string> grammar, lexicon;
    std::vector<int32_t> words;
    bool grammarMarked, lexiconMarked;
  } cases[] = {
      {"equal lists", {"Det", "N"}, {"O", "Begin", "End", "Det", "N"}, {3, 4}, false, false},
      {"no list, no entries", {"Det", "N"}, {}, {}, false, false},
      {"no list, grammar indices", {"Det", "N"}, {}, {3, 4}, false, false},
      {"shorter list", {"Det", "N"}, {"O", "Begin", "End", "Det"}, {3}, false, false},
      {"renumbered", {"N", "V"}, {"O", "Begin", "End", "V", "N"}, {3, 4}, false, true},
      {"class of the lexicon only", {"N", "V"}, {"O", "Begin", "End", "N", "V", "Adv"}, {5}, true, false},
      {"both", {"N", "V"}, {"O", "Begin", "End", "Adv", "X", "N"}, {5, 3}, true, true},
  };
  for (const Case& k : cases) {
    Coupling c(k.grammar, k.lexicon);
    for (int32_t cls : k.words) c.Word("w", cls);
    c.doc.SetModifiedFlag(false);
    EXPECT_TRUE(c.doc.CoupleWithLexicon(c.lexicon)) << k.what;
    EXPECT_EQ(c.LexiconNames(), c.doc.GetClassNames()) << k.what;
    EXPECT_EQ(c.doc.IsModified(), k.grammarMarked) << k.what;
    EXPECT_EQ(c.lexicon.IsModified(), k.lexiconMarked) << k.what;
  }

  // Quick features: a lexicon set that adds nothing to the grammar's,
  // already in byte order, leaves the grammar unmarked; the lexicon's own
  // set grew.
  auto g = sxtest::GrammarBuilder()
               .Classes({"N"})
               .Feature("case", {"acc", "nom"})
               .Feature("num", {"pl", "sg"})
               .RelevantToClass("N", "num")
               .Phrase("S")
               .Path({"Begin", "End"})
               .Build();
  Coupling c({}, {"O", "Begin", "End", "N"});
  c.doc.Copy(*g);
  c.doc.ResizePhraseTables();
  auto set = std::make_unique<CQuickFeatureSet>();
  set->AddFeature("num");
  for (const char* v : {"sg", "pl"}) set->GetFeature(0).AddValue(v);
  set->m_classMasks = {0, 0, 0, 0x1};
  c.lexicon.m_dat.SetOwnQuickFeatureSet(std::move(set));
  c.doc.SetModifiedFlag(false);
  EXPECT_TRUE(c.doc.CoupleQuickFeatures(c.lexicon));
  EXPECT_EQ(FeatureNames(c.doc.m_quickFeatures), (std::vector<std::string>{"case", "num"}));
  EXPECT_FALSE(c.doc.IsModified());
  EXPECT_TRUE(c.lexicon.IsModified());
}
