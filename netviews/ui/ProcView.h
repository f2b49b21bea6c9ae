// CProcView: the window of one phrase's network (procedure template).  The
// 3D face edits the network with the mouse (drag between stations adds a
// transition, drag moves a station, double click adds one) and context
// menus; the list face shows the phrase's stations and transitions in 20
// columns.  Edits go through CProcEditor, which keeps the phrase's station
// tables in line with the scene and records undo steps; closing the view
// by any path resets the undo ring and syncs the phrase.
#pragma once

#include <initializer_list>

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "netviews/ProcEditRules.h"
#include "netviews/ProcEditor.h"
#include "netviews/XuInstructionLists.h"
#include "netviews/ui/FsmView.h"
#include "shell/app/WorkbenchApp.h"

class CDocument;
class CProcDoc;
class CQtDialog;
class QTableWidget;

class CProcView : public CFsmView, public CArrangedView, public CListedView {
  Q_OBJECT
 public:
  explicit CProcView(QWidget* parent = nullptr);
  ~CProcView() override;
  static std::unique_ptr<CView> Create(CDocument* doc);

  CProcDoc* GetProcDoc() const;
  CProcEditor& Editor() { return m_editor; }
  QTableWidget* ListFace() const { return m_pList; }

  void OnInitialUpdate() override;
  // Procedure views are tiled in the procedure region.
  ArrangeKind GetArrangeKind() const override { return ArrangeKind::procedure; }
  void SetCellSize(int32_t width, int32_t height) override;
  bool BuildScene(CProcDoc& doc);
  void ShowListStyle();
  void FillList();
  int32_t PickAt(int x, int y);

  // Edits used by the commands (recorded by the callers).
  bool AddNodeAt(float x, float y, float z) { return m_editor.AddStation(x, y, z) >= 0; }

  // The 3D face's pointer.
  void OnSceneMousePress(QMouseEvent* event) override;
  void OnSceneMouseMove(QMouseEvent* event) override;
  // The status (and, at a screen point, the tool tip) for the object just
  // picked (m_nHitKind), or for none.
  void ShowPointedAt(int32_t hit, const QPoint* global);
  void OnSceneMouseRelease(QMouseEvent* event) override;
  void OnSceneDoubleClick(QMouseEvent* event) override;
  // Right button at client (x, y) of the shown face: the context menus.
  void OnRButtonDown(int x, int y);
  void keyPressEvent(QKeyEvent* event) override;
  // The wheel with the middle button held moves the station the middle
  // button picked in depth, 0.02 per notch; true when it was handled.
  bool MoveInDepth(int delta);

  bool ShowRelabelMenu(int x, int y);
  bool ShowPseudoEntryMenu(int x, int y);
  // The second menu of m_secondItems at (x, y) of the face.
  void ShowSecondMenu(int x, int y, std::initializer_list<int32_t> ownCommands);
  void OnProcCommand(unsigned id);

  // The dialogs; true when they ran.
  bool EditTransitionInstructions(int32_t transition);
  bool EditInitExitInstructions(bool exit);
  bool EditPhraseVariables();
  bool EditProbabilities(int32_t transition);
  // The initial update makes the window's 3D context (cleared where no GL
  // context can exist, as offscreen).
  bool m_bCreate3D = true;
  // Runs a dialog modally (tests replace it).
  std::function<int(CQtDialog&)> m_runDialog;

  void OnFrameClosing() override;

  int32_t m_nSelectedRow = 0;
  int32_t m_nNextRowKey = 0;
  int m_nRightClickX = 0, m_nRightClickY = 0;
  std::map<int32_t, int32_t> m_mapRowToItem;
  std::map<int32_t, int32_t> m_mapItemToRow;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The editor makes the records of a station's deletion itself.
  void RecordTransitionDeleted(int32_t, const CD3DTransition&) override {}
  void RecordNodeDeleted(int32_t, float, float, float) override {}

 private:
  void TileProcViews();
  void EndSteps(bool restart);
  // A menu closed without a choice: the held pick and the waiting edit go.
  void DropHeldPick();
  void Teardown();
  int RunDialog(CQtDialog& dialog);
  std::string TransitionStatus(int32_t t) const;
  bool PointToWorld(int x, int y, float depth, float& wx, float& wy, float& wz);
  // The second menu's items: command 2500 + position.
  std::vector<ProcMenuItem> m_secondItems;
  bool m_bSecondIsPseudo = false;

  CProcEditor m_editor;
  QTableWidget* m_pList = nullptr;
  bool m_bEnded = false;
};
