// The label text painter of the 3D scene on Qt: QPainter text in the label
// font (face name and pitch-and-family of the stored font) at a fixed 96
// dots per inch, so that textures do not depend on the screen.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <memory>

#include "render3d/LabelTexture.h"

class CQtLabelTextPainter : public ILabelTextPainter {
 public:
  void Measure(const std::string& text, const LabelFontSpec& font, int32_t& width, int32_t& height) override;
  void Draw(GfxImage& image, const std::string& text, const LabelFontSpec& font, int32_t x, int32_t y,
            ColorRef colour) override;

  // The font of a spec: pixel size = points x 96 / 72.
  static QFont Font(const LabelFontSpec& font);

 private:
  // The metrics of the last font asked for.
  const QFontMetrics& Metrics(const LabelFontSpec& font);
  std::unique_ptr<QFontMetrics> m_metrics;
  LabelFontSpec m_cached;
};

// Installs one painter for the process (safe to call again).
void InstallLabelTextPainter();
