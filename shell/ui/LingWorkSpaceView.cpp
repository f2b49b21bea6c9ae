/*
 * Shows a workspace document as a tree and turns expanding, collapsing and right clicks into calls
 * on CWorkspaceCommands. OnInitialUpdate builds the items, registers the view with theApp and
 * hangs callbacks on the document; Detach ends the commands and the registration. m_hLanguageItems
 * follows the document's slot order, and language and component items also carry their slot in
 * their data, so inserting and deleting must keep both in step. Items are built, removed and
 * rolled back with the view's signals blocked, so these changes do not come back as requests to
 * load or unload.
 */
#include "shell/ui/LingWorkSpaceView.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include "platform/docview/ContextMenu.h"
#include "platform/docview/FrameWnd.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/ChildFrame.h"
#include "shell/ui/LanguagePropertiesDlg.h"
#include "shell/ui/MainFrame.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"

namespace {

constexpr int kImageSize = 16;
constexpr int kItemDataRole = Qt::UserRole;

// Normal and selected colours of images 0 to 9.
QColor ImageColour(int shape, bool selected) {
  static const QColor colours[] = {QColor(0xC0, 0x90, 0x30), QColor(0x30, 0x70, 0xC0), QColor(0x90, 0x40, 0xA0),
                                   QColor(0x20, 0x90, 0x50), QColor(0xB0, 0x50, 0x30), QColor(0x30, 0x80, 0x90)};
  // Six colours serve ten shapes, so 6 to 9 start again from the front: shape 7 takes 7 % 6 = 1,
  // the second colour.
  const QColor c = colours[static_cast<size_t>(shape) % (sizeof colours / sizeof colours[0])];
  return selected ? c.lighter(150) : c;
}

}  // namespace

// The tens digit gives the state and the units digit the shape: index 13 is shape 3 drawn as
// selected, on a dark ground with a white pen.
QPixmap WorkspaceTreeImage(int index) {
  const bool selected = index >= 10;
  const int shape = index % 10;
  QPixmap pm(kImageSize, kImageSize);
  pm.fill(selected ? QColor(0x20, 0x20, 0x60) : QColor(Qt::white));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = ImageColour(shape, selected);
  p.setPen(QPen(selected ? QColor(Qt::white) : c.darker(160), 1));
  p.setBrush(c);
  switch (shape) {
    case 0: {  // the workspace: a folder
      QPainterPath path;
      path.moveTo(1.5, 4.5);
      path.lineTo(6.5, 4.5);
      path.lineTo(8, 6);
      path.lineTo(14.5, 6);
      path.lineTo(14.5, 13.5);
      path.lineTo(1.5, 13.5);
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case 1:  // a language: a globe
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(5, 1.5, 6, 13));
      p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
      break;
    case 2:  // the morpheme lexicon: a small book
    case 3:  // a lexicon: a book
    {
      const qreal w = shape == 2 ? 9 : 12;
      p.drawRect(QRectF(2.5, 2.5, w, 11));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2.5, 2.5, 2, 11));
      p.drawLine(QPointF(6, 6), QPointF(1.5 + w, 6));
      p.drawLine(QPointF(6, 9), QPointF(1.5 + w, 9));
      break;
    }
    case 4:  // a grammar: stations joined by transitions
    case 5: {
      p.drawLine(QPointF(3.5, 12.5), QPointF(8, 3.5));
      p.drawLine(QPointF(8, 3.5), QPointF(12.5, 12.5));
      // The closing base line and the larger dots (radius 2.5 against 2.0) tell image 5 from image
      // 4.
      if (shape == 5) p.drawLine(QPointF(3.5, 12.5), QPointF(12.5, 12.5));
      for (const QPointF& at : {QPointF(3.5, 12.5), QPointF(8, 3.5), QPointF(12.5, 12.5)})
        p.drawEllipse(at, shape == 4 ? 2.0 : 2.5, shape == 4 ? 2.0 : 2.5);
      break;
    }
    default:  // spare images: a dot
      p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
      break;
  }
  return pm;
}

CLingWorkSpaceView::CLingWorkSpaceView() {
  setObjectName(QStringLiteral("LingWorkSpaceView"));
  setHeaderHidden(true);
  setColumnCount(1);
  // Buttons, lines, lines at the root; the selection also without focus.
  setRootIsDecorated(true);
  setItemsExpandable(true);
  setIconSize(QSize(kImageSize, kImageSize));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(false);
  setExpandsOnDoubleClick(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt paints with the Inactive colour group while the window is not the active one; giving it the
  // Active highlight colours keeps the selection equally visible.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
  connect(this, &QTreeWidget::itemExpanded, this, &CLingWorkSpaceView::OnExpanded);
  connect(this, &QTreeWidget::itemCollapsed, this, &CLingWorkSpaceView::OnCollapsed);
  // All ids of the range arrive in OnWorkspaceCommand, which picks out the one the view handles
  // itself and passes the others on.
  AddCommandRange(1, 32000, [this](unsigned id) { OnWorkspaceCommand(id); });
  AddUpdateRange(1, 32000, [](CCmdUI& ui) { EnableCommandUI(ui); });
}

CLingWorkSpaceView::~CLingWorkSpaceView() { Detach(); }

// Runs from PostNcDestroy and again from the destructor, so each step must bear repeating. The
// pointers in theApp are cleared with care: if another view has registered itself meanwhile, it
// keeps both its own entry and the workspace document.
void CLingWorkSpaceView::Detach() {
  // The commands (and their timer) end with the view; the document may
  // outlive it.
  m_pCommands.reset();
  if (CLingWorkSpaceDoc* doc = GetDocument()) doc->m_pfnLanguageUnloaded = nullptr;
  if (theApp.m_pWorkspaceView == this) theApp.m_pWorkspaceView = nullptr;
  if (theApp.m_pWorkspaceView == nullptr) theApp.m_pWorkspaceDoc = nullptr;
}

// deleteLater puts the deletion off until control is back in the event loop, since this may be
// called from within one of the widget's own handlers. Detach comes first, so the commands and the
// timer are gone during that wait.
void CLingWorkSpaceView::PostNcDestroy() {
  Detach();
  hide();
  deleteLater();
}

void CLingWorkSpaceView::ShowWindow(bool show) {
  CView::ShowWindow(show);
  setVisible(show);
}

CDocTemplate::ViewFactory CLingWorkSpaceView::Factory() {
  return [](CDocument*) -> std::unique_ptr<CView> { return std::make_unique<CLingWorkSpaceView>(); };
}

// Frames showing any other kind of document may close as far as this question goes.
bool CLingWorkSpaceView::CloseQuestion(CChildFrame&, CDocument* doc) {
  if (auto* workspace = dynamic_cast<CLingWorkSpaceDoc*>(doc)) return workspace->CanCloseAll();
  return true;
}

// Null without a document or with one of another type; the methods here test for that before using
// it.
CLingWorkSpaceDoc* CLingWorkSpaceView::GetDocument() const {
  return dynamic_cast<CLingWorkSpaceDoc*>(CView::GetDocument());
}

// Must run before the first MakeItem, because IconOf indexes m_imageList without a check.
void CLingWorkSpaceView::BuildImageList() {
  m_imageList.clear();
  for (int i = 0; i < kImageCount; ++i) m_imageList.push_back(WorkspaceTreeImage(i));
}

QIcon CLingWorkSpaceView::IconOf(uint32_t kind) const {
  const WorkspaceItemLook& look = WorkspaceItemLookOf(kind);
  QIcon icon;
  icon.addPixmap(m_imageList[static_cast<size_t>(look.image)], QIcon::Normal);
  icon.addPixmap(m_imageList[static_cast<size_t>(look.selectedImage)], QIcon::Selected);
  return icon;
}

// Without a parent the item becomes a top-level one. The tree owns it in both cases, so the
// pointers kept in members are plain references.
QTreeWidgetItem* CLingWorkSpaceView::MakeItem(QTreeWidgetItem* parent, const std::string& text, uint32_t data,
                                              uint32_t kind) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, TextFromBytes(text));
  item->setIcon(0, IconOf(kind));
  item->setData(0, kItemDataRole, QVariant::fromValue(data));
  return item;
}

// The order matters: images before items, the root before its languages, and the items before
// RefreshItemTexts, which overwrites their first texts with ones that show the read-only state.
void CLingWorkSpaceView::OnInitialUpdate() {
  CLingWorkSpaceDoc* doc = GetDocument();
  if (!doc) return;
  // Down the left of the main window, as high as its client area; not
  // activated.
  if (CArrangementWindows* windows = theApp.m_pArrangementWindows) {
    int32_t width = 0, height = 0;
    if (windows->GetClientSize(width, height)) windows->MoveFrame(this, 0, 0, kFrameWidth, height);
  }
  theApp.m_pWorkspaceView = this;
  BuildImageList();

  // Stays in force to the end of the method. Only the view's signals are blocked, not its model's,
  // so the tree still follows the changes. clear() deletes the old items, hence the slot pointers
  // are emptied right after it.
  const QSignalBlocker quiet(this);
  clear();
  m_hLanguageItems.fill(nullptr);
  m_hWorkspaceItem = MakeItem(nullptr, WorkspaceItemLookOf(kRootItemData).text, kRootItemData, kRootItemData);
  m_pCommands = std::make_unique<CWorkspaceCommands>(*doc, *this);
  for (int slot = 0; slot < doc->m_nLanguages; ++slot) {
    InsertLanguageItems(slot);
    scrollToItem(m_hLanguageItems[static_cast<size_t>(slot)]);
  }
  m_hWorkspaceItem->setExpanded(true);
  RefreshItemTexts();

  theApp.m_pWorkspaceDoc = doc;
  // Captures nothing: the main frame and the tree are looked up at the time of the call, and
  // either may be missing by then.
  doc->m_pfnLanguageUnloaded = [] {
    CMainFrame* main = GetMainFrame();
    if (!main) return;
    main->m_comboSynGrammar->clear();
    main->m_comboMorphGrammar->clear();
    main->SetGrammarLabel("No Language");
    main->m_wndGrammarLabel->repaint();
    if (auto* tree = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView)) tree->RefreshItemTexts();
  };
  // The label is changed only while it still shows the old title, so that of another language is
  // left alone. The tree is refreshed in either case.
  doc->m_pfnLanguageRetitled = [](const CLanguageDoc& language, const std::string& old) {
    CMainFrame* main = GetMainFrame();
    if (main && main->m_wndGrammarLabel->text() == TextFromBytes(old)) main->SetGrammarLabel(language.GetTitle());
    if (auto* tree = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView)) tree->RefreshItemTexts();
  };
  // A failed timer costs only the rescue runs; the tree is usable and the user sees a message for
  // two seconds.
  if (!m_pCommands->Rescue().StartTimer()) FlashMessage(2000, "%s", kTimerFailedText);
  viewport()->update();
  ClearMenuTarget();
  m_pCommands->m_pMenuTarget = nullptr;
}

// Does nothing for a slot out of range or before the root exists. The children are made in the
// order of kComponentItemKinds, which DeleteLanguageItems relies on when it renumbers them by
// position.
void CLingWorkSpaceView::InsertLanguageItems(int slot) {
  CLingWorkSpaceDoc* doc = GetDocument();
  if (!doc || !m_hWorkspaceItem || slot < 0 || slot >= CLingWorkSpaceDoc::kMaxLanguages) return;
  const QSignalBlocker quiet(this);
  QTreeWidgetItem* lang = MakeItem(m_hWorkspaceItem, LanguageItemText(doc->m_strLanguageNames[static_cast<size_t>(slot)]),
                                   WorkspaceItemData(slot, kLanguageItem), kLanguageItem);
  for (uint32_t kind : kComponentItemKinds)
    MakeItem(lang, WorkspaceItemLookOf(kind).text, WorkspaceItemData(slot, kind), kind);
  m_hLanguageItems[static_cast<size_t>(slot)] = lang;
}

// Works from the documents' present state and can be called at any time. A slot whose language
// document is null counts as not read-only.
void CLingWorkSpaceView::RefreshItemTexts() {
  CLingWorkSpaceDoc* doc = GetDocument();
  if (!doc || !m_hWorkspaceItem) return;
  // The column is narrow: a read-only item shows its whole text when the
  // pointer rests on it.
  const auto show = [](QTreeWidgetItem* item, const std::string& text, bool readOnly) {
    if (!item) return;
    const QString shown = TextFromBytes(text);
    if (item->text(0) != shown) item->setText(0, shown);
    item->setToolTip(0, readOnly ? shown : QString());
  };
  show(m_hWorkspaceItem, WorkspaceItemText(doc->IsReadOnlyCopy()), doc->IsReadOnlyCopy());
  for (int slot = 0; slot < doc->m_nLanguages; ++slot) {
    const CLanguageDoc* lang = doc->m_pLanguageDocs[static_cast<size_t>(slot)];
    const bool readOnly = lang && lang->IsReadOnlyCopy();
    show(m_hLanguageItems[static_cast<size_t>(slot)],
         LanguageItemText(doc->m_strLanguageNames[static_cast<size_t>(slot)], readOnly), readOnly);
  }
}

// Deleting an item takes its children along and removes it from the tree. The later slots then
// move down by one: with three languages, deleting slot 1 puts the item of slot 2 there, and its
// data and its children's data are rewritten for slot 1. Without that a right click would act on
// the wrong language.
void CLingWorkSpaceView::DeleteLanguageItems(int slot) {
  if (slot < 0 || slot >= CLingWorkSpaceDoc::kMaxLanguages) return;
  const QSignalBlocker quiet(this);
  delete m_hLanguageItems[static_cast<size_t>(slot)];
  for (size_t i = static_cast<size_t>(slot); i + 1 < m_hLanguageItems.size(); ++i) {
    m_hLanguageItems[i] = m_hLanguageItems[i + 1];
    // The items that moved down carry their new slot number.
    if (QTreeWidgetItem* item = m_hLanguageItems[i]) {
      item->setData(0, kItemDataRole, QVariant::fromValue(WorkspaceItemData(static_cast<int>(i), kLanguageItem)));
      for (int c = 0; c < item->childCount(); ++c)
        item->child(c)->setData(0, kItemDataRole,
                                QVariant::fromValue(WorkspaceItemData(static_cast<int>(i), kComponentItemKinds[c])));
    }
  }
  // After the shift the last entry would otherwise still hold the pointer that was also copied to
  // its neighbour.
  m_hLanguageItems.back() = nullptr;
}

void CLingWorkSpaceView::ExpandRoot() {
  if (m_hWorkspaceItem) m_hWorkspaceItem->setExpanded(true);
}

void CLingWorkSpaceView::RepaintMainWindow() {
  if (CMainFrame* main = GetMainFrame()) main->update();
}

// The signals stay on here on purpose: setExpanded reaches OnExpanded before it returns, and that
// asks the commands to load the language. A refusal collapses the item again, so isExpanded tells
// whether it worked. An item already open gives true without a new request.
bool CLingWorkSpaceView::ExpandLanguageItem(int slot) {
  if (slot < 0 || slot >= CLingWorkSpaceDoc::kMaxLanguages) return false;
  QTreeWidgetItem* item = m_hLanguageItems[static_cast<size_t>(slot)];
  if (!item) return false;
  item->setExpanded(true);
  return item->isExpanded();
}

// Gives -1 for the root and the component items, which therefore expand and collapse without
// asking the commands.
int CLingWorkSpaceView::SlotOfLanguageItem(const QTreeWidgetItem* item) const {
  const CLingWorkSpaceDoc* doc = GetDocument();
  if (!doc || !item) return -1;
  for (int slot = doc->m_nLanguages - 1; slot >= 0; --slot)
    if (m_hLanguageItems[static_cast<size_t>(slot)] == item) return slot;
  return -1;
}

void CLingWorkSpaceView::OnExpanded(QTreeWidgetItem* item) {
  const int slot = SlotOfLanguageItem(item);
  if (slot < 0 || !m_pCommands) return;
  // Qt expands first and tells afterwards: a refusal takes it back.
  if (!m_pCommands->OnItemExpanding(slot, true)) {
    // Without the blocker this collapse would reach OnCollapsed and ask to unload a language that
    // was just refused.
    const QSignalBlocker quiet(this);
    item->setExpanded(false);
  }
}

// The mirror of OnExpanded: if unloading is refused, the item is opened again, silently, so that
// it is not taken for a new request to load.
void CLingWorkSpaceView::OnCollapsed(QTreeWidgetItem* item) {
  const int slot = SlotOfLanguageItem(item);
  if (slot < 0 || !m_pCommands) return;
  if (!m_pCommands->OnItemExpanding(slot, false)) {
    const QSignalBlocker quiet(this);
    item->setExpanded(true);
  }
}

// The event is accepted even over the empty area, so it does not travel on to a parent widget. The
// item is found by the position in the viewport, while the menu needs screen coordinates.
void CLingWorkSpaceView::contextMenuEvent(QContextMenuEvent* event) {
  QTreeWidgetItem* item = itemAt(event->pos());
  event->accept();
  // The empty area of the tree has no menu.
  if (!item) return;
  OnTreeMouse(Qt::RightButton, item->data(0, kItemDataRole).toUInt(), event->globalPos().x(),
              event->globalPos().y());
}

void CLingWorkSpaceView::OnTreeMouse(Qt::MouseButton button, uint32_t itemData, int x, int y) {
  // Left clicks are the tree's own (expanding and collapsing).
  if (button != Qt::RightButton || !m_pCommands) return;
  CContextMenu menu;
  if (!m_pCommands->PrepareContextMenu(itemData, menu)) {
    m_pCommands->m_pMenuTarget = nullptr;
    return;
  }
  // A command chosen from the menu can end this view before the call returns. The token is held
  // outside the view and tested before any member is touched; m_pCommands is tested too, because
  // Detach drops it ahead of the deletion.
  const std::weak_ptr<const void> alive = GetLifetimeToken();
  TrackContextMenu(*this, menu, CMenuTarget::Of(m_pCommands->m_pMenuTarget), x + 16, y);
  // A dismissed menu leaves no target behind.
  if (!alive.expired() && m_pCommands) m_pCommands->m_pMenuTarget = nullptr;
}

// The properties dialog is run here, with the view as its parent widget. If the menu target is no
// language document the cast gives null and nothing opens. The target is cleared after either
// branch, as it holds for one command only.
void CLingWorkSpaceView::OnWorkspaceCommand(unsigned id) {
  if (!m_pCommands) return;
  if (id == ID_WS_LANGUAGE_PROPERTIES) {
    // The values live with the language document; the file keeps none of
    // them, so the document's modified state stays as it is.
    if (auto* lang = dynamic_cast<CLanguageDoc*>(m_pCommands->m_pMenuTarget))
      RunLanguagePropertiesDialog(this, lang->m_properties);
  } else {
    m_pCommands->OnWorkspaceCommand(id);
  }
  ClearMenuTarget();
}
