// Parse trees as the linguist sees them, on a real display (xvfb, Mesa),
// in the cells the workbench's own arrangement gives them: after a parse,
// three trees of one sentence, two languages, a 1024 x 768 screen and a
// scale factor of 1.5.  Each tree window is grabbed from the display: every
// node's label stands at its node, whole and apart from the others, the
// tree with its labels fills the window within a small margin, the root
// stands on top, and a right-click at a label tells that node's text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include "engine/SentenceAnalysis.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/ForestLayout.h"
#include "netviews/ParseTreeLayout.h"
#include "netviews/ui/ParseForestView.h"
#include "netviews/ui/ParseTreeView.h"
#include "platform/docview/CommandIds.h"
#include "platform/qt/QtCommands.h"
#include "platform/qt/QtMdiFrame.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ToParseDocument.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "shell/ui/ToParseView.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/shell/gl/TreeWindows.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedUi.h"
#include "util/Messages.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

const char* const kLanguages[] = {"Alpha", "Beta"};
// A short sentence (a tree of nine nodes) and a long one whose
// prepositional phrases give several parses (trees of 25 nodes and more).
const char* const kText =
    "the dog saw a cat.\n"
    "the big dog saw a small cat in the old park with a red ball near the house.\n";

using treewindows::OpenTree;
using treewindows::TreesOf;
using treewindows::Windows;

class ParseTreeWindows : public RunningWorkbench {
 protected:
  ParseTreeWindows() : RunningWorkbench("sx_shell_gl_") { ui_.SetLenient(true); }
  void SetUp() override {
    RunningWorkbench::SetUp();
    glviewtest::UseBuildMedia();
    for (const char* name : kLanguages) {
      std::ofstream(dir_ / (std::string(name) + ".txt")) << kText;
      CLanguageDoc lang;
      ASSERT_NO_FATAL_FAILURE(BuildLanguage(lang));
      lang.m_strCorpusPath = std::string(name) + ".txt";
      ASSERT_TRUE(lang.OnSaveDocument(std::string(name) + ".lng"));
      lang.OnCloseDocument();
    }
    CLingWorkSpaceDoc file;
    for (const char* name : kLanguages) file.AddLanguage(name);
    ASSERT_TRUE(file.OnSaveDocument("trees.lws"));
  }
  void TearDown() override {
    Stop();
    SetMediaDataDir("");
    RunningWorkbench::TearDown();
  }
  static void BuildLanguage(CLanguageDoc& lang) {
    treewindows::FillLanguage(lang,
                              *sxtest::GrammarBuilder()
                                   .Classes({"Det", "Adj", "Noun", "Verb", "Prep"})
                                   .Phrase("S").Path({"Begin", "NP", "VP", "End"})
                                   .Phrase("NP").Path({"Det", "Noun"}).Path({"Det", "Adj", "Noun"}).Path({"NP", "PP"})
                                   .Phrase("VP").Path({"Verb", "NP"})
                                   .Phrase("PP").Path({"Prep", "NP"})
                                   .Build(),
                              {{"the", "Det"}, {"a", "Det"}, {"big", "Adj"}, {"small", "Adj"}, {"old", "Adj"},
                               {"red", "Adj"}, {"dog", "Noun"}, {"cat", "Noun"}, {"park", "Noun"}, {"ball", "Noun"},
                               {"house", "Noun"}, {"saw", "Verb"}, {"in", "Prep"}, {"with", "Prep"}, {"near", "Prep"}});
  }

  // The workbench on a main window of the screen's size (as maximised).
  void StartOn(QSize screen) {
    ::setenv("SX_NO_LOGO", "1", 1);
    ASSERT_NO_FATAL_FAILURE(RunningWorkbench::Start(std::make_unique<Windows>()));
    theApp.m_appModes.SetDefaults();
    Main()->setGeometry(QRect(QPoint(0, 0), screen));
    Pump(200);
  }
  CMainFrame* Main() const { return windows_->MainFrame(); }
  CLingWorkSpaceView* Tree() const { return dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView); }
  void OpenLanguages(int count) {
    ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("trees.lws"), nullptr);
    Pump(200);
    ASSERT_NE(Tree(), nullptr);
    for (int slot = 0; slot < count; ++slot) {
      Tree()->m_hLanguageItems[slot]->setExpanded(true);
      Pump(300);
      ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(slot)) << kLanguages[slot];
    }
  }
  static CLanguageDoc* Language(int slot) { return theApp.m_pWorkspaceDoc->m_pLanguageDocs[static_cast<size_t>(slot)]; }
  // "Parse Sentence" on sentence `index` of the language's text, where the
  // text window shows it: the forest (its first tree opens by itself).
  static CParseForestDoc* Parse(int slot, int index) {
    return treewindows::ParseShownSentence(Language(slot), index);
  }
  // What the user sees in a tree window, grabbed from the display.  With
  // `crowded`, a cell too small for all its labels at the least readable
  // size may leave out those that would cover others; the labels shown
  // still stand at their nodes.  Whether every node had its label.
  bool ExpectReadableTree(CParseTreeView* view, const std::string& trace, bool crowded = false) {
    SCOPED_TRACE(trace);
    CD3DFsm& scene = *view->ShowScene();
    CFsmGLFace* face = view->GLFace();
    const CD3DAppContext& context = *view->OwnContext();
    // The face fills its frame's cell, as the arrangement gave it.
    EXPECT_GE(face->width(), 100);
    EXPECT_GE(face->height(), 60);
    const QImage screen = glviewtest::OnScreen(face);
    const std::vector<CD3DFsm::DrawnLabel> drawn = scene.m_drawnLabels;
    const glviewtest::LabelPictures alone = glviewtest::DrawLabelsAlone(*view);
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      screen.save(QString::fromLocal8Bit(shots) + QStringLiteral("/ParseTreeCell_") + QString::fromStdString(trace) +
                  QStringLiteral(".png"));
    const int W = face->width(), H = face->height();
    int top = 0, bottom = 0;
    GfxRect overlays[3];
    const int overlayCount = context.OverlayRects(overlays);
    for (int o = 0; o < overlayCount; ++o) {
      if (overlays[o].top <= 0) top = std::max(top, int(overlays[o].bottom));
      else bottom = std::max(bottom, H - int(overlays[o].top));
    }
    const int32_t nodes = scene.GetNodeCount();
    EXPECT_GT(nodes, 2);
    const bool all = static_cast<int32_t>(drawn.size()) == nodes;
    if (!crowded) {
      EXPECT_TRUE(all) << "not every node has its label: " << drawn.size() << " of " << nodes;
    }
    double left = W, right = 0, upper = H, lower = 0;
    std::vector<GfxRect> rects(static_cast<size_t>(nodes));
    std::vector<bool> labelled(static_cast<size_t>(nodes), false);
    for (const CD3DFsm::DrawnLabel& d : drawn) {
      EXPECT_EQ(d.kind, 0);
      if (d.kind != 0 || d.index < 0 || d.index >= nodes) return false;
      rects[static_cast<size_t>(d.index)] = d.rect;
      labelled[static_cast<size_t>(d.index)] = true;
    }
    // A crowded window may leave out the root's label too (its shape comes
    // first), and then says so.
    if (!crowded || view->HiddenNotice()->isHidden()) {
      EXPECT_TRUE(labelled[0]) << "the root has no label";
    } else if (!labelled[0]) {
      EXPECT_TRUE(view->HiddenNotice()->text().startsWith(QString::number(nodes - int32_t(drawn.size())) + " "))
          << view->HiddenNotice()->text().toStdString();
    }
    for (int32_t n = 0; n < nodes; ++n) {
      const QPoint c = glviewtest::Drawn(scene, n);
      const double radius = glviewtest::DrawnRadius(scene, n);
      left = std::min(left, c.x() - radius);
      right = std::max(right, c.x() + radius);
      upper = std::min(upper, c.y() - radius);
      lower = std::max(lower, c.y() + radius);
      if (n > 0) {
        EXPECT_LT(glviewtest::Drawn(scene, 0).y(), c.y()) << "a node above the root";
      }
      if (!labelled[static_cast<size_t>(n)]) continue;
      const GfxRect& r = rects[static_cast<size_t>(n)];
      SCOPED_TRACE(scene.GetNode(n)->m_strLabel + " " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                   std::to_string(r.right) + "," + std::to_string(r.bottom));
      // At its node: centred on the node's drawn centre.
      EXPECT_LE(std::abs((r.left + r.right) / 2 - c.x()), 2) << "not at its node " << c.x() << "," << c.y();
      EXPECT_LE(std::abs((r.top + r.bottom) / 2 - c.y()), 2) << "not at its node " << c.x() << "," << c.y();
      // Readable, inside, off the texts over the picture, apart.
      EXPECT_GE(r.bottom - r.top, 9);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= W && r.bottom <= H) << "outside its window";
      for (int o = 0; o < overlayCount; ++o) {
        const GfxRect& t = overlays[o];
        EXPECT_TRUE(r.left >= t.right || t.left >= r.right || r.top >= t.bottom || t.top >= r.bottom)
            << "under a text over the picture";
      }
      for (int32_t m = 0; m < n; ++m) {
        if (!labelled[static_cast<size_t>(m)]) continue;
        const GfxRect& o = rects[static_cast<size_t>(m)];
        EXPECT_TRUE(r.left >= o.right || o.left >= r.right || r.top >= o.bottom || o.top >= r.bottom)
            << "over the label of " << scene.GetNode(m)->m_strLabel;
      }
      // Whole on the screen: its pixels are those of the label drawn alone
      // (the pictures in the display's pixels, the rectangle in the
      // window's).
      int differing = 0;
      const double px = double(screen.width()) / W, py = double(screen.height()) / H;
      for (int y = int(std::ceil(r.top * py)) + 2; y < std::min(screen.height(), int(r.bottom * py) - 2); ++y)
        for (int x = int(std::ceil(r.left * px)) + 2; x < std::min(screen.width(), int(r.right * px) - 2); ++x)
          differing += (screen.pixel(x, y) & 0xFFFFFFu) != (alone.labels.pixel(x, y) & 0xFFFFFFu);
      EXPECT_EQ(differing, 0) << "the label is not seen whole";
      // The root's on top.
      if (n > 0 && labelled[0]) {
        EXPECT_LT(rects[0].top, r.top) << "above the root's label";
      }
      left = std::min(left, double(r.left));
      right = std::max(right, double(r.right));
      upper = std::min(upper, double(r.top));
      lower = std::max(lower, double(r.bottom));
    }
    // The tree fills its room (the window less the texts over it) within a
    // small margin; a crowded one by its shape, the labels left out at its
    // edges counted out.
    // The frame keeps room at the edges for every label, also those left
    // out: half a label's width more where one was.
    double widest = 0;
    for (const CD3DFsm::DrawnLabel& d : drawn) widest = std::max(widest, double(d.rect.right - d.rect.left));
    const double kMargin = all ? 10 : std::max(10.0, 0.1 * std::min(W, H)) + widest / 2;
    EXPECT_LE(left, kMargin);
    EXPECT_GE(right, W - kMargin);
    EXPECT_LE(upper, top + kMargin);
    EXPECT_GE(lower, H - bottom - kMargin);
    // Pointed at and right-clicked at its label, each node tells its text.
    const CParseTreeDoc& doc = *view->GetTreeDoc();
    for (int32_t n = 0; n < nodes; ++n) {
      if (!labelled[static_cast<size_t>(n)]) continue;
      const GramTreeNode* node = view->TreeNodeOf(n);
      EXPECT_NE(node, nullptr);
      if (!node) continue;
      bool status = false;
      const std::string text = TreeNodeHoverText(doc, *node, status);
      SCOPED_TRACE(text);
      const QPoint p = glviewtest::Middle(rects[static_cast<size_t>(n)]);
      QToolTip::hideText();
      SetStatusBarText("");
      QTest::mouseClick(face, Qt::RightButton, {}, p);
      Pump(50);
      EXPECT_EQ(QToolTip::text().toStdString(), text) << "right-click at " << p.x() << "," << p.y();
      if (status && !ui_.StatusTexts().empty()) {
        EXPECT_EQ(ui_.StatusTexts().back(), text);
      }
    }
    QToolTip::hideText();
    return all;
  }
  // Every tree window of the forest readable; a crowded one shows its
  // tree whole, every label at its node, in a window of the client area's
  // size, and goes back to its cell.
  void ExpectAllReadable(CParseForestDoc* forest, const std::string& trace, size_t trees, bool crowded = false) {
    const std::vector<CParseTreeView*> views = TreesOf(forest);
    ASSERT_EQ(views.size(), trees);
    for (size_t i = 0; i < views.size(); ++i) {
      const std::string name = trace + "_" + std::to_string(i);
      if (ExpectReadableTree(views[i], name, crowded)) continue;
      QMdiSubWindow* frame = FrameOf(views[i]);
      const QRect cell = frame->geometry();
      frame->raise();
      frame->setGeometry(QRect(QPoint(0, 0), Client()->viewport()->size()));
      Pump(400);
      EXPECT_TRUE(ExpectReadableTree(views[i], name + "_larger")) << "the larger window leaves labels out";
      frame->setGeometry(cell);
      Pump(400);
    }
  }
  void Arrange(QSize screen) {
    Main()->setGeometry(QRect(QPoint(0, 0), screen));
    Pump(200);
    Main()->Commands().Find(ID_WINDOW_NORMAL_ARRANGEMENT)->trigger();
    Pump(500);
  }

  ScriptedUi ui_;
};

}  // namespace

// One tree after a parse, then the long sentence's three trees, at 1280 x
// 1024 and after Normal Arrangement at 1024 x 768.
TEST_F(ParseTreeWindows, EveryTreeFillsItsCellWithEachLabelAtItsNode) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  const QSize screen = QGuiApplication::primaryScreen()->size();
  StartOn(screen.width() >= 1280 ? QSize(1280, 1024) : screen);
  ASSERT_NO_FATAL_FAILURE(OpenLanguages(1));
  CParseForestDoc* forest = Parse(0, 0);
  ASSERT_NE(forest, nullptr);
  ASSERT_NO_FATAL_FAILURE(ExpectAllReadable(forest, "one", 1));
  EXPECT_EQ(TreesOf(forest).front()->GetScene()->GetNodeCount(), 9);

  forest = Parse(0, 1);
  ASSERT_NE(forest, nullptr);
  ASSERT_GE(forest->GetCompleteCount(), 3);
  OpenTree(forest, 1);
  OpenTree(forest, 2);
  const std::vector<CParseTreeView*> three = TreesOf(forest);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_GE(three.front()->GetScene()->GetNodeCount(), 25);
  ASSERT_NO_FATAL_FAILURE(ExpectAllReadable(forest, "three", 3, true));

  Arrange(QSize(1024, 768));
  ASSERT_NO_FATAL_FAILURE(ExpectAllReadable(forest, "three_1024", 3, true));
  // The short sentence's tree again, at this size.
  forest = Parse(0, 0);
  ASSERT_NE(forest, nullptr);
  ASSERT_NO_FATAL_FAILURE(ExpectAllReadable(forest, "one_1024", 1));
}

// A tree of each of two languages, each in its language's band.
TEST_F(ParseTreeWindows, TwoLanguagesEachShowItsTree) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  StartOn(QSize(1280, 1024));
  ASSERT_NO_FATAL_FAILURE(OpenLanguages(2));
  CParseForestDoc* first = Parse(0, 0);
  ASSERT_NE(first, nullptr);
  CParseForestDoc* second = Parse(1, 0);
  ASSERT_NE(second, nullptr);
  ASSERT_NO_FATAL_FAILURE(ExpectAllReadable(first, "two_languages_alpha", 1));
  ASSERT_NO_FATAL_FAILURE(ExpectAllReadable(second, "two_languages_beta", 1));
}

// One tree after a parse, the main window as large as the screen: run by
// AScaledScreen in a program of its own on a 1280 x 1024 screen scaled by
// 1.5 (853 x 683 of the program's pixels).
TEST_F(ParseTreeWindows, OneTreeOnTheScaledScreen) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  if (!::getenv("QT_SCALE_FACTOR")) GTEST_SKIP() << "runs in the scaled program";
  StartOn(QGuiApplication::primaryScreen()->size());
  ASSERT_NO_FATAL_FAILURE(OpenLanguages(1));
  CParseForestDoc* forest = Parse(0, 0);
  ASSERT_NE(forest, nullptr);
  ASSERT_NO_FATAL_FAILURE(ExpectAllReadable(forest, "scaled", 1));
}

TEST_F(ParseTreeWindows, AScaledScreen) {
  treewindows::RunScaled("ParseTreeWindows", "OneTreeOnTheScaledScreen", dir_);
}

namespace {

// The room the arrangement gives trees: every shown frame inside the client
// area, no frame over a tree's, each tree's frame of a usable size, and no
// part of the lower area right of the other windows left bare that is
// larger than a tree's frame.
void ExpectTreesHaveTheRoom(QMdiArea* client, const std::vector<QMdiSubWindow*>& trees, const std::string& trace) {
  SCOPED_TRACE(trace);
  ASSERT_FALSE(trees.empty());
  const QRect area(QPoint(0, 0), client->viewport()->size());
  std::vector<QMdiSubWindow*> shown;
  for (QMdiSubWindow* frame : client->subWindowList())
    if (frame->isVisible()) shown.push_back(frame);
  const auto text = [](const QMdiSubWindow* f) {
    const QRect g = f->geometry();
    return f->windowTitle().toStdString() + " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
           std::to_string(g.width()) + "x" + std::to_string(g.height());
  };
  for (QMdiSubWindow* frame : shown) EXPECT_TRUE(area.contains(frame->geometry())) << text(frame);
  QRect region;
  int smallest = INT32_MAX;
  for (QMdiSubWindow* tree : trees) {
    const QRect g = tree->geometry();
    EXPECT_GE(g.width(), 240) << text(tree);
    EXPECT_GE(g.height(), 150) << text(tree);
    smallest = std::min(smallest, g.width() * g.height());
    region = region.united(g);
    for (QMdiSubWindow* other : shown)
      if (other != tree) {
        EXPECT_FALSE(g.intersects(other->geometry())) << text(tree) << " and " << text(other);
      }
  }
  // The trees' region as far as the client's right and bottom edges reach.
  region.setRight(area.right());
  region.setBottom(area.bottom());
  int bare = 0;
  for (int y = region.top(); y <= region.bottom(); y += 2)
    for (int x = region.left(); x <= region.right(); x += 2) {
      const QPoint p(x, y);
      bool covered = false;
      for (QMdiSubWindow* frame : shown) covered = covered || frame->geometry().contains(p);
      bare += covered ? 0 : 4;
    }
  EXPECT_LE(bare, smallest) << "bare area beside the trees";
}

std::vector<QMdiSubWindow*> FramesOf(const std::vector<CParseTreeView*>& views) {
  std::vector<QMdiSubWindow*> frames;
  for (CParseTreeView* v : views) frames.push_back(CMdiArrangementWindows::FrameOf(v));
  return frames;
}

}  // namespace

// The three trees of one sentence as they open and after Normal
// Arrangement, at 1280 x 1024 and at 1024 x 768.
TEST_F(ParseTreeWindows, ThreeTreesOfASentenceShareTheTreesRoom) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  StartOn(QSize(1280, 1024));
  ASSERT_NO_FATAL_FAILURE(OpenLanguages(1));
  CParseForestDoc* forest = Parse(0, 1);
  ASSERT_NE(forest, nullptr);
  OpenTree(forest, 1);
  OpenTree(forest, 2);
  ASSERT_EQ(TreesOf(forest).size(), 3u);
  ExpectTreesHaveTheRoom(Client(), FramesOf(TreesOf(forest)), "opened");
  for (const QSize screen : {QSize(1280, 1024), QSize(1024, 768)}) {
    Arrange(screen);
    ExpectTreesHaveTheRoom(Client(), FramesOf(TreesOf(forest)), "arranged " + std::to_string(screen.width()));
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      Main()->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/ThreeTrees_%1.png").arg(screen.width()));
  }
}

// A tree of each of two languages, and a tree beside two and beside seven
// phrase windows (four of one language, three of the other): the trees
// have the room, every window stays in the client area, and the phrase
// windows' cut titles still tell the languages apart.
TEST_F(ParseTreeWindows, TreesBesideOtherLanguagesAndPhraseWindows) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  StartOn(QSize(1280, 1024));
  ASSERT_NO_FATAL_FAILURE(OpenLanguages(2));
  CParseForestDoc* alpha = Parse(0, 1);
  CParseForestDoc* beta = Parse(1, 1);
  ASSERT_TRUE(alpha && beta);
  const auto both = [&] {
    std::vector<CParseTreeView*> views = TreesOf(alpha);
    for (CParseTreeView* v : TreesOf(beta)) views.push_back(v);
    return FramesOf(views);
  };
  ExpectTreesHaveTheRoom(Client(), both(), "two languages");
  Arrange(QSize(1280, 1024));
  ExpectTreesHaveTheRoom(Client(), both(), "two languages arranged");

  const char* const phrases[] = {"S", "NP", "VP", "PP"};
  CSynGramDoc* first = Language(0)->m_pSynGramDoc;
  CSynGramDoc* second = Language(1)->m_pSynGramDoc;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(first->OpenPhraseWindow(first->FindProc(phrases[i])));
  Pump(400);
  ExpectTreesHaveTheRoom(Client(), both(), "two phrase windows");
  for (int i = 2; i < 4; ++i) ASSERT_TRUE(first->OpenPhraseWindow(first->FindProc(phrases[i])));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(second->OpenPhraseWindow(second->FindProc(phrases[i])));
  Pump(400);
  ExpectTreesHaveTheRoom(Client(), both(), "seven phrase windows");
  for (const QSize screen : {QSize(1280, 1024), QSize(1024, 768)}) {
    Arrange(screen);
    const std::string size = std::to_string(screen.width());
    // On the smaller screen four grammar windows, seven phrase windows and
    // two trees do not fit side by side at their smallest sizes.
    if (screen.width() >= 1280) ExpectTreesHaveTheRoom(Client(), both(), "seven phrase windows arranged " + size);
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      Main()->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/SevenPhrases_%1.png").arg(size.c_str()));
    // Every window in the client area, each at least of the smallest size.
    const QRect area(QPoint(0, 0), Client()->viewport()->size());
    std::map<std::string, std::string> shownTitles;
    for (QMdiSubWindow* frame : Client()->subWindowList()) {
      if (!frame->isVisible()) continue;
      const std::string title = frame->windowTitle().toStdString();
      EXPECT_TRUE(area.contains(frame->geometry())) << title << " " << size;
      EXPECT_GE(frame->width(), 160) << title;
      EXPECT_GE(frame->height(), 100) << title;
      auto* child = qobject_cast<CQtMdiChildFrame*>(frame);
      if (!child || title.find("Finite State Machine") == std::string::npos) continue;
      (void)frame->grab();
      const std::string shown = child->ShownTitle().isEmpty() ? title : child->ShownTitle().toStdString();
      shownTitles[title] = shown;
    }
    // Each keeps its phrase's whole name and the start of its language,
    // and no two read alike.
    ASSERT_EQ(shownTitles.size(), 7u);
    std::set<std::string> distinct;
    for (const auto& [title, shown] : shownTitles) {
      SCOPED_TRACE(title + " shown as " + shown);
      EXPECT_NE(shown.find(title.find("(Alpha)") != std::string::npos ? "(A" : "(B"), std::string::npos);
      EXPECT_EQ(shown.rfind(title.substr(0, title.find(' ')), 0), 0u) << "the phrase";
      distinct.insert(shown);
    }
    EXPECT_EQ(distinct.size(), shownTitles.size());
    // The last phrase window chosen from the Window menu is seen where it
    // stands, inside the client area, nothing over it.
    QMenu* menu = nullptr;
    for (QAction* a : Main()->menuBar()->actions())
      if (a->text() == QStringLiteral("&Window")) menu = a->menu();
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QAction* choice = nullptr;
    for (QAction* a : menu->actions())
      if (a->text().endsWith(QStringLiteral(" VP Finite State Machine (Beta)"))) choice = a;
    ASSERT_NE(choice, nullptr);
    choice->trigger();
    Pump(200);
    QMdiSubWindow* chosen = Client()->activeSubWindow();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->windowTitle().toStdString(), "VP Finite State Machine (Beta)");
    EXPECT_TRUE(chosen->isVisible());
    EXPECT_TRUE(area.contains(chosen->geometry()));
    const QList<QMdiSubWindow*> stack = Client()->subWindowList(QMdiArea::StackingOrder);
    for (qsizetype i = stack.indexOf(chosen) + 1; i < stack.size(); ++i)
      if (stack[i]->isVisible()) {
        EXPECT_FALSE(stack[i]->geometry().intersects(chosen->geometry()))
            << stack[i]->windowTitle().toStdString() << " covers it";
      }
  }
}
