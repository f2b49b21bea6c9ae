// A GL widget shown at a size and the scene's context made on it, once the
// widget's own GL context has come (with its first show at a size).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <memory>

#include "platform/gfx/ui/GLRenderDevice.h"
#include "render3d/D3DAppContext.h"
#include "render3d/ui/GLAppContext.h"

inline std::unique_ptr<CD3DAppContext> ShowWithContext(CGLViewWidget& widget, int w, int h) {
  widget.resize(w, h);
  widget.show();
  QElapsedTimer timer;
  timer.start();
  while (!widget.isValid() && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(widget.isValid());
  return D3DAppCreateFromHWND(widget);
}
