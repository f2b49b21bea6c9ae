// The grammar view: a grammar's phrases and pseudo-phrases on an upper
// helix and its classes on a lower one (the 3D face), or one row per item
// (the list face).  From it phrase windows open, items are added, renamed,
// deleted and sorted, quick features and parse limits edited, and the
// grammar compiled, exported and imported.  Activating it makes its
// language current and fills the main frame's phrase boxes.
//
// Scene node n and list row n are item n (phrases, pseudo-phrases, then
// classes).  The grammar document owns the scene; the view keeps them in
// step after every edit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "netviews/ui/FsmView.h"
#include "shell/app/WindowArrangement.h"
#include "shell/app/WorkbenchApp.h"

class CAtnDoc;
class QTableWidget;

class CAtnView : public CFsmView, public CArrangedView, public CListedView {
  Q_OBJECT
 public:
  explicit CAtnView(QWidget* parent = nullptr);
  // Leaves m_AtnViews.
  ~CAtnView() override;
  // The view factory of the grammar templates.
  static std::unique_ptr<CView> Create(CDocument* doc);

  // What the view needs of the main frame: the grammar label and the phrase
  // boxes (kind 0 syntactic, 1 morphological; entries (name, phrase index)).
  struct GrammarBar {
    std::function<void(const std::string&)> setLabel;
    std::function<void(int kind, const std::vector<std::pair<std::string, int>>&)> setPhrases;
  };
  static GrammarBar s_grammarBar;
  // A phrase chosen in a phrase box: the current language's grammar of that
  // kind opens phrase `phrase` through one of its views.
  static void OnPhraseChosen(int kind, int phrase);

  CAtnDoc* GetAtnDoc() const;
  ArrangeKind GetArrangeKind() const override { return ArrangeKind::grammar; }
  // A network picture of some size, not a strip.
  LayoutSize UsefulFrameSize() const override { return {240, 180}; }
  void SetCellSize(int32_t width, int32_t height) override;

  void OnInitialUpdate() override;
  // The coupling's hints: a class object appended, the helices arranged.
  void OnUpdate(CView* sender, intptr_t hint, CObject* pHint) override;
  void OnFrameActivated() override { OnActivate(); }
  // The workspace makes a loaded language's grammar view the current one.
  void OnActivateView(bool activate, CView* activateView, CView* deactiveView) override {
    CFsmView::OnActivateView(activate, activateView, deactiveView);
    if (activate) OnActivate();
  }
  // The view's language becomes the current one; the label and the phrase
  // boxes show it.
  void OnActivate();
  // The phrase boxes follow the grammar's phrases: refilled when the view's
  // language is the current one (or becomes it, when none is).
  void RefreshGrammarBar();

  // ---- scene ----
  bool BuildScene(CAtnDoc& doc);
  void ArrangeHelices();
  int32_t PickObject(int x, int y);
  bool CreatePhraseObject(int32_t i, float x, float y, float z);
  bool CreatePseudoPhraseObject(int32_t j, float x, float y, float z);
  bool CreateClassObject(int32_t k, float x, float y, float z);
  void MovePhraseObject(int32_t i, float x, float y, float z);
  void MovePseudoPhraseObject(int32_t j, float x, float y, float z);
  void MoveClassObject(int32_t k, float x, float y, float z);
  bool AppendPhraseObject(CAtnDoc& doc, int32_t turns);
  bool AppendPseudoPhraseObject(CAtnDoc& doc, int32_t turns);
  bool AppendClassObject(CAtnDoc& doc, int32_t turns);
  bool RemovePhraseObject(CAtnDoc& doc, int32_t i);
  bool RemovePseudoPhraseObject(CAtnDoc& doc, int32_t j);
  bool RemoveClassObject(CAtnDoc& doc, int32_t k);
  // The labels of item `index`'s object from its present name.
  void RelabelObject(int32_t index, const std::string& fullLabel = {});

  // ---- list face ----
  void ShowListStyle();
  void FillList();
  void SelectNewestPhraseRow(CAtnDoc& doc);
  void SelectNewestPseudoPhraseRow(CAtnDoc& doc);
  void SelectNewestClassRow(CAtnDoc& doc);
  QTableWidget* List() const { return m_pList; }
  int32_t SelectedRow() const;

  // ---- commands ----
  // The context menu at a client point of the current face.
  void OnRButtonDown(int x, int y);
  CContextMenu MenuAt(int x, int y);
  void OnGrammarCommand(unsigned id);
  void OnOpenPhraseCommand(unsigned id);
  void OpenPhrase(int32_t phrase);
  void ForceDefaultProbabilities();
  // The hover text of a client point (status pane 1 and the tool tip).
  std::string HoverTextAt(int x, int y, bool& tip);

  // ---- mouse ----
  void OnLButtonDown(int x, int y);
  void OnLButtonUp(int x, int y);
  void OnLButtonDblClk(int x, int y);
  void OnListDoubleClick();
  void OnMiddleWheel(int delta);
  void OnSceneMousePress(QMouseEvent* event) override;
  void OnSceneMouseMove(QMouseEvent* event) override;
  void OnSceneMouseRelease(QMouseEvent* event) override;
  void OnSceneDoubleClick(QMouseEvent* event) override;

  int32_t m_nViewIndex = -1;
  int32_t m_nClassTurns = 0;
  int32_t m_nPhraseTurns = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // `place`: this view's index among the grammar views (-1: the last).
  void TileGrammarViews(int place);
  // After the grammar's content was replaced (import, a file loaded into
  // it, a new grammar): the scene, which the document's views share, made
  // anew once, and this view's turn counts and picture fitted to it.
  void CatchUpScene(CAtnDoc& doc);
  void ChangeNotice(CAtnDoc& doc);
  static void DropCompilation(CAtnDoc& doc);
  void Compile(CAtnDoc& doc);
  void Occurrences(CAtnDoc& doc);
  void Sort(CAtnDoc& doc, bool phrases);
  void DeleteItem(CAtnDoc& doc, unsigned id);
  void Rename(CAtnDoc& doc, unsigned id);
  bool RenameClassEverywhere(CAtnDoc& doc, int32_t k, const std::string& name);
  void AddLoop(CAtnDoc& doc, bool fromList);
  void EditQuickFeatures(CAtnDoc& doc);
  void EditParseLimits(CAtnDoc& doc);
  void RelabelArrows(CAtnDoc& doc, int32_t value, const std::string& label, const std::string& fullLabel);
  void RestartAnimation();
  void RearmTimer();
  // The renaming of a class from a double click (the full renaming path).
  void RenameClassFromDoubleClick(CAtnDoc& doc, int32_t item);
  std::string LastItemName(int32_t index) const;

  QTableWidget* m_pList = nullptr;
  bool m_bTooltipMade = false;
  uint32_t m_nFittedBuild = 0;  // the scene build this view's picture is fitted to
  bool m_bHandlerBusy = false;  // a mouse handler of this view runs
  bool m_bStopRequest = false;
  bool m_bRepaintRequest = false;
};
