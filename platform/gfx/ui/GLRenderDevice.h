// The OpenGL back end of the drawing device: fixed-function GL (Mesa,
// compatibility profile).  CGLViewWidget is the drawing surface of one 3D
// window and owns its device.
//
// Frames are drawn outside paintGL into the widget's framebuffer (with the
// context made current) and shown by Present; a frame that is skipped or
// paused leaves the last image on screen.  When the framebuffer is made
// again (a new size) the widget asks for a frame through its lost-frame
// hook.
#pragma once

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <QWidget>
#include <array>
#include <functional>
#include <unordered_map>
#include <memory>
#include <cstdint>
#include <vector>

#include "platform/gfx/RenderDevice.h"

class CGLViewWidget;

class CGLRenderDevice : public IRenderDevice {
 public:
  explicit CGLRenderDevice(CGLViewWidget& widget);
  ~CGLRenderDevice() override;

  GfxDeviceInfo Describe() override;
  void ClientSize(int32_t& width, int32_t& height) override;
  void ClientOrigin(int32_t& x, int32_t& y) override;
  bool CreateBuffers(int32_t width, int32_t height) override;
  void ReleaseBuffers() override;
  bool SetViewport(int32_t width, int32_t height) override;
  bool ApplyRenderState(const GfxRenderState& state) override;
  bool Clear(const std::vector<GfxRect>& rects, bool colour, bool z) override;
  void SetBackground(GfxHandle material) override;
  GfxHandle CreateMatrix() override;
  bool SetMatrix(GfxHandle matrix, const float m[16]) override;
  bool GetMatrix(GfxHandle matrix, float m[16]) override;
  bool BindTransform(GfxTransform which, GfxHandle matrix) override;
  void ReleaseMatrix(GfxHandle matrix) override;
  GfxHandle CreateMaterial(const GfxMaterial& material) override;
  bool SetMaterial(GfxHandle handle, const GfxMaterial& material) override;
  void ReleaseMaterial(GfxHandle handle) override;
  GfxHandle CreateLight(const GfxLight& light) override;
  bool SetLight(GfxHandle handle, const GfxLight& light) override;
  bool AddLight(GfxHandle handle) override;
  bool RemoveLight(GfxHandle handle) override;
  void ReleaseLight(GfxHandle handle) override;
  void SetAmbient(uint32_t colour) override;
  GfxHandle CreateTexture(const GfxImage& image) override;
  GfxHandle CreateSharedTexture(const GfxImage& image, uint64_t group) override;
  bool ReloadTexture(GfxHandle texture, const GfxImage& image) override;
  void ReleaseTexture(GfxHandle texture) override;
  GfxHandle CreateBatch(const GfxBatch& batch) override;
  void ReleaseBatch(GfxHandle batch) override;
  bool ExecuteBatch(GfxHandle batch, GfxRect* extent) override;
  bool ExecuteBatches(const std::vector<GfxHandle>& batches, GfxRect* extent) override;
  bool DrawLabel(GfxHandle texture, const float point[3], int32_t width, int32_t height, float lift) override;
  bool DrawLabels(const std::vector<GfxLabel>& labels) override;
  bool SetOverlayText(int slot, const std::string& text, int32_t fontHeight, int32_t& width,
                      int32_t& height) override;
  bool DrawOverlay(int slot, int32_t x, int32_t y) override;
  // The text and letter height an overlay slot holds ("" before any).
  std::string OverlayText(int slot) const { return slot >= 0 && slot < 3 ? m_overlays[slot].text : std::string(); }
  int32_t OverlayFontHeight(int slot) const { return slot >= 0 && slot < 3 ? m_overlays[slot].fontHeight : 0; }
  void ReleaseOverlays() override;
  bool Present() override;
  uint64_t TriangleCount() override { return m_nTriangles; }
  // Of those, the ones handed to the renderer: batch triangles facing away
  // from the viewer, which it would cull, are left out before it.
  uint64_t SentTriangleCount() const { return m_nSentTriangles; }
  uint32_t LastResult() const override { return m_nResult; }

  // Geometries on the device (batches with the same geometry share one).
  size_t GeometryCount() const { return m_geometries.size(); }
  // Device textures that hold shared textures.
  size_t AtlasCount() const;
  // What is in the framebuffer now (tests), top row first.
  QImage ReadBack();
  // Whether batch triangles facing away are left out before the renderer
  // (on; the picture is the same either way).
  void SetFrontTest(bool on) { m_bFrontTest = on; }
  // Whether ExecuteBatches draws the batches of one material and texture
  // together (on) or one by one.
  void SetMerge(bool on) { m_bMerge = on; }
  // Releases every GL object (the context is going).
  void ReleaseAll();

 private:
  // Geometry on the device: indexed, with the vertices of wrapped seams
  // duplicated.  Shared by every batch with the same vertices and
  // triangles, uploaded once.
  struct Geometry {
    unsigned vertexBuffer = 0, indexBuffer = 0;
    size_t indices = 0;
    size_t triangles = 0;
    uint64_t key = 0;
    bool wrapU = false;
    std::vector<GfxVertex> source;  // as given: for sharing and the wire frame
    std::vector<GfxTriangle> sourceTriangles;
    // The drawn triangles' corners (also in the index buffer) and planes:
    // unit normal by the winding and its product with the first corner
    // (a zero normal for a triangle without area).
    std::vector<unsigned> cornerIndices;
    std::vector<GfxVertex> drawnVertices;  // the vertex buffer's contents
    std::vector<std::array<float, 4>> planes;
    bool shortIndices = false;  // every index fits 16 bits
    // Every position a triangle uses, once (the extent), and their
    // bounding sphere.
    std::vector<std::array<float, 3>> corners;
    float centre[3] = {0, 0, 0};
    float radius = 0;
    // De-indexed, with per-vertex edge flags: made when first drawn as a
    // wire frame.
    std::vector<GfxVertex> wire;
    std::vector<unsigned char> edges;
  };
  struct Level {
    std::shared_ptr<Geometry> geometry;  // null until first drawn when `make` is set
    float maxPixels = 0;
    std::function<bool(std::vector<GfxVertex>&, std::vector<GfxTriangle>&)> make;
  };
  // Shared textures of one group and size: strips of one device texture,
  // one under the other, each drawn through a texture matrix.  The pixels
  // stay here; strips changed since the last upload go up when the
  // texture is next bound.
  struct Atlas {
    unsigned name = 0;
    uint64_t group = 0;
    int32_t width = 0, height = 0;  // of one strip
    int32_t levels = 1;             // mip levels: down to strips one row high
    std::vector<uint32_t> pixels;   // every strip, level 0
    std::vector<unsigned char> used, dirty;
    bool allocated = false;  // storage made on the device
    bool pending = false;    // a strip is dirty
  };
  struct Strip {
    int atlas = -1;  // index into m_atlases; -1: a texture of its own
    int strip = 0;
  };
  struct Batch {
    std::vector<Level> levels;  // coarsest first; the last is the full geometry
    float featureSize = 0;
    bool wrapU = false;
    GfxHandle material = 0;
    GfxHandle matrix = 0;
  };
  struct Overlay {
    unsigned texture = 0;
    int32_t width = 0, height = 0;
    std::string text;
    int32_t fontHeight = 0;
  };
  struct Light {
    GfxLight light;
    bool used = false;
    bool added = false;
  };
  // What the last batch left in the context, so that the next one sends
  // only what differs.  Forgotten whenever other code draws or binds.
  struct Sent {
    bool valid = false;
    bool arrays = false;  // vertex, normal and texture-coordinate arrays on
    std::array<float, 16> projection{};
    std::array<float, 16> lightView{};
    std::vector<Light> lights;
    uint32_t ambient = 0;
    GfxMaterial material;
    bool specular = true;
    unsigned texture = 0;  // 0: texturing off; ~0u: the binding is not known
    int32_t filter = 0, blend = 0;
  };

  // Makes the context current; false (no-context code) without one.
  bool Current();
  bool CheckGL();
  // Binds the texture; a strip of an atlas through the texture matrix
  // unless `throughMatrix` is false (its v coordinates already mapped).
  void ApplyTexture(GfxHandle texture, bool throughMatrix = true);
  const Level* ChooseLevel(Batch& batch, const std::array<float, 16>& objectToView,
                                  const std::array<float, 16>& projection);
  void SendMaterial(const GfxMaterial& material);
  // Grows the extent by the geometry's screen rectangle.
  void GrowExtent(const Geometry& geometry, const std::array<float, 16>& objectToView,
                  const std::array<float, 16>& projection, GfxRect* extent);
  // Draws one batch at `geometry`'s level with its own transforms, material
  // and texture (the extent grown); the caller marks the widget drawn.
  void DrawAlone(const Batch& batch, Geometry& geometry, const std::array<float, 16>& objectToView,
                 const std::array<float, 16>& projection, GfxRect* extent);
  // Counts triangles sent and hands them to the renderer every
  // kFlushTriangles.
  void Flushed(size_t triangles);
  // Draws the groups ExecuteBatches collected, and empties them.
  void DrawGroups(const std::array<float, 16>& projection);
  // The batch's object-to-view and projection matrices.
  void BatchTransforms(const Batch& batch, std::array<float, 16>& objectToView, std::array<float, 16>& projection);
  // Sends them (and the lights) where they differ from what was sent.
  void LoadTransforms(const std::array<float, 16>& objectToView, const std::array<float, 16>& projection);
  void Upload(unsigned name, const GfxImage& image);
  GfxHandle StoreTexture(unsigned name, int64_t colour, Strip strip);
  // Uploads the atlas's dirty strips (storage first when it has none).
  void FlushAtlas(Atlas& atlas);
  // Frees a shared texture's strip (and the atlas with its last one).
  void FreeStrip(GfxHandle texture);
  // The texture matrix for a strip of an atlas of `strips` (strip -1:
  // the identity).
  void SetTextureMatrix(int strip, int strips);
  // The shared geometry of these arrays, made and uploaded when new; null
  // on a bad index or a GL failure.
  std::shared_ptr<Geometry> ShareGeometry(const std::vector<GfxVertex>& vertices,
                                          const std::vector<GfxTriangle>& triangles, bool wrapU);
  // Deletes those of the geometries that no batch uses any more.
  void DropUnused(std::vector<Level>&& levels);
  // Draws the geometry with `objectToView` bound; returns the triangles
  // handed to the renderer.
  size_t DrawGeometry(Geometry& geometry, const std::array<float, 16>& objectToView,
                      const std::array<float, 16>& projection);
  // The indices of the triangles that face the viewer (or lie too close to
  // edge-on to tell) into m_frontShort or (wide) m_frontLong; false when every
  // triangle may face it (no test possible).
  bool FrontTriangles(const Geometry& geometry, const std::array<float, 16>& objectToView,
                      const std::array<float, 16>& projection, bool wide = false);
  // The background image over the viewport: at once, or `behind` what
  // was drawn (where the depth buffer is clear).
  void DrawBackground(unsigned name, bool behind);
  void DrawPendingBackground();
  void SendLights(const std::array<float, 16>& viewS);
  // Forgets what was sent, turning the batch arrays off first.
  void ForgetSent();

 public:
  // The context's state was changed outside the device (the widget).
  void StateChanged() { m_sent = Sent(); }
  // A new context: its texture matrix is the identity.
  void ContextMade() {
    m_sent = Sent();
    m_textureMatrix = {-1, 0};
  }

 private:

  CGLViewWidget& m_widget;
  uint32_t m_nResult = kGfxOk;
  uint64_t m_nTriangles = 0;
  uint64_t m_nSentTriangles = 0;
  bool m_bFrontTest = true;
  bool m_bMerge = true;
  // ExecuteBatches' groups: vertices in view space, triangles' indices.
  struct MergedGroup {
    GfxMaterial colours;  // without the texture
    GfxHandle texture = 0;
    unsigned name = 0;
    std::vector<GfxVertex> vertices;
    std::vector<unsigned> indices;
  };
  std::vector<MergedGroup> m_groups;  // the first m_nGroups are in use
  size_t m_nGroups = 0;
  // A geometry vertex's place in its group, valid where its stamp is the
  // batch's.
  std::vector<uint32_t> m_slotStamp;
  std::vector<unsigned> m_slot;
  uint32_t m_nStamp = 0;
  int32_t m_nWidth = 1, m_nHeight = 1;
  GfxRenderState m_state;
  uint32_t m_nAmbient = 0x0A0A0A0A;
  GfxHandle m_hBackground = 0;
  GfxHandle m_transforms[3] = {0, 0, 0};
  std::vector<std::unique_ptr<std::array<float, 16>>> m_matrices;  // null = free
  std::vector<std::unique_ptr<GfxMaterial>> m_materials;
  std::vector<Light> m_lights;
  std::vector<unsigned> m_textures;  // 0 = free
  // Per texture, as long as m_textures (StoreTexture keeps them so).
  std::vector<int64_t> m_textureColours;  // a texture's one colour 0xRRGGBB, -1: several
  std::vector<Strip> m_textureStrips;     // where a shared texture lies
  std::vector<std::unique_ptr<Atlas>> m_atlases;  // null = free
  std::array<int, 2> m_textureMatrix{-1, 0};      // strip and strips the texture matrix shows
  GfxHandle m_hPendingBackground = 0;  // background image still to draw behind the frame
  std::vector<std::unique_ptr<Batch>> m_batches;
  std::unordered_multimap<uint64_t, std::shared_ptr<Geometry>> m_geometries;
  Overlay m_overlays[3];
  Sent m_sent;
  // A label's quad in view space (DrawLabels' working list).
  struct LabelQuad {
    unsigned name = 0;  // its texture
    size_t first = 0;   // the first quad of that texture
    float p[3] = {0, 0, 0}, hx = 0, hy = 0;
    bool over = false;  // over the scene: not depth-tested
  };
  std::vector<LabelQuad> m_labelQuads;
  // The front triangles' indices of the batch being drawn.
  std::vector<uint16_t> m_frontShort;
  std::vector<unsigned> m_frontLong;
  size_t m_nUnflushed = 0;  // triangles drawn since the last flush
};

// The widget draws with a GL context of its own into a framebuffer object
// and paints the finished picture as an image, so that showing a frame
// repaints this widget alone: a GL widget of the toolkit would have the
// whole main window composed anew through GL for every frame.
class CGLViewWidget : public QWidget {
  Q_OBJECT
 public:
  explicit CGLViewWidget(QWidget* parent = nullptr);
  ~CGLViewWidget() override;

  CGLRenderDevice& Device() { return *m_pDevice; }
  // Called when the framebuffer lost its image and a frame should be drawn.
  void SetLostFrameHook(std::function<void()> hook) { m_lostFrame = std::move(hook); }
  // The GL renderer's name ("" before the context exists).
  QString RendererName() const { return m_strRenderer; }
  void MarkDrawn() { m_bDrawn = true; }

  // The context (null until the widget is first shown at a size) and its
  // framebuffer.
  QOpenGLContext* context() const { return m_pContext.get(); }
  bool isValid() const { return m_pContext && m_pFramebuffer && m_pFramebuffer->isValid(); }
  QSurfaceFormat format() const { return m_format; }
  // Makes the context current with the framebuffer bound.
  void makeCurrent();
  void doneCurrent();
  // The framebuffer's picture as drawn so far (null without one).
  QImage grabFramebuffer();
  // A frame is finished: shown at the next paint.
  void ShowFrame();

 protected:
  virtual void initializeGL();
  virtual void resizeGL(int w, int h);
  virtual void paintGL();
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Makes the context and framebuffer once the widget is shown at a size.
  void Initialise();
  // A framebuffer of the widget's size.
  void MakeFramebuffer();
  // paintGL on the framebuffer, its viewport the whole of it.
  void RunPaintGL();
  // The framebuffer read into m_picture.
  void ReadPicture();

  std::unique_ptr<CGLRenderDevice> m_pDevice;
  std::function<void()> m_lostFrame;
  QString m_strRenderer;
  QSurfaceFormat m_format;
  std::unique_ptr<QOffscreenSurface> m_pSurface;
  std::unique_ptr<QOpenGLContext> m_pContext;
  std::unique_ptr<QOpenGLFramebufferObject> m_pFramebuffer;
  QImage m_picture;              // the framebuffer as last painted
  bool m_bPictureStale = true;   // a frame was drawn since it was read
  bool m_bPainting = false;      // in paintGL: a finished frame waits for the paint
  bool m_bDrawn = false;
  bool m_bNoContext = false;  // the context could not be made
};
