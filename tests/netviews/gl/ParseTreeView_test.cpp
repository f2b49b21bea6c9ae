// The parse-tree view on a real GL widget (xvfb, Mesa): a parse's tree as
// labelled spheres and arrows that wobble, named under the pointer, its
// menu commands, and a tree closed and opened again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QPrinter>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "netviews/ui/ParseForestView.h"
#include "netviews/ui/ParseTreeView.h"
#include "platform/core/MediaPath.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/Timer.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/MessageTime.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/netviews/ui/NetViewsFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using glviewtest::BuildMedia;
using glviewtest::IsBackgroundLike;

// A tree view shown on its own for the forest's tree document `n`.
CParseTreeView* ShowTree(CParseTreeDoc& doc) {
  auto* view = new CParseTreeView;
  doc.AddView(view);
  view->resize(400, 300);
  view->OnInitialUpdate();
  Settle();
  return view;
}

}  // namespace

TEST(ParseTreeView, WobblingTreeOfLabelledSpheresNamedUnderThePointer) {
  ScriptedUi ui;
  ui.SetLenient(true);
  BuildMedia media;
  netviewtest::TwoWayTree parsed;
  CParseForestDoc* forest = parsed.forest;
  ASSERT_TRUE(forest);
  CParseTreeDoc* doc = parsed.doc;
  ASSERT_TRUE(doc);

  CParseTreeView* view = ShowTree(*doc);
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  CD3DFsm* scene = doc->GetScene();
  ASSERT_TRUE(scene);
  EXPECT_EQ(doc->m_bSceneBuilt, 1);
  EXPECT_EQ(theApp.m_ParseTreeViews.m_nCount, 1);
  // S over X over the reading's class: three spheres, two arrows.
  ASSERT_EQ(scene->GetNodeCount(), 3);
  EXPECT_EQ(scene->GetTransitionCount(), 2);
  EXPECT_EQ(scene->GetNode(0)->m_strLabel, "S");
  EXPECT_EQ(scene->GetNode(0)->m_nLabelKind, LABEL_PROC);
  EXPECT_EQ(scene->GetNode(2)->m_nLabelKind, LABEL_TERM);
  EXPECT_EQ(scene->GetTransition(0)->m_strFullLabel, "Transition");
  EXPECT_FLOAT_EQ(scene->m_fWobbleAmplitude, 0.02f);
  EXPECT_FLOAT_EQ(scene->m_fNodeSpin, 0.0006f);
  EXPECT_TRUE(view->IsTimerRunning(CFsmSceneView::kAnimationTimer));
  EXPECT_EQ(ui.StatusTexts().back(), "Click right mouse button to see info about Node under it.");

  // A frame: the spheres stand out from the background.
  SetMessageTime(0);
  view->OwnContext()->m_bFullUpdate = true;
  ASSERT_TRUE(view->RenderFrame());
  const QImage image = view->GLFace()->Device().ReadBack();
  if (const char* shots = ::getenv("SX_DIALOG_SHOTS")) image.save(QString::fromLocal8Bit(shots) + "/ParseTreeView.png");
  int32_t sx = 0, sy = 0;
  float depth = 0;
  const float* c = scene->GetNode(0)->m_afShape;
  ASSERT_TRUE(scene->WorldToScreenAt(0, CVector4(c[0], c[1], c[2], 1), sx, sy, depth));
  ASSERT_TRUE(sx >= 0 && sx < image.width() && sy >= 0 && sy < image.height()) << sx << "," << sy;
  EXPECT_FALSE(IsBackgroundLike(image.pixel(sx, sy), image.pixel(2, 2)));

  // The pointer on the root names its phrase; elsewhere nothing.
  SetMessageTime(0);
  bool status = false;
  EXPECT_EQ(view->HoverTextAt(sx, sy, status), "S");
  EXPECT_TRUE(status);
  EXPECT_EQ(view->HoverTextAt(1, 1, status), "");

  // The background menu: its entries, the animation off while it is open
  // and on again when it closes; the chosen command settles it.
  struct Runner : CMenuRunner {
    unsigned Run(CView& v, const CContextMenu& menu, const std::vector<bool>&, const std::vector<bool>&, int, int,
                 const Hooks& hooks) override {
      for (const auto& item : menu.Items()) ids.push_back(item.id);
      animatingWhileOpen = static_cast<CFsmSceneView&>(dynamic_cast<CParseTreeView&>(v)).m_bAnimating;
      if (hooks.closed) hooks.closed();
      return choice;
    }
    std::vector<unsigned> ids;
    unsigned choice = 0;
    int animatingWhileOpen = -1;
  } runner;
  CMenuRunner* previous = SetMenuRunner(&runner);
  runner.choice = CParseTreeView::ID_TREE_MOVE_FREEZE;
  view->ShowTreeMenu(1, 1);
  EXPECT_EQ(runner.ids, (std::vector<unsigned>{2008, 0, 2009, 2011, 2012, 0, 2015, 0, 2025}));
  EXPECT_EQ(runner.animatingWhileOpen, 0);
  EXPECT_EQ(view->m_bAnimating, 0);  // frozen
  runner.ids.clear();
  view->ShowTreeMenu(1, 1);           // Move/Freeze again: moving
  EXPECT_EQ(view->m_bAnimating, 1);
  EXPECT_TRUE(view->IsTimerRunning(CFsmSceneView::kAnimationTimer));
  runner.ids.clear();
  SetMessageTime(0);
  view->ShowTreeMenu(sx, sy);         // on a node: no entries
  EXPECT_TRUE(runner.ids.empty());
  SetMenuRunner(previous);

  // The menu's commands settle the animation from the saved state.
  view->m_bWasAnimating = 1;
  view->OnTreeCommand(CParseTreeView::ID_TREE_MOVE_FREEZE);
  EXPECT_EQ(view->m_bAnimating, 0);
  EXPECT_EQ(ui.StatusTexts().back(), "Freeze image (right button) to see info about any 3D object you point to.");
  EXPECT_FALSE(view->IsTimerRunning(CFsmSceneView::kAnimationTimer));
  view->OnTreeCommand(CParseTreeView::ID_TREE_FAST);
  EXPECT_EQ(view->m_bAnimating, 1);
  EXPECT_EQ(view->m_nRotationMode, CFsmSceneView::kRotation);
  EXPECT_FLOAT_EQ(scene->m_fRotationSpeed, 0.0005f);
  view->OnTreeCommand(CParseTreeView::ID_TREE_CANCEL);  // as after a resize: the animation goes on
  EXPECT_EQ(view->m_bAnimating, 1);
  view->OnTreeCommand(CParseTreeView::ID_TREE_WOBBLE);
  EXPECT_EQ(view->m_nRotationMode, CFsmSceneView::kWobble);

  // The picture printed on a page (to a PDF file here).
  {
    TempDir out;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = (out.path / "tree.pdf").string();
    printer.setOutputFileName(QString::fromStdString(pdf));
    EXPECT_TRUE(view->PrintPicture(printer));
    EXPECT_GT(std::filesystem::file_size(pdf), 0u);
  }

  // A list face: frames stop while it shows.
  auto* list = new QListWidget;
  view->AddListFace(list);
  view->ShowListFace(true);
  EXPECT_EQ(view->m_bListMode, 1);
  EXPECT_EQ(view->currentWidget(), list);
  view->ShowListFace(false);
  EXPECT_EQ(view->m_bListMode, 0);
  EXPECT_EQ(view->currentWidget(), view->GLFace());

  // A resize keeps the pictures (the objects are made again).
  const int32_t backWidth = view->OwnContext()->m_nBackBufferWidth;
  view->resize(300, 200);
  Settle();
  EXPECT_EQ(view->OwnContext()->m_nBackBufferWidth, backWidth);  // kept: not below half
  view->resize(120, 120);
  Settle();
  EXPECT_EQ(view->OwnContext()->m_nBackBufferWidth, 200);  // made again, at least 200
  EXPECT_EQ(view->OwnContext()->m_nBackBufferHeight, 200);
  EXPECT_EQ(scene->GetNodeCount(), 3);
  EXPECT_TRUE(view->OwnContext()->IsDeviceReady());
  EXPECT_TRUE(view->RenderFrame());
  EXPECT_EQ(view->m_bAnimating, 1);  // the Cancel posted after the resize left the animation on

  // A second view of the tree draws the same scene on a device of its own,
  // and the first goes on drawing when it closes.
  auto drawsTheRoot = [&](CParseTreeView* v) {
    const uint64_t frames = v->OwnContext()->m_nFramesDrawn;
    SetMessageTime(0);
    v->RenderFrame();
    EXPECT_EQ(v->OwnContext()->m_nFramesDrawn, frames + 1);
    const QImage shown = v->GLFace()->Device().ReadBack();
    const float* root = v->GetScene()->GetNode(0)->m_afShape;  // the scene remakes its nodes
    ASSERT_TRUE(v->GetScene()->WorldToScreenAt(0, CVector4(root[0], root[1], root[2], 1), sx, sy, depth));
    ASSERT_TRUE(shown.rect().contains(sx, sy)) << sx << "," << sy;
    EXPECT_FALSE(IsBackgroundLike(shown.pixel(sx, sy), shown.pixel(2, 2)));
  };
  CParseTreeView* second = ShowTree(*doc);
  ASSERT_TRUE(second->OwnContext());
  EXPECT_NE(second->OwnContext(), view->OwnContext());
  EXPECT_EQ(scene->GetNodeCount(), 3);
  drawsTheRoot(second);
  drawsTheRoot(view);
  drawsTheRoot(second);
  // Reading the scene through the other view leaves it shown where it is;
  // that view's pointer takes it into its own window.
  EXPECT_EQ(view->GetScene(), scene);
  EXPECT_EQ(scene->m_pContext, second->OwnContext());
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), view->GLFace()->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->GLFace(), &move);
  EXPECT_EQ(scene->m_pContext, view->OwnContext());
  delete second;
  Settle();
  EXPECT_EQ(theApp.m_ParseTreeViews.m_nCount, 1);
  drawsTheRoot(view);

  // Closed and opened again through the forest view.
  delete view;
  Settle();
  EXPECT_EQ(theApp.m_ParseTreeViews.m_nCount, 0);
  doc->OnCloseDocument();
  EXPECT_EQ(forest->m_ppParseTreeDocs[0], nullptr);
  auto* forestView = new CParseForestView;
  forest->AddView(forestView);
  forestView->OnInitialUpdate();
  ASSERT_TRUE(forestView->OpenParseTree(0));
  CParseTreeDoc* again = forest->m_ppParseTreeDocs[0];
  ASSERT_TRUE(again);
  CParseTreeView* reopened = ShowTree(*again);
  EXPECT_EQ(again->GetScene()->GetNodeCount(), 3);
  delete reopened;
  delete forestView;
  forest->OnCloseDocument();
  Settle();
}

// The tree in a frame of several sizes: the device and its size overlay
// follow the face, every node lies inside the picture, and the pointer on
// any node names it (a leaf with its word).
TEST(ParseTreeView, FramesItsTreeAndNamesEveryNodeAtEverySize) {
  ScriptedUi ui;
  ui.SetLenient(true);
  BuildMedia media;
  netviewtest::TwoWayTree parsed;
  CParseForestDoc* forest = parsed.forest;
  ASSERT_TRUE(forest);
  CParseTreeDoc* doc = parsed.doc;
  ASSERT_TRUE(doc);
  CParseTreeView* view = ShowTree(*doc);
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  CD3DFsm* scene = doc->GetScene();
  for (auto [w, h] : {std::pair{400, 300}, {31, 281}, {300, 600}, {1268, 863}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    view->resize(w, h);
    Settle();
    const int fw = view->GLFace()->width(), fh = view->GLFace()->height();
    EXPECT_EQ(view->OwnContext()->m_nWindowWidth, fw);
    EXPECT_EQ(view->OwnContext()->m_nWindowHeight, fh);
    EXPECT_EQ(view->GLFace()->Device().OverlayText(1), QString::asprintf("%dx%d (RGB)", fw, fh).toStdString());
    EXPECT_EQ(view->GLFace()->Device().OverlayFontHeight(1), 12);
    for (int32_t n = 0; n < scene->GetNodeCount(); ++n) {
      SetMessageTime(0);
      int32_t sx = 0, sy = 0;
      float depth = 0;
      const float* c = scene->GetNode(n)->m_afShape;
      ASSERT_TRUE(scene->WorldToScreenAt(0, CVector4(c[0], c[1], c[2], 1), sx, sy, depth));
      EXPECT_TRUE(sx >= 0 && sx < fw && sy >= 0 && sy < fh) << "node " << n << " at " << sx << "," << sy;
      if (fw < 100) continue;  // too narrow to point at each node apart
      bool status = false;
      const std::string text = view->HoverTextAt(sx, sy, status);
      const GramTreeNode* node = view->TreeNodeOf(n);
      ASSERT_TRUE(node);
      const std::string name = TreeNodeName(*node, doc->m_pGrammar);
      if (node->GetChildCount() > 0) {
        EXPECT_EQ(text.substr(0, name.size()), name) << "node " << n;
      } else {
        // The class and its word.
        ASSERT_GT(text.size(), name.size() + 3) << text;
        EXPECT_EQ(text.substr(0, name.size() + 2), name + " <") << text;
        EXPECT_EQ(text.back(), '>') << text;
      }
    }
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS")) {
      SetMessageTime(0);
      view->OwnContext()->m_bFullUpdate = true;
      view->RenderFrame();
      view->GLFace()->Device().ReadBack().save(QString::fromLocal8Bit(shots) +
                                               QString::asprintf("/ParseTree_%dx%d.png", w, h));
    }
  }
  delete view;
  forest->OnCloseDocument();
  Settle();
}

// The tree in a window of the size the arrangement gives it on a 1280 x 1024
// screen: every node with its label, facing the viewer at a readable size,
// beside its sphere inside the picture and off the overlay texts, the label
// drawn there (its dark edge).
TEST(ParseTreeView, ADefaultSizeWindowShowsEveryNodeWithItsLabel) {
  ScriptedUi ui;
  ui.SetLenient(true);
  BuildMedia media;
  netviewtest::TwoWayTree parsed;
  ASSERT_TRUE(parsed.forest);
  ASSERT_TRUE(parsed.doc);
  CParseTreeView* view = ShowTree(*parsed.doc);
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  // The arranged size, and one so low that the texts over the picture
  // take much of it.
  for (const QSize size : {QSize(450, 250), QSize(450, 160)}) {
    SCOPED_TRACE(size.height());
    view->resize(size);
    Settle();
    CD3DFsm* scene = parsed.doc->GetScene();
    ASSERT_TRUE(scene->m_bFacingNodeLabels);
    // A still picture at the scene's angle of time 0.
    if (view->m_bAnimating) view->OnTreeCommand(CParseTreeView::ID_TREE_MOVE_FREEZE);
    SetMessageTime(0);
    view->OwnContext()->m_bFullUpdate = true;
    view->RenderFrame();
    const QImage picture = view->GLFace()->Device().ReadBack();
    ASSERT_FALSE(picture.isNull());
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      picture.save(QString::fromLocal8Bit(shots) + QString::asprintf("/ParseTree_default_%d.png", size.height()));
    const int w = picture.width(), h = picture.height();
    ASSERT_GT(scene->GetNodeCount(), 2);
    for (int32_t n = 0; n < scene->GetNodeCount(); ++n) {
      const CD3DNode* node = scene->GetNode(n);
      SCOPED_TRACE(node->m_strLabel);
      const CD3DAppContext::TransitionLabel* label =
          view->OwnContext()->FindTransitionLabel(node->m_strLabel, FacingNodeLabelFlags(node->m_nLabelKind));
      ASSERT_NE(label, nullptr);
      EXPECT_GE(label->height, 14);  // the transition labels' readable size
      // Where the frame drew it: at that size, beside its sphere.
      const CD3DFsm::DrawnLabel* drawn = nullptr;
      for (const CD3DFsm::DrawnLabel& d : scene->m_drawnLabels)
        if (d.kind == 0 && d.index == n) drawn = &d;
      ASSERT_NE(drawn, nullptr);
      const GfxRect r = drawn->rect;
      EXPECT_EQ(r.right - r.left, label->width);
      EXPECT_EQ(r.bottom - r.top, label->height);
      const QPoint centre = glviewtest::Drawn(*scene, n);
      const double radius = glviewtest::DrawnRadius(*scene, n);
      const double dx = std::max({r.left - centre.x(), 0, centre.x() - r.right});
      const double dy = std::max({r.top - centre.y(), 0, centre.y() - r.bottom});
      EXPECT_LE(std::hypot(dx, dy), radius + label->height) << "away from its sphere";
      const int left = r.left, top = r.top;
      // Inside, and clear of the texts over the picture's top and bottom.
      GfxRect overlays[3];
      const int overlayCount = view->OwnContext()->OverlayRects(overlays);
      ASSERT_GT(overlayCount, 0);
      EXPECT_TRUE(left >= 0 && top >= 0 && r.right <= w && r.bottom <= h)
          << "label at " << left << "," << top << " " << label->width << "x" << label->height << " in " << w << "x" << h;
      for (int o = 0; o < overlayCount; ++o)
        EXPECT_TRUE(r.left >= overlays[o].right || overlays[o].left >= r.right || r.top >= overlays[o].bottom ||
                    overlays[o].top >= r.bottom)
            << "under overlay " << o;
      // The label's dark edge and letter outlines there.
      int dark = 0;
      for (int y = std::max(0, top); y < std::min(h, top + label->height); ++y)
        for (int x = std::max(0, left); x < std::min(w, left + label->width); ++x) {
          const QRgb p = picture.pixel(x, y);
          dark += qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60;
        }
      EXPECT_GE(dark, label->width + label->height) << "no label at " << left << "," << top;
    }
  }
  delete view;
  parsed.forest->OnCloseDocument();
  Settle();
}

namespace {

// "Det Noun Verb Prep Det Noun" parsed as S over NP and VP, the VP over
// its verb and a PP: eleven nodes on four levels.
struct PhraseTree {
  PhraseTree() {
    auto g = sxtest::GrammarBuilder()
                 .Classes({"Det", "Noun", "Verb", "Prep"})
                 .Phrase("S").Path({"Begin", "NP", "VP", "End"})
                 .Phrase("NP").Path({"Det", "Noun"})
                 .Phrase("VP").Path({"Verb", "PP"})
                 .Phrase("PP").Path({"Prep", "NP"})
                 .Build();
    grammar.Copy(*g);
    grammar.m_bContentValid = 1;
    sxtest::AttachProcedures(grammar);
    grammar.m_changeTime = 1000000;
    if (!grammar.PrepareForParsing()) return;
    auto chart = parsetest::MakeChart(grammar, parsetest::OneReadingEach({"Det", "Noun", "Verb", "Prep", "Det", "Noun"}));
    std::unique_ptr<CWordLattice> lattice;
    if (!chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice)) return;
    theApp.m_bAllowParsingFlashRemarks = false;
    grammar.ParseSentence(*lattice, &forest);
    doc = forest && !forest->m_ppParseTreeDocs.empty() ? forest->m_ppParseTreeDocs[0] : nullptr;
  }
  parsetest::WorkDir dir;
  netviewtest::ParseTemplates templates;
  CSynGramDoc grammar;
  CParseForestDoc* forest = nullptr;
  CParseTreeDoc* doc = nullptr;
};

}  // namespace

// The tree in cells of the sizes an arrangement gives it, wobbling and
// frozen: each label centred on its own node, none over another, all
// inside the picture and every sphere inside it; where there is room
// (458 x 240) every node has its label and the tree fills the picture;
// where there is none (152 x 158 for these eleven nodes) labels that would
// cover others are left out, the tree's shape still shown whole.
TEST(ParseTreeView, NodeLabelsStandAtTheirNodesApartInTheArrangedCells) {
  ScriptedUi ui;
  ui.SetLenient(true);
  BuildMedia media;
  PhraseTree parsed;
  ASSERT_TRUE(parsed.doc);
  CParseTreeView* view = ShowTree(*parsed.doc);
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  CD3DFsm* scene = parsed.doc->GetScene();
  ASSERT_EQ(scene->GetNodeCount(), 11);
  for (const QSize size : {QSize(152, 158), QSize(458, 240)}) {
    view->resize(view->size() + size - view->GLFace()->size());
    Settle();
    ASSERT_EQ(view->GLFace()->size(), size);
    const bool roomy = size.width() > 400;
    for (const bool frozen : {false, true}) {
      SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << (frozen ? " frozen" : " wobbling"));
      if (frozen == (view->m_bAnimating != 0)) view->OnTreeCommand(CParseTreeView::ID_TREE_MOVE_FREEZE);
      for (int look = 0; look < (frozen ? 1 : 3); ++look) {
        QTest::qWait(frozen ? 50 : 700);
        view->OwnContext()->m_bFullUpdate = true;
        ASSERT_TRUE(view->RenderFrame());
        if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
          view->GLFace()->Device().ReadBack().save(
              QString::fromLocal8Bit(shots) +
              QString::asprintf("/ParseTreeCell_%dx%d_%s%d.png", size.width(), size.height(),
                                frozen ? "frozen" : "wobbling", look));
        const std::vector<CD3DFsm::DrawnLabel> drawn = scene->m_drawnLabels;
        if (roomy) {
          EXPECT_EQ(drawn.size(), 11u) << "not every node has its label";
        }
        EXPECT_GE(drawn.size(), 6u);
        double left = size.width(), right = 0, top = size.height(), bottom = 0;
        for (int32_t n = 0; n < scene->GetNodeCount(); ++n) {
          const QPoint c = glviewtest::Drawn(*scene, n);
          const double radius = glviewtest::DrawnRadius(*scene, n);
          EXPECT_TRUE(c.x() - radius >= -1 && c.x() + radius <= size.width() + 1 && c.y() - radius >= -1 &&
                      c.y() + radius <= size.height() + 1)
              << scene->GetNode(n)->m_strLabel << " outside";
          left = std::min(left, c.x() - radius);
          right = std::max(right, c.x() + radius);
          top = std::min(top, c.y() - radius);
          bottom = std::max(bottom, c.y() + radius);
        }
        for (size_t k = 0; k < drawn.size(); ++k) {
          const CD3DFsm::DrawnLabel& d = drawn[k];
          ASSERT_EQ(d.kind, 0);
          ASSERT_TRUE(d.index >= 0 && d.index < scene->GetNodeCount());
          SCOPED_TRACE(scene->GetNode(d.index)->m_strLabel);
          const GfxRect& r = d.rect;
          EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= size.width() && r.bottom <= size.height())
              << r.left << "," << r.top << " " << r.right << "," << r.bottom;
          const QPoint c = glviewtest::Drawn(*scene, d.index);
          EXPECT_LE(std::abs((r.left + r.right) / 2 - c.x()), 2) << "not at its node";
          EXPECT_LE(std::abs((r.top + r.bottom) / 2 - c.y()), 2) << "not at its node";
          for (size_t j = 0; j < k; ++j) {
            const GfxRect& o = drawn[j].rect;
            EXPECT_TRUE(r.left >= o.right || o.left >= r.right || r.top >= o.bottom || o.top >= r.bottom)
                << "over the label of " << scene->GetNode(drawn[j].index)->m_strLabel;
          }
          left = std::min(left, double(r.left));
          right = std::max(right, double(r.right));
          top = std::min(top, double(r.top));
          bottom = std::max(bottom, double(r.bottom));
        }
        // The tree fills the picture across, and up between the texts over it.
        EXPECT_LE(left, 10);
        EXPECT_GE(right, size.width() - 10);
        EXPECT_LE(top, 40);
        EXPECT_GE(bottom, size.height() - 40);
      }
    }
  }
  delete view;
  parsed.forest->OnCloseDocument();
  Settle();
}
