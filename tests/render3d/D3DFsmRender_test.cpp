// The scene on the recording device: the angle by mode, the frame, both
// mappings, picking, the background and the rebuild after a lost context.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>

#include "platform/core/MediaPath.h"
#include "platform/gfx/RecordingDevice.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/LabelTexture.h"
#include "render3d/TextureLoader.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A Media folder whose bitmaps all decode as one grey 16 x 16 image.
struct Media {
  Media() {
    std::filesystem::create_directories(dir.path / "Media");
    for (const char* name : {"SphereTextureGreen.bmp", "SphereTexturePurple.bmp", "SphereTextureBlue.bmp",
                             "SphereTextureRed.bmp", "ArrowTextureBlue.bmp", "ArrowTexturePurple.bmp",
                             "default.bmp"})
      std::ofstream(dir.path / "Media" / name) << "BM";
    SetMediaDataDir(dir.path.string());
    SetBitmapDecoder([this](const std::string& path, GfxImage& image) {
      ++decoded;
      if (!std::filesystem::exists(path)) return false;
      image.Resize(16, 16, 0xFF808080u);
      return true;
    });
  }
  ~Media() {
    SetBitmapDecoder({});
    SetMediaDataDir("");
  }
  TempDir dir;
  int decoded = 0;
};

struct Fixture {
  explicit Fixture(int32_t w = 640, int32_t h = 480) {
    device.m_nWidth = w;
    device.m_nHeight = h;
    EXPECT_TRUE(context.D3DAppCreateFromHWND(&device));
    scene.AttachContext(&context);
    EXPECT_TRUE(scene.InitView());
  }
  ~Fixture() { scene.DetachContext(); }
  ScriptedUi ui;
  Media media;
  CRecordingDevice device;
  CD3DAppContext context;
  CD3DFsm scene;
};

TEST(SceneRender, AngleByModeIsTheSameForDrawingAndPicking) {
  struct Case {
    float period, amplitude, fixed, speed;
    double t, angle;
  } cases[] = {
      {18000, float(kPi), 0.5f, 0.00008f, 0, 0.5},
      {18000, float(kPi), 0.5f, 0.00008f, 18000 * kPi / 2, 0.5 + kPi},
      {0, 0, 0.5f, 0.00008f, 10000, 0.8},
      {0, 0, 0.25f, 0, 10000, 0.25},
  };
  Fixture f;
  ASSERT_TRUE(f.scene.InsertNode(0, 0, 0, LABEL_NODE, "A", 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    f.scene.m_fWobblePeriod = c.period;
    f.scene.m_fWobbleAmplitude = c.amplitude;
    f.scene.m_fFixedAngle = c.fixed;
    f.scene.m_fRotationSpeed = c.speed;
    EXPECT_NEAR(f.scene.SceneAngle(c.t), c.angle, 1e-5);
    GfxRect extent{1, 2, 3, 4};
    ASSERT_TRUE(f.scene.RenderSceneAt(c.t, extent));
    float m[16];
    ASSERT_TRUE(f.device.GetMatrix(f.scene.m_hRotation, m));
    EXPECT_NEAR(m[0], std::cos(c.angle), 1e-5);
    EXPECT_NEAR(m[2], -std::sin(c.angle), 1e-5);
    // Picking the node's centre at the same time hits it.
    int32_t x, y;
    float depth;
    ASSERT_TRUE(f.scene.WorldToScreenAt(c.t, CVector4(0, 0, 0, 1), x, y, depth));
    EXPECT_EQ(f.scene.PickNodeAt(x, y, c.t), 0);
  }
  // Hours into the session the angle still moves smoothly.
  f.scene.m_fWobblePeriod = 0;
  f.scene.m_fRotationSpeed = 0.00008f;
  const double t = 5 * 3600e3 + 0.25;
  EXPECT_NEAR(f.scene.SceneAngle(t + 20) - f.scene.SceneAngle(t), 20 * double(0.00008f), 1e-9);
}

TEST(SceneRender, MappingsRoundTripWithinAPixelUnderRotationAndZoom) {
  Fixture f(800, 600);
  f.scene.m_fRotationSpeed = 0;
  CVector4 p;
  ASSERT_TRUE(f.scene.ScreenToWorldAt(0, 400, 300, 0, p));
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  int32_t x, y;
  float depth;
  ASSERT_TRUE(f.scene.WorldToScreenAt(0, CVector4(0, 0, 0, 1), x, y, depth));
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  EXPECT_NEAR(depth, 0, 1e-6);

  std::mt19937 random(7);
  std::uniform_real_distribution<float> coord(-2, 2), angle(-3, 3), zoom(-2, 3);
  for (int i = 0; i < 200; ++i) {
    f.scene.m_fFixedAngle = angle(random);
    f.scene.m_fZoom = zoom(random);
    const CVector4 q(coord(random), coord(random), coord(random), 1);
    ASSERT_TRUE(f.scene.WorldToScreenAt(0, q, x, y, depth));
    CVector4 back;
    ASSERT_TRUE(f.scene.ScreenToWorldAt(0, x, y, depth, back));
    int32_t x2, y2;
    float depth2;
    ASSERT_TRUE(f.scene.WorldToScreenAt(0, back, x2, y2, depth2));
    EXPECT_LE(std::abs(x2 - x), 1);
    EXPECT_LE(std::abs(y2 - y), 1);
    EXPECT_NEAR(depth2, depth, 1e-4);
  }
  // The zoom moves the scene away: the origin's depth grows, its pixel stays.
  f.scene.m_fZoom = 0;
  f.scene.m_fFixedAngle = 0;
  const CVector4 side(1, 0, 0, 1);
  int32_t near_x, far_x;
  ASSERT_TRUE(f.scene.WorldToScreenAt(0, side, near_x, y, depth));
  f.scene.m_fZoom = 4;
  ASSERT_TRUE(f.scene.WorldToScreenAt(0, side, far_x, y, depth));
  EXPECT_LT(far_x, near_x);
  EXPECT_GT(far_x, 400);
}

TEST(SceneRender, PicksTakeTheNodeInFrontAndFollowRotationAndZoom) {
  Fixture f;
  ASSERT_TRUE(f.scene.InsertNode(0.1f, 0, 0, LABEL_NODE, "B", 0));
  ASSERT_TRUE(f.scene.InsertNode(0, 0, 0, LABEL_NODE, "A", 0));
  ASSERT_TRUE(f.scene.InsertNode(1.5f, 0.5f, 1, LABEL_NODE, "C", 2));
  f.scene.m_fRotationSpeed = 0.0005f;
  const double t = 1234.5;
  int32_t x, y;
  float depth;
  ASSERT_TRUE(f.scene.WorldToScreenAt(t, CVector4(0.05f, 0, 0, 1), x, y, depth));
  // Halfway between the overlapping A (index 0) and B: the one whose centre
  // the rotation brought nearer.
  float depthA, depthB;
  int32_t ax, ay;
  ASSERT_TRUE(f.scene.WorldToScreenAt(t, CVector4(0, 0, 0, 1), ax, ay, depthA));
  ASSERT_TRUE(f.scene.WorldToScreenAt(t, CVector4(0.1f, 0, 0, 1), ax, ay, depthB));
  ASSERT_NE(depthA, depthB);
  EXPECT_EQ(f.scene.PickNodeAt(x, y, t), depthA < depthB ? 0 : 1);
  EXPECT_EQ(f.scene.PickNodeAt(5, 5, t), -1);
  EXPECT_EQ(f.scene.PickNodeAt(-50, 900, t), -1);

  f.scene.m_fZoom = 2.5f;
  ASSERT_TRUE(f.scene.WorldToScreenAt(t, CVector4(1.5f, 0.5f, 1, 1), x, y, depth));
  EXPECT_EQ(f.scene.PickNodeAt(x, y, t), 2);
  // Ten pixels beside the far node's small disc: nothing.
  EXPECT_EQ(f.scene.PickNodeAt(x + 40, y, t), -1);

  // A transition between two nodes, picked on its middle.
  CD3DFsm& s = f.scene;
  s.m_fZoom = 0;
  auto tr = std::make_unique<CD3DTransition>();
  tr->m_nFrom = 1;
  tr->m_nTo = 2;
  tr->m_nLabelKind = LABEL_TRANSITION;
  tr->m_strLabel = "x";
  s.m_ppTransitions.push_back(std::move(tr));
  ASSERT_TRUE(s.CreateTransitionObject(0));
  ASSERT_TRUE(s.WorldToScreenAt(t, CVector4(0.8f, 0.25f, 0.5f, 1), x, y, depth));
  EXPECT_EQ(s.PickTransitionAt(x, y, t), 0);
  EXPECT_EQ(s.PickTransitionAt(5, 5, t), -1);

  // While an edit holds the lock nothing is picked.
  f.context.Lock();
  EXPECT_EQ(s.PickTransitionAt(x, y, t), -1);
  f.context.Unlock();
  EXPECT_EQ(s.PickTransitionAt(x, y, t), 0);
}

// Two stations on one pixel's ray: the one drawn in front is picked,
// whichever index it has.
TEST(SceneRender, APickTakesTheStationInFront) {
  for (const bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst ? "near one first" : "far one first");
    Fixture f;
    f.scene.m_fRotationSpeed = 0.0005f;
    const double t = 777.0;
    int32_t x, y;
    float depth;
    ASSERT_TRUE(f.scene.WorldToScreenAt(t, CVector4(0, 0, 0, 1), x, y, depth));
    CVector4 on, nearer;
    ASSERT_TRUE(f.scene.ScreenToWorldAt(t, x, y, 0, on));
    ASSERT_TRUE(f.scene.ScreenToWorldAt(t, x, y, -0.001f, nearer));
    const double d[3] = {nearer.x - on.x, nearer.y - on.y, nearer.z - on.z};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    ASSERT_GT(length, 0);
    const float front[3] = {static_cast<float>(on.x + d[0] / length), static_cast<float>(on.y + d[1] / length),
                            static_cast<float>(on.z + d[2] / length)};
    const int32_t frontIndex = nearFirst ? 0 : 1;
    ASSERT_TRUE(f.scene.InsertNode(on.x, on.y, on.z, LABEL_NODE, "B", 0));
    ASSERT_TRUE(f.scene.InsertNode(front[0], front[1], front[2], LABEL_NODE, "F", frontIndex));
    ASSERT_EQ(f.scene.GetNode(frontIndex)->m_strLabel, "F");
    EXPECT_EQ(f.scene.PickNodeAt(x, y, t), frontIndex);
  }
}

TEST(SceneRender, FramesDrawEveryObjectAndNothingDuringAnEdit) {
  Fixture f;
  GfxRect extent{1, 2, 3, 4};
  ASSERT_TRUE(f.scene.RenderSceneAt(0, extent));
  EXPECT_EQ(extent, GfxRect());
  EXPECT_TRUE(f.scene.RenderAt(0));
  EXPECT_EQ(f.device.Count("ExecuteBatch"), 0);

  ASSERT_TRUE(f.scene.InsertNode(0, 0, 0, LABEL_NODE, "A", 0));
  ASSERT_TRUE(f.scene.InsertNode(1, 0, 0, LABEL_NODE, "B", 1));
  auto tr = std::make_unique<CD3DTransition>();
  tr->m_nFrom = 0;
  tr->m_nTo = 1;
  tr->m_nLabelKind = LABEL_TRANSITION;
  f.scene.m_ppTransitions.push_back(std::move(tr));
  ASSERT_TRUE(f.scene.LayoutTransitions(1, -1));
  const int presents = f.device.m_nPresents;
  EXPECT_TRUE(f.scene.RenderAt(100));
  EXPECT_EQ(f.device.Count("ExecuteBatch"), 3);
  EXPECT_EQ(f.device.m_nPresents, presents + 1);
  // Per frame only the rotation and the two node matrices are set.
  const int sets = f.device.Count("SetMatrix");
  EXPECT_TRUE(f.scene.RenderAt(120));
  EXPECT_EQ(f.device.Count("SetMatrix") - sets, 3);
  EXPECT_EQ(f.device.Count("CreateBatch"), 3);

  // Node matrices: the spin about y with the centre in the last row.
  float m[16];
  ASSERT_TRUE(f.device.GetMatrix(f.scene.m_ppNodes[1]->m_hMatrix, m));
  const double spin = 120 * double(f.scene.m_fNodeSpin);
  EXPECT_NEAR(m[0], std::cos(spin), 1e-6);
  EXPECT_NEAR(m[8], std::sin(spin), 1e-6);
  EXPECT_EQ(m[12], 1.0f);

  f.context.Lock();
  EXPECT_TRUE(f.scene.RenderAt(140));
  f.context.Unlock();
  EXPECT_EQ(f.device.Count("ExecuteBatch"), 6);
  EXPECT_TRUE(f.ui.AllAnswersUsed());
}

TEST(SceneRender, BackgroundAndObjectsShareEntriesAndComeBackAfterALostContext) {
  Fixture f;
  ASSERT_TRUE(f.scene.SetBackground("+1background1"));
  EXPECT_NE(f.scene.m_background.m_hTexture, 0u);
  EXPECT_EQ(f.device.m_materials[f.scene.m_background.m_hMaterial].texture, f.scene.m_background.m_hTexture);
  ASSERT_TRUE(f.scene.InsertNode(0, 0, 0, LABEL_NODE, "A", 0));
  ASSERT_TRUE(f.scene.InsertNode(1, 0, 0, LABEL_NODE, "A", 1));
  ASSERT_TRUE(f.scene.InsertNode(2, 0, 0, LABEL_NODE, "B", 2));
  // Two objects with one key share one entry.
  EXPECT_EQ(f.context.m_labelTextures.size(), 3u);
  EXPECT_EQ(f.scene.m_ppNodes[0]->m_texture.m_hTexture, f.scene.m_ppNodes[1]->m_texture.m_hTexture);
  // A state change gives the object another texture.
  f.scene.m_ppNodes[1]->SetState(&f.scene, D3DCHANGE_MARK, true);
  EXPECT_EQ(f.context.m_labelTextures.size(), 4u);
  EXPECT_NE(f.scene.m_ppNodes[0]->m_texture.m_hTexture, f.scene.m_ppNodes[1]->m_texture.m_hTexture);
  const int decoded = f.media.decoded;

  // The GL context went: every entry is painted again from its own path.
  f.context.SetDeviceObjectsLost(true);
  const int textures = f.device.Count("CreateTexture");
  const size_t materials = f.device.m_materials.size();
  EXPECT_TRUE(f.scene.RenderAt(0));
  EXPECT_FALSE(f.context.DeviceObjectsLost());
  EXPECT_EQ(f.device.Count("CreateTexture") - textures, 4);
  EXPECT_EQ(f.device.m_materials.size(), materials);  // the old ones given back
  EXPECT_EQ(f.media.decoded, decoded);  // bitmaps decoded once per path
  for (const auto& n : f.scene.m_ppNodes) {
    const int i = FindLabelTexture(f.context.m_labelTextures, n->m_strLabel, n->m_nState, n->m_nLabelKind);
    ASSERT_GE(i, 0);
    EXPECT_EQ(n->m_texture.m_hTexture, f.context.m_labelTextures[i]->m_pTexture);
    EXPECT_TRUE(f.device.m_textures.count(n->m_texture.m_hTexture));
    EXPECT_TRUE(f.device.m_batches.count(n->m_hExecBuffer));
    EXPECT_EQ(f.device.m_materials[n->m_texture.m_hMaterial].texture, n->m_texture.m_hTexture);
  }
  EXPECT_TRUE(f.device.m_textures.count(f.scene.m_background.m_hTexture));
  EXPECT_EQ(f.device.m_textures.size(), 4u);

  // A missing bitmap: the flash, no background.
  std::filesystem::remove(f.media.dir.path / "Media" / "default.bmp");
  EXPECT_FALSE(f.scene.SetBackground("-3nothing"));
  ASSERT_EQ(f.ui.Flashes().size(), 1u);
  EXPECT_EQ(f.ui.Flashes()[0], "Error: Couldn't find Surface -3nothing");
}

// What a device holds for the scene: batches, materials, matrices.
struct Held {
  size_t batches, materials, matrices;
  bool operator==(const Held&) const = default;
};
Held HeldBy(const CRecordingDevice& device) {
  return {device.m_batches.size(), device.m_materials.size(), device.MatrixCount()};
}

// A node taken out of a scene shown in two windows gives its batch,
// material and matrix back on both devices: the one it is shown in and the
// one parked meanwhile, which takes the scene back without leftovers.
TEST(SceneRender, ARemovedNodeGivesItsHandlesBackOnEveryDevice) {
  Fixture f;
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_TRUE(f.scene.InsertNode(float(i), 0, 0, LABEL_NODE, std::string(1, char('A' + i)), i));
  CRecordingDevice otherDevice;
  CD3DAppContext other;
  ASSERT_TRUE(other.D3DAppCreateFromHWND(&otherDevice));
  ASSERT_TRUE(f.scene.ShowIn(&other));
  ASSERT_TRUE(other.GetEditCount() == 0 && f.scene.m_pContext == &other);
  const Held parked = HeldBy(f.device), shown = HeldBy(otherDevice);
  ASSERT_GE(parked.batches, 3u);
  ASSERT_GE(shown.batches, 3u);

  ASSERT_TRUE(f.scene.RemoveNode(1));
  ASSERT_EQ(f.scene.GetNodeCount(), 2);
  EXPECT_EQ(f.scene.GetNode(1)->m_strLabel, "C");
  EXPECT_EQ(f.scene.GetNode(1)->m_nIndex, 1);
  EXPECT_EQ(HeldBy(otherDevice), (Held{shown.batches - 1, shown.materials - 1, shown.matrices - 1}));
  EXPECT_EQ(HeldBy(f.device), (Held{parked.batches - 1, parked.materials - 1, parked.matrices - 1}));
  EXPECT_EQ(other.GetEditCount(), 0);

  const int made = f.device.Count("CreateBatch");
  ASSERT_TRUE(f.scene.ShowIn(&f.context));
  EXPECT_EQ(f.device.Count("CreateBatch"), made);  // nothing made again
  EXPECT_EQ(HeldBy(f.device), (Held{parked.batches - 1, parked.materials - 1, parked.matrices - 1}));
  EXPECT_FALSE(f.scene.RemoveNode(2));
}

}  // namespace

namespace {

// The widest screen distance from the window's centre a node's disc
// reaches over a whole turn, sampled every degree.
struct Reach {
  double side = 0, rise = 0;
};
Reach ReachOverATurn(CD3DFsm& scene, int32_t width, int32_t height) {
  Reach reach;
  for (int k = 0; k < 360; ++k) {
    scene.m_fFixedAngle = static_cast<float>(k * kPi / 180);
    for (int32_t n = 0; n < scene.GetNodeCount(); ++n) {
      const float* c = scene.GetNode(n)->m_afShape;
      // Points of its sphere (radius 0.3): round the middle and the poles.
      for (int j = 0; j < 10; ++j) {
        const double a = j * kPi / 4;
        const float d[3] = {j < 8 ? 0.3f * static_cast<float>(std::cos(a)) : 0.0f,
                            j < 8 ? 0.0f : (j == 8 ? 0.3f : -0.3f),
                            j < 8 ? 0.3f * static_cast<float>(std::sin(a)) : 0.0f};
        int32_t x = 0, y = 0;
        float depth = 0;
        if (scene.WorldToScreenAt(0, CVector4(c[0] + d[0], c[1] + d[1], c[2] + d[2], 1), x, y, depth)) {
          reach.side = std::max(reach.side, std::fabs(x - width / 2.0));
          reach.rise = std::max(reach.rise, std::fabs(y - height / 2.0));
        }
      }
    }
  }
  return reach;
}

}  // namespace

// The projection fitted to the window: a network that fits keeps the scale
// 2; one too wide for a narrow window is drawn smaller until every station
// stays inside at every angle of the turn, and picking follows.
TEST(SceneRender, TheProjectionFitsTheNetworkIntoTheWindow) {
  struct Case {
    int32_t width, height;
    float reach;  // how far the stations lie from the axis of the turn
    bool fitted;  // drawn smaller than the scale 2
  } cases[] = {
      {640, 480, 1.5f, false},
      {301, 623, 1.5f, true},
      {301, 623, 0.5f, false},
      {640, 240, 2.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width * 10000 + c.height);
    Fixture f(c.width, c.height);
    f.context.m_nWindowWidth = c.width;
    f.context.m_nWindowHeight = c.height;
    ASSERT_TRUE(f.scene.InsertNode(-c.reach, 0.5f, 0, LABEL_NODE, "A", 0));
    ASSERT_TRUE(f.scene.InsertNode(c.reach, -0.5f, 0, LABEL_NODE, "B", 1));
    ASSERT_TRUE(f.scene.InsertNode(0, c.reach, c.reach, LABEL_NODE, "C", 2));
    f.scene.m_fWobblePeriod = 0;
    f.scene.m_fRotationSpeed = 0;
    ASSERT_TRUE(f.scene.FitProjection());
    const float scale = f.scene.m_matProjection.At(0, 0);
    EXPECT_EQ(scale, f.scene.m_matProjection.At(1, 1));
    if (c.fitted) {
      EXPECT_LT(scale, 2.0f);
    } else {
      EXPECT_EQ(scale, 2.0f);
    }
    const Reach reach = ReachOverATurn(f.scene, c.width, c.height);
    // Up and down the stations keep clear of the overlay lines.
    const double band = f.context.OverlayBand();
    EXPECT_GT(band, 0);
    EXPECT_LE(reach.side, c.width / 2.0);
    EXPECT_LE(reach.rise, c.height / 2.0 - band);
    // Fitted tightly: some station comes near an edge or the band.
    if (c.fitted) {
      EXPECT_GT(std::max(reach.side / (c.width / 2.0), reach.rise / (c.height / 2.0 - band)), 0.85);
    }
    // The picture and the picks agree: a node's drawn centre picks it.
    f.scene.m_fFixedAngle = 0;
    int32_t x = 0, y = 0;
    float depth = 0;
    const float* p = f.scene.GetNode(1)->m_afShape;
    ASSERT_TRUE(f.scene.WorldToScreenAt(0, CVector4(p[0], p[1], p[2], 1), x, y, depth));
    EXPECT_EQ(f.scene.PickNodeAt(x, y, 0), 1) << x << "," << y << " scale " << scale;
  }
}

namespace {

// Label text measured as 2/3 of the point size a character, 4/3 of it
// high; nothing drawn.
struct BlockPainter : ILabelTextPainter {
  BlockPainter() { SetLabelTextPainter(this); }
  ~BlockPainter() override { SetLabelTextPainter(nullptr); }
  void Measure(const std::string& text, const LabelFontSpec& font, int32_t& width, int32_t& height) override {
    width = static_cast<int32_t>(text.size()) * font.pointSize * 2 / 3;
    height = font.pointSize * 4 / 3;
  }
  void Draw(GfxImage&, const std::string&, const LabelFontSpec&, int32_t, int32_t, ColorRef) override {}
};

}  // namespace

// The labels of a frame on the recording device: stations in a row joined
// by labelled arrows, one station standing where the first label belongs.
// Every label is recorded with its transition and lies inside the window,
// clear of every station and of the other labels, beside its own arrow; a
// label too wide for the window at the readable size is drawn smaller; a
// frame drawn again records its labels afresh.
TEST(SceneRender, LabelsStandBesideTheirArrowsClearOfStationsAndOfEachOther) {
  BlockPainter painter;
  struct Case {
    int32_t width, height;
    const char* labels[3];
    bool smaller;  // the first label narrower than at the readable size
  } cases[] = {
      {320, 240, {"Det", "Noun", "Adj"}, false},
      {160, 120, {"Det", "Noun", "Adj"}, false},
      {100, 160, {"Determinatives16", "N", "A"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width * 10000 + c.height);
    Fixture f(c.width, c.height);
    f.context.m_nWindowWidth = c.width;
    f.context.m_nWindowHeight = c.height;
    // 0 - 1 - 2 in a row, the middle one on the arrow 0 -> 2.
    for (int32_t n = 0; n < 3; ++n)
      ASSERT_TRUE(f.scene.InsertNode(-1.5f + 1.5f * static_cast<float>(n), 0, 0, LABEL_NODE, "", n));
    const int32_t ends[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
      auto t = std::make_unique<CD3DTransition>();
      t->m_nFrom = ends[k][0];
      t->m_nTo = ends[k][1];
      t->m_nLabel = 3;
      t->m_nLabelKind = LABEL_TRANSITION;
      t->m_strLabel = c.labels[k];
      f.scene.m_ppNodes[static_cast<size_t>(t->m_nFrom)]->m_transitions.push_back(k);
      f.scene.m_ppNodes[static_cast<size_t>(t->m_nTo)]->m_transitions.push_back(k);
      f.scene.m_ppTransitions.push_back(std::move(t));
    }
    ASSERT_TRUE(f.scene.LayoutTransitions(3, -1));
    f.scene.m_fWobblePeriod = 0;
    f.scene.m_fRotationSpeed = 0;
    f.scene.m_fFixedAngle = 0.3f;
    ASSERT_TRUE(f.scene.FitProjection());
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(f.scene.RenderAt(10.0 * frame));
      ASSERT_EQ(f.scene.m_drawnLabels.size(), 3u);
      const auto distance = [](const GfxRect& r, double x, double y) {
        const double dx = std::max({r.left - x, 0.0, x - r.right}), dy = std::max({r.top - y, 0.0, y - r.bottom});
        return std::hypot(dx, dy);
      };
      const auto screen = [&](float x, float y, float z) {
        int32_t sx = 0, sy = 0;
        float depth = 0;
        EXPECT_TRUE(f.scene.WorldToScreenAt(10.0 * frame, CVector4(x, y, z, 1), sx, sy, depth));
        return ScreenPoint{double(sx), double(sy)};
      };
      // Each transition's label once, the farthest first (as drawn).
      std::vector<int32_t> whose;
      for (const CD3DFsm::DrawnLabel& d : f.scene.m_drawnLabels) {
        EXPECT_EQ(d.kind, 1);
        whose.push_back(d.index);
      }
      std::sort(whose.begin(), whose.end());
      EXPECT_EQ(whose, (std::vector<int32_t>{0, 1, 2}));
      for (size_t k = 0; k < 3; ++k) {
        const CD3DFsm::DrawnLabel& d = f.scene.m_drawnLabels[k];
        SCOPED_TRACE(d.index);
        const GfxRect& r = d.rect;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= c.width && r.bottom <= c.height)
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        for (size_t j = 0; j < k; ++j) {
          const GfxRect& o = f.scene.m_drawnLabels[j].rect;
          EXPECT_TRUE(r.left >= o.right || o.left >= r.right || r.top >= o.bottom || o.top >= r.bottom);
        }
        for (int32_t n = 0; n < 3; ++n) {
          const float* p = f.scene.GetNode(n)->m_afShape;
          const ScreenPoint centre = screen(p[0], p[1], p[2]), top = screen(p[0], p[1] + 0.3f, p[2]);
          EXPECT_GE(distance(r, centre.x, centre.y), std::fabs(centre.y - top.y) - 1) << "over station " << n;
        }
        double nearest = 1e9;
        for (const D3DVertex& v : f.scene.GetTransition(d.index)->m_mesh.m_vertices) {
          const ScreenPoint s = screen(v.x, v.y, v.z);
          nearest = std::min(nearest, distance(r, s.x, s.y));
        }
        EXPECT_LE(nearest, r.bottom - r.top + 1) << "away from its arrow";
      }
      const CD3DAppContext::TransitionLabel* readable = f.context.FindTransitionLabel(c.labels[0], 0);
      ASSERT_NE(readable, nullptr);
      int32_t drawn = 0;
      for (const CD3DFsm::DrawnLabel& d : f.scene.m_drawnLabels)
        if (d.index == 0) drawn = d.rect.right - d.rect.left;
      if (c.smaller) {
        EXPECT_GT(readable->width, c.width);
        EXPECT_LT(drawn, readable->width);
      } else {
        EXPECT_EQ(drawn, readable->width);
      }
    }
  }
}

// The labels of a frame drawn at t: kind, index and rectangle.
static std::vector<std::array<int32_t, 6>> DrawnLabelRects(Fixture& f, double t) {
  EXPECT_TRUE(f.scene.RenderAt(t));
  std::vector<std::array<int32_t, 6>> labels;
  for (const CD3DFsm::DrawnLabel& d : f.scene.m_drawnLabels)
    labels.push_back({d.kind, d.index, d.rect.left, d.rect.top, d.rect.right, d.rect.bottom});
  return labels;
}

// Stations named beside their spheres, crowded in a small window: a frame
// drawn again with nothing changed (the spheres only spin) shows the same
// labels; after a station is renamed, moved, or the window resized, the
// labels are those a scene made afresh with that content shows.
TEST(SceneRender, StationLabelsStayWhileNothingChangesAndFollowEachChange) {
  BlockPainter painter;
  struct Content {
    int32_t width = 200, height = 150;
    std::vector<std::string> names = {"Det", "Noun", "Verb", "Adjective", "Prep", "Adverb"};
    std::vector<float> x = {-1.2f, -0.7f, -0.2f, 0.3f, 0.8f, 1.3f};
  };
  const auto show = [](Fixture& f, const Content& c) {
    f.context.m_nWindowWidth = f.device.m_nWidth = c.width;
    f.context.m_nWindowHeight = f.device.m_nHeight = c.height;
    for (size_t n = f.scene.m_ppNodes.size(); n < c.names.size(); ++n) {
      EXPECT_TRUE(f.scene.InsertNode(c.x[n], 0.1f * float(n % 2), 0, LABEL_NODE, c.names[n], int32_t(n)));
    }
    for (size_t n = 0; n < c.names.size(); ++n) {
      CD3DNode& node = *f.scene.m_ppNodes[n];
      node.m_strLabel = c.names[n];
      node.m_afShape[0] = c.x[n];
    }
    f.scene.m_bFacingNodeLabels = true;
    f.scene.m_fWobblePeriod = 0;
    f.scene.m_fRotationSpeed = 0;
    f.scene.m_fFixedAngle = 0.2f;
  };
  const auto drawn = DrawnLabelRects;
  Fixture f(200, 150);
  Content c;
  show(f, c);
  ASSERT_TRUE(f.scene.FitProjection());
  const auto first = drawn(f, 0);
  ASSERT_EQ(first.size(), c.names.size());
  EXPECT_EQ(drawn(f, 400), first) << "spinning only";
  const auto fresh = [&](const Content& now, double t) {
    Fixture g(now.width, now.height);
    show(g, now);
    g.scene.m_matProjection = f.scene.m_matProjection;
    g.scene.m_matView = f.scene.m_matView;
    return drawn(g, t);
  };
  EXPECT_EQ(fresh(c, 400), first);
  Content renamed = c;
  renamed.names[2] = "Determinative";
  Content moved = renamed;
  moved.x[4] = 0.45f;
  Content resized = moved;
  resized.width = 170;
  double t = 400;
  for (const Content* now : {&renamed, &moved, &resized}) {
    SCOPED_TRACE(now == &renamed ? "renamed" : now == &moved ? "moved" : "resized");
    show(f, *now);
    t += 400;
    const auto labels = drawn(f, t);
    EXPECT_EQ(labels, fresh(*now, t));
    EXPECT_NE(labels, first);
  }
}

// Turned a little at a time, the labels may follow what they name for a
// frame or two, always inside the window and apart; drawn again where the
// view stopped, they are those a scene made afresh there shows.
TEST(SceneRender, LabelsFollowingATurnGiveWayToTheirOwnLayoutWhenItStops) {
  BlockPainter painter;
  Fixture f(240, 160);
  const std::vector<std::string> names = {"Det", "Noun", "Verb", "Adjective", "Prep", "Adverb"};
  const auto show = [&](Fixture& g, float angle) {
    for (size_t n = g.scene.m_ppNodes.size(); n < names.size(); ++n)
      EXPECT_TRUE(g.scene.InsertNode(-1.2f + 0.5f * float(n), 0.1f * float(n % 2), 0.2f * float(n % 3), LABEL_NODE,
                                     names[n], int32_t(n)));
    g.scene.m_bFacingNodeLabels = true;
    g.scene.m_fWobblePeriod = 0;
    g.scene.m_fRotationSpeed = 0;
    g.scene.m_fFixedAngle = angle;
  };
  const auto rects = DrawnLabelRects;
  show(f, 0);
  ASSERT_TRUE(f.scene.FitProjection());
  rects(f, 0);
  int followed = 0;
  float angle = 0;
  for (int step = 1; step <= 12; ++step) {
    angle += 0.004f;
    f.scene.m_fFixedAngle = angle;
    const auto labels = rects(f, 0);
    followed += f.scene.LabelsFollowing();
    ASSERT_EQ(labels.size(), names.size());
    for (size_t k = 0; k < labels.size(); ++k) {
      const auto& a = labels[k];
      EXPECT_TRUE(a[2] >= 0 && a[3] >= 0 && a[4] <= 240 && a[5] <= 160) << "outside at step " << step;
      for (size_t j = 0; j < k; ++j) {
        const auto& b = labels[j];
        EXPECT_FALSE(a[2] < b[4] && b[2] < a[4] && a[3] < b[5] && b[3] < a[5]) << "over another at step " << step;
      }
    }
  }
  EXPECT_GT(followed, 0) << "no frame followed a small turn";
  EXPECT_LT(followed, 12) << "no layout of their own while turning";
  // Stopped: the next frame is a layout of its own.
  if (!f.scene.LabelsFollowing()) {
    angle += 0.004f;
    f.scene.m_fFixedAngle = angle;
    rects(f, 0);
  }
  ASSERT_TRUE(f.scene.LabelsFollowing());
  const auto still = rects(f, 0);
  EXPECT_FALSE(f.scene.LabelsFollowing());
  Fixture g(240, 160);
  show(g, angle);
  g.scene.m_matProjection = f.scene.m_matProjection;
  g.scene.m_matView = f.scene.m_matView;
  EXPECT_EQ(still, rects(g, 0));
}
