// The window context of a 3D view on its GL widget: the context is made
// over the widget's drawing device, bitmaps decode through QImage and label
// texts are painted with QPainter.  A GL context that the widget makes anew
// is reported as lost device objects, which the scene's next frame rebuilds
// (CD3DFsm::RestoreLostSurfaces).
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
