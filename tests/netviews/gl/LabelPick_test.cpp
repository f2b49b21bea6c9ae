// A label is part of what it names, on a real GL widget (xvfb, Mesa): in a
// phrase window whose three transitions join the same two stations (Noun,
// NounPl1, NounPl2), the pointer on the middle of each label names its own
// transition, a right-click there opens that transition's menu and Edit
// Instructions edits it, frozen at every angle of a turn and rotating; in a
// parse tree the pointer on a node's label names the node.  Each label is
// first checked to be what the user sees there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <optional>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/ui/ParseTreeView.h"
#include "netviews/ui/ProcView.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/netviews/gl/LabelPickFixture.h"
#include "tests/netviews/ui/NetViewsFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using glviewtest::BuildMedia;
using glviewtest::MenuChooser;

using glviewtest::SendMouse;
using glviewtest::ExpectRightClickEditsTransition;

// A new view of the document shown on its own at `size`.
template <class View, class Doc>
View* ShowView(Doc& doc, QSize size) {
  auto* view = new View;
  doc.AddView(view);
  view->resize(size);
  view->show();
  view->OnInitialUpdate();
  Settle();
  return view;
}

class LabelPick : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.SetLenient(true);
    auto g = sxtest::GrammarBuilder()
                 .Classes({"Det", "Noun", "NounPl1", "NounPl2", "Verb"})
                 .Phrase("S").Path({"Begin", "NP", "Verb", "End"})
                 .Phrase("NP", 3).Read(0, "Det", 2).Read(2, "Noun", 1).Read(2, "NounPl1", 1).Read(2, "NounPl2", 1)
                 .Build();
    doc_.Copy(*g);
    doc_.m_bContentValid = 1;
    ASSERT_TRUE(sxtest::AttachProcedures(doc_));
    view_ = ShowView<CProcView>(*doc_.GetProcDoc(1), QSize(404, 225));
    ASSERT_TRUE(view_->OwnContext()) << "no GL context";
    scene_ = view_->ShowScene();
    ASSERT_EQ(scene_->GetTransitionCount(), 4);
  }
  void TearDown() override { delete view_; }

  ScriptedUi ui_;
  glviewtest::QtTimers timers_;
  BuildMedia media_;
  CSynGramDoc doc_;
  CProcView* view_ = nullptr;
  CD3DFsm* scene_ = nullptr;
};

}  // namespace

// Frozen at angles all round the turn: every label lies where its
// rectangle says, and the middle of each names and picks its transition.
TEST_F(LabelPick, FrozenEveryLabelPicksItsTransitionAtEveryAngle) {
  CD3DFsm& scene = *scene_;
  CFsmGLFace* face = view_->GLFace();
  int underTube = 0;  // labels whose middle lies over some tube
  for (int step = 0; step < 12; ++step) {
    const float angle = 0.53f * static_cast<float>(step);
    SCOPED_TRACE(testing::Message() << "angle " << angle);
    if (step == 0)
      glviewtest::FreezeAt(*view_, angle, "&Move/Freeze");
    else
      glviewtest::TurnTo(*view_, angle);
    ASSERT_EQ(view_->m_bAnimating, 0);
    const QImage screen = face->Device().ReadBack();
    const std::vector<CD3DFsm::DrawnLabel> drawn = scene.m_drawnLabels;
    ASSERT_EQ(drawn.size(), 4u);
    const glviewtest::LabelPictures alone = glviewtest::DrawLabelsAlone(*view_);
    glviewtest::ExpectLabelsFillTheirRectangles(drawn, alone);
    ASSERT_EQ(scene.m_drawnLabels.size(), drawn.size());
    underTube += glviewtest::ExpectEveryLabelSeenAndPicking(*view_, ui_, screen, alone);
  }
  EXPECT_GT(underTube, 0) << "no label lay over the network";
}

// The phrase in a second window of another size, each frozen at its own
// angle: pointing in either window, after the other one drew, each label
// seen there picks its transition.
TEST_F(LabelPick, EachWindowOfAPhrasePicksThroughItsOwnLabels) {
  auto* second = ShowView<CProcView>(*doc_.GetProcDoc(1), QSize(520, 330));
  ASSERT_TRUE(second->OwnContext()) << "no GL context";
  glviewtest::FreezeAt(*view_, 0.4f, "&Move/Freeze");
  glviewtest::FreezeAt(*second, 2.3f, "&Move/Freeze");
  for (int round = 0; round < 2; ++round)
    for (CProcView* view : {view_, second}) {
      SCOPED_TRACE(view == view_ ? "first" : "second");
      // Its picture and labels; then the other window draws again.
      CD3DFsm& scene = *view->ShowScene();
      view->Invalidate();
      view->UpdateWindow();
      const QImage screen = view->GLFace()->Device().ReadBack();
      const std::vector<CD3DFsm::DrawnLabel> drawn = scene.m_drawnLabels;
      const glviewtest::LabelPictures alone = glviewtest::DrawLabelsAlone(*view);
      CProcView* other = view == view_ ? second : view_;
      other->Invalidate();
      other->UpdateWindow();
      ASSERT_NE(other->ShowScene()->m_drawnLabels[0].rect.left, drawn[0].rect.left);
      view->ShowScene();
      ASSERT_EQ(scene.m_drawnLabels.size(), drawn.size());
      glviewtest::ExpectEveryLabelSeenAndPicking(*view, ui_, screen, alone);
    }
  delete second;
}

// Rotating: each label's middle as the last frame drew it, the events sent
// at once, names and picks its transition.
TEST_F(LabelPick, RotatingEveryLabelPicksItsTransition) {
  CD3DFsm& scene = *scene_;
  QWidget* face = view_->GLFace();
  {
    MenuChooser chooser("&Fast Scene Rotation");
    SendMouse(face, QEvent::MouseButtonPress, Qt::RightButton, glviewtest::BackgroundPoint(scene, *face));
    Settle();
    ASSERT_EQ(chooser.menus, 1);
  }
  ASSERT_EQ(view_->m_bAnimating, 1);
  const CD3DAppContext& context = *view_->OwnContext();
  std::vector<double> angles;
  for (int look = 0; look < 8; ++look)
    for (int32_t t = 0; t < scene.GetTransitionCount(); ++t) {
      SCOPED_TRACE(testing::Message() << "look " << look << " " << scene.GetTransition(t)->m_strLabel);
      QTest::qWait(200);  // the scene turns on
      const uint64_t frames = context.m_nFramesDrawn;
      ASSERT_TRUE(QTest::qWaitFor([&] { return context.m_nFramesDrawn > frames; }, 10000)) << "no frame";
      angles.push_back(scene.SceneAngle(scene.PictureTime()));
      const CD3DFsm::DrawnLabel* label = glviewtest::DrawnLabelOf(scene, 1, t);
      ASSERT_NE(label, nullptr);
      const QPoint p = glviewtest::Middle(label->rect);
      const CD3DFsm::DrawnLabel* top = glviewtest::LabelOnTopAt(scene, p);
      ASSERT_TRUE(top && top->index == t) << "another label over its middle";
      glviewtest::ExpectPointerPicksTransition(*view_, ui_, t, p);
      EXPECT_EQ(view_->m_bAnimating, 1);
    }
  std::sort(angles.begin(), angles.end());
  EXPECT_GT(angles.back() - angles.front(), 2.0) << "the scene hardly turned";
}

// A parse tree: the pointer on a node's label, beside its sphere, names the
// node in the status bar, and a middle press there picks it.
TEST(ParseTreeLabelPick, TheLabelOfANodeNamesAndPicksIt) {
  ScriptedUi ui;
  ui.SetLenient(true);
  glviewtest::QtTimers timers;
  BuildMedia media;
  netviewtest::TwoWayTree parsed;
  ASSERT_TRUE(parsed.doc);
  auto* view = ShowView<CParseTreeView>(*parsed.doc, QSize(458, 240));
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  glviewtest::FreezeAt(*view, 0.0f, "&Move/Freeze");
  CD3DFsm& scene = *view->ShowScene();
  CFsmGLFace* face = view->GLFace();
  const QImage screen = face->Device().ReadBack();
  const std::vector<CD3DFsm::DrawnLabel> drawn = scene.m_drawnLabels;
  const glviewtest::LabelPictures alone = glviewtest::DrawLabelsAlone(*view);
  glviewtest::ExpectLabelsFillTheirRectangles(drawn, alone);
  ASSERT_EQ(scene.GetNodeCount(), 3);
  for (int32_t n = 0; n < scene.GetNodeCount(); ++n) {
    SCOPED_TRACE(scene.GetNode(n)->m_strLabel);
    const CD3DFsm::DrawnLabel* label = glviewtest::DrawnLabelOf(scene, 0, n);
    ASSERT_NE(label, nullptr);
    // A point of the label, seen, best where no sphere is drawn (a label
    // standing on its node may lie wholly over its sphere).
    std::optional<QPoint> at, onSphere;
    const GfxRect& r = label->rect;
    for (int y = r.top + 2; y < r.bottom - 2 && !at; ++y)
      for (int x = r.left + 2; x < r.right - 2 && !at; ++x)
        if (glviewtest::LabelSeenAt(scene, *label, {x, y}, screen, alone)) {
          if (scene.PickNodeMeshAt(x, y, scene.PictureTime()) < 0)
            at = QPoint(x, y);
          else if (!onSphere)
            onSphere = QPoint(x, y);
        }
    if (!at) at = onSphere;
    ASSERT_TRUE(at.has_value()) << "no part of the label is seen";
    bool status = false;
    const std::string text = view->HoverTextAt(glviewtest::Drawn(scene, n).x(), glviewtest::Drawn(scene, n).y(), status);
    ASSERT_FALSE(text.empty());
    ui.Clear();
    SendMouse(face, QEvent::MouseMove, Qt::NoButton, *at);
    if (status) {
      ASSERT_FALSE(ui.StatusTexts().empty());
      EXPECT_EQ(ui.StatusTexts().back(), text);
    }
    EXPECT_EQ(view->HoverTextAt(at->x(), at->y(), status), text);
    SendMouse(face, QEvent::MouseButtonPress, Qt::MiddleButton, *at);
    EXPECT_EQ(view->m_nHit, n);
    SendMouse(face, QEvent::MouseButtonRelease, Qt::MiddleButton, *at);
  }
  delete view;
  parsed.forest->OnCloseDocument();
  Settle();
}

// A phrase with a zero transition beside phrase transitions, frozen: the
// real pointer brought onto each label from above and from below, past the
// labels and tubes on the way (whose tool tips may stand under it), and
// left there; the status bar then names the label's transition, and a
// right-click there edits that one: hover and click ask the same pick.
TEST(HoverAndClick, TheStatusNamesWhatARightClickPicks) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  ScriptedUi ui;
  ui.SetLenient(true);
  glviewtest::QtTimers timers;
  BuildMedia media;
  CSynGramDoc grammar;
  grammar.Copy(*sxtest::GrammarBuilder()
                    .Classes({"Det", "Noun", "Verb", "Prep"})
                    .Phrase("S", 6).Read(0, "Begin", 2).Call(2, "NP", 3).Call(3, "VP", 4).Read(4, "End", 1)
                    .Call(4, "PP", 5).Zero(5, 4)
                    .Phrase("NP").Path({"Det", "Noun"})
                    .Phrase("VP").Path({"Verb", "NP"})
                    .Phrase("PP").Path({"Prep", "NP"})
                    .Build());
  grammar.m_bContentValid = 1;
  ASSERT_TRUE(sxtest::AttachProcedures(grammar));
  auto* view = ShowView<CProcView>(*grammar.GetProcDoc(0), QSize(404, 225));
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  view->window()->move(0, 0);
  view->window()->raise();
  view->window()->activateWindow();
  Settle();
  glviewtest::FreezeAt(*view, 0.3f, "&Move/Freeze");
  CD3DFsm& scene = *view->ShowScene();
  QWidget* face = view->GLFace();
  // The pointer goes back where it was (on a display other tests share).
  struct PointerBack {
    QPoint at = QCursor::pos();
    ~PointerBack() { QCursor::setPos(at); }
  } pointerBack;
  bool zero = false;
  for (int32_t t = 0; t < scene.GetTransitionCount(); ++t) zero = zero || scene.GetTransition(t)->m_nLabel == 0;
  ASSERT_TRUE(zero);
  for (int32_t t = 0; t < scene.GetTransitionCount(); ++t) {
    for (const int from : {-1, 1}) {
      SCOPED_TRACE(scene.GetTransition(t)->m_strLabel + (from < 0 ? " from above" : " from below"));
      view->ShowScene();
      const CD3DFsm::DrawnLabel* label = glviewtest::DrawnLabelOf(scene, 1, t);
      ASSERT_NE(label, nullptr);
      const QPoint p = glviewtest::Middle(label->rect);
      const CD3DFsm::DrawnLabel* top = glviewtest::LabelOnTopAt(scene, p);
      ASSERT_TRUE(top && top->kind == 1 && top->index == t) << "its middle is not its own";
      // Along the face's height to the label, a few pixels a step.
      for (int y = from < 0 ? 0 : face->height() - 1; y != p.y(); y += (p.y() > y ? 1 : -1) * std::min(3, std::abs(p.y() - y))) {
        QCursor::setPos(face->mapToGlobal(QPoint(p.x(), y)));
        QTest::qWait(8);
      }
      QCursor::setPos(face->mapToGlobal(p));
      // Left there while any tool tip goes.
      QTest::qWait(700);
      ASSERT_FALSE(ui.StatusTexts().empty());
      EXPECT_EQ(ui.StatusTexts().back(), glviewtest::TransitionStatusOf(scene, t));
      ExpectRightClickEditsTransition(*view, t, p);
      QTest::qWait(50);
    }
  }
  delete view;
}
