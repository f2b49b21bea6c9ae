// The frame interface: the window that holds the views of one document (a
// child frame) or the application's main window.  Headless by default;
// the Qt frames override the window hooks.
//
// Ownership: a frame owns itself from its creation (template frame factory)
// until DestroyWindow, which ends its views and then calls PostNcDestroy
// (default: delete this; a Qt frame hands the deletion to Qt).  The views
// in a frame belong to it.  A frame shows views of one document.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/docview/CmdTarget.h"

class CDocument;
class CView;

class CFrameWnd : public CCmdTarget {
  SX_DECLARE_DYNAMIC(CFrameWnd)
 public:
  CFrameWnd() = default;
  // Detaches what still points here (when a toolkit deleted the frame
  // without DestroyWindow).
  ~CFrameWnd() override;

  // The document shown (set when the template creates the frame).
  CDocument* GetDocument() const { return m_pDocument; }
  void SetDocument(CDocument* doc);

  // Views: AddView takes ownership, attaches the view to the frame's
  // document and returns it.  The first view added becomes active.
  CView* AddView(std::unique_ptr<CView> view);
  const std::vector<CView*>& GetViews() const { return m_views; }
  CView* GetActiveView() const { return m_pActiveView; }
  // Makes `view` active, calling OnActivateView on the old and the new one.
  void SetActiveView(CView* view, bool notify = true);
  // The main frame returns its active child frame; a child frame itself.
  virtual CFrameWnd* GetActiveFrame() { return this; }
  // The document of the active view, else the frame's document.
  CDocument* GetActiveDocument() const;

  // Runs every view's OnInitialUpdate; with `makeVisible` shows and
  // activates the frame and its active view.  Then the title is updated.
  void InitialUpdateFrame(CDocument* doc, bool makeVisible = true);

  // The title: the active view's title string (with the document's frame
  // mark) when it has one, else the document's title; ":n" follows when the
  // document has several frames.
  virtual void OnUpdateFrameTitle();
  virtual void SetWindowText(const std::string& text) { m_strWindowText = text; }
  const std::string& GetWindowText() const { return m_strWindowText; }
  // Window number among the document's frames (0 when it is alone).
  int m_nWindow = 0;

  // Window hooks.
  virtual void ShowWindow(bool show) { m_bVisible = show; }
  bool IsWindowVisible() const { return m_bVisible; }
  // Show, bring to the front and make active.
  virtual void ActivateFrame() { m_bVisible = true; }
  virtual void BringToTop() {}
  virtual void RedrawWindow() {}
  // Flashes the caption and task-bar button `count` times, `ms` each.
  virtual void FlashWindow(int count, int ms) { (void)count; (void)ms; }

  // The user asks to close the frame: the document may veto
  // (CanCloseFrame: the save question for its last frame).  Otherwise the
  // frame is destroyed; whether the document closes with its last view is
  // the document's decision (OnChangedViewList).  False when vetoed.
  virtual bool OnClose();
  // Ends the frame and its views without any question.
  void DestroyWindow();
  // Shows `message`, then ends the frame and its views; the document stays
  // open even when this was its last frame.
  void CloseForFailedView(const std::string& message);

  // Frame hooks: what happened to the frame, reported to its active view
  // (View.h).  The toolkit frames call these.
  void NotifyMoved(int x, int y);
  void NotifyMenuSelect(unsigned id);
  void NotifyMenuClosed();
  void NotifyActivated();
  void NotifyClosing();
  bool IsDestroying() const { return m_bDestroying; }

 protected:
  // Before the views go.
  virtual void OnDestroy() {}
  virtual void PostNcDestroy() { delete this; }

 private:
  friend class CView;
  friend class CDocument;
  void DetachView(CView* view);

  CDocument* m_pDocument = nullptr;
  std::vector<CView*> m_views;  // owned, see above
  CView* m_pActiveView = nullptr;
  std::string m_strWindowText;
  bool m_bVisible = false;
  bool m_bDestroying = false;
};
