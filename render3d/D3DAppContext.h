// The drawing context of one 3D view window: its edit and render lock and
// the gate that keeps frames away from a half-edited scene, the device
// records and rebuild steps, the render state, clears, the dirty
// rectangles, presentation, overlays with frame statistics, failure texts
// and textures.  Headless: it draws through an IRenderDevice (the GL back
// end of the view's GL widget, or a recording fake); render3d/ui makes the
// context from a view's GL widget.
//
// Ownership: the view's window owns its context (it dies with the window).
// A scene refers to the context of the view that shows it and never owns
// it; the view detaches the scene before the context goes.
//
// Lock: the edit depth and the render depth are counted apart.  Frames draw
// only while bRenderingIsOK() holds: the device is ready and no edit is
// under way.  All calls come from the UI thread; there is no OS mutex.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/gfx/RenderDevice.h"
#include "render3d/LabelTexture.h"
#include "render3d/Matrix4.h"
#include "util/Messages.h"

class CD3DFsm;
class CD3DObject;

// What a context keeps of the scene it shows while another view's context
// is attached to it (CD3DFsm::ShowIn): its handles of every object (with
// the object's version they were made for), of the camera and background,
// and what its view made of the scene (turn, spin, zoom, camera, the time
// of the picture shown).
struct CD3DSceneShelf {
  struct Handles {
    GfxHandle batch = 0, matrix = 0, texture = 0, material = 0;
    uint64_t version = 0;
  };
  bool held = false;
  std::unordered_map<const CD3DObject*, Handles> objects;
  GfxHandle projection = 0, view = 0, world = 0, rotation = 0;
  std::string backgroundName;
  GfxHandle backgroundTexture = 0, backgroundMaterial = 0;
  float rotationSpeed = 0, defaultSpeed = 0, wobblePeriod = 0, wobbleAmplitude = 0, nodeSpin = 0, fixedAngle = 0,
        zoom = 0;
  CMatrix4 camera;
  CMatrix4 lens;  // the projection fitted to this window
  int32_t nodeLabelPoints = 0;
  bool pictureDrawn = false;
  double pictureTime = 0;
  // The labels of the window's last frame, as the scene keeps them
  // (CD3DFsm::m_drawnLabels): where each was drawn and whose it is, and the
  // frame's time.
  struct Label {
    GfxRect rect;
    int32_t kind = 0, index = 0;
  };
  std::vector<Label> labels;
  double labelsTime = -1.0;
};

// Most rectangles a frame's lists hold.
constexpr int D3DAPP_MAXCLEARRECTS = 30;
// Smallest back buffer, each way.
constexpr int32_t kMinBackBufferSize = 50;

// A driver record: one per device driver (the GL back end has one).
struct D3DDriverRecord {
  std::string name;
  std::string description;
  bool bIsHardware = false;  // always 0
  bool bDoesTextures = false;
  bool bDoesZBuffer = false;
  bool bCanDoWindow = false;
  bool bMono = false;
  int32_t nZDepth = 0;
};

struct D3DDisplayMode {
  int32_t w = 0, h = 0, bpp = 0;
  bool bThisDriverCanDo = false;
};

// Red, blue, green bits, in this order.
struct D3DTextureFormat {
  bool bPalettized = false;
  int32_t RedBPP = 0, BlueBPP = 0, GreenBPP = 0, IndexBPP = 0;
};

struct D3DViewportDesc {
  int32_t dwX = 0, dwY = 0, dwWidth = 0, dwHeight = 0;
  float dvScaleX = 0, dvScaleY = 0, dvMaxX = 0, dvMaxY = 0, dvMinZ = 0, dvMaxZ = 0;
};

// The 14 render-state values, in their order.
struct D3DAppRenderState {
  int32_t bZBufferOn = 1;
  int32_t bPerspCorrect = 0;
  int32_t ShadeMode = 2;      // 1 flat, 2 Gouraud, 3 Phong
  int32_t TextureFilter = 6;  // 1 nearest .. 6 linear-mipmap-linear
  int32_t TextureBlend = 2;   // modulate
  int32_t FillMode = 3;       // 1 points, 2 wire frame, 3 solid
  int32_t bDithering = 0;
  int32_t bSpecular = 1;
  int32_t bAntialiasing = 0;
  int32_t bFogEnabled = 0;
  uint32_t FogColor = 0x400040;  // 0xRRGGBB: red 64, green 0, blue 64
  int32_t FogMode = 3;           // linear
  float fFogStart = 6.0f;
  float fFogEnd = 11.0f;
  bool operator==(const D3DAppRenderState&) const = default;
};

// The device state a render state becomes: Z only when the driver does Z,
// fog mode none while fog is off.
GfxRenderState MapRenderState(const D3DAppRenderState& state, bool driverDoesZ);

// Merges the two lists: touching or overlapping rectangles become their
// bounding box; empty rectangles of the first list and inverted ones of
// either are dropped; more than 30 results become their one bounding box.
void MergeRects(int& outCount, GfxRect* out, int count1, const GfxRect* rects1, int count2, const GfxRect* rects2);
void CopyRects(int& outCount, GfxRect* out, int count, const GfxRect* rects);

// The millisecond clock of the frame statistics (tests install their own;
// an empty function restores the steady clock).
int64_t FrameClockMs();
void SetFrameClock(std::function<int64_t()> clock);

// The overlay font height shared by every context (12 or 24).
int32_t OverlayFontHeight();
// The product line of the third overlay.
extern const char* const kProductLine;

class CD3DAppContext {
 public:
  CD3DAppContext() = default;
  CD3DAppContext(const CD3DAppContext&) = delete;
  CD3DAppContext& operator=(const CD3DAppContext&) = delete;
  virtual ~CD3DAppContext();

  // Lock kinds.
  enum LockKind { kFree = 0, kEditing = 1, kRendering = 2 };

  // The edit lock, around every change of a scene's objects, meshes,
  // buffers or label textures.  Re-entrant.  Unlock at depth 0 is ignored
  // and returns false.
  bool Lock();
  bool Unlock();
  // The same, tolerating a null context (false, nothing done).
  static bool Lock(CD3DAppContext* context) { return context ? context->Lock() : false; }
  static bool Unlock(CD3DAppContext* context) { return context ? context->Unlock() : false; }

  // The render lock, held by a frame and by picking.  Re-entrant; it
  // neither ends nor shortens an edit under way.  UnlockForRender at depth 0
  // is ignored and returns false.
  bool LockForRender();
  bool UnlockForRender();

  // Ends every hold of both kinds at once (after an operation that throws
  // the scene away under the lock).
  void ForceUnlock();

  // True while the device is ready and no edit holds the lock.  A caller
  // that changes the render state during its own edit may open the gate
  // around ChangeRenderState.
  bool bRenderingIsOK() const { return m_bRenderingIsOK; }
  // The back end reports its device here (ready after creation, not ready
  // after a failure or while it is rebuilt).
  void SetDeviceReady(bool ready);
  // Opens the gate while the caller's own edit holds the lock.
  void SetRenderingGate(bool open);
  bool IsDeviceReady() const { return m_bDeviceReady; }

  int32_t GetEditCount() const { return m_nEditCount; }
  // An edit took the lock since the last frame was drawn (the scene's
  // frame clears it): the picture shown may be out of date.
  bool m_bChangedSinceFrame = true;
  int32_t GetRenderCount() const { return m_nRenderCount; }
  // kEditing while an edit holds the lock (also during a render lock taken
  // inside it), kRendering while only frames hold it, else kFree.
  LockKind GetLockKind() const;

  // --- creation and the rebuild steps ---

  // Makes the device ready for the window of `device` (not owned; it must
  // outlive the context or be detached with ReleaseDevice).  Failures are
  // shown ("D3DAppCreateFromHWND() failed: Probably out of Memory!", then
  // the recorded text in a "D3D Message" box); bRenderingIsOK() tells.
  bool D3DAppCreateFromHWND(IRenderDevice* device);
  // The creation steps; false with the failure text recorded, and nothing
  // of the device kept.
  bool Initialize(IRenderDevice* device);
  // Forgets the device after releasing what was made on it.
  void ReleaseDevice();
  IRenderDevice* Device() const { return m_pDevice; }

  // The steps a view repeats to rebuild for a new window size, in this
  // order, followed by SetRenderState.
  bool ReleaseDeviceAndBuffers();
  bool CreateBuffers(int32_t width, int32_t height);
  bool CreateBufferPalette() { return true; }
  bool CreateZBuffer(int32_t width, int32_t height, int driver);
  bool CreateDevice(int driver);
  bool NotifyDeviceCreated(int32_t width, int32_t height);
  // Calls the release step when a create step is outstanding.
  bool NotifyDeviceDestroyed();

  // A failure after which 3D cannot go on in this window: the edit lock is
  // taken and kept, and the first time the abort hook runs (the view stops
  // its 3D part; the program goes on).
  void Abort();
  bool IsAborted() const { return m_bQuitPosted; }
  std::function<void()> m_onAbort;

  // A frame failed: the text is shown once and the frame hook runs (the
  // view stops its timer); later failures stay quiet until a rebuild.
  void ReportFrameFailure();
  bool HasFrameFailed() const { return m_bFrameFailed; }
  std::function<void()> m_onFrameFailed;

  void UpdateWindowSize();

  // --- render state, clears, rectangles, presentation ---

  void SetDefaults();
  bool SetRenderState();
  void GetRenderState(D3DAppRenderState& out) const { out = m_renderState; }
  // Copies `state` in (null: the state in force) and sends it while
  // bRenderingIsOK() holds.
  bool ChangeRenderState(const D3DAppRenderState* state);
  const D3DAppRenderState& RenderState() const { return m_renderState; }

  // Flags: bit 0 = the whole window.
  bool D3DAppClearBackBuffer(unsigned flags);
  bool SetRenderExtents(int count, const GfxRect* rects, unsigned flags);
  bool D3DAppShowBackBuffer(unsigned flags);
  void ResetDirtyRects();
  bool ClearFrontAndBackBuffers();

  void Pause(bool on);
  void SetPaused(bool on) { Pause(on); }
  bool IsPaused() const { return m_bPaused; }

  // --- overlays and statistics ---

  bool CreateOverlays();
  bool DrawFrameRateText(float fps, int32_t tps);
  bool DrawInfoText();
  bool DrawNoticeText();
  void ResetFrameStatistics();
  bool UpdateFrameStatistics();
  // The statistics restarted and a measured rate taken off the overlay
  // (it shows "... fps" again): for a picture that stands still.
  bool RestartFrameStatistics();
  // Draws the shown overlays on the back buffer and appends their
  // rectangles (at most up to D3DAPP_MAXCLEARRECTS).
  bool BlitOverlays(int& count, GfxRect* rects);
  // The height the shown overlays take at the top or the bottom edge,
  // whichever is taller (0 without overlays).
  int32_t OverlayBand() const;
  // Where the overlays are drawn at the window's size: each that is shown,
  // smaller than the window and within the quarter of its height that the
  // lines share (frame rate first, then the info, then the product line).
  struct OverlayPlace {
    int slot;
    int32_t x, y;
  };
  // None while they give way (m_bOverlaysGiveWay), unless `evenGivingWay`.
  std::vector<OverlayPlace> OverlayPlaces(bool evenGivingWay = false) const;
  // The same places as rectangles, with their slots when asked; the number
  // written, at most 3 (none without a device).
  int OverlayRects(GfxRect rects[3], int slots[3] = nullptr, bool evenGivingWay = false) const;
  // The texts the overlays show now.
  static std::string FrameRateText(float fps, int32_t tps);
  std::string InfoText() const;

  // --- failures ---

  const std::string& GetLastErrorText() const { return m_szLastErrorText; }
  uint32_t GetLastResult() const { return m_nLastResult; }
  // Records the device's last result and `format` with "%s" replaced by
  // that result's text.
  void RecordFailure(const char* format);
  void ShowLastError();

  // --- textures ---

  // Makes a device texture from the image file (search path, PPM or BMP);
  // `texture` is released first.  False with the reason recorded.
  bool LoadTexture(const std::string& fileName, GfxHandle& texture);
  // LoadTexture when the driver does textures; false only when that load
  // failed (nothing done and true without texture support).
  bool LoadTextureIfSupported(const std::string& fileName, GfxHandle& texture);
  // Reads the file again into an existing texture.
  bool ReloadTexture(const std::string& fileName, GfxHandle texture);

  // --- records ---

  int m_nNumDrivers = 0;
  int m_nCurrDriver = 0;
  D3DDriverRecord m_Driver[16];
  D3DDriverRecord m_ThisDriver;
  int m_nNumModes = 0;
  int m_nCurrMode = 0;
  D3DDisplayMode m_Mode[20];
  D3DDisplayMode m_ThisMode;
  int m_nNumTextureFormats = 0;
  int m_nCurrTextureFormat = 0;
  D3DTextureFormat m_TextureFormat[32];
  D3DTextureFormat m_ThisTextureFormat;
  D3DViewportDesc m_viewportDesc;
  bool m_bViewport = false;
  int32_t m_nWindowWidth = 0, m_nWindowHeight = 0;
  int32_t m_nClientX = 0, m_nClientY = 0;
  int32_t m_nBackBufferWidth = 0, m_nBackBufferHeight = 0;
  D3DAppRenderState m_renderStateCopy;  // callers change the state through this
  bool m_bClearsOn = true;
  bool m_bShowFrameRate = true;
  bool m_bShowInfo = true;
  // The overlays step aside (none drawn) for a picture that needs their room.
  bool m_bOverlaysGiveWay = false;
  bool m_bFullUpdate = false;
  int m_nViewportCallbacks = 0;
  // Overlay text sizes: frame rate, info, product line.
  int32_t m_overlayWidth[3] = {0, 0, 0};
  int32_t m_overlayHeight[3] = {0, 0, 0};
  // Frame statistics.
  int64_t m_nLastMeasureMs = 0;
  int m_nFrameCount = 0;
  uint64_t m_nFramesDrawn = 0;  // every frame since the context was made
  int m_nFramesSince = 0;
  uint64_t m_nLastTriangles = 0;
  float m_fFramesPerSecond = 0;
  int32_t m_nTrianglesPerSecond = 0;
  // Rectangle lists: last frame, this frame, Z-buffer.
  int m_nLastRects = 0, m_nThisRects = 0, m_nZRects = 0;
  GfxRect m_LastRects[D3DAPP_MAXCLEARRECTS];
  GfxRect m_ThisRects[D3DAPP_MAXCLEARRECTS];
  GfxRect m_ZRects[D3DAPP_MAXCLEARRECTS];
  // Made and used by the scene; released with the viewport.
  GfxHandle m_hSceneLight = 0;
  GfxHandle m_hSceneLight2 = 0;
  GfxHandle m_hSceneLight3 = 0;
  GfxHandle m_hSceneMaterial1 = 0;
  GfxHandle m_hSceneMaterial2 = 0;
  // The scene that this context shows, attached or parked (CD3DFsm::ShowIn);
  // the context cuts that link when it goes.  Not owned.
  CD3DFsm* m_pAttachedScene = nullptr;
  // The scene's handles on this device while another context is attached
  // to it (null before the first time).
  std::unique_ptr<CD3DSceneShelf> m_pShelf;

  // --- label textures ---

  // Owned entries, only appended; their device textures go with the device.
  std::vector<std::unique_ptr<CLabelTexture>> m_labelTextures;
  // Copies the entry's texture into the object's binding; false when the
  // entry has none.
  bool BindTexture(const CLabelTexture& entry, CD3DObject& object);
  // A bitmap decoded once per path (the cache lives with the context);
  // false with the loader's text recorded.
  bool LoadLabelBitmap(const std::string& path, GfxImage& image);
  // Releases every entry's device texture (the entries stay), and the
  // transition label images.
  void ReleaseLabelTextures();
  // The image of a transition label shown beside its arrow, one per label,
  // transition kind and point size (kFacingLabelPoints), made when first
  // asked for; null when it cannot be made (no text painter, no textures).
  struct TransitionLabel {
    GfxHandle texture = 0;
    int32_t width = 0, height = 0;
  };
  const TransitionLabel* FindTransitionLabel(const std::string& label, int32_t flags,
                                             int32_t points = kFacingLabelPoints[0]);
  std::map<std::tuple<std::string, int32_t, int32_t>, TransitionLabel> m_transitionLabels;
  // Which set of those images the context holds, unique in the process and
  // new after each release: while it stays, a label found once is found
  // again with the same image.
  uint64_t m_nTransitionLabelSet = NewTransitionLabelSet();
  static uint64_t NewTransitionLabelSet() {
    static uint64_t last = 0;
    return ++last;
  }

  // The back end lost what it made on the device (a re-created GL context):
  // textures and batches must be made again.  The GL completion reports
  // it; the scene's RestoreLostSurfaces asks and clears it.
  virtual bool DeviceObjectsLost() { return m_bDeviceObjectsLost; }
  void SetDeviceObjectsLost(bool lost) { m_bDeviceObjectsLost = lost; }

  // --- hooks for the drawing back end (the headless context does nothing) ---

  // An object's state or label changed: make its label texture, material
  // and drawing batch again.  Called under the edit lock.
  virtual void UpdateObjectAppearance(CD3DObject& object);
  // Releases what the back end made for an object (batch, material,
  // matrix); its mesh stays.  Called under the edit lock.
  virtual void ReleaseObjectResources(CD3DObject& object);

 protected:
  // Before the device goes (the viewport's release step): the scene's
  // light and materials are released.
  virtual void ReleaseSceneResources();

 private:
  friend void D3DAppRecordError(CD3DAppContext*, const char*, ...);
  void Refresh() { m_bRenderingIsOK = m_bDeviceReady && (m_nEditCount == 0 || m_bGateOpen); }
  bool CreateViewportCallback(int32_t width, int32_t height);
  bool ReleaseViewportCallback();
  void ReleaseOverlaySurfaces();

  IRenderDevice* m_pDevice = nullptr;  // not owned
  bool m_bPaused = false;
  bool m_bQuitPosted = false;
  bool m_bFrameFailed = false;
  bool m_bGateOpen = false;
  bool m_bOverlays = false;
  uint32_t m_nLastResult = 0;
  std::string m_szLastErrorText;
  D3DAppRenderState m_renderState;

  bool m_bDeviceReady = false;
  bool m_bRenderingIsOK = false;
  bool m_bDeviceObjectsLost = false;
  std::map<std::string, GfxImage> m_bitmapCache;
  int32_t m_nEditCount = 0;
  int32_t m_nRenderCount = 0;
};

// Holds the edit lock of a context (or nothing for a null one) for a scope.
class CD3DEditLock {
 public:
  explicit CD3DEditLock(CD3DAppContext* context) : m_pContext(context) { CD3DAppContext::Lock(m_pContext); }
  ~CD3DEditLock() { CD3DAppContext::Unlock(m_pContext); }
  CD3DEditLock(const CD3DEditLock&) = delete;
  CD3DEditLock& operator=(const CD3DEditLock&) = delete;

 private:
  CD3DAppContext* m_pContext;  // not owned
};

// A box captioned "D3D Message" with an OK button and no owner; the context
// (when given) is paused around it.  Bounded formatting, "\r\n" appended,
// cut to 255 bytes.
void D3DAppMessage(CD3DAppContext* context, const char* format, ...) SX_PRINTF(2, 3);
// The same text into the context's last error text.
void D3DAppRecordError(CD3DAppContext* context, const char* format, ...) SX_PRINTF(2, 3);
// The text both format: at most 255 bytes, line end included.
std::string FormatD3DText(const char* format, va_list args) SX_PRINTF(1, 0);
