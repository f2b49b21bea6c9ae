/*
 * Shows a grammar's phrases, pseudo-phrases and classes as labelled balls on two helices or as
 * rows of a table, and carries out the commands on them. A click or a menu picks an item into
 * m_nHit and m_nHitKind; OnGrammarCommand acts on that pair and clears the hit at its end. Scene
 * nodes and table rows share one numbering, phrases, then pseudo-phrases, then classes, and it
 * must be kept. Changes therefore go to the document first, then to the nodes, the arrow labels
 * and the list.
 */
#include "netviews/ui/AtnView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QTableWidget>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "engine/LexiconDat.h"
#include "engine/QuickFeatureRemap.h"
#include "grammar/AtnDoc.h"
#include "grammar/GrammarPeers.h"
#include "grammar/ProcDoc.h"
#include "netviews/AtnQuickFeatureEdit.h"
#include "netviews/AtnViewModel.h"
#include "netviews/ui/AddPhraseOrClassDlg.h"
#include "netviews/ui/ParseEngineParametersDlg.h"
#include "netviews/ui/QuickFeaturesDefinitionDlg.h"
#include "platform/docview/ContextMenu.h"
#include "platform/qt/QtView.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "shell/AppModes.h"
#include "shell/LanguageDoc.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"
#include "util/ViewGrid.h"

// Shared by the grammar views. Its callbacks may be unset, so each is tested before the call.
CAtnView::GrammarBar CAtnView::s_grammarBar;

namespace {

// The frame border around a view's widget: its offset in its MDI window.
QPoint FrameBorder(CView* view) {
  if (QWidget* widget = QtViewWidget(view))
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return widget->mapTo(sub, QPoint(0, 0));
  // Without a widget or an MDI window above it the border counts as 0, and the cell size is used
  // uncorrected.
  return {};
}

// A 16 x 16 ball of the list's images.
QIcon Ball(QColor colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The bright centre at (6, 6) lies up and to the left of the ball's centre at (8, 8), which
  // makes the disc look lit from there.
  QRadialGradient g(QPointF(6, 6), 8);
  g.setColorAt(0, colour.lighter(170));
  g.setColorAt(1, colour.darker(130));
  p.setBrush(g);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  return QIcon(pixmap);
}

const QIcon& ItemIcon(int image) {
  // Made on the first call and not at program load, because a QPixmap needs the running
  // application object.
  static const QIcon icons[3] = {Ball(QColor(255, 0, 255)), Ball(QColor(230, 0, 0)), Ball(QColor(0, 180, 0))};
  return icons[std::clamp(image, 0, 2)];
}

// Null when the grammar's parent is missing or is no language document; the callers test for it.
CLanguageDoc* LanguageOfDoc(const CAtnDoc& doc) { return dynamic_cast<CLanguageDoc*>(doc.m_pParentDoc); }

}  // namespace

CAtnView::CAtnView(QWidget* parent) : CFsmView(parent) {
  setObjectName(QStringLiteral("AtnView"));
  m_pList = new QTableWidget(this);
  m_pList->setObjectName(QStringLiteral("AtnList"));
  m_pList->verticalHeader()->hide();
  m_pList->setShowGrid(false);
  m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
  AddListFace(m_pList);
  connect(m_pList, &QTableWidget::cellDoubleClicked, this, [this] { OnListDoubleClick(); });
  connect(m_pList, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The table reports the point in its viewport's coordinates, while OnRButtonDown and MenuAt
    // take points of the table itself, header included. MenuAt maps it back to find the item.
    const QPoint inView = m_pList->viewport()->mapTo(m_pList, p);
    OnRButtonDown(inView.x(), inView.y());
  });
  // Wheel events over the rows arrive at the viewport and not at the table, so the filter has to
  // sit there.
  m_pList->viewport()->installEventFilter(this);
  GLFace()->installEventFilter(this);
  AddCommandRange(100, 2700, [this](unsigned id) { OnGrammarCommand(id); });
  AddCommandRange(3100, 3499, [this](unsigned id) { OnOpenPhraseCommand(id); });
  AddUpdateRange(100, 2700, [](CCmdUI& ui) { ui.Enable(true); });
  AddUpdateRange(3100, 3299, [](CCmdUI& ui) { ui.Enable(true); });
  SetStatusBarText("Freeze (right button) to see info about 3D object.");
}

// The application's list holds plain pointers; a view left in it would be reached by later tiling
// and repainting.
CAtnView::~CAtnView() { theApp.m_AtnViews.Remove(this); }

std::unique_ptr<CView> CAtnView::Create(CDocument*) { return std::make_unique<CAtnView>(); }

CAtnDoc* CAtnView::GetAtnDoc() const { return dynamic_cast<CAtnDoc*>(GetDocument()); }

void CAtnView::SetCellSize(int32_t width, int32_t height) {
  if (CAtnDoc* doc = GetAtnDoc()) doc->SetCellSize(width, height);
}

// ---------------------------------------------------------------- life

void CAtnView::TileGrammarViews(int place) {
  LayoutRect band;
  theApp.ArrangeWindows(this, &band);
  if (band.right <= band.left || band.bottom <= band.top) return;
  const ViewList& list = theApp.m_AtnViews;
  // This view must not be in the list at this point: it is counted as the extra one, and `place`
  // is the slot it is going to take.
  const int n = list.m_nCount + 1;
  // A place outside the list means the end.
  if (place < 0 || place > list.m_nCount) place = list.m_nCount;
  const std::vector<LayoutRect> cells = PlaceViewGrid(n, band, theApp.FrameFloor(ArrangeKind::grammar));
  if (static_cast<int>(cells.size()) < n) return;
  CArrangementWindows* windows = theApp.m_pArrangementWindows;
  for (int d = n; d-- > 0;) {
    // Listed views from `place` on are shifted by one cell. With two listed views and place 1,
    // cell 0 gets list entry 0, cell 1 this view and cell 2 list entry 1.
    CView* view = d == place ? this : list.GetAt(d < place ? d : d - 1);
    if (!view) continue;
    const LayoutRect& cell = cells[static_cast<size_t>(d)];
    const QPoint border = FrameBorder(view);
    if (auto* doc = dynamic_cast<CHieraDocument*>(view->GetDocument()))
      doc->SetCellSize(cell.right - cell.left - 2 * border.x(), cell.bottom - cell.top - border.x() - border.y());
    if (windows) windows->MoveFrame(view, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
  }
}

void CAtnView::OnInitialUpdate() {
  // The flag also tells OnUpdate that the initial update has begun; before that a plain update
  // must not touch the scene.
  if (!m_bTooltipMade) {
    m_bTooltipMade = true;
    GLFace()->setToolTip(QStringLiteral("Point on Object"));
  }
  CAtnDoc* doc = GetAtnDoc();
  if (!m_bListMode) CFsmView::OnInitialUpdate();
  // Importing takes the view out and runs this again: it keeps its place
  // among the grammar views, and with it its cell.
  const int place = m_nViewListIndex;
  // Taken out before the tiling, which counts this view separately, and put back at the same place
  // afterwards.
  theApp.m_AtnViews.Remove(this);
  TileGrammarViews(place);
  theApp.m_AtnViews.Insert(this, place);
  m_nViewIndex = m_nViewListIndex;
  if (!doc) return;
  RefreshGrammarBar();
  // The list face needs no device and no motion, but the scene is kept up to date so that
  // switching to it shows the present items.
  if (m_bListMode) {
    CatchUpScene(*doc);
    ShowListStyle();
    SetStatusBarText("(right button) to see info about object.");
    return;
  }
  const bool has3D = Create3D();
  // BuildScene inserts nodes at fixed indices from 0 on, so the scene has to be empty first.
  if (CD3DFsm* scene = GetScene()) scene->RemoveAll();
  // The objects stand in the scene also without a device.
  if (!BuildScene(*doc)) return;
  doc->m_bSceneBuilt = 1;
  // Each build gets a new number. Having noted it, this view will not fit the picture again for
  // the same build, while another view of the document still sees a number it has not fitted.
  m_nFittedBuild = ++doc->m_nSceneBuilds;
  if (has3D) {
    CD3DEditLock lock(GetContext());
    // Fitted to the window now that the items' shapes are made.
    if (CD3DFsm* scene = GetScene()) scene->FitProjection();
    RedrawWindowNow();
    StartWobble();
  }
  if (CArrangementWindows* windows = theApp.m_pArrangementWindows) {
    windows->RepaintMainWindow();
    for (int i = theApp.m_AtnViews.m_nCount - 1; i-- > 0;)
      if (CView* other = theApp.m_AtnViews.GetAt(i)) windows->RepaintFrame(other);
  }
  SetStatusBarText("Freeze (right button) to see info about 3D object.");
}

// A plain update catches up with replaced content, the append hint adds one node, and the arrange
// hint rebuilds the whole scene. Each refills the list when that is the face shown.
void CAtnView::OnUpdate(CView* sender, intptr_t hint, CObject* pHint) {
  CFsmSceneView::OnUpdate(sender, hint, pHint);
  CAtnDoc* doc = GetAtnDoc();
  if (!doc) return;
  RefreshGrammarBar();
  if (hint == 0) {
    // Shown anew: the content may have been replaced.  Not before the
    // initial update, which builds it.
    if (!m_bTooltipMade) return;
    CatchUpScene(*doc);
    if (m_bListMode) FillList();
    else if (!m_bAnimating) Redraw();
  } else if (hint == CAtnDoc::kHintAppendClassObject) {
    // The scene is the document's: another view of it may have added the
    // object already.
    const AtnItemCounts c = CountItems(*doc);
    const CD3DFsm* scene = GetScene();
    // Fewer nodes than items means that nobody has added the new class yet. With 11 items after
    // the addition, the first view finds 10 nodes and appends one; the next view finds 11 and
    // leaves the scene alone.
    if (doc->m_nAppendedClass == doc->GetClassCount() - 1 && scene &&
        scene->GetNodeCount() < c.phrases + c.pseudoPhrases + c.classes)
      AppendClassObject(*doc, m_nClassTurns);
    // A place on the helix depends on the number of items, so the older balls have to move too.
    ArrangeHelices();
    if (m_bListMode) FillList();
  } else if (hint == CAtnDoc::kHintArrangeHelices) {
    // Classes and features may have changed throughout: the scene anew.
    if (CD3DFsm* scene = GetScene()) {
      scene->RemoveAll();
      BuildScene(*doc);
    }
    if (m_bListMode) FillList();
  }
}

void CAtnView::OnActivate() {
  // Guards against coming back in here while the bar's callbacks run.
  static bool s_active = false;
  if (s_active) return;
  CAtnDoc* doc = GetAtnDoc();
  CLanguageDoc* language = doc ? LanguageOfDoc(*doc) : nullptr;
  if (!language || (doc->m_nKind != CAtnDat::kKindSyntactic && doc->m_nKind != CAtnDat::kKindMorphological)) return;
  s_active = true;
  theApp.m_pCurrentLanguage = language;
  if (s_grammarBar.setLabel) s_grammarBar.setLabel(language->GetTitle());
  if (s_grammarBar.setPhrases)
    for (int kind = 0; kind < 2; ++kind) {
      // An absent grammar still sends an empty list, so the bar does not go on showing the phrases
      // of the language before.
      std::vector<std::pair<std::string, int>> phrases;
      // The bar counts its kinds from 0, the language its grammars from 1.
      if (CAtnDoc* grammar = language->GetGrammarDoc(kind + 1))
        for (int32_t p = 0; p < grammar->GetProcCount(); ++p) phrases.emplace_back(grammar->GetProcName(p), p);
      s_grammarBar.setPhrases(kind, phrases);
    }
  s_active = false;
}

void CAtnView::RefreshGrammarBar() {
  CAtnDoc* doc = GetAtnDoc();
  CLanguageDoc* language = doc ? LanguageOfDoc(*doc) : nullptr;
  // Only a view of the current language, or the first one when there is none, may fill the bar. An
  // update in another language's grammar must not take it over.
  if (language && (!theApp.m_pCurrentLanguage || theApp.m_pCurrentLanguage == language)) OnActivate();
}

void CAtnView::OnPhraseChosen(int kind, int phrase) {
  CLanguageDoc* language = theApp.m_pCurrentLanguage;
  CAtnDoc* grammar = language ? language->GetGrammarDoc(kind + 1) : nullptr;
  if (!grammar) return;
  // The first view found on that grammar opens the phrase, so the window opens once even if
  // several views show it. OpenPhrase checks the phrase number.
  for (int i = 0; i < theApp.m_AtnViews.m_nCount; ++i)
    if (auto* view = dynamic_cast<CAtnView*>(theApp.m_AtnViews.GetAt(i)); view && view->GetAtnDoc() == grammar) {
      view->OpenPhrase(phrase);
      return;
    }
}

// ---------------------------------------------------------------- scene

void CAtnView::CatchUpScene(CAtnDoc& doc) {
  CD3DFsm* scene = m_bListMode ? GetScene() : ShowScene();
  if (!scene) return;
  if (!doc.m_bSceneBuilt) {
    scene->RemoveAll();
    if (!BuildScene(doc)) return;
    doc.m_bSceneBuilt = 1;
    ++doc.m_nSceneBuilds;
  } else {
    // Another view built the scene, but the numbers of turns are kept per view, and later appends
    // here need them.
    const AtnItemCounts c = CountItems(doc);
    m_nPhraseTurns = HelixTurns(c.phrases + c.pseudoPhrases);
    m_nClassTurns = HelixTurns(c.classes);
  }
  // The picture fitted to the new items once; later the user's zoom holds.
  if (m_bListMode || !OwnContext() || m_nFittedBuild == doc.m_nSceneBuilds) return;
  m_nFittedBuild = doc.m_nSceneBuilds;
  CD3DEditLock lock(GetContext());
  scene->FitProjection();
}

// Expects an emptied scene and adds the nodes in item order. It fails only without a scene.
bool CAtnView::BuildScene(CAtnDoc& doc) {
  CD3DFsm* scene = GetScene();
  if (!scene) return false;
  const CAppModes& modes = theApp.m_appModes;
  const std::string prefix = modes.m_nGrammarViewBackground == CAppModes::backgroundClouds   ? "-1"
                             : modes.m_nGrammarViewBackground == CAppModes::backgroundColour ? "+1"
                                                                                            : "";
  scene->SetBackground(prefix + GetTextureDisplayName(modes.m_strGrammarViewBackground));
  // The names on the spheres are small in a small view: each is shown
  // beside its sphere too, facing the viewer at a size that reads.
  scene->m_bFacingNodeLabels = true;
  // The helices as large as the window lets them turn.
  scene->m_fMostFittedScale = 12.0f;
  // Invalid content counts as built with no items: the background is set and the callers mark the
  // scene as done.
  if (!doc.m_bContentValid) return true;
  const AtnItemCounts c = CountItems(doc);
  const int32_t t = HelixTurns(c.phrases + c.pseudoPhrases);
  m_nPhraseTurns = t;
  for (int32_t i = 0; i < c.phrases; ++i) {
    // On the upper helix the pseudo-phrases come first, although they follow the phrases in node
    // order. With 2 pseudo-phrases, phrase 0 is node 0 but stands at helix position 2.
    const HelixPlace p = UpperHelixPlace(c.pseudoPhrases + i, c.phrases + c.pseudoPhrases, t);
    CreatePhraseObject(i, p.x, p.y, p.z);
  }
  for (int32_t j = 0; j < c.pseudoPhrases; ++j) {
    const HelixPlace p = UpperHelixPlace(j, c.phrases + c.pseudoPhrases, t);
    CreatePseudoPhraseObject(j, p.x, p.y, p.z);
  }
  m_nClassTurns = HelixTurns(c.classes);
  for (int32_t k = 0; k < c.classes; ++k) {
    const HelixPlace p = LowerHelixPlace(k, c.classes, m_nClassTurns);
    CreateClassObject(k, p.x, p.y, p.z);
  }
  return true;
}

namespace {

bool InsertItem(CD3DFsm* scene, int32_t index, int32_t kind, const std::string& name, float x, float y, float z) {
  // An index past the end would leave a gap in the numbering, so items have to be created in
  // order. An index equal to the node count appends.
  if (!scene || index < 0 || index > scene->GetNodeCount()) return false;
  scene->InsertNode(x, y, z, kind, name, index);
  CD3DNode* node = scene->GetNode(index);
  if (!node) return false;
  node->m_nLabelKind = kind;
  node->m_strLabel = name;
  node->m_strFullLabel = AtnFullLabel(kind, name);
  node->SetState(scene, D3DCHANGE_NONE, true);
  return true;
}

}  // namespace

bool CAtnView::CreatePhraseObject(int32_t i, float x, float y, float z) {
  CAtnDoc* doc = GetAtnDoc();
  return doc && InsertItem(GetScene(), i, LABEL_PROC, doc->GetProcName(i), x, y, z);
}

bool CAtnView::CreatePseudoPhraseObject(int32_t j, float x, float y, float z) {
  CAtnDoc* doc = GetAtnDoc();
  return doc && InsertItem(GetScene(), doc->GetProcCount() + j, LABEL_PSEUDO_PROC, doc->GetPseudoProcName(j), x, y, z);
}

// Classes follow all phrases and pseudo-phrases: with 12 of those together, class 3 is node 15.
bool CAtnView::CreateClassObject(int32_t k, float x, float y, float z) {
  CAtnDoc* doc = GetAtnDoc();
  return doc && InsertItem(GetScene(), doc->GetCallCount() + k, LABEL_TERM, doc->GetClassName(k), x, y, z);
}

void CAtnView::MovePhraseObject(int32_t i, float x, float y, float z) {
  if (CD3DFsm* scene = GetScene()) scene->SetNodePosition(x, y, z, i);
}

void CAtnView::MovePseudoPhraseObject(int32_t j, float x, float y, float z) {
  CAtnDoc* doc = GetAtnDoc();
  if (CD3DFsm* scene = GetScene(); scene && doc) scene->SetNodePosition(x, y, z, doc->GetProcCount() + j);
}

void CAtnView::MoveClassObject(int32_t k, float x, float y, float z) {
  CAtnDoc* doc = GetAtnDoc();
  if (CD3DFsm* scene = GetScene(); scene && doc) scene->SetNodePosition(x, y, z, doc->GetCallCount() + k);
}

// Only moves nodes that exist, by the same placing as BuildScene. Items must have been added to or
// removed from the scene before this call, or the wrong balls move. It also renews the turns that
// the next append is given.
void CAtnView::ArrangeHelices() {
  CAtnDoc* doc = GetAtnDoc();
  if (!doc) return;
  const AtnItemCounts c = CountItems(*doc);
  const int32_t n = c.phrases + c.pseudoPhrases;
  m_nPhraseTurns = HelixTurns(n);
  for (int32_t i = 0; i < c.phrases; ++i) {
    const HelixPlace p = UpperHelixPlace(c.pseudoPhrases + i, n, m_nPhraseTurns);
    MovePhraseObject(i, p.x, p.y, p.z);
  }
  for (int32_t j = 0; j < c.pseudoPhrases; ++j) {
    const HelixPlace p = UpperHelixPlace(j, n, m_nPhraseTurns);
    MovePseudoPhraseObject(j, p.x, p.y, p.z);
  }
  if (c.classes >= 1) {
    m_nClassTurns = HelixTurns(c.classes);
    for (int32_t k = 0; k < c.classes; ++k) {
      const HelixPlace p = LowerHelixPlace(k, c.classes, m_nClassTurns);
      MoveClassObject(k, p.x, p.y, p.z);
    }
  }
}

// Called after the document has the new phrase, which is then the last one. Its node goes in
// behind the older phrases, so the nodes of pseudo-phrases and classes move up by one. The place
// found here is provisional; AddLoop arranges the helices right after.
bool CAtnView::AppendPhraseObject(CAtnDoc& doc, int32_t turns) {
  const AtnItemCounts c = CountItems(doc);
  if (c.phrases == 1) turns = HelixTurns(c.pseudoPhrases + 1);
  const HelixPlace p = UpperHelixPlace(c.pseudoPhrases + c.phrases - 1, c.phrases + c.pseudoPhrases, turns);
  return CreatePhraseObject(c.phrases - 1, p.x, p.y, p.z);
}

bool CAtnView::AppendPseudoPhraseObject(CAtnDoc& doc, int32_t turns) {
  const AtnItemCounts c = CountItems(doc);
  if (c.pseudoPhrases == 1) turns = HelixTurns(c.phrases + 1);
  const HelixPlace p = UpperHelixPlace(c.pseudoPhrases - 1, c.phrases + c.pseudoPhrases, turns);
  return CreatePseudoPhraseObject(c.pseudoPhrases - 1, p.x, p.y, p.z);
}

bool CAtnView::AppendClassObject(CAtnDoc& doc, int32_t turns) {
  const AtnItemCounts c = CountItems(doc);
  if (c.classes == 1) turns = 1;
  const HelixPlace p = LowerHelixPlace(c.classes - 1, c.classes, turns);
  return CreateClassObject(c.classes - 1, p.x, p.y, p.z);
}

namespace {

bool RemoveNodeAt(CD3DFsm* scene, int32_t index) { return scene && scene->RemoveNode(index); }

}  // namespace

bool CAtnView::RemovePhraseObject(CAtnDoc&, int32_t i) { return RemoveNodeAt(GetScene(), i); }

bool CAtnView::RemovePseudoPhraseObject(CAtnDoc& doc, int32_t j) {
  return RemoveNodeAt(GetScene(), doc.GetProcCount() + j);
}

// Can run after the document has dropped the class, since only the number of items ahead of the
// classes enters the index.
bool CAtnView::RemoveClassObject(CAtnDoc& doc, int32_t k) { return RemoveNodeAt(GetScene(), doc.GetCallCount() + k); }

// The name is read from the document, so that must be changed first. An empty `fullLabel` gives
// the standard full label for the item's kind.
void CAtnView::RelabelObject(int32_t index, const std::string& fullLabel) {
  CAtnDoc* doc = GetAtnDoc();
  CD3DFsm* scene = GetScene();
  CD3DNode* node = scene ? scene->GetNode(index) : nullptr;
  if (!doc || !node) return;
  const int32_t kind = AtnItemKind(index, CountItems(*doc));
  node->m_strLabel = AtnItemName(*doc, index);
  node->m_strFullLabel = fullLabel.empty() ? AtnFullLabel(kind, node->m_strLabel) : fullLabel;
  node->SetState(scene, D3DCHANGE_NONE, true);
}

int32_t CAtnView::PickObject(int x, int y) {
  CAtnDoc* doc = GetAtnDoc();
  m_nHit = PickNode(x, y);
  if (m_nHit < 0 || !doc) {
    // The kind is reset together with the hit, so a miss cannot leave the kind of an earlier item
    // behind for a command.
    m_nHitKind = kAtnNothing;
    return m_nHit;
  }
  m_nHitKind = AtnItemKind(m_nHit, CountItems(*doc));
  return m_nHit;
}

// ---------------------------------------------------------------- list face

void CAtnView::ShowListStyle() {
  // The columns are set up on the first showing only; widths the user has dragged since then are
  // kept.
  if (m_bColumnsPending) {
    m_bColumnsPending = 0;
    m_pList->setStyleSheet(QStringLiteral("QTableWidget { background: rgb(255, 255, 220); }"));
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setColumnCount(5);
    const char* names[5] = {"Name", "Type", "No.", "ListNo", "Fancy Feature"};
    const int widths[5] = {120, 75, 50, 50, 20};
    const Qt::Alignment aligns[5] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignLeft};
    for (int c = 0; c < 5; ++c) {
      auto* header = new QTableWidgetItem(QString::fromLatin1(names[c]));
      header->setTextAlignment(aligns[c] | Qt::AlignVCenter);
      m_pList->setHorizontalHeaderItem(c, header);
      m_pList->setColumnWidth(c, widths[c]);
    }
    m_pList->horizontalHeader()->setStretchLastSection(true);
  }
  FillList();
}

// Row r stands for item r, which is why SelectedRow can be passed on as an item index. Invalid
// content leaves the rows as they are.
void CAtnView::FillList() {
  CAtnDoc* doc = GetAtnDoc();
  if (!doc || !doc->m_bContentValid) return;
  const std::vector<AtnListRow> rows = AtnListRows(*doc);
  m_pList->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const AtnListRow& row = rows[static_cast<size_t>(r)];
    auto* name = new QTableWidgetItem(ItemIcon(row.image), TextFromBytes(row.name));
    // The table owns the cell items and deletes the old one when a new one is set, so refilling
    // needs no clearing.
    m_pList->setItem(r, 0, name);
    m_pList->setItem(r, 1, new QTableWidgetItem(QString::fromLatin1(row.type.c_str())));
    auto* no = new QTableWidgetItem(QString::number(row.inKind));
    no->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pList->setItem(r, 2, no);
    auto* listNo = new QTableWidgetItem(QString::number(row.row));
    listNo->setTextAlignment(Qt::AlignCenter);
    m_pList->setItem(r, 3, listNo);
    m_pList->setItem(r, 4, new QTableWidgetItem);
  }
}

int32_t CAtnView::SelectedRow() const {
  const QList<QTableWidgetItem*> items = m_pList->selectedItems();
  return items.isEmpty() ? -1 : items.first()->row();
}

namespace {

void SelectRow(CAtnView& view, int row) {
  view.SetFocus();
  // The newest item has no row until the list is filled again, so this comes before the selection.
  view.FillList();
  if (row >= 0 && row < view.List()->rowCount()) {
    view.List()->selectRow(row);
    view.List()->scrollToItem(view.List()->item(row, 0));
  }
}

}  // namespace

// The newest item is the last of its kind. With 10 phrases, 2 pseudo-phrases and 5 classes, the
// three methods select rows 9, 11 and 16.
void CAtnView::SelectNewestPhraseRow(CAtnDoc& doc) { SelectRow(*this, doc.GetProcCount() - 1); }
void CAtnView::SelectNewestPseudoPhraseRow(CAtnDoc& doc) { SelectRow(*this, doc.GetCallCount() - 1); }
void CAtnView::SelectNewestClassRow(CAtnDoc& doc) { SelectRow(*this, doc.GetCallCount() + doc.GetClassCount() - 1); }

// ---------------------------------------------------------------- hover and mouse

std::string CAtnView::HoverTextAt(int x, int y, bool& tip) {
  const int32_t hit = PickObject(x, y);
  CD3DFsm* scene = GetScene();
  const CD3DNode* node = scene && hit >= 0 ? scene->GetNode(hit) : nullptr;
  const std::string text =
      AtnHoverText(node ? m_nHitKind : kAtnNothing, node ? node->m_strFullLabel : std::string(),
                   node ? node->m_strLabel : std::string(), hit, tip);
  // Picking for the hover text overwrites the hit, so it is cleared here; otherwise the next
  // command could act on an item the mouse merely passed over.
  m_nHit = -1;
  return text;
}

void CAtnView::OnSceneMouseMove(QMouseEvent* event) {
  if (!GetDocument()) return;
  const QPoint p = event->position().toPoint();
  bool tip = false;
  const std::string text = HoverTextAt(p.x(), p.y(), tip);
  SetStatusBarText(text);
  if (tip) QToolTip::showText(event->globalPosition().toPoint(), TextFromBytes(text), GLFace(), {}, 2000);
  else QToolTip::hideText();
}

void CAtnView::OnSceneMousePress(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  switch (event->button()) {
    case Qt::LeftButton: OnLButtonDown(p.x(), p.y()); break;
    // The pick is for OnMiddleWheel, which moves the phrase in m_nHit.
    case Qt::MiddleButton: PickObject(p.x(), p.y()); break;
    case Qt::RightButton: OnRButtonDown(p.x(), p.y()); break;
    default: break;
  }
}

void CAtnView::OnSceneMouseRelease(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) OnLButtonUp(p.x(), p.y());
  else if (event->button() == Qt::MiddleButton) m_nHit = -1;
}

void CAtnView::OnSceneDoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  OnLButtonDblClk(p.x(), p.y());
}

bool CAtnView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (watched == m_pList->viewport()) return true;  // the list face ignores the wheel
    if (watched == GLFace()) {
      // With the middle button held the wheel moves the picked phrase in depth, otherwise it is
      // left to the scene.
      if (wheel->buttons() & Qt::MiddleButton) OnMiddleWheel(wheel->angleDelta().y());
      else OnSceneWheel(wheel);
      wheel->accept();
      return true;
    }
  }
  return CFsmView::eventFilter(watched, event);
}

// A press on the background opens the dialog for new items, one on a pseudo-phrase starts a drag,
// and one on a phrase or class changes nothing by itself.
void CAtnView::OnLButtonDown(int x, int y) {
  CAtnDoc* doc = GetAtnDoc();
  const int32_t hit = PickObject(x, y);
  if (!doc || m_bHandlerBusy) return;
  // The dialog in AddLoop runs an event loop of its own, in which another press or wheel turn
  // could arrive; the flag turns those away until this handler is done.
  m_bHandlerBusy = true;
  if (hit < 0) {
    AddLoop(*doc, false);
  } else if (m_nHitKind == kAtnPseudoPhrase) {
    if (CD3DNode* node = GetScene() ? GetScene()->GetNode(hit) : nullptr) {
      m_nDragNode = hit;
      m_fDragX = node->m_afShape[0];
      m_fDragY = node->m_afShape[1];
      m_fDragZ = node->m_afShape[2];
    }
    if (m_bAnimating) StopAnimation();
    m_bDragging = 1;
  }
  m_bHandlerBusy = false;
  if (!m_bAnimating) Redraw();
  m_nHit = -1;
}

void CAtnView::OnLButtonUp(int x, int y) {
  if (!m_bDragging) return;
  PickObject(x, y);
  m_bDragging = 0;
  if (!m_bAnimating) {
    Invalidate();
    UpdateWindow();
  } else {
    RestartAnimation();
  }
}

void CAtnView::OnMiddleWheel(int delta) {
  CD3DFsm* scene = ShowScene();
  if (m_bListMode || !scene || m_bHandlerBusy) return;
  m_bHandlerBusy = true;
  if (m_nHit >= 0 && m_nHitKind == kAtnPhrase)
    if (CD3DNode* node = scene->GetNode(m_nHit)) {
      // Moves the phrase along the line of sight: its place is projected to the screen, the depth
      // is changed there, and the same screen point is projected back.
      const CVector4 world(node->m_afShape[0], node->m_afShape[1], node->m_afShape[2], 1.0f);
      int32_t sx = 0, sy = 0;
      float depth = 0;
      CVector4 moved;
      // One wheel notch is 120, so a delta of 240 adds 0.04 to the depth. The division is on whole
      // numbers: a delta below 120 moves nothing.
      if (scene->WorldToScreen(world, sx, sy, depth) &&
          scene->ScreenToWorld(sx, sy, depth + static_cast<float>(delta / 120) * 0.02f, moved))
        MoveNode(m_nHit, moved.x, moved.y, moved.z);
    }
  m_bHandlerBusy = false;
  if (!m_bAnimating) Redraw();
  m_nHit = -1;
}

void CAtnView::OnLButtonDblClk(int x, int y) {
  CAtnDoc* doc = GetAtnDoc();
  if (!doc || PickObject(x, y) < 0) return;
  // Kept aside because opening a window or the rename dialog lets other events through, and those
  // may overwrite m_nHit. It is put back before the command below needs it.
  const int32_t hit = m_nHit;
  if (m_nHitKind == kAtnPhrase) doc->OpenPhraseWindow(hit);
  else if (m_nHitKind == kAtnClass) RenameClassFromDoubleClick(*doc, hit);
  // Otherwise the release that ends the double click would be taken as the end of a drag.
  m_bDragging = 0;
  m_nHit = hit;
  m_nHitKind = AtnItemKind(hit, CountItems(*doc));
  // The command's common ending copies m_bWasAnimating into m_bAnimating, so without this line the
  // motion could change with a double click.
  m_bWasAnimating = m_bAnimating;
  OnGrammarCommand(2000);
}

void CAtnView::OnListDoubleClick() {
  CAtnDoc* doc = GetAtnDoc();
  if (!doc) return;
  SetFocus();
  const int32_t r = SelectedRow();
  const int32_t kind = AtnItemKind(r, CountItems(*doc));
  if (kind == kAtnPhrase) doc->OpenPhraseWindow(r);
  else if (kind == kAtnClass) {
    RenameClassFromDoubleClick(*doc, r);
    FillList();
  }
}

// Takes an item index and turns it into the class number: item 14 behind 12 phrases and
// pseudo-phrases is class 2. Items outside the classes are ignored.
void CAtnView::RenameClassFromDoubleClick(CAtnDoc& doc, int32_t item) {
  const AtnItemCounts c = CountItems(doc);
  const int32_t k = item - c.phrases - c.pseudoPhrases;
  if (k < 0 || k >= c.classes) return;
  CAddPhraseOrClassDlg dlg(&doc, false, item);
  dlg.m_bClass = 1;
  dlg.m_strName = doc.GetClassName(k);
  // An unchanged name stops here, so the grammar and the lexicon are not marked as modified for
  // nothing.
  if (dlg.DoModal() == QDialog::Accepted && dlg.m_strName != doc.GetClassName(k)) {
    // The mutex is taken only once the dialog is closed; it is not held while the user types.
    AppLockGuard lock(theApp.m_hMutex);
    RenameClassEverywhere(doc, k, dlg.m_strName);
  }
  RearmTimer();
}

// ---------------------------------------------------------------- menus and commands

CContextMenu CAtnView::MenuAt(int x, int y) {
  CAtnDoc* doc = GetAtnDoc();
  if (m_bListMode) {
    // A point beside the cells finds no item, and the earlier selection stays, so the menu then
    // belongs to that row.
    if (QTableWidgetItem* item = m_pList->itemAt(m_pList->viewport()->mapFrom(m_pList, QPoint(x, y))))
      m_pList->selectRow(item->row());
    const int32_t d = SelectedRow();
    m_nHitKind = doc ? AtnItemKind(d, CountItems(*doc)) : kAtnNothing;
    m_nHit = m_nHitKind == kAtnNothing ? -1 : d;
    return AtnListMenu(m_nHitKind);
  }
  PickObject(x, y);
  return Atn3DMenu(m_nHit >= 0 ? m_nHitKind : kAtnNothing);
}

void CAtnView::OnRButtonDown(int x, int y) {
  m_nMenuX = x;
  m_nMenuY = y;
  const CContextMenu menu = MenuAt(x, y);
  if (!m_bListMode)
    HoldAnimationForMenu();
  else
    SetFocus();
  QWidget* face = m_bListMode ? static_cast<QWidget*>(m_pList) : static_cast<QWidget*>(GLFace());
  const QPoint global = face->mapToGlobal(QPoint(x, y));
  // The chosen command may destroy this view. What is needed afterwards is therefore kept in
  // locals, and members may be used only while `alive` is still true.
  const bool list = m_bListMode;
  bool alive = true;
  if (TrackViewMenu(menu, m_nHit, global.x(), global.y(), alive) == 0 && alive && !list) OnMenuDismissed();
}

// Called after the modal dialogs to set the timer again; a frozen picture gets none.
void CAtnView::RearmTimer() {
  if (m_bAnimating) SetTimer(kAnimationTimer, kAnimationPeriodMs, true);
}

void CAtnView::RestartAnimation() {
  switch (m_nRotationMode) {
    case kRotation: StartRotation(); break;
    case kFixed: FixRotation(); break;
    default: StartWobble(); break;
  }
}

// Shown only while the document has no unsaved change, so a series of edits brings it up once. It
// has just an OK button, and the callers carry on after it.
void CAtnView::ChangeNotice(CAtnDoc& doc) {
  if (!doc.IsModified())
    PrMessageBox("Sintarix Warning", MB_OK,
                 "Changing the grammar will remove related parsing results and grammar compilations. Proceed?");
}

// To be called after changes that make the compiled form outdated. Both marks go together; Compile
// sets about a new one.
void CAtnView::DropCompilation(CAtnDoc& doc) {
  doc.m_bLinkBase = 0;
  doc.m_bCompiled = 0;
}

// Runs one command on the picked item. The cases do not stop or repaint by themselves as a rule
// but set m_bStopRequest, m_bRepaintRequest or m_bWasAnimating, and the common ending after the
// switch acts on these, in that face's manner.
void CAtnView::OnGrammarCommand(unsigned id) {
  KeepAnimationUnlessMenuCommand();
  m_nLastCommand = static_cast<int32_t>(id);
  m_bStopRequest = false;
  m_bRepaintRequest = false;
  CAtnDoc* doc = GetAtnDoc();
  if (m_bListMode) {
    SetFocus();
    const int32_t r = SelectedRow();
    // In the list the selected row is the hit. Commands 2025 and 2000 are left out and keep the
    // hit they find.
    if (doc && id != 2025 && id != 2000) {
      m_nHitKind = AtnItemKind(r, CountItems(*doc));
      m_nHit = m_nHitKind == kAtnNothing ? -1 : r;
    }
  }
  CD3DFsm* scene = GetScene();
  if (doc) switch (id) {
      case 136: Compile(*doc); break;
      case 143:
        if (m_nHitKind == kAtnClass || m_nHitKind == kAtnNothing || m_nHit < 0)
          EditQuickFeatures(*doc);
        else
          // The dialog edits the features of the whole grammar; a phrase's
          // relevance is its row there.
          FlashMessage(4000,
                       "Quick features are edited for the whole grammar: choose \"Edit Quick Features\" on a class "
                       "row or on the background. There the row of each phrase marks the features relevant to it.");
        break;
      case 144: doc->OnExportFile(); break;
      case 148:
      case 149:
      case 150: Occurrences(*doc); break;
      case 151: Sort(*doc, false); break;
      case 152: Sort(*doc, true); break;
      case 153: FlashMessage(800, "Not yet implemented"); break;
      case 156: EditParseLimits(*doc); break;
      case 157:
        // Only the compilation marks are dropped; the grammar itself stays as it is.
        DropCompilation(*doc);
        doc->SetModifiedFlag(true);
        break;
      case 2000:
      case 2005:
        if (scene && m_nHit >= 0 && (m_nHitKind == kAtnPhrase || m_nHitKind == kAtnClass || m_nHitKind == kAtnPseudoPhrase))
          if (CD3DNode* node = scene->GetNode(m_nHit)) node->SetState(scene, D3DCHANGE_TOGGLE_SELECTED, true);
        m_bRepaintRequest = true;
        break;
      case 2007:
      case 2015: m_bRepaintRequest = true; break;
      case 2008:
        // A toggle: a moving picture is stopped through the request, a frozen one starts again
        // because the flag below becomes 1 and the ending restarts it.
        if (m_bWasAnimating) {
          SetStatusBarText("Freeze image (right button) to see info about any 3D object you point to.");
          m_bStopRequest = true;
        } else {
          SetStatusBarText("Mouse not pointing to a 3D object");
        }
        m_bWasAnimating = m_bWasAnimating ? 0 : 1;
        break;
      case 2009:
      case 2011:
      case 2012:
        // The running motion is stopped first; with m_bWasAnimating set to 1 the ending then
        // starts the one in m_nRotationMode, also when the picture was frozen.
        if (m_bWasAnimating) m_bStopRequest = true;
        if (scene) {
          const bool wobble = id == 2012;
          // Command 2009 turns at 0.0005 and 2011 at 0.00003. Command 2012 does not turn at all
          // and gets a wobble period and amplitude instead, which the other two set to 0.
          scene->m_fRotationSpeed = scene->m_fDefaultSpeed = wobble ? 0.0f : id == 2009 ? 0.0005f : 0.00003f;
          scene->m_fWobblePeriod = wobble ? 18000.0f : 0.0f;
          scene->m_fWobbleAmplitude = wobble ? kAtnPi : 0.0f;
        }
        m_nRotationMode = id == 2012 ? kWobble : kRotation;
        m_bWasAnimating = 1;
        break;
      case 2016:
      case 2037: {
        const AtnItemCounts c = CountItems(*doc);
        const int32_t kind = AtnItemKind(m_nHit, c);
        if (kind == kAtnPhrase) doc->OpenPhraseWindow(m_nHit);
        else if (kind == kAtnPseudoPhrase) {
          // A pseudo-phrase has no window of its own: the one of its base phrase is opened. A
          // negative base opens nothing.
          const int32_t base = doc->m_pseudoPhrases[static_cast<size_t>(m_nHit - c.phrases)].m_entry.m_nProc;
          if (base >= 0) doc->OpenPhraseWindow(base);
        }
        break;
      }
      case 2017:
      case 2018:
      case 2036: DeleteItem(*doc, id); break;
      case 2019:
      case 2020:
      case 2035: Rename(*doc, id); break;
      case 2025:
        m_bStopRequest = false;
        m_nHit = -1;
        m_bHoldPick = 0;
        break;
      case 2026: doc->OnImportFile(); break;
      case 2029:
        m_bListMode = 1;
        ShowListFace(true);
        ShowListStyle();
        if (m_bWasAnimating) StopAnimation();
        Invalidate();
        UpdateWindow();
        break;
      case 2030:
        ShowListFace(false);
        // The hidden table is emptied; ShowListStyle fills it again when the list comes back.
        m_pList->setRowCount(0);
        // The grammar may have been replaced while the list showed.
        CatchUpScene(*doc);
        Invalidate();
        UpdateWindow();
        if (m_bAnimating) RestartAnimation();
        break;
      case 2033: AddLoop(*doc, true); break;
      case 2034: {
        // Switches between whole rows under a visible header and single cells without one. Any
        // mixed state counts as the second and goes back to rows with a header.
        const bool report = m_pList->selectionBehavior() == QAbstractItemView::SelectRows &&
                            !m_pList->horizontalHeader()->isHidden();
        m_pList->setSelectionBehavior(report ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
        m_pList->horizontalHeader()->setVisible(!report);
        break;
      }
      case 2049:
        if (PrGetch("Are you very very sure? (CAUTION: You will overwrite all existing Transition Probability "
                    "Settings!!!)") == 'y') {
          ForceDefaultProbabilities();
          FlashMessage(1000, "Done");
        }
        break;
      default: break;
    }
  // The common ending.  A command may have changed the phrases.
  RefreshGrammarBar();
  if (m_bListMode) {
    // The list has no motion and no picture to draw, so its commands end here.
    m_nHit = -1;
    return;
  }
  if (m_bStopRequest) StopAnimation();
  // m_bWasAnimating, which the command may have changed, decides whether the motion goes on. This
  // has to come after StopAnimation and before the restart.
  m_bAnimating = m_bWasAnimating;
  if (m_bAnimating) {
    RestartAnimation();
  } else if (m_bRepaintRequest || m_bStopRequest) {
    // A frozen picture is drawn once more: its frame-rate line then claims
    // no rate.
    Invalidate();
    if (CD3DAppContext* context = OwnContext()) context->m_bFullUpdate = true;
    Redraw();
  }
  // Cleared so that a later command without a pick of its own does not act on this item.
  m_nHit = -1;
}

void CAtnView::OnOpenPhraseCommand(unsigned id) {
  // Two blocks of 200 commands, each starting at phrase 0: both 3105 and 3305 open phrase 5.
  OpenPhrase(static_cast<int32_t>(id >= 3300 ? id - 3300 : id - 3100));
}

void CAtnView::OpenPhrase(int32_t phrase) {
  CAtnDoc* doc = GetAtnDoc();
  // The command ranges reach further than a grammar may have phrases, so the number is checked
  // here for all callers.
  if (!doc || phrase < 0 || phrase >= doc->GetProcCount()) return;
  FlashMessage(400, "Opening Fsm View for %s", doc->GetProcName(phrase).c_str());
  doc->OpenPhraseWindow(phrase);
}

void CAtnView::ForceDefaultProbabilities() {
  CAtnDoc* doc = GetAtnDoc();
  if (!doc) return;
  // Phrases without a document of their own are passed over, yet the grammar is marked as modified
  // in any case.
  for (int32_t p = doc->GetProcCount(); p-- > 0;)
    if (CProcDoc* proc = doc->GetProcDoc(p)) proc->SetEqualProbabilities();
  doc->SetModifiedFlag(true);
}

// ---------------------------------------------------------------- command bodies

void CAtnView::Compile(CAtnDoc& doc) {
  if (doc.m_nKind != CAtnDat::kKindSyntactic && doc.m_nKind != CAtnDat::kKindMorphological) {
    FlashMessage(1000, "Can't compile: grammartype unknown.");
    return;
  }
  if (doc.m_bCompiled &&
      PrMessageBox("Sintarix Question to user", MB_YESNO, "Already compiled. Compile again?") != IDYES)
    return;
  DropCompilation(doc);
  doc.SetModifiedFlag(true);
  if (doc.PrepareForParsing()) FlashMessage(1000, "Done.");
  else FlashMessage(1500, "Compilation failed.");
}

// Reports one message per phrase in which an arrow carries the item's label. For a class the count
// in the paired lexicon follows.
void CAtnView::Occurrences(CAtnDoc& doc) {
  const AtnItemCounts c = CountItems(doc);
  const int32_t kind = AtnItemKind(m_nHit, c);
  if (kind == kAtnNothing) return;
  const std::string name = AtnItemName(doc, m_nHit);
  int32_t total = 0;
  for (const AtnOccurrence& o : CountArrowOccurrences(doc, AtnItemLabelValue(m_nHit, c))) {
    total += o.count;
    FlashMessage(1500, "Transition <%s> occurs %d times in Phrase <<%s>>", name.c_str(), o.count,
                 doc.GetProcName(o.phrase).c_str());
  }
  if (c.phrases == 0 || total == 0) FlashMessage(800, "Occurs in no Phrase");
  if (kind != kAtnClass) return;
  IGrammarLexicon* lexicon = nullptr;
  if (IGrammarLanguage* language = doc.GetLanguage()) {
    if (doc.m_nKind != CAtnDat::kKindSyntactic && doc.m_nKind != CAtnDat::kKindMorphological) {
      FlashMessage(1000, "Can't edit: grammartype unknown.");
      m_nHit = -1;
      return;
    }
    lexicon = language->GetPairedLexicon(doc.m_nKind);
    // A lexicon without valid content is treated as none, so the class is reported as occurring
    // nowhere in it.
    if (lexicon && !lexicon->LexiconDocument().m_bContentValid) lexicon = nullptr;
  }
  const int32_t count = lexicon ? CountLexiconOccurrences(*lexicon, AtnIndexInKind(m_nHit, c)) : 0;
  if (count > 0) FlashMessage(800, "Occurs %d times in the Lexicon", count);
  else FlashMessage(800, "Occurs nowhere in the lexicon");
}

void CAtnView::Sort(CAtnDoc& doc, bool phrases) {
  // Sorting renumbers the phrases, and the marks of open windows go by phrase number, so one open
  // window is enough to refuse. Classes have no windows and can be sorted at once.
  if (phrases)
    for (uint8_t open : doc.m_pPhraseWindowOpen)
      if (open) {
        FlashMessage(2000, "You can't sort Procs as long as one is open in a window. Close them first (window may be "
                           "minimized).");
        return;
      }
  AppLockGuard lock(theApp.m_hMutex);
  // When the document reports false, neither the scene nor the modified mark is touched.
  if (!(phrases ? doc.SortPhrases(true) : doc.SortClasses(true))) return;
  const AtnItemCounts c = CountItems(doc);
  // The nodes stay and take the names now at their numbers. It starts behind phrase 0 and classes
  // 0 to 2, the same items that DeleteItem refuses to delete.
  if (phrases)
    for (int32_t i = 1; i < c.phrases; ++i) RelabelObject(i);
  else
    for (int32_t k = 3; k < c.classes; ++k) RelabelObject(c.phrases + c.pseudoPhrases + k);
  // Arrows show names too, so they are renewed after the new order.
  doc.RefreshArrowLabels();
  ArrangeHelices();
  if (m_bListMode) FillList();
  doc.SetModifiedFlag(true);
}

// The command and the kind of the picked item must match, otherwise nothing happens. Each branch
// refuses first, then gives notice, deletes in the document, and only after success removes the
// node.
void CAtnView::DeleteItem(CAtnDoc& doc, unsigned id) {
  const AtnItemCounts c = CountItems(doc);
  const int32_t kind = AtnItemKind(m_nHit, c);
  const int32_t k = AtnIndexInKind(m_nHit, c);
  // The range check covers a pseudo-phrase without a base phrase (a negative number) and a table
  // shorter than the phrases; both count as not open.
  auto windowOpen = [&](int32_t phrase) {
    return phrase >= 0 && phrase < static_cast<int32_t>(doc.m_pPhraseWindowOpen.size()) &&
           doc.m_pPhraseWindowOpen[static_cast<size_t>(phrase)];
  };
  if (id == 2017 && kind == kAtnPhrase) {
    if (windowOpen(k)) {
      FlashMessage(2000, "You can't delete a Proc which is open in a window. Close it first.");
      return;
    }
    if (k < 1) {
      FlashMessage(2000, "You can't delete the fundamental Phrase");
      return;
    }
    ChangeNotice(doc);
    if (!doc.DeletePhrase(k, false)) return;
    RemovePhraseObject(doc, k);
    // Every later item moved down by one.
    for (int32_t i = k; i < doc.GetCallCount() + doc.GetClassCount(); ++i) RelabelObject(i);
  } else if (id == 2018 && kind == kAtnClass) {
    if (k < 3) {
      FlashMessage(2000, "You can't delete the ZERO, Begin or End class.");
      return;
    }
    ChangeNotice(doc);
    if (!doc.DeleteClass(k, false)) return;
    RemoveClassObject(doc, k);
    for (int32_t i = k; i < doc.GetClassCount(); ++i) RelabelObject(doc.GetCallCount() + i);
  } else if (id == 2036 && kind == kAtnPseudoPhrase) {
    // A pseudo-phrase shows its base phrase's entry station.
    if (windowOpen(doc.m_pseudoPhrases[static_cast<size_t>(k)].m_entry.m_nProc)) {
      FlashMessage(2000, "You can't delete a Proc which is open in a window. Close it first.");
      return;
    }
    ChangeNotice(doc);
    if (!doc.DeletePseudoPhrase(k, false)) return;
    RemovePseudoPhraseObject(doc, k);
    for (int32_t j = k; j < doc.GetPseudoProcCount(); ++j)
      RelabelObject(doc.GetProcCount() + j, "PseudoProc " + doc.GetPseudoProcName(j));
  } else {
    return;
  }
  // Reached only when an item is really gone. The numbers behind it have changed, so arrow labels,
  // places and the compilation are all out of date.
  doc.RefreshArrowLabels();
  ArrangeHelices();
  DropCompilation(doc);
  doc.SetModifiedFlag(true);
  if (m_bListMode) FillList();
}

// Goes through the scenes of all phrases and changes the arrows whose label equals `value`. A
// phrase without a scene is skipped. Renaming leaves the numbers alone, so the value is the same
// before and after it.
void CAtnView::RelabelArrows(CAtnDoc& doc, int32_t value, const std::string& label, const std::string& fullLabel) {
  for (int32_t p = 0; p < doc.GetProcCount(); ++p) {
    CProcDoc* proc = doc.GetProcDoc(p);
    CD3DFsm* scene = proc ? proc->GetScene() : nullptr;
    if (!scene) continue;
    for (auto& t : scene->m_ppTransitions)
      if (t && t->m_nLabel == value) {
        t->m_strLabel = label;
        t->m_strFullLabel = fullLabel;
        t->SetState(scene, D3DCHANGE_NONE, true);
      }
  }
}

// Carries a new class name from the grammar to the lexicon's class list, the ball, the arrows and
// the language's map. The caller takes the mutex first.
bool CAtnView::RenameClassEverywhere(CAtnDoc& doc, int32_t k, const std::string& name) {
  // The grammar first: a refusal there changes nothing anywhere.
  if (!doc.RenameClass(k, name, false)) return false;
  IGrammarLexicon* lexicon = doc.GetLexiconDoc();
  // The lexicon keeps its own list of names under the same class numbers. It may be shorter, hence
  // the check, and it is marked as modified only when the name there really differs.
  if (lexicon)
    if (CClassNameList* names = lexicon->LexiconData().GetClassList();
        names && k < names->GetCount() && names->m_names[static_cast<size_t>(k)] != name) {
      names->m_names[static_cast<size_t>(k)] = name;
      lexicon->LexiconDocument().SetModifiedFlag(true);
    }
  const AtnItemCounts c = CountItems(doc);
  RelabelObject(c.phrases + c.pseudoPhrases + k);
  // For a class the label value on the arrows is the class number itself.
  RelabelArrows(doc, k, name, AtnFullLabel(kAtnClass, name));
  if (CLanguageDoc* language = LanguageOfDoc(doc)) language->BuildPhraseClassMap();
  doc.SetModifiedFlag(true);
  if (lexicon && lexicon->LexiconDocument().IsModified()) lexicon->LexiconDocument().UpdateAllViews(nullptr);
  if (m_bListMode) FillList();
  return true;
}

void CAtnView::Rename(CAtnDoc& doc, unsigned id) {
  for (int32_t p = 0; p < doc.GetProcCount(); ++p) {
    // Views are removed and the open marks cleared together, because Sort and DeleteItem refuse by
    // those marks.
    if (CProcDoc* proc = doc.GetProcDoc(p)) proc->RemoveAllViews();
    if (p < static_cast<int32_t>(doc.m_pPhraseWindowOpen.size())) doc.m_pPhraseWindowOpen[static_cast<size_t>(p)] = 0;
  }
  const AtnItemCounts c = CountItems(doc);
  // Kept in a local: while the dialog is open, mouse moves over the scene can clear m_nHit.
  const int32_t item = m_nHit;
  const int32_t kind = AtnItemKind(item, c);
  const int32_t k = AtnIndexInKind(item, c);
  const bool fits = (id == 2019 && kind == kAtnPhrase) || (id == 2020 && kind == kAtnClass) ||
                    (id == 2035 && kind == kAtnPseudoPhrase);
  if (!fits) return;
  if (kind == kAtnClass && doc.GetLanguage() && doc.m_nKind != CAtnDat::kKindSyntactic &&
      doc.m_nKind != CAtnDat::kKindMorphological) {
    FlashMessage(1000, "Can't edit: grammartype unknown.");
    m_nHit = -1;
    return;
  }
  CAddPhraseOrClassDlg dlg(&doc, false, item);
  // The dialog works out from these two flags which item its name check must skip, so they are set
  // before it is shown.
  dlg.m_bClass = kind == kAtnClass ? 1 : 0;
  dlg.m_bPseudoPhrase = kind == kAtnPseudoPhrase ? 1 : 0;
  dlg.m_strName = AtnItemName(doc, item);
  if (dlg.DoModal() == QDialog::Accepted) {
    AppLockGuard lock(theApp.m_hMutex);
    const std::string& name = dlg.m_strName;
    bool done = true;
    // RenameClassEverywhere does the whole job for a class. Of the other two only the phrase can
    // be refused by the document; a pseudo-phrase's name is simply set.
    if (kind == kAtnClass) {
      done = RenameClassEverywhere(doc, k, name);
    } else {
      if (kind == kAtnPhrase) done = doc.RenamePhrase(k, name, false);
      else doc.m_pseudoPhrases[static_cast<size_t>(k)].m_strName = name;
      if (done) {
        RelabelObject(item);
        RelabelArrows(doc, AtnItemLabelValue(item, c), name, AtnFullLabel(kind, name));
        if (CLanguageDoc* language = LanguageOfDoc(doc)) language->BuildPhraseClassMap();
        doc.SetModifiedFlag(true);
        if (m_bListMode) FillList();
      }
    }
    m_bRepaintRequest = done;
  }
  RearmTimer();
}

// Each round opens a new dialog for one item; Next asks for another round. In each branch the
// document comes first, then the new node, then the helices, since the append reads its counts
// from the document.
void CAtnView::AddLoop(CAtnDoc& doc, bool fromList) {
  for (;;) {
    CAddPhraseOrClassDlg dlg(&doc, true, -1);
    const bool accepted = dlg.DoModal() == QDialog::Accepted;
    if (accepted) {
      ChangeNotice(doc);
      if (dlg.m_bClass) {
        if (doc.AddClass(dlg.m_strName, true)) {
          doc.SetModifiedFlag(true);
          // Appended with the turns used so far; ArrangeHelices then renews them for the larger
          // number, so the next round starts from the right value.
          AppendClassObject(doc, m_nClassTurns);
          ArrangeHelices();
          if (m_bListMode && fromList) SelectNewestClassRow(doc);
        }
      } else if (dlg.m_bPseudoPhrase) {
        if (doc.AddPseudoPhrase(dlg.m_strName, true)) {
          doc.SetModifiedFlag(true);
          AppendPseudoPhraseObject(doc, m_nPhraseTurns);
          ArrangeHelices();
          if (m_bListMode && fromList) SelectNewestPseudoPhraseRow(doc);
        }
      } else if (doc.AddPhrase(dlg.m_strName, false, true)) {
        doc.SetModifiedFlag(true);
        AppendPhraseObject(doc, m_nPhraseTurns);
        ArrangeHelices();
        if (m_bListMode && fromList) SelectNewestPhraseRow(doc);
      }
    }
    RearmTimer();
    if (!dlg.m_bNext) break;
  }
  // Brings in the additions that did not come from the list command and therefore selected no row.
  if (m_bListMode) FillList();
}

void CAtnView::EditParseLimits(CAtnDoc& doc) {
  CParseEngineParametersDlg dlg;
  // The dialog works on a copy, so leaving it by Cancel keeps the document's limits. Accepting
  // drops the compilation, even when the values are the same.
  dlg.m_params = doc.m_parseParams;
  if (dlg.DoModal() == QDialog::Accepted) {
    doc.m_parseParams = dlg.m_params;
    DropCompilation(doc);
    doc.SetModifiedFlag(true);
  }
  RearmTimer();
}

void CAtnView::EditQuickFeatures(CAtnDoc& doc) {
  // Only a reported change asks for a repaint; the command's ending then draws a frozen picture
  // once more.
  if (EditGrammarQuickFeatures(doc, nullptr)) m_bRepaintRequest = true;
  RearmTimer();
  m_bHoldPick = 0;
}
