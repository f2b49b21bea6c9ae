// What views stand on, without a window: stepped timers, view timers,
// context menus routed from their view with the object they were opened
// on, the wait cursor and modal state, frame hooks and views that cannot
// be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/docview/CommandRouter.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/Timer.h"
#include "platform/docview/UiState.h"
#include "platform/docview/View.h"
#include "tests/support/ScriptedUi.h"

namespace {

TEST(Timer, SteppedClockFiresAsOftenAsThePeriodSays) {
  // Time moves only through Advance, which makes the counts exact. The clock has to exist before
  // the timers start, since a timer is driven by the clock in place at its Start.
  CManualTimerClock clock;
  int anim = 0, rescue = 0, once = 0;
  CTimer animation([&] { ++anim; });
  CTimer rescueTimer([&] { ++rescue; });
  CTimer oneShot([&] { ++once; });
  animation.Start(20);
  rescueTimer.Start(5 * 60000);
  oneShot.Start(50, true);

  EXPECT_EQ(clock.Advance(19), 0);
  EXPECT_EQ(anim, 0);
  clock.Advance(1);
  EXPECT_EQ(anim, 1);
  clock.Advance(1000 - 20);  // 1 s of a 20 ms animation: 50 ticks
  EXPECT_EQ(anim, 50);
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(oneShot.IsActive());
  // This brings the clock to 300000 ms, just when the rescue timer is due for the first time. The
  // animation has ticked 300000 / 20 = 15000 times since its start.
  clock.Advance(5 * 60000 - 1000);
  EXPECT_EQ(rescue, 1);
  EXPECT_EQ(anim, 5 * 60000 / 20);
  EXPECT_EQ(once, 1);

  // Re-arming restarts the period from now; stopping ends the ticks.
  anim = 0;
  // The timer is started again 10 ms into its period. 15 ms later, 25 ms after the last tick,
  // nothing has fired; the next 5 ms complete the new 20 ms period.
  clock.Advance(10);
  animation.Start(20);
  clock.Advance(15);
  EXPECT_EQ(anim, 0);
  clock.Advance(5);
  EXPECT_EQ(anim, 1);
  animation.Stop();
  clock.Advance(1000);
  EXPECT_EQ(anim, 1);
  EXPECT_TRUE(rescueTimer.IsActive());
}

TEST(Timer, CallbacksMayRearmStopOrDeleteTheirTimer) {
  CManualTimerClock clock;
  std::vector<int64_t> ticks;
  // Re-armed from its own tick to 30 ms (the animation's "set timer 1 again").
  CTimer rearm;
  rearm.SetCallback([&] {
    ticks.push_back(clock.Now());
    rearm.Start(30);
  });
  // The first tick comes at 10 and each one sets the next 30 ms on: 40, 70, 100. A tick due
  // exactly at the end of an Advance still fires in it.
  rearm.Start(10);
  auto doomed = std::make_unique<CTimer>();
  int doomedTicks = 0;
  doomed->SetCallback([&] {
    ++doomedTicks;
    // Destroys the timer whose callback is running, so nothing may follow this line in the
    // callback.
    doomed.reset();
  });
  doomed->Start(5);
  CTimer stopper;
  int stops = 0;
  stopper.SetCallback([&] {
    ++stops;
    stopper.Stop();
  });
  stopper.Start(7);
  clock.Advance(100);
  EXPECT_EQ(ticks, (std::vector<int64_t>{10, 40, 70, 100}));
  EXPECT_EQ(doomedTicks, 1);
  EXPECT_EQ(stops, 1);
  // Only "rearm" is left, waiting for 130; the other two were deleted and stopped.
  EXPECT_EQ(clock.ArmedCount(), 1u);
}

TEST(Timer, WithoutABackendTimersNeverFire) {
  int ticks = 0;
  // No clock is in place yet: Start marks the timer active, but nothing drives it.
  CTimer t([&] { ++ticks; });
  t.Start(1);
  EXPECT_TRUE(t.IsActive());
  {
    CManualTimerClock clock;
    clock.Advance(100);  // armed before this clock: not driven by it
    // Starting it again hands the timer to the new clock, and a period of 1 ms gives three ticks
    // in 3 ms.
    t.Start(1);
    clock.Advance(3);
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(t.IsActive());  // the clock stopped what it still held
}

// Logs the timer ids it is called with, and sets timer 1 again from its own tick as an animation
// does. Setting a running id replaces that timer and does not add a second one.
class CTickView : public CView {
 public:
  std::vector<unsigned> ticks;
  bool animating = true;
  void OnTimer(unsigned id) override {
    ticks.push_back(id);
    if (id == 1 && animating) SetTimer(1, 20);
  }
};

TEST(ViewTimers, SetKillAndEndWithTheView) {
  CManualTimerClock clock;
  auto view = std::make_unique<CTickView>();
  view->SetTimer(1, 20);
  view->SetTimer(2, 50, true);
  EXPECT_TRUE(view->IsTimerRunning(1));
  clock.Advance(100);
  // Timer 1 ticks at 20, 40, 60, 80 and 100, the one-shot timer 2 at 50. These six entries are all
  // there are after timer 1 is killed as well.
  EXPECT_EQ(std::count(view->ticks.begin(), view->ticks.end(), 1u), 5);
  EXPECT_EQ(std::count(view->ticks.begin(), view->ticks.end(), 2u), 1);
  EXPECT_FALSE(view->IsTimerRunning(2));
  EXPECT_FALSE(view->KillTimer(2));
  EXPECT_TRUE(view->KillTimer(1));
  clock.Advance(100);
  EXPECT_EQ(view->ticks.size(), 6u);
  view->SetTimer(1, 20);
  // The view goes with a timer still armed. If the clock kept it, the next Advance would call
  // OnTimer on a destroyed object.
  view.reset();
  EXPECT_EQ(clock.ArmedCount(), 0u);
  EXPECT_EQ(clock.Advance(100), 0);
}

TEST(UiState, WaitCursorNestsAndModalScope) {
  struct Backend : CUiStateBackend {
    std::vector<bool> cursor;
    bool modal = false;
    void ShowWaitCursor(bool on) override { cursor.push_back(on); }
    bool IsModalActive() const override { return modal; }
  } backend;
  CUiStateBackend* previous = SetUiStateBackend(&backend);
  {
    CWaitCursor outer;
    {
      CWaitCursor inner;
      EXPECT_EQ(WaitCursorDepth(), 2);
    }
    EXPECT_EQ(WaitCursorDepth(), 1);
  }
  // Two nested cursors, but one switch on and one off: the inner one changes only the depth.
  EXPECT_EQ(backend.cursor, (std::vector<bool>{true, false}));
  EXPECT_FALSE(IsModalStateActive());
  {
    CModalScope modal;
    EXPECT_TRUE(IsModalStateActive());
  }
  // Modal state has two sources, an open CModalScope or the backend's own answer; either is
  // enough.
  backend.modal = true;
  EXPECT_TRUE(IsModalStateActive());
  // The backend is a local object, so it must be replaced before the test returns.
  SetUiStateBackend(previous);
  EXPECT_FALSE(IsModalStateActive());
}

// --- Context menus and frame hooks ---

class CItemDoc : public CDocument {
 public:
  CItemDoc() {
    AddCommand(300, [this] { docCommands.push_back(300); });
  }
  std::vector<unsigned> docCommands;
};

// Handles ids 100 to 199 and logs each with the menu target seen while the command runs, because
// the target is cleared right afterwards. The hooks write to one list, so their order can be
// checked too.
class CMenuView : public CView {
 public:
  CMenuView() {
    AddCommandRange(100, 199, [this](unsigned id) {
      commands.push_back(id);
      targets.push_back(GetMenuTarget());
    });
  }
  std::vector<unsigned> commands;
  std::vector<CMenuTarget> targets;
  std::vector<std::string> hooks;
  void OnMenuSelect(unsigned id) override { hooks.push_back("hover " + std::to_string(id)); }
  void OnMenuClosed() override { hooks.push_back("closed"); }
  void OnFrameMoved(int x, int y) override { hooks.push_back("moved " + std::to_string(x) + "," + std::to_string(y)); }
  void OnFrameActivated() override { hooks.push_back("activated"); }
  void OnFrameClosing() override { hooks.push_back("closing"); }
};

// Chooses a queued id, hovering over it first.
class CScriptedMenus : public CMenuRunner {
 public:
  // Puts itself in place as the menu runner and hands back the former one at the end, so a test
  // needs just one local object.
  CScriptedMenus() : m_previous(SetMenuRunner(this)) {}
  ~CScriptedMenus() override { SetMenuRunner(m_previous); }
  unsigned choose = 0;
  std::vector<bool> lastStates;
  int lastX = -1, lastY = -1;
  unsigned Run(CView&, const CContextMenu&, const std::vector<bool>& states, const std::vector<bool>&, int x,
               int y, const Hooks& hooks) override {
    lastStates = states;
    lastX = x;
    lastY = y;
    // The hooks run before the choice is returned, so the view hears of the hover and the closing
    // before its command is routed.
    hooks.hover(choose);
    hooks.closed();
    return choose;
  }
  // A fixed place for menus opened without coordinates; lastX then shows whether it was asked for.
  void PointerPosition(int& x, int& y) const override { x = 7, y = 9; }

 private:
  CMenuRunner* m_previous;
};

TEST(ContextMenu, RoutesFromItsViewWithTheTargetUntilTheCommandEnds) {
  CScriptedMenus menus;
  CItemDoc doc;
  CFrameWnd* frame = new CFrameWnd;
  frame->SetDocument(&doc);
  auto* view = static_cast<CMenuView*>(frame->AddView(std::make_unique<CMenuView>()));
  CItemDoc other;  // the object the menu is opened on

  CContextMenu menu(42);
  // Five entries, the separator included, each with its own state. 102 lies in the range the view
  // handles, so only MF_GRAYED can disable it; 300 is known to the document alone and 999 to
  // nobody.
  menu.Append(101, "&Edit").AppendSeparator().Append(102, "&Clear", MF_GRAYED).Append(300, "Doc").Append(999, "None");
  menus.choose = 101;
  EXPECT_EQ(TrackContextMenu(*view, menu, CMenuTarget::Of(&other, 5), 30, 40), 101u);
  ASSERT_EQ(view->commands, std::vector<unsigned>{101});
  EXPECT_EQ(view->targets[0].object, &other);
  EXPECT_EQ(view->targets[0].index, 5);
  EXPECT_EQ(view->targets[0].x, 30);
  EXPECT_FALSE(view->GetMenuTarget().valid);  // cleared after the command
  // Enabled by routing; appended disabled; unhandled ids disabled.
  EXPECT_EQ(menus.lastStates, (std::vector<bool>{true, false, false, true, false}));
  EXPECT_EQ(view->hooks, (std::vector<std::string>{"hover 101", "closed"}));

  // The command goes on to the document; disabled or dismissed: nothing runs.
  menus.choose = 300;
  EXPECT_EQ(TrackContextMenu(*view, menu), 300u);
  EXPECT_EQ(doc.docCommands, std::vector<unsigned>{300});
  EXPECT_EQ(menus.lastX, 7);
  // A grayed id, an unhandled one and a dismissed menu. The scripted runner returns the first two
  // as if they had been chosen, so TrackContextMenu itself has to turn them down.
  for (unsigned id : {102u, 999u, 0u}) {
    menus.choose = id;
    EXPECT_EQ(TrackContextMenu(*view, menu, CMenuTarget::At(3)), 0u) << id;
    EXPECT_FALSE(view->GetMenuTarget().valid);
  }
  EXPECT_EQ(view->commands.size(), 1u);
  frame->DestroyWindow();
}

TEST(ContextMenu, ACommandThatEndsItsViewIsSafe) {
  CScriptedMenus menus;
  CItemDoc doc;
  // The document is a local object, so the framework must not delete it when its last view goes.
  doc.m_bAutoDelete = false;
  CFrameWnd* frame = new CFrameWnd;
  frame->SetDocument(&doc);
  struct CClosingView : CMenuView {
    CClosingView() {
      // The view that owns this handler is destroyed while the handler runs. TrackContextMenu must
      // not touch the view after that, not even to clear its menu target.
      AddCommand(150, [this] { GetParentFrame()->DestroyWindow(); });
    }
  };
  CView* view = frame->AddView(std::make_unique<CClosingView>());
  CContextMenu menu;
  menu.Append(150, "Close");
  menus.choose = 150;
  EXPECT_EQ(TrackContextMenu(*view, menu), 150u);
  EXPECT_TRUE(doc.GetViews().empty());
  // No runner: no menu.
  SetMenuRunner(nullptr);
  CMenuView lone;
  EXPECT_EQ(TrackContextMenu(lone, menu), 0u);
}

TEST(FrameHooks, ReachTheActiveView) {
  CItemDoc doc;
  doc.m_bAutoDelete = false;
  CFrameWnd* frame = new CFrameWnd;
  frame->SetDocument(&doc);
  auto* view = static_cast<CMenuView*>(frame->AddView(std::make_unique<CMenuView>()));
  // The frame passes each notice on to its active view; the log compared below fixes both the
  // order and the arguments.
  frame->NotifyMoved(3, 4);
  frame->NotifyMenuSelect(57603);
  frame->NotifyMenuClosed();
  frame->NotifyActivated();
  frame->NotifyClosing();
  EXPECT_EQ(view->hooks,
            (std::vector<std::string>{"moved 3,4", "hover 57603", "closed", "activated", "closing"}));
  frame->DestroyWindow();
}

// --- Views that cannot be made ---

class CPlainDoc : public CDocument {};

TEST(ViewFactory, AViewThatCannotBeMadeIsReportedAndTheDocumentStays) {
  ScriptedUi ui;
  CDocManager manager;
  int frames = 0;
  CDocTemplate* tmpl = manager.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
      300, "t\n\nT\nT (*.t)\n.t\nSintarix.t\nT", [] { return std::make_unique<CPlainDoc>(); },
      [&frames](CDocument*, CFrameWnd*) {
        ++frames;
        return std::make_unique<CFrameWnd>();
      },
      [](CDocument*) -> std::unique_ptr<CView> { throw std::runtime_error("No OpenGL context for the 3D view."); }));
  // Queued ahead, since the box comes up inside OpenDocumentFile.
  ui.ExpectBox("No OpenGL context for the 3D view.");
  CDocument* doc = tmpl->OpenDocumentFile("");
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(tmpl->ViewFailed());
  // The frame was made before the view factory threw, then taken down again: one call counted, no
  // frame left on the document.
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(doc->GetFrames().empty());
  EXPECT_TRUE(tmpl->HasDocument(doc));

  // A null view gets the framework's words.
  EXPECT_EQ(manager.FindTemplate(300), tmpl);
  // No template has the id 999, so there is nothing to set the factory on.
  EXPECT_FALSE(manager.SetViewFactory(999, [](CDocument*) { return nullptr; }));
  EXPECT_TRUE(manager.SetViewFactory(300, [](CDocument*) { return nullptr; }));
  ui.ExpectBox(CDocTemplate::kViewFailedText);
  EXPECT_EQ(tmpl->CreateNewFrame(doc, nullptr), nullptr);
  EXPECT_TRUE(tmpl->HasDocument(doc));

  // A view that fails later closes its frame, not its document.
  tmpl->SetViewFactory([](CDocument*) { return std::make_unique<CMenuView>(); });
  CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
  ASSERT_NE(frame, nullptr);
  tmpl->InitialUpdateFrame(frame, doc);
  ASSERT_EQ(doc->GetViews().size(), 1u);
  ui.ExpectBox("device lost");
  // Fails a view that is already shown. Its message goes to the user, and the frame closes with
  // it.
  doc->GetFirstView()->FailView("device lost");
  EXPECT_TRUE(doc->GetViews().empty());
  EXPECT_TRUE(doc->GetFrames().empty());
  EXPECT_TRUE(tmpl->HasDocument(doc));
  // Keeping the document through this closing must not leave it marked as one that is never
  // deleted.
  EXPECT_TRUE(doc->m_bAutoDelete);
  // Each queued box was really shown, so no failure passed in silence.
  EXPECT_TRUE(ui.AllAnswersUsed());
}

}  // namespace
