// The GL drawing device: context, buffers, render state, clearing and the
// background, matrices, materials, lights, presentation and release.
#include "platform/gfx/ui/GLRenderDevice.h"

#include "platform/gfx/ResultCodes.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <cmath>

#include "platform/gfx/ui/GLDeviceParts.h"

using namespace gldevice;

// Keeps matrices, materials and lights as plain records behind handles, and turns render state,
// clearing and the background into GL calls. Handles count from 1, so 0 means none. A frame runs
// from Clear through the drawing calls to Present; a background image may wait in
// m_hPendingBackground after Clear and is drawn by Present at the latest. Methods that call GL
// make the context current first, and those that report success mostly end in CheckGL, which
// leaves the outcome in m_nResult. ForgetSent goes before changes to GL state, so that the next
// batch does not build on what was sent earlier.
CGLRenderDevice::CGLRenderDevice(CGLViewWidget& widget) : m_widget(widget) {}

CGLRenderDevice::~CGLRenderDevice() = default;

// Must succeed before any GL call. On failure it leaves kGfxNoContext in m_nResult, so callers can
// simply return false.
bool CGLRenderDevice::Current() {
  if (!m_widget.context() || !m_widget.isValid()) {
    m_nResult = kGfxNoContext;
    return false;
  }
  m_widget.makeCurrent();
  return true;
}

// Reports the first error raised since the last check, which may stem from an earlier call, and
// drains the rest so that they are not blamed on the next one. m_nResult is written either way.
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
  // The format reports no positive depth size when none is known; 24 bits are assumed then.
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
  // Never below 1: a zero width or height would make the glOrtho call in DrawOverlay invalid and
  // the label scale zero.
  m_nWidth = std::max(1, width);
  m_nHeight = std::max(1, height);
  m_nResult = kGfxOk;
  return true;
}

// Nothing to free, as CreateBuffers only records a size.
void CGLRenderDevice::ReleaseBuffers() {}

bool CGLRenderDevice::SetViewport(int32_t width, int32_t height) {
  if (!Current()) return false;
  m_nWidth = std::max(1, width);
  m_nHeight = std::max(1, height);
  // The device's sizes are in the widget's logical pixels, the framebuffer's in physical ones: 800
  // x 600 at a ratio of 1.5 needs a viewport of 1200 x 900.
  const qreal dpr = m_widget.devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(m_nWidth * dpr), static_cast<GLsizei>(m_nHeight * dpr));
  return CheckGL();
}

bool CGLRenderDevice::ApplyRenderState(const GfxRenderState& state) {
  // Stored ahead of the context check; Clear reads zEnable and zWrite from it later.
  m_state = state;
  if (!Current()) return false;
  ForgetSent();
  glShadeModel(state.shade == kShadeFlat ? GL_FLAT : GL_SMOOTH);
  using ProvokingFn = void (*)(GLenum);
  // Looked up at run time because not every context offers it. Flat shading then takes a
  // triangle's colour from its first vertex, where GL's default is the last.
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
    // The colour is packed as 0xRRGGBB: 0x336699 gives 0.2, 0.4, 0.6.
    const float colour[4] = {((state.fogColor >> 16) & 0xFF) / 255.0f, ((state.fogColor >> 8) & 0xFF) / 255.0f,
                             (state.fogColor & 0xFF) / 255.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, colour);
  } else {
    glDisable(GL_FOG);
  }
  // Clockwise front faces; counter-clockwise ones are culled.
  glEnable(GL_CULL_FACE);
  // FrontTriangles leaves out triangles by this same winding; changing one without the other would
  // drop the visible faces.
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  // Matrices that scale would otherwise change the length of the normals and with it the lighting.
  glEnable(GL_NORMALIZE);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  // Highlights are added after texturing, so a dark texture does not dim them.
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  return CheckGL();
}

bool CGLRenderDevice::Clear(const std::vector<GfxRect>& rects, bool colour, bool z) {
  if (!Current()) return false;
  ForgetSent();
  // Black is used when the background handle names no material.
  GfxColor back{0, 0, 0, 0};
  GfxHandle texture = 0;
  if (GfxMaterial* m = Find(m_materials, m_hBackground)) {
    back = m->diffuse;
    texture = m->texture;
  }
  // A background image of one colour is that colour.
  if (texture && texture <= m_textureColours.size() && m_textureColours[texture - 1] >= 0) {
    // m_textureColours holds -1 for an image of several colours. With a single colour the clear
    // itself paints the background and no quad is needed.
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
    // glClear obeys the write masks: with zWrite off, the depth would stay uncleared. The mask of
    // the current state is put back after the clears.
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
      // GL counts rows from the bottom, the rectangles from the top. At a height of 600 and a
      // ratio of 1, top 100 and bottom 250 give y = 350 and a height of 150.
      glScissor(static_cast<GLint>(r.left * dpr), static_cast<GLint>((m_nHeight - r.bottom) * dpr),
                static_cast<GLsizei>((r.right - r.left) * dpr), static_cast<GLsizei>((r.bottom - r.top) * dpr));
      glClear(bits);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  glDepthMask(m_state.zWrite ? GL_TRUE : GL_FALSE);
  // A background still waiting from an earlier Clear is dropped; this call decides anew.
  m_hPendingBackground = 0;
  if (colour && texture && texture <= m_textures.size() && m_textures[texture - 1]) {
    // Waiting works only if depth tells covered pixels from bare ones: the whole depth buffer was
    // just cleared and the scene will test and write it. With zWrite off, the late background
    // would paint over the scene.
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

// Callers run ForgetSent first, since the matrices loaded here are not restored by glPopAttrib.
void CGLRenderDevice::DrawBackground(unsigned name, bool behind) {
  // A background image fills the viewport behind everything.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (behind) {
    glEnable(GL_DEPTH_TEST);
    // The quad at z = 1 lands on depth 1.0, the value Clear writes. Equal passes, so bare pixels
    // are filled, while anything nearer keeps its colour.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glMatrixMode(GL_PROJECTION);
  // With both matrices the identity, the corners at -1 and 1 are the corners of the viewport
  // whatever its size.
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
  // Reset before drawing, so that the image is drawn at most once per Clear and later calls in the
  // frame do nothing.
  m_hPendingBackground = 0;
  // The handle is checked again because the texture may have gone since Clear.
  if (!texture || texture > m_textures.size() || !m_textures[texture - 1]) return;
  ForgetSent();
  DrawBackground(m_textures[texture - 1], true);
}

// The handle is not checked here; Clear looks it up, so a change shows at the next Clear.
void CGLRenderDevice::SetBackground(GfxHandle material) { m_hBackground = material; }

GfxHandle CGLRenderDevice::CreateMatrix() { return Store(m_matrices, std::make_unique<Mat>(Identity())); }

bool CGLRenderDevice::SetMatrix(GfxHandle matrix, const float m[16]) {
  Mat* target = Find(m_matrices, matrix);
  if (!target) {
    m_nResult = kResultInvalidArg;
    return false;
  }
  // Overwritten in place: a transform bound to this handle uses the new values at the next draw,
  // with no need to bind again.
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
  // Handle 0 is allowed and unbinds the transform, which then counts as the identity.
  if (matrix && !Find(m_matrices, matrix)) {
    m_nResult = kResultInvalidArg;
    return false;
  }
  m_transforms[which] = matrix;
  return true;
}

void CGLRenderDevice::ReleaseMatrix(GfxHandle matrix) {
  if (Find(m_matrices, matrix)) m_matrices[matrix - 1].reset();
  // Bindings to the handle are cleared too, or a later matrix given the same handle would silently
  // take effect.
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
  // The background lets go of the handle as well, so that a material stored under it later does
  // not become the background.
  if (m_hBackground == handle) m_hBackground = 0;
}

GfxHandle CGLRenderDevice::CreateLight(const GfxLight& light) {
  // Released slots are used first: with lights 1 to 3 and 2 released, the next light gets handle
  // 2. A new light is not yet added to the scene.
  for (size_t i = 0; i < m_lights.size(); ++i)
    if (!m_lights[i].used) {
      m_lights[i] = {light, true, false};
      return static_cast<GfxHandle>(i + 1);
    }
  // Eight is the number of lights that fixed-function GL guarantees.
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
  // Only the description changes; whether the light is added stays as it was.
  m_lights[handle - 1].light = light;
  return true;
}

bool CGLRenderDevice::AddLight(GfxHandle handle) {
  if (handle < 1 || handle > m_lights.size() || !m_lights[handle - 1].used) {
    m_nResult = DeviceResult(750);
    return false;
  }
  // Just a flag, with no GL call here, so lights can be set up before a context exists.
  m_lights[handle - 1].added = true;
  return true;
}

bool CGLRenderDevice::RemoveLight(GfxHandle handle) {
  if (handle < 1 || handle > m_lights.size()) return false;
  // The slot stays in use, so AddLight can switch the same light on again.
  m_lights[handle - 1].added = false;
  return true;
}

void CGLRenderDevice::ReleaseLight(GfxHandle handle) {
  // The slot is emptied but not erased, which keeps the handles of the lights after it valid.
  if (handle >= 1 && handle <= m_lights.size()) m_lights[handle - 1] = {};
}

void CGLRenderDevice::SetAmbient(uint32_t colour) { m_nAmbient = colour; }

bool CGLRenderDevice::Present() {
  if (!Current()) return false;
  // The last chance for the waiting background: without it, a frame with an image background would
  // show bare clear colour.
  DrawPendingBackground();
  ForgetSent();
  // glFlush hands over everything drawn so far, so the count of unflushed triangles starts again.
  m_nUnflushed = 0;
  glFlush();
  m_widget.ShowFrame();
  return CheckGL();
}

QImage CGLRenderDevice::ReadBack() {
  if (!Current()) return {};
  // Draws the waiting background now, so that the picture read is complete even in the middle of a
  // frame.
  DrawPendingBackground();
  ForgetSent();
  glFinish();
  const qreal dpr = m_widget.devicePixelRatioF();
  const int w = static_cast<int>(m_widget.width() * dpr), h = static_cast<int>(m_widget.height() * dpr);
  QImage image(w, h, QImage::Format_RGBA8888);
  // QImage pads its rows to 4 bytes, and the packing has to agree with that.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
  // GL delivers the bottom row first; mirroring puts the top row first.
  return image.mirrored();
}

void CGLRenderDevice::ReleaseAll() {
  // Tested directly instead of through Current, so m_nResult is left alone. Without a context the
  // records are still cleared, but no GL object is deleted.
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
  // A texture with an atlas index is a strip of a shared device texture, which is deleted once
  // with its atlas below. m_textureStrips must therefore outlast this loop.
  for (size_t i = 0; i < m_textures.size(); ++i)
    if (m_textures[i] && current && m_textureStrips[i].atlas < 0) glDeleteTextures(1, &m_textures[i]);
  for (auto& atlas : m_atlases)
    if (atlas && current) glDeleteTextures(1, &atlas->name);
  m_atlases.clear();
  m_textureStrips.clear();
  for (Overlay& o : m_overlays)
    if (o.texture && current) glDeleteTextures(1, &o.texture);
  // Batches share ownership of their geometries, so the records themselves go only here; their
  // buffers were deleted above. Matrices, materials and lights hold no GL objects and are kept.
  m_batches.clear();
  m_textures.clear();
  m_textureColours.clear();
  m_hPendingBackground = 0;
  for (Overlay& o : m_overlays) o = {};
}
