// Command routing (active view, its document, its frame, the main frame, the
// application, the document manager) and update handling.
#include <gtest/gtest.h>

#include "platform/docview/CommandIds.h"
#include "platform/docview/CommandRouter.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/Document.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"

namespace {

std::vector<std::string> g_log;

// Every target handles 100 + its level and the shared id 1; the log says who ran.
template <class Base>
class Logged : public Base {
 public:
  Logged(std::string name, unsigned own) : m_name(std::move(name)) {
    this->AddCommand(own, [this] { g_log.push_back(m_name); });
    this->AddCommand(1, [this] { g_log.push_back(m_name + ":1"); });
  }
  // Re-registers an id (a derived class replacing a handler).
  void Replace(unsigned id, std::string text) {
    this->AddCommand(id, [text] { g_log.push_back(text); });
  }
  void Range(unsigned first, unsigned last) {
    this->AddCommandRange(first, last, [this](unsigned id) { g_log.push_back(m_name + std::to_string(id)); });
  }
  void Decline(unsigned id) {
    this->AddCommandEx(id, id, [](unsigned) { return false; });
  }
  void Update(unsigned id, bool enable, int check) {
    this->AddUpdate(id, [enable, check](CCmdUI& ui) {
      ui.Enable(enable);
      ui.SetCheck(check);
    });
  }
  std::string m_name;
};

class CMainTestFrame : public Logged<CFrameWnd> {
 public:
  using Logged::Logged;
  CFrameWnd* active = nullptr;
  CFrameWnd* GetActiveFrame() override { return active; }
};

class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    frame = new Logged<CFrameWnd>("frame", 103);
    frame->SetDocument(&doc);
    view = static_cast<Logged<CView>*>(frame->AddView(std::make_unique<Logged<CView>>("view", 101)));
    main.active = frame;
    router.SetMainFrame(&main);
    router.SetApplication(&app);
    router.SetDocManager(&manager);
  }
  void TearDown() override { frame->DestroyWindow(); }

  Logged<CDocument> doc{"doc", 102};
  Logged<CFrameWnd>* frame = nullptr;
  Logged<CView>* view = nullptr;
  CMainTestFrame main{"main", 104};
  Logged<CCmdTarget> app{"app", 105};
  CDocManager manager;
  CCommandRouter router;
};

TEST_F(RoutingTest, OrderAndFirstHandlerWins) {
  EXPECT_EQ(router.Route(),
            (std::vector<CCmdTarget*>{view, &doc, frame, &main, &app, &manager}));
  for (unsigned id : {101u, 102u, 103u, 104u, 105u}) EXPECT_TRUE(router.Execute(id));
  EXPECT_EQ(g_log, (std::vector<std::string>{"view", "doc", "frame", "main", "app"}));
  g_log.clear();
  EXPECT_TRUE(router.Execute(1));
  EXPECT_EQ(g_log, std::vector<std::string>{"view:1"});
  // No active view: the active frame's document comes first.
  main.active = nullptr;
  EXPECT_EQ(router.Route(), (std::vector<CCmdTarget*>{&main, &app, &manager}));
  main.active = frame;
  frame->SetActiveView(nullptr);
  EXPECT_EQ(router.Route(), (std::vector<CCmdTarget*>{&doc, frame, &main, &app, &manager}));
}

TEST_F(RoutingTest, RangesReplacementsAndDeclining) {
  doc.Range(3100, 3299);
  view->Decline(3150);  // declines: routing goes on to the document
  frame->Replace(103, "frame replaced");
  for (unsigned id : {3100u, 3150u, 3299u}) EXPECT_TRUE(router.Execute(id));
  EXPECT_FALSE(router.Execute(3300));
  EXPECT_TRUE(router.Execute(103));
  EXPECT_EQ(g_log, (std::vector<std::string>{"doc3100", "doc3150", "doc3299", "frame replaced"}));
}

TEST_F(RoutingTest, UpdateHandling) {
  view->Update(102, false, 0);  // the view's update handler overrides the document's command
  app.Update(200, true, 1);     // an update handler without a command handler
  struct Case { unsigned id; bool enabled; int check; bool handled; };
  const Case cases[] = {
      {101, true, 0, true},   // a handler and no update handler: enabled
      {102, false, 0, true},
      {200, true, 1, true},
      {999, false, 0, false},  // nothing handles it: disabled
      {ID_FILE_MRU_FILE1, false, 0, true},  // the manager: greyed while the list is empty
      {ID_FILE_OPEN, true, 0, true},
  };
  for (const auto& c : cases) {
    const CCmdUI ui = router.QueryState(c.id);
    EXPECT_EQ(ui.m_bEnabled, c.enabled) << c.id;
    EXPECT_EQ(ui.m_nCheck, c.check) << c.id;
    EXPECT_EQ(ui.m_bHandled, c.handled) << c.id;
  }
}

TEST_F(RoutingTest, CloseThroughTheRouteEndsDocumentTargets) {
  // The document's own File Close: nothing to save, so it closes at once
  // and the frame and view go with it; routing must stop there.
  CDocument* owned = new Logged<CDocument>("owned", 102);
  owned->m_bAutoDelete = false;  // not in a template: belongs to the test
  auto* other = new Logged<CFrameWnd>("other", 103);
  other->SetDocument(owned);
  other->AddView(std::make_unique<Logged<CView>>("v2", 101));
  main.active = other;
  EXPECT_TRUE(router.Execute(ID_FILE_CLOSE));
  EXPECT_TRUE(owned->GetFrames().empty());
  EXPECT_TRUE(owned->GetViews().empty());
  main.active = frame;
  delete owned;
}

}  // namespace
