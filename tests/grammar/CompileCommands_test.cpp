// The grammar document's compile, prepare and parse commands with the
// parse-forest and parse-tree documents they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "render3d/D3DFsm.h"

#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/View.h"
#include "shell/DocTemplates.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/engine/ParseTestSupport.h"
#include "tests/grammar/ParseTemplates.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/grammar/StubPeers.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SpecialFiles.h"

using parsetest::Word;
using parsetest::WorkDir;

namespace {

// A syntactic grammar document holding the nested fixture grammar, with a
// procedure document per phrase.
struct GrammarDoc {
  explicit GrammarDoc(std::unique_ptr<CAtnDat> g = sxtest::MakeNestedGrammar()) {
    doc.Copy(*g);
    doc.m_bContentValid = 1;
    sxtest::AttachProcedures(doc);
    for (int32_t p = 0; p < doc.GetProcCount(); ++p) doc.GetProcDoc(p)->m_bNetworkChanged = 0;
    doc.m_changeTime = 1000000;
  }
  CSynGramDoc doc;
};

using ParseTemplates = sxtest::ParseTemplates;

std::vector<int> UpperProgress(const ScriptedUi& ui) {
  std::vector<int> v;
  for (auto [bar, value] : ui.ProgressValues())
    if (bar == 154) v.push_back(value);
  return v;
}

void WriteStamp(const std::filesystem::path& file, int32_t stamp) {
  std::vector<uint8_t> bytes = parsetest::ReadBytes(file);
  ASSERT_GE(bytes.size(), 4u);
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(stamp) >> (8 * i));
  parsetest::WriteBytes(file, bytes);
}

// In a working folder of its own, the grammar prepared for parsing and the
// lattice of "Det N V" for it.
class ParseSentence : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g.doc.PrepareForParsing());
    auto chart = parsetest::MakeChart(g.doc, {{{"Det"}}, {{"N"}}, {{"V"}}});
    ASSERT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
  }
  ScriptedUi ui;
  WorkDir dir;
  ParseTemplates templates;
  GrammarDoc g;
  std::unique_ptr<CWordLattice> lattice;
};

}  // namespace

TEST(CompileGrammar, WithLinkBaseStartsAtTheChainsAndSavesNoLanguageWithoutParent) {
  ScriptedUi ui;
  WorkDir dir;
  GrammarDoc g;
  g.doc.CheckAllPhrases();
  ASSERT_TRUE(g.doc.CalculateLinkBase());
  ui.Clear();
  ASSERT_TRUE(g.doc.CompileGrammar());
  // The command's fixed points, in order, around the compiler's own values.
  std::vector<int> fixed;
  for (int v : UpperProgress(ui))
    if (v == 150 || v == 800 || v == 850 || v == 1000) fixed.push_back(v);
  EXPECT_EQ(fixed, (std::vector<int>{150, 800, 850, 1000}));
  EXPECT_EQ(g.doc.m_bCompiled, 1);
  ASSERT_FALSE(ui.StatusTexts().empty());
  EXPECT_EQ(ui.StatusTexts().back(), "Grammar compilation: Done.");
  EXPECT_TRUE(ui.Flashes().empty());  // no language: no "Saving language..."
  EXPECT_TRUE(std::filesystem::exists(dir.File(g.doc, ".blu")));
}

TEST(CompileGrammar, SavesTheLanguageToItsFileName) {
  ScriptedUi ui;
  WorkDir dir;
  GrammarDoc g;
  struct SavingLanguage : sxtest::StubLanguage {
    bool OnSaveDocument(const std::string& path) override {
      saved.push_back(path);
      return ok;
    }
    std::vector<std::string> saved;
    bool ok = true;
  } language;
  g.doc.m_pParentDoc = &language;
  ASSERT_TRUE(g.doc.CompileGrammar());  // no file name: nothing saved
  EXPECT_TRUE(language.saved.empty());
  language.m_strFileName = "/tmp/lang.lng";
  language.ok = false;
  ui.ExpectBox("could not be saved");
  ASSERT_TRUE(g.doc.CompileGrammar());
  EXPECT_EQ(language.saved, (std::vector<std::string>{"/tmp/lang.lng"}));
  EXPECT_NE(ui.Flashes().back().find("Saving language to maintain correspondence with compilation"), std::string::npos);
  g.doc.m_pParentDoc = nullptr;
}

TEST(CompileGrammar, DeclinedPseudoPhraseQuestionWritesNothing) {
  ScriptedUi ui;
  WorkDir dir;
  GrammarDoc g;
  g.doc.AppendPseudoPhrase("PS", 1, 2);
  ui.Answer("n");
  EXPECT_FALSE(g.doc.CompileGrammar());
  EXPECT_EQ(g.doc.m_bCompiled, 0);
  EXPECT_TRUE(dir.Files().empty());
  ASSERT_EQ(ui.Questions().size(), 1u);
  EXPECT_EQ(ui.Questions()[0], "PseudoProcs not Ok to compile, proceed anyway?");
}

// The chain files hold TransIds in 16 bits: a grammar of 31000 transitions
// and more is refused before anything is written; one less compiles.
TEST(CompileGrammar, TransitionCountLimit) {
  // Phrase X is one path of class transitions; its labels step through 23
  // classes by a stride that changes every 23 steps, so that no class pair
  // gets more chains or TransId groups than the compiled files take.
  constexpr int32_t kClasses = 23;
  for (const int32_t count : {30999, 31000, 65536}) {
    SCOPED_TRACE(count);
    ScriptedUi ui;
    ui.SetLenient(true);
    WorkDir dir;
    sxtest::GrammarBuilder builder;
    for (int32_t c = 0; c < kClasses; ++c) builder.Class("C" + std::to_string(c));
    auto grammar = builder.Phrase("S").Path({"Begin", "End"}).Build();
    const int32_t x = grammar->AppendPhrase("X");
    const int32_t path = count - grammar->CountTransitions();
    for (int32_t i = 0; i < path; ++i) {
      const int32_t stride = (i / kClasses) % (kClasses - 1) + 1;
      const int32_t label = kFirstUserClass + (i % kClasses) * stride % kClasses;
      grammar->GetProc(x).AddTransition(i == 0 ? 0 : i + 1, label, i + 1 == path ? 1 : i + 2, 1.0f);
    }
    CSynGramDoc doc;  // without procedure documents: the station tables hold
    doc.Copy(*grammar);
    doc.ResizePhraseTables();
    const bool refused = count >= kMaxTransIds;
    EXPECT_EQ(doc.CompileGrammar(), !refused);
    const std::vector<std::string> boxes = ui.Boxes();
    const std::string refusal = "The grammar has " + std::to_string(count) +
                                " transitions; a grammar can be compiled with at most 30999.";
    EXPECT_EQ(std::find(boxes.begin(), boxes.end(), refusal) != boxes.end(), refused);
    EXPECT_EQ(doc.m_bCompiled, refused ? 0 : 1);
    if (refused) {
      EXPECT_TRUE(dir.Files().empty());
    } else {
      EXPECT_TRUE(ui.Questions().empty()) << ui.Questions().front();
    }
  }
}

// A compile stopped at the chain cap, by the compile command and by the
// preparation that compiles: both bars empty and the status pane no longer
// showing how far it came.
TEST(CompileGrammar, AStoppedCompileLeavesNoProgressShown) {
  const std::pair<const char*, bool (CAtnDoc::*)()> roads[] = {{"compile", &CAtnDoc::CompileGrammar},
                                                               {"prepare", &CAtnDoc::PrepareForParsing}};
  for (const auto& [name, road] : roads) {
    SCOPED_TRACE(name);
    ScriptedUi ui;
    ui.SetLenient(true);
    WorkDir dir;
    CAtnDat wide(CAtnDat::kKindSyntactic);
    compiler_test::BuildWide(wide, 142);
    wide.m_strContext = "Demo";
    CSynGramDoc doc;
    doc.Copy(wide);
    doc.ResizePhraseTables();
    EXPECT_FALSE((doc.*road)());
    EXPECT_EQ(doc.m_bCompiled, 0);
    const auto& texts = ui.StatusTexts();
    // It had come as far as the chains of a head.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Head ", 0) == 0; }));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Grammar compilation: Stopped.");
    std::map<int, int> last;
    for (auto [bar, value] : ui.ProgressValues()) last[bar] = value;
    EXPECT_EQ(last, (std::map<int, int>{{154, 0}, {155, 0}}));
  }
}

TEST(CheckPseudoPhrases, EntryStationMustExistBeyondTheFirstThree) {
  ScriptedUi ui;
  GrammarDoc g(sxtest::GrammarBuilder().Classes({"A"}).Phrase("S").Path({"Begin", "A", "A", "End"}).Build());
  const int32_t stations = g.doc.GetProc(0).GetStationCount();  // 0, 1 and three inner stations
  ASSERT_EQ(stations, 5);
  struct Case {
    int16_t proc, entry;
    const char* name;
    std::vector<std::string> flashes;
  } cases[] = {
      {0, 3, "P", {}},
      {0, 4, "P", {}},
      {0, 2, "P", {"PseudoPhrase P based on S has not yet a valid BeginStationNr"}},
      {0, 5, "P", {"PseudoPhrase P based on S has not yet a valid BeginStationNr"}},
      {-1, 3, "", {"PseudoPhrase  has not yet a valid Phrase", "PseudoPhrase  has invalid name"}},
  };
  for (const Case& c : cases) {
    g.doc.m_pseudoPhrases.clear();
    g.doc.AppendPseudoPhrase(c.name, c.proc, c.entry);
    ui.Clear();
    EXPECT_EQ(g.doc.CheckPseudoPhrases(), c.flashes.empty()) << c.entry;
    EXPECT_EQ(ui.Flashes(), c.flashes);
  }
}

TEST(PrepareForParsing, LoadsACurrentLookupFileAndCompilesOtherwise) {
  ScriptedUi ui;
  WorkDir dir;
  GrammarDoc g;
  ASSERT_TRUE(g.doc.CompileGrammar());
  const auto blu = dir.File(g.doc, ".blu");
  const auto owner = dir.File(g.doc, ".own");
  EXPECT_EQ(parsetest::ReadBytes(owner).size(), 8u);
  // Another grammar of the same context, changed later.
  GrammarDoc other(sxtest::GrammarBuilder().Classes({"N", "V"}).Phrase("S").Path({"Begin", "V", "N", "End"}).Build());
  other.doc.m_strContext = g.doc.GetContextName();
  other.doc.m_changeTime = g.doc.m_changeTime + 5;
  enum Setup { kCompiled, kMissing, kUnreadable, kEqual, kOlder, kNoOwner, kDamagedOwner, kOtherGrammar };
  for (Setup s : {kCompiled, kMissing, kUnreadable, kEqual, kOlder, kNoOwner, kDamagedOwner, kOtherGrammar}) {
    ASSERT_TRUE(g.doc.CompileGrammar());
    if (s != kCompiled) g.doc.FreeCompilation();
    if (s == kMissing) std::filesystem::remove(blu);
    if (s == kUnreadable) parsetest::WriteBytes(blu, {1, 2});
    if (s == kOlder) WriteStamp(blu, static_cast<int32_t>(g.doc.m_changeTime) - 1);
    if (s == kNoOwner) std::filesystem::remove(owner);
    if (s == kDamagedOwner) parsetest::WriteBytes(owner, {1, 2, 3});
    if (s == kOtherGrammar) {
      ASSERT_TRUE(other.doc.CompileGrammar());
    }
    ui.Clear();
    ui.SetLenient(true);
    EXPECT_TRUE(g.doc.PrepareForParsing()) << s;
    EXPECT_EQ(g.doc.m_bCompiled, 1) << s;
    const std::vector<std::string> flashes = ui.Flashes();
    const bool compiled = std::find(flashes.begin(), flashes.end(), "Grammar not yet compiled. Doing it now.") != flashes.end();
    EXPECT_EQ(compiled, s != kCompiled && s != kEqual) << s;
    EXPECT_EQ(UpperProgress(ui).back(), 1000);
  }
  // The other grammar's files are this one's again.
  other.doc.FreeCompilation();
  EXPECT_FALSE(other.doc.IsBluFileCurrent());
}

// Two open grammars of no language compiling under one name (read from
// files of one title): the later compile takes the files over, and the
// grammar that had them loaded is compiled no longer; its next preparation
// compiles again.
TEST(PrepareForParsing, AGrammarWhoseFilesAnotherGrammarRewroteCompilesAgain) {
  ScriptedUi ui;
  ui.SetLenient(true);
  WorkDir dir;
  CMultiDocTemplate syn(kSynGramDocStrings.id, kSynGramDocStrings.strings, SX_RUNTIME_CLASS(CSynGramDoc));
  theApp.m_pSynGramTemplate = &syn;
  std::unique_ptr<CAtnDat> grammars[] = {
      sxtest::MakeNestedGrammar(),
      sxtest::GrammarBuilder().Classes({"N", "V"}).Phrase("S").Path({"Begin", "V", "N", "End"}).Build()};
  CSynGramDoc* docs[2] = {};
  for (int i = 0; i < 2; ++i) {
    docs[i] = dynamic_cast<CSynGramDoc*>(syn.CreateNewDocument());
    ASSERT_NE(docs[i], nullptr);
    docs[i]->Copy(*grammars[i]);
    docs[i]->m_strContext = "grammar";
    docs[i]->m_bContentValid = 1;
    ASSERT_TRUE(sxtest::AttachProcedures(*docs[i]));
  }
  for (int turn = 0; turn < 3; ++turn) {
    CSynGramDoc& now = *docs[turn % 2];
    CSynGramDoc& before = *docs[(turn + 1) % 2];
    SCOPED_TRACE(turn);
    ASSERT_TRUE(now.PrepareForParsing());
    EXPECT_EQ(now.m_bCompiled, 1);
    EXPECT_TRUE(now.IsBluFileCurrent());
    EXPECT_EQ(before.m_bCompiled, 0);
    EXPECT_EQ(before.GetLookupTable(), nullptr);
    EXPECT_FALSE(before.IsBluFileCurrent());
  }
  theApp.m_pSynGramTemplate = nullptr;
}

TEST(PrepareForParsing, ALookupPathThatIsNoRegularFileIsNotCurrent) {
  ScriptedUi ui;
  ui.SetLenient(true);
  WorkDir dir;
  GrammarDoc g;
  ASSERT_TRUE(g.doc.CompileGrammar());
  const auto blu = dir.File(g.doc, ".blu");
  std::filesystem::remove(blu);
  MakeFifo(blu);
  bool current = true;
  EXPECT_TRUE(ReturnsWithoutBlocking([&] { current = g.doc.IsBluFileCurrent(); }, blu));
  EXPECT_FALSE(current);
}

TEST(PrepareForParsing, WithoutALookupTableGivesFalse) {
  ScriptedUi ui;
  ui.SetLenient(true);
  WorkDir dir;
  GrammarDoc g;
  g.doc.m_strContext = "bad/name";  // the compiled files cannot be named
  EXPECT_FALSE(g.doc.PrepareForParsing());
}

TEST(PrepareForParsing, TheGrammarDataTakesEveryEditOfAProcedure) {
  ScriptedUi ui;
  ui.SetLenient(true);
  WorkDir dir;
  GrammarDoc g;
  ASSERT_TRUE(g.doc.CompileGrammar());
  const int32_t p = g.doc.FindProc("NP");
  ASSERT_GE(p, 0);
  CProcDat& own = g.doc.GetProcDoc(p)->m_procDat;
  own.m_variables.Add(CVariable(VAR_INTEGER, "n", 1));
  own.m_pInitTree = CXuNode::Variable(XU_NUM_VAR, 0).Share();
  ASSERT_TRUE(g.doc.PrepareForParsing());
  // Edits in place and replacements, each prepared on its own.
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"name", [&] { own.m_strName += "x"; }},
      {"variable added", [&] { own.m_variables.Add(CVariable(VAR_INTEGER, "m", 0)); }},
      {"init value", [&] { ++own.m_variables.GetVariable(0).m_nInitValue; }},
      {"variable renamed", [&] { own.m_variables.GetVariable(0).m_strName = "k"; }},
      {"init tree node", [&] { own.m_pInitTree->m_nIndex = 1; }},
      {"init tree child", [&] { own.m_pInitTree->AddChild(CXuNode::Variable(XU_NUM_VAR, 0)); }},
      {"exit tree", [&] { own.m_pExitTree = CXuNode::Variable(XU_NUM_VAR, 1).Share(); }},
      {"no init tree", [&] { own.m_pInitTree.reset(); }},
  };
  for (const auto& [what, edit] : edits) {
    SCOPED_TRACE(what);
    edit();
    const CProcDat* before = g.doc.GetProc(p).m_pProcDat.get();
    ASSERT_TRUE(g.doc.PrepareForParsing());
    const CProcDat* dat = g.doc.GetProc(p).m_pProcDat.get();
    ASSERT_NE(dat, nullptr);
    EXPECT_EQ(dat, before);  // frames of earlier parses refer to it
    EXPECT_TRUE(dat->SameContent(own));
    EXPECT_EQ(dat->m_strName, own.m_strName);
    EXPECT_EQ(dat->m_variables.m_variables, own.m_variables.m_variables);
    EXPECT_EQ(!dat->m_pInitTree, !own.m_pInitTree);
    if (dat->m_pInitTree && own.m_pInitTree) {
      EXPECT_EQ(*dat->m_pInitTree, *own.m_pInitTree);
    }
    ASSERT_TRUE(dat->m_pExitTree || !own.m_pExitTree);
    if (own.m_pExitTree) {
      EXPECT_EQ(*dat->m_pExitTree, *own.m_pExitTree);
    }
    // Copies, not the document's own trees.
    EXPECT_TRUE(!dat->m_pInitTree || dat->m_pInitTree != own.m_pInitTree);
  }
}

TEST_F(ParseSentence, ForestWithFirstTreeAndItsShownMarks) {
  theApp.m_bAllowParsingFlashRemarks = false;
  ui.Clear();
  CParseForestDoc* forest = nullptr;
  ASSERT_TRUE(g.doc.ParseSentence(*lattice, &forest));
  ASSERT_TRUE(forest);
  EXPECT_TRUE(ui.Flashes().empty());
  EXPECT_EQ(forest->m_pParentDoc, &g.doc);
  ASSERT_EQ(forest->GetCompleteCount(), 1);
  ASSERT_EQ(forest->m_ppParseTreeDocs.size(), 1u);
  CParseTreeDoc* tree = forest->m_ppParseTreeDocs[0];
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->m_strShortName, "SyntParseTree_0");
  EXPECT_EQ(tree->m_pGrammar, &g.doc);
  EXPECT_EQ(tree->m_pOwnerForestDoc, forest);
  EXPECT_EQ(tree->m_pTree, forest->m_forestDat.m_trees[0].get());
  EXPECT_EQ(g.doc.m_pParseTreeShown, (std::vector<uint8_t>{1}));

  ui.ExpectBox("Tree #0 is already shown.");
  EXPECT_FALSE(g.doc.ShowParseTree(forest, "", 0));
  EXPECT_FALSE(g.doc.ShowParseTree(forest, "", 1));  // silent
  EXPECT_FALSE(g.doc.ShowParseTree(forest, "", -1));

  ASSERT_TRUE(g.doc.ShowParseForest(forest));
  EXPECT_EQ(forest->m_strShortName, "Parse Forest");
  EXPECT_EQ(g.doc.m_bParseForestShown, 1);

  // Closing the forest's trees lets them be shown again.
  forest->CloseParseTrees();
  EXPECT_EQ(templates.tree.GetDocumentCount(), 0);
  EXPECT_EQ(g.doc.m_pParseTreeShown, (std::vector<uint8_t>{0}));
  EXPECT_EQ(forest->GetCompleteCount(), 0);

  // With notices, a second parse through the same pointer empties the old
  // forest and shows the counts.
  theApp.m_bAllowParsingFlashRemarks = true;
  ui.Clear();
  CParseForestDoc* old = forest;
  ASSERT_TRUE(g.doc.ParseSentence(*lattice, &forest));
  ASSERT_TRUE(forest);
  EXPECT_NE(forest, old);
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"1 Full Parses survived"}));
  forest->OnCloseDocument();
  EXPECT_EQ(templates.tree.GetDocumentCount(), 0);

  auto bad = parsetest::MakeChart(g.doc, {{{"V"}}, {{"N"}}});
  ASSERT_TRUE(bad->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
  ui.Clear();
  forest = nullptr;
  ASSERT_TRUE(g.doc.ParseSentence(*lattice, &forest));
  if (forest) {
    EXPECT_EQ(forest->GetCompleteCount(), 0);
  }
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"No Full RTN Parses"}));
}

// A tree whose window closed stays with its forest and is shown again from
// there; every tree ends with its forest; a mark belongs to the forest that
// showed the tree.
TEST_F(ParseSentence, ClosedTreesComeBackFromTheirForestAndEndWithIt) {
  struct Window : CView {};
  theApp.m_bAllowParsingFlashRemarks = false;

  CParseForestDoc* first = nullptr;
  ASSERT_TRUE(g.doc.ParseSentence(*lattice, &first));
  ASSERT_TRUE(first);
  CParseTreeDoc* tree = first->m_ppParseTreeDocs[0];
  ASSERT_TRUE(tree);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Window window;  // the tree's window opens and closes
    tree->AddView(&window);
    tree->RemoveView(&window);
    EXPECT_EQ(g.doc.m_pParseTreeShown, (std::vector<uint8_t>{0}));
    ASSERT_TRUE(g.doc.ShowParseTree(first, "", 0));
    EXPECT_EQ(first->m_ppParseTreeDocs[0], tree);
    EXPECT_EQ(templates.tree.GetDocumentCount(), 1);
  }

  // A second forest of the same grammar shows its own tree 0; the first
  // forest's tree closing leaves that mark alone.
  CParseForestDoc* second = nullptr;
  ASSERT_TRUE(g.doc.ParseSentence(*lattice, &second));
  ASSERT_TRUE(second);
  EXPECT_EQ(templates.tree.GetDocumentCount(), 2);
  first->CloseParseTrees();
  EXPECT_EQ(templates.tree.GetDocumentCount(), 1);
  EXPECT_EQ(g.doc.m_pParseTreeShown, (std::vector<uint8_t>{1}));
  ui.ExpectBox("Tree #0 is already shown.");
  EXPECT_FALSE(g.doc.ShowParseTree(second, "", 0));

  // A new parse through the pointer ends the old forest's trees with it.
  first->OnCloseDocument();
  CParseForestDoc* old = second;
  ASSERT_TRUE(g.doc.ParseSentence(*lattice, &second));
  EXPECT_NE(second, old);
  EXPECT_EQ(templates.tree.GetDocumentCount(), 1);
  EXPECT_EQ(second->m_ppParseTreeDocs[0]->m_pOwnerForestDoc, second);
  old->OnCloseDocument();
  second->OnCloseDocument();
  EXPECT_EQ(templates.tree.GetDocumentCount(), 0);
}

TEST(RefreshArrowLabels, ArrowsNameTheirClassesAndCalls) {
  GrammarDoc g;
  CD3DFsm& scene = g.doc.EnsureScene();
  for (int32_t label : {1, ~1}) {
    auto arrow = std::make_unique<CD3DTransition>();
    arrow->m_nLabel = label;
    scene.m_ppTransitions.push_back(std::move(arrow));
  }
  CD3DTransition* a = scene.m_ppTransitions[0].get();
  CD3DTransition* b = scene.m_ppTransitions[1].get();
  a->m_strLabel = "x";
  b->m_strLabel = "y";
  g.doc.RefreshArrowLabels();
  EXPECT_EQ(a->m_strLabel, "Begin");
  EXPECT_EQ(b->m_strLabel, "NP");
}

TEST(CompileGrammar, BothCompileCommandsCompile) {
  ScriptedUi ui;
  WorkDir dir;
  GrammarDoc g;
  for (unsigned id : {32777u, 32780u}) {
    g.doc.FreeCompilation();
    EXPECT_TRUE(g.doc.OnCmdMsg(id, nullptr));
    EXPECT_EQ(g.doc.m_bCompiled, 1) << id;
  }
  EXPECT_FALSE(g.doc.OnCmdMsg(32999, nullptr));
}

// "Der Hund spielt." with "der" as Det (nom, m, sg) then Det (dat, f, sg):
// both network paths are parsed, and the instructions of each test its own
// reading; "Die Hunde spielen." with "die" as Det (f, sg) then Det (pl)
// survives with the plural reading.
TEST(ParseSentenceReadings, TheInstructionsTestTheReadingTheParseWentThrough) {
  ScriptedUi ui;
  WorkDir dir;
  ParseTemplates templates;
  GrammarDoc g(parsetest::GermanSyntax());
  struct Restore {
    uint32_t flags = theApp.m_nParseFlags;
    bool remarks = theApp.m_bAllowParsingFlashRemarks;
    ~Restore() {
      theApp.m_nParseFlags = flags;
      theApp.m_bAllowParsingFlashRemarks = remarks;
    }
  } restore;
  theApp.m_nParseFlags |= kParseFlagRejectFailing;
  theApp.m_bAllowParsingFlashRemarks = true;
  ASSERT_TRUE(g.doc.PrepareForParsing());
  auto bits = [&](std::vector<std::string> values) { return parsetest::ValueBits(g.doc, values); };
  using parsetest::Reading;
  const Reading derM{"Det", -1.0f, bits({"nom", "m", "sg"})}, derF{"Det", -1.0f, bits({"dat", "f", "sg"})};
  const Reading hund{"Noun", -1.0f, bits({"nom", "acc", "dat", "m", "sg"})};
  const Reading dieSg{"Det", -1.0f, bits({"nom", "acc", "f", "sg"})};
  const Reading diePl{"Det", -1.0f, bits({"nom", "acc", "m", "f", "n", "pl"})};
  const Reading hunde{"Noun", -1.0f, bits({"nom", "acc", "gen", "m", "pl"})};
  const Reading verb{"V"};
  struct Case {
    const char* sentence;
    std::vector<Word> words;
    std::vector<std::string> flashes;
    int32_t reading;  // of the first word, on the surviving parse
  } cases[] = {
      {"Der Hund spielt.", {{derM, derF}, {hund}, {verb}}, {"2 Full RTN Parses.", "1 Full Parses survived"}, 0},
      {"Der Hund spielt. (der without its second reading)", {{derM}, {hund}, {verb}}, {"1 Full Parses survived"}, 0},
      {"Die Hunde spielen.", {{dieSg, diePl}, {hunde}, {verb}}, {"2 Full RTN Parses.", "1 Full Parses survived"}, 1},
  };
  std::unique_ptr<CWordLattice> lattice;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    auto chart = parsetest::MakeChart(g.doc, c.words);
    ASSERT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
    ui.Clear();
    CParseForestDoc* forest = nullptr;
    ASSERT_TRUE(g.doc.ParseSentence(*lattice, &forest));
    ASSERT_TRUE(forest);
    EXPECT_EQ(ui.Flashes(), c.flashes);
    ASSERT_EQ(forest->GetCompleteCount(), 1);
    const CParseForestDat& dat = forest->m_forestDat;
    EXPECT_EQ(dat.GetWay(dat.WayPath(dat.m_complete[0]).front()).m_nAlternative, c.reading);
    forest->OnCloseDocument();
  }
}

namespace {

// Puts the parse notices' option back as it was, whatever the test's end.
struct RemarksRestored {
  bool remarks = theApp.m_bAllowParsingFlashRemarks;
  ~RemarksRestored() { theApp.m_bAllowParsingFlashRemarks = remarks; }
};

using parsetest::DogSentence;
using parsetest::NestedPPs;
using parsetest::OneReadingEach;

// The words with one more, without a reading, before the last.
std::vector<Word> WithUnknownWord(std::vector<Word> words) {
  words.insert(words.end() - 1, Word{});
  return words;
}

std::string LeftOutNotice(int32_t maxLinks) {
  return "The compiled grammar lacks bi-chains longer than \"Max Links per BiSwing:\" " + std::to_string(maxLinks) +
         " allows; the parse may need them. Raise that limit in Parse Engine Parameters (grammar view) and compile "
         "again.";
}

}  // namespace

// "the dog of the neighbour of the friend of the boy barks" (three nested
// PPs) at the default limit of 7: the parse is lost to the limit, and the
// user is told so with the parse's notice; at 10 it parses.  A sentence
// that fails in a grammar whose compile left nothing out gets the notice
// alone.
TEST(ParseSentenceNotices, ASentenceLostToTheLinkLimitIsToldSo) {
  ScriptedUi ui;
  WorkDir dir;
  ParseTemplates templates;
  const RemarksRestored restore;
  theApp.m_bAllowParsingFlashRemarks = true;
  const std::vector<Word> ungrammatical{{{"Det"}}, {{"Verb"}}};
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CAtnDat>()> grammar;
    std::vector<Word> words;
    std::vector<std::string> flashes;
  };
  const Case cases[] = {
      {"two PPs at 7", [] { return NestedPPs(7); }, DogSentence(2), {"1 Full Parses survived"}},
      {"three PPs at 7", [] { return NestedPPs(7); }, DogSentence(3), {"No Full RTN Parses", LeftOutNotice(7)}},
      {"three PPs at 10", [] { return NestedPPs(10); }, DogSentence(3), {"1 Full Parses survived"}},
      {"five PPs at 10", [] { return NestedPPs(10); }, DogSentence(5), {"No Full RTN Parses", LeftOutNotice(10)}},
      // The grammar left chains out, but no chain of any length reads these
      // words, nor a word without a reading: no notice of the limit.
      {"ungrammatical at 7", [] { return NestedPPs(7); }, ungrammatical, {"No Full RTN Parses"}},
      {"three PPs and a word without a reading at 7", [] { return NestedPPs(7); }, WithUnknownWord(DogSentence(3)),
       {"No Full RTN Parses"}},
      {"a PP that lacks its noun at 20", [] { return NestedPPs(20); }, OneReadingEach({"Det", "Noun", "Prep", "Det", "Verb"}),
       {"No Full RTN Parses"}},
      {"ungrammatical, nothing left out", [] { return sxtest::MakeNestedGrammar(); }, {{{"V"}}, {{"N"}}},
       {"No Full RTN Parses"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrammarDoc g(c.grammar());
    ASSERT_TRUE(g.doc.PrepareForParsing());
    auto chart = parsetest::MakeChart(g.doc, c.words);
    std::unique_ptr<CWordLattice> lattice;
    ASSERT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
    // With the parse's notices, told every time.
    for (int round = 0; round < 2; ++round) {
      ui.Clear();
      CParseForestDoc* forest = nullptr;
      ASSERT_TRUE(g.doc.ParseSentence(*lattice, &forest));
      EXPECT_EQ(ui.Flashes(), c.flashes) << round;
      if (forest) forest->OnCloseDocument();
    }
  }
}

// Random recursive grammars at low limits and every sentence of up to
// four words over their classes: the notice stands exactly where a walk
// over the stations reads the sentence and the parse found nothing.
TEST(ParseSentenceNotices, ToldExactlyWhereTheNetworksReadWhatTheChainsMissed) {
  ScriptedUi ui;
  ui.SetLenient(true);
  WorkDir dir;
  ParseTemplates templates;
  const RemarksRestored restore;
  theApp.m_bAllowParsingFlashRemarks = true;
  std::mt19937 rng(2718u);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* const kClassNames[] = {"c0", "c1", "c2"};
  int told = 0, silent = 0;
  for (int serial = 0; serial < 24; ++serial) {
    const int classes = 2 + pick(2), phrases = 1 + pick(3);
    auto built = parsetest::RandomCallGrammar(rng, "told" + std::to_string(serial), classes, phrases);
    built->m_parseParams.m_nMaxLinksPerBiSwing = 2 + pick(2);
    const int32_t limit = built->m_parseParams.m_nMaxLinksPerBiSwing;
    SCOPED_TRACE(::testing::Message() << "grammar " << serial << " limit " << limit);
    GrammarDoc g(std::move(built));
    if (!g.doc.PrepareForParsing()) continue;
    const bool leftOut = g.doc.LeftOutChainsAtLinkLimit();
    for (int length = 1; length <= 4; ++length)
      for (int code = 0, codes = static_cast<int>(std::pow(classes, length)); code < codes; ++code) {
        std::vector<Word> words;
        for (int w = 0, rest = code; w < length; ++w, rest /= classes) words.push_back({{kClassNames[rest % classes]}});
        SCOPED_TRACE(code);
        auto chart = parsetest::MakeChart(g.doc, words);
        std::unique_ptr<CWordLattice> lattice;
        ASSERT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
        ui.Clear();
        CParseForestDoc* forest = nullptr;
        ASSERT_TRUE(g.doc.ParseSentence(*lattice, &forest, false));
        const bool parsed = forest && forest->GetCompleteCount() > 0;
        const auto flashes = ui.Flashes();
        const bool notice = std::find(flashes.begin(), flashes.end(), LeftOutNotice(limit)) != flashes.end();
        EXPECT_EQ(notice, leftOut && !parsed && parsetest::StationsReadWords(g.doc, words));
        (notice ? told : silent)++;
        if (forest) forest->OnCloseDocument();
      }
  }
  EXPECT_GT(told, 20);
  EXPECT_GT(silent, 500);
}

// Without the parse's notices (the default of the options) nothing else
// tells of a failed parse: a sentence lost to the limit is told once after
// each compile or load of the compiled grammar.
TEST(ParseSentenceNotices, WithoutTheParseNoticesToldOnceAfterACompile) {
  ScriptedUi ui;
  WorkDir dir;
  ParseTemplates templates;
  const RemarksRestored restore;
  theApp.m_bAllowParsingFlashRemarks = false;
  GrammarDoc g(NestedPPs(7));
  const auto parse = [&](int pps) {
    auto chart = parsetest::MakeChart(g.doc, DogSentence(pps));
    std::unique_ptr<CWordLattice> lattice;
    EXPECT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
    ui.Clear();
    CParseForestDoc* forest = nullptr;
    EXPECT_TRUE(g.doc.ParseSentence(*lattice, &forest));
    if (forest) forest->OnCloseDocument();
    return ui.Flashes();
  };
  const std::vector<std::string> told{LeftOutNotice(7)}, none;
  for (int compile = 0; compile < 2; ++compile) {
    SCOPED_TRACE(compile);
    if (compile == 1) g.doc.FreeCompilation();
    ASSERT_TRUE(g.doc.PrepareForParsing());
    EXPECT_EQ(parse(2), none);  // parses
    EXPECT_EQ(parse(3), told);
    EXPECT_EQ(parse(4), none);
    EXPECT_EQ(parse(3), none);
  }
}

// A grammar whose compiled files another run wrote is prepared by loading
// them, not compiling: it still knows that they lack the longer chains.
TEST(ParseSentenceNotices, CompiledFilesLoadedInsteadOfCompiledStillTell) {
  ScriptedUi ui;
  WorkDir dir;
  ParseTemplates templates;
  const RemarksRestored restore;
  theApp.m_bAllowParsingFlashRemarks = true;
  for (int32_t limit : {7, 10}) {
    SCOPED_TRACE(limit);
    {
      GrammarDoc first(NestedPPs(limit));
      ASSERT_TRUE(first.doc.PrepareForParsing());
      EXPECT_EQ(first.doc.m_nChainsLeftOut, 1);
    }
    GrammarDoc g(NestedPPs(limit));
    ui.Clear();
    ASSERT_TRUE(g.doc.PrepareForParsing());
    EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"LinkBase not yet Loaded/Calculated. Doing it now."}));
    EXPECT_EQ(g.doc.m_nChainsLeftOut, -1);  // loaded, not compiled
    for (int pps : {3, 5}) {
      SCOPED_TRACE(pps);
      auto chart = parsetest::MakeChart(g.doc, DogSentence(pps));
      std::unique_ptr<CWordLattice> lattice;
      ASSERT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
      ui.Clear();
      CParseForestDoc* forest = nullptr;
      ASSERT_TRUE(g.doc.ParseSentence(*lattice, &forest));
      const bool lost = 2 * pps + 2 > limit;
      const std::vector<std::string> told{"No Full RTN Parses", LeftOutNotice(limit)};
      const std::vector<std::string> parsed{"1 Full Parses survived"};
      EXPECT_EQ(ui.Flashes(), lost ? told : parsed);
      if (forest) forest->OnCloseDocument();
    }
  }
}
