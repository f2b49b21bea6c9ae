// The workbench started in a working folder of its own on a profile in
// memory, for tests that run its commands and dialogs.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/docview/ProfileStore.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/MainFrame.h"
#include "app/ui/WorkbenchWindows.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/support/QtTestEnvironment.h"

class RunningWorkbench : public WorkDirTest {
 protected:
  RunningWorkbench() : WorkDirTest("sx_shell_dlg_") {}
  void TearDown() override {
    Stop();
    WorkDirTest::TearDown();
  }
  void Start() {
    windows_ = std::make_unique<CWorkbenchWindows>();
    ASSERT_TRUE(theApp.InitInstance(profile_, *windows_));
    SettleEvents();
  }
  void Stop() {
    if (!windows_) return;
    theApp.ExitInstance();
    windows_->DestroyMainFrame();
    windows_.reset();
    SettleEvents();
  }
  // Runs `command` while `act` works the modal dialog it opens.
  void WithModal(unsigned command, std::function<void(QWidget* dialog)> act) {
    QTimer::singleShot(0, [act] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      act(dialog);
    });
    theApp.OnCmdMsg(command, nullptr);
  }

  // The main frame's client area, where the child frames are.
  QMdiArea* Client() const { return windows_->MainFrame()->MdiClient(); }
  // Lets the program run for `ms` milliseconds, deferred deletes included.
  static void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  CMemoryProfile profile_;
  std::unique_ptr<CWorkbenchWindows> windows_;
};
