// The logo window: it animates over its owner, centred, with its letters,
// clouds and boxes in view; it plays its sound and stops it when closed; a
// click closes it, and the switch skips it.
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
#include <fstream>
#include <functional>
#include <set>

#include "platform/audio/Sound.h"
#include "platform/core/MediaPath.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

TEST(AnimatedLogo, AnimatesAndClosesOnAClick) {
  TestApplication(false);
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

// Shows the logo over `owner` and calls `inside` with the logo and its GL
// view `delayMs` after it opened; then clicks the view to close it.
void RunLogo(QWidget* owner, int delayMs, const std::function<void(QWidget*, QOpenGLWidget*)>& inside) {
  QTimer::singleShot(delayMs, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    auto* view = dialog->findChild<QOpenGLWidget*>();
    ASSERT_NE(view, nullptr);
    inside(dialog, view);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
  });
  EXPECT_EQ(ShowAnimatedLogo(owner, QStringLiteral("Sintarix")), 1);
}

// The lit (not black) pixels of a frame.
struct Lit {
  explicit Lit(const QImage& frame) : size(frame.size()) {
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const QRgb rgb = frame.pixel(x, y) & 0xFFFFFF;
        if (qRed(rgb) + qGreen(rgb) + qBlue(rgb) <= 24) continue;
        ++count;
        box |= QRect(x, y, 1, 1);
        colours.insert(rgb);
      }
  }
  // Lit and clear of the frame's edges: wholly in view.
  bool Inside() const { return count > 0 && QRect(QPoint(2, 2), size - QSize(4, 4)).contains(box); }
  QSize size;
  int count = 0;
  QRect box;
  std::set<QRgb> colours;
};

TEST(AnimatedLogo, LettersCloudsAndBoxesStayInViewThroughTheAnimation) {
  TestApplication(false);
  unsetenv("SX_NO_LOGO");
  ScriptedUi ui;
  QMainWindow main;
  main.resize(1000, 700);
  main.show();
  const char* shots = std::getenv("SX_LOGO_SHOTS");  // a folder for the frames
  // Ticks at which the letters turn slowly, far (behind the boxes) and
  // near (through the row of dodecahedra), with the boxes small and grown
  // to their limit.  (Near tick 0 the name's colour starts from black.)
  struct Case {
    int tick;
    bool nameInFront;
  } const cases[] = {{1200, false}, {600, true}, {3000, true}, {3600, false}, {7800, true}};
  for (const Case& c : cases) {
    const int tick = c.tick;
    SCOPED_TRACE(testing::Message() << "tick " << tick);
    SetAnimatedLogoStartTick(tick);
    QImage all, letters, clouds, boxes, withoutLetters;
    RunLogo(&main, 150, [&](QWidget*, QOpenGLWidget* view) {
      const auto grab = [view](unsigned parts) {
        SetAnimatedLogoParts(parts);
        return view->grabFramebuffer();
      };
      letters = grab(kLogoLetters);
      clouds = grab(kLogoDodecahedra);
      boxes = grab(kLogoBoxes);
      all = grab(kLogoAllParts);
      withoutLetters = grab(kLogoAllParts & ~kLogoLetters);
    });
    SetAnimatedLogoParts(kLogoAllParts);
    if (shots) {
      const QString folder = QString::fromLocal8Bit(shots);
      all.save(QStringLiteral("%1/logo_%2.png").arg(folder).arg(tick));
      letters.save(QStringLiteral("%1/logo_%2_letters.png").arg(folder).arg(tick));
    }
    const Lit name(letters), dodecahedra(clouds), cubes(boxes);
    // The whole name is in view, in front of the far plane.
    EXPECT_GT(name.count, 1500);
    EXPECT_TRUE(name.Inside()) << name.box.x() << "," << name.box.y() << " " << name.box.width() << "x"
                               << name.box.height();
    // The name and the dodecahedra carry the cloud texture: many colours,
    // not a few flat faces.  (Far, the name is small and the clouds are
    // drawn anew each run, so its colours are counted when it is near.)
    if (c.nameInFront) {
      EXPECT_GT(name.colours.size(), 300u);
    }
    EXPECT_GT(dodecahedra.count, 10000);
    EXPECT_GT(dodecahedra.colours.size(), 1000u);
    // The boxes never reach the window's edge.
    EXPECT_GT(cubes.count, 5000);
    EXPECT_TRUE(cubes.Inside()) << cubes.box.x() << "," << cubes.box.y() << " " << cubes.box.width() << "x"
                                << cubes.box.height();
    // Near, much of the name shows in the whole picture.
    if (c.nameInFront) {
      int seen = 0;
      for (int y = 0; y < all.height(); ++y)
        for (int x = 0; x < all.width(); ++x) seen += all.pixel(x, y) != withoutLetters.pixel(x, y);
      EXPECT_GT(seen, name.count / 5);
    }
  }
  SetAnimatedLogoStartTick(0);
}

// A sound output that records what it is asked to do.
struct RecordingSound : ISoundOutput {
  void PlayTones(const std::vector<Tone>&) override {}
  void PlayFileAsync(const std::string& path) override {
    played.push_back(path);
    logoOpenAtPlay = QApplication::activeModalWidget() != nullptr;
  }
  void StopFile() override {
    ++stops;
    logoOpenAtStop = QApplication::activeModalWidget() != nullptr;
  }
  std::vector<std::string> played;
  int stops = 0;
  bool logoOpenAtPlay = false, logoOpenAtStop = true;
};

TEST(AnimatedLogo, OpensCentredOverItsOwnerAndPlaysItsSoundWhileOpen) {
  TestApplication(false);
  unsetenv("SX_NO_LOGO");
  ScriptedUi ui;
  TempDir media("sx-logo-media");
  std::filesystem::create_directories(media / "Media");
  std::ofstream(media / "Media" / "Logo1.wav", std::ios::binary) << "RIFF";
  SetMediaDataDir(media.path.string());
  RecordingSound sound;
  ISoundOutput* previous = SetSoundOutput(&sound);

  // The owner takes its final size only once the logo is open, as a main
  // window that is maximised does.
  QMainWindow main;
  main.setGeometry(40, 30, 852, 680);
  main.show();
  QTimer::singleShot(0, &main, [&] { main.setGeometry(0, 0, 1280, 1024); });
  QPoint logoCentre, ownerCentre;
  bool playingWhileOpen = false;
  RunLogo(&main, 300, [&](QWidget* dialog, QOpenGLWidget*) {
    logoCentre = dialog->frameGeometry().center();
    ownerCentre = main.frameGeometry().center();
    playingWhileOpen = sound.played.size() == 1 && sound.stops == 0;
  });
  EXPECT_EQ(main.frameGeometry(), QRect(0, 0, 1280, 1024));
  EXPECT_LE((logoCentre - ownerCentre).manhattanLength(), 2) << logoCentre.x() << "," << logoCentre.y();
  EXPECT_TRUE(playingWhileOpen);
  ASSERT_EQ(sound.played.size(), 1u);
  EXPECT_EQ(std::filesystem::path(sound.played[0]), media / "Media" / "Logo1.wav");
  EXPECT_EQ(sound.stops, 1);
  EXPECT_FALSE(sound.logoOpenAtStop);

  // Without the file the logo is silent: nothing is played.
  std::filesystem::remove(media / "Media" / "Logo1.wav");
  RunLogo(&main, 100, [](QWidget*, QOpenGLWidget*) {});
  EXPECT_EQ(sound.played.size(), 1u);
  SetSoundOutput(previous);
  SetMediaDataDir("");
}

TEST(AnimatedLogo, SwitchSkipsIt) {
  TestApplication(false);
  setenv("SX_NO_LOGO", "1", 1);
  EXPECT_TRUE(IsAnimatedLogoSkipped());
  EXPECT_EQ(ShowAnimatedLogo(nullptr, QString()), 1);
  setenv("SX_NO_LOGO", "0", 1);
  EXPECT_FALSE(IsAnimatedLogoSkipped());
  unsetenv("SX_NO_LOGO");
}

}  // namespace
