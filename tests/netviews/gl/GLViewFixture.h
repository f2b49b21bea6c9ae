// Helpers for the tests of the 3D views on a real GL widget: the build's
// media, a menu runner that chooses an item by its text, a pixel
// comparison for what stands out from the background, and aiming at what
// the picture shows: a scene frozen at a set angle, a point where a station
// is what the user sees (the scene's own pick there returns it), and a
// free place for a new station (nothing drawn around it).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QRgb>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "netviews/ui/FsmView.h"
#include "platform/core/MediaPath.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/Timer.h"
#include "platform/gfx/ui/GLRenderDevice.h"
#include "platform/qt/QtServices.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/Matrix4.h"
#include "tests/support/QtTestEnvironment.h"

namespace glviewtest {

// Draws with the media the build made, beside the test programs' folder.
inline void UseBuildMedia() {
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../share/sintarix");
  if (QDir(dir + QStringLiteral("/Media")).exists()) SetMediaDataDir(QDir(dir).absolutePath().toStdString());
}

// The media the build draws, beside the test programs' folder.
struct BuildMedia {
  BuildMedia() {
    UseBuildMedia();
    theApp.m_appModes.SetDefaults();
  }
  ~BuildMedia() { SetMediaDataDir(""); }
};

// The views' timers on Qt's event loop, as in the running workbench.
struct QtTimers {
  QtTimers() : previous(SetTimerBackend(&timers)) {}
  ~QtTimers() { SetTimerBackend(previous); }
  CQtTimerBackend timers;
  CTimerBackend* previous;
};

// Chooses the enabled menu item of the given text ("" chooses nothing, as
// Escape), keeping each menu shown.
struct MenuChooser : CMenuRunner {
  explicit MenuChooser(std::string item = "") : pick(std::move(item)), previous(SetMenuRunner(this)) {}
  ~MenuChooser() override { SetMenuRunner(previous); }
  unsigned Run(CView&, const CContextMenu& menu, const std::vector<bool>& states, const std::vector<bool>&, int x,
               int y, const Hooks& hooks) override {
    unsigned chosen = 0;
    for (size_t i = 0; i < menu.Items().size(); ++i) {
      const auto& item = menu.Items()[i];
      if (!item.IsSeparator() && item.text == pick && (i >= states.size() || states[i])) chosen = item.id;
    }
    ++menus;
    shown.push_back(menu);
    at.emplace_back(x, y);
    if (hooks.closed) hooks.closed();
    return chosen;
  }
  std::string pick;
  int menus = 0;
  std::vector<CContextMenu> shown;
  std::vector<QPoint> at;  // screen points the menus were shown at
  CMenuRunner* previous;
};

inline bool IsBackgroundLike(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 10 && std::abs(qGreen(a) - qGreen(b)) < 10 && std::abs(qBlue(a) - qBlue(b)) < 10;
}

// Where node `n`'s centre is drawn in the picture the window shows.
inline QPoint Drawn(CD3DFsm& scene, int32_t n) {
  int32_t x = 0, y = 0;
  float depth = 0;
  const float* c = scene.GetNode(n)->m_afShape;
  EXPECT_TRUE(scene.WorldToScreen(CVector4(c[0], c[1], c[2], 1), x, y, depth));
  return QPoint(x, y);
}

// The radius in pixels of node `n`'s drawn disc.
inline double DrawnRadius(CD3DFsm& scene, int32_t n) {
  const float* c = scene.GetNode(n)->m_afShape;
  const QPoint centre = Drawn(scene, n);
  double r = 0;
  for (int axis = 0; axis < 3; ++axis) {
    float p[3] = {c[0], c[1], c[2]};
    p[axis] += c[3] > 0 ? c[3] : 0.3f;
    int32_t x = 0, y = 0;
    float depth = 0;
    if (scene.WorldToScreen(CVector4(p[0], p[1], p[2], 1), x, y, depth))
      r = std::max(r, std::hypot(x - centre.x(), y - centre.y()));
  }
  return r;
}

// A point inside `area` where node `n` is what the picture shows: its drawn
// centre when the scene's pick there returns it, else the point of its
// disc nearest the centre that does.  None when the node is hidden.
inline std::optional<QPoint> VisiblePointOf(CD3DFsm& scene, int32_t n, QRect area) {
  const QPoint centre = Drawn(scene, n);
  const int radius = static_cast<int>(DrawnRadius(scene, n));
  for (int r = 0; r <= radius; r += 2)
    for (int k = 0, steps = std::max(1, r * 3); k < steps; ++k) {
      const double a = 2 * std::numbers::pi * k / steps;
      const QPoint p = centre + QPoint(static_cast<int>(std::lround(r * std::cos(a))),
                                       static_cast<int>(std::lround(r * std::sin(a))));
      if (area.contains(p) && scene.PickNode(p.x(), p.y()) == n) return p;
    }
  return std::nullopt;
}

// The point to press on node `n` in the face: a failure of the test when
// the picture does not show the node.
inline QPoint AimAt(CD3DFsm& scene, int32_t n, const QWidget& face) {
  const std::optional<QPoint> p = VisiblePointOf(scene, n, face.rect().adjusted(2, 2, -2, -2));
  EXPECT_TRUE(p.has_value()) << "node " << n << " is not seen in the picture";
  return p.value_or(Drawn(scene, n));
}

// Whether nothing of the scene is drawn within `radius` pixels of `p`.
inline bool NothingAround(CD3DFsm& scene, QPoint p, int radius) {
  if (scene.PickNode(p.x(), p.y()) >= 0 || scene.PickTransition(p.x(), p.y()) >= 0) return false;
  for (int r = 4; r <= radius; r += 4)
    for (int k = 0, steps = std::max(8, r / 2); k < steps; ++k) {
      const double a = 2 * std::numbers::pi * k / steps;
      const int x = p.x() + static_cast<int>(std::lround(r * std::cos(a)));
      const int y = p.y() + static_cast<int>(std::lround(r * std::sin(a)));
      if (scene.PickNode(x, y) >= 0 || scene.PickTransition(x, y) >= 0) return false;
    }
  return true;
}

// The radius in pixels of a new station at depth 0 (where a double click
// puts it).
inline int NewStationRadius(CD3DFsm& scene, const QWidget& face) {
  CVector4 a, b;
  const QPoint c = face.rect().center();
  if (!scene.ScreenToWorld(c.x(), c.y(), 0, a)) return 20;
  int32_t x = 0, y = 0;
  float depth = 0;
  b = CVector4(a.x + 0.3f, a.y, a.z, 1);
  if (!scene.WorldToScreen(b, x, y, depth)) return 20;
  return std::max(8, std::abs(x - c.x()) + 1);
}

// A place in the face for a new station, as near `wanted` as may be, where
// nothing is drawn within twice the new station's radius: the station
// there hides nothing and nothing hides it.  A failure of the test when
// there is none.
inline QPoint FreePlace(CD3DFsm& scene, const QWidget& face, QPoint wanted) {
  const int clearance = 2 * NewStationRadius(scene, face);
  const QRect area = face.rect().adjusted(clearance, clearance, -clearance, -clearance);
  std::vector<QPoint> candidates;
  for (int y = area.top(); y <= area.bottom(); y += 6)
    for (int x = area.left(); x <= area.right(); x += 6) candidates.emplace_back(x, y);
  std::sort(candidates.begin(), candidates.end(), [&](QPoint a, QPoint b) {
    return (a - wanted).manhattanLength() < (b - wanted).manhattanLength();
  });
  for (const QPoint& p : candidates)
    if (NothingAround(scene, p, clearance)) return p;
  ADD_FAILURE() << "no free place in the picture";
  return wanted;
}

// A point of the face's background (for its background menu).
inline QPoint BackgroundPoint(CD3DFsm& scene, const QWidget& face) {
  for (const QPoint p : {QPoint(3, 3), QPoint(face.width() - 4, 3), QPoint(3, face.height() - 4),
                         QPoint(face.width() - 4, face.height() - 4)})
    if (NothingAround(scene, p, 0)) return p;
  return FreePlace(scene, face, QPoint(3, 3));
}

// The scene turned to `angle` as the user does it: a notch of the wheel
// (fixed mode: the angle is the scene's fixed angle, set here, not one
// reached by waiting).
inline void TurnTo(CFsmView& view, float angle) {
  CD3DFsm& scene = *view.ShowScene();  // the angle of this window
  QWidget* face = view.GLFace();
  scene.m_fFixedAngle = angle - 0.12f;  // one notch turns it by 0.12
  const QPointF at(face->width() / 2.0, face->height() / 2.0);
  QWheelEvent wheel(at, face->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(face, &wheel);
  Settle();
  // As this window shows it (another window of the scene may have drawn).
  view.ShowScene();
  EXPECT_NEAR(scene.SceneAngle(scene.PictureTime()), angle, 1e-5);
}

// The scene turned to `angle` so, then frozen there by the background
// menu's freeze item.
inline void FreezeAt(CFsmView& view, float angle, const char* freezeItem) {
  TurnTo(view, angle);
  CD3DFsm& scene = *view.ShowScene();
  QWidget* face = view.GLFace();
  MenuChooser chooser(freezeItem);
  QTest::mouseClick(face, Qt::RightButton, {}, BackgroundPoint(scene, *face));
  Settle();
  EXPECT_EQ(chooser.menus, 1) << freezeItem;
  EXPECT_EQ(view.m_bAnimating, 0);
  view.ShowScene();
  EXPECT_NEAR(scene.SceneAngle(scene.PictureTime()), angle, 1e-5);
}

// ---- labels: a label is part of what it names

// The label of the last frame that names `kind` (0 node, 1 transition)
// `index`; null when the frame drew none.
inline const CD3DFsm::DrawnLabel* DrawnLabelOf(const CD3DFsm& scene, int32_t kind, int32_t index) {
  for (const CD3DFsm::DrawnLabel& l : scene.m_drawnLabels)
    if (l.kind == kind && l.index == index) return &l;
  return nullptr;
}

inline bool Within(const GfxRect& r, QPoint p) {
  return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

// The label of the last frame on top at `p` (drawn last there); null
// for none.
inline const CD3DFsm::DrawnLabel* LabelOnTopAt(const CD3DFsm& scene, QPoint p) {
  for (auto it = scene.m_drawnLabels.rbegin(); it != scene.m_drawnLabels.rend(); ++it)
    if (Within(it->rect, p)) return &*it;
  return nullptr;
}

inline QPoint Middle(const GfxRect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// The last frame's labels drawn alone over the background, and the
// background alone, by the window's device; the window's picture is drawn
// again afterwards.
struct LabelPictures {
  QImage labels, background;
};
inline LabelPictures DrawLabelsAlone(CFsmView& view) {
  CD3DFsm& scene = *view.ShowScene();
  CGLRenderDevice& device = view.GLFace()->Device();
  LabelPictures p;
  EXPECT_TRUE(device.Clear({}, true, true));
  p.background = device.ReadBack();
  EXPECT_TRUE(device.Clear({}, true, true));
  EXPECT_TRUE(device.DrawLabels(scene.FrameLabels()));
  p.labels = device.ReadBack();
  view.Invalidate();
  view.UpdateWindow();
  return p;
}

// Every label of the last frame covers exactly its rectangle: the pixels
// of its edge differ from the background (the label's dark frame), those
// just outside it, where no other label stands, are the background.
inline void ExpectLabelsFillTheirRectangles(const std::vector<CD3DFsm::DrawnLabel>& labels,
                                            const LabelPictures& p) {
  const QImage& l = p.labels;
  const QRect image = l.rect();
  auto other = [&](size_t k, QPoint q) {
    for (size_t j = 0; j < labels.size(); ++j)
      if (j != k && Within(labels[j].rect, q)) return true;
    return false;
  };
  for (size_t k = 0; k < labels.size(); ++k) {
    const GfxRect& r = labels[k].rect;
    SCOPED_TRACE(testing::Message() << "label of " << labels[k].kind << " " << labels[k].index << " at " << r.left
                                    << "," << r.top << " " << r.right << "," << r.bottom);
    int inside = 0, outside = 0, wrongInside = 0, wrongOutside = 0;
    auto look = [&](QPoint q, bool in) {
      if (!image.contains(q) || other(k, q)) return;
      const bool background = l.pixel(q) == p.background.pixel(q);
      (in ? inside : outside)++;
      if (in && background) ++wrongInside;
      if (!in && !background) ++wrongOutside;
    };
    for (int x = r.left; x < r.right; ++x) {
      look({x, r.top}, true);
      look({x, r.bottom - 1}, true);
      look({x, r.top - 1}, false);
      look({x, r.bottom}, false);
    }
    for (int y = r.top; y < r.bottom; ++y) {
      look({r.left, y}, true);
      look({r.right - 1, y}, true);
      look({r.left - 1, y}, false);
      look({r.right, y}, false);
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(wrongInside, 0) << "background inside the label's edge";
    EXPECT_EQ(wrongOutside, 0) << "label pixels outside its rectangle";
  }
}

// Whether the user sees label `l` at `p` in `screen` (the window's last
// picture): it is the label on top there, and the picture shows there the
// pixel of the labels drawn alone (nothing of the scene before it).
inline bool LabelSeenAt(const CD3DFsm& scene, const CD3DFsm::DrawnLabel& l, QPoint p, const QImage& screen,
                        const LabelPictures& alone) {
  const CD3DFsm::DrawnLabel* top = LabelOnTopAt(scene, p);
  return top && top->kind == l.kind && top->index == l.index && screen.rect().contains(p) &&
         (screen.pixel(p) & 0xFFFFFFu) == (alone.labels.pixel(p) & 0xFFFFFFu);
}

// The face's picture as it reaches the screen: painted now, then grabbed
// from the display with its top-level window.  Other programs' windows on
// the same display may lie over it: its window is raised and grabbed again
// until the display shows the face's own picture there.
inline QImage OnScreen(CFsmGLFace* face) {
  QWidget* top = face->window();
  const QPoint at = face->mapTo(top, QPoint(0, 0));
  QImage shot;
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (attempt > 0) {
      top->raise();
      QTest::qWait(20 + 10 * (attempt % 7));
    }
    face->repaint();
    shot = top->screen()
               ->grabWindow(top->winId(), at.x(), at.y(), face->width(), face->height())
               .toImage()
               .convertToFormat(QImage::Format_RGB32);
    // The face's own widgets over it (a notice) are not its picture.
    QImage own = face->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    // A scaled screen may round the two sizes apart by a pixel.
    if (std::abs(own.width() - shot.width()) <= 1 && std::abs(own.height() - shot.height()) <= 1) {
      const QRect common(0, 0, std::min(own.width(), shot.width()), std::min(own.height(), shot.height()));
      own = own.copy(common);
      QImage seen = shot.copy(common);
      // Painted in the images' own pixels.
      seen.setDevicePixelRatio(1);
      own.setDevicePixelRatio(1);
      QPainter mask;
      const double scale = double(own.width()) / std::max(1, face->width());
      for (QWidget* child : face->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
          for (QImage* image : {&seen, &own}) {
            mask.begin(image);
            mask.fillRect(QRectF(child->geometry().x() * scale - 2, child->geometry().y() * scale - 2,
                                 child->width() * scale + 4, child->height() * scale + 4),
                          Qt::black);
            mask.end();
          }
      if (seen == own) return shot;
      // A face of an odd size on a screen scaled by a fraction: the display's
      // last few rows and columns are rounded.
      const QRect inner(0, 0, common.width() - 3, common.height() - 3);
      if (own.size() != shot.size() && seen.copy(inner) == own.copy(inner)) return shot;
    }
  }
  ADD_FAILURE() << "the display never showed the face's picture";
  return shot;
}

}  // namespace glviewtest
