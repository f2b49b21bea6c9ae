// One QApplication for a widget test program (offscreen when neither a
// platform nor a display is set), or one made on first use, a way to let posted events and deferred
// deletes run, the keyboard focus asked for, and pictures of widgets on request.
//
// Closing the display (when the QApplication goes) unloads the Mesa DRI
// driver, and with it the driver's static data.  The leak checker at exit
// then no longer sees the pointers held there: blocks that the driver keeps
// for the whole process read as leaks of an unnamed module.  TearDown keeps
// any loaded driver mapped to the end, so only real leaks are reported.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

class QtTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "sx_qt_test";
    static char* argv[] = {name, nullptr};
    if (!::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    m_app = new QApplication(argc, argv);
  }
  void TearDown() override {
    KeepGlDriversLoaded();
    delete m_app;
    m_app = nullptr;
  }

 private:
  static void KeepGlDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
          const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
          if (name.ends_with("_dri.so")) static_cast<std::vector<std::string>*>(out)->emplace_back(name);
          return 0;
        },
        &drivers);
    // A reference that is never dropped, and RTLD_NODELETE for good measure.
    for (const std::string& d : drivers) ::dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  QApplication* m_app = nullptr;
};

// For a test program without the environment: its one QApplication, made
// at the first call and never destroyed (Qt's own statics may be gone by
// the time static destructors run).  `offscreen` puts it on the offscreen
// platform unless a platform is asked for.
inline QApplication& TestApplication(bool offscreen) {
  static int argc = 1;
  static char name[] = "sx_qt_test";
  static char* argv[] = {name, nullptr};
  if (offscreen && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

inline void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
inline void SettleEvents() { Settle(); }

// Whether `w` has the keyboard focus; if not, its window's activation and
// the focus in it are asked for (again now and then: the display gives a
// window the focus when it gets to it, and other programs on the same
// display take it too).  For a wait: qWaitFor([&] { return AskFocus(w); }).
inline bool AskFocus(QWidget& w) {
  if (QApplication::focusWidget() == &w) return true;
  static QElapsedTimer asked;
  if (!asked.isValid() || asked.elapsed() > 250) {
    w.window()->activateWindow();
    w.setFocus();
    asked.start();
  }
  return QApplication::focusWidget() == &w;
}

// With SX_DIALOG_SHOTS=<folder>, saves a picture of `w` there as <name>.png.
inline void SaveShot(QWidget& w, const char* name) {
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) {
    w.adjustSize();
    w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
  }
}
