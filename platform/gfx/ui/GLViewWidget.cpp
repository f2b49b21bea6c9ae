// The GL view widget: its own context and framebuffer, the picture it
// paints, and the hooks of a new or resized framebuffer.
#include "platform/gfx/ui/GLRenderDevice.h"

#include <QOpenGLContext>
#include <QPainter>
#include <algorithm>

#include "platform/gfx/ui/GLDeviceParts.h"

using namespace gldevice;

// Renders OpenGL into an offscreen framebuffer, reads its pixels back into a QImage and paints
// that with QPainter. The context is made late, by the first show, resize or paint that finds a
// non-empty size; until one exists, painting fills black. m_bPictureStale joins the two halves: a
// new framebuffer, a clear or ShowFrame sets it, and paintEvent then reads the pixels again. While
// m_bDrawn is false, paintGL clears to black and asks the owner for a frame through m_lostFrame.
CGLViewWidget::CGLViewWidget(QWidget* parent) : QWidget(parent), m_pDevice(new CGLRenderDevice(*this)) {
  // The picture covers the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  m_format = QSurfaceFormat::defaultFormat();
  m_format.setDepthBufferSize(24);
  m_format.setProfile(QSurfaceFormat::CompatibilityProfile);
}

// GL objects are freed through their context, so the framebuffer goes while that is current.
CGLViewWidget::~CGLViewWidget() {
  m_pDevice->ReleaseAll();
  if (m_pContext && m_pContext->makeCurrent(m_pSurface.get())) {
    m_pFramebuffer.reset();
    m_pContext->doneCurrent();
  }
}

// An empty size returns without setting m_bNoContext, so a later event tries again.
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
  // Device pixels, rounded down: a width of 101 at ratio 1.5 gives 151. An empty side becomes 1.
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
  // Without this, drawing would go to the offscreen surface's own buffer.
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
  // Format_RGB32 expects an alpha of 0xFF, but drawing may leave another: 0x80102030 becomes
  // 0xFF102030.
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
  // During a paint the flag is enough: paintEvent tests it after RunPaintGL, and resizeEvent calls
  // update() itself.
  if (!m_bPainting) update();
}

void CGLViewWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Initialise();
}

void CGLViewWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!m_pContext) {
    // A hidden widget gets its context from showEvent instead.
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
  // Saved and restored, not cleared, so that a nested call leaves the outer paint marked.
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
  // Tested after RunPaintGL, which may itself have made the picture stale.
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
  // m_bDrawn is not set here: each paint clears again until it is set elsewhere.
  if (m_bDrawn) return;
  // A new framebuffer: black until the owner draws a frame.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  m_bPictureStale = true;
  // Called after the clear, so that a frame drawn by the owner lands on black and is kept.
  if (m_lostFrame) m_lostFrame();
}
