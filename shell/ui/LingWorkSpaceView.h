// The workspace tree: the root "Workspace", one item per language and under
// each its five components, in a frame down the left of the main window.
// Expanding a language loads it and opens its component windows,
// collapsing unloads it; either may be refused, and then the item keeps
// its state.  A right click opens the item's context menu 16 pixels right
// of the pointer; the view also runs the rescue timer.  What the commands
// do lives in CWorkspaceCommands (shell/WorkspaceCommands.h).
//
// Ownership: the view belongs to its frame; it owns its commands object,
// which refers to the view's document for the view's life.
#pragma once

#include <QIcon>
#include <QTreeWidget>
#include <array>
#include <memory>
#include <vector>

#include "platform/docview/DocTemplate.h"
#include "platform/docview/View.h"
#include "shell/WorkspaceCommands.h"
#include "shell/app/WindowArrangement.h"

class CChildFrame;
class CLingWorkSpaceDoc;

class CLingWorkSpaceView : public QTreeWidget,
                           public CView,
                           public CArrangedView,
                           public IWorkspaceTree,
                           public IWorkspaceTreeView {
  Q_OBJECT
 public:
  static constexpr int kFrameWidth = 180;
  static constexpr int kImageCount = 20;
  static constexpr const char* kTimerFailedText = "Err: couldn't start rescue timer";

  CLingWorkSpaceView();
  ~CLingWorkSpaceView() override;

  // The view factory of the workspace template.
  static CDocTemplate::ViewFactory Factory();
  // The close question of the child frames: a frame showing a workspace
  // closes only when every language and the workspace may close.
  static bool CloseQuestion(CChildFrame& frame, CDocument* doc);

  CLingWorkSpaceDoc* GetDocument() const;
  CWorkspaceCommands* Commands() const { return m_pCommands.get(); }

  void OnInitialUpdate() override;
  // Context-menu commands 1 to 32000.
  void OnWorkspaceCommand(unsigned id);
  // A mouse event on the item with data `itemData` at screen point
  // (x, y): a right click shows its context menu.
  void OnTreeMouse(Qt::MouseButton button, uint32_t itemData, int x, int y);

  // IWorkspaceTree.
  void InsertLanguageItems(int slot) override;
  void DeleteLanguageItems(int slot) override;
  void ExpandRoot() override;
  void RepaintMainWindow() override;
  // IWorkspaceTreeView.
  bool ExpandLanguageItem(int slot) override;
  // The root's and the languages' texts as their documents are now (a
  // document opened read-only says so).
  void RefreshItemTexts();

  QTreeWidgetItem* m_hWorkspaceItem = nullptr;
  std::array<QTreeWidgetItem*, 8> m_hLanguageItems{};
  // The images: 16 x 16, 0 to 9 normal, 10 to 19 selected.
  std::vector<QPixmap> m_imageList;

  // CArrangedView.
  ArrangeKind GetArrangeKind() const override { return ArrangeKind::workspace; }

  // CView window hooks.
  void ShowWindow(bool show) override;
  void Invalidate() override { viewport()->update(); }
  void UpdateWindow() override { viewport()->repaint(); }
  void SetFocus() override { setFocus(Qt::OtherFocusReason); }
  void PostNcDestroy() override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildImageList();
  QIcon IconOf(uint32_t kind) const;
  QTreeWidgetItem* MakeItem(QTreeWidgetItem* parent, const std::string& text, uint32_t data, uint32_t kind);
  int SlotOfLanguageItem(const QTreeWidgetItem* item) const;
  void OnExpanded(QTreeWidgetItem* item);
  void OnCollapsed(QTreeWidgetItem* item);
  void Detach();

  std::unique_ptr<CWorkspaceCommands> m_pCommands;
};

// The 16 x 16 image `index` (0 to 19) of the workspace tree.
QPixmap WorkspaceTreeImage(int index);
