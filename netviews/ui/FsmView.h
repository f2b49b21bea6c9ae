// CFsmView: the network view of the grammar, procedure and parse-tree
// views.  Its widget is a stack of two faces, a list face that a derived
// view adds (AddListFace) and the 3D face (a GL widget) that shows the
// document's scene; ShowListFace switches between them.  The 3D life (the
// animation timer, frames, picking, wheel, the resize rule and the scene
// edits) comes from CFsmSceneView; this class adds the GL face with its
// context, the mouse and wheel events, the frame hooks, queued commands
// and Print / Print Preview of the picture.
//
// A derived view:
//   - in OnInitialUpdate calls CFsmView::OnInitialUpdate (makes the scene),
//     then Create3D() (false: no 3D in this window), builds the scene's
//     objects, sets m_bSceneBuilt of the document and starts an animation
//     (StartWobble / StartRotation / FixRotation);
//   - handles the pointer through OnSceneMousePress / Move / Release /
//     DoubleClick (client pixels of the 3D face; PickObject, PickNode ...);
//   - handles its context-menu commands with AddCommandRange in its
//     constructor (command 2025 arrives after every resize, as Cancel);
//   - may add a list face and switch faces with ShowListFace.
// Every 3D view of a document shows its one scene, each through its own
// context: the scene is shown in the view's context where the view starts
// to draw or edit (ShowScene: its frames, its face's events, its commands).
//
// Ownership: the view is its own widget, held by its frame; the faces
// belong to it; the context belongs to the view and is detached from the
// scene before it goes.
#pragma once

#include <QStackedWidget>
#include <memory>

#include "netviews/FsmSceneView.h"
#include "shell/app/WorkbenchApp.h"
#include "platform/gfx/ui/GLRenderDevice.h"

class QMouseEvent;
class QPrinter;
class CFsmView;

// The 3D face: reports its events to its view.
class CFsmGLFace : public CGLViewWidget {
  Q_OBJECT
 public:
  explicit CFsmGLFace(CFsmView& view, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // The pointer comes (back) onto the face: told as a move there.
  void enterEvent(QEnterEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintGL() override;

 private:
  CFsmView& m_view;
};

class CFsmView : public QStackedWidget, public CFsmSceneView {
  Q_OBJECT
 public:
  // Framework print commands.
  static constexpr unsigned kPrintDirect = 57608;
  static constexpr unsigned kPrintPreview = 57609;

  explicit CFsmView(QWidget* parent = nullptr);
  // Kills the timer and takes the context back from the scene.
  ~CFsmView() override;

  // The 3D face (always there).
  CFsmGLFace* GLFace() const { return m_pGLFace; }
  // Adds the derived view's list face; its index.
  int AddListFace(QWidget* list);
  // Shows the list face (frames and wheel stop) or the 3D face.
  void ShowListFace(bool list);

  // Makes the window's context on the 3D face and shows the scene in it,
  // then the scene's view set-up.  False (and no 3D) when the context
  // cannot be made.
  bool Create3D();
  // Whether this display gives OpenGL contexts at all (an offscreen platform
  // does not: a GL face must not be shown there).
  static bool OpenGLAvailable();
  CD3DAppContext* OwnContext() const { return m_pContext.get(); }

  // The picture of the 3D face, printed on one page (the print dialog or
  // straight to the default printer) or shown in a print preview.
  bool PrintPicture(QPrinter& printer);
  void OnFilePrint(bool direct);
  void OnFilePrintPreview();

  // Window hooks of the framework.
  void ShowWindow(bool show) override;
  void Invalidate() override;
  // Paints now: on the 3D face a frame of the scene.
  void UpdateWindow() override;
  void SetFocus() override;
  void PostNcDestroy() override;
  void OnFrameMoved(int x, int y) override;

  // Events of the 3D face, in its client pixels.  Defaults do nothing.
  virtual void OnSceneMousePress(QMouseEvent* event) { (void)event; }
  virtual void OnSceneMouseMove(QMouseEvent* event) { (void)event; }
  virtual void OnSceneMouseRelease(QMouseEvent* event) { (void)event; }
  virtual void OnSceneDoubleClick(QMouseEvent* event) { (void)event; }
  // The wheel (delta 120 per notch) and the face's new size.
  void OnSceneWheel(QWheelEvent* event);
  void OnSceneResized(int width, int height);
  // The face's framebuffer lost its picture.
  void OnSceneLost();
  // The face was shown: draws the frame that was refused while it was
  // hidden (a frame resized while maximising or restoring it).
  void OnSceneShown();

 protected:
  // Tiles the network views of `list` and this view (the last cell) in the
  // arrangement band: each document gets its cell size less the frame
  // border, each frame its cell; `lastFirst` moves the frames from the last.
  void TileNetworkViewList(const ViewList& list, bool lastFirst);
  // Posts the command to this view through the event loop.
  void PostCommand(unsigned id) override;
  bool DrawScene() override;
  void RedrawWindowNow() override;
  void ShowSceneHere(CD3DFsm& scene) override;
  // The 3D face is shown, its main window neither minimised nor off the
  // screen, and no frame above its own covers it whole.
  bool PictureSeen() const override;

 private:
  CFsmGLFace* m_pGLFace = nullptr;
  std::unique_ptr<CFsmGLFace> m_pDetachedGLFace;  // without OpenGL only
  QWidget* m_pBlankFace = nullptr;                 // stands in for it then
  std::unique_ptr<CD3DAppContext> m_pContext;
  bool m_bEnding = false;
  bool m_bFrameOwed = false;  // a frame was refused while the face was hidden
  int m_nPlacing = 0;          // inside the frame's move or the face's resize
  // repaint() now, or update() while the frame is being placed.
  void PaintNow();
};
