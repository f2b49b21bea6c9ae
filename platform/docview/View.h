// The view interface: what every view kind offers the documents and the
// framework.  Headless by default (window operations do nothing); the Qt
// views override the window hooks.
//
// Ownership: a view shown in a frame belongs to that frame, which ends it
// through PostNcDestroy (default: delete this; a Qt view whose widget Qt
// deletes overrides it).  A view outside any frame (tests) belongs to its
// creator.  Destroying a view detaches it from its frame and then from its
// document (which may close the document when it was its last view).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/docview/CmdTarget.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/Timer.h"

class CDocument;
class CFrameWnd;

class CView : public CCmdTarget {
  SX_DECLARE_DYNAMIC(CView)
 public:
  CView() = default;
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  CFrameWnd* GetParentFrame() const { return m_pFrame; }

  // The view's title string (shown as its window caption when set).
  const std::string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const std::string& title);

  // Once, after the frame and its views exist and the document holds its
  // contents; views may also call it again themselves.  Default: OnUpdate.
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  // The document changed (UpdateAllViews).  Default: Invalidate.
  virtual void OnUpdate(CView* sender, intptr_t hint, CObject* pHint);
  // This view becomes (activate true) or stops being the active view.
  virtual void OnActivateView(bool activate, CView* activateView, CView* deactiveView);
  // A view timer fired (also called directly by code that wants a redraw).
  virtual void OnTimer(unsigned timerId) { (void)timerId; }

  // View timers by id: SetTimer starts timer `id` with period `ms`, or
  // re-arms it when it runs (the next tick `ms` from now); it then calls
  // OnTimer(id) every `ms` until KillTimer (once with `singleShot`).
  // Timers end with the view.  KillTimer is false when `id` was not running.
  void SetTimer(unsigned id, int ms, bool singleShot = false);
  bool KillTimer(unsigned id);
  bool IsTimerRunning(unsigned id) const;

  // Frame hooks: the frame reports these to its active view, whatever
  // widget shows the view.
  // The frame moved to (x, y) in the main window's client coordinates.
  virtual void OnFrameMoved(int x, int y) { (void)x; (void)y; }
  // The pointer rests on menu item `id` of a menu of the main window or of
  // a context menu (0 for a submenu, a separator or no item).
  virtual void OnMenuSelect(unsigned id) { (void)id; }
  // Such a menu closed.
  virtual void OnMenuClosed() {}
  // The frame became the active one (before the framework's activation).
  virtual void OnFrameActivated() {}
  // The frame is about to close (after the close was allowed).
  virtual void OnFrameClosing() {}

  // What the context menu now running (or whose command now runs) was
  // opened on; invalid otherwise (ContextMenu.h).
  const CMenuTarget& GetMenuTarget() const { return m_menuTarget; }
  void SetMenuTarget(const CMenuTarget& target) { m_menuTarget = target; }
  void ClearMenuTarget() { m_menuTarget = CMenuTarget(); }

  // A token that expires when the view is deleted.
  std::weak_ptr<const void> GetLifetimeToken() const { return m_lifetime; }

  // The view cannot work (no GL context, for example): `message` is shown,
  // the frame closes, the document stays open.  The view is deleted by the
  // call when it has a frame: the caller must return at once.
  void FailView(const std::string& message);

  // Window hooks.
  virtual void ShowWindow(bool show) { m_bVisible = show; }
  bool IsWindowVisible() const { return m_bVisible; }
  virtual void Invalidate() {}
  virtual void UpdateWindow() {}
  void RedrawWindow() { Invalidate(); UpdateWindow(); }
  virtual void SetFocus() {}

  // Called by the frame when the view ends.
  virtual void PostNcDestroy() { delete this; }

 protected:
  std::string m_strTitle;

 private:
  friend class CDocument;
  friend class CFrameWnd;
  CDocument* m_pDocument = nullptr;
  CFrameWnd* m_pFrame = nullptr;
  bool m_bVisible = true;
  CMenuTarget m_menuTarget;
  std::map<unsigned, std::unique_ptr<CTimer>> m_timers;
  std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
};
