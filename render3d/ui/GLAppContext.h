// The window context of a 3D view on its GL widget: the context is made
// over the widget's drawing device, and bitmaps decode through QImage.
#pragma once

#include <memory>

#include "render3d/D3DAppContext.h"

class CGLViewWidget;

// Makes a context for the widget (which must be shown, so that its GL
// context exists).  Failures are shown as the context reports them; the
// context is returned either way and tells by bRenderingIsOK().  The
// widget must outlive the context.
std::unique_ptr<CD3DAppContext> D3DAppCreateFromHWND(CGLViewWidget& widget);

// Installs the QImage bitmap decoder of the texture loader (done by
// D3DAppCreateFromHWND; safe to call again).
void InstallBitmapDecoder();
