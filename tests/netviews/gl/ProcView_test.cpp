// The procedure view on a real GL widget (xvfb, Mesa): a drag from station
// 3 released on station 5 and a class chosen adds the arrow (0.5 and 0.5
// with the station's other one); a station picked on the picture, deleted
// and undone gives the network back, probabilities included.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/ui/ProcView.h"
#include "platform/core/MediaPath.h"
#include "platform/docview/ContextMenu.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/Matrix4.h"
#include "render3d/MessageTime.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Drives a procedure view by calling its mouse and command handlers directly, while the picture
// itself is rendered on GL and read back. One test carries one scene through adding an arrow,
// deleting a station and shifting one in depth, so each stage starts from what the stage before
// left behind. Stations are found by projecting their centres to the screen at message time 0,
// which holds only while the scene is kept from moving. The shared undo list in theApp is emptied
// after the set-up and then used to step back.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using glviewtest::BuildMedia;
using glviewtest::MenuChooser;

// One point serves as both local and global position. The set of held buttons is empty on a
// release, because Qt reports there the state after the event.
QMouseEvent Mouse(QEvent::Type type, QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return QMouseEvent(type, QPointF(p), QPointF(p), type == QEvent::MouseButtonRelease ? Qt::LeftButton : Qt::LeftButton,
                     type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
}

}  // namespace

TEST(ProcViewGL, DragAddsTheArrowAndStationDeletionUndoes) {
  ScriptedUi ui;
  ui.SetLenient(true);
  BuildMedia media;
  // NP is procedure 1 with six stations, numbered 0 to 5, and the chain 0-3-4-5-1. Station 3 has a
  // single arrow out, of probability 1.0, so a second one must bring both to 0.5.
  auto g = sxtest::GrammarBuilder()
               .Classes({"N", "V"})
               .Phrase("S").Path({"Begin", "NP", "End"})
               .Phrase("NP", 6).Read(0, "N", 3, 1.0f).Read(3, "N", 4, 1.0f).Read(4, "V", 5, 1.0f).Read(5, "N", 1, 1.0f)
               .Build();
  CSynGramDoc doc;
  doc.Copy(*g);
  doc.m_bContentValid = 1;
  ASSERT_TRUE(sxtest::AttachProcedures(doc));
  CProcDoc* proc = doc.GetProcDoc(1);
  auto* view = new CProcView;
  proc->AddView(view);
  view->resize(500, 400);
  view->show();
  view->OnInitialUpdate();
  Settle();
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  CD3DFsm& scene = *proc->m_pScene;
  // Stations apart on the picture, the scene still.
  const float places[6][3] = {{0, 2.2f, 0}, {0, -2.2f, 0}, {-2, 0, 0}, {-1.6f, 1, 0}, {0, 0.2f, 0}, {1.6f, 1, 0}};
  // The depths are all 0 and the places differ in x or y, so no station lies straight behind
  // another when its centre is projected and picked.
  for (int n = 0; n < 6; ++n) view->MoveNode(n, places[n][0], places[n][1], places[n][2]);
  // Angle, wobble, speed and spin are all zeroed as well as the animation stopped: any motion left
  // would shift the stations away from the points computed once below.
  view->StopAnimation();
  view->m_bAnimating = 0;
  view->m_nRotationMode = CFsmSceneView::kFixed;
  scene.m_fFixedAngle = 0;
  scene.m_fWobbleAmplitude = 0;
  scene.m_fRotationSpeed = 0;
  scene.m_fNodeSpin = 0;
  // Drops whatever the moves above may have recorded, so that the Undo calls below meet only steps
  // made by the test itself.
  theApp.m_undo.Reset();
  SetMessageTime(0);
  auto screenOf = [&](int n) {
    int32_t x = 0, y = 0;
    float depth = 0;
    const float* c = scene.GetNode(n)->m_afShape;
    EXPECT_TRUE(scene.WorldToScreenAt(0, CVector4(c[0], c[1], c[2], 1), x, y, depth));
    return QPoint(x, y);
  };
  const QPoint p3 = screenOf(3), p4 = screenOf(4), p5 = screenOf(5);
  ASSERT_EQ(view->PickNode(p3.x(), p3.y()), 3);
  ASSERT_EQ(view->PickNode(p5.x(), p5.y()), 5);

  // The chooser must exist before the release, since the class menu opens inside
  // OnSceneMouseRelease. It also counts the menus, which shows that just one came up.
  MenuChooser picker;
  picker.pick = "V";
  QMouseEvent press = Mouse(QEvent::MouseButtonPress, p3);
  view->OnSceneMousePress(&press);
  EXPECT_EQ(view->m_bDragging, 1);
  QMouseEvent release = Mouse(QEvent::MouseButtonRelease, p5);
  view->OnSceneMouseRelease(&release);
  EXPECT_EQ(picker.menus, 1);
  // The chain had 4 arrows, so the new one is the fifth and sits at index 4; the loop below covers
  // the old ones, 0 to 3.
  ASSERT_EQ(scene.GetTransitionCount(), 5);
  const CD3DTransition& added = *scene.GetTransition(4);
  EXPECT_EQ(added.m_nFrom, 3);
  EXPECT_EQ(added.m_nTo, 5);
  EXPECT_EQ(added.m_nLabel, doc.FindTerm("V"));
  EXPECT_FLOAT_EQ(added.m_fProbability, 0.5f);
  for (int32_t t = 0; t < 4; ++t)
    if (scene.GetTransition(t)->m_nFrom == 3) {
      EXPECT_FLOAT_EQ(scene.GetTransition(t)->m_fProbability, 0.5f);
    }
  EXPECT_TRUE(doc.StationTablesMatchNetwork(1));

  // The picture shows station 3.
  SetMessageTime(0);
  view->OwnContext()->m_bFullUpdate = true;
  ASSERT_TRUE(view->RenderFrame());
  const QImage image = view->GLFace()->Device().ReadBack();
  if (const char* shots = ::getenv("SX_DIALOG_SHOTS")) image.save(QString::fromLocal8Bit(shots) + "/ProcView.png");
  // The corner stands for the background. The differences of the three colour channels are summed,
  // and a total above 30 out of a possible 765 counts as a station drawn there.
  const QRgb corner = image.pixel(2, 2), at3 = image.pixel(p3.x(), p3.y());
  EXPECT_GT(std::abs(qRed(corner) - qRed(at3)) + std::abs(qGreen(corner) - qGreen(at3)) +
                std::abs(qBlue(corner) - qBlue(at3)),
            30);

  // Station 4 picked on the picture, deleted, undone.
  auto network = [&] {
    // Writes arrows and station places as text, so that one comparison covers order, ends, labels
    // and probabilities. Only x and y of a station are included; a change of depth would not show
    // here.
    std::string s;
    for (auto& t : scene.m_ppTransitions)
      s += std::to_string(t->m_nFrom) + "-" + std::to_string(t->m_nTo) + ":" + std::to_string(t->m_nLabel) + "@" +
           std::to_string(t->m_fProbability) + " ";
    for (auto& n : scene.m_ppNodes) s += "|" + std::to_string(n->m_afShape[0]) + "," + std::to_string(n->m_afShape[1]);
    return s;
  };
  const std::string before = network();
  SetMessageTime(0);
  // The pick has to come first, because the command carries only its own number and takes the
  // station from the view's selection.
  ASSERT_EQ(view->PickAt(p4.x(), p4.y()), 4);
  view->OnProcCommand(2003);
  EXPECT_EQ(scene.GetNodeCount(), 5);
  EXPECT_TRUE(doc.StationTablesMatchNetwork(1));
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_EQ(network(), before);
  EXPECT_TRUE(doc.StationTablesMatchNetwork(1));
  // The middle button and the wheel move even the entry in depth.
  SetMessageTime(0);
  const QPoint p0 = screenOf(0);
  const float z0 = scene.GetNode(0)->m_afShape[2];
  QMouseEvent middle(QEvent::MouseButtonPress, QPointF(p0), QPointF(p0), Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
  view->OnSceneMousePress(&middle);
  ASSERT_EQ(view->m_nHit, 0);
  // Works on the station that the middle press has just hit, here station 0. The undo after it
  // must bring back the old depth.
  EXPECT_TRUE(view->MoveInDepth(240));
  EXPECT_NE(scene.GetNode(0)->m_afShape[2], z0);
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_FLOAT_EQ(scene.GetNode(0)->m_afShape[2], z0);
  delete view;  // takes its context back from the scene
  EXPECT_FALSE(theApp.m_undo.CanUndo());
}
