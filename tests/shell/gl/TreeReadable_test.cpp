// Parse trees read as a linguist reads them beside other windows, on a real
// display (xvfb, Mesa): trees of 18 and 28 nodes in the cells a workbench
// gives them (tall narrow columns, flat bands, small squares), and the
// three trees of one ambiguous sentence in the program's own arrangement.
// Each window is grabbed from the display: no two spheres overlap, every
// arrow is seen between its nodes, every label shown is whole, at its node
// and apart from the others at a size that reads, the labels left out are
// counted in the view, and every node tells its name when right-clicked.
// A turning tree keeps every node inside its window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/GramTreeNode.h"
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
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/MessageTime.h"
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

// Alpha: three readings of 18 nodes (where "with the telescope" and "and
// the dog" attach); Beta, whose noun phrases take their prepositional
// phrases one by one: a long sentence whose trees have 28 nodes.
const char* const kLanguages[] = {"Alpha", "Beta"};
const char* const kTexts[] = {"john saw the woman with the telescope and the dog.\n",
                              "the dog saw a cat in the old park with a ball near the house.\n"};

using treewindows::OpenTree;
using treewindows::TreesOf;
using treewindows::Windows;

class TreeReadable : public RunningWorkbench {
 protected:
  TreeReadable() : RunningWorkbench("sx_shell_gl_") { ui_.SetLenient(true); }
  void SetUp() override {
    RunningWorkbench::SetUp();
    glviewtest::UseBuildMedia();
    CLingWorkSpaceDoc file;
    for (int slot = 0; slot < 2; ++slot) {
      const std::string name = kLanguages[slot];
      std::ofstream(dir_ / (name + ".txt")) << kTexts[slot];
      CLanguageDoc lang;
      ASSERT_NO_FATAL_FAILURE(BuildLanguage(lang, slot));
      lang.m_strCorpusPath = name + ".txt";
      ASSERT_TRUE(lang.OnSaveDocument(name + ".lng"));
      lang.OnCloseDocument();
      file.AddLanguage(name);
    }
    ASSERT_TRUE(file.OnSaveDocument("trees.lws"));
  }
  void TearDown() override {
    Stop();
    SetMediaDataDir("");
    RunningWorkbench::TearDown();
  }
  static void BuildLanguage(CLanguageDoc& lang, int slot) {
    sxtest::GrammarBuilder builder;
    builder.Classes({"Name", "Det", "Adj", "Noun", "Verb", "Prep", "Conj"}).Phrase("S").Path({"Begin", "NP", "VP", "End"});
    if (slot == 0)
      builder.Phrase("NP").Path({"Name"}).Path({"Det", "Noun"}).Path({"Det", "Noun", "PP"}).Path({"NP", "Conj", "NP"})
          .Phrase("VP").Path({"Verb", "NP"}).Path({"Verb", "NP", "PP"});
    else
      builder.Phrase("NP").Path({"Det", "Noun"}).Path({"Det", "Adj", "Noun"}).Path({"NP", "PP"})
          .Phrase("VP").Path({"Verb", "NP"});
    treewindows::FillLanguage(
        lang, *builder.Phrase("PP").Path({"Prep", "NP"}).Build(),
        {{"john", "Name"}, {"the", "Det"}, {"a", "Det"}, {"big", "Adj"}, {"small", "Adj"}, {"old", "Adj"},
         {"red", "Adj"}, {"man", "Noun"}, {"woman", "Noun"}, {"telescope", "Noun"}, {"dog", "Noun"}, {"cat", "Noun"},
         {"park", "Noun"}, {"ball", "Noun"}, {"house", "Noun"}, {"saw", "Verb"}, {"in", "Prep"}, {"with", "Prep"},
         {"near", "Prep"}, {"and", "Conj"}});
  }
  void StartOn(QSize screen) {
    ::setenv("SX_NO_LOGO", "1", 1);
    ASSERT_NO_FATAL_FAILURE(RunningWorkbench::Start(std::make_unique<Windows>()));
    theApp.m_appModes.SetDefaults();
    windows_->MainFrame()->setGeometry(QRect(QPoint(0, 0), screen));
    Pump(200);
    ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("trees.lws"), nullptr);
    Pump(200);
    auto* tree = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
    ASSERT_NE(tree, nullptr);
    for (int slot = 0; slot < 2; ++slot) {
      tree->m_hLanguageItems[slot]->setExpanded(true);
      Pump(300);
      ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(slot)) << kLanguages[slot];
    }
  }
  // "Parse Sentence" on the language's sentence where its text window
  // shows it.
  static CParseForestDoc* Parse(int slot, int index = 0) {
    return treewindows::ParseShownSentence(theApp.m_pWorkspaceDoc->m_pLanguageDocs[static_cast<size_t>(slot)], index);
  }

  // The one tree of the first language's sentence, its window raised.
  static CParseTreeView* OneRaisedTree() {
    CParseForestDoc* forest = Parse(0);
    const std::vector<CParseTreeView*> views = forest ? TreesOf(forest) : std::vector<CParseTreeView*>();
    if (views.size() != 1) {
      ADD_FAILURE() << (forest ? "not one tree but " + std::to_string(views.size()) : std::string("no forest"));
      return nullptr;
    }
    FrameOf(views.front())->raise();
    return views.front();
  }

  // The tree window as the display shows it, read as the user reads it.
  void ExpectReadable(CParseTreeView* view, const std::string& trace) {
    SCOPED_TRACE(trace);
    CD3DFsm& scene = *view->ShowScene();
    CFsmGLFace* face = view->GLFace();
    const int W = face->width(), H = face->height();
    ASSERT_GT(W, 50);
    ASSERT_GT(H, 30);
    const QImage screen = glviewtest::OnScreen(face);
    const std::vector<CD3DFsm::DrawnLabel> drawn = scene.m_drawnLabels;
    const glviewtest::LabelPictures alone = glviewtest::DrawLabelsAlone(*view);
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      screen.save(QString::fromLocal8Bit(shots) + QStringLiteral("/TreeReadable_") + QString::fromStdString(trace) +
                  QStringLiteral(".png"));
    const double px = double(screen.width()) / W, py = double(screen.height()) / H;
    const int32_t nodes = scene.GetNodeCount();
    std::vector<QPoint> centre(static_cast<size_t>(nodes));
    std::vector<double> radius(static_cast<size_t>(nodes));
    for (int32_t n = 0; n < nodes; ++n) {
      centre[static_cast<size_t>(n)] = glviewtest::Drawn(scene, n);
      radius[static_cast<size_t>(n)] = glviewtest::DrawnRadius(scene, n);
      const QPoint c = centre[static_cast<size_t>(n)];
      const double r = radius[static_cast<size_t>(n)];
      EXPECT_TRUE(c.x() - r >= -1 && c.x() + r <= W + 1 && c.y() - r >= -1 && c.y() + r <= H + 1)
          << scene.GetNode(n)->m_strLabel << " outside the window";
      EXPECT_GE(r, 1.0);
      // No two spheres overlap.
      for (int32_t m = 0; m < n; ++m) {
        const QPoint d = c - centre[static_cast<size_t>(m)];
        EXPECT_GE(std::hypot(d.x(), d.y()), r + radius[static_cast<size_t>(m)])
            << scene.GetNode(n)->m_strLabel << " " << n << " on " << scene.GetNode(m)->m_strLabel << " " << m;
      }
    }
    // The labels shown: readable, whole, at their nodes, apart.
    std::vector<const GfxRect*> label(static_cast<size_t>(nodes), nullptr);
    for (const CD3DFsm::DrawnLabel& d : drawn) {
      ASSERT_EQ(d.kind, 0);
      ASSERT_TRUE(d.index >= 0 && d.index < nodes);
      label[static_cast<size_t>(d.index)] = &d.rect;
    }
    for (const CD3DFsm::DrawnLabel& d : drawn) {
      const GfxRect& r = d.rect;
      const QPoint c = centre[static_cast<size_t>(d.index)];
      SCOPED_TRACE(scene.GetNode(d.index)->m_strLabel + " at " + std::to_string(r.left) + "," + std::to_string(r.top));
      EXPECT_GE(r.bottom - r.top, 9) << "smaller than 7 points";
      EXPECT_LE(std::abs((r.left + r.right) / 2 - c.x()), 2) << "not at its node";
      EXPECT_LE(std::abs((r.top + r.bottom) / 2 - c.y()), 2) << "not at its node";
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= W && r.bottom <= H) << "outside the window";
      for (const CD3DFsm::DrawnLabel& o : drawn)
        if (&o != &d) {
          EXPECT_TRUE(r.left >= o.rect.right || o.rect.left >= r.right || r.top >= o.rect.bottom ||
                      o.rect.top >= r.bottom)
              << "over the label of " << scene.GetNode(o.index)->m_strLabel;
        }
      int differing = 0;
      for (int y = int(std::ceil(r.top * py)) + 2; y < std::min(screen.height(), int(r.bottom * py) - 2); ++y)
        for (int x = int(std::ceil(r.left * px)) + 2; x < std::min(screen.width(), int(r.right * px) - 2); ++x)
          differing += (screen.pixel(x, y) & 0xFFFFFFu) != (alone.labels.pixel(x, y) & 0xFFFFFFu);
      EXPECT_EQ(differing, 0) << "the label is not seen whole";
    }
    // Every arrow seen: a stretch of it between its ends' labels and
    // spheres, where the picture is not the background; a little shorter
    // in a window too small for the labels.
    const bool squeezed = drawn.size() < static_cast<size_t>(nodes);
    for (const auto& edge : scene.m_ppTransitions) {
      const size_t a = static_cast<size_t>(edge->m_nFrom), b = static_cast<size_t>(edge->m_nTo);
      SCOPED_TRACE(scene.GetNode(edge->m_nFrom)->m_strLabel + " to " + scene.GetNode(edge->m_nTo)->m_strLabel);
      const QPointF from = centre[a], to = centre[b];
      int seen = 0, free = 0;
      for (int k = 1; k < 200; ++k) {
        const QPointF p = from + (to - from) * (k / 200.0);
        const auto off = [&](size_t n) {
          const QPointF d = p - QPointF(centre[n]);
          if (std::hypot(d.x(), d.y()) <= radius[n] + 1) return false;
          const GfxRect* r = label[n];
          return !r || p.x() < r->left - 1 || p.x() > r->right + 1 || p.y() < r->top - 1 || p.y() > r->bottom + 1;
        };
        bool clear = off(a) && off(b);
        for (const CD3DFsm::DrawnLabel& d : drawn)
          clear = clear && !(p.x() >= d.rect.left - 1 && p.x() <= d.rect.right + 1 && p.y() >= d.rect.top - 1 &&
                             p.y() <= d.rect.bottom + 1);
        if (!clear) continue;
        ++free;
        // The pixel there or one beside it across the arrow (the drawn
        // centres are whole pixels).
        const QPoint q(int(p.x() * px), int(p.y() * py));
        const QPoint across = std::fabs((to - from).x()) < std::fabs((to - from).y()) ? QPoint(1, 0) : QPoint(0, 1);
        for (const QPoint r : {q, q - across, q + across})
          if (screen.rect().contains(r) && !glviewtest::IsBackgroundLike(screen.pixel(r), alone.background.pixel(r))) {
            ++seen;
            break;
          }
      }
      const QPointF d = to - from;
      EXPECT_GE(free * std::hypot(d.x(), d.y()) / 200.0, squeezed ? 2.0 : 3.0) << "no room to see the arrow";
      EXPECT_GE(seen, 1) << "the arrow is not seen from " << from.x() << "," << from.y() << " to " << to.x() << ","
                         << to.y() << " radii " << radius[a] << " " << radius[b] << " free " << free;
    }
    // The labels left out are counted in the view.
    const int hidden = nodes - static_cast<int>(drawn.size());
    QLabel* notice = view->HiddenNotice();
    ASSERT_NE(notice, nullptr);
    if (hidden > 0) {
      EXPECT_TRUE(notice->isVisible()) << hidden << " labels left out without a sign";
      EXPECT_TRUE(notice->text().startsWith(QString::number(hidden) + QStringLiteral(" ")))
          << notice->text().toStdString() << " for " << hidden;
      EXPECT_TRUE(face->rect().contains(notice->geometry())) << "the notice is not seen whole";
      EXPECT_GE(notice->font().pointSizeF(), 7.0);
    } else {
      EXPECT_FALSE(notice->isVisible()) << notice->text().toStdString();
    }
    // Right-clicked at its label, or at its sphere where it has none, each
    // node tells its text.
    const CParseTreeDoc& doc = *view->GetTreeDoc();
    glviewtest::MenuChooser background("Cancel");
    for (int32_t n = 0; n < nodes; ++n) {
      const GramTreeNode* node = view->TreeNodeOf(n);
      ASSERT_NE(node, nullptr);
      bool status = false;
      const std::string text = TreeNodeHoverText(doc, *node, status);
      const QPoint p = label[static_cast<size_t>(n)] ? glviewtest::Middle(*label[static_cast<size_t>(n)])
                                                     : centre[static_cast<size_t>(n)];
      QToolTip::hideText();
      QTest::mouseClick(face, Qt::RightButton, {}, p);
      Pump(50);
      EXPECT_EQ(QToolTip::text().toStdString(), text) << "right-click at " << p.x() << "," << p.y();
    }
    EXPECT_EQ(background.menus, 0) << "a right-click at a node missed it";
    QToolTip::hideText();
  }

  // Which texts over the picture a window showed: frame rate, size
  // caption, notice of the labels left out.
  struct TextsSeen {
    bool frameRate = false, info = false, notice = false;
  };
  // No text over the picture (the overlays as drawn, the notice) lies on a
  // node or a label of the tree, on the picture grabbed from the display:
  // each text is seen in its rectangle, each label shown is seen whole and
  // each node without one is drawn where it stands.
  TextsSeen ExpectClearOfTexts(CParseTreeView* view, const std::string& trace) {
    SCOPED_TRACE(trace);
    TextsSeen seen;
    CD3DFsm& scene = *view->ShowScene();
    CFsmGLFace* face = view->GLFace();
    const QImage screen = glviewtest::OnScreen(face);
    const glviewtest::LabelPictures alone = glviewtest::DrawLabelsAlone(*view);
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      screen.save(QString::fromLocal8Bit(shots) + QStringLiteral("/TreeClear_") + QString::fromStdString(trace) +
                  QStringLiteral(".png"));
    const double px = double(screen.width()) / face->width(), py = double(screen.height()) / face->height();
    const auto lit = [&](QRect r, auto&& colour) {
      int n = 0;
      for (int y = int(r.top() * py); y < int((r.bottom() + 1) * py) && y < screen.height(); ++y)
        for (int x = int(r.left() * px); x < int((r.right() + 1) * px) && x < screen.width(); ++x)
          n += colour(QColor(screen.pixel(x, y)));
      return n;
    };
    std::vector<std::pair<QRect, std::string>> texts;
    GfxRect overlays[3];
    int slot[3];
    const int count = view->OwnContext()->OverlayRects(overlays, slot);
    for (int i = 0; i < count; ++i) {
      const QRect r(overlays[i].left, overlays[i].top, overlays[i].right - overlays[i].left,
                    overlays[i].bottom - overlays[i].top);
      texts.emplace_back(r, "overlay " + std::to_string(slot[i]));
      (slot[i] == 0 ? seen.frameRate : seen.info) |= slot[i] != 2;
      EXPECT_GT(lit(r, [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() < 80; }), 10)
          << "overlay " << slot[i] << " not seen";
    }
    if (QLabel* notice = view->HiddenNotice(); notice->isVisible()) {
      seen.notice = true;
      texts.emplace_back(notice->geometry(), notice->text().toStdString());
      EXPECT_GT(lit(notice->geometry(), [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }), 10)
          << "the notice is not seen";
    }
    std::vector<const CD3DFsm::DrawnLabel*> label(static_cast<size_t>(scene.GetNodeCount()), nullptr);
    for (const CD3DFsm::DrawnLabel& d : scene.m_drawnLabels)
      if (d.kind == 0 && d.index >= 0 && d.index < scene.GetNodeCount()) label[static_cast<size_t>(d.index)] = &d;
    for (int32_t n = 0; n < scene.GetNodeCount(); ++n) {
      const std::string name = scene.GetNode(n)->m_strLabel;
      const QPoint c = glviewtest::Drawn(scene, n);
      const int r = int(std::ceil(glviewtest::DrawnRadius(scene, n)));
      const QRect disc(c.x() - r, c.y() - r, 2 * r + 1, 2 * r + 1);
      const CD3DFsm::DrawnLabel* l = label[static_cast<size_t>(n)];
      const QRect box = l ? QRect(l->rect.left, l->rect.top, l->rect.right - l->rect.left, l->rect.bottom - l->rect.top)
                          : QRect();
      for (const auto& [text, what] : texts) {
        EXPECT_FALSE(text.intersects(disc)) << what << " over the node " << name << " at " << c.x() << "," << c.y();
        EXPECT_FALSE(l && text.intersects(box)) << what << " over the label of " << name;
      }
      if (l) {
        EXPECT_TRUE(glviewtest::LabelSeenAt(scene, *l, glviewtest::Middle(l->rect), screen, alone)) << name;
      } else {
        // A sphere of a pixel or two is drawn faintly: some pixel of it.
        int drawn = 0;
        for (int y = int((c.y() - r) * py); y <= int((c.y() + r) * py); ++y)
          for (int x = int((c.x() - r) * px); x <= int((c.x() + r) * px); ++x)
            drawn += screen.rect().contains(x, y) &&
                     !glviewtest::IsBackgroundLike(screen.pixel(x, y), alone.background.pixel(x, y));
        EXPECT_GT(drawn, 0) << name << " not drawn at " << c.x() << "," << c.y();
      }
    }
    return seen;
  }

  ScriptedUi ui_;
};

// The three trees of Alpha's sentence and the tree of Beta's, in the
// program's arrangement at two screen sizes and in cells of their own: no
// text over a picture stands on a node or a label; all three texts are
// met, also together in one window.
TEST_F(TreeReadable, NoTextOverThePictureCoversTheTree) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  ASSERT_NO_FATAL_FAILURE(StartOn(QSize(1280, 1024)));
  CParseForestDoc* alpha = Parse(0);
  ASSERT_NE(alpha, nullptr);
  OpenTree(alpha, 1);
  OpenTree(alpha, 2);
  CParseForestDoc* beta = Parse(1);
  ASSERT_NE(beta, nullptr);
  std::vector<CParseTreeView*> views = TreesOf(alpha);
  ASSERT_EQ(views.size(), 3u);
  views.push_back(TreesOf(beta).at(0));
  TextsSeen any;
  bool allThree = false;
  const auto look = [&](CParseTreeView* view, const std::string& trace) {
    const TextsSeen s = ExpectClearOfTexts(view, trace);
    any.frameRate |= s.frameRate;
    any.info |= s.info;
    any.notice |= s.notice;
    allThree |= s.frameRate && s.info && s.notice;
  };
  for (const QSize screen : {QSize(1280, 1024), QSize(1024, 768)}) {
    windows_->MainFrame()->setGeometry(QRect(QPoint(0, 0), screen));
    Pump(200);
    windows_->MainFrame()->Commands().Find(ID_WINDOW_NORMAL_ARRANGEMENT)->trigger();
    Pump(500);
    for (size_t i = 0; i < views.size(); ++i) {
      FrameOf(views[i])->raise();
      Pump(100);
      ASSERT_NO_FATAL_FAILURE(look(views[i], std::to_string(screen.width()) + "_tree" + std::to_string(i)));
    }
  }
  for (size_t i : {size_t(0), size_t(3)})
    for (const QSize cell : {QSize(306, 85), QSize(379, 266), QSize(250, 560), QSize(420, 200)}) {
      QMdiSubWindow* frame = FrameOf(views[i]);
      frame->raise();
      frame->setGeometry(QRect(QPoint(20, 20), cell));
      Pump(300);
      ASSERT_NO_FATAL_FAILURE(look(views[i], "tree" + std::to_string(i) + "_" + std::to_string(cell.width()) + "x" +
                                                 std::to_string(cell.height())));
    }
  EXPECT_TRUE(any.frameRate && any.info && any.notice);
  EXPECT_TRUE(allThree) << "no window showed the three texts together";
}

// The two sentences' trees, each in the cells seen beside other windows.
TEST_F(TreeReadable, TreesOf18And28NodesReadInEveryCell) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  ASSERT_NO_FATAL_FAILURE(StartOn(QSize(1280, 1024)));
  for (auto [slot, nodes] : {std::pair{0, 18}, {1, 28}}) {
    CParseForestDoc* forest = Parse(slot);
    ASSERT_NE(forest, nullptr);
    if (slot == 0) {
      EXPECT_EQ(forest->GetCompleteCount(), 3);
    }
    const std::vector<CParseTreeView*> views = TreesOf(forest);
    ASSERT_EQ(views.size(), 1u);
    CParseTreeView* view = views.front();
    EXPECT_EQ(view->GetScene()->GetNodeCount(), nodes);
    QMdiSubWindow* frame = FrameOf(view);
    frame->raise();
    for (const QSize cell : {QSize(250, 560), QSize(379, 266), QSize(306, 85), QSize(330, 84), QSize(172, 540),
                             QSize(245, 85)}) {
      frame->setGeometry(QRect(QPoint(20, 20), cell));
      Pump(300);
      ASSERT_NO_FATAL_FAILURE(ExpectReadable(view, std::to_string(nodes) + "_" + std::to_string(cell.width()) + "x" +
                                                       std::to_string(cell.height())));
    }
  }
}

}  // namespace

namespace {

// Every node's sphere inside the window at time `t` of the scene's clock.
void ExpectInsideAt(CD3DFsm& scene, const QWidget& face, double t, const std::string& trace) {
  for (int32_t n = 0; n < scene.GetNodeCount(); ++n) {
    const float* c = scene.GetNode(n)->m_afShape;
    int32_t x = 0, y = 0;
    float depth = 0;
    ASSERT_TRUE(scene.WorldToScreenAt(t, CVector4(c[0], c[1], c[2], 1), x, y, depth));
    double r = 0;
    for (int axis = 0; axis < 3; ++axis) {
      float p[3] = {c[0], c[1], c[2]};
      p[axis] += 0.3f;
      int32_t px = 0, py = 0;
      if (scene.WorldToScreenAt(t, CVector4(p[0], p[1], p[2], 1), px, py, depth))
        r = std::max(r, std::hypot(px - x, py - y));
    }
    EXPECT_TRUE(x - r >= -1 && x + r <= face.width() + 1 && y - r >= -1 && y + r <= face.height() + 1)
        << trace << " at " << t << ": " << scene.GetNode(n)->m_strLabel << " at " << x << "," << y;
  }
}

}  // namespace

// Fast Rotation and Wobble, chosen from the background menu: the tree
// turns about its middle and every node stays inside the window at every
// angle, in a tall narrow cell and in a flat one, also in the frames drawn
// while it turns.
TEST_F(TreeReadable, ATurningTreeStaysInsideItsWindow) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  ASSERT_NO_FATAL_FAILURE(StartOn(QSize(1280, 1024)));
  CParseTreeView* view = OneRaisedTree();
  ASSERT_NE(view, nullptr);
  QMdiSubWindow* frame = FrameOf(view);
  for (const QSize cell : {QSize(250, 560), QSize(379, 266)}) {
    frame->setGeometry(QRect(QPoint(20, 20), cell));
    Pump(300);
    CD3DFsm& scene = *view->ShowScene();
    CFsmGLFace* face = view->GLFace();
    for (const auto& [item, period] : {std::pair{"&Fast Rotation", 2 * 3.14159265 / 0.0005}, {"&Wobble", 2 * 3.14159265 * 18000}}) {
      const std::string trace = std::string(item) + " " + std::to_string(cell.width()) + "x" + std::to_string(cell.height());
      SCOPED_TRACE(trace);
      {
        glviewtest::MenuChooser chooser(item);
        QTest::mouseClick(face, Qt::RightButton, {}, glviewtest::BackgroundPoint(scene, *face));
        Pump(100);
        ASSERT_EQ(chooser.menus, 1);
      }
      EXPECT_EQ(view->m_bAnimating, 1);
      // The axis of the turn stands in the middle of the window.
      EXPECT_NEAR(scene.m_matView.At(3, 0), 0.0f, 1e-4);
      for (int k = 0; k < 24; ++k) ExpectInsideAt(scene, *face, k * period / 24, trace);
      // Frames drawn as it turns.
      for (int look = 0; look < 3; ++look) {
        QTest::qWait(400);
        view->ShowScene();
        ExpectInsideAt(scene, *face, scene.PictureTime(), trace + " drawn");
      }
    }
  }
}

// The three trees of the ambiguous sentence opened as a user opens them
// (the first by itself, the others by double clicks on the forest's
// panels), each read in the cell the program's arrangement gives it, at
// 1280 x 1024 and after Normal Arrangement at 1024 x 768.
TEST_F(TreeReadable, ThreeTreesOfOneSentenceReadInTheArrangedCells) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  ASSERT_NO_FATAL_FAILURE(StartOn(QSize(1280, 1024)));
  CParseForestDoc* forest = Parse(0);
  ASSERT_NE(forest, nullptr);
  ASSERT_EQ(forest->GetCompleteCount(), 3);
  OpenTree(forest, 1);
  OpenTree(forest, 2);
  ASSERT_EQ(TreesOf(forest).size(), 3u);
  for (const QSize screen : {QSize(1280, 1024), QSize(1024, 768)}) {
    windows_->MainFrame()->setGeometry(QRect(QPoint(0, 0), screen));
    Pump(200);
    windows_->MainFrame()->Commands().Find(ID_WINDOW_NORMAL_ARRANGEMENT)->trigger();
    Pump(500);
    const std::vector<CParseTreeView*> views = TreesOf(forest);
    for (size_t i = 0; i < views.size(); ++i) {
      EXPECT_EQ(views[i]->GetScene()->GetNodeCount(), 18);
      FrameOf(views[i])->raise();
      Pump(100);
      ASSERT_NO_FATAL_FAILURE(ExpectReadable(views[i], std::to_string(screen.width()) + "_tree" + std::to_string(i)));
    }
  }
}

// The three trees on a screen scaled by 1.5 (the main window as large as
// the screen): run by TheScaledScreen in a program of its own.
TEST_F(TreeReadable, ThreeTreesOnTheScaledScreen) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  if (!::getenv("QT_SCALE_FACTOR")) GTEST_SKIP() << "runs in the scaled program";
  ASSERT_NO_FATAL_FAILURE(StartOn(QGuiApplication::primaryScreen()->size()));
  CParseForestDoc* forest = Parse(0);
  ASSERT_NE(forest, nullptr);
  ASSERT_EQ(forest->GetCompleteCount(), 3);
  OpenTree(forest, 1);
  OpenTree(forest, 2);
  const std::vector<CParseTreeView*> views = TreesOf(forest);
  ASSERT_EQ(views.size(), 3u);
  for (size_t i = 0; i < views.size(); ++i) {
    FrameOf(views[i])->raise();
    Pump(100);
    ASSERT_NO_FATAL_FAILURE(ExpectReadable(views[i], "scaled_tree" + std::to_string(i)));
  }
}

TEST_F(TreeReadable, TheScaledScreen) {
  treewindows::RunScaled("TreeReadable", "ThreeTreesOnTheScaledScreen", dir_);
}

namespace {

// The tree's leaves (scene nodes) in the order of their words.
std::vector<int32_t> LeavesInWordOrder(const CParseTreeView& view) {
  std::vector<std::pair<int32_t, int32_t>> leaves;
  for (int32_t n = 0; n < view.SceneNodeCount(); ++n)
    if (const GramTreeNode* node = view.TreeNodeOf(n); node && node->GetChildCount() == 0)
      leaves.emplace_back(node->m_nPosition, n);
  std::sort(leaves.begin(), leaves.end());
  std::vector<int32_t> nodes;
  for (const auto& leaf : leaves) nodes.push_back(leaf.second);
  return nodes;
}

// Where the leaves are drawn (x) at time `t` of the scene's clock.
std::vector<int32_t> LeafXsAt(CD3DFsm& scene, const std::vector<int32_t>& leaves, double t) {
  std::vector<int32_t> xs;
  for (const int32_t n : leaves) {
    const float* c = scene.GetNode(n)->m_afShape;
    int32_t x = 0, y = 0;
    float depth = 0;
    EXPECT_TRUE(scene.WorldToScreenAt(t, CVector4(c[0], c[1], c[2], 1), x, y, depth));
    xs.push_back(x);
  }
  return xs;
}

// Whether the leaves drawn at time `t` read as in the front pose `front`
// (their places then): every two leaves apart there keep their order, and
// the first word stands left of the last by half the front's span at least
// (a leaf may stand at a higher level than the word before, a little left
// of it).  `where` gets the places.
bool LeavesReadAt(CD3DFsm& scene, const std::vector<int32_t>& leaves, const std::vector<int32_t>& front, double t,
                  std::string& where) {
  const std::vector<int32_t> xs = LeafXsAt(scene, leaves, t);
  where.clear();
  for (const int32_t x : xs) where += " " + std::to_string(x);
  bool read = xs.back() - xs.front() >= (front.back() - front.front()) / 2;
  for (size_t i = 0; i < xs.size(); ++i)
    for (size_t j = i + 1; j < xs.size(); ++j)
      if (std::abs(front[j] - front[i]) >= 3) read = read && (xs[j] > xs[i]) == (front[j] > front[i]);
  return read;
}

// A frame drawn after the one at `since`.
bool NextFrame(CParseTreeView& view, double since) {
  return QTest::qWaitFor(
      [&] {
        view.ShowScene();
        return view.GetScene()->PictureTime() != since;
      },
      10000);
}

}  // namespace

// A tree caught by Fast Rotation turned away from the front (mirrored,
// edge-on, mirrored the other way, or still reading), then Wobble or
// Move/Freeze chosen from its background menu: the frames after the choice
// and a whole swing of the wobble show the words left to right, and so does
// the picture on the display; a frozen tree that read stays as it was, and
// moving on turns on from where it stood.  A tree the wheel turned round
// wobbles about the front as well.
TEST_F(TreeReadable, WobbleAndFreezeAfterATurnShowTheTreeReadable) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  ASSERT_NO_FATAL_FAILURE(StartOn(QSize(1280, 1024)));
  CParseTreeView* view = OneRaisedTree();
  ASSERT_NE(view, nullptr);
  QMdiSubWindow* frame = FrameOf(view);
  frame->setGeometry(QRect(QPoint(20, 20), QSize(560, 380)));
  Pump(300);
  CD3DFsm& scene = *view->ShowScene();
  CFsmGLFace* face = view->GLFace();
  const std::vector<int32_t> leaves = LeavesInWordOrder(*view);
  ASSERT_GE(leaves.size(), 8u);
  // The tree as it opened, at the front.
  ASSERT_LT(std::fabs(scene.SceneAngle(scene.PictureTime())), 0.05);
  const std::vector<int32_t> front = LeafXsAt(scene, leaves, scene.PictureTime());
  ASSERT_GT(front.back() - front.front(), face->width() / 2);
  std::string xs;
  const auto choose = [&](const char* item) {
    glviewtest::MenuChooser chooser(item);
    QTest::mouseClick(face, Qt::RightButton, {}, glviewtest::BackgroundPoint(scene, *face));
    Settle();
    ASSERT_EQ(chooser.menus, 1) << item;
  };
  // The first and the last word's labels where the display shows them, the
  // first left of the last.
  const auto expectWordsReadOnScreen = [&](const std::string& shot) {
    const QImage screen = glviewtest::OnScreen(face);
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      screen.save(QString::fromLocal8Bit(shots) + QStringLiteral("/TreeReadable_") + QString::fromStdString(shot) +
                  QStringLiteral(".png"));
    const std::vector<CD3DFsm::DrawnLabel> drawn = scene.m_drawnLabels;
    const glviewtest::LabelPictures alone = glviewtest::DrawLabelsAlone(*view);
    const auto labelOf = [&](int32_t n) -> const CD3DFsm::DrawnLabel* {
      for (const CD3DFsm::DrawnLabel& l : drawn)
        if (l.kind == 0 && l.index == n) return &l;
      return nullptr;
    };
    const CD3DFsm::DrawnLabel* first = labelOf(leaves.front());
    const CD3DFsm::DrawnLabel* last = labelOf(leaves.back());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(glviewtest::LabelSeenAt(scene, *first, glviewtest::Middle(first->rect), screen, alone));
    EXPECT_TRUE(glviewtest::LabelSeenAt(scene, *last, glviewtest::Middle(last->rect), screen, alone));
    EXPECT_LT(first->rect.right, last->rect.left) << scene.GetNode(leaves.front())->m_strLabel << " not left of "
                                                  << scene.GetNode(leaves.back())->m_strLabel;
  };
  constexpr double kPi = 3.14159265358979;
  // Wobbling: the frames after the choice and one whole swing read.
  const auto expectWobbleReads = [&](const std::string& shot) {
    EXPECT_EQ(view->m_bAnimating, 1);
    EXPECT_EQ(view->m_nRotationMode, CFsmSceneView::kWobble);
    for (int k = 0; k < 8; ++k) {
      ASSERT_TRUE(NextFrame(*view, scene.PictureTime()));
      EXPECT_TRUE(LeavesReadAt(scene, leaves, front, scene.PictureTime(), xs)) << "frame " << k << ":" << xs;
    }
    const double period = 2 * kPi * scene.m_fWobblePeriod;
    for (int k = 0; k < 24; ++k)
      EXPECT_TRUE(LeavesReadAt(scene, leaves, front, scene.PictureTime() + k * period / 24, xs))
          << "at " << k << "/24 of a swing:" << xs;
    ASSERT_NO_FATAL_FAILURE(expectWordsReadOnScreen(shot));
  };
  for (const char* item : {"&Wobble", "&Move/Freeze"})
    for (const double turn : {2.8, 1.62, 4.3, 0.5}) {
      SCOPED_TRACE(std::string(item) + " at the turn " + std::to_string(turn));
      ASSERT_NO_FATAL_FAILURE(choose("&Fast Rotation"));
      ASSERT_EQ(view->m_bAnimating, 1);
      ASSERT_EQ(view->m_nRotationMode, CFsmSceneView::kRotation);
      // The turn stepped on to `turn` (the clock of the view's animation
      // set, not waited for), and a frame drawn there.
      ASSERT_TRUE(NextFrame(*view, scene.PictureTime()));
      view->m_dClockOffset = SteadyClockMs() - turn / scene.m_fRotationSpeed;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            view->ShowScene();
            return std::fabs(std::remainder(scene.SceneAngle(scene.PictureTime()) - turn, 2 * kPi)) < 0.2;
          },
          10000));
      const double turned = scene.SceneAngle(scene.PictureTime());
      // Mirrored it does not read (the case to mend); near the front it does.
      if (std::cos(turned) < -0.3 || std::cos(turned) > 0.6) {
        EXPECT_EQ(LeavesReadAt(scene, leaves, front, scene.PictureTime(), xs), std::cos(turned) > 0) << xs;
      }
      ASSERT_NO_FATAL_FAILURE(choose(item));
      view->ShowScene();
      if (std::string(item) == "&Wobble") {
        ASSERT_NO_FATAL_FAILURE(expectWobbleReads("wobble_after_" + std::to_string(turn)));
      } else {
        EXPECT_EQ(view->m_bAnimating, 0);
        const double frozen = scene.PictureTime();
        EXPECT_TRUE(LeavesReadAt(scene, leaves, front, frozen, xs)) << xs;
        // A turn that read stays; any other shows the front.
        const double pose = std::remainder(scene.SceneAngle(frozen), 2 * kPi);
        const double off = std::remainder(turned, 2 * kPi);
        EXPECT_NEAR(pose, std::fabs(off) <= kPi / 4 ? off : 0.0, 1e-4);
        ASSERT_NO_FATAL_FAILURE(expectWordsReadOnScreen("frozen_at_" + std::to_string(turn)));
        EXPECT_EQ(scene.PictureTime(), frozen) << "a frozen tree moved";
        // Moving on turns on from the pose shown.
        ASSERT_NO_FATAL_FAILURE(choose("&Move/Freeze"));
        EXPECT_EQ(view->m_nRotationMode, CFsmSceneView::kRotation);
        ASSERT_TRUE(NextFrame(*view, frozen));
        EXPECT_LT(std::fabs(std::remainder(scene.SceneAngle(scene.PictureTime()) - pose, 2 * kPi)), 0.3);
      }
    }
  // Turned round by the wheel, then Wobble: it wobbles about the front.
  glviewtest::TurnTo(*view, 2.8f);
  EXPECT_FALSE(LeavesReadAt(scene, leaves, front, scene.PictureTime(), xs)) << xs;
  ASSERT_NO_FATAL_FAILURE(choose("&Wobble"));
  ASSERT_NO_FATAL_FAILURE(expectWobbleReads("wobble_after_the_wheel"));
}
