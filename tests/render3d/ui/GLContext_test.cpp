// The context and the GL back end on a real GL widget (xvfb, Mesa):
// contexts for small and wide windows, and image tests of the conventions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "platform/gfx/ui/GLRenderDevice.h"
#include "render3d/Matrix4.h"
#include "render3d/TextureLoader.h"
#include "render3d/ui/GLAppContext.h"
#include "tests/render3d/ui/ShownGLWidget.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

struct Window {
  Window(int w, int h) { context = ShowWithContext(widget, w, h); }
  IRenderDevice& Device() { return widget.Device(); }
  QApplication& app = TestApplication(false);
  ScriptedUi ui;
  CGLViewWidget widget;
  std::unique_ptr<CD3DAppContext> context;
};

// The scene's projection and a camera `z` units before the origin.
void SetCamera(IRenderDevice& d, float z) {
  CMatrix4 projection;
  projection.At(0, 0) = 2;
  projection.At(1, 1) = 2;
  projection.At(2, 2) = 1;
  projection.At(2, 3) = 1;
  projection.At(3, 2) = -1;
  const CMatrix4 view = CMatrix4::Translation(0, 0, z);
  const CMatrix4 world = CMatrix4::Identity();
  const GfxHandle p = d.CreateMatrix(), v = d.CreateMatrix(), w = d.CreateMatrix();
  d.SetMatrix(p, projection.m);
  d.SetMatrix(v, view.m);
  d.SetMatrix(w, world.m);
  d.BindTransform(kProjection, p);
  d.BindTransform(kView, v);
  d.BindTransform(kWorld, w);
}

// A unit quad at z = 0 facing the camera; clockwise on the screen unless
// `reversed`.  v = 0 at the top.
GfxBatch Quad(GfxHandle material, bool reversed = false, float cx = 0, float size = 1) {
  GfxBatch b;
  const float s = size;
  b.vertices = {{cx - s, s, 0, 0, 0, -1, 0, 0},
                {cx + s, s, 0, 0, 0, -1, 1, 0},
                {cx + s, -s, 0, 0, 0, -1, 1, 1},
                {cx - s, -s, 0, 0, 0, -1, 0, 1}};
  if (reversed)
    b.triangles = {{0, 2, 1, 0x700}, {0, 3, 2, 0x700}};
  else
    b.triangles = {{0, 1, 2, 0x300}, {0, 2, 3, 0x600}};  // the diagonal is no edge
  b.material = material;
  return b;
}

// Top half white, bottom half green.
GfxImage TwoBands() {
  GfxImage image;
  image.Resize(4, 4, 0xFFFFFFFFu);
  for (int y = 2; y < 4; ++y)
    for (int x = 0; x < 4; ++x) image.At(x, y) = 0xFF00FF00u;
  return image;
}

struct Scene {
  explicit Scene(Window& w, int fill = 3, bool fog = false, int filter = 1) : win(w) {
    IRenderDevice& d = w.Device();
    D3DAppRenderState s = w.context->RenderState();
    s.bFogEnabled = fog;
    s.FillMode = fill;
    s.TextureFilter = filter;
    s.bSpecular = 0;
    EXPECT_TRUE(w.context->ChangeRenderState(&s));
    background = d.CreateMaterial({{0, 0, 0.2f, 1}, {0, 0, 0, 1}});
    d.SetBackground(background);
    d.SetAmbient(0);
    const GfxHandle light = d.CreateLight({{1, 1, 1, 1}, {0, 0, 1}});
    d.AddLight(light);
    texture = d.CreateTexture(TwoBands());
    EXPECT_NE(texture, 0u);
    material = d.CreateMaterial({{1, 0.5f, 0.25f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0, texture});
  }
  QImage Draw(float cameraZ, const GfxBatch& batch, GfxRect* extent = nullptr) {
    IRenderDevice& d = win.Device();
    SetCamera(d, cameraZ);
    EXPECT_TRUE(win.context->D3DAppClearBackBuffer(1));
    const GfxHandle b = d.CreateBatch(batch);
    EXPECT_NE(b, 0u);
    EXPECT_TRUE(d.ExecuteBatch(b, extent));
    EXPECT_TRUE(win.context->D3DAppShowBackBuffer(1));
    d.ReleaseBatch(b);
    return win.widget.Device().ReadBack();
  }
  Window& win;
  GfxHandle background = 0, texture = 0, material = 0;
};

void ExpectColour(const QImage& image, int x, int y, int r, int g, int b, int tolerance = 6) {
  const QColor c = image.pixelColor(x, y);
  EXPECT_NEAR(c.red(), r, tolerance) << x << "," << y;
  EXPECT_NEAR(c.green(), g, tolerance) << x << "," << y;
  EXPECT_NEAR(c.blue(), b, tolerance) << x << "," << y;
}

TEST(GLContext, SmallAndWideWindows) {
  {
    Window w(30, 20);
    ASSERT_TRUE(w.context->bRenderingIsOK()) << w.context->GetLastErrorText();
    EXPECT_EQ(w.context->m_nBackBufferWidth, 50);
    EXPECT_EQ(w.context->m_nBackBufferHeight, 50);
    EXPECT_FALSE(w.context->m_ThisDriver.name.empty());
    EXPECT_EQ(w.context->m_ThisDriver.name, w.widget.RendererName().toStdString());
    EXPECT_TRUE(w.context->m_ThisDriver.bDoesTextures);
    EXPECT_EQ(w.context->m_nNumTextureFormats, 1);
  }
  {
    Window w(1200, 300);
    ASSERT_TRUE(w.context->bRenderingIsOK()) << w.context->GetLastErrorText();
    EXPECT_FLOAT_EQ(w.context->m_viewportDesc.dvMaxX, 4.0f);
    EXPECT_FLOAT_EQ(w.context->m_viewportDesc.dvScaleX, 150.0f);
    // A square at x = 3.5 seen without perspective lands at 600 + 3.5 * 150.
    Scene scene(w);
    IRenderDevice& d = w.Device();
    const GfxHandle id = d.CreateMatrix();
    d.SetMatrix(id, CMatrix4::Identity().m);
    EXPECT_TRUE(w.context->D3DAppClearBackBuffer(1));
    d.BindTransform(kProjection, id);
    d.BindTransform(kView, id);
    d.BindTransform(kWorld, id);
    GfxBatch quad = Quad(scene.material, false, 3.5f, 0.1f);
    for (GfxVertex& v : quad.vertices) v.z = 0.5f;
    const GfxHandle b = d.CreateBatch(quad);
    GfxRect extent;
    EXPECT_TRUE(d.ExecuteBatch(b, &extent));
    EXPECT_NEAR(extent.left, 1125 - 15, 1);
    EXPECT_NEAR(extent.right, 1125 + 15, 1);
    EXPECT_NEAR(extent.top, 150 - 15, 1);
    const QImage image = d.Present() ? w.widget.Device().ReadBack() : QImage();
    ASSERT_FALSE(image.isNull());
    ExpectColour(image, 1125, 140, 255, 128, 64);
    ExpectColour(image, 600, 150, 0, 0, 51);
  }
}

TEST(GLContext, LitTexturedQuadModulatesAndTopRowIsVZero) {
  Window w(200, 200);
  ASSERT_TRUE(w.context->bRenderingIsOK());
  Scene scene(w);
  const QImage image = scene.Draw(3, Quad(scene.material));
  // The quad spans 100 +- 66 pixels; top half white, bottom half green.
  ExpectColour(image, 100, 60, 255, 128, 64);
  ExpectColour(image, 100, 140, 0, 128, 0);
  ExpectColour(image, 10, 10, 0, 0, 51);
}

TEST(GLContext, FarQuadTakesTheFogColour) {
  Window w(200, 200);
  Scene scene(w, 3, true);
  const QImage image = scene.Draw(20, Quad(scene.material));
  ExpectColour(image, 100, 97, 64, 0, 64);
  ExpectColour(image, 10, 10, 0, 0, 51);
  // Between start and end: partly fogged (z = 7: 80 % own colour).
  const QImage mid = scene.Draw(7, Quad(scene.material));
  ExpectColour(mid, 100, 90, int(0.8 * 255 + 0.2 * 64), int(0.8 * 128), int(0.8 * 64 + 0.2 * 64), 8);
}

TEST(GLContext, CounterClockwiseIsCulledAndWireFrameDrawsFlaggedEdges) {
  Window w(200, 200);
  {
    Scene scene(w);
    const QImage image = scene.Draw(3, Quad(scene.material, true));
    ExpectColour(image, 100, 60, 0, 0, 51);
  }
  {
    Scene scene(w, 2);
    const QImage image = scene.Draw(3, Quad(scene.material));
    ExpectColour(image, 100, 100, 0, 0, 51);  // no diagonal
    ExpectColour(image, 80, 60, 0, 0, 51);    // no fill
    bool edge = false;
    for (int y = 30; y <= 38; ++y)
      if (image.pixelColor(100, y).red() > 100) edge = true;
    EXPECT_TRUE(edge);
  }
}

TEST(GLContext, BitmapsLoadAsThirtyTwoBit) {
  Window w(64, 64);
  TempDir dir;
  for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_Mono, QImage::Format_Indexed8}) {
    SCOPED_TRACE(int(format));
    QImage source(3, 2, QImage::Format_RGB32);
    source.fill(QColor(255, 255, 255));
    source.setPixelColor(0, 0, QColor(0, 0, 0));
    QImage converted = source.convertToFormat(format);
    const std::string path = (dir / "b.bmp").string();
    ASSERT_TRUE(converted.save(QString::fromStdString(path), "BMP"));
    GfxImage image;
    std::string error;
    ASSERT_TRUE(LoadTextureImage(path, image, error)) << error;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.At(0, 0), 0xFF000000u);
    EXPECT_EQ(image.At(2, 1), 0xFFFFFFFFu);
    GfxHandle texture = 0;
    EXPECT_TRUE(w.context->LoadTexture(path, texture));
    EXPECT_NE(texture, 0u);
  }
}

// Labels of two textures, interleaved and overlapping at different
// depths: drawn in one call they give the picture of one call each; a
// label without a texture fails the call and leaves the others drawn.
TEST(GLContext, LabelsDrawnTogetherAsOneByOne) {
  Window w(200, 200);
  Scene scene(w);
  IRenderDevice& d = w.Device();
  GfxImage red, blue;
  red.Resize(8, 4, 0xFFFF0000u);
  blue.Resize(8, 4, 0xFF0000FFu);
  const GfxHandle a = d.CreateTexture(red), b = d.CreateTexture(blue);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  const std::vector<GfxLabel> labels = {{a, {-0.3f, 0, 0}, 40, 20, 0},
                                        {b, {-0.2f, 0, 0.5f}, 40, 20, 0},
                                        {a, {-0.1f, 0, 1.0f}, 40, 20, 0},
                                        {b, {0.5f, 0.5f, 0}, 30, 10, 0}};
  auto draw = [&](bool together, bool broken) {
    SetCamera(d, 3);
    EXPECT_TRUE(w.context->D3DAppClearBackBuffer(1));
    std::vector<GfxLabel> list = labels;
    if (broken) list.insert(list.begin() + 1, GfxLabel{9999, {0, 0, 0}, 10, 10, 0});
    if (together) {
      EXPECT_EQ(d.DrawLabels(list), !broken);
    } else {
      for (const GfxLabel& l : list) d.DrawLabel(l.texture, l.point, l.width, l.height, l.lift);
    }
    EXPECT_TRUE(w.context->D3DAppShowBackBuffer(1));
    return w.widget.Device().ReadBack();
  };
  const QImage single = draw(false, false);
  // The nearest label covers the others where they overlap.
  ExpectColour(single, 100 - 13, 100, 255, 0, 0);
  EXPECT_EQ(draw(true, false), single);
  EXPECT_EQ(draw(true, true), single);
}

// Labels over the scene: drawn after the depth-tested ones and over them
// whatever their depth, the nearer of two covering the farther in either
// order of the list.
TEST(GLContext, LabelsOverTheSceneCoverWhatLiesBeforeThem) {
  Window w(200, 200);
  Scene scene(w);
  IRenderDevice& d = w.Device();
  GfxImage red, blue, green;
  red.Resize(8, 4, 0xFFFF0000u);
  blue.Resize(8, 4, 0xFF0000FFu);
  green.Resize(8, 4, 0xFF00FF00u);
  const GfxHandle r = d.CreateTexture(red), b = d.CreateTexture(blue), g = d.CreateTexture(green);
  // Red, depth-tested, nearest; blue and green over the scene behind it,
  // green the farther of the two.
  const GfxLabel near{r, {0, 0, -1.0f}, 40, 20, 0};
  GfxLabel mid{b, {0.1f, 0, 0.5f}, 40, 20, 0}, far{g, {0.2f, 0, 1.0f}, 40, 20, 0};
  mid.overScene = far.overScene = true;
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    SetCamera(d, 3);
    EXPECT_TRUE(w.context->D3DAppClearBackBuffer(1));
    EXPECT_TRUE(d.DrawLabels(reversed ? std::vector<GfxLabel>{far, mid, near} : std::vector<GfxLabel>{near, mid, far}));
    EXPECT_TRUE(w.context->D3DAppShowBackBuffer(1));
    const QImage image = w.widget.Device().ReadBack();
    // At the middle all three overlap: blue, the nearer label over the scene.
    ExpectColour(image, 100, 100, 0, 0, 255);
    // Left of blue only red is drawn; right of the others only green.
    ExpectColour(image, 82, 100, 255, 0, 0);
    ExpectColour(image, 128, 100, 0, 255, 0);
  }
}

}  // namespace
