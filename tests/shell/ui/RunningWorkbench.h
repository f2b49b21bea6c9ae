// The workbench started in a working folder of its own on a profile in
// memory, for tests that run its commands and dialogs.
#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/ProfileStore.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/MdiArrangement.h"
#include "app/ui/WorkbenchWindows.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/support/QtTestEnvironment.h"

class RunningWorkbench : public WorkDirTest {
 protected:
  explicit RunningWorkbench(std::string prefix = "sx_shell_dlg_") : WorkDirTest(std::move(prefix)) {}
  void TearDown() override {
    Stop();
    WorkDirTest::TearDown();
  }
  void Start() { Start(std::make_unique<CWorkbenchWindows>()); }
  // Started on the given windows (a test's own kind of them).
  void Start(std::unique_ptr<CWorkbenchWindows> windows) {
    windows_ = std::move(windows);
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

  // Every shown child frame's place by its title (frames of one title
  // each kept).
  using FramePlaces = std::multimap<std::string, QRect>;
  FramePlaces Frames() const {
    FramePlaces frames;
    for (QMdiSubWindow* frame : Client()->subWindowList())
      if (frame->isVisible()) frames.emplace(frame->windowTitle().toStdString(), frame->geometry());
    return frames;
  }
  // Every shown child frame at least 160 x 100 inside the client area, none
  // covering another, at least `atLeast` of them.
  void ExpectFramesApart(size_t atLeast) const {
    const QRect client(QPoint(0, 0), Client()->viewport()->size());
    const FramePlaces frames = Frames();
    EXPECT_GE(frames.size(), atLeast);
    const auto text = [](const QRect& r) {
      return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
             std::to_string(r.height());
    };
    for (auto a = frames.begin(); a != frames.end(); ++a) {
      const QRect& g = a->second;
      EXPECT_GE(g.width(), 160) << a->first;
      EXPECT_GE(g.height(), 100) << a->first;
      EXPECT_TRUE(client.contains(g)) << a->first << " at " << text(g) << " in " << client.width() << "x"
                                      << client.height();
      for (auto b = std::next(a); b != frames.end(); ++b)
        EXPECT_FALSE(g.intersects(b->second)) << a->first << " at " << text(g) << " and " << b->first << " at "
                                              << text(b->second);
    }
  }
  // The titles of every document of the workbench marked modified.
  static std::vector<std::string> ModifiedDocuments() {
    std::vector<std::string> out;
    for (CDocTemplate* t : CDocManager::Current()->GetTemplates())
      for (CDocument* d : t->GetDocuments())
        if (d->IsModified()) out.push_back(d->GetTitle());
    return out;
  }
  // The child frame that shows `view`, or null.
  static QMdiSubWindow* FrameOf(CView* view) { return CMdiArrangementWindows::FrameOf(view); }
  // A right click's context-menu event at `at` of `widget`.
  static void RightClick(QWidget* widget, QPoint at) {
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &menu);
  }
  // The next start reopens `workspace` and its language `language`.
  void ReopenAtStart(const std::filesystem::path& workspace, const std::string& language) {
    profile_.WriteInt(kProfileSection, "OptionFlags", 407);
    profile_.WriteString(kProfileSection, "LastOpenedWorkspace", workspace.string());
    profile_.WriteString(kProfileSection, "LastOpenedLanguage", language);
  }
  // The main frame's client area, where the child frames are.
  QMdiArea* Client() const { return windows_->MainFrame()->MdiClient(); }

 public:
  // Lets the program run for `ms` milliseconds, deferred deletes included.
  static void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

 protected:
  CMemoryProfile profile_;
  std::unique_ptr<CWorkbenchWindows> windows_;
};
