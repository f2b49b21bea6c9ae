#include "platform/gfx/ui/GLRenderDevice.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/gfx/ResultCodes.h"

#include <QFont>
#include <QFontMetrics>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace {

using Mat = std::array<float, 16>;

Mat Identity() {
  Mat m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

// a x b for row-major matrices of row vectors.
Mat Multiply(const Mat& a, const Mat& b) {
  Mat c{};
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(a[4 * r + k]) * b[4 * k + col];
      c[4 * r + col] = static_cast<float>(s);
    }
  return c;
}

// z flipped: the left-handed frame as GL's right-handed eye space.
Mat FlipZ() {
  Mat m = Identity();
  m[10] = -1.0f;
  return m;
}

// The device's projection for GL on a width x height window: z flipped, x
// range +-W/H onto GL's +-1, clip z [0, w] onto [-w, w].
Mat GLProjection(const Mat& projection, int width, int height) {
  Mat k{};
  k[0] = static_cast<float>(height) / static_cast<float>(width);
  k[5] = 1.0f;
  k[10] = 2.0f;
  k[14] = -1.0f;
  k[15] = 1.0f;
  return Multiply(Multiply(FlipZ(), projection), k);
}

void SetColour(float out[4], const GfxColor& c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

GLint MinFilter(int filter) {
  switch (filter) {
    case 1: return GL_NEAREST;
    case 2: return GL_LINEAR;
    case 3: return GL_NEAREST_MIPMAP_NEAREST;
    case 4: return GL_LINEAR_MIPMAP_NEAREST;
    case 5: return GL_NEAREST_MIPMAP_LINEAR;
    default: return GL_LINEAR_MIPMAP_LINEAR;
  }
}

GLint MagFilter(int filter) { return filter == 1 || filter == 3 || filter == 5 ? GL_NEAREST : GL_LINEAR; }

GLint TextureEnv(int blend) {
  switch (blend) {
    case 2:
    case 4:
    case 6: return GL_MODULATE;
    case 3: return GL_DECAL;
    case 8: return GL_ADD;
    default: return GL_REPLACE;
  }
}

bool SameLight(const GfxLight& a, const GfxLight& b) {
  return a.color == b.color && std::equal(a.direction, a.direction + 3, b.direction);
}

// Triangles drawn before the device hands them to the renderer: the
// software renderer then fills them on its threads while later batches
// are prepared.  Small enough that a frame of a few ten thousand
// triangles is filled in several parts, not all after its last draw.
constexpr size_t kFlushTriangles = 4096;

// Triangles ExecuteBatches collects in its groups before it draws them.
constexpr size_t kMergeSlice = 8192;

template <typename T>
T* Find(std::vector<std::unique_ptr<T>>& table, GfxHandle h) {
  return h >= 1 && h <= table.size() ? table[h - 1].get() : nullptr;
}

template <typename T>
GfxHandle Store(std::vector<std::unique_ptr<T>>& table, std::unique_ptr<T> item) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) {
      table[i] = std::move(item);
      return static_cast<GfxHandle>(i + 1);
    }
  table.push_back(std::move(item));
  return static_cast<GfxHandle>(table.size());
}

// The next mip level: each channel the rounded mean of its 2 x 2 block
// (edges repeated on odd sizes), two channels at a time in 16-bit lanes.
GfxImage HalfImage(const uint32_t* pixels, int32_t width, int32_t height) {
  GfxImage next;
  next.Resize(std::max(1, width / 2), std::max(1, height / 2));
  constexpr uint32_t kLanes = 0x00FF00FFu;
  for (int32_t y = 0; y < next.height; ++y) {
    const int32_t y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
    const uint32_t* r0 = pixels + static_cast<size_t>(y0) * static_cast<size_t>(width);
    const uint32_t* r1 = pixels + static_cast<size_t>(y1) * static_cast<size_t>(width);
    uint32_t* out = next.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(next.width);
    for (int32_t x = 0; x < next.width; ++x) {
      const int32_t x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
      const uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
      const uint32_t low = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002u;
      const uint32_t high =
          ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes) + 0x00020002u;
      out[x] = ((low >> 2) & kLanes) | (((high >> 2) & kLanes) << 8);
    }
  }
  return next;
}
GfxImage HalfImage(const GfxImage& level) { return HalfImage(level.pixels.data(), level.width, level.height); }

// Most strips one atlas holds, and its greatest height.
constexpr int kAtlasStrips = 32;
constexpr int32_t kAtlasHeight = 4096;

bool PowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// A triangle of a u-wrapped batch that crosses the seam: its u values lie
// more than half a turn apart, so it is drawn the short way round.
bool CrossesSeam(const GfxVertex& a, const GfxVertex& b, const GfxVertex& c) {
  return std::max({a.u, b.u, c.u}) - std::min({a.u, b.u, c.u}) > 0.5f;
}

}  // namespace

CGLRenderDevice::CGLRenderDevice(CGLViewWidget& widget) : m_widget(widget) {}

CGLRenderDevice::~CGLRenderDevice() = default;

bool CGLRenderDevice::Current() {
  if (!m_widget.context() || !m_widget.isValid()) {
    m_nResult = kGfxNoContext;
    return false;
  }
  m_widget.makeCurrent();
  return true;
}

bool CGLRenderDevice::CheckGL() {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) {
    m_nResult = kGfxOk;
    return true;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  m_nResult = error == GL_OUT_OF_MEMORY ? kGfxOutOfMemory : kGfxFail;
  return false;
}

GfxDeviceInfo CGLRenderDevice::Describe() {
  GfxDeviceInfo info;
  info.renderer = m_widget.RendererName().toStdString();
  if (info.renderer.empty()) info.renderer = "OpenGL";
  info.doesTextures = true;
  const int depth = m_widget.format().depthBufferSize();
  info.zDepth = depth > 0 ? depth : 24;
  info.desktopDepth = 32;
  return info;
}

void CGLRenderDevice::ClientSize(int32_t& width, int32_t& height) {
  width = m_widget.width();
  height = m_widget.height();
}

void CGLRenderDevice::ClientOrigin(int32_t& x, int32_t& y) {
  const QPoint p = m_widget.mapToGlobal(QPoint(0, 0));
  x = p.x();
  y = p.y();
}

bool CGLRenderDevice::CreateBuffers(int32_t width, int32_t height) {
  // The widget owns its framebuffer; a context must exist.
  if (!Current()) return false;
  m_nWidth = std::max(1, width);
  m_nHeight = std::max(1, height);
  m_nResult = kGfxOk;
  return true;
}

void CGLRenderDevice::ReleaseBuffers() {}

bool CGLRenderDevice::SetViewport(int32_t width, int32_t height) {
  if (!Current()) return false;
  m_nWidth = std::max(1, width);
  m_nHeight = std::max(1, height);
  const qreal dpr = m_widget.devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(m_nWidth * dpr), static_cast<GLsizei>(m_nHeight * dpr));
  return CheckGL();
}

bool CGLRenderDevice::ApplyRenderState(const GfxRenderState& state) {
  m_state = state;
  if (!Current()) return false;
  ForgetSent();
  glShadeModel(state.shade == kShadeFlat ? GL_FLAT : GL_SMOOTH);
  using ProvokingFn = void (*)(GLenum);
  if (auto provoking = reinterpret_cast<ProvokingFn>(m_widget.context()->getProcAddress("glProvokingVertex")))
    provoking(GL_FIRST_VERTEX_CONVENTION);
  if (state.zEnable)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(state.zWrite ? GL_TRUE : GL_FALSE);
  if (state.dither)
    glEnable(GL_DITHER);
  else
    glDisable(GL_DITHER);
  if (state.antialias)
    glEnable(GL_MULTISAMPLE);
  else
    glDisable(GL_MULTISAMPLE);
  glPolygonMode(GL_FRONT_AND_BACK, state.fill == kFillPoints ? GL_POINT : state.fill == kFillWire ? GL_LINE : GL_FILL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, state.perspective ? GL_NICEST : GL_FASTEST);
  if (state.fog && state.fogMode != kFogNone) {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, state.fogMode == kFogExp ? GL_EXP : state.fogMode == kFogExp2 ? GL_EXP2 : GL_LINEAR);
    glFogf(GL_FOG_START, state.fogStart);
    glFogf(GL_FOG_END, state.fogEnd);
    glFogf(GL_FOG_DENSITY, 1.0f);
    const float colour[4] = {((state.fogColor >> 16) & 0xFF) / 255.0f, ((state.fogColor >> 8) & 0xFF) / 255.0f,
                             (state.fogColor & 0xFF) / 255.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, colour);
  } else {
    glDisable(GL_FOG);
  }
  // Clockwise front faces; counter-clockwise ones are culled.
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glEnable(GL_NORMALIZE);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  return CheckGL();
}

bool CGLRenderDevice::Clear(const std::vector<GfxRect>& rects, bool colour, bool z) {
  if (!Current()) return false;
  ForgetSent();
  GfxColor back{0, 0, 0, 0};
  GfxHandle texture = 0;
  if (GfxMaterial* m = Find(m_materials, m_hBackground)) {
    back = m->diffuse;
    texture = m->texture;
  }
  // A background image of one colour is that colour.
  if (texture && texture <= m_textureColours.size() && m_textureColours[texture - 1] >= 0) {
    const uint32_t p = static_cast<uint32_t>(m_textureColours[texture - 1]);
    back = {((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, (p & 0xFF) / 255.0f, 1.0f};
    texture = 0;
  }
  glClearColor(back.r, back.g, back.b, 1.0f);
  glClearDepth(1.0);
  // The stencil, unused, is cleared with the depth: depth and stencil share
  // their words, and a depth-only clear is a read-modify-write of each.
  GLbitfield bits = (colour ? GL_COLOR_BUFFER_BIT : 0) | (z ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0);
  if (z) {
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    glClearStencil(0);
  }
  const qreal dpr = m_widget.devicePixelRatioF();
  if (rects.empty()) {
    glClear(bits);
  } else {
    glEnable(GL_SCISSOR_TEST);
    for (const GfxRect& r : rects) {
      glScissor(static_cast<GLint>(r.left * dpr), static_cast<GLint>((m_nHeight - r.bottom) * dpr),
                static_cast<GLsizei>((r.right - r.left) * dpr), static_cast<GLsizei>((r.bottom - r.top) * dpr));
      glClear(bits);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  glDepthMask(m_state.zWrite ? GL_TRUE : GL_FALSE);
  m_hPendingBackground = 0;
  if (colour && texture && texture <= m_textures.size() && m_textures[texture - 1]) {
    if (rects.empty() && z && m_state.zEnable && m_state.zWrite) {
      // Drawn behind the scene once it is drawn: only where nothing covers
      // it (the same picture, less to shade).
      m_hPendingBackground = texture;
    } else {
      DrawBackground(m_textures[texture - 1], false);
    }
  }
  m_widget.MarkDrawn();
  return CheckGL();
}

void CGLRenderDevice::DrawBackground(unsigned name, bool behind) {
  // A background image fills the viewport behind everything.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (behind) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // At the far plane: where the depth buffer is still clear.
  const float z = behind ? 1.0f : 0.0f;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1);
  glVertex3f(-1, -1, z);
  glTexCoord2f(1, 1);
  glVertex3f(1, -1, z);
  glTexCoord2f(1, 0);
  glVertex3f(1, 1, z);
  glTexCoord2f(0, 0);
  glVertex3f(-1, 1, z);
  glEnd();
  glPopAttrib();
}

void CGLRenderDevice::DrawPendingBackground() {
  const GfxHandle texture = m_hPendingBackground;
  m_hPendingBackground = 0;
  if (!texture || texture > m_textures.size() || !m_textures[texture - 1]) return;
  ForgetSent();
  DrawBackground(m_textures[texture - 1], true);
}

void CGLRenderDevice::SetBackground(GfxHandle material) { m_hBackground = material; }

GfxHandle CGLRenderDevice::CreateMatrix() { return Store(m_matrices, std::make_unique<Mat>(Identity())); }

bool CGLRenderDevice::SetMatrix(GfxHandle matrix, const float m[16]) {
  Mat* target = Find(m_matrices, matrix);
  if (!target) {
    m_nResult = kResultInvalidArg;
    return false;
  }
  std::copy(m, m + 16, target->begin());
  return true;
}

bool CGLRenderDevice::GetMatrix(GfxHandle matrix, float m[16]) {
  Mat* source = Find(m_matrices, matrix);
  if (!source) {
    m_nResult = kResultInvalidArg;
    return false;
  }
  std::copy(source->begin(), source->end(), m);
  return true;
}

bool CGLRenderDevice::BindTransform(GfxTransform which, GfxHandle matrix) {
  if (matrix && !Find(m_matrices, matrix)) {
    m_nResult = kResultInvalidArg;
    return false;
  }
  m_transforms[which] = matrix;
  return true;
}

void CGLRenderDevice::ReleaseMatrix(GfxHandle matrix) {
  if (Find(m_matrices, matrix)) m_matrices[matrix - 1].reset();
  for (GfxHandle& t : m_transforms)
    if (t == matrix) t = 0;
}

GfxHandle CGLRenderDevice::CreateMaterial(const GfxMaterial& material) {
  return Store(m_materials, std::make_unique<GfxMaterial>(material));
}

bool CGLRenderDevice::SetMaterial(GfxHandle handle, const GfxMaterial& material) {
  GfxMaterial* target = Find(m_materials, handle);
  if (!target) {
    m_nResult = kResultInvalidArg;
    return false;
  }
  *target = material;
  return true;
}

void CGLRenderDevice::ReleaseMaterial(GfxHandle handle) {
  if (Find(m_materials, handle)) m_materials[handle - 1].reset();
  if (m_hBackground == handle) m_hBackground = 0;
}

GfxHandle CGLRenderDevice::CreateLight(const GfxLight& light) {
  for (size_t i = 0; i < m_lights.size(); ++i)
    if (!m_lights[i].used) {
      m_lights[i] = {light, true, false};
      return static_cast<GfxHandle>(i + 1);
    }
  if (m_lights.size() >= 8) {
    m_nResult = DeviceResult(750);
    return 0;
  }
  m_lights.push_back({light, true, false});
  return static_cast<GfxHandle>(m_lights.size());
}

bool CGLRenderDevice::SetLight(GfxHandle handle, const GfxLight& light) {
  if (handle < 1 || handle > m_lights.size() || !m_lights[handle - 1].used) {
    m_nResult = DeviceResult(750);
    return false;
  }
  m_lights[handle - 1].light = light;
  return true;
}

bool CGLRenderDevice::AddLight(GfxHandle handle) {
  if (handle < 1 || handle > m_lights.size() || !m_lights[handle - 1].used) {
    m_nResult = DeviceResult(750);
    return false;
  }
  m_lights[handle - 1].added = true;
  return true;
}

bool CGLRenderDevice::RemoveLight(GfxHandle handle) {
  if (handle < 1 || handle > m_lights.size()) return false;
  m_lights[handle - 1].added = false;
  return true;
}

void CGLRenderDevice::ReleaseLight(GfxHandle handle) {
  if (handle >= 1 && handle <= m_lights.size()) m_lights[handle - 1] = {};
}

void CGLRenderDevice::SetAmbient(uint32_t colour) { m_nAmbient = colour; }

void CGLRenderDevice::Upload(unsigned name, const GfxImage& image) {
  ForgetSent();
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Pixels 0xAARRGGBB in memory order B, G, R, A; the top row first, so
  // that v = 0 is the image's top.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
               image.pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
  // The mip levels, averaged here: the software renderer makes them far
  // more slowly.
  GfxImage level;
  const GfxImage* from = &image;
  for (int n = 1; from->width > 1 || from->height > 1; ++n) {
    level = HalfImage(*from);
    glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, level.width, level.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 level.pixels.data());
    from = &level;
  }
}

void CGLRenderDevice::FlushAtlas(Atlas& atlas) {
  glBindTexture(GL_TEXTURE_2D, atlas.name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const int strips = static_cast<int>(atlas.used.size());
  if (!atlas.allocated) {
    // Strips not yet used hold the first image: a strip's edge rows are
    // filtered with its neighbours', which are then of the same bitmap.
    const size_t area = static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height);
    const size_t have = atlas.pixels.size();
    atlas.pixels.resize(area * static_cast<size_t>(strips));
    for (size_t at = have; at < atlas.pixels.size(); at += area)
      std::copy_n(atlas.pixels.begin(), area, atlas.pixels.begin() + static_cast<std::ptrdiff_t>(at));
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Levels past a strip's last row would mix strips.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, atlas.levels - 1);
    // Every strip at once: halving the whole atlas gives each strip's own
    // levels, as no 2 x 2 block spans two strips while a level keeps one
    // row a strip.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas.width, atlas.height * strips, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 atlas.pixels.data());
    GfxImage level;
    for (int k = 1; k < atlas.levels; ++k) {
      level = k == 1 ? HalfImage(atlas.pixels.data(), atlas.width, atlas.height * strips) : HalfImage(level);
      glTexImage2D(GL_TEXTURE_2D, k, GL_RGBA8, level.width, level.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   level.pixels.data());
    }
    atlas.allocated = true;
    std::fill(atlas.dirty.begin(), atlas.dirty.end(), 0);
  }
  const size_t area = static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height);
  for (int i = 0; i < strips; ++i) {
    if (!atlas.dirty[static_cast<size_t>(i)]) continue;
    atlas.dirty[static_cast<size_t>(i)] = 0;
    // A strip's levels are its own image's: its rows never share a block
    // with the next strip's while a level keeps one row a strip.
    GfxImage level;
    level.width = atlas.width;
    level.height = atlas.height;
    level.pixels.assign(atlas.pixels.begin() + static_cast<std::ptrdiff_t>(area * static_cast<size_t>(i)),
                        atlas.pixels.begin() + static_cast<std::ptrdiff_t>(area * static_cast<size_t>(i + 1)));
    for (int k = 0; k < atlas.levels; ++k) {
      if (k > 0) level = HalfImage(level);
      glTexSubImage2D(GL_TEXTURE_2D, k, 0, i * level.height, level.width, level.height, GL_BGRA, GL_UNSIGNED_BYTE,
                      level.pixels.data());
    }
  }
  atlas.pending = false;
  // The binding changed: the next texture is bound again.
  m_sent.texture = ~0u;
}

void CGLRenderDevice::SetTextureMatrix(int strip, int strips) {
  if (m_textureMatrix[0] == strip && m_textureMatrix[1] == strips) return;
  Mat m = Identity();
  if (strip >= 0 && strips > 0) {
    // v onto the strip's rows: (strip + v) / strips.
    m[5] = 1.0f / static_cast<float>(strips);
    m[13] = static_cast<float>(strip) / static_cast<float>(strips);
  }
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(m.data());
  glMatrixMode(GL_MODELVIEW);
  m_textureMatrix = {strip, strips};
}

size_t CGLRenderDevice::AtlasCount() const {
  return static_cast<size_t>(std::count_if(m_atlases.begin(), m_atlases.end(), [](const auto& a) { return a != nullptr; }));
}

namespace {

// The image's one colour (0xRRGGBB), or -1 when it has more.
int64_t UniformColour(const GfxImage& image) {
  if (image.pixels.empty()) return -1;
  const uint32_t first = image.pixels[0];
  for (uint32_t p : image.pixels)
    if (p != first) return -1;
  return (first >> 24) == 0xFF ? int64_t(first & 0xFFFFFFu) : -1;
}

}  // namespace

GfxHandle CGLRenderDevice::CreateTexture(const GfxImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    m_nResult = kResultInvalidArg;
    return 0;
  }
  if (!Current()) return 0;
  GLuint name = 0;
  glGenTextures(1, &name);
  Upload(name, image);
  if (!CheckGL()) {
    glDeleteTextures(1, &name);
    return 0;
  }
  return StoreTexture(name, UniformColour(image), Strip());
}

GfxHandle CGLRenderDevice::StoreTexture(unsigned name, int64_t colour, Strip strip) {
  size_t i = 0;
  while (i < m_textures.size() && m_textures[i]) ++i;
  if (i == m_textures.size()) m_textures.push_back(0);
  m_textures[i] = name;
  m_textureColours.resize(m_textures.size(), -1);
  m_textureStrips.resize(m_textures.size());
  m_textureColours[i] = colour;
  m_textureStrips[i] = strip;
  return static_cast<GfxHandle>(i + 1);
}

GfxHandle CGLRenderDevice::CreateSharedTexture(const GfxImage& image, uint64_t group) {
  // Strips must halve evenly down to one row, and fit the atlas's height.
  if (!PowerOfTwo(image.height) || image.height > kAtlasHeight || image.width <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return CreateTexture(image);
  if (!Current()) return 0;
  int index = -1, strip = -1;
  for (size_t a = 0; a < m_atlases.size() && index < 0; ++a) {
    const Atlas* atlas = m_atlases[a].get();
    if (!atlas || atlas->group != group || atlas->width != image.width || atlas->height != image.height) continue;
    for (size_t k = 0; k < atlas->used.size(); ++k)
      if (!atlas->used[k]) {
        index = static_cast<int>(a);
        strip = static_cast<int>(k);
        break;
      }
  }
  if (index < 0) {
    auto atlas = std::make_unique<Atlas>();
    glGenTextures(1, &atlas->name);
    if (!CheckGL() || !atlas->name) return 0;
    atlas->group = group;
    atlas->width = image.width;
    atlas->height = image.height;
    while ((1 << (atlas->levels - 1)) < image.height) ++atlas->levels;
    const size_t strips = static_cast<size_t>(std::clamp(kAtlasHeight / image.height, 1, kAtlasStrips));
    atlas->used.assign(strips, 0);
    atlas->dirty.assign(strips, 1);
    // The pixels grow with the strips used (the first free strip past
    // them is always the next one).
    atlas->pixels.reserve(strips * image.pixels.size());
    size_t a = 0;
    while (a < m_atlases.size() && m_atlases[a]) ++a;
    if (a == m_atlases.size()) m_atlases.emplace_back();
    m_atlases[a] = std::move(atlas);
    index = static_cast<int>(a);
    strip = 0;
  }
  Atlas& atlas = *m_atlases[static_cast<size_t>(index)];
  const size_t at = image.pixels.size() * static_cast<size_t>(strip);
  if (at >= atlas.pixels.size())
    atlas.pixels.insert(atlas.pixels.end(), image.pixels.begin(), image.pixels.end());
  else
    std::copy(image.pixels.begin(), image.pixels.end(), atlas.pixels.begin() + static_cast<std::ptrdiff_t>(at));
  atlas.used[static_cast<size_t>(strip)] = 1;
  atlas.dirty[static_cast<size_t>(strip)] = 1;
  atlas.pending = true;
  // Shared textures are no backgrounds: their one colour is not asked for.
  return StoreTexture(atlas.name, -1, Strip{index, strip});
}

void CGLRenderDevice::FreeStrip(GfxHandle texture) {
  Strip& s = m_textureStrips[texture - 1];
  if (s.atlas < 0) return;
  Atlas* atlas = m_atlases[static_cast<size_t>(s.atlas)].get();
  if (atlas) {
    atlas->used[static_cast<size_t>(s.strip)] = 0;
    if (std::none_of(atlas->used.begin(), atlas->used.end(), [](unsigned char u) { return u != 0; })) {
      if (Current()) {
        ForgetSent();
        glDeleteTextures(1, &atlas->name);
      }
      m_atlases[static_cast<size_t>(s.atlas)].reset();
    }
  }
  s = Strip();
}

bool CGLRenderDevice::ReloadTexture(GfxHandle texture, const GfxImage& image) {
  if (texture < 1 || texture > m_textures.size() || !m_textures[texture - 1] || image.width <= 0 ||
      image.height <= 0) {
    m_nResult = kResultInvalidArg;
    return false;
  }
  if (!Current()) return false;
  const Strip s = m_textureStrips[texture - 1];
  if (s.atlas >= 0) {
    Atlas& atlas = *m_atlases[static_cast<size_t>(s.atlas)];
    if (atlas.width == image.width && atlas.height == image.height &&
        image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
      std::copy(image.pixels.begin(), image.pixels.end(),
                atlas.pixels.begin() + static_cast<std::ptrdiff_t>(image.pixels.size() * static_cast<size_t>(s.strip)));
      atlas.dirty[static_cast<size_t>(s.strip)] = 1;
      atlas.pending = true;
      m_textureColours[texture - 1] = UniformColour(image);
      return true;
    }
    // Another size: a texture of its own under the same handle.
    FreeStrip(texture);
    glGenTextures(1, &m_textures[texture - 1]);
  }
  Upload(m_textures[texture - 1], image);
  m_textureColours[texture - 1] = UniformColour(image);
  return CheckGL();
}

void CGLRenderDevice::ReleaseTexture(GfxHandle texture) {
  if (texture < 1 || texture > m_textures.size() || !m_textures[texture - 1]) return;
  if (m_textureStrips[texture - 1].atlas >= 0) {
    FreeStrip(texture);
  } else if (Current()) {
    ForgetSent();
    glDeleteTextures(1, &m_textures[texture - 1]);
  }
  m_textures[texture - 1] = 0;
  m_textureColours[texture - 1] = -1;
}

namespace {

// A hash of the bytes, eight at a time.
uint64_t Fnv(uint64_t h, const void* data, size_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

}  // namespace

std::shared_ptr<CGLRenderDevice::Geometry> CGLRenderDevice::ShareGeometry(const std::vector<GfxVertex>& vertices,
                                                                          const std::vector<GfxTriangle>& triangles,
                                                                          bool wrapU) {
  const size_t n = vertices.size();
  for (const GfxTriangle& t : triangles)
    if (t.v1 >= n || t.v2 >= n || t.v3 >= n) {
      m_nResult = kResultInvalidArg;
      return nullptr;
    }
  uint64_t key = Fnv(0xCBF29CE484222325ull, vertices.data(), n * sizeof(GfxVertex));
  key = Fnv(key, triangles.data(), triangles.size() * sizeof(GfxTriangle));
  key = Fnv(key, &wrapU, sizeof wrapU);
  const auto [first, last] = m_geometries.equal_range(key);
  for (auto it = first; it != last; ++it) {
    const Geometry& g = *it->second;
    if (g.wrapU == wrapU && g.source.size() == n && g.sourceTriangles.size() == triangles.size() &&
        (n == 0 || std::memcmp(g.source.data(), vertices.data(), n * sizeof(GfxVertex)) == 0) &&
        (triangles.empty() ||
         std::memcmp(g.sourceTriangles.data(), triangles.data(), triangles.size() * sizeof(GfxTriangle)) == 0))
      return it->second;
  }
  auto g = std::make_shared<Geometry>();
  g->key = key;
  g->wrapU = wrapU;
  g->source = vertices;
  g->sourceTriangles = triangles;
  g->triangles = triangles.size();
  // Shared vertices; a triangle across a wrapped seam takes copies of its
  // small-u vertices moved on by 1 (the short way round).
  std::vector<GfxVertex> drawn = vertices;
  std::vector<GLuint> indices;
  indices.reserve(triangles.size() * 3);
  std::vector<GLuint> wrapped(n, ~0u);
  for (const GfxTriangle& t : triangles) {
    const uint16_t corner[3] = {t.v1, t.v2, t.v3};
    const bool seam = wrapU && CrossesSeam(vertices[t.v1], vertices[t.v2], vertices[t.v3]);
    for (uint16_t c : corner) {
      if (seam && vertices[c].u < 0.5f) {
        if (wrapped[c] == ~0u) {
          wrapped[c] = static_cast<GLuint>(drawn.size());
          GfxVertex copy = vertices[c];
          copy.u += 1.0f;
          drawn.push_back(copy);
        }
        indices.push_back(wrapped[c]);
      } else {
        indices.push_back(c);
      }
    }
  }
  g->indices = indices.size();
  g->shortIndices = drawn.size() <= 0x10000;
  g->planes.reserve(triangles.size());
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const GfxVertex &a = drawn[indices[t]], &b = drawn[indices[t + 1]], &c = drawn[indices[t + 2]];
    const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    double normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length > 0) {
      for (double& x : normal) x /= length;
    }
    const double d = normal[0] * a.x + normal[1] * a.y + normal[2] * a.z;
    g->planes.push_back({static_cast<float>(normal[0]), static_cast<float>(normal[1]), static_cast<float>(normal[2]),
                         static_cast<float>(d)});
  }
  std::vector<unsigned char> used(n, 0);
  for (const GfxTriangle& t : triangles) used[t.v1] = used[t.v2] = used[t.v3] = 1;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (size_t i = 0; i < n; ++i)
    if (used[i]) {
      const GfxVertex& v = vertices[i];
      g->corners.push_back({v.x, v.y, v.z});
      const float c[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
    }
  if (!g->corners.empty()) {
    for (int k = 0; k < 3; ++k) g->centre[k] = (lo[k] + hi[k]) / 2;
    float r2 = 0;
    for (const auto& c : g->corners) {
      const float dx = c[0] - g->centre[0], dy = c[1] - g->centre[1], dz = c[2] - g->centre[2];
      r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    g->radius = std::sqrt(r2);
  }
  if (!Current()) return nullptr;
  ForgetSent();
  QOpenGLFunctions* gl = m_widget.context()->functions();
  gl->glGenBuffers(1, &g->vertexBuffer);
  gl->glGenBuffers(1, &g->indexBuffer);
  gl->glBindBuffer(GL_ARRAY_BUFFER, g->vertexBuffer);
  gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(drawn.size() * sizeof(GfxVertex)), drawn.data(),
                   GL_STATIC_DRAW);
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->indexBuffer);
  gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                   indices.data(), GL_STATIC_DRAW);
  gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (!CheckGL()) {
    gl->glDeleteBuffers(1, &g->vertexBuffer);
    gl->glDeleteBuffers(1, &g->indexBuffer);
    return nullptr;
  }
  g->cornerIndices = std::move(indices);
  g->drawnVertices = std::move(drawn);
  m_geometries.emplace(key, g);
  return g;
}

void CGLRenderDevice::DropUnused(std::vector<Level>&& levels) {
  std::vector<uint64_t> keys;
  for (const Level& level : levels)
    if (level.geometry) keys.push_back(level.geometry->key);
  levels.clear();
  const bool current = m_widget.context() && m_widget.isValid();
  for (uint64_t key : keys) {
    auto [it, last] = m_geometries.equal_range(key);
    while (it != last) {
      // Held by the table only.
      if (it->second.use_count() > 1) {
        ++it;
        continue;
      }
      if (current) {
        m_widget.makeCurrent();
        ForgetSent();
        QOpenGLFunctions* gl = m_widget.context()->functions();
        gl->glDeleteBuffers(1, &it->second->vertexBuffer);
        gl->glDeleteBuffers(1, &it->second->indexBuffer);
      }
      it = m_geometries.erase(it);
    }
  }
}

GfxHandle CGLRenderDevice::CreateBatch(const GfxBatch& batch) {
  auto b = std::make_unique<Batch>();
  b->material = batch.material;
  b->matrix = batch.matrix;
  b->featureSize = batch.featureSize;
  b->wrapU = batch.wrapU;
  for (const GfxBatchLevel& level : batch.levels) {
    if (level.triangles.empty()) {
      // Made when first drawn.
      if (level.make) b->levels.push_back({nullptr, level.maxPixels, level.make});
      continue;
    }
    auto g = ShareGeometry(level.vertices, level.triangles, batch.wrapU);
    if (!g) {
      DropUnused(std::move(b->levels));
      return 0;
    }
    b->levels.push_back({std::move(g), level.maxPixels, nullptr});
  }
  auto full = ShareGeometry(batch.vertices, batch.triangles, batch.wrapU);
  if (!full) {
    DropUnused(std::move(b->levels));
    return 0;
  }
  b->levels.push_back({std::move(full), 1e30f, nullptr});
  return Store(m_batches, std::move(b));
}

void CGLRenderDevice::ReleaseBatch(GfxHandle batch) {
  Batch* b = Find(m_batches, batch);
  if (!b) return;
  DropUnused(std::move(b->levels));
  m_batches[batch - 1].reset();
}

bool CGLRenderDevice::FrontTriangles(const Geometry& g, const Mat& objectToView, const Mat& projection,
                                     bool wide) {
  // Object space to clip space, as the renderer has it.
  const Mat t = Multiply(Multiply(objectToView, FlipZ()), GLProjection(projection, m_nWidth, m_nHeight));
  // A triangle's winding on the screen is the sign of the 3 x 3
  // determinant of its corners' clip x, y and w.  With e the point whose
  // clip x, y and w are 0 (the eye: the cofactors of a fourth column beside
  // the x, y and w columns), that sign is the one of -(n.e - e_w n.a) for
  // the triangle's normal n by its winding and its corner a.  A triangle
  // counter-clockwise on the screen is culled: n.e - e_w n.a < 0.
  double c[4][3];
  for (int i = 0; i < 4; ++i) {
    c[i][0] = t[4 * i];
    c[i][1] = t[4 * i + 1];
    c[i][2] = t[4 * i + 3];
  }
  double e[4];
  for (int i = 0; i < 4; ++i) {
    const double* r[3];
    for (int j = 0, k = 0; j < 4; ++j)
      if (j != i) r[k++] = c[j];
    const double minor = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                         r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    e[i] = (i + 3) % 2 ? -minor : minor;
  }
  const double exyz = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  double q[4], margin;
  // A triangle is left out only when it faces away by more than rounding
  // could turn: the eye lies behind its plane by a thousandth of its
  // distance (or, for an eye at infinity, by a thousandth of a radian).
  constexpr double kMargin = 1e-3;
  if (std::fabs(e[3]) > 1e-9 * exyz) {
    const double scale = 1.0 / std::fabs(e[3]);
    for (int i = 0; i < 4; ++i) q[i] = e[i] * scale;
    const double sign = e[3] > 0 ? 1.0 : -1.0;
    const double dx = q[0] * sign - g.centre[0], dy = q[1] * sign - g.centre[1], dz = q[2] * sign - g.centre[2];
    margin = kMargin * (std::sqrt(dx * dx + dy * dy + dz * dz) + g.radius);
  } else if (exyz > 0) {
    for (int i = 0; i < 4; ++i) q[i] = e[i] / exyz;
    margin = kMargin;
  } else {
    return false;
  }
  if (!std::isfinite(margin)) return false;
  const float qx = static_cast<float>(q[0]), qy = static_cast<float>(q[1]), qz = static_cast<float>(q[2]),
              qw = static_cast<float>(q[3]), limit = static_cast<float>(-margin);
  const size_t triangles = g.planes.size();
  const unsigned* corner = g.cornerIndices.data();
  const std::array<float, 4>* plane = g.planes.data();
  auto keep = [&](auto& out) {
    out.resize(3 * triangles);
    auto* o = out.data();
    size_t kept = 0;
    for (size_t i = 0; i < triangles; ++i) {
      const std::array<float, 4>& p = plane[i];
      using Index = std::remove_reference_t<decltype(*o)>;
      o[kept] = static_cast<Index>(corner[3 * i]);
      o[kept + 1] = static_cast<Index>(corner[3 * i + 1]);
      o[kept + 2] = static_cast<Index>(corner[3 * i + 2]);
      kept += p[0] * qx + p[1] * qy + p[2] * qz - p[3] * qw >= limit ? 3 : 0;
    }
    out.resize(kept);
  };
  if (g.shortIndices && !wide)
    keep(m_frontShort);
  else
    keep(m_frontLong);
  return true;
}

size_t CGLRenderDevice::DrawGeometry(Geometry& g, const Mat& objectToView, const Mat& projection) {
  QOpenGLFunctions* gl = m_widget.context()->functions();
  if (!m_sent.arrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    m_sent.arrays = true;
  }
  const GLsizei stride = sizeof(GfxVertex);
  if (m_state.fill == kFillWire) {
    // Edge flags belong to a triangle's corners: drawn de-indexed.
    if (g.wire.empty()) {
      for (const GfxTriangle& t : g.sourceTriangles) {
        GfxVertex v[3] = {g.source[t.v1], g.source[t.v2], g.source[t.v3]};
        if (g.wrapU && CrossesSeam(v[0], v[1], v[2]))
          for (GfxVertex& x : v)
            if (x.u < 0.5f) x.u += 1.0f;
        // Edge k of a triangle starts at its vertex k.
        for (int k = 0; k < 3; ++k) {
          g.wire.push_back(v[k]);
          g.edges.push_back((t.flags & (kGfxEdge1 << k)) ? GL_TRUE : GL_FALSE);
        }
      }
    }
    if (g.wire.empty()) return 0;  // a batch without triangles draws nothing
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexPointer(3, GL_FLOAT, stride, &g.wire[0].x);
    glNormalPointer(GL_FLOAT, stride, &g.wire[0].nx);
    glTexCoordPointer(2, GL_FLOAT, stride, &g.wire[0].u);
    glEnableClientState(GL_EDGE_FLAG_ARRAY);
    glEdgeFlagPointer(1, g.edges.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.wire.size()));
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    return g.triangles;
  }
  // The triangles facing away are culled by the renderer only after their
  // vertices were lit and projected: left out here, they cost nothing.
  const bool front = m_bFrontTest && m_state.fill == kFillSolid && FrontTriangles(g, objectToView, projection);
  const size_t count = !front ? g.indices : g.shortIndices ? m_frontShort.size() : m_frontLong.size();
  if (count == 0) return 0;
  gl->glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer);
  glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(GfxVertex, x)));
  glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(GfxVertex, nx)));
  glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(GfxVertex, u)));
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (front) {
    if (g.shortIndices)
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, m_frontShort.data());
    else
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, m_frontLong.data());
  } else {
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  return count / 3;
}

void CGLRenderDevice::ForgetSent() {
  if (m_sent.arrays) {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  if (m_sent.texture) glDisable(GL_TEXTURE_2D);
  SetTextureMatrix(-1, 0);
  m_sent = Sent();
}

void CGLRenderDevice::ApplyTexture(GfxHandle texture, bool throughMatrix) {
  const unsigned name =
      texture >= 1 && texture <= m_textures.size() ? m_textures[texture - 1] : 0;
  Strip strip;
  if (name) strip = m_textureStrips[texture - 1];
  Atlas* atlas = strip.atlas >= 0 ? m_atlases[static_cast<size_t>(strip.atlas)].get() : nullptr;
  // What waited is uploaded now.
  if (atlas && atlas->pending) FlushAtlas(*atlas);
  if (atlas && throughMatrix)
    SetTextureMatrix(strip.strip, static_cast<int>(atlas->used.size()));
  else
    SetTextureMatrix(-1, 0);
  if (m_sent.valid && m_sent.texture == name && m_sent.filter == m_state.filter && m_sent.blend == m_state.blend)
    return;
  if (!name) {
    glDisable(GL_TEXTURE_2D);
  } else {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    // Filters belong to the texture object: set for each one bound.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilter(m_state.filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, MagFilter(m_state.filter));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, TextureEnv(m_state.blend));
  }
  m_sent.texture = name;
  m_sent.filter = m_state.filter;
  m_sent.blend = m_state.blend;
}

void CGLRenderDevice::BatchTransforms(const Batch& batch, Mat& objectToView, Mat& projection) {
  const Mat* world = Find(m_matrices, m_transforms[kWorld]);
  const Mat* view = Find(m_matrices, m_transforms[kView]);
  const Mat* proj = Find(m_matrices, m_transforms[kProjection]);
  const Mat* object = Find(m_matrices, batch.matrix);
  objectToView = object ? *object : Identity();
  if (world) objectToView = Multiply(objectToView, *world);
  if (view) objectToView = Multiply(objectToView, *view);
  projection = proj ? *proj : Identity();
}

void CGLRenderDevice::LoadTransforms(const Mat& objectToView, const Mat& projection) {
  const Mat* view = Find(m_matrices, m_transforms[kView]);

  const Mat s = FlipZ();
  const Mat glProjection = GLProjection(projection, m_nWidth, m_nHeight);
  if (!m_sent.valid || glProjection != m_sent.projection) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glProjection.data());
    glMatrixMode(GL_MODELVIEW);
    m_sent.projection = glProjection;
  }
  const Mat viewS = Multiply(view ? *view : Identity(), s);
  auto sameLights = [&] {
    if (m_sent.lightView != viewS || m_sent.ambient != m_nAmbient || m_sent.lights.size() != m_lights.size())
      return false;
    for (size_t i = 0; i < m_lights.size(); ++i) {
      const Light &a = m_lights[i], &b = m_sent.lights[i];
      if (a.used != b.used || a.added != b.added || !SameLight(a.light, b.light)) return false;
    }
    return true;
  };
  if (!m_sent.valid || !sameLights()) {
    SendLights(viewS);
    m_sent.lightView = viewS;
    m_sent.lights = m_lights;
    m_sent.ambient = m_nAmbient;
  }
  glLoadMatrixf(Multiply(objectToView, s).data());
}

void CGLRenderDevice::SendLights(const Mat& viewS) {
  // Lights in world directions under the view.
  glLoadMatrixf(viewS.data());
  int used = 0;
  for (const Light& l : m_lights) {
    if (!l.used || !l.added || used >= 8) continue;
    const GLenum id = GL_LIGHT0 + used++;
    float colour[4];
    SetColour(colour, l.light.color);
    const float black[4] = {0, 0, 0, 1};
    const float position[4] = {-l.light.direction[0], -l.light.direction[1], -l.light.direction[2], 0.0f};
    glLightfv(id, GL_POSITION, position);
    glLightfv(id, GL_DIFFUSE, colour);
    glLightfv(id, GL_SPECULAR, colour);
    glLightfv(id, GL_AMBIENT, black);
    glEnable(id);
  }
  for (int i = used; i < 8; ++i) glDisable(GL_LIGHT0 + i);
  const float ambient[4] = {((m_nAmbient >> 16) & 0xFF) / 255.0f, ((m_nAmbient >> 8) & 0xFF) / 255.0f,
                            (m_nAmbient & 0xFF) / 255.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

const CGLRenderDevice::Level* CGLRenderDevice::ChooseLevel(Batch& batch, const Mat& objectToView,
                                                           const Mat& projection) {
  // The level of detail: the feature's size in pixels at the nearest
  // depth of its centre (a sphere's centre; a tube's nearest axis point).
  // A level made now is uploaded before any state is sent.
  const Level* level = &batch.levels.back();
  if (batch.levels.size() > 1 && batch.featureSize > 0) {
    const Geometry& full = *batch.levels.back().geometry;  // its bounding sphere
    const float* c = full.centre;
    const float z = c[0] * objectToView[2] + c[1] * objectToView[6] + c[2] * objectToView[10] + objectToView[14];
    const float near = z - std::max(0.0f, full.radius - batch.featureSize);
    const float w = near * projection[11] + projection[15];
    if (w > 1e-4f) {
      const float pixels = batch.featureSize * std::fabs(projection[5]) * m_nHeight / 2.0f / w;
      for (Level& l : batch.levels) {
        if (pixels > l.maxPixels) continue;
        if (!l.geometry && l.make) {
          std::vector<GfxVertex> vertices;
          std::vector<GfxTriangle> triangles;
          if (l.make(vertices, triangles) && !triangles.empty())
            l.geometry = ShareGeometry(vertices, triangles, batch.wrapU);
          // Made once, or never again.
          l.make = nullptr;
        }
        if (!l.geometry) continue;
        level = &l;
        break;
      }
    }
  }
  return level;
}

void CGLRenderDevice::SendMaterial(const GfxMaterial& material) {
  GfxMaterial colours = material;
  colours.texture = 0;
  if (m_sent.valid && colours == m_sent.material && m_state.specular == m_sent.specular) return;
  glEnable(GL_LIGHTING);
  float c[4];
  SetColour(c, material.ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
  SetColour(c, material.diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
  SetColour(c, m_state.specular ? material.specular : GfxColor{0, 0, 0, 1});
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
  SetColour(c, material.emissive);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material.power, 0.0f, 128.0f));
  m_sent.material = colours;
  m_sent.specular = m_state.specular;
}

void CGLRenderDevice::GrowExtent(const Geometry& g, const Mat& objectToView, const Mat& projection,
                                 GfxRect* extent) {
  if (!extent) return;
  // The screen rectangle of the projected vertices.
  const Mat full = Multiply(objectToView, projection);
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (const std::array<float, 3>& v : g.corners) {
    const float p[4] = {v[0], v[1], v[2], 1.0f};
    float q[4];
    for (int col = 0; col < 4; ++col)
      q[col] = p[0] * full[col] + p[1] * full[4 + col] + p[2] * full[8 + col] + p[3] * full[12 + col];
    if (q[3] <= 0.0f) continue;
    const float sx = m_nWidth / 2.0f + q[0] / q[3] * m_nHeight / 2.0f;
    const float sy = m_nHeight / 2.0f - q[1] / q[3] * m_nHeight / 2.0f;
    x0 = std::min(x0, sx);
    y0 = std::min(y0, sy);
    x1 = std::max(x1, sx);
    y1 = std::max(y1, sy);
  }
  if (x0 > x1) return;
  GfxRect r{static_cast<int32_t>(std::floor(std::max(0.0f, x0))), static_cast<int32_t>(std::floor(std::max(0.0f, y0))),
            static_cast<int32_t>(std::ceil(std::min<float>(static_cast<float>(m_nWidth), x1))),
            static_cast<int32_t>(std::ceil(std::min<float>(static_cast<float>(m_nHeight), y1)))};
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (extent->left >= extent->right || extent->top >= extent->bottom) {
    *extent = r;
  } else {
    extent->left = std::min(extent->left, r.left);
    extent->top = std::min(extent->top, r.top);
    extent->right = std::max(extent->right, r.right);
    extent->bottom = std::max(extent->bottom, r.bottom);
  }
}

void CGLRenderDevice::Flushed(size_t triangles) {
  m_nUnflushed += triangles;
  if (m_nUnflushed >= kFlushTriangles) {
    glFlush();
    m_nUnflushed = 0;
  }
}

bool CGLRenderDevice::ExecuteBatch(GfxHandle handle, GfxRect* extent) {
  Batch* batch = Find(m_batches, handle);
  if (!batch) {
    m_nResult = DeviceResult(716);
    return false;
  }
  if (!Current()) return false;
  Mat objectToView, projection;
  BatchTransforms(*batch, objectToView, projection);
  const Level* level = ChooseLevel(*batch, objectToView, projection);
  DrawAlone(*batch, *level->geometry, objectToView, projection, extent);
  m_widget.MarkDrawn();
  return CheckGL();
}

void CGLRenderDevice::DrawAlone(const Batch& batch, Geometry& g, const Mat& objectToView, const Mat& projection,
                                GfxRect* extent) {
  LoadTransforms(objectToView, projection);
  GfxMaterial material;
  if (GfxMaterial* m = Find(m_materials, batch.material)) material = *m;
  SendMaterial(material);
  ApplyTexture(material.texture);
  const size_t sent = DrawGeometry(g, objectToView, projection);
  m_sent.valid = true;
  m_nTriangles += g.triangles;
  m_nSentTriangles += sent;
  Flushed(sent);
  GrowExtent(g, objectToView, projection, extent);
}

namespace {

// The normals' matrix of an affine object-to-view matrix (row vectors):
// the inverse transpose of its 3 x 3 part; false when it is not affine or
// has no inverse.
bool NormalMatrix(const Mat& m, float n[9]) {
  if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return false;
  const double a[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
  double cofactor[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cofactor[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
    }
  const double det = a[0][0] * cofactor[0][0] + a[0][1] * cofactor[0][1] + a[0][2] * cofactor[0][2];
  if (!(std::fabs(det) > 1e-30) || !std::isfinite(det)) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) n[3 * r + c] = static_cast<float>(cofactor[r][c] / det);
  return true;
}

}  // namespace

bool CGLRenderDevice::ExecuteBatches(const std::vector<GfxHandle>& handles, GfxRect* extent) {
  if (!m_bMerge || m_state.fill != kFillSolid) return IRenderDevice::ExecuteBatches(handles, extent);
  if (handles.empty()) return true;
  if (!Current()) return false;
  // Batches of one material and texture are drawn together: their
  // vertices taken to view space here, their texture strips to the
  // atlas's rows, the triangles facing away left out.  One draw a group
  // instead of one a batch, whose fixed cost the software renderer pays
  // again for each.
  m_nGroups = 0;
  Mat projection = Identity();
  bool ok = true;
  size_t pending = 0;  // triangles in the groups since they were last drawn
  for (GfxHandle handle : handles) {
    Batch* batch = Find(m_batches, handle);
    if (!batch) {
      m_nResult = DeviceResult(716);
      ok = false;
      break;
    }
    Mat objectToView;
    BatchTransforms(*batch, objectToView, projection);
    const Level* level = ChooseLevel(*batch, objectToView, projection);
    Geometry& g = *level->geometry;
    float normals[9];
    if (!NormalMatrix(objectToView, normals) || g.drawnVertices.empty()) {
      // Drawn by itself after what came before it.
      DrawGroups(projection);
      DrawAlone(*batch, g, objectToView, projection, extent);
      continue;
    }
    GfxMaterial material;
    if (GfxMaterial* m = Find(m_materials, batch->material)) material = *m;
    m_nTriangles += g.triangles;
    GrowExtent(g, objectToView, projection, extent);
    const GfxHandle texture = material.texture;
    const unsigned name = texture >= 1 && texture <= m_textures.size() ? m_textures[texture - 1] : 0;
    material.texture = 0;
    // A strip of an atlas: v onto the strip's rows, as the texture matrix
    // would take it.
    float vScale = 1.0f, vOffset = 0.0f;
    if (name && m_textureStrips[texture - 1].atlas >= 0) {
      const Strip& strip = m_textureStrips[texture - 1];
      const float strips = static_cast<float>(m_atlases[static_cast<size_t>(strip.atlas)]->used.size());
      vScale = 1.0f / strips;
      vOffset = static_cast<float>(strip.strip) / strips;
    }
    size_t k = 0;
    while (k < m_nGroups && !(m_groups[k].name == name && m_groups[k].colours == material)) ++k;
    if (k == m_nGroups) {
      if (m_groups.size() == k) m_groups.emplace_back();
      MergedGroup& fresh = m_groups[k];
      fresh.colours = material;
      fresh.texture = texture;
      fresh.name = name;
      fresh.vertices.clear();
      fresh.indices.clear();
      ++m_nGroups;
    }
    MergedGroup& group = m_groups[k];
    const bool front = m_bFrontTest && FrontTriangles(g, objectToView, projection, true);
    const std::vector<unsigned>& corners = front ? m_frontLong : g.cornerIndices;
    // Each vertex a kept triangle uses, once.
    if (m_slotStamp.size() < g.drawnVertices.size()) {
      m_slotStamp.resize(g.drawnVertices.size(), 0);
      m_slot.resize(g.drawnVertices.size(), 0);
    }
    if (++m_nStamp == 0) {
      std::fill(m_slotStamp.begin(), m_slotStamp.end(), 0);
      m_nStamp = 1;
    }
    const Mat& m = objectToView;
    for (unsigned index : corners) {
      if (m_slotStamp[index] != m_nStamp) {
        m_slotStamp[index] = m_nStamp;
        m_slot[index] = static_cast<unsigned>(group.vertices.size());
        const GfxVertex& v = g.drawnVertices[index];
        GfxVertex& o = group.vertices.emplace_back();
        o.x = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
        o.y = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
        o.z = v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14];
        o.nx = v.nx * normals[0] + v.ny * normals[3] + v.nz * normals[6];
        o.ny = v.nx * normals[1] + v.ny * normals[4] + v.nz * normals[7];
        o.nz = v.nx * normals[2] + v.ny * normals[5] + v.nz * normals[8];
        o.u = v.u;
        o.v = v.v * vScale + vOffset;
      }
      group.indices.push_back(m_slot[index]);
    }
    m_nSentTriangles += corners.size() / 3;
    // The groups are drawn every so many triangles: a group drawn whole
    // before the next would have its far batches shaded before the near
    // batches of a later group hide them.  In slices of the nearest-first
    // order, the depth test rejects most of what is hidden.
    pending += corners.size() / 3;
    if (pending >= kMergeSlice) {
      DrawGroups(projection);
      pending = 0;
    }
  }
  DrawGroups(projection);
  m_widget.MarkDrawn();
  return CheckGL() && ok;
}

void CGLRenderDevice::DrawGroups(const Mat& projection) {
  if (m_nGroups == 0) return;
  // The vertices are in view space already.
  LoadTransforms(Identity(), projection);
  if (!m_sent.arrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    m_sent.arrays = true;
  }
  QOpenGLExtraFunctions* gl = m_widget.context()->extraFunctions();
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  const GLsizei stride = sizeof(GfxVertex);
  for (size_t k = 0; k < m_nGroups; ++k) {
    MergedGroup& group = m_groups[k];
    if (group.indices.empty()) continue;
    SendMaterial(group.colours);
    ApplyTexture(group.texture, false);
    m_sent.valid = true;
    glVertexPointer(3, GL_FLOAT, stride, &group.vertices[0].x);
    glNormalPointer(GL_FLOAT, stride, &group.vertices[0].nx);
    glTexCoordPointer(2, GL_FLOAT, stride, &group.vertices[0].u);
    const GLuint last = static_cast<GLuint>(group.vertices.size() - 1);
    // In parts, each handed to the renderer as it is sent.
    constexpr size_t kPart = 3 * kFlushTriangles;
    for (size_t at = 0; at < group.indices.size(); at += kPart) {
      const size_t count = std::min(kPart, group.indices.size() - at);
      gl->glDrawRangeElements(GL_TRIANGLES, 0, last, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                              group.indices.data() + at);
      Flushed(count / 3);
    }
  }
  m_nGroups = 0;
}

bool CGLRenderDevice::DrawLabel(GfxHandle texture, const float point[3], int32_t width, int32_t height,
                                float lift) {
  GfxLabel label{texture, {point[0], point[1], point[2]}, width, height, lift};
  return DrawLabels({label});
}

bool CGLRenderDevice::DrawLabels(const std::vector<GfxLabel>& labels) {
  auto drawable = [this](const GfxLabel& l) {
    return l.texture >= 1 && l.texture <= m_textures.size() && m_textures[l.texture - 1] && l.width > 0 &&
           l.height > 0;
  };
  const bool ok = std::all_of(labels.begin(), labels.end(), drawable);
  if (!ok) m_nResult = kResultInvalidArg;
  if (labels.empty()) return ok;
  if (!Current()) return false;
  const Mat* world = Find(m_matrices, m_transforms[kWorld]);
  const Mat* view = Find(m_matrices, m_transforms[kView]);
  const Mat* proj = Find(m_matrices, m_transforms[kProjection]);
  const Mat toView = Multiply(world ? *world : Identity(), view ? *view : Identity());
  const Mat projection = proj ? *proj : Identity();
  const float scale = std::fabs(projection[5]) * m_nHeight / 2.0f;
  // Each label's quad in view space, then the quads of one texture drawn
  // together (in the order their textures first come).
  using Quad = LabelQuad;
  std::vector<Quad>& quads = m_labelQuads;
  quads.clear();
  for (const GfxLabel& l : labels) {
    if (!drawable(l)) continue;
    Quad q;
    q.name = m_textures[l.texture - 1];
    for (int c = 0; c < 3; ++c)
      q.p[c] = l.point[0] * toView[c] + l.point[1] * toView[4 + c] + l.point[2] * toView[8 + c] + toView[12 + c];
    q.p[2] -= l.lift;
    const float w = q.p[2] * projection[11] + projection[15];
    if (w <= 1e-3f || scale <= 0) continue;  // behind the viewer
    // Pixels to view units at that depth.
    q.hx = l.width / 2.0f * w / scale;
    q.hy = l.height / 2.0f * w / scale;
    q.first = quads.size();
    for (const Quad& o : quads)
      if (o.name == q.name) {
        q.first = o.first;
        break;
      }
    quads.push_back(q);
  }
  if (quads.empty()) return ok && CheckGL();
  std::stable_sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) { return a.first < b.first; });
  ForgetSent();
  const Mat s = FlipZ();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(GLProjection(projection, m_nWidth, m_nHeight).data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(s.data());
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (size_t i = 0; i < quads.size();) {
    glBindTexture(GL_TEXTURE_2D, quads[i].name);
    // Drawn at its own size: no mip levels, sharp texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBegin(GL_QUADS);
    const unsigned name = quads[i].name;
    for (; i < quads.size() && quads[i].name == name; ++i) {
      const Quad& q = quads[i];
      glTexCoord2f(0, 0);
      glVertex3f(q.p[0] - q.hx, q.p[1] + q.hy, q.p[2]);
      glTexCoord2f(1, 0);
      glVertex3f(q.p[0] + q.hx, q.p[1] + q.hy, q.p[2]);
      glTexCoord2f(1, 1);
      glVertex3f(q.p[0] + q.hx, q.p[1] - q.hy, q.p[2]);
      glTexCoord2f(0, 1);
      glVertex3f(q.p[0] - q.hx, q.p[1] - q.hy, q.p[2]);
    }
    glEnd();
  }
  glPopAttrib();
  m_nTriangles += 2 * quads.size();
  m_nSentTriangles += 2 * quads.size();
  m_widget.MarkDrawn();
  return CheckGL() && ok;
}

bool CGLRenderDevice::SetOverlayText(int slot, const std::string& text, int32_t fontHeight, int32_t& width,
                                     int32_t& height) {
  if (slot < 0 || slot > 2) {
    m_nResult = kResultInvalidArg;
    return false;
  }
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(std::max(1, fontHeight));
  const QFontMetrics metrics(font);
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  width = std::max(1, metrics.horizontalAdvance(s));
  height = std::max(1, metrics.height());
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 0));
    painter.drawText(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop, s);
  }
  // Black is the colour key: transparent.
  GfxImage pixels;
  pixels.Resize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = image.pixel(x, y) & 0xFFFFFFu;
      pixels.At(x, y) = p ? (0xFF000000u | p) : 0u;
    }
  if (!Current()) return false;
  ForgetSent();
  Overlay& o = m_overlays[slot];
  o.text = text;
  o.fontHeight = fontHeight;
  if (!o.texture) glGenTextures(1, &o.texture);
  glBindTexture(GL_TEXTURE_2D, o.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.pixels.data());
  o.width = width;
  o.height = height;
  return CheckGL();
}

bool CGLRenderDevice::DrawOverlay(int slot, int32_t x, int32_t y) {
  if (slot < 0 || slot > 2 || !m_overlays[slot].texture) {
    m_nResult = kResultInvalidArg;
    return false;
  }
  if (!Current()) return false;
  DrawPendingBackground();
  ForgetSent();
  const Overlay& o = m_overlays[slot];
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, o.texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, m_nWidth, m_nHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2i(x, y);
  glTexCoord2f(1, 0);
  glVertex2i(x + o.width, y);
  glTexCoord2f(1, 1);
  glVertex2i(x + o.width, y + o.height);
  glTexCoord2f(0, 1);
  glVertex2i(x, y + o.height);
  glEnd();
  glPopAttrib();
  return CheckGL();
}

void CGLRenderDevice::ReleaseOverlays() {
  const bool current = Current();
  if (current) ForgetSent();
  for (Overlay& o : m_overlays) {
    if (o.texture && current) glDeleteTextures(1, &o.texture);
    o = {};
  }
}

bool CGLRenderDevice::Present() {
  if (!Current()) return false;
  DrawPendingBackground();
  ForgetSent();
  m_nUnflushed = 0;
  glFlush();
  m_widget.ShowFrame();
  return CheckGL();
}

QImage CGLRenderDevice::ReadBack() {
  if (!Current()) return {};
  DrawPendingBackground();
  ForgetSent();
  glFinish();
  const qreal dpr = m_widget.devicePixelRatioF();
  const int w = static_cast<int>(m_widget.width() * dpr), h = static_cast<int>(m_widget.height() * dpr);
  QImage image(w, h, QImage::Format_RGBA8888);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
  return image.mirrored();
}

void CGLRenderDevice::ReleaseAll() {
  const bool current = m_widget.context() && m_widget.isValid();
  if (current) {
    m_widget.makeCurrent();
    ForgetSent();
  }
  m_sent = Sent();
  for (auto& [key, g] : m_geometries)
    if (current) {
      m_widget.context()->functions()->glDeleteBuffers(1, &g->vertexBuffer);
      m_widget.context()->functions()->glDeleteBuffers(1, &g->indexBuffer);
    }
  m_geometries.clear();
  for (size_t i = 0; i < m_textures.size(); ++i)
    if (m_textures[i] && current && m_textureStrips[i].atlas < 0) glDeleteTextures(1, &m_textures[i]);
  for (auto& atlas : m_atlases)
    if (atlas && current) glDeleteTextures(1, &atlas->name);
  m_atlases.clear();
  m_textureStrips.clear();
  for (Overlay& o : m_overlays)
    if (o.texture && current) glDeleteTextures(1, &o.texture);
  m_batches.clear();
  m_textures.clear();
  m_textureColours.clear();
  m_hPendingBackground = 0;
  for (Overlay& o : m_overlays) o = {};
}

// --- the widget ---

CGLViewWidget::CGLViewWidget(QWidget* parent) : QWidget(parent), m_pDevice(new CGLRenderDevice(*this)) {
  // The picture covers the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  m_format = QSurfaceFormat::defaultFormat();
  m_format.setDepthBufferSize(24);
  m_format.setProfile(QSurfaceFormat::CompatibilityProfile);
}

CGLViewWidget::~CGLViewWidget() {
  m_pDevice->ReleaseAll();
  if (m_pContext && m_pContext->makeCurrent(m_pSurface.get())) {
    m_pFramebuffer.reset();
    m_pContext->doneCurrent();
  }
}

void CGLViewWidget::Initialise() {
  if (m_pContext || m_bNoContext || width() <= 0 || height() <= 0) return;
  auto surface = std::make_unique<QOffscreenSurface>(screen());
  surface->setFormat(m_format);
  surface->create();
  auto context = std::make_unique<QOpenGLContext>();
  context->setFormat(m_format);
  if (!surface->isValid() || !context->create() || !context->makeCurrent(surface.get())) {
    // Asked once: the view stays black and its device reports no context.
    m_bNoContext = true;
    qWarning("No OpenGL context could be made for a 3D view.");
    return;
  }
  m_pSurface = std::move(surface);
  m_pContext = std::move(context);
  MakeFramebuffer();
  initializeGL();
  resizeGL(width(), height());
}

void CGLViewWidget::MakeFramebuffer() {
  const qreal dpr = devicePixelRatioF();
  const QSize size(std::max(1, static_cast<int>(width() * dpr)), std::max(1, static_cast<int>(height() * dpr)));
  if (m_pFramebuffer && m_pFramebuffer->size() == size) return;
  m_pFramebuffer.reset();
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
  format.setInternalTextureFormat(GL_RGBA8);
  m_pFramebuffer = std::make_unique<QOpenGLFramebufferObject>(size, format);
  m_pFramebuffer->bind();
  m_bPictureStale = true;
}

void CGLViewWidget::makeCurrent() {
  if (!m_pContext || !m_pContext->makeCurrent(m_pSurface.get())) return;
  if (m_pFramebuffer) m_pFramebuffer->bind();
}

void CGLViewWidget::doneCurrent() {
  if (m_pContext) m_pContext->doneCurrent();
}

void CGLViewWidget::ReadPicture() {
  if (!isValid()) return;
  makeCurrent();
  const QSize size = m_pFramebuffer->size();
  if (m_picture.size() != size) m_picture = QImage(size, QImage::Format_RGB32);
  // Rows come bottom up; BGRA bytes are the image's 0xAARRGGBB words.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_BYTE, m_picture.bits());
  m_picture.mirror(false, true);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(m_picture.scanLine(y));
    for (int x = 0; x < size.width(); ++x) row[x] |= 0xFF000000u;
  }
  m_picture.setDevicePixelRatio(devicePixelRatioF());
  m_bPictureStale = false;
}

QImage CGLViewWidget::grabFramebuffer() {
  if (!isValid()) return {};
  ReadPicture();
  return m_picture.copy();
}

void CGLViewWidget::ShowFrame() {
  m_bPictureStale = true;
  if (!m_bPainting) update();
}

void CGLViewWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Initialise();
}

void CGLViewWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!m_pContext) {
    if (isVisible()) Initialise();
    return;
  }
  makeCurrent();
  MakeFramebuffer();
  resizeGL(width(), height());
  // The new framebuffer is painted at once (its owner draws a frame).
  RunPaintGL();
  update();
}

void CGLViewWidget::RunPaintGL() {
  if (!isValid()) return;
  const bool painting = m_bPainting;
  m_bPainting = true;
  makeCurrent();
  const QSize size = m_pFramebuffer->size();
  glViewport(0, 0, size.width(), size.height());
  paintGL();
  m_bPainting = painting;
}

void CGLViewWidget::paintEvent(QPaintEvent*) {
  Initialise();
  QPainter painter(this);
  if (!isValid()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  RunPaintGL();
  if (m_bPictureStale) ReadPicture();
  painter.drawImage(rect(), m_picture);
}

void CGLViewWidget::initializeGL() {
  const GLubyte* renderer = glGetString(GL_RENDERER);
  m_strRenderer = renderer ? QString::fromLatin1(reinterpret_cast<const char*>(renderer)) : QString();
  m_bDrawn = false;
  m_pDevice->ContextMade();
}

void CGLViewWidget::resizeGL(int, int) {
  m_bDrawn = false;
  m_pDevice->StateChanged();
}

void CGLViewWidget::paintGL() {
  m_pDevice->StateChanged();
  if (m_bDrawn) return;
  // A new framebuffer: black until the owner draws a frame.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  m_bPictureStale = true;
  if (m_lostFrame) m_lostFrame();
}
