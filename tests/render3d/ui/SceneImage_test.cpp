// The scene drawn on a real GL widget (xvfb, Mesa): a lit textured node at
// the centre, a far node in the fog colour, a curved pair and a loop over
// the grammar background, and the frame after a re-created context.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QTest>
#include <cmath>
#include <fstream>

#include "platform/core/MediaPath.h"
#include "platform/gfx/ui/GLRenderDevice.h"
#include "render3d/D3DFsm.h"
#include "render3d/LabelTexture.h"
#include "render3d/MessageTime.h"
#include "render3d/ui/GLAppContext.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/render3d/ui/ShownGLWidget.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

void Put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A 24-bit bitmap of one colour (0xRRGGBB).
void WriteBmp(const std::filesystem::path& path, int w, int h, uint32_t rgb) {
  const uint32_t row = (uint32_t(w) * 3 + 3) & ~3u;
  std::string s = "BM";
  Put(s, 54 + row * h, 4);
  Put(s, 0, 4);
  Put(s, 54, 4);
  Put(s, 40, 4);
  Put(s, w, 4);
  Put(s, h, 4);
  Put(s, 1, 2);
  Put(s, 24, 2);
  for (int i = 0; i < 6; ++i) Put(s, 0, 4);
  for (int y = 0; y < h; ++y) {
    std::string r;
    for (int x = 0; x < w; ++x) Put(r, rgb & 0xFFFFFF, 3);
    r.resize(row, '\0');
    s += r;
  }
  std::ofstream(path, std::ios::binary) << s;
}

struct View {
  View() {
    std::filesystem::create_directories(media.path / "Media");
    WriteBmp(media.path / "Media" / "SphereTextureGreen.bmp", 64, 64, 0x00FF00);
    WriteBmp(media.path / "Media" / "ArrowTextureBlue.bmp", 64, 64, 0xFFFFFF);
    WriteBmp(media.path / "Media" / "default.bmp", 16, 16, 0x808080);
    SetMediaDataDir(media.path.string());
    theApp.m_appModes.SetDefaults();
    theApp.m_appModes.m_crGrammarViewBackground = 0x802000;  // blue 0x80, green 0x20
    context = ShowWithContext(widget, 300, 300);
    context->m_bShowFrameRate = context->m_bShowInfo = false;
    scene.m_fRotationSpeed = 0;
    scene.m_fNodeSpin = 0;
    scene.AttachContext(context.get());
    EXPECT_TRUE(scene.InitView());
    EXPECT_TRUE(scene.SetBackground("+1Grammar"));
  }
  ~View() {
    scene.DetachContext();
    SetMediaDataDir("");
  }
  void Fog(bool on) {
    D3DAppRenderState s = context->RenderState();
    s.bFogEnabled = on;
    s.bSpecular = 0;
    EXPECT_TRUE(context->ChangeRenderState(&s));
  }
  QImage Frame() {
    SetMessageTime(0);
    context->m_bFullUpdate = true;
    EXPECT_TRUE(scene.Render());
    return widget.Device().ReadBack();
  }
  QRgb At(const QImage& image, int32_t x, int32_t y) { return image.pixel(x, y); }
  // The pixel of a scene point.
  QRgb AtPoint(const QImage& image, float x, float y, float z) {
    int32_t sx, sy;
    float depth;
    EXPECT_TRUE(scene.WorldToScreenAt(0, CVector4(x, y, z, 1), sx, sy, depth));
    return image.pixel(std::clamp(sx, 0, 299), std::clamp(sy, 0, 299));
  }
  QApplication& app = TestApplication(false);
  ScriptedUi ui;
  TempDir media;
  CGLViewWidget widget;
  std::unique_ptr<CD3DAppContext> context;
  CD3DFsm scene;
};

bool IsBackground(QRgb p) { return qRed(p) < 12 && std::abs(qGreen(p) - 0x20) < 12 && std::abs(qBlue(p) - 0x80) < 12; }

// Two nodes apart on x and an arrow of class 3 from the first to the
// second, painted with `label`.
void TwoNodesAndAnArrow(View& v, const std::string& label) {
  ASSERT_TRUE(v.scene.InsertNode(-1.5f, 0, 0, LABEL_NODE, "", 0));
  ASSERT_TRUE(v.scene.InsertNode(1.5f, 0, 0, LABEL_NODE, "", 1));
  auto t = std::make_unique<CD3DTransition>();
  t->m_nFrom = 0;
  t->m_nTo = 1;
  t->m_nLabel = 3;
  t->m_nLabelKind = LABEL_TRANSITION;
  t->m_strLabel = label;
  v.scene.m_ppTransitions.push_back(std::move(t));
  v.scene.m_ppNodes[0]->m_transitions.push_back(0);
  v.scene.m_ppNodes[1]->m_transitions.push_back(0);
  ASSERT_TRUE(v.scene.LayoutTransitions(1, -1));
}

TEST(SceneImage, LitNodeIsADiscOfItsColourAndAFarNodeTakesTheFog) {
  View v;
  v.Fog(false);
  ASSERT_TRUE(v.scene.InsertNode(0, 0, 0, LABEL_NODE, "", 0));
  QImage image = v.Frame();
  const QRgb centre = v.At(image, 150, 150);
  EXPECT_GT(qGreen(centre), 150);
  EXPECT_LT(qRed(centre), 100);
  EXPECT_LT(qBlue(centre), 100);
  // The disc: 0.3 x 2 / 7 x 150 = 12.9 pixels.
  for (auto [dx, dy] : {std::pair{9, 0}, {-9, 0}, {0, 9}, {0, -9}})
    EXPECT_GT(qGreen(v.At(image, 150 + dx, 150 + dy)), qRed(v.At(image, 150 + dx, 150 + dy)) + 40);
  for (auto [dx, dy] : {std::pair{16, 0}, {-16, 0}, {0, 16}, {0, -16}, {120, 120}})
    EXPECT_TRUE(IsBackground(v.At(image, 150 + dx, 150 + dy))) << dx << "," << dy;

  // Far behind the fog's end the node is the fog colour (0x400040).
  v.Fog(true);
  ASSERT_TRUE(v.scene.SetNodePosition(0, 0, 8, 0));
  image = v.Frame();
  const QRgb far = v.At(image, 150, 150);
  EXPECT_NEAR(qRed(far), 0x40, 8);
  EXPECT_NEAR(qGreen(far), 0, 8);
  EXPECT_NEAR(qBlue(far), 0x40, 8);
}

TEST(SceneImage, CurvedPairAndLoopShowOverTheBackground) {
  View v;
  v.Fog(false);
  ASSERT_TRUE(v.scene.InsertNode(-1, 0, 0, LABEL_NODE, "", 0));
  ASSERT_TRUE(v.scene.InsertNode(1, 0, 0, LABEL_NODE, "", 1));
  for (auto [from, to] : {std::pair{0, 1}, {1, 0}, {0, 0}}) {
    auto t = std::make_unique<CD3DTransition>();
    t->m_nFrom = from;
    t->m_nTo = to;
    t->m_nLabel = 4;
    t->m_nLabelKind = LABEL_TRANSITION;
    t->m_strLabel = "c";
    const int index = v.scene.GetTransitionCount();
    v.scene.m_ppTransitions.push_back(std::move(t));
    v.scene.m_ppNodes[from]->m_transitions.push_back(index);
    if (to != from) v.scene.m_ppNodes[to]->m_transitions.push_back(index);
  }
  ASSERT_TRUE(v.scene.LayoutTransitions(3, -1));
  const QImage image = v.Frame();
  // Each arrow's point farthest from its nodes' line is drawn in the arrow.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CD3DTransition& t = *v.scene.m_ppTransitions[i];
    ASSERT_FALSE(t.m_mesh.m_vertices.empty());
    D3DVertex best;
    float reach = -1;
    for (const D3DVertex& p : t.m_mesh.m_vertices) {
      const float d = std::hypot(p.y, p.z) + (i == 2 ? std::fabs(p.x + 1) : 0.0f);
      if (d > reach) {
        reach = d;
        best = p;
      }
    }
    EXPECT_GT(reach, 0.2f);
    // A little back towards the line, inside the tube.
    const float k = (reach - 0.06f) / reach;
    const float cx = i == 2 ? -1.0f : best.x;
    const QRgb p = v.AtPoint(image, cx + (best.x - cx) * k, best.y * k, best.z * k);
    EXPECT_FALSE(IsBackground(p)) << std::hex << p;
  }
  // The two curved arrows bend to opposite sides.
  const auto& a = v.scene.m_ppTransitions[0]->m_mesh.m_vertices;
  const auto& b = v.scene.m_ppTransitions[1]->m_mesh.m_vertices;
  auto side = [](const std::vector<D3DVertex>& m) {
    double s = 0;
    for (const D3DVertex& p : m) s += p.y + p.z;
    return s;
  };
  EXPECT_LT(side(a) * side(b), 0);
}

TEST(SceneImage, FrameInAnotherWindowDrawsTheSameScene) {
  View v;
  v.Fog(false);
  ASSERT_TRUE(v.scene.InsertNode(0, 0, 0, LABEL_NODE, "", 0));
  const QImage before = v.Frame();
  // The widget moves into another window and draws the same scene there.
  QWidget other;
  other.resize(320, 320);
  v.widget.setParent(&other);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.widget.isValid(); }, 10000));
  const QImage after = v.Frame();
  EXPECT_TRUE(v.ui.AllAnswersUsed());
  EXPECT_EQ(qGreen(after.pixel(150, 150)), qGreen(before.pixel(150, 150)));
  EXPECT_TRUE(IsBackground(after.pixel(20, 20)));
  v.widget.setParent(nullptr);
}

TEST(SceneImage, SmallNodesTakeFewerTrianglesSharedByEveryNodeAndPickAsDrawn) {
  View v;
  v.Fog(false);
  ASSERT_TRUE(v.scene.InsertNode(0, 0, 0, LABEL_NODE, "", 0));
  const size_t geometries = v.widget.Device().GeometryCount();
  // More nodes share the sphere's geometry: nothing more is uploaded.
  ASSERT_TRUE(v.scene.InsertNode(0, 0, 40, LABEL_NODE, "", 1));
  ASSERT_TRUE(v.scene.InsertNode(0, 0, 40, LABEL_NODE, "", 2));
  EXPECT_EQ(v.widget.Device().GeometryCount(), geometries);
  auto trianglesAt = [&](float z) {
    EXPECT_TRUE(v.scene.SetNodePosition(0, 0, z, 0));
    const uint64_t before = v.widget.Device().TriangleCount();
    v.Frame();
    return v.widget.Device().TriangleCount() - before;
  };
  const uint64_t far = trianglesAt(20), mid = trianglesAt(-4.5f), near = trianglesAt(-5.9f);
  EXPECT_LT(far, mid);
  EXPECT_LT(mid, near);
  // Filling the view: the full sphere (and two far nodes).
  EXPECT_GE(near, 416u);
  // Every pixel drawn of the node picks it, at a small size and a mid one.
  for (float z : {6.0f, 0.0f}) {
    SCOPED_TRACE(z);
    ASSERT_TRUE(v.scene.SetNodePosition(0, 0, z, 0));
    const QImage image = v.Frame();
    int drawn = 0, missed = 0;
    for (int y = 100; y < 200; ++y)
      for (int x = 100; x < 200; ++x)
        if (!IsBackground(image.pixel(x, y))) {
          ++drawn;
          missed += v.scene.PickNodeAt(x, y, 0) != 0;
        }
    EXPECT_GT(drawn, 50);
    EXPECT_EQ(missed, 0);
  }
}

TEST(SceneImage, TransitionLabelsReadInASmallView) {
  View v;
  v.Fog(false);
  v.widget.resize(400, 300);
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.widget.Device().ReadBack().size() == QSize(400, 300); }, 10000));
  ASSERT_NO_FATAL_FAILURE(TwoNodesAndAnArrow(v, "Class3"));
  const QImage image = v.Frame();
  image.save("/tmp/sintarix_transition_label.png");
  // The label's letters in the label text colour, outlined: as tall as
  // readable text, on the class transitions' colour.
  const ColorRef text = theApp.m_appModes.m_crLabelText;
  auto isText = [&](QRgb p) {
    return std::abs(qRed(p) - int(text & 0xFF)) < 40 && std::abs(qGreen(p) - int((text >> 8) & 0xFF)) < 40 &&
           std::abs(qBlue(p) - int((text >> 16) & 0xFF)) < 40;
  };
  int top = 300, bottom = -1, left = 400, right = -1, count = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      if (isText(image.pixel(x, y))) {
        ++count;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(count, 40);
  EXPECT_GE(bottom - top + 1, 9);
  EXPECT_GE(right - left + 1, 30);
  // Beside the arrow's middle, the middle of the view.
  EXPECT_LT(std::abs((left + right) / 2 - 200), 30);
  EXPECT_LT(std::abs((top + bottom) / 2 - 150), 30);
  const ColorRef fill = theApp.m_appModes.m_crClassTransition;
  int filled = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const QRgb p = image.pixel(x, y);
      filled += std::abs(qRed(p) - int(fill & 0xFF)) < 12 && std::abs(qGreen(p) - int((fill >> 8) & 0xFF)) < 12 &&
                std::abs(qBlue(p) - int((fill >> 16) & 0xFF)) < 12;
    }
  EXPECT_GT(filled, count / 2);
}

// Two transitions between the same two nodes: seen from every side, each
// label shows whole, none drawn over the other.
TEST(SceneImage, LabelsOfTwoTransitionsBetweenTheSameNodesBothRead) {
  View v;
  v.Fog(false);
  ASSERT_TRUE(v.scene.InsertNode(-1.2f, 0, 0, LABEL_NODE, "", 0));
  ASSERT_TRUE(v.scene.InsertNode(1.2f, 0, 0, LABEL_NODE, "", 1));
  const char* names[] = {"Noun", "Verb"};
  for (int i = 0; i < 2; ++i) {
    auto t = std::make_unique<CD3DTransition>();
    t->m_nFrom = i;
    t->m_nTo = 1 - i;
    t->m_nLabel = 3 + i;
    t->m_nLabelKind = LABEL_TRANSITION;
    t->m_strLabel = names[i];
    v.scene.m_ppTransitions.push_back(std::move(t));
    v.scene.m_ppNodes[0]->m_transitions.push_back(i);
    v.scene.m_ppNodes[1]->m_transitions.push_back(i);
  }
  ASSERT_TRUE(v.scene.LayoutTransitions(2, -1));
  // The pixels of the labels' fill.
  const ColorRef fill = theApp.m_appModes.m_crClassTransition;
  auto labelled = [&] {
    const QImage image = v.Frame();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        n += std::abs(qRed(p) - int(fill & 0xFF)) < 8 && std::abs(qGreen(p) - int((fill >> 8) & 0xFF)) < 8 &&
             std::abs(qBlue(p) - int((fill >> 16) & 0xFF)) < 8;
      }
    return n;
  };
  for (float angle : {0.0f, 0.8f, 1.6f, 2.4f, 3.2f}) {
    SCOPED_TRACE(angle);
    v.scene.m_fFixedAngle = angle;
    const int both = labelled();
    if (angle == 0.0f) v.widget.Device().ReadBack().save("/tmp/sintarix_parallel_labels.png");
    int alone[2] = {};
    for (int i = 0; i < 2; ++i) {
      v.scene.m_ppTransitions[static_cast<size_t>(1 - i)]->m_strLabel.clear();
      alone[i] = labelled();
      v.scene.m_ppTransitions[static_cast<size_t>(1 - i)]->m_strLabel = names[1 - i];
    }
    EXPECT_GT(alone[0], 50);
    EXPECT_GT(alone[1], 50);
    EXPECT_GE(both, (alone[0] + alone[1]) * 9 / 10);
  }
}

TEST(SceneImage, LabelsOfOneBitmapShareADeviceTextureAndDrawAsTheirOwn) {
  View v;
  v.Fog(false);
  const float places[][3] = {{-1.2f, 0.6f, 0}, {-0.6f, 0.6f, 0}, {0, 0.6f, 0}, {0.6f, 0.6f, 0}, {1.2f, 0.6f, 0},
                             {0, -0.6f, -3.5f}};
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(v.scene.InsertNode(places[i][0], places[i][1], places[i][2], LABEL_NODE,
                                   std::string(1, char('A' + i)) + "word", i));
  CGLRenderDevice& device = v.widget.Device();
  EXPECT_EQ(device.AtlasCount(), 1u);
  const QImage shared = v.Frame();
  shared.save("/tmp/sintarix_shared_labels.png");
  // Each node with a texture of its own, painted the same way.
  for (auto& node : v.scene.m_ppNodes) {
    const int i = FindLabelTexture(v.context->m_labelTextures, node->m_strLabel, node->m_nState, node->m_nLabelKind);
    ASSERT_GE(i, 0);
    GfxImage image;
    ASSERT_TRUE(v.context->LoadLabelBitmap(v.context->m_labelTextures[static_cast<size_t>(i)]->m_strPath, image));
    PaintLabelImage(image, CurrentAppModes(), node->m_strLabel, node->m_nState, node->m_nLabelKind);
    const GfxHandle own = device.CreateTexture(image);
    ASSERT_NE(own, 0u);
    ASSERT_TRUE(CreateObjectMaterial(&device, own, node->m_texture.m_hMaterial));
    ASSERT_TRUE(node->BuildExecuteBuffer(&v.scene, 0, 0, 0));
  }
  const QImage own = v.Frame();
  // The same picture: at most the filter's last bit apart.
  int lettered = 0, most = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x) {
      const QRgb p = own.pixel(x, y), q = shared.pixel(x, y);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q))});
      lettered += !IsBackground(p) && qGreen(p) < 100;
    }
  EXPECT_GT(lettered, 20);  // the labels are there
  EXPECT_LE(most, 2);
}

TEST(SceneImage, CoarserArrowsAreUploadedWhenFirstDrawn) {
  View v;
  v.Fog(false);
  ASSERT_NO_FATAL_FAILURE(TwoNodesAndAnArrow(v, ""));
  CGLRenderDevice& device = v.widget.Device();
  v.Frame();
  const size_t near = device.GeometryCount();
  // Far off: a coarser arrow, made and uploaded now, drawn with fewer
  // triangles than the full one.
  v.scene.m_fZoom = 40;
  const uint64_t before = device.TriangleCount();
  v.Frame();
  EXPECT_GT(device.GeometryCount(), near);
  const size_t arrow = static_cast<size_t>(v.scene.m_ppTransitions[0]->m_mesh.GetTriangleCount());
  const size_t sphere = static_cast<size_t>(SphereDetailLevels().front().mesh->GetTriangleCount());
  EXPECT_LT(device.TriangleCount() - before, 2 * sphere + arrow);
  // Picking still takes the full arrow where it is drawn.
  v.scene.m_fZoom = 0;
  v.Frame();
  EXPECT_EQ(v.scene.PickTransitionAt(150, 150, 0), 0);
}

// Labels over the network, and nodes close together: at every point of
// every label the pick gives what the picture shows there: the label seen
// (the one whose pixel, drawn alone, the picture has) names its own node
// or transition; where no label is seen, the object drawn there.
TEST(SceneImage, PicksGiveTheLabelOrObjectThePictureShows) {
  View v;
  v.Fog(false);
  CD3DFsm& s = v.scene;
  s.m_bFacingNodeLabels = true;
  ASSERT_NO_FATAL_FAILURE(TwoNodesAndAnArrow(v, "Gamma"));  // nodes 0 and 1 unlabelled
  const float* c = s.m_ppTransitions[0]->m_afBoundCentre;
  struct Place {
    float x, y, z;
    int32_t kind;
    const char* label;
  };
  const Place places[] = {
      {c[0] + 0.15f, c[1] + 0.05f, c[2] + 0.3f, LABEL_PROC, "Kappa"},  // 2: by the transition's label
      {-1.5f, 1.2f, 0, LABEL_PROC, "Alpha"},                            // 3: by Beta
      {-1.2f, 1.3f, 1.0f, LABEL_TERM, "Beta"},                          // 4
      {1.2f, 1.2f, -1.5f, LABEL_NODE, ""},                              // 5: a sphere before Delta
      {1.3f, 1.25f, 1.0f, LABEL_TERM, "Delta"},                         // 6
  };
  for (const Place& p : places) ASSERT_TRUE(s.InsertNode(p.x, p.y, p.z, p.kind, p.label, s.GetNodeCount()));
  const QImage frame = v.Frame();
  ASSERT_EQ(s.m_drawnLabels.size(), 5u);
  // Each label drawn alone, by the device that drew the frame.
  CGLRenderDevice& device = v.widget.Device();
  const std::vector<GfxLabel> labels = s.FrameLabels();
  const std::vector<CD3DFsm::DrawnLabel> drawn = s.m_drawnLabels;
  auto owner = [&](const CD3DFsm::DrawnLabel& d) -> const CD3DObject& {
    return d.kind == 0 ? static_cast<const CD3DObject&>(*s.GetNode(d.index))
                       : static_cast<const CD3DObject&>(*s.GetTransition(d.index));
  };
  std::vector<QImage> alone;
  for (const CD3DFsm::DrawnLabel& d : drawn) {
    const CD3DObject& o = owner(d);
    const auto* quad =
        v.context->FindTransitionLabel(o.m_strLabel, d.kind == 0 ? FacingNodeLabelFlags(o.m_nLabelKind) : o.m_nState);
    ASSERT_NE(quad, nullptr);
    std::vector<GfxLabel> one;
    for (const GfxLabel& l : labels)
      if (l.texture == quad->texture) one.push_back(l);
    ASSERT_EQ(one.size(), 1u) << o.m_strLabel;
    ASSERT_TRUE(device.Clear({}, true, true));
    ASSERT_TRUE(device.DrawLabels(one));
    alone.push_back(device.ReadBack());
  }
  ASSERT_TRUE(device.Clear({}, true, true));
  const QImage background = device.ReadBack();
  int seen[5] = {};
  for (size_t k = 0; k < drawn.size(); ++k)
    for (int y = drawn[k].rect.top; y < drawn[k].rect.bottom; ++y)
      for (int x = drawn[k].rect.left; x < drawn[k].rect.right; ++x) {
        // The label seen at the point: the one alone whose pixel the
        // picture has, unlike every other label there.
        int shown = -1;
        bool clear = true;
        for (size_t j = 0; j < drawn.size(); ++j) {
          const GfxRect& r = drawn[j].rect;
          if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
          const bool same = alone[j].pixel(x, y) == frame.pixel(x, y) && alone[j].pixel(x, y) != background.pixel(x, y);
          if (same && shown < 0)
            shown = static_cast<int>(j);
          else if (same)
            clear = false;
        }
        // Not at a sphere's edge, where the pick of its full mesh reaches
        // a pixel past the coarser sphere drawn.
        const int32_t mesh = s.PickNodeMeshAt(x, y, 0);
        for (const auto& [dx, dy] : {std::pair{-2, -2}, {2, -2}, {-2, 2}, {2, 2}})
          clear = clear && s.PickNodeMeshAt(x + dx, y + dy, 0) == mesh;
        if (!clear) continue;
        SCOPED_TRACE(testing::Message() << x << "," << y);
        if (shown >= 0) {
          const CD3DFsm::DrawnLabel& d = drawn[static_cast<size_t>(shown)];
          ASSERT_EQ(s.PickNodeAt(x, y, 0), d.kind == 0 ? d.index : -1) << owner(d).m_strLabel << " is seen";
          if (d.kind == 1) {
            ASSERT_EQ(s.PickTransitionAt(x, y, 0), d.index) << "Gamma is seen";
          }
          ++seen[shown];
        } else if (mesh >= 0) {
          // No label seen: the sphere before it.
          ASSERT_EQ(s.PickNodeAt(x, y, 0), mesh);
        }
      }
  for (size_t k = 0; k < drawn.size(); ++k) EXPECT_GT(seen[k], 20) << owner(drawn[k]).m_strLabel;
}

}  // namespace

// Nodes with straight arrows, a curved pair and loops, seen from several
// turns, each frame drawn three ways: batch by batch with every triangle
// handed to the renderer, batch by batch without those facing away, and
// batches of one texture drawn together.
TEST(SceneImage, FacesTurnedAwayAreLeftOutAndBatchesDrawnTogetherWithoutChangingThePicture) {
  View v;
  v.Fog(false);
  const float places[][3] = {{-1.5f, 0.4f, 0}, {1.2f, -0.3f, 0.5f}, {0.2f, 1.0f, -1.5f}, {0.3f, -1.1f, 1.8f}};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(v.scene.InsertNode(places[i][0], places[i][1], places[i][2], LABEL_NODE, "N" + std::to_string(i), i));
  const std::pair<int, int> ends[] = {{0, 1}, {1, 0}, {1, 2}, {2, 3}, {3, 0}, {2, 2}, {0, 0}, {3, 1}};
  for (auto [from, to] : ends) {
    auto t = std::make_unique<CD3DTransition>();
    t->m_nFrom = from;
    t->m_nTo = to;
    t->m_nLabel = from - 1;
    t->m_nLabelKind = LABEL_TRANSITION;
    t->m_strLabel = from == 1 ? "" : "x" + std::to_string(from);
    const int index = v.scene.GetTransitionCount();
    v.scene.m_ppTransitions.push_back(std::move(t));
    v.scene.m_ppNodes[from]->m_transitions.push_back(index);
    if (to != from) v.scene.m_ppNodes[to]->m_transitions.push_back(index);
  }
  ASSERT_TRUE(v.scene.LayoutTransitions(v.scene.GetTransitionCount(), -1));
  CGLRenderDevice& device = v.widget.Device();
  for (float angle : {0.0f, 0.7f, 2.0f, 3.9f}) {
    SCOPED_TRACE(angle);
    v.scene.m_fFixedAngle = angle;
    v.scene.m_fNodeSpin = 0.0005f * angle;
    device.SetMerge(false);
    device.SetFrontTest(false);
    const uint64_t all = device.SentTriangleCount();
    const QImage every = v.Frame();
    const uint64_t sentAll = device.SentTriangleCount() - all;
    device.SetFrontTest(true);
    const uint64_t drawn = device.TriangleCount(), front = device.SentTriangleCount();
    const QImage facing = v.Frame();
    const uint64_t sentFront = device.SentTriangleCount() - front;
    EXPECT_EQ(device.TriangleCount() - drawn, sentAll);
    EXPECT_LT(sentFront, sentAll * 3 / 5);
    int differing = 0;
    for (int y = 0; y < every.height(); ++y)
      for (int x = 0; x < every.width(); ++x) differing += every.pixel(x, y) != facing.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // Together: the vertices are moved to view space before the renderer
    // has them, so a pixel on an edge may go the other way.
    device.SetMerge(true);
    const uint64_t merged = device.SentTriangleCount();
    const QImage together = v.Frame();
    EXPECT_EQ(device.SentTriangleCount() - merged, sentFront);
    int apart = 0;
    for (int y = 0; y < every.height(); ++y)
      for (int x = 0; x < every.width(); ++x) {
        const QRgb p = every.pixel(x, y), q = together.pixel(x, y);
        apart += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                           std::abs(qBlue(p) - qBlue(q))}) > 3;
      }
    EXPECT_LE(apart, 3);
  }
}

// Batches of two textures handed over nearest first: a large near square
// of the first texture, a small square of the second to its right, and
// behind that a square of the first texture.  The hidden square adds no
// shaded fragment: it is not drawn with its group's near square before
// the square in front of it.
TEST(SceneImage, BatchesDrawnTogetherStillDrawNearestFirst) {
  View v;
  v.Fog(false);
  CGLRenderDevice& device = v.widget.Device();
  auto texture = [&](uint32_t colour) {
    GfxImage image;
    image.Resize(4, 4, colour);
    return device.CreateTexture(image);
  };
  auto material = [&](GfxHandle t) {
    GfxMaterial m;
    m.diffuse = m.ambient = {1, 1, 1, 1};
    m.texture = t;
    return device.CreateMaterial(m);
  };
  const GfxHandle first = material(texture(0xFFFF0000u)), second = material(texture(0xFF0000FFu));
  // A square of cells x cells, facing the viewer (either winding: the one
  // facing away is left out).
  auto square = [&](float x0, float y0, float size, float z, int cells, GfxHandle m) {
    GfxBatch b;
    for (int j = 0; j <= cells; ++j)
      for (int i = 0; i <= cells; ++i)
        b.vertices.push_back({x0 + size * i / cells, y0 + size * j / cells, z, 0, 0, -1, float(i) / cells,
                              float(j) / cells});
    for (int j = 0; j < cells; ++j)
      for (int i = 0; i < cells; ++i) {
        const auto at = [&](int a, int c) { return static_cast<uint16_t>(c * (cells + 1) + a); };
        b.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), 0});
        b.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1), 0});
        b.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j), 0});
        b.triangles.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), 0});
      }
    b.material = m;
    return device.CreateBatch(b);
  };
  // More triangles in the near square than a group gathers before drawing.
  const GfxHandle nearSquare = square(-2.5f, -1.0f, 2.0f, -1.0f, 80, first);
  const GfxHandle front = square(0.6f, -0.5f, 1.0f, 0.0f, 2, second);
  const GfxHandle hidden = square(0.7f, -0.4f, 0.8f, 0.5f, 2, first);
  ASSERT_NE(nearSquare, 0u);
  ASSERT_NE(front, 0u);
  ASSERT_NE(hidden, 0u);
  auto shaded = [&](const std::vector<GfxHandle>& batches) {
    EXPECT_TRUE(v.context->D3DAppClearBackBuffer(1));
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    GLuint query = 0;
    gl->glGenQueries(1, &query);
    gl->glBeginQuery(GL_SAMPLES_PASSED, query);
    EXPECT_TRUE(device.ExecuteBatches(batches, nullptr));
    gl->glEndQuery(GL_SAMPLES_PASSED);
    GLuint passed = 0;
    gl->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
    gl->glDeleteQueries(1, &query);
    return passed;
  };
  const GLuint without = shaded({nearSquare, front});
  const QImage picture = device.ReadBack();
  const GLuint with = shaded({nearSquare, front, hidden});
  EXPECT_GT(without, 1000u);
  EXPECT_EQ(with, without);
  // Both squares are seen, and the hidden one is not.
  int red = 0, blue = 0, changed = 0;
  const QImage after = device.ReadBack();
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      red += qRed(after.pixel(x, y)) > 100 && qBlue(after.pixel(x, y)) < 60;
      blue += qBlue(after.pixel(x, y)) > 180 && qGreen(after.pixel(x, y)) < 16;
      changed += after.pixel(x, y) != picture.pixel(x, y);
    }
  EXPECT_EQ(changed, 0);
  EXPECT_GT(red, 1000);
  EXPECT_GT(blue, 100);
  for (GfxHandle b : {nearSquare, front, hidden}) device.ReleaseBatch(b);
}
