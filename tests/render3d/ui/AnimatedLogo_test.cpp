// The logo window: it animates over its owner, a click closes it, and the
// switch skips it.
#include "render3d/ui/AnimatedLogo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "tests/support/ScriptedUi.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "logo_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

TEST(AnimatedLogo, AnimatesAndClosesOnAClick) {
  App();
  unsetenv("SX_NO_LOGO");
  ASSERT_FALSE(IsAnimatedLogoSkipped());
  ScriptedUi ui;  // any "GL Err" box fails the test
  // Near tick 600 the letters come closest.
  if (const char* tick = std::getenv("SX_LOGO_TICK")) SetAnimatedLogoStartTick(std::atoi(tick));
  QMainWindow main;
  main.resize(1000, 700);
  main.show();
  QImage frame;
  bool sawButton = false;
  QTimer::singleShot(1200, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    auto* view = dialog->findChild<QOpenGLWidget*>();
    ASSERT_NE(view, nullptr);
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("1"));
    sawButton = ok && ok->text() == QLatin1String("OK");
    frame = view->grabFramebuffer();
    if (const char* shot = std::getenv("SX_LOGO_SCREENSHOT"))
      QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
  });
  EXPECT_EQ(ShowAnimatedLogo(&main, QStringLiteral("Sintarix")), 1);
  EXPECT_TRUE(sawButton);
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(frame.size(), QSize(700, 360) * frame.devicePixelRatio());
  int lit = 0;
  for (int y = 0; y < frame.height(); y += 4)
    for (int x = 0; x < frame.width(); x += 4) lit += (frame.pixel(x, y) & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 200);
  EXPECT_TRUE(ui.AllAnswersUsed());
}

TEST(AnimatedLogo, SwitchSkipsIt) {
  App();
  setenv("SX_NO_LOGO", "1", 1);
  EXPECT_TRUE(IsAnimatedLogoSkipped());
  EXPECT_EQ(ShowAnimatedLogo(nullptr, QString()), 1);
  setenv("SX_NO_LOGO", "0", 1);
  EXPECT_FALSE(IsAnimatedLogoSkipped());
  unsetenv("SX_NO_LOGO");
}

}  // namespace
