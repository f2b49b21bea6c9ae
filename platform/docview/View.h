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
#include <string>

#include "platform/docview/CmdTarget.h"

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
};
