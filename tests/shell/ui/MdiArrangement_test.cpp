#include "shell/ui/MdiArrangement.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

#include "platform/qt/QtView.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/ChildFrame.h"
#include "shell/ui/MainFrame.h"
#include "tests/support/QtTestEnvironment.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

class KindView : public CQtView, public CArrangedView {
 public:
  explicit KindView(ArrangeKind kind) : m_kind(kind) {}
  ArrangeKind GetArrangeKind() const override { return m_kind; }

 private:
  ArrangeKind m_kind;
};

TEST(MdiArrangement, NormalArrangementMovesRealSubwindows) {
  CMainFrame main;
  main.resize(1200, 900);
  main.show();
  SettleEvents();
  CMdiArrangementWindows windows(&main, main.MdiClient());
  theApp.m_pArrangementWindows = &windows;

  // Two grammar views and one procedure view, one frame maximised.
  std::vector<CView*> grammar, procedure;
  std::vector<QMdiSubWindow*> frames;
  for (ArrangeKind kind : {ArrangeKind::grammar, ArrangeKind::grammar, ArrangeKind::procedure}) {
    auto* frame = new CChildFrame();
    frame->PlaceIn(main);
    CView* view = frame->AddView(std::make_unique<KindView>(kind));
    frame->SetActiveView(view, false);
    frame->OnUpdateFrameTitle();
    frame->show();
    frames.push_back(frame);
    theApp.ViewsOfKind(kind)->Add(view);
  }
  frames[2]->showMaximized();
  SettleEvents();

  const QSize client = main.MdiClient()->viewport()->size();
  const int W = client.width(), H = client.height();
  theApp.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
  SettleEvents();
  EXPECT_EQ(theApp.m_layout.m_nLayoutWidth, W);
  EXPECT_EQ(theApp.m_layout.m_nLayoutHeight, H);

  // Without a workspace: L = 4, X1 = 4, Y2 = H.  A grammar view opening
  // widens its region to X1 = L + (W - L)/4 and moves the procedure frame.
  KindView opening(ArrangeKind::grammar);
  theApp.m_AtnViews.Clear();  // as if the first grammar view opened now
  LayoutRect rect;
  EXPECT_TRUE(theApp.ArrangeWindows(&opening, &rect));
  const int X1 = 4 + (W - 4) / 4;
  EXPECT_EQ(rect, (LayoutRect{4, 0, X1, H}));
  EXPECT_FALSE(frames[2]->isMaximized());
  EXPECT_EQ(frames[2]->geometry(), QRect(X1, 0, W - X1, H));

  // Tiling the grammar kind puts its two frames one above the other.
  for (QMdiSubWindow* f : {frames[0], frames[1]})
    theApp.m_AtnViews.Add(dynamic_cast<CFrameWnd*>(f)->GetActiveView());
  EXPECT_TRUE(theApp.PlaceGrammarFrames());
  SettleEvents();
  EXPECT_EQ(frames[0]->geometry(), QRect(4, 0, X1 - 4, H / 2));
  EXPECT_EQ(frames[1]->geometry(), QRect(4, H / 2, X1 - 4, H / 2));

  for (ViewList* list : theApp.AllViewLists()) list->Clear();
  theApp.m_pArrangementWindows = nullptr;
  for (QMdiSubWindow* f : frames) f->close();
  SettleEvents();
}

}  // namespace
