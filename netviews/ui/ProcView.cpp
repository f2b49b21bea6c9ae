/*
 * Shows one network of a grammar as a 3D scene of nodes and arrows or as a table, and turns mouse,
 * wheel and menu input into edits of it. PickAt finds the object under a click; its index stays in
 * m_nHit, and m_bHoldPick protects it while a menu waits for an answer. An edit that needs a
 * second choice is noted in m_nPendingCommand, and the second menu answers through OnProcCommand
 * with ids from 2500 up. Stations and arrows change through m_editor, while the dialogs write into
 * the scene first and then call Commit. Commands that fall out of the switch finish in EndSteps,
 * which settles the animation and drops the pick.
 */
#include "netviews/ui/ProcView.h"

#include <QStyle>

#include <algorithm>
#include <initializer_list>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTableWidget>
#include <QWheelEvent>
#include <QToolTip>

#include "grammar/AtnDoc.h"
#include "grammar/ProcDoc.h"
#include "netviews/ProcProbabilities.h"
#include "netviews/VarEditing.h"
#include "netviews/ui/ChangeTransitionProbabilityDlg.h"
#include "netviews/ui/EditPhraseVariablesDlg.h"
#include "netviews/ui/EditTransitionInstructionsDlg.h"
#include "netviews/ui/QuickFeaturesDefinitionDlg.h"
#include "platform/docview/ContextMenu.h"
#include "platform/qt/QtView.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/Matrix4.h"
#include "shell/AppModes.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"

namespace {

// A pseudo-phrase entry decides what the compiler checks.
void DropCompilation(CAtnDoc& grammar) {
  // The flags are cleared along with the data they describe, so that the grammar does not go on
  // being marked compiled once its compiled form has been freed.
  grammar.FreeCompilation();
  grammar.ResetLinkBase();
  grammar.m_bCompiled = 0;
  grammar.m_bLinkBase = 0;
}

// The quick features known in what transition label `L` reads or calls
// (a pseudo-phrase: its base phrase); 0 for none.
uint32_t TransFeatureMask(const CAtnDoc& grammar, int32_t L) {
  // A label's sign tells its kind: 0 is the empty transition, a positive label a class, a negative
  // one a phrase with index -L - 1. Indexes past the last phrase go on into the pseudo-phrases.
  // With 10 phrases, L = -3 is phrase 2 and L = -13 gives 13 - 1 - 10 = 2, pseudo-phrase 2.
  const CQuickFeatureSet& features = grammar.m_quickFeatures;
  switch (ProcLabelKindOf(&grammar, L)) {
    case ProcLabelKind::kClass:
      return L != 0 ? features.GetClassMask(L) : 0;
    case ProcLabelKind::kPhrase:
      return features.GetPhraseMask(-L - 1);
    case ProcLabelKind::kPseudoPhrase: {
      const AtnPseudoPhrase& p = grammar.m_pseudoPhrases[static_cast<size_t>(-L - 1 - grammar.GetProcCount())];
      // A pseudo-phrase without an entry has m_nProc at -1 and so no base phrase to ask for a
      // mask.
      return p.m_entry.m_nProc >= 0 ? features.GetPhraseMask(p.m_entry.m_nProc) : 0;
    }
    case ProcLabelKind::kNone:
      break;
  }
  return 0;
}

// A refusal of the instruction editor may open the grammar's quick-feature
// edit on the feature and class or phrase it names; the model then gets the
// grammar's new relevance (`refresh`) and check context.
void OfferQuickFeatureEdit(CEditTransitionInstructionsDlg& dlg, CAtnDoc& grammar, CProcDoc& doc,
                           std::function<void()> refresh) {
  // The callback is stored in the dialog and holds the dialog, the grammar and the document by
  // reference, so all three must last as long as it can be called. `refresh` is copied, and may be
  // empty when there is no transition label to look up.
  dlg.m_editQuickFeatures = [&dlg, &grammar, &doc, refresh](const XuEditorMisfit& misfit,
                                                             CQuickFeatureRemap& applied) {
    QuickFeatureFocus focus;
    focus.m_strFeature = misfit.m_strFeature;
    focus.m_nKind = misfit.m_nOwnerKind;
    focus.m_nIndex = misfit.m_nOwnerIndex;
    // When the edit reports false, the model keeps the mask and check context it had.
    if (!EditGrammarQuickFeatures(grammar, &dlg, focus, &applied)) return false;
    CXuInstructionEditorModel& m = dlg.m_model;
    // The mask and the check context are both derived from the quick features, so both are made
    // again after an edit; otherwise the next check in the dialog would run against the old
    // features.
    if (refresh) refresh();
    m.m_checkContext = doc.MakeCheckContext(grammar, m.m_nPhrase);
    return true;
  };
}

constexpr const char* kStatus3D = "Freeze (right button) to see info about 3D object.";
constexpr const char* kStatusList = "(right button) to see info about object.";

}  // namespace

// Sets up both faces at once: the 3D face with an event filter for the wheel, and the table as the
// list face. Which one is in use follows m_bListMode, and the table gets its columns the first
// time the list is shown.
CProcView::CProcView(QWidget* parent) : CFsmView(parent), m_editor(*this) {
  setObjectName(QStringLiteral("ProcView"));
  GLFace()->setToolTip(QStringLiteral("Point on Object"));
  GLFace()->installEventFilter(this);
  m_pList = new QTableWidget(this);
  m_pList->setObjectName(QStringLiteral("ProcList"));
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pList->setWordWrap(false);  // a number on one line, never broken
  m_pList->verticalHeader()->hide();
  m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
  // The clicked row is selected before the menu opens because PickAt, in list mode, reads the
  // selection and not the point. A click below the last row leaves the selection as it was.
  connect(m_pList, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (QTableWidgetItem* item = m_pList->itemAt(p)) m_pList->selectRow(item->row());
    OnRButtonDown(p.x(), p.y());
  });
  AddListFace(m_pList);
  // The table is a copy of the network's texts, so an edit has to fill it again; in 3D mode this
  // is put off until the list is shown.
  m_editor.m_onChanged = [this] {
    if (m_bListMode) FillList();
  };
  // The range takes in both the fixed commands of the menus (2000 to 2048) and the answers of the
  // second menu (2500 and up).
  AddCommandRange(2000, 3999, [this](unsigned id) { OnProcCommand(id); });
  AddUpdateRange(2000, 3999, [](CCmdUI& ui) { ui.Enable(true); });
  SetStatusBarText(kStatus3D);
}

CProcView::~CProcView() {
  // Does nothing if the closing frame has already run Teardown.
  Teardown();
  theApp.m_ProcViews.Remove(this);
}

std::unique_ptr<CView> CProcView::Create(CDocument*) { return std::make_unique<CProcView>(); }

CProcDoc* CProcView::GetProcDoc() const { return dynamic_cast<CProcDoc*>(GetDocument()); }

// Ends the view's hold on its grammar. It is called from the frame's closing and from the
// destructor, and m_bEnded lets the steps run a single time. The flag is set before the grammar is
// looked for, so a view without a grammar counts as ended too.
void CProcView::Teardown() {
  if (m_bEnded) return;
  m_bEnded = true;
  theApp.m_undo.Reset();
  CProcDoc* doc = GetProcDoc();
  CAtnDoc* grammar = doc ? doc->GetGrammarDoc() : nullptr;
  if (!grammar) return;
  // The search goes on after a match, so each phrase that uses this document is marked closed and
  // synchronized with the network.
  for (int32_t p = grammar->GetProcCount(); p-- > 0;)
    if (grammar->GetProcDoc(p) == doc) {
      // The table of open windows may be shorter than the number of phrases, hence the bounds
      // check before the write.
      if (static_cast<size_t>(p) < grammar->m_pPhraseWindowOpen.size()) grammar->m_pPhraseWindowOpen[static_cast<size_t>(p)] = 0;
      grammar->SyncPhraseWithNetwork(p);
    }
}

void CProcView::OnFrameClosing() { Teardown(); }

void CProcView::SetCellSize(int32_t width, int32_t height) {
  if (auto* doc = dynamic_cast<CHieraDocument*>(GetDocument())) doc->SetCellSize(width, height);
}

void CProcView::TileProcViews() { TileNetworkViewList(theApp.m_ProcViews, true); }

// In list mode the view fills its table and returns before any 3D work. Otherwise the scene is
// built even when no 3D part could be made, since the document's network is needed either way;
// fitting, drawing and motion then depend on `has3D`.
void CProcView::OnInitialUpdate() {
  if (!m_bListMode) CFsmView::OnInitialUpdate();
  // The tiling runs while this view is not yet in the list; the view adds itself afterwards.
  TileProcViews();
  theApp.m_ProcViews.Add(this);
  CProcDoc* doc = GetProcDoc();
  if (m_bListMode) {
    ShowListStyle();
    SetStatusBarText(kStatusList);
    return;
  }
  if (!doc) return;
  const bool has3D = m_bCreate3D && Create3D();
  if (!BuildScene(*doc)) return;
  // Set after the first successful build. BuildScene reads it to keep from adding its four
  // starting nodes again to a scene that is empty at a later opening.
  doc->m_bSceneBuilt = 1;
  if (has3D) {
    CD3DEditLock lock(GetContext());
    // Fitted to the window now that the network's shapes are made.
    if (CD3DFsm* scene = GetScene()) scene->FitProjection();
    RedrawWindow();
    // "Open rotating the scene" off: the scene stands at its fixed angle.
    if (theApp.m_appModes.m_bPhraseViewRotate)
      StartWobble();
    else
      FixRotation();
  }
  if (CArrangementWindows* windows = theApp.m_pArrangementWindows) {
    windows->RepaintMainWindow();
    // The decrement in the test makes the loop skip the last entry: with three views m_nCount - 1
    // is 2, and the loop visits 1 and then 0.
    for (int i = theApp.m_ProcViews.m_nCount - 1; i-- > 0;)
      if (CView* other = theApp.m_ProcViews.GetAt(i)) windows->RepaintFrame(other);
  }
  SetStatusBarText(kStatus3D);
}

// Prepares the document's scene for drawing. A network that already has nodes gets its shapes made
// again; an empty one gets a message and, if it was not built before, four nodes. False means that
// the document has no scene.
bool CProcView::BuildScene(CProcDoc& doc) {
  CD3DFsm* scene = doc.m_pScene.get();
  if (!scene) return false;
  const CAppModes& modes = theApp.m_appModes;
  // The background mode is passed inside the texture name: mode 2 puts "-2" before it, mode 1
  // "+2", and any other mode nothing.
  const std::string prefix = modes.m_nPhraseViewBackground == 2 ? "-2" : modes.m_nPhraseViewBackground == 1 ? "+2" : "";
  scene->SetBackground(prefix + GetTextureDisplayName(modes.m_strPhraseViewBackground));
  // Must come before the nodes are redrawn, so that the entry labels of pseudo-phrases are in
  // place when the shapes are made.
  doc.LabelPseudoPhraseEntries();
  if (scene->GetNodeCount() > 0) {
    for (int32_t n = 0; n < scene->GetNodeCount(); ++n) RedrawSceneNode(n);
    for (int32_t t = 0; t < scene->GetTransitionCount(); ++t) RedrawSceneTransition(t);
    // The arrows are laid out after the loop, when each of them has been redrawn.
    scene->LayoutTransitions(scene->GetTransitionCount(), -1);
    return true;
  }
  FlashMessage(4000, "This new Proc is incompatible with any grammar! New procs should be created within a grammar!");
  if (doc.m_bSceneBuilt) return true;
  // One node at the origin and one a unit along each axis. The first two become nodes 0 and 1,
  // which the rest of the view treats as the network's In and Out.
  AddNodeAt(0, 0, 0);
  AddNodeAt(1, 0, 0);
  AddNodeAt(0, 1, 0);
  AddNodeAt(0, 0, 1);
  return true;
}

void CProcView::ShowListStyle() {
  // The columns and the style sheet are set up once, at the first showing; later calls go straight
  // to filling the rows.
  if (m_bColumnsPending) {
    m_bColumnsPending = 0;
    m_pList->setStyleSheet(QStringLiteral("QTableWidget { background: rgb(230,255,230); }"));
    const auto& columns = ProcListColumns();
    m_pList->setColumnCount(static_cast<int>(columns.size()));
    for (size_t c = 0; c < columns.size(); ++c) {
      m_pList->setHorizontalHeaderItem(static_cast<int>(c), new QTableWidgetItem(QString::fromLatin1(columns[c].m_pszHeader)));
      m_pList->setColumnWidth(static_cast<int>(c), columns[c].m_nWidth);
    }
  }
  FillList();
}

// Rebuilds the whole table from the grammar and the maps between row keys and stations with it.
// Without a grammar the table ends up empty. Column widths are kept or widened, so a width the
// user has enlarged survives.
void CProcView::FillList() {
  m_mapRowToItem.clear();
  m_mapItemToRow.clear();
  m_nNextRowKey = 0;
  CProcDoc* doc = GetProcDoc();
  CAtnDoc* grammar = doc ? doc->GetGrammarDoc() : nullptr;
  // The tables first agree with the scene.
  m_editor.SyncTables();
  const std::vector<ProcListRow> rows = grammar ? ProcListRows(*grammar, m_editor.Phrase()) : std::vector<ProcListRow>();
  m_pList->setRowCount(static_cast<int>(rows.size()));
  for (const ProcListRow& row : rows) {
    const int r = m_nNextRowKey;
    // A station can take several rows, and each row's key leads back to its station. The opposite
    // map takes just the row whose m_nImage is 0, so a station has a single row to be found by.
    m_mapRowToItem[row.m_nKey] = row.m_nStation;
    if (row.m_nImage == 0) m_mapItemToRow[row.m_nStation] = row.m_nKey;
    for (int c = 0; c < static_cast<int>(row.m_texts.size()); ++c) {
      // The table takes ownership of an item in setItem and deletes it when it is replaced or its
      // row goes.
      auto* item = new QTableWidgetItem(TextFromBytes(row.m_texts[static_cast<size_t>(c)]));
      item->setTextAlignment(c < 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      // The key travels in column 0 of the row, where PickAt reads it back.
      if (c == 0) item->setData(Qt::UserRole, row.m_nKey);
      m_pList->setItem(r, c, item);
    }
    ++m_nNextRowKey;
  }
  // Each column wide enough for its title and its texts (never narrowed).
  const QFontMetrics titles = m_pList->horizontalHeader()->fontMetrics();
  const QFontMetrics cells = m_pList->fontMetrics();
  // Room for the header's margin on both sides and 8 pixels more: with a style margin of 4 it is 2
  // * 4 + 8 = 16, so a title 60 pixels wide asks for a column of 76.
  const int margin = 2 * m_pList->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_pList) + 8;
  for (int c = 0; c < m_pList->columnCount(); ++c) {
    int need = 0;
    if (QTableWidgetItem* title = m_pList->horizontalHeaderItem(c)) need = titles.horizontalAdvance(title->text()) + margin;
    for (int r = 0; r < m_pList->rowCount(); ++r)
      if (QTableWidgetItem* item = m_pList->item(r, c)) need = std::max(need, cells.horizontalAdvance(item->text()) + 12);
    if (m_pList->columnWidth(c) < need) m_pList->setColumnWidth(c, need);
  }
}

// Gives the index of the picked object or -1. In 3D mode the point decides. In list mode the point
// is ignored and the selected row decides; rows stand for stations, so the kind is set to 0, the
// kind of a node.
int32_t CProcView::PickAt(int x, int y) {
  if (!m_bListMode) return PickObject(x, y);
  m_pList->setFocus();
  const QList<QTableWidgetItem*> selected = m_pList->selectedItems();
  if (selected.isEmpty()) return -1;
  const int row = selected.first()->row();
  m_nSelectedRow = row;
  QTableWidgetItem* key = m_pList->item(row, 0);
  // A row without an item in column 0 is treated like an unknown key and picks nothing.
  const auto it = key ? m_mapRowToItem.find(key->data(Qt::UserRole).toInt()) : m_mapRowToItem.end();
  if (it == m_mapRowToItem.end()) return -1;
  m_nHit = it->second;
  m_nHitKind = 0;
  return m_nHit;
}

// Turns a window point at a given depth into scene coordinates. On failure the three outputs stay
// as the caller set them, which the Add Node command relies on when it falls back to the origin.
bool CProcView::PointToWorld(int x, int y, float depth, float& wx, float& wy, float& wz) {
  // The point as this window shows it.
  CD3DFsm* scene = ShowScene();
  CVector4 p;
  if (!scene || !scene->ScreenToWorld(x, y, depth, p)) return false;
  wx = p.x;
  wy = p.y;
  wz = p.z;
  return true;
}

// Text for an arrow, with its ends and its label both by name and by number. It is empty when the
// arrow or the grammar is missing, and callers then leave the status pane alone. A long name is
// cut to fit the buffer.
std::string CProcView::TransitionStatus(int32_t t) const {
  CD3DFsm* scene = GetScene();
  const CD3DTransition* tr = scene ? scene->GetTransition(t) : nullptr;
  CProcDoc* doc = GetProcDoc();
  CAtnDoc* grammar = doc ? doc->GetGrammarDoc() : nullptr;
  if (!tr || !grammar) return {};
  char buf[512];
  std::snprintf(buf, sizeof buf, "Transition %d From Node %d to Node %d Via %s (%d)", t, tr->m_nFrom, tr->m_nTo,
                ProcLabelName(grammar, tr->m_nLabel).c_str(), tr->m_nLabel);
  return buf;
}

void CProcView::OnSceneMousePress(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    OnRButtonDown(p.x(), p.y());
    return;
  }
  if (event->button() == Qt::MiddleButton) {
    // The pick stays in m_nHit while the button is down, so that a turn of the wheel can move that
    // node in depth; the release drops it.
    m_nHit = PickAt(p.x(), p.y());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  m_nHit = PickAt(p.x(), p.y());
  CD3DFsm* scene = GetScene();
  if (!m_bRendering && scene && m_nHit >= 0) {
    if (m_nHitKind == 0) {
      const CD3DNode* n = scene->GetNode(m_nHit);
      // The first three shape values are the node's position. They are saved as the start of the
      // drag, and the release takes the depth to drop at from them.
      m_fDragX = n->m_afShape[0];
      m_fDragY = n->m_afShape[1];
      m_fDragZ = n->m_afShape[2];
      m_nDragNode = m_nHit;
      if (m_bAnimating) StopAnimation();
      m_bDragging = 1;
    } else {
      const std::string status = TransitionStatus(m_nHit);
      if (!status.empty()) SetStatusBarText(status);
    }
  }
  if (!m_bAnimating) Redraw();
  // The drag no longer needs the hit, since m_nDragNode carries the node to the release.
  m_nHit = -1;
}

void CProcView::OnSceneMouseRelease(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    m_nHit = -1;
    return;
  }
  // A release counts here only if a left press on a node began a drag.
  if (event->button() != Qt::LeftButton || m_bListMode || !m_bDragging) return;
  const QPoint p = event->position().toPoint();
  m_nHit = PickAt(p.x(), p.y());
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // Dropping on another node asks for an arrow between the two, and dropping anywhere else moves
  // the dragged node. Shift forces the move even over another node, so that nodes can be placed
  // close together.
  if (m_nHit >= 0 && m_nHitKind == 0 && m_nHit != m_nDragNode && !shift) {
    // The hit is now the arrow's target and has to outlast mouse moves until a label is chosen;
    // m_nDragNode is its source.
    m_bHoldPick = 1;
    m_nPendingCommand = 2024;
    m_bDragging = 0;
    // The menu keeps the animation as the drag left it (frozen stays
    // frozen); the choice settles it.
    HoldAnimationForMenu();
    m_nMenuX = p.x();
    m_nMenuY = p.y();
    if (!ShowRelabelMenu(p.x(), p.y())) m_nPendingCommand = 0;
    return;
  }
  // Nodes 0 and 1 are not moved by a drag, though an arrow can be drawn from them.
  if (m_nDragNode > 1) {
    CD3DFsm* scene = GetScene();
    int32_t sx = 0, sy = 0;
    float depth = 0;
    float wx = 0, wy = 0, wz = 0;
    // The start position is projected to find its depth, and the release point is taken back into
    // the scene at that same depth. The node therefore slides parallel to the screen: one that
    // started at depth 0.8 is dropped at 0.8, however far the pointer went.
    if (scene && scene->WorldToScreen(CVector4(m_fDragX, m_fDragY, m_fDragZ, 1.0f), sx, sy, depth) &&
        PointToWorld(p.x(), p.y(), depth, wx, wy, wz))
      m_editor.MoveRecorded(m_nDragNode, wx, wy, wz);
  }
  m_bDragging = 0;
  // A still scene is painted once; a moving one starts again in the mode it had before the press
  // stopped it.
  if (!m_bAnimating) {
    Invalidate();
    UpdateWindow();
  } else if (m_nRotationMode == kRotation) {
    StartRotation();
  } else if (m_nRotationMode == kFixed) {
    FixRotation();
  } else {
    StartWobble();
  }
}

void CProcView::OnSceneDoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  m_nHit = PickAt(p.x(), p.y());
  float x = 0, y = 0, z = 0;
  // The new station is placed at depth 0 under the pointer. If the point cannot be turned into
  // scene coordinates, no station is added.
  if (!m_bRendering && !m_bListMode && PointToWorld(p.x(), p.y(), 0.0f, x, y, z)) m_editor.AddStationRecorded(x, y, z);
  if (!m_bAnimating) Redraw();
  m_nHit = -1;
}

void CProcView::OnSceneMouseMove(QMouseEvent* event) {
  if (m_bListMode || !GetDocument() || m_bDragging) return;
  const QPoint p = event->position().toPoint();
  const QPoint global = event->globalPosition().toPoint();
  ShowPointedAt(PickAt(p.x(), p.y()), &global);
  // Hovering must not leave a hit behind for a later command, unless a pick is being held for a
  // menu's answer.
  if (!m_bHoldPick) m_nHit = -1;
}

// Names the hit in the status pane. With a screen point it also shows a tool tip for an arrow; the
// right-click menu passes null, so that no tip appears beside the menu. It reads m_nHitKind, so it
// has to follow the PickAt that set the hit.
void CProcView::ShowPointedAt(int32_t hit, const QPoint* global) {
  CD3DFsm* scene = GetScene();
  if (hit < 0 || !scene) {
    SetStatusBarText("Mouse not pointing to a 3D object");
  } else if (m_nHitKind == 0) {
    const CD3DNode* n = scene->GetNode(hit);
    // Init instructions belong to node 0 and Exit instructions to node 1; other nodes have none of
    // their own.
    const bool has = (hit == 0 && scene->m_pInitTree) || (hit == 1 && scene->m_pExitTree);
    SetStatusBarText("Node " + std::to_string(hit) + ": " + (n ? n->m_strLabel : "") + (has ? "  Has Instructions" : ""));
  } else if (m_nHitKind == 1) {
    const CD3DTransition* t = scene->GetTransition(hit);
    char buf[512];
    std::snprintf(buf, sizeof buf, "Transition %d: %s P=%5.2f%s", hit, t->m_strFullLabel.c_str(),
                  static_cast<double>(t->m_fProbability), t->m_pTree ? "  Has Instructions" : "");
    if (global) QToolTip::showText(*global, TextFromBytes(buf), GLFace(), {}, 5000);
    const std::string status = TransitionStatus(hit);
    if (!status.empty()) SetStatusBarText(status);
  } else {
    SetStatusBarText("Mouse pointing to an unknown 3D object");
  }
}

bool CProcView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GLFace() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The wheel is taken over only while the middle button is held; otherwise the base class gets
    // it.
    if (wheel->buttons() & Qt::MiddleButton) {
      MoveInDepth(wheel->angleDelta().y());
      return true;
    }
  }
  return CFsmView::eventFilter(watched, event);
}

// Moves the picked node towards or away from the viewer: its position is projected, the depth
// changed, and the same screen point taken back into the scene. The node thus stays under the same
// pixel.
bool CProcView::MoveInDepth(int delta) {
  CD3DFsm* scene = ShowScene();
  if (m_bListMode || m_bRendering || !scene) return false;
  bool moved = false;
  if (m_nHit >= 0 && m_nHitKind == 0) {
    if (const CD3DNode* n = scene->GetNode(m_nHit)) {
      int32_t x = 0, y = 0;
      float depth = 0, wx = 0, wy = 0, wz = 0;
      // A wheel notch is 120 and shifts the depth by 0.02. A delta of 240 gives 2 steps, or 0.04;
      // one of 60 divides to 0 and leaves the depth as it was.
      if (scene->WorldToScreen(CVector4(n->m_afShape[0], n->m_afShape[1], n->m_afShape[2], 1.0f), x, y, depth) &&
          PointToWorld(x, y, depth + static_cast<float>(delta / 120) * 0.02f, wx, wy, wz))
        moved = m_editor.MoveRecorded(m_nHit, wx, wy, wz);
    }
  }
  if (!m_bAnimating) Redraw();
  m_nHit = -1;
  return moved;
}

void CProcView::keyPressEvent(QKeyEvent* event) {
  // Escape gives up a waiting edit by clearing the hit, the hold and the pending command together,
  // so that a later choice cannot act on the old node.
  if (event->key() == Qt::Key_Escape && m_bHoldPick) {
    m_nHit = -1;
    m_bHoldPick = 0;
    m_nPendingCommand = 0;
  }
  CFsmView::keyPressEvent(event);
}

// Builds the menu for what lies under the pointer: a station or the background in the list; the
// background, an arrow or a node in 3D. The commands come back through OnProcCommand, which works
// on m_nHit as it was picked here.
void CProcView::OnRButtonDown(int x, int y) {
  m_nRightClickX = x;
  m_nRightClickY = y;
  CContextMenu menu;
  CProcDoc* doc = GetProcDoc();
  if (m_bListMode) {
    m_nHit = PickAt(x, y);
    if (m_nHit >= 0) {
      m_bHoldPick = 1;
      menu.Append(2000, "Set as &Current").AppendSeparator();
      menu.Append(2038, "Add &Node").Append(2021, "Add &Loop").Append(2024, "Add &Transition").AppendSeparator();
      menu.Append(2022, "Set as PseudoProc Entry State").Append(2028, "Not as PseudoProc Entry State").AppendSeparator();
      // Only the network's In (0) and Out (1) carry instructions of their own, so these entries
      // appear on those two nodes alone.
      if (m_nHit == 0) menu.Append(2046, "Edit Init Instructions").AppendSeparator();
      if (m_nHit == 1) menu.Append(2047, "Edit Exit Instructions").AppendSeparator();
      menu.Append(2003, "Dele&te").AppendSeparator().Append(2008, "&Movement").Append(2004, "&Properties");
    }
    menu.AppendSeparator().Append(2034, "&Toggle List View Style").Append(2030, "Show 3&D View").AppendSeparator();
    menu.Append(2025, "Cancel");
  } else {
    m_nHit = PickAt(x, y);
    // The status names what the menu is for.
    ShowPointedAt(m_nHit, nullptr);
    if (m_nHit < 0) {
      menu.Append(2041, "&Edit Proc Variables").Append(2029, "Show &Text View").AppendSeparator();
      menu.Append(2008, "&Move/Freeze").Append(2009, "&Fast Scene Rotation").Append(2010, "&Normal Scene Rotation");
      menu.Append(2011, "&Slow Scene Rotation").AppendSeparator().Append(2012, "&Wobble Scene").AppendSeparator();
      menu.Append(2013, "&Toggle Fast/Slow/No Object Rotation").Append(2014, "Toggle W&ires/Solids");
      menu.Append(2015, "&Properties").Append(2025, "Cancel");
    } else if (m_nHitKind == 1) {
      menu.Append(2005, "Set as &Current").AppendSeparator().Append(2039, "R&elabel").Append(2006, "D&elete");
      menu.Append(2007, "Edit &Instructions").Append(2048, "Edit &Probability").AppendSeparator();
      menu.Append(2025, "Escape");
    } else {
      m_bHoldPick = 1;
      menu.Append(2000, "Set as &Current").AppendSeparator().Append(2021, "Add &Loop").AppendSeparator();
      menu.Append(2022, "Set as PseudoProc Entry State").Append(2028, "Not as PseudoProc Entry State");
      if (m_nHit == 0) menu.AppendSeparator().Append(2046, "Edit Init Instructions");
      if (m_nHit == 1) menu.AppendSeparator().Append(2047, "Edit Exit Instructions");
      menu.AppendSeparator().Append(2003, "Dele&te").AppendSeparator().Append(2008, "&Movement");
      menu.Append(2004, "&Properties").AppendSeparator().Append(2025, "Cancel");
    }
  }
  (void)doc;
  HoldAnimationForMenu();
  // A second menu opened by the chosen command appears at this same point.
  m_nMenuX = x;
  m_nMenuY = y;
  // List points are relative to the table's viewport, below the header, so they must be mapped
  // from there and not from the table.
  QWidget* face = m_bListMode ? static_cast<QWidget*>(m_pList->viewport()) : GLFace();
  const QPoint global = face->mapToGlobal(QPoint(x, y));
  // The view can be closed while its menu is up. `alive` reports that, and when it is false no
  // member may be touched.
  bool alive = true;
  const unsigned chosen = TrackViewMenu(menu, m_nHit, global.x(), global.y(), alive);
  if (alive && chosen == 0) DropHeldPick();
}

bool CProcView::ShowRelabelMenu(int x, int y) {
  CProcDoc* doc = GetProcDoc();
  CAtnDoc* grammar = doc ? doc->GetGrammarDoc() : nullptr;
  if (!grammar) return true;
  // The items and the flag are set before the menu opens, because the answer carries just a
  // position, and OnProcCommand looks up the item and its meaning in these two members.
  m_secondItems = ProcLabelMenu(*grammar);
  m_bSecondIsPseudo = false;
  ShowSecondMenu(x, y, {2025});
  return true;
}

bool CProcView::ShowPseudoEntryMenu(int x, int y) {
  CProcDoc* doc = GetProcDoc();
  CAtnDoc* grammar = doc ? doc->GetGrammarDoc() : nullptr;
  if (!grammar) return true;
  m_secondItems = ProcPseudoEntryMenu(*grammar);
  m_bSecondIsPseudo = true;
  // Besides Cancel, 2028 keeps its own id here, so that taking the entry away runs as the ordinary
  // command and not as a choice of a pseudo-phrase.
  ShowSecondMenu(x, y, {2025, 2028});
  return true;
}

void CProcView::ShowSecondMenu(int x, int y, std::initializer_list<int32_t> ownCommands) {
  // Items answer with 2500 + their position, but for the commands of their
  // own.  The menu stands centred on the point.
  CContextMenu menu;
  menu.SetCentred(true);
  // A separator uses up a position as well, which keeps the answer equal to the item's index. With
  // two labels around a separator, the labels answer 2500 and 2502.
  for (size_t k = 0; k < m_secondItems.size(); ++k) {
    const ProcMenuItem& item = m_secondItems[k];
    if (item.m_strText.empty()) {
      menu.AppendSeparator();
      continue;
    }
    const bool own = std::find(ownCommands.begin(), ownCommands.end(), item.m_nCommand) != ownCommands.end();
    menu.Append(own ? static_cast<unsigned>(item.m_nCommand) : 2500u + static_cast<unsigned>(k), item.m_strText);
  }
  QWidget* face = m_bListMode ? static_cast<QWidget*>(m_pList->viewport()) : GLFace();
  const QPoint global = face->mapToGlobal(QPoint(x, y));
  bool alive = true;
  if (TrackViewMenu(menu, m_nHit, global.x(), global.y(), alive) == 0 && alive) DropHeldPick();
}

void CProcView::DropHeldPick() {
  // Escape: the edit that waited for a choice is off, and nothing stays held.
  m_bHoldPick = 0;
  m_nHit = -1;
  m_nPendingCommand = 0;
  if (!m_bListMode) OnMenuDismissed();
}

// When m_runDialog is set it runs the dialog in place of DoModal, and its result is used in the
// same way.
int CProcView::RunDialog(CQtDialog& dialog) { return m_runDialog ? m_runDialog(dialog) : dialog.DoModal(); }

// Brings the view to rest after a command. Commands state the wanted motion in m_bWasAnimating,
// and this step copies it to m_bAnimating and starts the matching mode. With `restart` the running
// motion is stopped first, so that a new speed or a freeze takes hold. The list has no motion, so
// nothing is done there.
void CProcView::EndSteps(bool restart) {
  if (m_bListMode) return;
  if (restart) StopAnimation();
  m_bAnimating = m_bWasAnimating;
  CD3DAppContext* context = OwnContext();
  if (m_bAnimating && context && context->IsDeviceReady()) {
    if (m_nRotationMode == kRotation)
      StartRotation();
    else if (m_nRotationMode == kFixed)
      FixRotation();
    else
      StartWobble();
  }
  Invalidate();
  // Asked for before UpdateWindow, so that the paint it forces draws the whole frame.
  if (context) context->m_bFullUpdate = true;
  UpdateWindow();
  SettleStill();
  if (!m_bHoldPick) m_nHit = -1;
}

// Runs each command of the menus. A `break` leads to EndSteps; a `return` skips it, either because
// a second menu will finish the edit or because the command has settled the display itself.
void CProcView::OnProcCommand(unsigned id) {
  if (id == kCancelCommand) KeepAnimationUnlessMenuCommand();
  m_nLastCommand = static_cast<int32_t>(id);
  CProcDoc* doc = GetProcDoc();
  CAtnDoc* grammar = doc ? doc->GetGrammarDoc() : nullptr;
  CD3DFsm* scene = GetScene();
  const int32_t phrase = m_editor.Phrase();
  // Kept apart from m_nHit, since several cases clear the hit while the object's index is still
  // needed.
  const int32_t S = m_nHit;
  bool restart = false;
  switch (id) {
    case 2000:
    case 2005:
      if (m_bListMode) return;
      if (scene && m_nHit >= 0) {
        CD3DObject* obj = id == 2000 ? static_cast<CD3DObject*>(scene->GetNode(m_nHit))
                                     : static_cast<CD3DObject*>(scene->GetTransition(m_nHit));
        if (obj) obj->SetState(scene, D3DCHANGE_TOGGLE_SELECTED, true);
      }
      m_bHoldPick = 0;
      break;
    case 2003:
    case 2006:
      if (id == 2003)
        m_editor.DeleteStation(S);
      else
        m_editor.DeleteArrow(S);
      // After a deletion the index may name another object or none, so the hit is dropped.
      m_nHit = -1;
      if (m_bListMode) return;
      m_bHoldPick = 0;
      break;
    case 2004:
      if (grammar) {
        std::string pseudo;
        // Looks from the last pseudo-phrase down and stops at the first named one that enters at
        // this station.
        for (int32_t q = grammar->GetPseudoProcCount(); q-- > 0 && pseudo.empty();) {
          const AtnPseudoPhrase& p = grammar->m_pseudoPhrases[static_cast<size_t>(q)];
          if (p.m_entry.m_nProc == phrase && p.m_entry.m_nEntryStation == S) pseudo = p.m_strName;
        }
        if (!pseudo.empty())
          FlashMessage(2000, "Station %d is Entry of PseudoPhrase <%s>", S, pseudo.c_str());
        else
          FlashMessage(1000, "Station %d ", S);
      }
      m_bHoldPick = 0;
      break;
    case 2007:
      if (grammar && scene) EditTransitionInstructions(S);
      m_bHoldPick = 0;
      break;
    case 2008:
      SetStatusBarText(m_bWasAnimating ? "Freeze image (right button) to see info about any 3D object you point to."
                                       : "Mouse not pointing to a 3D object");
      // Freeze and move are one toggle. A moving scene gives `restart` true and then
      // m_bWasAnimating 0, so EndSteps stops it and does not start it again; a frozen one gives
      // false and 1, so it just starts.
      restart = m_bWasAnimating;
      m_bHoldPick = 0;
      m_bWasAnimating = !m_bWasAnimating;
      break;
    case 2009:
    case 2010:
    case 2011:
    case 2012:
      if (scene) {
        const bool wobble = id == 2012;
        // Turning and wobbling exclude each other: the wobble sets the speed to 0 and gets a
        // period and an amplitude, and a rotation sets both of those to 0.
        scene->m_fRotationSpeed = scene->m_fDefaultSpeed = wobble ? 0.0f : ProcRotationSpeed(static_cast<int32_t>(id));
        scene->m_fWobblePeriod = wobble ? 7000.0f : 0.0f;
        scene->m_fWobbleAmplitude = wobble ? 0.4f : 0.0f;
        m_nRotationMode = wobble ? kWobble : kRotation;
      }
      restart = m_bWasAnimating;
      // Choosing a motion also sets a frozen scene going.
      m_bWasAnimating = 1;
      break;
    case 2013:
      if (scene) scene->m_fNodeSpin = ProcNextNodeSpin(scene->m_fNodeSpin, scene->m_fRotationSpeed);
      break;
    case 2014:
      if (CD3DAppContext* context = OwnContext()) {
        CD3DEditLock lock(context);
        context->SetRenderingGate(true);
        D3DAppRenderState state;
        context->GetRenderState(state);
        // Switches between fill modes 3 and 2; any value other than 3 becomes 3.
        state.FillMode = state.FillMode == 3 ? 2 : 3;
        context->ChangeRenderState(&state);
        context->SetRenderingGate(false);
      }
      break;
    case 2015:
      m_bHoldPick = 0;
      break;
    case 2021:
    case 2039:
      // The command is only noted here. The label chosen in the second menu arrives as a command
      // of its own, which needs both the held node or arrow and the pending id.
      m_bHoldPick = 1;
      m_nPendingCommand = static_cast<int32_t>(id);
      if (!ShowRelabelMenu(m_nMenuX, m_nMenuY)) m_nPendingCommand = 0;
      return;
    case 2022:
      // An entry has to be a station: in 3D the hit could be an arrow, while in the list it is a
      // station by itself.
      if (m_nHit < 0 || (!m_bListMode && m_nHitKind != 0)) {
        m_bHoldPick = 0;
      } else if (S == 0 || S == 1) {
        FlashMessage(2000, "Standard In and Out can't be a PseudoProc EntryStation");
        m_bHoldPick = 0;
      } else {
        m_bHoldPick = 1;
        ShowPseudoEntryMenu(m_nMenuX, m_nMenuY);
        return;
      }
      break;
    case 2025:
      m_bHoldPick = 0;
      m_nHit = -1;
      m_nPendingCommand = 0;
      break;
    case 2028:
      if (grammar) {
        // Frees one pseudo-phrase, the last one in the table that enters at this station, and then
        // stops.
        for (int32_t q = grammar->GetPseudoProcCount(); q-- > 0;) {
          AtnPseudoPhrase& p = grammar->m_pseudoPhrases[static_cast<size_t>(q)];
          if (p.m_entry.m_nProc != phrase || p.m_entry.m_nEntryStation != S) continue;
          // Only a matching pseudo-phrase changes anything.
          p.m_entry.m_nProc = -1;
          p.m_entry.m_nEntryStation = -1;
          if (CD3DNode* node = scene ? scene->GetNode(S) : nullptr) {
            node->m_strFullLabel.clear();
            node->m_strLabel.clear();
            node->SetState(scene, D3DCHANGE_UNHIGHLIGHT, true);
          }
          DropCompilation(*grammar);
          grammar->SetModifiedFlag(true);
          if (m_bListMode) FillList();
          break;
        }
      }
      m_nHit = -1;
      m_bHoldPick = 0;
      m_nPendingCommand = 0;
      break;
    case 2029:
      // The mode is switched before the faces, so that the code called from here on already works
      // for the list.
      m_bListMode = 1;
      ShowListFace(true);
      ShowListStyle();
      if (m_bWasAnimating) StopAnimation();
      m_bWasAnimating = 1;
      return;
    case 2030:
      m_bListMode = 0;
      m_bAnimating = 1;
      m_nRotationMode = kWobble;
      // The rows are emptied on leaving; FillList makes them again at the next showing.
      m_pList->setRowCount(0);
      ShowListFace(false);
      StartWobble();
      return;
    case 2034:
      m_pList->setShowGrid(!m_pList->showGrid());
      return;
    case 2038: {
      float x = 0, y = 0, z = 0;
      // Without a 3D context there is no point to convert, and the station goes to (0, 0, 0). With
      // a context, a point that cannot be converted adds nothing.
      if (PointToWorld(m_nRightClickX, m_nRightClickY, 0.0f, x, y, z) || !GetContext())
        m_editor.AddStationRecorded(x, y, z);
      m_nHit = -1;
      m_bHoldPick = 0;
      break;
    }
    case 2041:
      if (grammar && scene) EditPhraseVariables();
      m_bHoldPick = 0;
      break;
    case 2046:
    case 2047:
      if (grammar && scene) EditInitExitInstructions(id == 2047);
      break;
    case 2048:
      if (grammar && scene && scene->GetTransitionCount() > 0) EditProbabilities(S);
      break;
    default:
      if (id >= 2500 && id < 4000) {
        // The position in m_secondItems, as ShowSecondMenu gave it out: 2502 is item 2. The bounds
        // check covers ids of the range that no item stands behind.
        const size_t k = id - 2500;
        if (grammar && k < m_secondItems.size()) {
          const ProcMenuItem item = m_secondItems[k];
          if (!m_bSecondIsPseudo) {
            switch (m_nPendingCommand) {
              // The pending command decides what the chosen label is for: a loop from the held
              // node to itself, an arrow from the dragged node to the held one, or a new label for
              // the held arrow.
              case 2021: m_editor.AddArrowRecorded(S, S, item.m_nValue); break;
              case 2024: m_editor.AddArrowRecorded(m_nDragNode, S, item.m_nValue); break;
              case 2039: m_editor.RelabelRecorded(S, item.m_nValue); break;
              default: break;
            }
          } else if (item.m_nValue >= 0 && item.m_nValue < grammar->GetPseudoProcCount() && phrase >= 0) {
            // Moves the pseudo-phrase's entry to this phrase and station, replacing any entry it
            // had. The station is then labelled and highlighted, and the compiled form is dropped
            // because it was made with the old entry.
            AtnPseudoPhrase& p = grammar->m_pseudoPhrases[static_cast<size_t>(item.m_nValue)];
            p.m_entry.m_nProc = static_cast<int16_t>(phrase);
            p.m_entry.m_nEntryStation = static_cast<int16_t>(S);
            FlashMessage(1000, "PseudoProc %s starts in %s from Node%d", p.m_strName.c_str(),
                         grammar->GetProcName(phrase).c_str(), S);
            doc->LabelPseudoPhraseEntries();
            if (CD3DNode* node = scene ? scene->GetNode(S) : nullptr) node->SetState(scene, D3DCHANGE_HIGHLIGHT, true);
            DropCompilation(*grammar);
            grammar->SetModifiedFlag(true);
            if (m_bListMode) FillList();
          }
        }
        m_bHoldPick = 0;
        m_nHit = -1;
        m_nPendingCommand = 0;
      }
      break;
  }
  EndSteps(restart);
}

// Lets the user edit the instructions on one arrow. The tree is turned into lists for the dialog
// and back into a tree after OK. Returns true only when the new instructions were stored.
bool CProcView::EditTransitionInstructions(int32_t transition) {
  CProcDoc* doc = GetProcDoc();
  CAtnDoc* grammar = doc ? doc->GetGrammarDoc() : nullptr;
  CD3DFsm* scene = GetScene();
  CD3DTransition* t = scene ? scene->GetTransition(transition) : nullptr;
  if (!grammar || !t) return false;
  // A trial run without an output: a tree that cannot be written as lists is refused before the
  // dialog opens.
  if (!TreeToInstructionLists(t->m_pTree.get(), nullptr)) {
    PrGetch("textual transition program editing: NYET");
    return false;
  }
  CEditTransitionInstructionsDlg dlg(this);
  CXuInstructionEditorModel& m = dlg.m_model;
  m.m_pGrammar = grammar;
  m.m_nPhrase = m_editor.Phrase();
  m.m_pVariables = &scene->m_variables;
  const int32_t L = t->m_nLabel;
  // The variables of the called phrase are offered along with the phrase's own. The result is null
  // when that phrase has no document or no scene.
  auto calledVariables = [&](int32_t p) -> const CVariableSet* {
    CProcDoc* called = grammar->GetProcDoc(p);
    return called && called->m_pScene ? &called->m_pScene->m_variables : nullptr;
  };
  switch (ProcLabelKindOf(grammar, L)) {
    case ProcLabelKind::kClass:
      if (L == 0) {
        m.m_strLabelKind = "Zero";
        m.m_strLabelName = "-";
      } else {
        m.m_strLabelKind = "Term";
        m.m_strLabelName = grammar->GetClassName(L);
        m.m_nTransFeatureMask = TransFeatureMask(*grammar, L);
      }
      break;
    case ProcLabelKind::kPhrase:
      m.m_strLabelKind = "Proc";
      m.m_strLabelName = grammar->GetProcName(-L - 1);
      m.m_pTransVariables = calledVariables(-L - 1);
      m.m_nTransFeatureMask = TransFeatureMask(*grammar, L);
      break;
    case ProcLabelKind::kPseudoPhrase: {
      const AtnPseudoPhrase& p = grammar->m_pseudoPhrases[static_cast<size_t>(-L - 1 - grammar->GetProcCount())];
      m.m_strLabelKind = "PseudoProc";
      m.m_strLabelName = p.m_strName;
      if (p.m_entry.m_nProc >= 0) {
        m.m_pTransVariables = calledVariables(p.m_entry.m_nProc);
        m.m_nTransFeatureMask = TransFeatureMask(*grammar, L);
      }
      break;
    }
    case ProcLabelKind::kNone:
      m.m_strLabelKind = "??? (illegal)";
      m.m_strLabelName = "???";
      break;
  }
  TreeToInstructionLists(t->m_pTree.get(), &m.m_lists);
  m.m_checkContext = doc->MakeCheckContext(*grammar, m.m_nPhrase);
  m.m_nTransition = transition;
  // A change of the quick features can change what the label's class or phrase knows, so the mask
  // is worked out anew for the same label.
  OfferQuickFeatureEdit(dlg, *grammar, *doc, [&m, grammar, L] { m.m_nTransFeatureMask = TransFeatureMask(*grammar, L); });
  const bool ok = RunDialog(dlg) == QDialog::Accepted;
  // The transition is looked up again: the network may have changed while
  // the dialog ran.
  t = ok ? scene->GetTransition(transition) : nullptr;
  if (t) {
    // The tree is replaced before Commit, so that the committed network holds the new
    // instructions.
    InstructionListsToTree(m.m_lists, t->m_pTree);
    m_editor.Commit();
  }
  // A scene that was animated gets its timer again after the dialog, whether it was accepted or
  // not.
  if (m_bAnimating) SetTimer(kAnimationTimer, kAnimationPeriodMs);
  return t != nullptr;
}

// The counterpart of EditTransitionInstructions for the instructions run on entering or leaving
// the network. There is no arrow here, so the label is simply Init or Exit and no called variables
// or feature mask are set.
bool CProcView::EditInitExitInstructions(bool exit) {
  CProcDoc* doc = GetProcDoc();
  CAtnDoc* grammar = doc ? doc->GetGrammarDoc() : nullptr;
  CD3DFsm* scene = GetScene();
  if (!grammar || !scene) return false;
  // The scene's trees are the ones the grammar saves into the procedure data.
  XuTreePtr& tree = exit ? scene->m_pExitTree : scene->m_pInitTree;
  if (!TreeToInstructionLists(tree.get(), nullptr)) {
    PrGetch("Not available in this version");
    return false;
  }
  CEditTransitionInstructionsDlg dlg(this);
  CXuInstructionEditorModel& m = dlg.m_model;
  m.m_pGrammar = grammar;
  m.m_nPhrase = m_editor.Phrase();
  m.m_pVariables = &scene->m_variables;
  m.m_strLabelKind = m.m_strLabelName = exit ? "Exit" : "Init";
  TreeToInstructionLists(tree.get(), &m.m_lists);
  m.m_checkContext = doc->MakeCheckContext(*grammar, m.m_nPhrase);
  m.m_nTransition = -1;
  OfferQuickFeatureEdit(dlg, *grammar, *doc, {});
  const bool ok = RunDialog(dlg) == QDialog::Accepted;
  if (ok) {
    InstructionListsToTree(m.m_lists, tree);
    // The procedure data is renewed from the scene before Commit, since these trees are saved
    // through it.
    doc->RefreshProcDatFromScene();
    m_editor.Commit();
  }
  if (m_bAnimating) SetTimer(kAnimationTimer, kAnimationPeriodMs);
  return ok;
}

// Edits the phrase's variables on a copy inside the dialog. Nothing in the grammar changes until
// OK, and then only if the dialog's model reports a change.
bool CProcView::EditPhraseVariables() {
  CProcDoc* doc = GetProcDoc();
  CAtnDoc* grammar = doc ? doc->GetGrammarDoc() : nullptr;
  CD3DFsm* scene = GetScene();
  if (!grammar || !scene) return false;
  const int32_t phrase = m_editor.Phrase();
  CEditPhraseVariablesDlg dlg(grammar, phrase, grammar->GetProcName(phrase), scene->m_variables, this);
  dlg.m_usedWhere = [grammar, phrase](int32_t v) { return VarUsedWhere(*grammar, phrase, v); };
  const bool ok = RunDialog(dlg) == QDialog::Accepted;
  if (ok && dlg.Model().Changed()) {
    // Instructions refer to variables by number, so the trees are renumbered together with the
    // exchange of the variable set. Both have to be done before the procedure data is renewed, or
    // it would mix old numbers with new variables.
    VarRenumberInTrees(*grammar, phrase, dlg.Model().Renumbering());
    scene->m_variables.Copy(dlg.Model().Variables());
    doc->RefreshProcDatFromScene();
    m_editor.Commit();
  }
  m_bHoldPick = 0;
  if (m_bAnimating) SetTimer(kAnimationTimer, kAnimationPeriodMs);
  return ok;
}

// Edits the probabilities of the arrows that leave the same node as the picked one. False means
// there was nothing to edit; a cancelled or untouched dialog still returns true.
bool CProcView::EditProbabilities(int32_t transition) {
  CD3DFsm* scene = GetScene();
  const CD3DTransition* picked = scene ? scene->GetTransition(transition) : nullptr;
  if (!picked) {
    // The message is a format string, so the percent sign is doubled.
    FlashMessage(2000, "Only 1 Transition from this Node! (So Prob=100%%)");
    return false;
  }
  std::vector<CD3DTransition*> arrows;
  int32_t pickedPos = -1;
  // Collects the arrows from the last to the first and notes where the picked one lands. If arrows
  // 2, 5 and 7 leave the node, the rows are 7, 5, 2, and picking 5 gives position 1.
  for (int32_t i = scene->GetTransitionCount(); i-- > 0;) {
    CD3DTransition* t = scene->m_ppTransitions[static_cast<size_t>(i)].get();
    if (t->m_nFrom != picked->m_nFrom) continue;
    if (t == picked) pickedPos = static_cast<int32_t>(arrows.size());
    arrows.push_back(t);
  }
  if (arrows.size() < 2) {
    FlashMessage(2000, "Only 1 Transition from this Node! (So Prob=100%%)");
    return false;
  }
  std::vector<CChangeTransitionProbabilityDlg::Row> rows;
  CProcDoc* doc = GetProcDoc();
  for (CD3DTransition* t : arrows)
    rows.push_back({t->m_strFullLabel.empty()
                        ? ProcLabelTextsOf(doc ? doc->GetGrammarDoc() : nullptr, t->m_nLabel).m_strFullLabel
                        : t->m_strFullLabel,
                    t->m_nTo, t->m_fProbability});
  CChangeTransitionProbabilityDlg dlg(rows, pickedPos, this);
  if (RunDialog(dlg) != QDialog::Accepted) return true;
  // An untouched OK changes nothing.
  if (!dlg.Probabilities().Touched()) return true;
  // The accepted values come in the order of the rows, which is that of `arrows`, so index k names
  // the same arrow in both.
  const std::vector<float> accepted = dlg.Probabilities().Accepted();
  bool changed = false;
  for (size_t k = 0; k < arrows.size(); ++k)
    if (arrows[k]->m_fProbability != accepted[k]) {
      arrows[k]->m_fProbability = accepted[k];
      changed = true;
    }
  // One Commit after the loop covers all the arrows together; none is made when the accepted
  // values equal the old ones.
  if (changed) m_editor.Commit();
  if (m_bListMode) FillList();
  return true;
}
