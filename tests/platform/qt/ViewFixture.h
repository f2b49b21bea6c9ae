// The fixture of the view tests: views of every widget kind that record
// what their frame tells them, in child frames of a real main window.
#pragma once

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/docview/CommandIds.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/qt/QtCommands.h"
#include "platform/qt/QtFaceView.h"
#include "platform/qt/QtMdiFrame.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtView.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

// The record every test view keeps of what its frame told it.
struct HookLog {
  std::vector<std::string> calls;
  std::vector<unsigned> commands;
  std::vector<CMenuTarget> targets;
  void Clear() { calls.clear(); }
  bool Has(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};

// The log outlives its view (a test reads it after the frame closed).
struct HookLogged {
  virtual ~HookLogged() = default;
  std::shared_ptr<HookLog> shared = std::make_shared<HookLog>();
  HookLog& log = *shared;
};

// The hooks and a context-menu command range for any view class.
template <class Base>
class Recording : public Base, public HookLogged {
 public:
  Recording() {
    this->AddCommandRange(2000, 2099, [this](unsigned id) {
      log.commands.push_back(id);
      log.targets.push_back(this->GetMenuTarget());
    });
  }
  void OnFrameMoved(int x, int y) override { log.calls.push_back("moved " + std::to_string(x) + "," + std::to_string(y)); }
  void OnMenuSelect(unsigned id) override { log.calls.push_back("menu " + std::to_string(id)); }
  void OnMenuClosed() override { log.calls.push_back("menu closed"); }
  void OnFrameActivated() override { log.calls.push_back("activated"); }
  void OnFrameClosing() override { log.calls.push_back("closing"); }
};

// A view that is its widget.
class PlainView : public Recording<CQtView> {
 public:
  void OnMenuSelect(unsigned id, QMenu*) override { log.calls.push_back("menu " + std::to_string(id)); }
};

// A view that is a widget of another kind (a GL widget, say).
template <class Widget>
class WidgetView : public Widget, public Recording<CView> {
 public:
  void PostNcDestroy() override {
    this->hide();
    this->deleteLater();
  }
};

enum { kListFace = 0, kSceneFace = 1 };

// A view of two faces: a list and a scene of type `Scene`.
template <class Scene>
class FacesView : public Recording<CQtFaceView> {
 public:
  FacesView() {
    list = new QTreeView;
    list->setObjectName(QStringLiteral("ListFace"));
    scene = new Scene;
    scene->setObjectName(QStringLiteral("SceneFace"));
    AddFace(list);
    AddFace(scene);
  }
  QTreeView* list;
  Scene* scene;
  std::vector<int> shown;

 protected:
  void OnFaceShown(int index) override { shown.push_back(index); }
};

class TestDoc : public CDocument {};

// A main window with an MDI client and an Edit menu, a document manager,
// the Qt services, and templates made by AddTemplate.
class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    main = std::make_unique<CQtMdiFrame>(new QMdiArea);
    main->resize(1000, 760);
    main->show();
    edit = new QMenu(QStringLiteral("&Edit"), main.get());
    main->Commands().Create(ID_EDIT_UNDO, QStringLiteral("&Undo"), edit);
    main->WatchMenu(edit);
  }
  void TearDown() override {
    manager.CloseAllDocuments(false);
    Settle();
    main.reset();
    Settle();
  }
  CDocTemplate* AddTemplate(unsigned id, CDocTemplate::ViewFactory views) {
    CQtMdiFrame* mainFrame = main.get();
    return manager.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        id, "Select\n\nKind\nKinds (*.k)\n.k\nSintarix.k\nKind", [] { return std::make_unique<TestDoc>(); },
        [mainFrame](CDocument*, CFrameWnd*) {
          auto frame = std::make_unique<CQtMdiChildFrame>();
          mainFrame->AddChildFrame(frame.get());
          frame->resize(400, 300);
          return frame;
        },
        std::move(views)));
  }
  template <class View>
  static CDocTemplate::ViewFactory Make() {
    return [](CDocument*) { return std::make_unique<View>(); };
  }
  static CQtMdiChildFrame* FrameOf(CDocument* doc) {
    return dynamic_cast<CQtMdiChildFrame*>(doc->GetFrames().front());
  }
  static HookLog& LogOf(CView* view) { return dynamic_cast<HookLogged&>(*view).log; }
  static std::shared_ptr<HookLog> SharedLogOf(CView* view) { return dynamic_cast<HookLogged&>(*view).shared; }

  // Opens a document of `tmpl` and checks that the frame's moves, menus
  // and closing reach its view (whatever its widget) and that the
  // document closes with it.
  void CheckHooks(CDocTemplate* tmpl) {
    CDocument* doc = tmpl->OpenDocumentFile({});
    ASSERT_NE(doc, nullptr);
    Settle();
    CView* view = doc->GetFirstView();
    CQtMdiChildFrame* frame = FrameOf(doc);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(QtViewWidget(view), nullptr);
    EXPECT_EQ(frame->widget(), QtViewWidget(view));
    EXPECT_EQ(main->ActiveChildFrame(), frame);
    const std::shared_ptr<HookLog> kept = SharedLogOf(view);
    HookLog& log = *kept;
    EXPECT_TRUE(log.Has("activated"));

    log.Clear();
    frame->move(30, 40);
    Settle();
    EXPECT_EQ(log.calls, std::vector<std::string>{"moved 30,40"});
    log.Clear();
    emit edit->hovered(main->Commands().Find(ID_EDIT_UNDO));
    emit edit->aboutToHide();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"menu 57643", "menu closed"}));

    const auto alive = doc->GetLifetimeToken();
    log.Clear();
    frame->close();
    EXPECT_EQ(log.calls, std::vector<std::string>{"closing"});
    Settle();
    EXPECT_TRUE(alive.expired());  // its last view went: the document closed
  }

  CQtServices& Services() { return main->Services(); }

  ScriptedUi ui;
  CDocManager manager;
  std::unique_ptr<CQtMdiFrame> main;
  QMenu* edit = nullptr;
};
