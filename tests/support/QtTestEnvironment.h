// One QApplication for a widget test program (offscreen when neither a
// platform nor a display is set), a way to let posted events and deferred
// deletes run, and pictures of widgets on request.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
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
    delete m_app;
    m_app = nullptr;
  }

 private:
  QApplication* m_app = nullptr;
};

inline void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
inline void SettleEvents() { Settle(); }

// With SX_DIALOG_SHOTS=<folder>, saves a picture of `w` there as <name>.png.
inline void SaveShot(QWidget& w, const char* name) {
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) {
    w.adjustSize();
    w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
  }
}
