// Views whose widget is a GL widget, or that show a GL scene as one of
// their faces, hear their frame like any other view and switch faces in
// place (run on a display: xvfb).
#include <QOpenGLWidget>

#include "tests/platform/qt/ViewFixture.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using GlView = WidgetView<QOpenGLWidget>;
using GlFacesView = FacesView<QOpenGLWidget>;

class QtGlViews : public ViewFixture {};

TEST_F(QtGlViews, GlViewsHearTheirFrame) {
  CheckHooks(AddTemplate(501, Make<GlView>()));
  CheckHooks(AddTemplate(502, Make<GlFacesView>()));
}

TEST_F(QtGlViews, TheSceneFaceShowsInTheSameFrame) {
  CDocument* doc = AddTemplate(502, Make<GlFacesView>())->OpenDocumentFile({});
  ASSERT_NE(doc, nullptr);
  Settle();
  auto* view = dynamic_cast<GlFacesView*>(doc->GetFirstView());
  ASSERT_NE(view, nullptr);
  CQtMdiChildFrame* frame = FrameOf(doc);
  EXPECT_TRUE(view->ShowFace(kSceneFace));
  Settle();
  EXPECT_TRUE(view->scene->isVisible());
  EXPECT_EQ(frame->widget(), view->Widget());
  EXPECT_EQ(doc->GetFirstView(), view);
  view->log.Clear();
  frame->move(11, 12);
  Settle();
  EXPECT_EQ(view->log.calls, std::vector<std::string>{"moved 11,12"});
}

}  // namespace
