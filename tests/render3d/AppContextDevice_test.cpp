// The context over the recording device: creation, viewport, rebuild steps,
// failures, render state, rectangles, presentation, overlays, statistics.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/RecordingDevice.h"
#include "platform/gfx/ResultCodes.h"
#include "render3d/D3DAppContext.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Puts a clock the test moves by hand in place of the frame clock. The installed function captures
// this, so the object has to stay where it is while installed, and the destructor puts an empty
// function back so that no later call reaches a dead object.
struct FakeClock {
  FakeClock() { SetFrameClock([this] { return now; }); }
  ~FakeClock() { SetFrameClock({}); }
  // Counted in milliseconds: the statistics test adds 2000 for 100 frames and expects 50 frames
  // per second.
  int64_t now = 1000;
};

// A context already created over a recording device of the given window size. The order of the
// members matters: the scripted UI and the clock exist before the context is created and are
// destroyed after it, and the device outlives the context that was given its address.
struct Created {
  explicit Created(int32_t w = 640, int32_t h = 480) {
    device.m_nWidth = w;
    device.m_nHeight = h;
    // EXPECT rather than ASSERT, since the fatal gtest macros return from the function and cannot
    // be used in a constructor. A failed creation is recorded and the test body still runs.
    EXPECT_TRUE(context.D3DAppCreateFromHWND(&device));
  }
  ScriptedUi ui;
  FakeClock clock;
  CRecordingDevice device;
  CD3DAppContext context;
};

// The back buffer follows the window but is at least 50 in both directions, each side being raised
// by itself: 30 x 20 gives 50 x 50, and 49 x 800 gives 50 x 800.
TEST(AppContextDevice, ViewportAndBackBufferForSmallAndWideWindows) {
  struct Case {
    int32_t w, h, backW, backH;
  } cases[] = {{30, 20, 50, 50}, {1200, 300, 1200, 300}, {49, 800, 50, 800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    Created k(c.w, c.h);
    EXPECT_TRUE(k.context.bRenderingIsOK());
    EXPECT_EQ(k.context.m_nBackBufferWidth, c.backW);
    EXPECT_EQ(k.context.m_nBackBufferHeight, c.backH);
    const D3DViewportDesc& v = k.context.m_viewportDesc;
    // Both scales are half the back buffer's height, so a unit is as many pixels across as down.
    // For 1200 x 300 both are 150, dvMaxY is 1 and dvMaxX is 1200 / 300 = 4.
    EXPECT_FLOAT_EQ(v.dvScaleX, c.backH / 2.0f);
    EXPECT_FLOAT_EQ(v.dvScaleY, c.backH / 2.0f);
    EXPECT_FLOAT_EQ(v.dvMaxX, float(c.backW) / float(c.backH));
    EXPECT_FLOAT_EQ(v.dvMaxY, 1.0f);
    EXPECT_EQ(k.context.m_nNumDrivers, 1);
    EXPECT_EQ(k.context.m_ThisDriver.name, "Recording device");
    EXPECT_FALSE(k.context.m_ThisDriver.bIsHardware);
    EXPECT_EQ(k.context.m_nNumTextureFormats, 1);
    EXPECT_EQ(k.context.m_ThisTextureFormat.RedBPP, 8);
    EXPECT_FALSE(k.context.m_ThisTextureFormat.bPalettized);
    EXPECT_TRUE(k.ui.AllAnswersUsed());
  }
}

// Fails one device call per case and checks that the same text reaches the message box and the
// last error, and that the context is left without a device.
TEST(AppContextDevice, CreationFailuresAreShownAndLeaveNoDevice) {
  struct Case {
    const char* failing;
    std::string text;
  } cases[] = {
      {"CreateBuffers", "CreateSurface for window back buffer failed.\nGeneric failure.\r\n"},
      {"Clear", "Clearing the front buffer failed.\nGeneric failure.\r\n"},
      {"ApplyRenderState", "Execute failed in SetRenderState.\nGeneric failure.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    ScriptedUi ui;
    ui.Answer("y");  // "D3DAppCreateFromHWND() failed: Probably out of Memory!"
    ui.ExpectBox(c.text);
    CRecordingDevice device;
    // The device fails the call named here with its preset code, whose text, "Generic failure.",
    // ends the three expected messages.
    device.m_failing.insert(c.failing);
    CD3DAppContext context;
    EXPECT_FALSE(context.D3DAppCreateFromHWND(&device));
    EXPECT_FALSE(context.bRenderingIsOK());
    EXPECT_EQ(context.Device(), nullptr);
    EXPECT_EQ(context.GetLastErrorText(), c.text);
    // ASSERT, because the next line reads the first question and must not run on an empty list.
    ASSERT_FALSE(ui.Questions().empty());
    EXPECT_EQ(ui.Questions()[0], "D3DAppCreateFromHWND() failed: Probably out of Memory!");
    EXPECT_TRUE(ui.AllAnswersUsed());
  }
}

TEST(AppContextDevice, DesktopDepthWithoutDriver) {
  ScriptedUi ui;
  ui.Answer("y");
  ui.ExpectBox("Cannot find a D3D device driver which is compatible with the current display depth.");
  CRecordingDevice device;
  // No device call is made to fail here. The depth of 15 alone makes the search for a driver come
  // up empty, and creation reports that with its own message.
  device.m_info.desktopDepth = 15;
  CD3DAppContext context;
  EXPECT_FALSE(context.D3DAppCreateFromHWND(&device));
  EXPECT_FALSE(context.bRenderingIsOK());
}

// A viewport failure on a rebuild: shown once, 3D stops in this window
// through the abort hook, the program goes on; a second abort is quiet.
TEST(AppContextDevice, ViewportFailureAbortsOnce) {
  Created k;
  int aborts = 0;
  k.context.m_onAbort = [&] { ++aborts; };
  k.device.m_failing.insert("SetViewport");
  // This code supplies the second line of the expected box, "There is no 3D present."; the preset
  // code would give a different text.
  k.device.m_failCode = kGfxNoContext;
  k.ui.ExpectBox("SetViewport failed.\nThere is no 3D present.");
  k.context.Lock();
  EXPECT_TRUE(k.context.ReleaseDeviceAndBuffers());
  EXPECT_TRUE(k.context.CreateBuffers(640, 480));
  // The buffers are rebuilt without trouble. The viewport is set in this step, so this is where
  // the failure comes out and the abort hook runs.
  EXPECT_FALSE(k.context.NotifyDeviceCreated(640, 480));
  k.context.Unlock();
  EXPECT_EQ(aborts, 1);
  EXPECT_TRUE(k.context.IsAborted());
  // Checked after the matching Unlock: an ordinary edit would have ended there and rendering would
  // be allowed again.
  EXPECT_FALSE(k.context.bRenderingIsOK());  // the edit lock stays
  k.context.Abort();
  EXPECT_EQ(aborts, 1);
  EXPECT_EQ(k.ui.ExitCode(), -1);
}

// Walks through a whole rebuild by hand, in the order the context needs: the scene's objects go
// first, then the device and buffers, then everything is made again at the new size. One edit lock
// spans all the steps, so no frame can be drawn on a half-built device.
TEST(AppContextDevice, RebuildStepsAndDestroyCallbacks) {
  Created k;
  // The handles go into the context's own fields because that is where NotifyDeviceDestroyed looks
  // for what it has to free.
  k.context.m_hSceneLight = k.device.CreateLight({});
  k.device.AddLight(k.context.m_hSceneLight);
  k.context.m_hSceneMaterial1 = k.device.CreateMaterial({});
  k.context.Lock();
  EXPECT_TRUE(k.context.NotifyDeviceDestroyed());
  EXPECT_TRUE(k.device.m_addedLights.empty());
  EXPECT_TRUE(k.device.m_materials.empty());
  // The handle is set back to 0 when the light is freed, so the second call below finds nothing to
  // free and still succeeds.
  EXPECT_EQ(k.context.m_hSceneLight, 0u);
  EXPECT_TRUE(k.context.NotifyDeviceDestroyed());  // nothing outstanding
  EXPECT_TRUE(k.context.ReleaseDeviceAndBuffers());
  // The new width is below the minimum, so the window is 30 wide after UpdateWindowSize while the
  // back buffer comes out 50 wide.
  k.device.m_nWidth = 30;
  k.context.UpdateWindowSize();
  EXPECT_TRUE(k.context.CreateBuffers(k.context.m_nWindowWidth, k.context.m_nWindowHeight));
  EXPECT_TRUE(k.context.CreateBufferPalette());
  EXPECT_TRUE(k.context.CreateZBuffer(30, 480, k.context.m_nCurrDriver));
  EXPECT_TRUE(k.context.CreateDevice(k.context.m_nCurrDriver));
  EXPECT_TRUE(k.context.NotifyDeviceCreated(k.context.m_nBackBufferWidth, k.context.m_nBackBufferHeight));
  EXPECT_TRUE(k.context.SetRenderState());
  k.context.Unlock();
  EXPECT_TRUE(k.context.bRenderingIsOK());
  EXPECT_EQ(k.context.m_nBackBufferWidth, 50);
}

TEST(AppContextDevice, FailedFrameIsReportedOnceUntilRebuild) {
  Created k;
  int stops = 0;
  k.context.m_onFrameFailed = [&] { ++stops; };
  k.device.m_failing.insert("Clear");
  k.ui.ExpectBox("Viewport clear failed.");
  // Three failing frames in a row, as a running view would produce them. The first report shows
  // the box and calls the hook; the other two are silent, or the user would get a box per frame.
  for (int i = 0; i < 3; ++i)
    if (!k.context.D3DAppClearBackBuffer(1)) k.context.ReportFrameFailure();
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(k.ui.AllAnswersUsed());
  k.device.m_failing.clear();
  // A successful rebuild notification takes back the failed mark, so a later failure can be
  // reported again.
  EXPECT_TRUE(k.context.NotifyDeviceCreated(640, 480));
  EXPECT_FALSE(k.context.HasFrameFailed());
}

TEST(AppContextDevice, RenderStateDefaultsAndMapping) {
  Created k;
  const D3DAppRenderState& s = k.context.RenderState();
  EXPECT_EQ(s.bZBufferOn, 1);
  EXPECT_EQ(s.ShadeMode, 2);
  EXPECT_EQ(s.TextureFilter, 6);
  EXPECT_EQ(s.bFogEnabled, 1);
  EXPECT_EQ(s.FogColor, 0x400040u);
  EXPECT_EQ(s.FogMode, 3);
  EXPECT_FLOAT_EQ(s.fFogStart, 6.0f);
  EXPECT_FLOAT_EQ(s.fFogEnd, 11.0f);
  EXPECT_EQ(k.device.m_state.fogMode, kFogLinear);

  // A changed copy, because s refers to the context's state and is used again below with fog still
  // on.
  D3DAppRenderState off = s;
  off.bFogEnabled = 0;
  // The enable flag outranks the mode: mode 3 gave linear fog above, but with bFogEnabled at 0
  // none of the modes has an effect.
  for (int mode : {1, 2, 3}) {
    off.FogMode = mode;
    EXPECT_EQ(MapRenderState(off, true).fogMode, kFogNone);
  }
  // With false as the second argument the depth test is off although bZBufferOn is 1, while depth
  // writing stays on.
  EXPECT_FALSE(MapRenderState(s, false).zEnable);
  EXPECT_TRUE(MapRenderState(s, false).zWrite);
  EXPECT_TRUE(MapRenderState(s, true).zEnable);

  // The wire-frame command changes the state during its own edit.
  k.context.Lock();
  k.context.m_renderStateCopy.FillMode = 2;
  // The edit lock is held at this point, so the gate is opened just for the call. Closing it again
  // leaves rendering refused until Unlock, as the check after it shows.
  k.context.SetRenderingGate(true);
  EXPECT_TRUE(k.context.ChangeRenderState(&k.context.m_renderStateCopy));
  k.context.SetRenderingGate(false);
  EXPECT_FALSE(k.context.bRenderingIsOK());
  k.context.Unlock();
  EXPECT_EQ(k.device.m_state.fill, kFillWire);
}

TEST(AppContextDevice, ClearAndShowRefusedWhileEditing) {
  Created k;
  k.context.Lock();
  EXPECT_FALSE(k.context.D3DAppClearBackBuffer(1));
  // The message ends in a line break of its own, and recording an error adds "\r\n" to any text,
  // hence the odd "\n\r\n".
  EXPECT_EQ(k.context.GetLastErrorText(), "Cannot call D3DAppClearBackBuffer while bRenderingIsOK is FALSE.\n\r\n");
  EXPECT_FALSE(k.context.D3DAppShowBackBuffer(1));
  EXPECT_EQ(k.context.GetLastErrorText(), "Cannot call D3DAppShowBackBuffer while bRenderingIsOK is FALSE.\n\r\n");
  k.context.Unlock();
  EXPECT_TRUE(k.context.D3DAppShowBackBuffer(1));
  EXPECT_EQ(k.device.m_nPresents, 1);
  // Paused: nothing shown; pausing twice and resuming once resumes.
  k.context.Pause(true);
  k.context.Pause(true);
  // Showing while paused returns true although the present count stays at 1, so a caller does not
  // mistake a pause for a failed frame.
  EXPECT_TRUE(k.context.D3DAppShowBackBuffer(1));
  EXPECT_EQ(k.device.m_nPresents, 1);
  k.context.Pause(false);
  EXPECT_FALSE(k.context.IsPaused());
  EXPECT_TRUE(k.context.D3DAppShowBackBuffer(1));
  EXPECT_EQ(k.device.m_nPresents, 2);
}

// Thirty rectangles is the most a frame may name; the thirty-first is refused with an error.
TEST(AppContextDevice, RenderExtentsLimit) {
  Created k;
  std::vector<GfxRect> rects(31, GfxRect{1, 1, 2, 2});
  EXPECT_TRUE(k.context.SetRenderExtents(30, rects.data(), 0));
  EXPECT_EQ(k.context.m_nThisRects, 30);
  EXPECT_FALSE(k.context.SetRenderExtents(31, rects.data(), 0));
  EXPECT_EQ(k.context.GetLastErrorText(), "The number of clear rectangles exceeded D3DAPP_MAXCLEARRECTS.\r\n");
  // With the last argument at 1 no list is needed: the extent becomes one rectangle over the whole
  // 640 x 480 picture.
  EXPECT_TRUE(k.context.SetRenderExtents(0, nullptr, 1));
  EXPECT_EQ(k.context.m_nThisRects, 1);
  EXPECT_EQ(k.context.m_ThisRects[0], (GfxRect{0, 0, 640, 480}));
  // Clearing this frame's rectangles.
  EXPECT_TRUE(k.context.SetRenderExtents(2, rects.data(), 0));
  // The argument 0 clears just the rectangles set above, so the device records two of them.
  EXPECT_TRUE(k.context.D3DAppClearBackBuffer(0));
  EXPECT_EQ(k.device.m_lastClear.size(), 2u);
}

TEST(MergeRects, CaseTable) {
  struct Case {
    const char* name;
    std::vector<GfxRect> first, second, expected;
  };
  std::vector<GfxRect> disjoint;
  // One rectangle more than the limit, with gaps of 5 so that none touch. The last is {300, 0,
  // 305, 5}, which gives the common box {0, 0, 305, 5} in the table.
  for (int i = 0; i < 31; ++i) disjoint.push_back({i * 10, 0, i * 10 + 5, 5});
  // Rectangles that share an edge count as overlapping: x = 10 against 10 merges, 10 against 11
  // does not. In the chain case {5, 0, 20, 5} first joins {0, 0, 5, 5}, and the result then
  // touches {20, 0, 25, 5}, so three become one. The two lists differ on a rectangle of zero
  // width: the first list drops it, the second keeps it.
  const Case cases[] = {
      {"touching edges merge", {{0, 0, 10, 10}}, {{10, 0, 20, 10}}, {{0, 0, 20, 10}}},
      {"apart stay apart", {{0, 0, 10, 10}}, {{11, 0, 20, 10}}, {{0, 0, 10, 10}, {11, 0, 20, 10}}},
      {"empty first-list rectangle dropped", {{0, 0, 0, 5}}, {}, {}},
      {"the same in the second list counts", {}, {{0, 0, 0, 5}}, {{0, 0, 0, 5}}},
      {"inverted dropped", {{5, 0, 1, 5}}, {{3, 3, 1, 1}}, {}},
      {"chain merges through a later one", {{0, 0, 5, 5}, {20, 0, 25, 5}}, {{5, 0, 20, 5}}, {{0, 0, 25, 5}}},
      {"more than 30 become one box", disjoint, {}, {{0, 0, 305, 5}}},
      {"none gives empty", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GfxRect out[D3DAPP_MAXCLEARRECTS];
    // Starts at an impossible value, so the cases that expect no rectangles pass only if
    // MergeRects itself writes 0.
    int count = -1;
    MergeRects(count, out, int(c.first.size()), c.first.data(), int(c.second.size()), c.second.data());
    // ASSERT, since the loop below indexes the expected list by this count.
    ASSERT_EQ(count, int(c.expected.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(out[i], c.expected[size_t(i)]);
  }
}

TEST(AppContextDevice, FrameStatisticsAndRateText) {
  Created k;
  // Dots stand for a rate that has not been measured yet.
  EXPECT_EQ(k.device.m_overlayTexts[0], "... fps   ... tps   ");
  // 99 frames: no measurement yet.
  k.clock.now += 2000;
  // Measured over 100 frames and 2 seconds: 100 / 2 = 50 frames and 5000 / 2 = 2500 triangles per
  // second.
  k.device.m_nTriangles += 5000;
  for (int i = 0; i < 99; ++i) EXPECT_TRUE(k.context.UpdateFrameStatistics());
  EXPECT_EQ(k.device.m_overlayTexts[0], "... fps   ... tps   ");
  EXPECT_TRUE(k.context.UpdateFrameStatistics());  // the 100th
  EXPECT_FLOAT_EQ(k.context.m_fFramesPerSecond, 50.0f);
  EXPECT_EQ(k.context.m_nTrianglesPerSecond, 2500);
  EXPECT_EQ(k.device.m_overlayTexts[0], "50.00 fps   2500 tps   ");
  // No rate from zero elapsed time.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(k.context.UpdateFrameStatistics());
  // The clock has not moved since the last measurement, so the second hundred frames have no
  // elapsed time to divide by and the old rate stays.
  EXPECT_FLOAT_EQ(k.context.m_fFramesPerSecond, 50.0f);

  // The rate is cut, not rounded, to two decimals: 12.349 shows as 12.34. A zero in either place
  // shows as dots.
  EXPECT_EQ(CD3DAppContext::FrameRateText(12.349f, 0), "12.34 fps   ... tps   ");
  EXPECT_EQ(CD3DAppContext::FrameRateText(0, 7), "... fps   7 tps   ");
  EXPECT_EQ(k.context.InfoText(), "640x480 (RGB)");
  // Pausing and resuming starts the measurement afresh, so the idle time does not count as a slow
  // frame; the rate of 50 goes back to 0.
  k.context.Pause(true);
  k.context.Pause(false);
  EXPECT_EQ(k.context.m_nFrameCount, 0);
  EXPECT_FLOAT_EQ(k.context.m_fFramesPerSecond, 0.0f);
}

TEST(AppContextDevice, OverlayPlacesAndFontSwitch) {
  {
    Created k(600, 400);
    EXPECT_EQ(OverlayFontHeight(), 12);
    EXPECT_EQ(k.device.m_overlayTexts[1], "600x400 (RGB)");
    EXPECT_EQ(k.device.m_overlayTexts[2], kProductLine);
    GfxRect rects[D3DAPP_MAXCLEARRECTS];
    int count = 0;
    EXPECT_TRUE(k.context.BlitOverlays(count, rects));
    ASSERT_EQ(count, 3);
    const int32_t w0 = k.context.m_overlayWidth[0], w1 = k.context.m_overlayWidth[1],
                  w2 = k.context.m_overlayWidth[2];
    // Lines are centred, with an odd pixel going to the left margin: a text 101 wide starts at
    // (600 - 101 + 1) / 2 = 250 and leaves 249 on its right. The rate is at the top, the info on
    // the bottom row and the product line directly above the info.
    EXPECT_EQ(rects[0], (GfxRect{(600 - w0 + 1) / 2, 0, (600 - w0 + 1) / 2 + w0, 12}));
    EXPECT_EQ(rects[1], (GfxRect{(600 - w1 + 1) / 2, 388, (600 - w1 + 1) / 2 + w1, 400}));
    EXPECT_EQ(rects[2], (GfxRect{(600 - w2 + 1) / 2, 376, (600 - w2 + 1) / 2 + w2, 388}));
    // Info off: only the frame rate.
    k.context.m_bShowInfo = false;
    count = 0;
    EXPECT_TRUE(k.context.BlitOverlays(count, rects));
    EXPECT_EQ(count, 1);
  }
  {
    // Wide views write their overlays in the same letter size.
    Created k(1268, 863);
    EXPECT_EQ(OverlayFontHeight(), 12);
  }
  {
    // Small views: the lines keep within a quarter of the picture's height,
    // the product line going first, then the info.
    struct Case {
      int32_t width, height;
      std::vector<int32_t> tops;
    };
    // Lines are 12 high and must fit in a quarter of the height: 64 / 4 = 16 holds one, 100 / 4 =
    // 25 holds two, 40 / 4 = 10 holds none and 144 / 4 = 36 holds all three.
    const Case cases[] = {{197, 64, {0}}, {300, 100, {0, 88}}, {300, 40, {}}, {600, 144, {0, 132, 120}}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
      Created k(c.width, c.height);
      GfxRect rects[D3DAPP_MAXCLEARRECTS];
      int count = 0;
      EXPECT_TRUE(k.context.BlitOverlays(count, rects));
      std::vector<int32_t> tops;
      for (int i = 0; i < count; ++i) tops.push_back(rects[i].top);
      EXPECT_EQ(tops, c.tops);
      // The band is the height taken at the top or at the bottom, whichever is larger. One line
      // gives 12; two lines, one at either edge, also give 12; three give 24, because two of them
      // are stacked at the bottom.
      EXPECT_EQ(k.context.OverlayBand(), c.tops.size() > 1 ? 12 * static_cast<int32_t>(c.tops.size() - 1)
                                                           : 12 * static_cast<int32_t>(c.tops.size()));
    }
  }
  {
    // Texts as wide as the window are not drawn.
    Created k(140, 400);
    // The wider letters take effect when a text is drawn again, which is why both are redrawn
    // below. The rate text has 20 characters and becomes 200 wide, too much for 140, so the info
    // line is the one that remains.
    k.device.m_nCharWidth = 10;
    k.context.DrawInfoText();  // "140x400 (RGB)": 13 characters, 130 wide
    k.context.DrawFrameRateText(0, 0);
    GfxRect rects[D3DAPP_MAXCLEARRECTS];
    int count = 0;
    EXPECT_TRUE(k.context.BlitOverlays(count, rects));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rects[0].top, 400 - 12);
  }
}

TEST(D3DTexts, ErrorTextsAndBoundedFormatting) {
  EXPECT_STREQ(D3DAppErrorText(0), "No error.");
  EXPECT_STREQ(D3DAppErrorText(0x12345678u), "Unrecognized error value.");
  EXPECT_STREQ(D3DAppErrorText(DeviceResult(170)), "There is no 3D present.");
  EXPECT_STREQ(D3DAppErrorText(kGfxOutOfMemory), "DirectDraw does not have enough memory to perform the operation.");
  EXPECT_STREQ(D3DAppErrorText(DeviceResult(700)), "D3DERR_BADMAJORVERSION");
  EXPECT_STREQ(D3DAppErrorText(DeviceResult(750)), "D3DERR_LIGHT_SET_FAILED");
  EXPECT_STREQ(D3DAppErrorText(DeviceResult(781)), "D3DRMERR_BADOBJECT");
  EXPECT_STREQ(D3DAppErrorText(DeviceResult(787)), "The file was not found.");
  EXPECT_STREQ(D3DAppErrorText(kGfxFail), "Generic failure.");
  // A count of the whole table, so adding or removing a result text means changing this number
  // too.
  EXPECT_EQ(ResultTextCount(), 130);

  ScriptedUi ui;
  // Longer than the message may get: the formatted text would be 12 + 400 characters and more, and
  // is cut to 255.
  const std::string longName(400, 'x');
  ui.ExpectBox();
  CD3DAppContext context;
  D3DAppMessage(&context, "Cannot find %s.\n", longName.c_str());
  ASSERT_EQ(ui.Shown_().size(), 1u);
  EXPECT_EQ(ui.Shown_()[0].caption, "D3D Message");
  EXPECT_EQ(ui.Shown_()[0].text.size(), 255u);
  D3DAppRecordError(&context, "%d of %s", 3, "four");
  EXPECT_EQ(context.GetLastErrorText(), "3 of four\r\n");
}

}  // namespace
