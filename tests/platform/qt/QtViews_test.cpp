// Views in real Qt frames (offscreen): a view that is its widget and a view
// of faces (a list and a scene widget) hear their frame's moves, menus,
// activation and closing; a view switches faces in its frame; context
// menus route to the view they were opened on; timers run on the event
// loop; views that fail close only their frame.  The GL widget kinds are
// in tests/platform/gl (they need a display).
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include "tests/platform/qt/ViewFixture.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using SceneFacesView = FacesView<QWidget>;

class QtViews : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    plain = AddTemplate(401, Make<PlainView>());
    faces = AddTemplate(403, Make<SceneFacesView>());
    Settle();
  }
  CDocTemplate* plain = nullptr;
  CDocTemplate* faces = nullptr;
};

TEST_F(QtViews, EveryKindOfViewHearsItsFrame) {
  CheckHooks(plain);
  CheckHooks(faces);
  CheckHooks(AddTemplate(404, Make<WidgetView<QTreeView>>()));  // a scroll area as the view
}

TEST_F(QtViews, ActivationMovesBetweenFramesOfAnyKind) {
  CDocument* a = plain->OpenDocumentFile({});
  CDocument* b = faces->OpenDocumentFile({});
  Settle();
  HookLog& logA = LogOf(a->GetFirstView());
  HookLog& logB = LogOf(b->GetFirstView());
  logA.Clear();
  logB.Clear();
  main->MdiClient()->setActiveSubWindow(FrameOf(a));
  Settle();
  EXPECT_TRUE(logA.Has("activated"));
  EXPECT_FALSE(logB.Has("activated"));
  main->MdiClient()->setActiveSubWindow(FrameOf(b));
  Settle();
  EXPECT_TRUE(logB.Has("activated"));
}

TEST_F(QtViews, AFrameSwitchesFacesAndKeepsItsViewAndDocument) {
  CDocument* doc = faces->OpenDocumentFile({});
  Settle();
  auto* view = dynamic_cast<SceneFacesView*>(doc->GetFirstView());
  ASSERT_NE(view, nullptr);
  CQtMdiChildFrame* frame = FrameOf(doc);
  QWidget* host = frame->widget();
  EXPECT_EQ(view->CurrentFace(), kListFace);
  EXPECT_TRUE(view->list->isVisible());

  EXPECT_TRUE(view->ShowFace(kSceneFace));
  Settle();
  EXPECT_EQ(view->CurrentFace(), kSceneFace);
  EXPECT_EQ(view->Widget()->currentWidget(), view->scene);
  EXPECT_TRUE(view->scene->isVisible());
  EXPECT_FALSE(view->list->isVisible());
  EXPECT_EQ(frame->widget(), host);
  EXPECT_EQ(doc->GetFirstView(), view);
  EXPECT_EQ(FrameOf(doc), frame);
  view->log.Clear();
  frame->move(5, 6);
  Settle();
  EXPECT_EQ(view->log.calls, std::vector<std::string>{"moved 5,6"});

  EXPECT_TRUE(view->ShowFace(kListFace));
  EXPECT_FALSE(view->ShowFace(2));
  EXPECT_EQ(view->shown, (std::vector<int>{kSceneFace, kListFace}));
  EXPECT_EQ(view->CurrentFace(), kListFace);
}

// Picks the action of `id` (0: dismisses the menu) in the popup menu once
// it shows.
void ChooseWhenShown(unsigned id, bool* sawModal, int tries = 200) {
  QTimer::singleShot(5, [id, sawModal, tries] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      if (tries > 0) ChooseWhenShown(id, sawModal, tries - 1);
      return;
    }
    *sawModal = IsModalStateActive();
    QAction* pick = nullptr;
    for (QAction* a : menu->actions())
      if (id != 0 && a->data().toUInt() == id) pick = a;
    if (pick) menu->setActiveAction(pick);
    QKeyEvent press(QEvent::KeyPress, pick && pick->isEnabled() ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    if (menu->isVisible()) menu->close();
  });
}

TEST_F(QtViews, AContextMenuRoutesToTheViewItWasOpenedOn) {
  CDocument* first = plain->OpenDocumentFile({});
  CDocument* second = faces->OpenDocumentFile({});
  Settle();
  auto* firstView = dynamic_cast<PlainView*>(first->GetFirstView());
  auto* secondView = dynamic_cast<SceneFacesView*>(second->GetFirstView());
  main->MdiClient()->setActiveSubWindow(FrameOf(first));
  Settle();
  ASSERT_EQ(main->ActiveChildFrame(), FrameOf(first));

  CContextMenu menu(7);
  menu.Append(2001, "&Edit Item").AppendSeparator().Append(2002, "&Delete Item").Append(2025, "Cancel",
                                                                                           MF_GRAYED);
  bool sawModal = false;
  ChooseWhenShown(2002, &sawModal);
  secondView->log.Clear();
  const unsigned chosen = TrackContextMenu(*secondView, menu, CMenuTarget::Of(first, 12), 100, 120);
  EXPECT_EQ(chosen, 2002u);
  EXPECT_TRUE(sawModal);
  EXPECT_FALSE(IsModalStateActive());
  ASSERT_EQ(secondView->log.commands, std::vector<unsigned>{2002});
  EXPECT_EQ(secondView->log.targets[0].object, first);
  EXPECT_EQ(secondView->log.targets[0].index, 12);
  EXPECT_TRUE(firstView->log.commands.empty());
  EXPECT_TRUE(secondView->log.Has("menu 2002"));
  EXPECT_TRUE(secondView->log.Has("menu closed"));
  EXPECT_FALSE(secondView->GetMenuTarget().valid);

  // A disabled item or a dismissed menu runs nothing.
  for (unsigned id : {2025u, 0u}) {
    ChooseWhenShown(id, &sawModal);
    EXPECT_EQ(TrackContextMenu(*secondView, menu, CMenuTarget::At(1), 100, 120), 0u);
  }
  EXPECT_EQ(secondView->log.commands.size(), 1u);
}

TEST_F(QtViews, TimersRunOnTheEventLoop) {
  int repeats = 0, once = 0;
  QEventLoop loop;
  CTimer repeating;
  repeating.SetCallback([&] {
    if (++repeats == 3) {
      repeating.Stop();
      loop.quit();
    }
  });
  CTimer oneShot([&] { ++once; });
  repeating.Start(5);
  oneShot.Start(1, true);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // guard only
  loop.exec();
  EXPECT_EQ(repeats, 3);
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(repeating.IsActive());
  EXPECT_FALSE(oneShot.IsActive());
  EXPECT_EQ(Services().Timers().ArmedCount(), 0u);

  // A view's timer ends with it.
  CDocument* doc = plain->OpenDocumentFile({});
  Settle();
  doc->GetFirstView()->SetTimer(1, 20);
  EXPECT_EQ(Services().Timers().ArmedCount(), 1u);
  FrameOf(doc)->close();
  Settle();
  EXPECT_EQ(Services().Timers().ArmedCount(), 0u);
}

TEST_F(QtViews, WaitCursorIsTheOverrideCursor) {
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  {
    CWaitCursor wait;
    CWaitCursor nested;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtViews, AViewThatFailsLaterClosesItsFrameNotItsDocument) {
  CDocument* doc = faces->OpenDocumentFile({});
  Settle();
  CView* view = doc->GetFirstView();
  ASSERT_NE(view, nullptr);
  ui.ExpectBox("No OpenGL context");
  FailViewLater(*view, "No OpenGL context");
  EXPECT_EQ(doc->GetFirstView(), view);  // not from inside the caller
  Settle();
  EXPECT_TRUE(doc->GetViews().empty());
  EXPECT_TRUE(doc->GetFrames().empty());
  EXPECT_TRUE(faces->HasDocument(doc));
  EXPECT_TRUE(main->ChildFrames().empty());
  EXPECT_TRUE(ui.AllAnswersUsed());
}

}  // namespace

// The main window may go while child frames are still open (the program's
// exit after an error): the frames go with it, their documents close.
TEST_F(QtViews, TheMainWindowGoesWithItsChildFramesOpen) {
  CDocument* a = plain->OpenDocumentFile({});
  CDocument* b = faces->OpenDocumentFile({});
  Settle();
  const auto aliveA = a->GetLifetimeToken();
  const auto aliveB = b->GetLifetimeToken();
  main->MdiClient()->setActiveSubWindow(FrameOf(a));
  Settle();
  main.reset();
  Settle();
  EXPECT_TRUE(aliveA.expired());
  EXPECT_TRUE(aliveB.expired());
}
