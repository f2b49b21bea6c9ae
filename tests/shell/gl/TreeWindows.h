// What the tests of parse-tree windows share: a language made of a syntax
// and its words, the parse of a sentence where the text window shows it,
// and the tree windows of a forest opened and found.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPoint>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "engine/AtnDat.h"
#include "engine/SentenceAnalysis.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/ForestLayout.h"
#include "netviews/ui/ParseForestView.h"
#include "netviews/ui/ParseTreeView.h"
#include "shell/LanguageDoc.h"
#include "shell/ToParseDocument.h"
#include "shell/ui/ToParseView.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/RunProgram.h"

namespace treewindows {

// The workbench without its start-up logo.
struct Windows : CWorkbenchWindows {
  void ShowLogo() override {}
};

// A new language of the syntax given and its words (word, class), with a
// morphology of one stem class that knows "dog"; both grammars coupled
// with their lexicons.
inline void FillLanguage(CLanguageDoc& lang, const CAtnDat& syntax,
                         std::initializer_list<std::pair<const char*, const char*>> words) {
  ASSERT_TRUE(lang.OnNewDocument());
  CSynGramDoc& syn = *lang.m_pSynGramDoc;
  syn.Copy(syntax);
  CMorphGramDoc& morph = *lang.m_pMorphGramDoc;
  morph.Copy(*sxtest::GrammarBuilder(CAtnDat::kKindMorphological)
                  .Classes({"Stem"})
                  .Phrase("W").Path({"Begin", "Stem", "End"})
                  .Build());
  for (CAtnDoc* g : {static_cast<CAtnDoc*>(&syn), static_cast<CAtnDoc*>(&morph)}) {
    g->m_bContentValid = 1;
    ASSERT_TRUE(sxtest::AttachProcedures(*g));
  }
  for (const auto& [word, cls] : words) lang.m_pSynLexDoc->AddWordEntry(word, syn.FindTerm(cls));
  lang.m_pMorphLexDoc->AddWordEntry("dog", morph.FindTerm("Stem"));
  ASSERT_TRUE(syn.CoupleWithLexicon(*lang.m_pSynLexDoc));
  ASSERT_TRUE(morph.CoupleWithLexicon(*lang.m_pMorphLexDoc));
  lang.m_pSynLexDoc->m_bContentValid = 1;
  lang.m_pMorphLexDoc->m_bContentValid = 1;
  lang.BuildPhraseClassMap();
}

// "Parse Sentence" from the text window's menu on sentence `index` where the
// window shows it; the forest it made.
inline CParseForestDoc* ParseShownSentence(CLanguageDoc* lang, int index) {
  auto* text = lang->m_pCorpusTextDoc ? dynamic_cast<CToParseView*>(lang->m_pCorpusTextDoc->GetFirstView()) : nullptr;
  EXPECT_NE(text, nullptr);
  if (!text) return nullptr;
  QPoint at(-1, -1);
  for (int y = 1; y < text->viewport()->height() && at.y() < 0; ++y)
    if (text->SentenceAtPoint(QPoint(40, y)) == index) at = QPoint(40, y + 3);
  EXPECT_GE(at.y(), 0) << "sentence " << index << " not shown";
  if (at.y() < 0) return nullptr;
  QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, at);
  glviewtest::MenuChooser chooser("Parse Sentence");
  QTest::mouseClick(text->viewport(), Qt::RightButton, {}, at);
  RunningWorkbench::Pump(600);
  EXPECT_EQ(chooser.menus, 1);
  const CSentenceAnalysis* record = lang->GetSentenceAnalysis();
  return record ? dynamic_cast<CParseForestDoc*>(record->GetLastForestDoc()) : nullptr;
}

// The shown tree windows of the forest.
inline std::vector<CParseTreeView*> TreesOf(CParseForestDoc* forest) {
  std::vector<CParseTreeView*> views;
  if (!forest) return views;
  for (CParseTreeDoc* doc : forest->m_ppParseTreeDocs)
    if (doc)
      for (CView* v : doc->GetViews())
        if (auto* tree = dynamic_cast<CParseTreeView*>(v)) views.push_back(tree);
  return views;
}

// Opens tree `n` of the forest by a double click on its panel.
inline void OpenTree(CParseForestDoc* forest, int n) {
  auto* view = dynamic_cast<CParseForestView*>(forest->GetFirstView());
  ASSERT_NE(view, nullptr);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                     QPoint(kForestMargin + n * kForestPanelPitch + kForestPanelWidth / 2, 40));
  RunningWorkbench::Pump(500);
}

// Runs the test `suite`.`test` of this program again on a screen scaled by
// 1.5 (a process of its own, in `dir`); it must run there, not skip, and pass.
inline void RunScaled(const std::string& suite, const std::string& test, const std::filesystem::path& dir) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  if (::getenv("QT_SCALE_FACTOR")) GTEST_SKIP() << "already scaled";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("QT_SCALE_FACTOR=1.5");
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  const std::filesystem::path err = dir / "scaled.txt";
  const pid_t pid = StartProgram(self, dir, env, err, uid_t(-1),
                                 {"--gtest_filter=" + suite + "." + test,
                                  "--gtest_output=xml:" + (dir / "scaled.xml").string()});
  const auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(WaitForProgram(pid, std::chrono::seconds(600)), 0) << read(err);
  const std::string report = read(dir / "scaled.xml");
  EXPECT_NE(report.find("name=\"" + test + "\""), std::string::npos) << report;
  EXPECT_EQ(report.find("result=\"skipped\""), std::string::npos) << report;
}

}  // namespace treewindows
