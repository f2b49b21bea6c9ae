// The frame of every document window: it opens sized to the MDI client, lets
// the document's owner refuse its closing, and reports moves, menus and
// activation to its view (CQtView's hooks).
#pragma once

#include <functional>

#include "platform/docview/DocTemplate.h"
#include "platform/qt/QtMdiFrame.h"

class CDocument;
class CMainFrame;

class CChildFrame : public CQtMdiChildFrame {
  Q_OBJECT
 public:
  CChildFrame();

  // Puts the frame into `main`'s client area at (0, 0), as wide as the
  // client less 4 and as high as the client less 60.
  void PlaceIn(CMainFrame& main);

  // Whether a frame showing `doc` may close; the workspace asks every
  // language, other documents their own question.  Without one, frames
  // close as the framework decides.
  using CloseQuestion = std::function<bool(CChildFrame& frame, CDocument* doc)>;
  static void SetCloseQuestion(CloseQuestion question);

  bool AllowClose() override;

  // The frame factory of the templates: a new frame in the running main
  // frame (none without one).
  static CDocTemplate::FrameFactory Factory();

  static constexpr const char* kInitialTitle = "Direct3D Window";
};
