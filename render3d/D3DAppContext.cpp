/*
 * Drives one render device for a 3D view: set-up, render state, clears and presentation, overlay
 * lines, textures and release. D3DAppCreateFromHWND runs Initialize, which makes buffers, driver
 * record, viewport and overlays in turn, and then applies the render state; ReleaseDevice takes
 * them down while the device pointer still holds. Clearing and presenting refuse to run unless
 * m_bRenderingIsOK is set, and the edit lock, the device flag and the gate call Refresh after they
 * change. Failing steps leave a text in m_szLastErrorText for ShowLastError and return false.
 */
#include "render3d/D3DAppContext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/gfx/ResultCodes.h"
#include "render3d/D3DFsm.h"
#include "render3d/TextureLoader.h"
#include "shell/app/WorkbenchApp.h"

namespace {

// While this is empty, FrameClockMs reads the steady clock, so changes of the system time do not
// disturb the frame rate.
std::function<int64_t()> g_frameClock;
int32_t g_overlayFontHeight = 12;

// Overlay slots.
enum { kFrameRateSlot = 0, kInfoSlot = 1, kNoticeSlot = 2 };

bool Touches(const GfxRect& a, const GfxRect& b) {
  // The comparisons include equality, so rectangles that merely share an edge count as touching
  // and get merged.
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

const char* const kProductLine = "Sintarix - 3D network view";

int64_t FrameClockMs() {
  if (g_frameClock) return g_frameClock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetFrameClock(std::function<int64_t()> clock) { g_frameClock = std::move(clock); }

int32_t OverlayFontHeight() { return g_overlayFontHeight; }

GfxRenderState MapRenderState(const D3DAppRenderState& s, bool driverDoesZ) {
  GfxRenderState g;
  // The driver's ability gates the depth test alone; depth writing follows the state as given.
  g.zEnable = s.bZBufferOn && driverDoesZ;
  g.zWrite = s.bZBufferOn != 0;
  g.perspective = s.bPerspCorrect != 0;
  g.shade = s.ShadeMode;
  g.filter = s.TextureFilter;
  g.blend = s.TextureBlend;
  g.fill = s.FillMode;
  g.dither = s.bDithering != 0;
  g.specular = s.bSpecular != 0;
  g.antialias = s.bAntialiasing != 0;
  g.fog = s.bFogEnabled != 0;
  g.fogColor = s.FogColor;
  // The mode is forced to none while fog is off, whatever mode the state still holds.
  g.fogMode = s.bFogEnabled ? s.FogMode : kFogNone;
  g.fogStart = s.fFogStart;
  g.fogEnd = s.fFogEnd;
  return g;
}

void CopyRects(int& outCount, GfxRect* out, int count, const GfxRect* rects) {
  // A negative count copies nothing, and rectangles beyond the limit are dropped without a report.
  outCount = std::clamp(count, 0, D3DAPP_MAXCLEARRECTS);
  for (int i = 0; i < outCount; ++i) out[i] = rects[i];
}

// Joins two rectangle lists into one of touching-free boxes, at most D3DAPP_MAXCLEARRECTS long.
// Inputs are copied into work first, so out may be one of the input arrays.
void MergeRects(int& outCount, GfxRect* out, int count1, const GfxRect* rects1, int count2, const GfxRect* rects2) {
  std::vector<GfxRect> work;
  std::vector<bool> valid;
  for (int i = 0; i < count1; ++i) {
    const GfxRect& r = rects1[i];
    // In the first list a rectangle with left and right, or top and bottom, both 0 stands for an
    // unused entry; the second list is not filtered this way.
    const bool empty = (r.left == 0 && r.right == 0) || (r.top == 0 && r.bottom == 0);
    work.push_back(r);
    valid.push_back(!empty && r.right >= r.left && r.bottom >= r.top);
  }
  for (int i = 0; i < count2; ++i) {
    const GfxRect& r = rects2[i];
    work.push_back(r);
    valid.push_back(r.right >= r.left && r.bottom >= r.top);
  }
  const size_t n = work.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!valid[i]) continue;
    for (size_t j = 0; j < n; ++j) {
      if (j == i || !valid[j] || !Touches(work[i], work[j])) continue;
      GfxRect& a = work[i];
      const GfxRect& b = work[j];
      a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
      valid[j] = false;
      // The increment wraps this to 0. A grown box can touch rectangles already passed: on the
      // same rows, 0-10 passes over 20-30, takes in 10-20 to become 0-20, and then has to meet
      // 20-30 again.
      j = static_cast<size_t>(-1);  // scan again from the first
    }
  }
  std::vector<GfxRect> result;
  for (size_t i = 0; i < n; ++i)
    if (valid[i]) result.push_back(work[i]);
  // Too many boxes for the array collapse into a single one around them all, which clears more
  // than needed but misses nothing.
  if (result.size() > static_cast<size_t>(D3DAPP_MAXCLEARRECTS)) {
    GfxRect box = result[0];
    for (const GfxRect& r : result)
      box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
             std::max(box.bottom, r.bottom)};
    out[0] = box;
    outCount = 1;
    return;
  }
  outCount = static_cast<int>(result.size());
  for (int i = 0; i < outCount; ++i) out[i] = result[static_cast<size_t>(i)];
}

std::string FormatD3DText(const char* format, va_list args) {
  char buffer[256];
  va_list copy;
  // The copy leaves the caller's args unread, since vsnprintf uses up the list it is given.
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  std::string text = n < 0 ? std::string() : std::string(buffer);
  text += "\r\n";
  // The cut comes after the line end is added, so a text of 254 characters keeps the carriage
  // return but loses the line feed, and one of 255 loses both.
  if (text.size() > 255) text.resize(255);
  return text;
}

void D3DAppMessage(CD3DAppContext* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatD3DText(format, args);
  va_end(args);
  // The context is paused while the box is open, so D3DAppShowBackBuffer presents nothing.
  // Resuming clears the flag outright, even if the context was paused before the call.
  if (context) context->Pause(true);
  Ui().MessageBox("D3D Message", MB_OK, text);
  if (context) context->Pause(false);
}

void D3DAppRecordError(CD3DAppContext* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatD3DText(format, args);
  va_end(args);
  // Without a context the formatted text is simply dropped.
  if (context) context->m_szLastErrorText = text;
}

CD3DAppContext::~CD3DAppContext() {
  // A scene outliving its view must not reach the context afterwards, nor
  // keep handles of its device: it lets them go while the device is whole.
  if (m_pAttachedScene) m_pAttachedScene->ForgetContext(this);
  m_pAttachedScene = nullptr;
  ReleaseDevice();
}

// --- lock ---

bool CD3DAppContext::Lock() {
  m_bChangedSinceFrame = true;
  // Edit locks nest by count, and each needs its own Unlock. Marking the change on both Lock and
  // Unlock covers edits made between them.
  ++m_nEditCount;
  Refresh();
  return true;
}

// Fails when no edit lock is held. After Abort, a count of 3 can fall to 2 and then 1, where
// further calls report success but leave it.
bool CD3DAppContext::Unlock() {
  if (m_nEditCount <= 0) return false;
  // An aborted context keeps its edit lock for good.
  if (m_bQuitPosted && m_nEditCount == 1) return true;
  m_bChangedSinceFrame = true;
  --m_nEditCount;
  Refresh();
  return true;
}

// Render locks are counted apart from edit locks and do not call Refresh.
bool CD3DAppContext::LockForRender() {
  ++m_nRenderCount;
  return true;
}

bool CD3DAppContext::UnlockForRender() {
  if (m_nRenderCount <= 0) return false;
  --m_nRenderCount;
  return true;
}

void CD3DAppContext::ForceUnlock() {
  // Even a forced release keeps the one lock that holds an aborted context.
  m_nEditCount = m_bQuitPosted ? 1 : 0;
  m_nRenderCount = 0;
  Refresh();
}

void CD3DAppContext::SetDeviceReady(bool ready) {
  m_bDeviceReady = ready;
  Refresh();
}

void CD3DAppContext::SetRenderingGate(bool open) {
  m_bGateOpen = open;
  Refresh();
}

CD3DAppContext::LockKind CD3DAppContext::GetLockKind() const {
  // Editing takes precedence when both kinds of lock are held.
  if (m_nEditCount > 0) return kEditing;
  if (m_nRenderCount > 0) return kRendering;
  return kFree;
}

void CD3DAppContext::UpdateObjectAppearance(CD3DObject&) {}

void CD3DAppContext::ReleaseObjectResources(CD3DObject& object) {
  if (m_pDevice) {
    m_pDevice->ReleaseBatch(object.m_hExecBuffer);
    m_pDevice->ReleaseMatrix(object.m_hMatrix);
    // The texture is the label table's, shared by every object of its key.
    if (object.m_texture.m_hMaterial) m_pDevice->ReleaseMaterial(object.m_texture.m_hMaterial);
  }
  // The handles are zeroed even without a device, so the object does not carry stale ones over to
  // a later device.
  object.m_hExecBuffer = 0;
  object.m_hMatrix = 0;
  object.m_texture.m_hTexture = 0;
  object.m_texture.m_hMaterial = 0;
}

// --- failures ---

void CD3DAppContext::RecordFailure(const char* format) {
  m_nLastResult = m_pDevice ? m_pDevice->LastResult() : kGfxNoContext;
  // A device that reports success after a failed call would leave a code of 0; it is replaced so
  // that a recorded failure has a failure code.
  if (m_nLastResult == 0) m_nLastResult = kGfxFail;
  // The formats hold at most one "%s", for the result's text.
  std::string text;
  const char* at = std::strstr(format, "%s");
  // The result text is spliced in by hand, so percent signs inside it are not read as formats.
  if (at) {
    text.assign(format, at);
    text += D3DAppErrorText(m_nLastResult);
    text += at + 2;
  } else {
    text = format;
  }
  text += "\r\n";
  if (text.size() > 255) text.resize(255);
  m_szLastErrorText = text;
}

// The stored text is passed as an argument, not as the format, because it may contain percent
// signs.
void CD3DAppContext::ShowLastError() { D3DAppMessage(this, "%s", m_szLastErrorText.c_str()); }

// --- creation ---

bool CD3DAppContext::D3DAppCreateFromHWND(IRenderDevice* device) {
  m_bClearsOn = m_bShowFrameRate = m_bShowInfo = true;
  if (!Initialize(device)) {
    PrGetch("D3DAppCreateFromHWND() failed: Probably out of Memory!");
    ShowLastError();
    return false;
  }
  m_renderStateCopy = m_renderState;
  if (!ChangeRenderState(&m_renderStateCopy)) {
    ShowLastError();
    return false;
  }
  return true;
}

// Starts from default state and a cleared error, then builds things in the order they depend on
// each other. The && chain stops at the first step that fails, and the part below it takes down
// what was made. On failure m_pDevice is null again, while the error text and code remain for the
// caller to show.
bool CD3DAppContext::Initialize(IRenderDevice* device) {
  SetDefaults();
  m_nLastResult = 0;
  m_szLastErrorText.clear();
  m_pDevice = device;
  if (!m_pDevice) {
    m_nLastResult = kGfxNoContext;
    m_szLastErrorText = std::string("DirectDrawCreate failed.\n") + D3DAppErrorText(m_nLastResult) + "\r\n";
    return false;
  }
  const GfxDeviceInfo info = m_pDevice->Describe();

  // One display mode, the desktop's; one driver, named by the renderer.
  m_nNumModes = 1;
  m_Mode[0] = {1024, 768, info.desktopDepth, true};
  m_nCurrMode = 0;
  m_ThisMode = m_Mode[0];
  m_nNumDrivers = 1;
  D3DDriverRecord& d = m_Driver[0];
  // Long renderer names are cut to 127 characters.
  d.name = info.renderer.substr(0, 127);
  d.description = d.name;
  d.bIsHardware = false;
  d.bDoesTextures = info.doesTextures;
  d.bDoesZBuffer = info.zDepth > 0;
  d.nZDepth = info.zDepth;
  d.bCanDoWindow = true;
  d.bMono = info.mono;
  m_nCurrDriver = 0;
  static constexpr int kDepths[] = {1, 2, 4, 8, 16, 24, 32};
  // A depth outside this list ends the set-up before a buffer has been made, so there is nothing
  // to undo but the pointer and driver count.
  if (std::find(std::begin(kDepths), std::end(kDepths), info.desktopDepth) == std::end(kDepths)) {
    m_nLastResult = kGfxFail;
    m_szLastErrorText = "Cannot find a D3D device driver which is compatible with the current display depth.\n\r\n";
    m_pDevice = nullptr;
    m_nNumDrivers = 0;
    return false;
  }

  UpdateWindowSize();
  if (CreateBuffers(m_nWindowWidth, m_nWindowHeight) && CreateBufferPalette() &&
      CreateZBuffer(m_nWindowWidth, m_nWindowHeight, m_nCurrDriver) && CreateDevice(m_nCurrDriver)) {
    for (int i = 0; i < m_nNumModes; ++i) m_Mode[i].bThisDriverCanDo = true;
    if (NotifyDeviceCreated(m_nBackBufferWidth, m_nBackBufferHeight) && SetRenderState()) {
      ResetDirtyRects();
      return true;
    }
  }
  // Undo everything made; the text stays.
  const std::string text = m_szLastErrorText;
  const uint32_t result = m_nLastResult;
  // This does nothing unless the viewport step succeeded, so the same clean-up serves whichever
  // step failed.
  NotifyDeviceDestroyed();
  ReleaseDeviceAndBuffers();
  m_pDevice = nullptr;
  SetDeviceReady(false);
  m_szLastErrorText = text;
  m_nLastResult = result;
  return false;
}

// Textures, scene lights and overlays go first because their release needs the device; the pointer
// is cleared after them. A second call returns at once.
void CD3DAppContext::ReleaseDevice() {
  if (!m_pDevice) return;
  ReleaseLabelTextures();
  NotifyDeviceDestroyed();
  ReleaseOverlaySurfaces();
  ReleaseDeviceAndBuffers();
  m_pDevice = nullptr;
  SetDeviceReady(false);
}

bool CD3DAppContext::ReleaseDeviceAndBuffers() {
  if (m_pDevice) m_pDevice->ReleaseBuffers();
  SetDeviceReady(false);
  return true;
}

bool CD3DAppContext::CreateBuffers(int32_t width, int32_t height) {
  // A window smaller than the minimum, even one of size 0, still gets buffers of
  // kMinBackBufferSize; m_nWindowWidth and m_nWindowHeight keep the real size.
  m_nBackBufferWidth = std::max(width, kMinBackBufferSize);
  m_nBackBufferHeight = std::max(height, kMinBackBufferSize);
  if (!m_pDevice || !m_pDevice->CreateBuffers(m_nBackBufferWidth, m_nBackBufferHeight)) {
    RecordFailure("CreateSurface for window back buffer failed.\n%s");
    return false;
  }
  return ClearFrontAndBackBuffers();
}

bool CD3DAppContext::CreateZBuffer(int32_t, int32_t, int driver) {
  if (driver < 0 || driver >= m_nNumDrivers) return false;
  // The GL framebuffer carries its own depth buffer.
  return true;
}

bool CD3DAppContext::CreateDevice(int driver) {
  if (driver < 0 || driver >= m_nNumDrivers || !m_pDevice) {
    m_nLastResult = kGfxFail;
    m_szLastErrorText = std::string("Create D3D device failed.\n") + D3DAppErrorText(m_nLastResult) + "\r\n";
    return false;
  }
  m_ThisDriver = m_Driver[driver];
  // Without texture support the format count stays 0 and the current format is left as it was.
  m_nNumTextureFormats = 0;
  if (m_ThisDriver.bDoesTextures) {
    // One 32-bit RGBA format.
    m_TextureFormat[0] = {false, 8, 8, 8, 0};
    m_nNumTextureFormats = 1;
    m_nCurrTextureFormat = 0;
    m_ThisTextureFormat = m_TextureFormat[0];
  }
  return true;
}

bool CD3DAppContext::NotifyDeviceCreated(int32_t width, int32_t height) {
  if (!CreateViewportCallback(width, height)) return false;
  // The count pairs this with NotifyDeviceDestroyed, which releases the scene's resources only for
  // a viewport that was really set up.
  ++m_nViewportCallbacks;
  // Lets ReportFrameFailure speak again for the new device.
  m_bFrameFailed = false;
  SetDeviceReady(true);
  return true;
}

bool CD3DAppContext::NotifyDeviceDestroyed() {
  if (m_nViewportCallbacks <= 0) return true;
  --m_nViewportCallbacks;
  return ReleaseViewportCallback();
}

bool CD3DAppContext::CreateViewportCallback(int32_t width, int32_t height) {
  if (!m_pDevice || !m_pDevice->SetViewport(width, height)) {
    RecordFailure("SetViewport failed.\n%s");
    D3DAppMessage(this, "%s", m_szLastErrorText.c_str());
    // A device that refuses its viewport ends the context for good: Abort takes an edit lock that
    // Unlock will not give back.
    Abort();
    return false;
  }
  m_viewportDesc = {};
  m_viewportDesc.dwWidth = width;
  m_viewportDesc.dwHeight = height;
  // Both axes scale by half the height, so shapes keep their proportions. At 700 x 360 the scale
  // is 180 and dvMaxX is about 1.94, which makes 350 pixels, half the width.
  m_viewportDesc.dvScaleX = m_viewportDesc.dvScaleY = static_cast<float>(height) / 2.0f;
  m_viewportDesc.dvMaxX = static_cast<float>(width) / static_cast<float>(height);
  m_viewportDesc.dvMaxY = 1.0f;
  m_bViewport = true;
  // The result is not passed on: the viewport stands even when the overlays could not be made.
  CreateOverlays();
  return true;
}

bool CD3DAppContext::ReleaseViewportCallback() {
  ReleaseSceneResources();
  m_bViewport = false;
  return true;
}

void CD3DAppContext::ReleaseSceneResources() {
  if (m_pDevice) {
    for (GfxHandle light : {m_hSceneLight, m_hSceneLight2, m_hSceneLight3}) {
      if (!light) continue;
      // A light is taken out of the scene before its handle is released.
      m_pDevice->RemoveLight(light);
      m_pDevice->ReleaseLight(light);
    }
    m_pDevice->ReleaseMaterial(m_hSceneMaterial1);
    m_pDevice->ReleaseMaterial(m_hSceneMaterial2);
  }
  m_hSceneLight = m_hSceneLight2 = m_hSceneLight3 = m_hSceneMaterial1 = m_hSceneMaterial2 = 0;
}

void CD3DAppContext::Abort() {
  if (m_bQuitPosted) return;
  // The lock is taken before the flag is set; Unlock then sees the flag and keeps this last count.
  // A repeated Abort returns above, so the lock is not taken twice.
  Lock();
  m_bQuitPosted = true;
  if (m_onAbort) m_onAbort();
}

void CD3DAppContext::ReportFrameFailure() {
  if (m_bFrameFailed) return;
  // Set before the callback and the message, so a frame that fails while they run does not report
  // again.
  m_bFrameFailed = true;
  if (m_onFrameFailed) m_onFrameFailed();
  ShowLastError();
}

void CD3DAppContext::UpdateWindowSize() {
  if (!m_pDevice) return;
  m_pDevice->ClientSize(m_nWindowWidth, m_nWindowHeight);
  m_pDevice->ClientOrigin(m_nClientX, m_nClientY);
}

// --- render state ---

void CD3DAppContext::SetDefaults() {
  const CAppModes& modes = theApp.m_appModes;
  // Fields not taken from the application's modes below go back to the struct's defaults.
  m_renderState = {};
  m_renderState.ShadeMode = modes.m_nShading;
  m_renderState.TextureFilter = modes.m_nFiltering;
  m_renderState.bDithering = modes.m_bDithering;
  m_renderState.bSpecular = modes.m_bSpecular;
  m_renderState.bAntialiasing = modes.m_bAntiAliasing;
  m_renderState.bFogEnabled = modes.m_bFog;
}

bool CD3DAppContext::SetRenderState() {
  // Having no viewport yet is not a failure; Initialize applies the state once the viewport
  // exists.
  if (!m_bViewport || !m_pDevice) return true;
  if (!m_pDevice->ApplyRenderState(MapRenderState(m_renderState, m_ThisDriver.bDoesZBuffer))) {
    RecordFailure("Execute failed in SetRenderState.\n%s");
    return false;
  }
  return true;
}

// A null state applies the current one again. While rendering is not possible the new state is
// just stored, and the call still succeeds.
bool CD3DAppContext::ChangeRenderState(const D3DAppRenderState* state) {
  if (state) m_renderState = *state;
  if (!m_bRenderingIsOK) return true;
  return SetRenderState();
}

// --- clears, rectangles, presentation ---

void CD3DAppContext::ResetDirtyRects() {
  const GfxRect whole{0, 0, m_nWindowWidth, m_nWindowHeight};
  m_nLastRects = m_nThisRects = m_nZRects = 1;
  m_LastRects[0] = m_ThisRects[0] = m_ZRects[0] = whole;
}

bool CD3DAppContext::ClearFrontAndBackBuffers() {
  if (!m_pDevice) return true;
  if (!m_pDevice->Clear({}, true, true)) {
    RecordFailure("Clearing the front buffer failed.\n%s");
    return false;
  }
  return true;
}

bool CD3DAppContext::D3DAppClearBackBuffer(unsigned flags) {
  if (!m_bRenderingIsOK || !m_pDevice) {
    D3DAppRecordError(this, "Cannot call D3DAppClearBackBuffer while bRenderingIsOK is FALSE.\n");
    return false;
  }
  // Depth is cleared only if the state uses it and the driver has it.
  const bool z = m_renderState.bZBufferOn && m_ThisDriver.bDoesZBuffer;
  if (flags & 1) {
    if (!m_pDevice->Clear({}, true, z)) {
      RecordFailure("Viewport clear failed.\n%s");
      return false;
    }
    return true;
  }
  // GL draws whole frames: the rectangles are cleared in one pass.
  std::vector<GfxRect> rects(m_ThisRects, m_ThisRects + m_nThisRects);
  // An empty list is how the branch above asks for its clear, so having no rectangles must end
  // here.
  if (rects.empty()) return true;
  if (!m_pDevice->Clear(rects, true, z)) {
    RecordFailure("Viewport clear of back buffer failed.\n%s");
    return false;
  }
  return true;
}

bool CD3DAppContext::SetRenderExtents(int count, const GfxRect* rects, unsigned flags) {
  // Checked first because CopyRects would cut a longer list without telling the caller.
  if (count > D3DAPP_MAXCLEARRECTS) {
    D3DAppRecordError(this, "The number of clear rectangles exceeded D3DAPP_MAXCLEARRECTS.");
    return false;
  }
  if (flags & 1) {
    const GfxRect whole{0, 0, m_nWindowWidth, m_nWindowHeight};
    m_nLastRects = m_nThisRects = m_nZRects = 1;
    m_LastRects[0] = m_ThisRects[0] = m_ZRects[0] = whole;
    return true;
  }
  // The last frame's list is left alone here; D3DAppShowBackBuffer replaces it after a successful
  // present.
  CopyRects(m_nThisRects, m_ThisRects, count, rects);
  CopyRects(m_nZRects, m_ZRects, count, rects);
  return true;
}

bool CD3DAppContext::D3DAppShowBackBuffer(unsigned flags) {
  if (!m_bRenderingIsOK || !m_pDevice) {
    D3DAppRecordError(this, "Cannot call D3DAppShowBackBuffer while bRenderingIsOK is FALSE.\n");
    return false;
  }
  // A paused context reports success without presenting, and its rectangle lists stay as they are.
  if (m_bPaused) return true;
  (void)flags;
  // The whole frame is shown; the rectangle lists only steer the clears.
  if (!m_pDevice->Present()) {
    RecordFailure("Blt of back buffer to front buffer failed.\n%s");
    return false;
  }
  CopyRects(m_nLastRects, m_LastRects, m_nThisRects, m_ThisRects);
  return true;
}

// A plain flag, not a count: one Pause(false) ends several pauses. Resuming marks the whole window
// for clearing and restarts the measurement, so the time spent paused does not lower the frame
// rate.
void CD3DAppContext::Pause(bool on) {
  if (on) {
    m_bPaused = true;
    return;
  }
  m_bPaused = false;
  ResetDirtyRects();
  ResetFrameStatistics();
}

// --- overlays and statistics ---

void CD3DAppContext::ReleaseOverlaySurfaces() {
  if (m_pDevice && m_bOverlays) m_pDevice->ReleaseOverlays();
  m_bOverlays = false;
  // A size of 0 makes OverlayPlaces leave the line out.
  for (int i = 0; i < 3; ++i) m_overlayWidth[i] = m_overlayHeight[i] = 0;
}

bool CD3DAppContext::CreateOverlays() {
  ReleaseOverlaySurfaces();
  // One letter size in every view: the font is shared by all contexts,
  // whose overlays are drawn at different times.
  g_overlayFontHeight = 12;
  if (!m_pDevice) return false;
  // Set before the texts are drawn, since the three Draw functions skip their work and return true
  // while it is false.
  m_bOverlays = true;
  static const char* const kFailures[3] = {"Could not create frame rate buffer.\n%s", "Could not create info buffer.\n%s",
                                          "Could not create copyright buffer.\n%s"};
  // The three lines are drawn before the results are checked; one failure takes down the whole
  // set.
  const bool ok[3] = {DrawFrameRateText(0, 0), DrawInfoText(), DrawNoticeText()};
  for (int i = 0; i < 3; ++i)
    if (!ok[i]) {
      RecordFailure(kFailures[i]);
      D3DAppMessage(this, "%s", m_szLastErrorText.c_str());
      ReleaseOverlaySurfaces();
      return false;
    }
  ResetFrameStatistics();
  return true;
}

// A rate of 12.25 with 500 triangles gives "12.25 fps   500 tps   "; values not yet measured show
// as dots. The hundredths are cut off, not rounded.
std::string CD3DAppContext::FrameRateText(float fps, int32_t tps) {
  char buffer[64];
  std::string text;
  if (fps > 0) {
    const int whole = static_cast<int>(fps);
    const int hundredths = static_cast<int>((fps - static_cast<float>(whole)) * 100.0f);
    std::snprintf(buffer, sizeof buffer, "%d.%02d fps   ", whole, hundredths);
    text = buffer;
  } else {
    text = "... fps   ";
  }
  if (tps >= 1) {
    std::snprintf(buffer, sizeof buffer, "%ld tps   ", static_cast<long>(tps));
    text += buffer;
  } else {
    text += "... tps   ";
  }
  return text;
}

std::string CD3DAppContext::InfoText() const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%dx%d (%s)", m_nWindowWidth, m_nWindowHeight,
                m_ThisDriver.bMono ? "MONO" : "RGB");
  return buffer;
}

bool CD3DAppContext::DrawFrameRateText(float fps, int32_t tps) {
  if (!m_pDevice || !m_bOverlays) return true;
  return m_pDevice->SetOverlayText(kFrameRateSlot, FrameRateText(fps, tps), g_overlayFontHeight,
                                   m_overlayWidth[kFrameRateSlot], m_overlayHeight[kFrameRateSlot]);
}

bool CD3DAppContext::DrawInfoText() {
  if (!m_pDevice || !m_bOverlays) return true;
  return m_pDevice->SetOverlayText(kInfoSlot, InfoText(), g_overlayFontHeight, m_overlayWidth[kInfoSlot],
                                   m_overlayHeight[kInfoSlot]);
}

bool CD3DAppContext::DrawNoticeText() {
  if (!m_pDevice || !m_bOverlays) return true;
  return m_pDevice->SetOverlayText(kNoticeSlot, kProductLine, g_overlayFontHeight, m_overlayWidth[kNoticeSlot],
                                   m_overlayHeight[kNoticeSlot]);
}

void CD3DAppContext::ResetFrameStatistics() {
  m_nLastMeasureMs = FrameClockMs();
  m_nFrameCount = 0;
  m_nFramesSince = 0;
  // The device's counter keeps running, so its present value is stored and later subtracted.
  m_nLastTriangles = m_pDevice ? m_pDevice->TriangleCount() : 0;
  m_fFramesPerSecond = 0;
  m_nTrianglesPerSecond = 0;
}

bool CD3DAppContext::RestartFrameStatistics() {
  // Read before the reset clears both rates. The text is redrawn only if it was showing a measured
  // value.
  const bool measured = m_fFramesPerSecond > 0 || m_nTrianglesPerSecond > 0;
  ResetFrameStatistics();
  if (!measured || !m_bShowFrameRate || DrawFrameRateText(0, 0)) return true;
  RecordFailure("Could not create frame rate buffer.\n%s");
  return false;
}

bool CD3DAppContext::UpdateFrameStatistics() {
  const int before = m_nFrameCount;
  ++m_nFramesDrawn;
  ++m_nFrameCount;
  ++m_nFramesSince;
  // The rate is worked out on each hundredth frame: 100 frames in 2000 ms give 50 fps. If no time
  // has passed, m_nFramesSince and the start time are kept, and the next measurement covers 200
  // frames.
  if (before != 99) return true;
  m_nFrameCount = 0;
  const int64_t now = FrameClockMs();
  const double seconds = static_cast<double>(now - m_nLastMeasureMs) * 0.001;
  const uint64_t triangles = m_pDevice ? m_pDevice->TriangleCount() : 0;
  // No rate from zero elapsed time: the measurement waits for the next
  // hundred frames.
  if (seconds > 0) {
    m_fFramesPerSecond = static_cast<float>(m_nFramesSince / seconds);
    m_nTrianglesPerSecond = static_cast<int32_t>(static_cast<double>(triangles - m_nLastTriangles) / seconds);
    m_nLastMeasureMs = now;
    m_nLastTriangles = triangles;
    m_nFramesSince = 0;
  }
  if (m_bShowFrameRate && !DrawFrameRateText(m_fFramesPerSecond, m_nTrianglesPerSecond)) {
    RecordFailure("Could not create frame rate buffer.\n%s");
    return false;
  }
  return true;
}

std::vector<CD3DAppContext::OverlayPlace> CD3DAppContext::OverlayPlaces(bool evenGivingWay) const {
  std::vector<OverlayPlace> places;
  if (!m_bOverlays || (m_bOverlaysGiveWay && !evenGivingWay)) return places;
  const int32_t w = m_nWindowWidth, h = m_nWindowHeight;
  // The lines together never take more than a quarter of the picture's
  // height: in a small view the product line goes first, then the info.
  int32_t room = h / 4;
  const auto fits = [&](int slot) {
    return m_overlayWidth[slot] > 0 && m_overlayHeight[slot] > 0 && m_overlayWidth[slot] < w &&
           m_overlayHeight[slot] < h && m_overlayHeight[slot] <= room;
  };
  const auto place = [&](int slot, int32_t y) {
    places.push_back({slot, (w - m_overlayWidth[slot] + 1) / 2, y});
    room -= m_overlayHeight[slot];
  };
  if (m_bShowFrameRate && fits(kFrameRateSlot)) place(kFrameRateSlot, 0);
  int32_t bottom = h;
  if (m_bShowInfo && fits(kInfoSlot)) {
    bottom -= m_overlayHeight[kInfoSlot];
    place(kInfoSlot, bottom);
  }
  // Without an info line, bottom is still the window's height and the product line takes the
  // lowest place.
  if (m_bShowInfo && fits(kNoticeSlot)) place(kNoticeSlot, bottom - m_overlayHeight[kNoticeSlot]);
  return places;
}

bool CD3DAppContext::BlitOverlays(int& count, GfxRect* rects) {
  GfxRect shown[3];
  int slots[3];
  const int n = OverlayRects(shown, slots);
  // A failed blit skips the rest for this frame.
  for (int i = 0; i < n; ++i) {
    if (!m_pDevice->DrawOverlay(slots[i], shown[i].left, shown[i].top)) return true;
    // The rectangles are added after those the caller already has. A full array stops the
    // recording, but the line is still drawn.
    if (count < D3DAPP_MAXCLEARRECTS) rects[count++] = shown[i];
  }
  return true;
}

int CD3DAppContext::OverlayRects(GfxRect rects[3], int slots[3], bool evenGivingWay) const {
  if (!m_pDevice) return 0;
  int count = 0;
  for (const OverlayPlace& p : OverlayPlaces(evenGivingWay)) {
    // slots may be null for callers that need just the rectangles.
    if (slots) slots[count] = p.slot;
    rects[count++] = {p.x, p.y, p.x + m_overlayWidth[p.slot], p.y + m_overlayHeight[p.slot]};
  }
  return count;
}

// The larger of the top and bottom strips, so one margin serves both edges: 12 at the top and two
// lines of 12 below give 24.
int32_t CD3DAppContext::OverlayBand() const {
  int32_t top = 0, bottom = 0;
  for (const OverlayPlace& p : OverlayPlaces()) {
    if (p.y == 0) top = std::max(top, m_overlayHeight[p.slot]);
    else bottom = std::max(bottom, m_nWindowHeight - p.y);
  }
  return std::max(top, bottom);
}

// --- textures ---

bool CD3DAppContext::LoadTexture(const std::string& fileName, GfxHandle& texture) {
  // The old texture goes first, so after a failure the handle is 0 and not the previous picture.
  if (m_pDevice && texture) m_pDevice->ReleaseTexture(texture);
  texture = 0;
  GfxImage image;
  std::string error;
  if (!LoadTextureImage(fileName, image, error)) {
    m_szLastErrorText = error;
    return false;
  }
  if (!m_pDevice) return false;
  texture = m_pDevice->CreateTexture(image);
  if (!texture) {
    RecordFailure("Could not create the destination texture surface.\n%s");
    return false;
  }
  return true;
}

bool CD3DAppContext::LoadTextureIfSupported(const std::string& fileName, GfxHandle& texture) {
  // A driver without textures is no error; the handle is left untouched.
  if (!m_ThisDriver.bDoesTextures) return true;
  return LoadTexture(fileName, texture);
}

// Replaces the picture behind an existing handle, so objects that hold it need no update. The file
// is read first: if that fails, the texture keeps its old picture.
bool CD3DAppContext::ReloadTexture(const std::string& fileName, GfxHandle texture) {
  GfxImage image;
  std::string error;
  if (!LoadTextureImage(fileName, image, error)) {
    m_szLastErrorText = error;
    return false;
  }
  if (!m_pDevice || !m_pDevice->ReloadTexture(texture, image)) {
    RecordFailure("Could not load a source texture into a destination texture.\n%s");
    return false;
  }
  return true;
}
