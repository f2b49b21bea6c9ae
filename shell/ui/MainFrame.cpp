/*
 * Builds the main window: menus, a toolbar with the grammar label, phrase boxes and progress bars,
 * a status bar, and a black MDI client bearing the title. Menus and toolbar share one action per
 * command id, kept by Commands(). The lists of recent files and open windows are made afresh
 * whenever their menu opens. Until the user first clicks or types, an event filter watches the
 * client's size and has the child windows arranged again when it changes. Closing asks every child
 * frame before the base class goes on, and saves the bar state only if the close went through.
 */
#include "shell/ui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <algorithm>

#include "platform/docview/CommandIds.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/ProfileStore.h"
#include "platform/docview/View.h"
#include "platform/qt/QtCommands.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/HistoryCombo.h"
#include "shell/ui/MdiArrangement.h"
#include "shell/ui/SendMail.h"
#include "util/ui/Drawing.h"
#include "platform/qt/QtText.h"

namespace {

// Set by the constructor and cleared by the destructor, so GetMainFrame gives null outside the
// window's life and its callers have to test for that.
CMainFrame* g_mainFrame = nullptr;

// Status prompts (pane 0) of the menu and toolbar commands.
struct Prompt {
  unsigned id;
  const char* text;
};
// Searched from the front by PromptFor; an id without an entry simply has an empty prompt.
constexpr Prompt kPrompts[] = {
    {ID_FILE_NEW, "Create a new document"},
    {ID_FILE_OPEN, "Open an existing document"},
    {ID_FILE_SAVE, "Save the active document"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name"},
    {ID_FILE_PRINT, "Print the active document"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents"},
    {ID_EDIT_UNDO, "Undo the last edit"},
    {ID_EDIT_REDO, "Redo the previously undone edit"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard"},
    {ID_EDIT_PASTE, "Insert Clipboard contents"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar"},
    {ID_WINDOW_NEW, "Open another window for the active document"},
    {ID_WINDOW_CASCADE, "Arrange windows so they overlap"},
    {ID_WINDOW_TILE_HORZ, "Arrange windows as non-overlapping tiles"},
    {ID_WINDOW_NORMAL_ARRANGEMENT, "Arrange every window in the region of its kind"},
    {ID_TOOLS_OPTIONS, "Options and parameters of analysis, parsing and auto-saving"},
    {ID_TOOLS_CUSTOMIZE, "Textures, colours and rendering of the 3D views"},
    {ID_FILE_SEND_MAIL, "Send the active document through electronic mail"},
    {ID_ANALYSE_EXTRACT_ROUGH_LEXICON, "Make a word lexicon from the words of a text file"},
    {ID_APP_ABOUT, "Display program information, version number and copyright"},
    {ID_NEXT_PANE, "Switch to the next window"},
    {ID_PREV_PANE, "Switch back to the previous window"},
};

QString PromptFor(unsigned id) {
  for (const Prompt& p : kPrompts)
    if (p.id == id) return QString::fromLatin1(p.text);
  return {};
}

// A toolbar icon from the theme, or a drawn letter where there is none.
QIcon ToolIcon(const char* themeName, QStyle::StandardPixmap standard, const char* letter) {
  // Tries the desktop theme first, then the style's standard icon, and draws the letter only if
  // both are lacking. SP_CustomBase serves as the mark for "no standard icon": Save As comes from
  // the theme or else becomes a bold "A".
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeName));
  if (!icon.isNull()) return icon;
  if (standard != QStyle::SP_CustomBase) return QApplication::style()->standardIcon(standard);
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(0, 0, 128));
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(12);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, QString::fromLatin1(letter));
  return QIcon(pm);
}

// Expects the rows to be in order already and puts the text before the first greater one, ignoring
// case. Into "NP", "VP" a "PP" goes at row 1; a text equal to an existing one lands after it.
// Since sorting loses the original order, `data` keeps the phrase index with the row.
void InsertSorted(QComboBox* box, const QString& text, int data) {
  int row = box->count();
  for (int i = 0; i < box->count(); ++i) {
    if (QString::compare(text, box->itemText(i), Qt::CaseInsensitive) < 0) {
      row = i;
      break;
    }
  }
  box->insertItem(row, text, data);
}

// The first entry of a grammar box; it is no phrase.
void AddNoGrammarEntry(QComboBox* box) { box->addItem(QString::fromLatin1(CMainFrame::kNoGrammarEntry), -1); }

// The box is editable so that a name can be typed, but NoInsert keeps typed text from becoming an
// entry. It starts with the "no grammar" row until phrases are set.
CHistoryCombo* MakeGrammarCombo(QWidget* parent, int id) {
  auto* box = new CHistoryCombo(parent);
  box->SetSorted(true);
  box->setObjectName(QStringLiteral("combo%1").arg(id));
  box->setProperty("controlId", id);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setFixedWidth(156);
  box->setMaxVisibleItems(20);
  AddNoGrammarEntry(box);
  return box;
}

// The scale is thousandths, as SetProgress expects. The bar is placed by fixed coordinates, as its
// parent has no layout.
QProgressBar* MakeProgress(QWidget* parent, int id, int y, int height) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QStringLiteral("progress%1").arg(id));
  bar->setProperty("controlId", id);
  bar->setRange(0, 1000);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setGeometry(8, y, 296, height);
  return bar;
}

}  // namespace

CMainFrame* GetMainFrame() { return g_mainFrame; }

// --- MDI client ---

CMdiClient::CMdiClient(QWidget* parent) : QMdiArea(parent) {
  setBackground(Qt::black);
  setObjectName(QStringLiteral("MdiClient"));
}

// The base class paints first and is then covered over the whole client area. The painter works on
// the viewport, because a QMdiArea is a scroll area and its visible surface is that child widget.
void CMdiClient::paintEvent(QPaintEvent* event) {
  QMdiArea::paintEvent(event);
  QWidget* client = viewport();
  QPainter p(client);
  FillRectInclusive(p, {0, 0, client->width(), client->height()}, MakeDrawColor(0, 0, 0));
  DrawTitleWatermark(p, kWatermark);
}

// --- Main frame ---

CMainFrame::CMainFrame() : CQtMdiFrame(new CMdiClient) {
  g_mainFrame = this;
  setObjectName(QStringLiteral("MainFrame"));
  SetWindowText(GetAppTitle());
  // Menus come before the toolbar: BuildToolBar looks up the actions made here and only adds icon
  // and tip. In the reverse order they would keep the toolbar's short texts and lack the menu
  // shortcuts.
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  RegisterFrameCommands();
  setDockOptions(dockOptions() | QMainWindow::AnimatedDocks);
  setWindowState(windowState() | Qt::WindowMaximized);
  // The viewport's filter catches its resizes; the one on the application sees presses and keys
  // for all widgets, which is how the first user action is noticed.
  MdiClient()->viewport()->installEventFilter(this);
  qApp->installEventFilter(this);
}

// The application's filter may already be gone through EndStartupPlaces; Qt ignores the removal of
// a filter that is not installed.
CMainFrame::~CMainFrame() {
  MdiClient()->viewport()->removeEventFilter(this);
  qApp->removeEventFilter(this);
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

// Compares the raw title, ampersand included: "&File" is found, "File" gives null.
QMenu* CMainFrame::MenuByTitle(const QString& title) const {
  for (QAction* a : menuBar()->actions())
    if (a->menu() && a->text() == title) return a->menu();
  return nullptr;
}

void CMainFrame::BuildMenus() {
  CQtCommandActions& cmd = Commands();
  // Gives the action of an id, making it on first use. For an id that exists already, the text and
  // keys passed here have no effect. The part of a text after the tab is only displayed; what
  // makes a key work is the list given to setShortcuts.
  auto item = [&](QMenu* menu, unsigned id, const char* text, std::initializer_list<QKeySequence> keys = {}) {
    QAction* a = cmd.Find(id);
    if (!a) {
      a = cmd.Create(id, QString::fromLatin1(text), this, PromptFor(id));
      a->setShortcuts(QList<QKeySequence>(keys));
    }
    menu->addAction(a);
    return a;
  };
  auto menu = [&](const char* title) {
    QMenu* m = menuBar()->addMenu(QString::fromLatin1(title));
    WatchMenu(m);
    return m;
  };

  QMenu* file = menu("&File");
  item(file, ID_FILE_NEW, "&New\tCtrl+N", {QKeySequence(Qt::CTRL | Qt::Key_N)});
  item(file, ID_FILE_OPEN, "&Open...\tCtrl+O", {QKeySequence(Qt::CTRL | Qt::Key_O)});
  item(file, ID_FILE_SAVE, "Save", {QKeySequence(Qt::CTRL | Qt::Key_S)});
  item(file, ID_FILE_SAVE_AS, "Save As");
  file->addSeparator();
  // Stands in the menu while there are no recent files. The separator after it marks the place
  // before which FillRecentFiles inserts the entries.
  m_pRecentPlaceholder = item(file, ID_FILE_MRU_FILE1, "Recent File");
  m_pRecentEnd = file->addSeparator();
  item(file, ID_APP_EXIT, "E&xit");
  connect(file, &QMenu::aboutToShow, this, [this, file] { FillRecentFiles(file); });

  QMenu* edit = menu("&Edit");
  item(edit, ID_EDIT_UNDO, "&Undo\tCtrl+Z",
       {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
  item(edit, ID_EDIT_REDO, "&Redo\tCtrl+A", {QKeySequence(Qt::CTRL | Qt::Key_A)});
  edit->addSeparator();
  item(edit, ID_EDIT_CUT, "Cu&t\tCtrl+X", {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
  item(edit, ID_EDIT_COPY, "&Copy\tCtrl+C",
       {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
  item(edit, ID_EDIT_PASTE, "&Paste\tCtrl+V",
       {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});

  QMenu* view = menu("&View");
  // Only made checkable here; the tick itself is set by the update handlers in
  // RegisterFrameCommands.
  item(view, ID_VIEW_TOOLBAR, "&Toolbar")->setCheckable(true);
  item(view, ID_VIEW_STATUS_BAR, "&Status Bar")->setCheckable(true);

  QMenu* window = menu("&Window");
  item(window, ID_WINDOW_NEW, "&New Window");
  item(window, ID_WINDOW_CASCADE, "&Cascade");
  item(window, ID_WINDOW_TILE_HORZ, "&Tile");
  item(window, ID_WINDOW_NORMAL_ARRANGEMENT, "Normal Arrangement");
  // Divides the fixed items from the window list and stays hidden while no child window is open.
  m_pWindowListStart = window->addSeparator();
  m_pWindowListStart->setVisible(false);
  connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowList(window); });

  QMenu* tools = menu("Tools");
  item(tools, ID_TOOLS_OPTIONS, "Options && Parameters");
  item(tools, ID_TOOLS_CUSTOMIZE, "Customize");
  item(tools, ID_FILE_SEND_MAIL, "Send Mail");
  item(tools, ID_TOOLS_TEST, "Test");

  QMenu* analyse = menu("Analyse");
  item(analyse, 32781, "Separate Word");
  item(analyse, 32783, "Separate Sentence");
  item(analyse, 32784, "Text");
  item(analyse, ID_ANALYSE_EXTRACT_ROUGH_LEXICON, "Extract Rough Lexicon from ASCII text");

  QMenu* help = menu("&Help");
  item(help, ID_APP_ABOUT, "&About Sintarix...");

  // Next and previous pane have keys but no menu item.
  for (auto [id, key] : {std::pair{ID_NEXT_PANE, QKeySequence(Qt::Key_F6)},
                         std::pair{ID_PREV_PANE, QKeySequence(Qt::SHIFT | Qt::Key_F6)}}) {
    QAction* a = cmd.Create(id, {}, this, PromptFor(id));
    a->setShortcut(key);
    // A shortcut works only if its action belongs to a widget; having no menu, these two are added
    // to the window itself.
    addAction(a);
  }
}

void CMainFrame::BuildToolBar() {
  m_wndToolBar = new QToolBar(QStringLiteral("Main tools"), this);
  m_wndToolBar->setObjectName(QStringLiteral("toolbar128"));
  m_wndToolBar->setMovable(true);
  m_wndToolBar->setFloatable(true);
  m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
  m_wndToolBar->setIconSize(QSize(16, 16));
  addToolBar(Qt::TopToolBarArea, m_wndToolBar);

  CQtCommandActions& cmd = Commands();
  struct Button {
    unsigned id;
    const char* tip;
    const char* theme;
    QStyle::StandardPixmap standard;
    const char* letter;
  };
  // One row per button, in toolbar order; id 0 stands for a separator, and its other fields are
  // not read.
  const Button buttons[] = {
      {ID_FILE_NEW, "New", "document-new", QStyle::SP_FileIcon, "N"},
      {ID_FILE_OPEN, "Open", "document-open", QStyle::SP_DialogOpenButton, "O"},
      {ID_FILE_SAVE, "Save", "document-save", QStyle::SP_DialogSaveButton, "S"},
      {ID_FILE_SAVE_AS, "Save As", "document-save-as", QStyle::SP_CustomBase, "A"},
      {ID_EDIT_CUT, "Cut", "edit-cut", QStyle::SP_CustomBase, "X"},
      {ID_EDIT_COPY, "Copy", "edit-copy", QStyle::SP_CustomBase, "C"},
      {ID_EDIT_PASTE, "Paste", "edit-paste", QStyle::SP_CustomBase, "V"},
      {0, nullptr, nullptr, QStyle::SP_CustomBase, nullptr},
      {ID_FILE_PRINT, "Print", "document-print", QStyle::SP_CustomBase, "P"},
      {ID_APP_ABOUT, "About", "help-about", QStyle::SP_MessageBoxInformation, "?"},
  };
  for (const Button& b : buttons) {
    if (!b.id) {
      m_wndToolBar->addSeparator();
      continue;
    }
    QAction* a = cmd.Find(b.id);
    // Print is in none of the menus, so its action is made here and gets its shortcut here. Adding
    // it to the window as well keeps Ctrl+P working while the toolbar is hidden.
    if (!a) {
      a = cmd.Create(b.id, QString::fromLatin1(b.tip), this, PromptFor(b.id));
      if (b.id == ID_FILE_PRINT) a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
      addAction(a);
    }
    a->setIcon(ToolIcon(b.theme, b.standard, b.letter));
    a->setToolTip(QString::fromLatin1(b.tip));
    m_wndToolBar->addAction(a);
  }

  // The grammar label, the two phrase boxes and the two progress bars.
  m_wndToolBar->addSeparator();
  m_wndGrammarLabel = new QLabel(QString::fromLatin1(kNoGrammarLabel), m_wndToolBar);
  m_wndGrammarLabel->setObjectName(QStringLiteral("label%1").arg(IDC_GRAMMAR_LABEL));
  m_wndGrammarLabel->setProperty("controlId", IDC_GRAMMAR_LABEL);
  m_wndGrammarLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
  m_wndGrammarLabel->setFixedSize(156, 20);
  m_wndToolBar->addWidget(m_wndGrammarLabel);

  m_comboSynGrammar = MakeGrammarCombo(m_wndToolBar, IDC_SYN_GRAMMAR_COMBO);
  m_comboMorphGrammar = MakeGrammarCombo(m_wndToolBar, IDC_MORPH_GRAMMAR_COMBO);
  auto* gap = new QWidget(m_wndToolBar);
  gap->setFixedWidth(4);
  m_wndToolBar->addWidget(gap);
  m_wndToolBar->addWidget(m_comboSynGrammar);
  auto* gap2 = new QWidget(m_wndToolBar);
  gap2->setFixedWidth(12);
  m_wndToolBar->addWidget(gap2);
  m_wndToolBar->addWidget(m_comboMorphGrammar);
  // `activated` is sent for choices by the user only, unlike currentIndexChanged, so filling or
  // clearing a box by code does not count as choosing a phrase.
  connect(m_comboSynGrammar, qOverload<int>(&QComboBox::activated), this,
          [this](int row) { OnGrammarSelChange(synGrammar, row); });
  connect(m_comboMorphGrammar, qOverload<int>(&QComboBox::activated), this,
          [this](int row) { OnGrammarSelChange(morphGrammar, row); });

  auto* progress = new QWidget(m_wndToolBar);
  progress->setObjectName(QStringLiteral("progressBars"));
  // The bars fit by arithmetic: 8 + 296 = 304 leaves 8 pixels on the right of 312, and the rows 3
  // to 10 and 13 to 21 lie within the height of 24.
  progress->setFixedSize(312, 24);
  m_wndProgressUpper = MakeProgress(progress, IDC_PROGRESS_UPPER, 3, 7);
  m_wndProgressLower = MakeProgress(progress, IDC_PROGRESS_LOWER, 13, 8);
  m_wndToolBar->addWidget(progress);
}

void CMainFrame::BuildStatusBar() {
  m_wndStatusBar = statusBar();
  m_wndStatusBar->setObjectName(QStringLiteral("statusBar"));
  m_wndStatusPane1 = new QLabel(QString::fromLatin1(kPane1Start), m_wndStatusBar);
  m_wndStatusPane1->setObjectName(QStringLiteral("pane1"));
  m_wndStatusPane1->setMinimumWidth(4 * 80);
  // A permanent widget is not covered by the temporary messages on the left of the status bar, so
  // this text remains readable while a menu prompt is shown.
  m_wndStatusBar->addPermanentWidget(m_wndStatusPane1);
  // Caps, num and scroll lock: their state has no portable source, so the
  // panes stay empty.
  for (const char* name : {"paneCaps", "paneNum", "paneScroll"}) {
    auto* pane = new QLabel(m_wndStatusBar);
    pane->setObjectName(QString::fromLatin1(name));
    pane->setMinimumWidth(36);
    m_wndStatusBar->addPermanentWidget(pane);
  }
}

// Ties the command ids to what the frame itself can do. Each update handler decides from the state
// at the moment it is asked whether its item is enabled or ticked.
void CMainFrame::RegisterFrameCommands() {
  AddCommand(ID_APP_EXIT, [this] { close(); });
  AddCommand(ID_VIEW_TOOLBAR, [this] { m_wndToolBar->setVisible(!m_wndToolBar->isVisible()); });
  AddUpdate(ID_VIEW_TOOLBAR, [this](CCmdUI& ui) {
    ui.Enable();
    // isVisibleTo tells whether the bar would show if the frame did, so the tick is right even
    // while the frame itself is hidden.
    ui.SetCheck(m_wndToolBar->isVisibleTo(this) ? 1 : 0);
  });
  AddCommand(ID_VIEW_STATUS_BAR, [this] { m_wndStatusBar->setVisible(!m_wndStatusBar->isVisible()); });
  AddUpdate(ID_VIEW_STATUS_BAR, [this](CCmdUI& ui) {
    ui.Enable();
    ui.SetCheck(m_wndStatusBar->isVisibleTo(this) ? 1 : 0);
  });
  AddCommand(ID_WINDOW_CASCADE, [this] { CascadeSubWindows(MdiClient()); });
  AddCommand(ID_WINDOW_TILE_HORZ, [this] { MdiClient()->tileSubWindows(); });
  AddCommand(ID_WINDOW_NEW, [this] { OnNewWindow(); });
  AddUpdate(ID_WINDOW_NEW, [this](CCmdUI& ui) { ui.Enable(CanOpenNewWindow()); });
  AddCommand(ID_NEXT_PANE, [this] { MdiClient()->activateNextSubWindow(); });
  AddCommand(ID_PREV_PANE, [this] { MdiClient()->activatePreviousSubWindow(); });
  // Send Mail carries the active document's file.
  const auto activeDocument = [this]() -> CDocument* {
    // Looked up anew at each call, so the command follows whichever child window is active at that
    // time.
    CQtMdiChildFrame* frame = ActiveChildFrame();
    return frame ? frame->GetActiveDocument() : nullptr;
  };
  AddCommand(ID_FILE_SEND_MAIL, [activeDocument] { SendDocumentByMail(activeDocument(), theApp.m_szWorkDir); });
  AddUpdate(ID_FILE_SEND_MAIL, [activeDocument](CCmdUI& ui) {
    const MailSender& sender = CurrentMailSender();
    // Needs a file to send as well as a mail service. `available` is itself a callable that may be
    // unset, so it is tested before it is called.
    ui.Enable(!MailableFile(activeDocument(), theApp.m_szWorkDir).empty() && sender.available && sender.available());
  });
  for (unsigned id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_NEXT_PANE, ID_PREV_PANE})
    AddUpdate(id, [this](CCmdUI& ui) { ui.Enable(!MdiClient()->subWindowList().isEmpty()); });
}

// Besides an active document this needs a template with a frame factory, as OnNewWindow creates
// its frame through that template.
bool CMainFrame::CanOpenNewWindow() const {
  CQtMdiChildFrame* frame = ActiveChildFrame();
  CDocument* doc = frame ? frame->GetActiveDocument() : nullptr;
  return doc && doc->GetDocTemplate() && doc->GetDocTemplate()->HasFrameFactory();
}

void CMainFrame::OnNewWindow() {
  // Repeats the test of the update handler, since a command can arrive without its menu item
  // having been updated. After it, the active frame, the document and the template are known to
  // exist.
  if (!CanOpenNewWindow()) return;
  CQtMdiChildFrame* active = ActiveChildFrame();
  CDocument* doc = active->GetActiveDocument();
  CDocTemplate* tmpl = doc->GetDocTemplate();
  CFrameWnd* frame = tmpl->CreateNewFrame(doc, active);
  if (!frame) return;
  // The new window is named as the one it copies (a view that names its
  // window gives the new view its name).
  const CView* model = active->GetActiveView();
  if (CView* view = frame->GetActiveView(); view && model && !model->GetTitle().empty())
    view->SetTitle(model->GetTitle());
  // Comes after the title has been handed over, so the new view already has its name in its first
  // update.
  tmpl->InitialUpdateFrame(frame, doc);
}

// Throws away the entries of the last opening and makes new ones; deleting an action also takes it
// out of the menu. Ids run on from ID_FILE_MRU_FILE1, so the third file has that id plus 2.
// Without a document manager the list counts as empty and the placeholder shows.
void CMainFrame::FillRecentFiles(QMenu* menu) {
  for (QAction* a : m_recentActions) delete a;
  m_recentActions.clear();
  CDocManager* manager = CDocManager::Current();
  const size_t n = manager ? manager->GetRecentFileList().GetSize() : 0;
  m_pRecentPlaceholder->setVisible(n == 0);
  for (size_t i = 0; i < n; ++i) {
    const std::string text = manager->GetRecentFileList().GetDisplayName(i, theApp.m_szWorkDir);
    QAction* a = Commands().Create(ID_FILE_MRU_FILE1 + static_cast<unsigned>(i), TextFromBytes(text), menu);
    menu->insertAction(m_pRecentEnd, a);
    m_recentActions.push_back(a);
  }
}

// Numbers the windows in the order they were created, from 1: the second one reads "&2" and its
// title, which makes the digit its menu key. The tick marks the current window. The actions hold
// plain window pointers, which is why the list is rebuilt at every opening.
void CMainFrame::FillWindowList(QMenu* menu) {
  for (QAction* a : m_windowActions) delete a;
  m_windowActions.clear();
  const QList<QMdiSubWindow*> windows = MdiClient()->subWindowList();
  m_pWindowListStart->setVisible(!windows.isEmpty());
  int n = 0;
  for (QMdiSubWindow* w : windows) {
    auto* a = new QAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()), menu);
    a->setCheckable(true);
    a->setChecked(w == MdiClient()->currentSubWindow());
    // The chosen window comes to the top even where others overlap it.
    connect(a, &QAction::triggered, this, [this, w] {
      MdiClient()->setActiveSubWindow(w);
      w->raise();
    });
    menu->addAction(a);
    m_windowActions.push_back(a);
  }
}

void CMainFrame::SetStatusBarText(const std::string& text) {
  m_wndStatusPane1->setText(TextFromBytes(text));
  // Painted at once instead of at the next pass through the event loop, so progress texts appear
  // during a long computation as well.
  m_wndStatusPane1->repaint();
}

void CMainFrame::SetProgress(int barId, int thousandths) {
  QProgressBar* bar = barId == IDC_PROGRESS_UPPER ? m_wndProgressUpper
                      : barId == IDC_PROGRESS_LOWER ? m_wndProgressLower
                                                    : nullptr;
  // An unknown bar id is ignored. The clamp matters because QProgressBar disregards values outside
  // its range: 1200 would leave the bar where it stood, whereas now it shows full.
  if (bar) bar->setValue(std::clamp(thousandths, 0, 1000));
}

CHistoryCombo* CMainFrame::GrammarCombo(GrammarKind kind) const {
  return kind == synGrammar ? m_comboSynGrammar : m_comboMorphGrammar;
}

// Replaces the whole content; as the box is empty at the start, InsertSorted finds it in order.
// The "no grammar" row is not added by itself and appears only if it is among the phrases. Any
// negative index is stored as -1, which OnGrammarSelChange takes as "no phrase".
void CMainFrame::SetGrammarPhrases(GrammarKind kind, const std::vector<std::pair<std::string, int>>& phrases) {
  CHistoryCombo* box = GrammarCombo(kind);
  box->DropSection();
  box->clear();
  for (const auto& [name, index] : phrases) InsertSorted(box, TextFromBytes(name), index < 0 ? -1 : index);
}

// Brings both boxes and the label back to the state they have when the toolbar is built.
void CMainFrame::ResetGrammarBar() {
  for (QComboBox* box : {m_comboSynGrammar, m_comboMorphGrammar}) {
    box->clear();
    AddNoGrammarEntry(box);
  }
  SetGrammarLabel(kNoGrammarLabel);
}

void CMainFrame::SetGrammarLabel(const std::string& text) {
  m_wndGrammarLabel->setText(TextFromBytes(text));
  // The label is narrow: its whole text when the pointer rests on it.
  m_wndGrammarLabel->setToolTip(m_wndGrammarLabel->text());
}

// Takes the phrase from the row's data, not from its position, because the rows are sorted. Rows
// without a number or with -1 are passed over, as is any choice made without a workspace or a
// current language. What is left goes to m_pfnPhraseChosen, if one is set.
void CMainFrame::OnGrammarSelChange(GrammarKind kind, int row) {
  QComboBox* box = GrammarCombo(kind);
  if (row < 0 || row >= box->count()) return;
  bool ok = false;
  const int phrase = box->itemData(row).toInt(&ok);
  if (!ok || phrase < 0) return;
  if (!theApp.m_pWorkspaceDoc || !theApp.m_pCurrentLanguage) return;
  if (m_pfnPhraseChosen) m_pfnPhraseChosen(kind, phrase);
}

// The state is binary and the profile keeps text, hence the base64. Qt identifies the toolbar in
// it by object name, so changing "toolbar128" would make stored positions useless.
void CMainFrame::SaveBarState(CProfileStore& profile) const {
  profile.WriteString("BarState", "State", saveState().toBase64().toStdString());
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  CQtMdiFrame::resizeEvent(event);
  // A minimised window has no meaningful client size, so the layout keeps the last one.
  if (isMinimized()) return;
  // The regions share the MDI client's viewport (the bars lie outside it).
  const QSize client = MdiClient()->viewport()->size();
  theApp.m_layout.m_nLayoutWidth = std::max(0, client.width());
  theApp.m_layout.m_nLayoutHeight = std::max(0, client.height());
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // After the start-up phase the filter, still installed on the viewport, merely passes events on.
  if (!m_bStartupPlaces) return CQtMdiFrame::eventFilter(watched, event);
  if (event->type() == QEvent::Resize && watched == MdiClient()->viewport()) {
    // The viewport has its new size only now, which may be after the main
    // window's own resize; it is looked at once the client has taken it.
    if (!isMinimized()) {
      const QSize client = static_cast<QResizeEvent*>(event)->size();
      theApp.m_layout.m_nLayoutWidth = std::max(0, client.width());
      theApp.m_layout.m_nLayoutHeight = std::max(0, client.height());
    }
    // The filter sees the event before the viewport does. Queuing the call lets the resize be
    // carried out first, so that OnClientResized finds the final geometry.
    QMetaObject::invokeMethod(this, [this] { OnClientResized(); }, Qt::QueuedConnection);
  } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only input inside the main window ends the phase; a click in a separate dialog does not, as
    // isAncestorOf stops at window borders.
    if (widget && (widget == this || isAncestorOf(widget))) EndStartupPlaces();
  }
  return CQtMdiFrame::eventFilter(watched, event);
}

// Acts only once the frame fills the screen's available area, so sizes passed through on the way
// to the maximised state cause no arranging. With 1920 x 1040 available, a frame of 1920 x 1000 is
// still too low and is left alone. Windows the user has placed by hand end the phase; those placed
// for another client size are arranged again.
void CMainFrame::OnClientResized() {
  if (!m_bStartupPlaces || isMinimized() || theApp.m_pMainWnd != this) return;
  const QScreen* on = screen();
  // Without a screen the rectangle is empty, and the test below returns.
  const QRect area = on ? on->availableGeometry() : QRect();
  const QRect frame = frameGeometry();
  if (area.isEmpty() || frame.width() < area.width() || frame.height() < area.height()) return;
  auto* windows = dynamic_cast<CMdiArrangementWindows*>(theApp.m_pArrangementWindows);
  if (!windows) return;
  switch (windows->PlacedFrames()) {
    case CMdiArrangementWindows::Placed::byHand:
      EndStartupPlaces();
      break;
    case CMdiArrangementWindows::Placed::atAnotherSize:
      theApp.OnNormalArrangement();
      break;
    default:
      break;
  }
}

// Can be called repeatedly; only the first call has an effect. It removes just the application's
// filter, which sees every event of the program, while the viewport's remains until the
// destructor.
void CMainFrame::EndStartupPlaces() {
  if (!m_bStartupPlaces) return;
  m_bStartupPlaces = false;
  qApp->removeEventFilter(this);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Every child frame may veto first (the workspace asks its languages);
  // only then are the documents saved and closed.  A document answered
  // once is not asked again in the same close.
  CDocument::CloseRound round;
  for (CQtMdiChildFrame* frame : ChildFrames()) {
    if (!frame->AllowClose()) {
      event->ignore();
      return;
    }
  }
  CQtMdiFrame::closeEvent(event);
  // The base class may still refuse the close, so its verdict is read from the event before
  // anything is stored.
  if (event->isAccepted()) SaveBarState(theApp.GetProfile());
}
