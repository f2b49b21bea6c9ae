// Pointing at a transition's label in a phrase window with real mouse
// events: what the status bar says, the menu a right-click opens and the
// transition whose instructions its Edit Instructions edits.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "netviews/ui/ProcView.h"
#include "render3d/D3DFsm.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/support/ScriptedUi.h"

namespace glviewtest {

// A mouse event sent to the face as the window system sends it.
inline void SendMouse(QWidget* face, QEvent::Type type, Qt::MouseButton button, QPoint p) {
  QMouseEvent e(type, QPointF(p), face->mapToGlobal(QPointF(p)), button,
                type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(face, &e);
}

// The instruction editor, once shown, read (the label after
// "Transition:") and left with Cancel.
struct InstructionEditorReader {
  InstructionEditorReader() {
    timer.setInterval(30);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      QWidget* dialog = QApplication::activeModalWidget();
      auto* label = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("1003")) : nullptr;
      auto* cancel = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("2")) : nullptr;
      if (!label || !cancel) return;
      shown.push_back(label->text().toStdString());
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    timer.start();
  }
  QTimer timer;
  std::vector<std::string> shown;
};

// What the status bar says of transition t under the pointer.
inline std::string TransitionStatusOf(const CD3DFsm& scene, int32_t t) {
  const CD3DTransition& tr = *scene.GetTransition(t);
  return "Transition " + std::to_string(t) + " From Node " + std::to_string(tr.m_nFrom) + " to Node " +
         std::to_string(tr.m_nTo) + " Via " + tr.m_strLabel + " (" + std::to_string(tr.m_nLabel) + ")";
}

// A right-click at `p` opens transition t's menu, and its Edit
// Instructions opens the editor of t.
inline void ExpectRightClickEditsTransition(CProcView& view, int32_t t, QPoint p) {
  CD3DFsm& scene = *view.ShowScene();
  QWidget* face = view.GLFace();
  const CD3DTransition& tr = *scene.GetTransition(t);
  InstructionEditorReader editor;
  MenuChooser chooser("Edit &Instructions");
  SendMouse(face, QEvent::MouseButtonPress, Qt::RightButton, p);
  SendMouse(face, QEvent::MouseButtonRelease, Qt::RightButton, p);
  ASSERT_EQ(chooser.menus, 1);
  EXPECT_TRUE(chooser.shown[0].HasCommand(2039)) << "not a transition's menu";
  ASSERT_EQ(editor.shown.size(), 1u);
  // The editor names a zero transition "-".
  EXPECT_EQ(editor.shown[0], tr.m_nLabel == 0 ? std::string("-") : tr.m_strLabel);
}

// The pointer at `p` (on transition t's label, as the last frame drew it)
// names t in the status bar; a right-click there opens t's menu, and its
// Edit Instructions opens the editor of t.
inline void ExpectPointerPicksTransition(CProcView& view, const ScriptedUi& ui, int32_t t, QPoint p) {
  CD3DFsm& scene = *view.ShowScene();
  const double picture = scene.PictureTime();
  SendMouse(view.GLFace(), QEvent::MouseMove, Qt::NoButton, p);
  EXPECT_EQ(scene.PictureTime(), picture) << "a frame came before the pointer";
  ASSERT_FALSE(ui.StatusTexts().empty());
  EXPECT_EQ(ui.StatusTexts().back(), TransitionStatusOf(scene, t)) << "at " << p.x() << "," << p.y();
  ExpectRightClickEditsTransition(view, t, p);
}

// For every transition of the view's last frame: the middle of its label
// is seen in `screen` (the window's picture; `alone` its labels drawn
// alone), and the pointer there picks the transition.  How many of those
// middles lie over the network.
inline int ExpectEveryLabelSeenAndPicking(CProcView& view, const ScriptedUi& ui, const QImage& screen,
                                          const LabelPictures& alone) {
  CD3DFsm& scene = *view.ShowScene();
  int overNetwork = 0;
  for (int32_t t = 0; t < scene.GetTransitionCount(); ++t) {
    SCOPED_TRACE(scene.GetTransition(t)->m_strLabel);
    const CD3DFsm::DrawnLabel* label = DrawnLabelOf(scene, 1, t);
    EXPECT_NE(label, nullptr);
    if (!label) continue;
    const QPoint p = Middle(label->rect);
    EXPECT_TRUE(LabelSeenAt(scene, *label, p, screen, alone)) << "the label's middle is not seen";
    if (scene.PickNodeMeshAt(p.x(), p.y(), scene.PictureTime()) >= 0 ||
        scene.PickTransitionMeshAt(p.x(), p.y(), scene.PictureTime()) >= 0)
      ++overNetwork;
    ExpectPointerPicksTransition(view, ui, t, p);
  }
  return overNetwork;
}

}  // namespace glviewtest
