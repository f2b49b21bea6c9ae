// The headless half of every network view (CFsmView in ui/ adds the
// widgets): the 3D life of a view over its document's scene.  It keeps the
// rotation mode and the animation timer (id 1, 20 ms, re-armed after every
// tick while m_bAnimating), draws frames without ever nesting them, picks
// objects, maps the wheel, applies the resize rule through the context's
// rebuild steps, and offers the scene edits the derived views and the undo
// ring call.
//
// The scene belongs to the document (CFsmDoc); the context belongs to the
// view's window (ui/) and is only referred to here and by the scene.  All
// edits run under the context's edit lock (a view without context edits
// its scene without one).
#pragma once

#include <cstdint>
#include <string>

#include "platform/docview/View.h"

class CContextMenu;
class CD3DAppContext;
class CD3DFsm;
class CD3DTransition;
class CFsmDoc;

// The resize rule: keep the device while the new size is neither larger
// than the back buffer nor smaller than half of it; a rebuild clamps the
// size to 200..1600 x 200..1280.
struct ResizePlan {
  bool rebuild = false;
  int32_t width = 0;   // the back buffer's size after a rebuild
  int32_t height = 0;
};
ResizePlan PlanResize(bool hasDevice, int32_t backWidth, int32_t backHeight, int32_t width, int32_t height);

class CFsmSceneView : public CView {
 public:
  static constexpr unsigned kAnimationTimer = 1;
  static constexpr int kAnimationPeriodMs = 20;
  // The timer's period while the view cannot be seen.
  static constexpr int kUnseenPeriodMs = 200;
  // Posted after a resize; the derived views treat it as Cancel.
  static constexpr unsigned kCancelCommand = 2025;
  enum RotationMode : int32_t { kWobble = 0, kRotation = 1, kFixed = 2 };

  CFsmSceneView();
  ~CFsmSceneView() override;

  CFsmDoc* GetFsmDoc() const;
  // The document's scene, or null, as it stands: another view of the
  // document may be the one it is shown in now.
  CD3DFsm* GetScene() const;
  CD3DAppContext* GetContext() const;    // the scene's context, or null
  // The document's scene shown in this view's own context (ShowSceneHere),
  // so that what follows draws, picks and edits there; null without one.
  // Where the view starts to draw or edit: its frames, timer, input,
  // commands, animation changes, resize and move.
  CD3DFsm* ShowScene();
  // A command the view handles runs on the scene shown here.
  bool OnCmdMsg(unsigned id, CCmdUI* pCmdUI) override;

  // Makes the document's scene when it has none.
  void OnInitialUpdate() override;
  // Documents' updates change nothing here.
  void OnUpdate(CView* sender, intptr_t hint, CObject* pHint) override;

  // --- animation ---
  // Rotation at the scene's default speed (mode 1); true when the timer
  // was set.
  bool StartRotation();
  // Still at the fixed angle (mode 2).
  bool FixRotation();
  // Wobble: period 18000 ms, amplitude pi (mode 0).
  bool StartWobble();
  // Kills the timer and forgets a pending frame request; the scene clock
  // holds at the picture shown.
  bool StopAnimation();
  // The time frames are drawn at: the message time less every pause of
  // the animation, so that a stopped or frozen scene stays as it was shown
  // and goes on from there.
  double SceneClock() const;
  // One frame (and any asked for while it was drawn); never nests.
  bool RenderFrame();
  // The same outside the timer (after edits, clicks and wheel turns).
  bool Redraw();
  // Timer 1: a frame unless the list shows or a modal dialog is in front;
  // re-armed while m_bAnimating.
  void OnTimer(unsigned timerId) override;
  // A context menu of the view closed: the animation as it was before the
  // menu (m_bWasAnimating) until the choice settles it, so that a frozen
  // scene stays frozen through the command and its dialogs.  Another menu
  // (the main window's) leaves the animation as it is.
  void OnMenuClosed() override;
  // A context menu opens: the animation stops, and whether it ran is kept
  // in m_bWasAnimating for the choice (or OnMenuDismissed) to settle.
  void HoldAnimationForMenu();
  // A context menu closed without a choice: the animation as it was before
  // the menu, and the picture drawn again.
  void OnMenuDismissed();
  // The end of a command: stands still unless m_bAnimating, the picture
  // kept as shown.
  void SettleStill();
  // Tracks a context menu of the view at screen point (x, y) for the
  // object `hit`; its choice runs as a menu command (m_bMenuCommand).  The
  // choice, 0 for none; `alive` is false when the view went meanwhile.
  unsigned TrackViewMenu(const CContextMenu& menu, int32_t hit, int x, int y, bool& alive);
  // At the start of a command: one that no context menu of the view chose
  // (2025 after a resize, a command of the main window) leaves the
  // animation as it stands when its ending settles it from m_bWasAnimating.
  void KeepAnimationUnlessMenuCommand();

  // --- wheel: `delta` 120 per notch ---
  // Shift: depth offset += delta x 0.003; else fixed mode with the angle
  // += delta x 0.001.  Nothing in list mode or with the middle button held.
  void OnWheel(int delta, bool shift, bool middleButton);

  // --- picking (client pixels) ---
  virtual int32_t PickNode(int x, int y);
  virtual int32_t PickTransition(int x, int y);
  // m_nHit (and m_nHitKind 0 node, 1 transition); the last hit unchanged
  // while m_bHoldPick.
  int32_t PickObject(int x, int y);

  // --- resize and move ---
  // The resize rule, then the objects rebuilt for the new size, a redraw
  // and command 2025 posted.  False without scene or context, or when a
  // rebuild step failed (the view then has no device until the next one).
  virtual bool ResizeDevice(int type, int32_t width, int32_t height);
  // The view's client origin moved (screen pixels).
  virtual void OnViewMoved(int32_t screenX, int32_t screenY);

  // --- scene edits ---
  // Appends a node (label kind 0, no label); its index.
  int32_t AddSceneNode(float x, float y, float z);
  // Builds node `node`'s object again (the caller freed its mesh).
  bool RedrawSceneNode(int32_t node);
  // New centre; the node's transitions and the layout follow.
  bool MoveNode(int32_t node, float x, float y, float z);
  // Frees and, when both ends exist, rebuilds a transition's shape.
  bool RebuildSceneTransition(int32_t transition);
  // Appends a transition (label kind 1) between two nodes, entered in both
  // nodes' lists; its index, -1 when an end does not exist.
  int32_t AddSceneTransition(int32_t from, int32_t to, const std::string& label, const std::string& fullLabel,
                             int32_t labelValue);
  bool RedrawSceneTransition(int32_t transition);
  bool RelabelSceneTransition(const std::string& label, const std::string& fullLabel, int32_t transition,
                              int32_t labelValue);
  // Marks the node; with both flags it goes: its transitions first (last
  // to first, each recorded for undo), then the node (recorded after
  // them), later nodes and transition ends renumbered.
  bool DeleteNode(int32_t node, bool remove, bool update);
  // Marks the transition; with remove and update it goes, the nodes' lists
  // drop it, a twin's group is laid out again (with relayout).
  bool DeleteTransition(int32_t transition, bool remove, bool update, bool relayout);

  // --- state (see the members' comments) ---
  int32_t m_nLastCommand = 0;      // last context-menu command handled
  int32_t m_nPendingCommand = 0;   // command waiting for a second choice
  uint8_t m_bAnimating = 1;        // timer 1 is re-armed after every tick
  uint8_t m_bWasAnimating = 0;     // saved while a context menu is open
  uint8_t m_bRenderRequested = 0;  // a frame was asked for during one
  uint8_t m_bRendering = 0;        // a frame loop runs
  uint8_t m_bDragging = 0;
  int32_t m_nDragNode = -1;
  int32_t m_nRotationMode = kWobble;
  float m_fDragX = 0, m_fDragY = 0, m_fDragZ = 0;
  int32_t m_nHit = -1;             // index of the object last picked
  int32_t m_nHitKind = -1;         // 0 node, 1 transition (grammar view: label kind)
  uint8_t m_bHoldPick = 0;         // picking returns the last hit
  int32_t m_bListMode = 0;         // the list shows: no frames, no wheel
  int32_t m_bColumnsPending = 1;   // the list columns are still to be made
  int32_t m_nMenuX = 0, m_nMenuY = 0;  // client point of the last context menu
  double m_dClockOffset = 0.0;   // pauses so far
  double m_dClockHeld = -1.0;    // the clock while held; -1 while it runs
  bool m_bMenuHeld = false;      // a context menu of the view holds the animation
  bool m_bStillFrameRate = false;  // the last frame stood still (no frame rate)
  bool m_bMenuCommand = false;   // a context menu of the view is tracked (its choice runs)

 protected:
  // A view with a context of its own attaches it to the scene (several
  // views may show one document's scene).
  virtual void ShowSceneHere(CD3DFsm& scene) { (void)scene; }
  // Frames are drawn only while this holds (no modal dialog in front).
  virtual bool FrameAllowed() const;
  // Whether the view's picture can be seen at all (not hidden, minimised or
  // covered): the timer draws nothing while not, and the animation waits.
  virtual bool PictureSeen() const { return true; }
  // One frame of the scene.
  virtual bool DrawScene();
  // Before a frame: the frame rate restarted while the picture stands
  // still and when it moves again.
  void NoteFrameMotion(CD3DAppContext& context);
  // A queued command to this view (the widgets post it).
  virtual void PostCommand(unsigned id) { (void)id; }
  // Redraws the window at once (frame, erase, update now).
  virtual void RedrawWindowNow() { RedrawWindow(); }
  // The undo records of a node's deletion; by default into theApp.m_undo
  // when the view is an undo target.
  virtual void RecordTransitionDeleted(int32_t index, const CD3DTransition& transition);
  virtual void RecordNodeDeleted(int32_t index, float x, float y, float z);

 private:
  void HoldClock();
  void RunClock();
  bool FrameLoop();
  // Whether a frame now would show anything else than the picture shown:
  // an edit since, another angle or zoom, or the nodes' spin moved by a
  // pixel.
  bool PictureWouldChange();
  double m_dShownAngle = 0.0;  // of the picture shown
  float m_fShownZoom = 0.0f;
  bool DestroyTransition(int32_t transition);
};
