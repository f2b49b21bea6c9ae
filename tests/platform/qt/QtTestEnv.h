// One QApplication for a widget test program (offscreen when neither a
// platform nor a display is set), and a way to let posted events and
// deferred deletes run.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

class QtTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "platform_qt_test";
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
