#include "render3d/ui/GLAppContext.h"

#include <QImage>
#include <QOpenGLContext>
#include <QPointer>
#include <QString>

#include "platform/gfx/ui/GLRenderDevice.h"
#include "render3d/TextureLoader.h"
#include "render3d/ui/LabelPainter.h"

namespace {

bool DecodeBitmap(const std::string& path, GfxImage& image) {
  QImage source(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())), "BMP");
  if (source.isNull() || source.width() < 1 || source.height() < 1) return false;
  // Every bitmap becomes the 32-bit format, top row first.
  const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
  image.Resize(argb.width(), argb.height());
  for (int y = 0; y < argb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) image.At(x, y) = 0xFF000000u | (row[x] & 0xFFFFFFu);
  }
  return true;
}

// The context on a GL widget: a GL context that the widget made after this
// one (the widget shown only later) holds none of its textures and batches.
class CGLAppContext : public CD3DAppContext {
 public:
  explicit CGLAppContext(CGLViewWidget& widget) : m_widget(widget), m_tracked(widget.context()) {}

  bool DeviceObjectsLost() override {
    QOpenGLContext* now = m_widget.context();
    if (now && now != m_tracked.data()) {
      m_tracked = now;
      SetDeviceObjectsLost(true);
    }
    return CD3DAppContext::DeviceObjectsLost();
  }

 private:
  CGLViewWidget& m_widget;
  QPointer<QOpenGLContext> m_tracked;
};

}  // namespace

void InstallBitmapDecoder() { SetBitmapDecoder(DecodeBitmap); }

std::unique_ptr<CD3DAppContext> D3DAppCreateFromHWND(CGLViewWidget& widget) {
  InstallBitmapDecoder();
  InstallLabelTextPainter();
  auto context = std::make_unique<CGLAppContext>(widget);
  context->D3DAppCreateFromHWND(&widget.Device());
  return context;
}
