// The drawing device of one 3D window: what the scene and its context need
// of a fixed-function renderer.  Two implementations: the OpenGL back end
// (ui/GLRenderDevice.h) and a recording fake for headless tests
// (RecordingDevice.h).
//
// Conventions (the GL back end sets them on purpose):
// - Matrices are row-major and transform row vectors (point x matrix); the
//   frame is left-handed (z into the screen).  The viewport maps x in
//   [-W/H, W/H] and y in [-1, 1] onto the window, scale H/2 both ways.
// - Front faces run clockwise on the screen; counter-clockwise ones are
//   culled.  Flat shading takes the first vertex's colour.  Specular light
//   is added after texturing.
// - Images are stored top row first; v = 0 is the image's top row.
// - A batch triangle whose u values span more than 0.5 wraps the short way
//   round (the seam of a wrapped texture).
//
// Handles are 1-based indices into the device's tables; 0 is none.  A
// failed call returns false (or 0) and leaves its code in LastResult().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using GfxHandle = uint32_t;

// Result codes the device reports (the table of texts is ResultCodes.h).
enum : uint32_t {
  kGfxOk = 0,
  kGfxFail = 0x80004005u,         // any other failure
  kGfxNoContext = 0x887600AAu,    // no GL context (170)
  kGfxOutOfMemory = 0x8876017Cu,  // out of memory (380)
};

struct GfxColor {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const GfxColor&) const = default;
};

struct GfxRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const GfxRect&) const = default;
};

struct GfxMaterial {
  GfxColor diffuse, ambient, specular{0, 0, 0, 1}, emissive{0, 0, 0, 1};
  float power = 0;
  GfxHandle texture = 0;
  bool operator==(const GfxMaterial&) const = default;
};

// A directional light: the direction the light travels, in world space.
struct GfxLight {
  GfxColor color{1, 1, 1, 1};
  float direction[3] = {0, 0, 1};
};

struct GfxVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float u = 0, v = 0;
};

// Edge bits as the mesh triangles carry them (wire frame draws these).
enum : uint16_t { kGfxEdge1 = 0x100, kGfxEdge2 = 0x200, kGfxEdge3 = 0x400 };

struct GfxTriangle {
  uint16_t v1 = 0, v2 = 0, v3 = 0;
  uint16_t flags = 0;
};

// A coarser form of a batch's shape, drawn while the shape's feature spans
// at most `maxPixels` on the screen.
struct GfxBatchLevel {
  std::vector<GfxVertex> vertices;
  std::vector<GfxTriangle> triangles;
  float maxPixels = 0;
  // Without triangles: makes the level's arrays when it is first drawn
  // (false: the next finer level is drawn instead).
  std::function<bool(std::vector<GfxVertex>&, std::vector<GfxTriangle>&)> make;
};

// What a drawing batch holds: built once, drawn every frame.  Drawn with
// world = matrix x the world binding (when `matrix` is set).  Batches with
// the same geometry share it on the device.
struct GfxBatch {
  std::vector<GfxVertex> vertices;
  std::vector<GfxTriangle> triangles;
  GfxHandle material = 0;
  GfxHandle matrix = 0;
  bool wrapU = false;
  // Levels of detail, coarsest first: the first whose limit is not below
  // the feature's size on the screen (`featureSize` object units at the
  // batch's nearest depth) is drawn; none of them: the full geometry.
  std::vector<GfxBatchLevel> levels;
  float featureSize = 0;
};

// A label image at a scene point (see IRenderDevice::DrawLabel).  One
// `overScene` is drawn over everything else: not hidden by what lies
// before it.
struct GfxLabel {
  GfxHandle texture = 0;
  float point[3] = {0, 0, 0};
  int32_t width = 0, height = 0;
  float lift = 0;
  bool overScene = false;
};

// A 32-bit image, top row first, pixels 0xAARRGGBB.
struct GfxImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  void Resize(int32_t w, int32_t h, uint32_t fill = 0xFF000000u) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
  }
  uint32_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

// The device state one render-state record becomes.
enum GfxShade : int32_t { kShadeFlat = 1, kShadeGouraud = 2, kShadePhong = 3 };
enum GfxFill : int32_t { kFillPoints = 1, kFillWire = 2, kFillSolid = 3 };
enum GfxFog : int32_t { kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3 };
// Texture filters 1 nearest, 2 linear, 3 mip-nearest, 4 mip-linear,
// 5 linear-mip-nearest, 6 linear-mip-linear.
struct GfxRenderState {
  bool zEnable = true;
  bool zWrite = true;
  bool perspective = false;
  int32_t shade = kShadeGouraud;
  int32_t filter = 6;
  int32_t blend = 2;  // modulate
  int32_t fill = kFillSolid;
  bool dither = false;
  bool specular = true;
  bool antialias = false;
  bool fog = false;
  uint32_t fogColor = 0x400040;  // 0xRRGGBB
  int32_t fogMode = kFogNone;
  float fogStart = 6.0f;
  float fogEnd = 11.0f;
  bool operator==(const GfxRenderState&) const = default;
};

// What the device can do.
struct GfxDeviceInfo {
  std::string renderer;  // the driver's name
  bool doesTextures = true;
  int32_t zDepth = 24;   // 0: no Z-buffer
  int32_t desktopDepth = 32;
  bool mono = false;
};

// Which transform a matrix handle is bound to.
enum GfxTransform { kWorld, kView, kProjection };

class IRenderDevice {
 public:
  virtual ~IRenderDevice() = default;

  virtual GfxDeviceInfo Describe() = 0;
  // The window's client size in pixels and the screen position of its
  // top-left corner.
  virtual void ClientSize(int32_t& width, int32_t& height) = 0;
  virtual void ClientOrigin(int32_t& x, int32_t& y) = 0;

  // Makes the buffers for a window of this size (at least 1 x 1), and
  // releases them again.
  virtual bool CreateBuffers(int32_t width, int32_t height) = 0;
  virtual void ReleaseBuffers() = 0;
  // The viewport: the whole window, scale height / 2.
  virtual bool SetViewport(int32_t width, int32_t height) = 0;

  virtual bool ApplyRenderState(const GfxRenderState& state) = 0;

  // Clears the colour (to the background) and, with `z`, the depth buffer;
  // `rects` empty means the whole viewport.
  virtual bool Clear(const std::vector<GfxRect>& rects, bool colour, bool z) = 0;
  // Background: a material whose diffuse colour and texture fill cleared
  // areas.
  virtual void SetBackground(GfxHandle material) = 0;

  virtual GfxHandle CreateMatrix() = 0;
  virtual bool SetMatrix(GfxHandle matrix, const float m[16]) = 0;
  virtual bool GetMatrix(GfxHandle matrix, float m[16]) = 0;
  virtual bool BindTransform(GfxTransform which, GfxHandle matrix) = 0;
  virtual void ReleaseMatrix(GfxHandle matrix) = 0;

  virtual GfxHandle CreateMaterial(const GfxMaterial& material) = 0;
  virtual bool SetMaterial(GfxHandle handle, const GfxMaterial& material) = 0;
  virtual void ReleaseMaterial(GfxHandle handle) = 0;

  virtual GfxHandle CreateLight(const GfxLight& light) = 0;
  virtual bool SetLight(GfxHandle handle, const GfxLight& light) = 0;
  // Lights shine while added to the viewport.
  virtual bool AddLight(GfxHandle handle) = 0;
  virtual bool RemoveLight(GfxHandle handle) = 0;
  virtual void ReleaseLight(GfxHandle handle) = 0;
  // The ambient light, 0xAARRGGBB.
  virtual void SetAmbient(uint32_t colour) = 0;

  virtual GfxHandle CreateTexture(const GfxImage& image) = 0;
  // A texture drawn only on batches whose v coordinates lie in [0, 1]
  // (sphere labels): the device may keep it with others of the same
  // `group` and size in one device texture, and upload it when it is
  // first drawn.  It is drawn as its own texture would be.
  virtual GfxHandle CreateSharedTexture(const GfxImage& image, uint64_t group) {
    (void)group;
    return CreateTexture(image);
  }
  // Loads a new image into an existing texture.
  virtual bool ReloadTexture(GfxHandle texture, const GfxImage& image) = 0;
  virtual void ReleaseTexture(GfxHandle texture) = 0;

  virtual GfxHandle CreateBatch(const GfxBatch& batch) = 0;
  virtual void ReleaseBatch(GfxHandle batch) = 0;
  // Draws a batch; `extent`, when given, receives its screen rectangle
  // (grown to include it).
  virtual bool ExecuteBatch(GfxHandle batch, GfxRect* extent) = 0;
  // Draws the batches as ExecuteBatch draws each, stopping at the first
  // that fails; the device may draw them in another order (the picture is
  // the same: opaque and depth-tested).
  virtual bool ExecuteBatches(const std::vector<GfxHandle>& batches, GfxRect* extent) {
    for (GfxHandle b : batches)
      if (!ExecuteBatch(b, extent)) return false;
    return true;
  }

  // A label image facing the viewer at a scene point (through the world
  // and view bindings), `width` x `height` pixels at any depth, moved
  // `lift` units towards the viewer; hidden by what lies before it.
  virtual bool DrawLabel(GfxHandle texture, const float point[3], int32_t width, int32_t height, float lift) = 0;
  // Several labels as DrawLabel draws each; the picture does not depend on
  // their order (opaque, depth-tested).  Those `overScene` are drawn after
  // the others, over everything, the farthest first, so that a nearer one
  // covers a farther.  False when one could not be drawn (the others are).
  virtual bool DrawLabels(const std::vector<GfxLabel>& labels) {
    bool ok = true;
    for (const GfxLabel& l : labels) ok = DrawLabel(l.texture, l.point, l.width, l.height, l.lift) && ok;
    return ok;
  }

  // Overlay texts: yellow on black with black transparent, one per slot,
  // drawn `fontHeight` pixels high.  Returns the text's size.
  virtual bool SetOverlayText(int slot, const std::string& text, int32_t fontHeight, int32_t& width,
                              int32_t& height) = 0;
  virtual bool DrawOverlay(int slot, int32_t x, int32_t y) = 0;
  virtual void ReleaseOverlays() = 0;

  // Shows what was drawn since the last presentation.
  virtual bool Present() = 0;
  // Triangles drawn since the device was made (at the levels drawn).
  virtual uint64_t TriangleCount() = 0;

  virtual uint32_t LastResult() const = 0;
};
