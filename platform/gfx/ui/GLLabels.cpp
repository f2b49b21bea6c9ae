// Label images and overlay texts of the GL device.
#include "platform/gfx/ui/GLRenderDevice.h"

#include "platform/gfx/ResultCodes.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/gfx/ui/GLDeviceParts.h"

using namespace gldevice;

// Draws label images that stand at a point of the scene yet keep a fixed size in pixels, and
// overlay texts pinned to the screen. Labels become view-space quads under the bound transforms,
// are sorted into runs of one texture and sent run by run. An overlay must first be painted into a
// slot's texture by SetOverlayText; DrawOverlay refuses a slot without one. Both drawing paths lay
// down the pending background first and call ForgetSent, because they change matrices and bindings
// that batch drawing otherwise takes as already sent.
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
  // One bad label does not stop the others: the loop below skips it, the rest are drawn, and the
  // call still returns false. An empty list passes and needs no context.
  const bool ok = std::all_of(labels.begin(), labels.end(), drawable);
  if (!ok) m_nResult = kResultInvalidArg;
  if (labels.empty()) return ok;
  if (!Current()) return false;
  // The background goes behind the network first: drawn after the labels,
  // it would cover every label pixel that no tube or station lies behind
  // (labels over the scene write no depth).
  DrawPendingBackground();
  const Mat* world = Find(m_matrices, m_transforms[kWorld]);
  const Mat* view = Find(m_matrices, m_transforms[kView]);
  const Mat* proj = Find(m_matrices, m_transforms[kProjection]);
  // Points are row vectors, so world comes before view and the translation sits in elements 12 to
  // 14. An unbound transform counts as the identity.
  const Mat toView = Multiply(world ? *world : Identity(), view ? *view : Identity());
  const Mat projection = proj ? *proj : Identity();
  // Pixels covered by one view unit where w is 1; at other depths it is divided by w.
  const float scale = std::fabs(projection[5]) * m_nHeight / 2.0f;
  // Each label's quad in view space, then the quads of one texture drawn
  // together (in the order their textures first come).
  using Quad = LabelQuad;
  // A member used as the working list, so its storage is kept from one call to the next.
  std::vector<Quad>& quads = m_labelQuads;
  quads.clear();
  for (const GfxLabel& l : labels) {
    if (!drawable(l)) continue;
    Quad q;
    q.name = m_textures[l.texture - 1];
    for (int c = 0; c < 3; ++c)
      q.p[c] = l.point[0] * toView[c] + l.point[1] * toView[4 + c] + l.point[2] * toView[8 + c] + toView[12 + c];
    // The lift moves the label towards the viewer before w is taken, so the lifted quad still gets
    // its exact pixel size.
    q.p[2] -= l.lift;
    const float w = q.p[2] * projection[11] + projection[15];
    if (w <= 1e-3f || scale <= 0) continue;  // behind the viewer
    // Pixels to view units at that depth.
    q.hx = l.width / 2.0f * w / scale;
    q.hy = l.height / 2.0f * w / scale;
    q.over = l.overScene;
    // Its own index unless an earlier depth-tested quad has the same texture. Textures A, B, A
    // give 0, 1, 0, which sorts to A, A, B.
    q.first = quads.size();
    for (const Quad& o : quads)
      if (o.name == q.name && !o.over) {
        q.first = o.first;
        break;
      }
    quads.push_back(q);
  }
  if (quads.empty()) return ok && CheckGL();
  // Depth-tested labels first, those of one texture together; then those
  // over the scene, the farthest first.
  std::stable_sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) {
    // Depth-tested quads sort before those over the scene. This order lets the drawing loop turn
    // the depth test off once and leave it off.
    if (a.over != b.over) return b.over;
    return a.over ? a.p[2] > b.p[2] : a.first < b.first;
  });
  ForgetSent();
  const Mat s = FlipZ();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(GLProjection(projection, m_nWidth, m_nHeight).data());
  glMatrixMode(GL_MODELVIEW);
  // The quads are already in view space, so the model-view matrix holds only the flip that
  // FrontTriangles also puts ahead of GLProjection. glPopAttrib does not bring back matrix
  // contents; the ForgetSent above covers that.
  glLoadMatrixf(s.data());
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The inner loop advances i. A texture cannot be bound between glBegin and glEnd, so each run of
  // equal texture and mode gets its own pair.
  for (size_t i = 0; i < quads.size();) {
    // Over the scene: no depth test, no depth written.
    if (quads[i].over) glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, quads[i].name);
    // Drawn at its own size: no mip levels, sharp texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBegin(GL_QUADS);
    const unsigned name = quads[i].name;
    const bool over = quads[i].over;
    for (; i < quads.size() && quads[i].name == name && quads[i].over == over; ++i) {
      const Quad& q = quads[i];
      // Texture row 0 is the top of the image, hence v = 0 at the upper edge (+hy).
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
  // At least one pixel each way, so that an empty text still gives a valid image. Both sizes are
  // set even if the call later fails for want of a context.
  width = std::max(1, metrics.horizontalAdvance(s));
  height = std::max(1, metrics.height());
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::black);
  {
    // The painter lives in its own block so that it has finished with the image before the pixels
    // are read.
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
      // Alpha becomes all or nothing: yellow 0xFFFF00 turns into 0xFFFFFF00, black into 0. A
      // half-covered edge pixel such as 0x808000 stays opaque as dark yellow.
      pixels.At(x, y) = p ? (0xFF000000u | p) : 0u;
    }
  if (!Current()) return false;
  ForgetSent();
  Overlay& o = m_overlays[slot];
  o.text = text;
  o.fontHeight = fontHeight;
  // The slot keeps its texture name for later texts; glTexImage2D below replaces the storage, so
  // the size may change.
  if (!o.texture) glGenTextures(1, &o.texture);
  glBindTexture(GL_TEXTURE_2D, o.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
  // Only level 0 exists. GL's default minifying filter expects mip levels, and the texture would
  // count as incomplete with it.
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
  // Must come before the overlay, which writes no depth: a background drawn later would cover it
  // wherever the depth is still clear.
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
  // Matches the two alpha values SetOverlayText writes: 0 fails the test, 255 passes.
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, o.texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Origin at the top left with y downwards, in the units of m_nWidth and m_nHeight, so x and y
  // are the text's upper left corner.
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
  // Without a context no texture is deleted, but the slots are emptied all the same, and
  // DrawOverlay refuses them until a new text is set.
  const bool current = Current();
  if (current) ForgetSent();
  for (Overlay& o : m_overlays) {
    if (o.texture && current) glDeleteTextures(1, &o.texture);
    o = {};
  }
}
