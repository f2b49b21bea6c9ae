/*
 * Holds the dialogs for planning, choosing and carrying out lexicon tasks, and the view commands
 * that run them. EditTasks lets COngoingWorkDlg work on copies and, after OK, brings back only the
 * tasks and the entries' task states. ContinueTask restores a task's columns and filters and opens
 * CCurrentTaskDlg, a window without a modal loop that works on the view's own document. There
 * input passes through TakeNewValues into CLexTaskWalk, which moves between rows, and ShowRow
 * displays the result. Task numbers are positions in the task list, and entries refer to them, so
 * the list and the states must change together.
 */
#include "lexviews/ui/LexTaskDlgs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "grammar/AtnDoc.h"
#include "lexviews/LexEdit.h"
#include "lexviews/ui/LexiconView.h"
#include "platform/docview/UiState.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"

namespace {

template <class W>
W* Named(W* w, int id) {
  w->setObjectName(QString::number(id));
  return w;
}

// Static texts show "&&" as "&", as the dialog templates do.
QLabel* Text(const char* text) {
  auto* l = new QLabel(QString::fromUtf8(text).replace(QStringLiteral("&&"), QStringLiteral("&")));
  l->setWordWrap(true);
  return l;
}

// Auto default is off so that Enter goes to the dialog's default button and not to whichever
// button has the focus. An "&&" in the text is left alone here, since a push button shows it as
// "&" itself.
QPushButton* Button(int id, const char* text) {
  auto* b = Named(new QPushButton(QString::fromUtf8(text)), id);
  b->setAutoDefault(false);
  return b;
}

QLineEdit* ReadOnly(int id) {
  auto* e = Named(new QLineEdit, id);
  e->setReadOnly(true);
  return e;
}

}  // namespace

// ------------------------------------------------- Ongoing Work on the Lexicon

COngoingWorkDlg::COngoingWorkDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("173"));
  setWindowTitle(QStringLiteral("Ongoing Work on the Lexicon"));
  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetMinimumSize);
  // One table for the task list and its seven aligned lists.
  m_pTable = Named(new QTableWidget(0, 8), 1091);
  m_pTable->setHorizontalHeaderLabels({QStringLiteral("Task description"), QStringLiteral("Filter"),
                                       QStringLiteral("Subtotal   "), QStringLiteral("not done"),
                                       QStringLiteral("partially done"), QStringLiteral("done but unchecked"),
                                       QStringLiteral("done"), QStringLiteral("%")});
  m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pTable->verticalHeader()->hide();
  m_pTable->setMinimumWidth(720);
  grid->addWidget(m_pTable, 0, 0, 1, 4);
  grid->addWidget(Text("Total number of entries in Lexicon:"), 1, 0);
  m_pTotal = ReadOnly(1003);
  grid->addWidget(m_pTotal, 1, 1);
  grid->addWidget(Text("Task: (to add or modify)"), 2, 0);
  m_pName = Named(new QLineEdit, 1121);
  m_pName->setMaxLength(255);
  grid->addWidget(m_pName, 2, 1, 1, 2);
  grid->addWidget(Text("Filter &&Col:"), 3, 0);
  m_pFilter = Named(new QLineEdit, 1123);
  m_pFilter->setMaxLength(255);
  grid->addWidget(m_pFilter, 3, 1, 1, 2);
  auto* add = Named(new QPushButton(QStringLiteral("Add Task")), 3);
  // With Add Task as the default, Enter in the name or filter box adds a task instead of closing
  // the dialog.
  add->setDefault(true);
  auto* modify = Button(1023, "Modify");
  auto* fromCurrent = Button(1126, "From Current");
  auto* del = Button(1120, "Delete");
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {add, modify, fromCurrent, del}) buttons->addWidget(b);
  grid->addLayout(buttons, 4, 0, 1, 4);
  auto* overrides = new QGroupBox(QStringLiteral("O      V      E      R      R      I      D      E"));
  auto* ol = new QHBoxLayout(overrides);
  // The order is the readiness scale, because the loop index is passed to OnOverride: 0 not done,
  // 1 partially done, 2 unchecked, 3 done.
  const std::pair<int, const char*> kOverrides[] = {
      {1122, "All not done"}, {1014, "All partially done"}, {1019, "All unchecked"}, {1020, "All done"}};
  for (int32_t r = 0; r < 4; ++r) {
    auto* b = Button(kOverrides[r].first, kOverrides[r].second);
    ol->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, r] { OnOverride(r); });
  }
  grid->addWidget(overrides, 5, 0, 1, 4);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  box->button(QDialogButtonBox::Ok)->setAutoDefault(false);
  box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  grid->addWidget(box, 6, 0, 1, 4);
  connect(box, &QDialogButtonBox::accepted, this, &COngoingWorkDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &COngoingWorkDlg::reject);
  connect(add, &QPushButton::clicked, this, &COngoingWorkDlg::OnAddTask);
  connect(modify, &QPushButton::clicked, this, &COngoingWorkDlg::OnModify);
  connect(fromCurrent, &QPushButton::clicked, this, &COngoingWorkDlg::OnFromCurrent);
  connect(del, &QPushButton::clicked, this, &COngoingWorkDlg::OnDelete);
  connect(m_pTable, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { OnChooseTask(row); });
}

// The buttons write to the copy as they are pressed, so storing has nothing left to collect.
void COngoingWorkDlg::DoDataExchange(CDataExchange& dx) {
  if (!dx.IsStoring()) Reload();
}

// Redraws the table from m_lexDocCopy. It shows the counts stored in each task and does not
// recount the entries.
void COngoingWorkDlg::Reload() {
  m_pTotal->setText(QString::number(m_lexDocCopy.GetEntryCount()));
  const CLexiconTaskList& tasks = m_lexDocCopy.m_tasks;
  // Changing the rows can move the current cell. Unblocked, that would run OnChooseTask and
  // overwrite the name, the filter and m_nCurrentTask in the middle of an operation.
  const QSignalBlocker block(m_pTable);
  m_pTable->setRowCount(tasks.GetCount());
  for (int32_t t = 0; t < tasks.GetCount(); ++t) {
    const CLexiconTask& task = tasks.GetAt(t);
    const auto& c = task.m_readinessCounts;
    const int32_t subtotal = c[0] + c[1] + c[2] + c[3];
    char percent[32];
    // Only readiness 3 counts as done: counts 1, 1, 0, 2 give 100 * 2 / 4 = "50.00". The width
    // pads with a zero, so 5 percent reads "05.00", and a task with no counted entries shows
    // "00.00" instead of dividing by zero.
    std::snprintf(percent, sizeof percent, "%05.2f", subtotal ? 100.0 * c[3] / subtotal : 0.0);
    const QString cells[] = {TextFromBytes(task.m_strName), TextFromBytes(task.m_strFilter), QString::number(subtotal),
                             QString::number(c[0]), QString::number(c[1]), QString::number(c[2]),
                             QString::number(c[3]), QString::fromLatin1(percent)};
    // The table owns its items and deletes the one that a new item replaces.
    for (int col = 0; col < 8; ++col) m_pTable->setItem(t, col, new QTableWidgetItem(cells[col]));
  }
}

// Sets the task that OnModify works on; OnDelete and OnOverride go by the table's current row
// instead. A row of -1, sent when no cell is current, is turned away by IsIndex.
void COngoingWorkDlg::OnChooseTask(int row) {
  if (!m_lexDocCopy.m_tasks.IsIndex(row)) return;
  m_nCurrentTask = row;
  m_pName->setText(TextFromBytes(m_lexDocCopy.m_tasks.GetAt(row).m_strName));
  m_pFilter->setText(TextFromBytes(m_lexDocCopy.m_tasks.GetAt(row).m_strFilter));
}

// A new task is appended with its name and columns, and then completed by the other two buttons'
// handlers: OnFromCurrent fills the filter box and OnModify stores what the boxes hold. A name
// already in the list ends the call without a message.
void COngoingWorkDlg::OnAddTask() {
  const std::string name = BytesFromText(m_pName->text());
  CLexiconTaskList& tasks = m_lexDocCopy.m_tasks;
  for (const CLexiconTask& t : tasks.m_tasks)
    if (!name.empty() && t.m_strName == name) return;
  if (!name.empty()) {
    CLexiconTask task;
    task.m_strName = name;
    m_columnModel.GetVisRepSet(task.m_visibleColumns);
    tasks.m_tasks.push_back(task);
    Reload();
  }
  OnFromCurrent();
  // Tells OnModify to take the view's columns without asking the user.
  m_bAddingTask = true;
  // OnModify changes the task at m_nCurrentTask, so it is pointed at the one just appended.
  m_nCurrentTask = tasks.GetCount() - 1;
  if (!name.empty()) m_pName->setText(TextFromBytes(name));
  OnModify();
  m_bAddingTask = false;
  m_pName->clear();
  m_pFilter->clear();
  // With no current task, pressing Modify next does nothing until a row is chosen.
  m_nCurrentTask = -1;
  m_pName->setFocus();
}

// An empty name box leaves the name, filter and counts as they are, but the question about the
// columns is still asked.
void COngoingWorkDlg::OnModify() {
  CLexiconTaskList& tasks = m_lexDocCopy.m_tasks;
  if (!tasks.IsIndex(m_nCurrentTask)) return;
  CLexiconTask& task = tasks.GetAt(m_nCurrentTask);
  const std::string name = BytesFromText(m_pName->text());
  if (!name.empty()) {
    task.m_strName = name;
    const std::string filter = BytesFromText(m_pFilter->text());
    // The counts are rebuilt only when the filter text differs. They come from the states that
    // entries hold for this task; the filter itself is not applied.
    if (filter != task.m_strFilter) {
      task.m_readinessCounts = {0, 0, 0, 0};
      for (int32_t e = 0; e < m_lexDocCopy.GetEntryCount(); ++e) {
        const EntryTaskStates& s = m_lexDocCopy.GetEntry(e).m_taskStates;
        // Find gives the place of this task in the entry's own state list, or a negative number if
        // it has none. Entries with readiness 3, 0, none and 3 give the counts 1, 0, 0, 2.
        const int32_t i = s.Find(m_nCurrentTask);
        const int32_t r = i < 0 ? -1 : s.GetReadiness(i).m_nReadiness;
        if (r >= 0 && r <= 3) ++task.m_readinessCounts[static_cast<size_t>(r)];
      }
    }
    task.m_strFilter = filter;
    Reload();
    m_pName->clear();
  }
  // The order of the test spares a new task the question. Any answer but Yes keeps the columns
  // stored so far.
  if (m_bAddingTask || PrYesNo("%s", "Modify column choice as well, and take it from current one in View?") == IDYES)
    m_columnModel.GetVisRepSet(task.m_visibleColumns);
  m_pName->setFocus();
}

// Composes the filter text from the column model and column that EditTasks handed over. If
// something cannot be stored faithfully the user is warned, but the text is still put into the
// box.
void COngoingWorkDlg::OnFromCurrent() {
  bool lossy = false;
  const std::string text = ComposeTaskFilterText(m_columnModel, m_nColumn, &lossy);
  if (lossy) FlashMessage(2000, "%s", "A filter with a blank or '>' cannot be stored in a task as it is.");
  m_pFilter->setText(TextFromBytes(text));
}

void COngoingWorkDlg::OnDelete() {
  const int row = m_pTable->currentRow();
  CLexiconTaskList& tasks = m_lexDocCopy.m_tasks;
  if (!tasks.IsIndex(row)) return;
  // The entries' states name tasks by position: they follow.
  RemoveTaskStates(m_lexDocCopy, row, tasks.GetCount());
  tasks.m_tasks.erase(tasks.m_tasks.begin() + row);
  m_pName->clear();
  m_pFilter->clear();
  // The old index could now name a neighbouring task or none, so the choice is dropped.
  m_nCurrentTask = -1;
  Reload();
}

void COngoingWorkDlg::OnOverride(int32_t readiness) {
  const int row = m_pTable->currentRow();
  if (!m_lexDocCopy.m_tasks.IsIndex(row)) return;
  for (int32_t e = 0; e < m_lexDocCopy.GetEntryCount(); ++e) {
    EntryTaskStates& s = m_lexDocCopy.GetEntry(e).m_taskStates;
    const int32_t i = s.Find(row);
    // Only entries that already hold a state for this task are changed; the others are not given
    // one.
    if (i >= 0) s.GetReadiness(i).m_nReadiness = readiness;
  }
  Reload();
}

// Asks once for each task with an empty filter. The first answer other than Yes returns to the
// dialog with the copy intact.
void COngoingWorkDlg::accept() {
  for (const CLexiconTask& t : m_lexDocCopy.m_tasks.m_tasks)
    if (t.m_strFilter.empty() &&
        PrYesNo("You haven't filled out a filter for Task <%s>. You should. Quit anyway?", t.m_strName.c_str()) != IDYES)
      return;
  QDialog::accept();
}

// ------------------------------------------------- Choose the Task to Resume

CChooseTaskToResumeDlg::CChooseTaskToResumeDlg(const CLexiconTaskList& tasks, QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("178"));
  setWindowTitle(QStringLiteral("Choose the Task to Resume"));
  auto* layout = new QVBoxLayout(this);
  auto* list = Named(new QListWidget, 1091);
  for (const CLexiconTask& t : tasks.m_tasks) list->addItem(TextFromBytes(t.m_strName));
  layout->addWidget(list);
  layout->addWidget(Text("Click (not double click) on your choice"));
  // The list is filled in task order and not sorted, so the clicked row is the task's index. A
  // single click closes the dialog.
  connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem* item) {
    m_nChosenTask = list->row(item);
    QDialog::accept();
  });
  raise();
}

// ----------------------------------------------------------- Current Task

CCurrentTaskDlg::CCurrentTaskDlg(CLexiconView& view, int32_t task, int32_t column)
    : QDialog(&view, Qt::Window), m_pView(&view), m_doc(view.LexiconDoc()), m_nColumn(column) {
  setObjectName(QStringLiteral("174"));
  setWindowTitle(QStringLiteral("Current Task"));
  // The dialog deletes itself when closed, so its creator must not delete it. If the view goes
  // first, it takes the dialog along as its child.
  setAttribute(Qt::WA_DeleteOnClose);
  const CLexColumnModel& model = view.ColumnModel();
  // A column outside the model reaches the walk as null.
  const CLexColumn* col = model.IsColumnIndex(column) ? &model.GetColumn(column) : nullptr;
  m_pWalk = std::make_unique<CLexTaskWalk>(m_doc, task, view.Rows(), col);

  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetMinimumSize);
  grid->setRowMinimumHeight(0, 60);  // the painted entry
  grid->addWidget(Text("Task description:"), 1, 0);
  auto* name = ReadOnly(1018);
  if (m_doc.m_tasks.IsIndex(task)) name->setText(TextFromBytes(m_doc.m_tasks.GetAt(task).m_strName));
  grid->addWidget(name, 1, 1, 1, 3);
  auto* targets = new QGroupBox(QStringLiteral("Target Readiness"));
  auto* tl = new QVBoxLayout(targets);
  m_pTargets = new QButtonGroup(this);
  // Each button's id in the group is its readiness value, so a click hands OnTarget the target
  // directly, and the walk's m_nTarget finds its button further down.
  for (const auto& [id, text, value] : {std::tuple{1147, "Ready", 3}, std::tuple{1125, "Unchecked", 2},
                                        std::tuple{1124, "Partially", 1}}) {
    auto* r = Named(new QRadioButton(QString::fromUtf8(text)), id);
    tl->addWidget(r);
    m_pTargets->addButton(r, value);
  }
  // idClicked comes from user clicks only, so checking a button from code during setup does not
  // start OnTarget.
  connect(m_pTargets, &QButtonGroup::idClicked, this, [this](int id) { OnTarget(id); });
  grid->addWidget(targets, 2, 0, 3, 1);
  grid->addWidget(Text("Entries done:"), 2, 1);
  m_pDone = ReadOnly(1003);
  grid->addWidget(m_pDone, 2, 2);
  grid->addWidget(Text("Entries todo:"), 3, 1);
  m_pTodo = ReadOnly(1004);
  grid->addWidget(m_pTodo, 3, 2);
  grid->addWidget(Text("(i.e. how many to get to the target readiness)"), 4, 1, 1, 2);
  grid->addWidget(Named(Text("Was:"), 1148), 5, 0);
  m_pWas = ReadOnly(1127);
  grid->addWidget(m_pWas, 5, 1, 1, 2);
  grid->addWidget(Text("New:"), 6, 0);
  m_pNew = Named(new QListWidget, 1014);
  grid->addWidget(m_pNew, 6, 1);
  m_pNumber = Named(new QLineEdit, 1128);
  grid->addWidget(m_pNumber, 7, 1);
  m_pClasses = Named(new QListWidget, 1091);
  m_pClasses->setSelectionMode(QAbstractItemView::MultiSelection);
  grid->addWidget(m_pClasses, 6, 2);
  m_pValues = Named(new QListWidget, 1092);
  grid->addWidget(m_pValues, 6, 3);
  auto* hidden = Named(new QLineEdit(this), 1129);  // the dialog's: it goes with it
  hidden->hide();
  m_pCombinable = Named(new QCheckBox(QStringLiteral("Combinable")), 1151);
  m_pCombinable->setEnabled(false);
  grid->addWidget(m_pCombinable, 7, 3);
  m_pAutoNext = Named(new QCheckBox(QStringLiteral("Auto Next")), 1152);
  grid->addWidget(m_pAutoNext, 7, 2);
  auto* suggestion = new QGroupBox(QStringLiteral("Suggestion to approve"));
  auto* sl = new QVBoxLayout(suggestion);
  auto* like = Named(new QRadioButton(QStringLiteral("like it was")), 1116);
  like->setChecked(true);
  sl->addWidget(like);
  auto* previous = Named(new QRadioButton(QStringLiteral("like the previous approved one")), 1153);
  previous->setEnabled(false);
  sl->addWidget(previous);
  grid->addWidget(suggestion, 8, 0, 1, 2);
  auto* setNext = Named(new QPushButton(QStringLiteral("Set && Next")), 1013);
  setNext->setDefault(true);
  auto* buttons = new QGridLayout;
  buttons->addWidget(setNext, 0, 0);
  auto* setPrev = Button(1146, "Set && Prev");
  buttons->addWidget(setPrev, 0, 1);
  auto* skipNext = Button(1016, "Skip&&Next");
  buttons->addWidget(skipNext, 1, 0);
  auto* skipPrev = Button(1149, "Skip&&Prev");
  buttons->addWidget(skipPrev, 1, 1);
  auto* all = Button(1015, "Set for All Nexts");
  buttons->addWidget(all, 2, 0);
  auto* reset = Button(1150, "Set all 'not done'");
  buttons->addWidget(reset, 2, 1);
  auto* stop = Button(1, "Stop");
  buttons->addWidget(stop, 3, 0, 1, 2);
  grid->addLayout(buttons, 8, 2, 1, 2);
  grid->addWidget(Text("If you stop, the task can later be resumed"), 9, 2, 1, 2);
  grid->addWidget(Text("Caution: The changes are irreversible! No undo here."), 10, 0, 1, 4);
  grid->addWidget(Text("Note 1: Always first set the Target Readiness correct, which will be the readiness status of "
                       "all modified entries wrt the Task."),
                  11, 0, 1, 4);
  grid->addWidget(Text("Note 2: Click or fill out the wanted settings in the area between 'New:' and the buttons. "
                       "Click each time 'Set&&Next' to approve. If 'Auto Next' is ON, clicking your choice of a list "
                       "is automatic approval, except if more than one is possible."),
                  12, 0, 1, 4);
  grid->addWidget(Text("Note 3: After pushing \"Set&&Next\", the next entry that is less ready than the Target "
                       "Readiness is next."),
                  13, 0, 1, 4);
  connect(setNext, &QPushButton::clicked, this, &CCurrentTaskDlg::OnSetNext);
  connect(setPrev, &QPushButton::clicked, this, &CCurrentTaskDlg::OnSetPrev);
  connect(skipNext, &QPushButton::clicked, this, &CCurrentTaskDlg::OnSkipNext);
  connect(skipPrev, &QPushButton::clicked, this, &CCurrentTaskDlg::OnSkipPrev);
  connect(all, &QPushButton::clicked, this, &CCurrentTaskDlg::OnSetAllNexts);
  connect(reset, &QPushButton::clicked, this, &CCurrentTaskDlg::OnSetAllNotDone);
  connect(stop, &QPushButton::clicked, this, &CCurrentTaskDlg::OnStop);
  // For an origin one click completes the choice, so Auto Next may approve it. For features the
  // click only picks the feature: the flags belong to the values listed before, so they are
  // cleared, and ShowRow lists the values of the new feature.
  connect(m_pNew, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
    TakeNewValues();
    if (m_pWalk->m_nType == kColOrigin && m_pAutoNext->isChecked()) PostSetNext();
    if (m_pWalk->m_nType == kColQuickFeature || m_pWalk->m_nType == kColValue) {
      m_pWalk->m_newValues.clear();
      ShowRow();
    }
  });
  connect(m_pValues, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
    if (m_pWalk->m_nFeature < 0) {
      FlashMessage(800, "No Feature selected");
      return;
    }
    TakeNewValues();
    // A combinable feature may take several values, so the first click must not approve the row.
    if (!m_pCombinable->isChecked() && m_pAutoNext->isChecked()) PostSetNext();
  });

  // The wrapped notes must not squeeze the buttons and groups.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setMinimumHeight(b->sizeHint().height());
  for (QGroupBox* g : findChildren<QGroupBox*>()) g->setMinimumHeight(g->sizeHint().height());

  // Placement: left of the view's frame, else below it, on the available screen.
  QWidget* frame = view.window();
  const QRect f = frame->frameGeometry();
  adjustSize();
  const QRect screen = frame->screen() ? frame->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  // With the view at x = 500 and a dialog 400 wide, x becomes 500 - 10 - 400 = 90, which fits a
  // screen starting at 0. At x = 300 the result is -110, so the place below is tried; if that is
  // too low as well, the dialog is not moved.
  if (f.left() - 10 - width() >= screen.left())
    move(f.left() - 10 - width(), f.top());
  else if (f.bottom() + 10 + height() < screen.bottom())
    move(f.left(), f.bottom() + 10);

  CWaitCursor wait;
  // Begin comes after the controls exist, as its outcome is shown in them: it decides whether the
  // two Set buttons are enabled and whether a first step is queued.
  const bool post = m_pWalk->Begin();
  if (QAbstractButton* b = m_pTargets->button(m_pWalk->m_nTarget)) b->setChecked(true);
  setNext->setEnabled(post);
  setPrev->setEnabled(post);
  UpdateCounters();
  // The step is queued, not called, so that the constructor finishes and ContinueTask can show the
  // dialog first.
  if (post) PostSetNext();
}

// The method is looked up by name at run time, so it must stay a slot or invokable, and a rename
// has to be repeated in this string. Queuing lets the current click handler return before the row
// changes, and Qt drops the call if the dialog is destroyed first.
void CCurrentTaskDlg::PostSetNext() { QMetaObject::invokeMethod(this, "OnSetNext", Qt::QueuedConnection); }

void CCurrentTaskDlg::UpdateCounters() {
  m_pDone->setText(QString::number(m_pWalk->m_nDone));
  m_pTodo->setText(QString::number(m_pWalk->m_nTodo));
}

// Copies the user's input into the walk, reading the lists that belong to the column's type. The
// Set handlers call it before they advance, because the walk sees only its own fields and not the
// controls.
void CCurrentTaskDlg::TakeNewValues() {
  if (m_bFilling) return;
  CLexTaskWalk& w = *m_pWalk;
  w.m_strNumber = BytesFromText(m_pNumber->text());
  if (w.m_nType == kColOrigin) {
    QListWidgetItem* item = m_pNew->currentItem();
    w.m_nNewOrigin = item ? item->data(Qt::UserRole).toInt() : -1;
  } else if (w.m_nType == kColClass || w.m_nType == kColCowordclass) {
    w.m_newClasses.clear();
    for (int r = 0; r < m_pClasses->count(); ++r)
      if (m_pClasses->item(r)->isSelected()) w.m_newClasses.push_back(r + kFirstUserClass);
  } else if (w.m_nType == kColQuickFeature || w.m_nType == kColValue) {
    QListWidgetItem* item = m_pNew->currentItem();
    // With no current item the feature chosen earlier stays in force.
    if (item) w.m_nFeature = item->data(Qt::UserRole).toInt();
    w.m_newValues.clear();
    // One flag is stored per row, so the position is the value number: the second of three
    // selected gives false, true, false.
    for (int r = 0; r < m_pValues->count(); ++r) w.m_newValues.push_back(m_pValues->item(r)->isSelected());
  }
}

void CCurrentTaskDlg::ShowRow() {
  CLexTaskWalk& w = *m_pWalk;
  const int32_t e = w.RowEntry(w.m_nRow);
  // An index outside the lexicon gives an empty text, so no entry is painted. paintEvent reads
  // this member, hence the update() that follows.
  m_strShownEntry = m_doc.IsEntryIndex(e) ? m_doc.GetEntry(e).m_strText : std::string();
  update();
  // While this is set, TakeNewValues returns at once, so half-filled lists cannot overwrite the
  // walk's new values. It must be cleared again on every way out.
  m_bFilling = true;
  const int type = w.m_nType;
  auto show = [](QWidget* widget, bool on) { widget->setVisible(on); };
  const bool number = type == kColAbsFreq || type == kColCoword;
  const bool classes = type == kColClass || type == kColCowordclass;
  const bool features = type == kColQuickFeature || type == kColValue;
  show(m_pNumber, number);
  show(m_pClasses, classes);
  show(m_pNew, type == kColOrigin || features);
  show(m_pValues, features);
  show(m_pCombinable, features);
  m_pWas->setVisible(!classes);
  m_pWas->setText(TextFromBytes(w.WasText()));
  if (type == kColAbsFreq) m_pNumber->setText(TextFromBytes(w.m_strNumber));
  if (type == kColOrigin) {
    m_pNew->clear();
    for (int32_t o = 0; o < m_doc.m_origins.GetCount(); ++o) {
      auto* item = new QListWidgetItem(TextFromBytes(m_doc.m_origins.GetAt(o).m_strText));
      // The origin's index travels with the item, and TakeNewValues reads it back from there.
      item->setData(Qt::UserRole, o);
      m_pNew->addItem(item);
      if (o == w.m_nNewOrigin) m_pNew->setCurrentItem(item);
    }
  }
  if (classes) {
    m_pClasses->clear();
    if (const CClassNameList* list = m_doc.GetClassList())
      for (int32_t c = kFirstUserClass; c < list->GetCount(); ++c) {
        m_pClasses->addItem(TextFromBytes(list->NameAt(c)));
        // Only a class column preselects the walk's classes; for a coword class the names are
        // listed with none chosen.
        const bool on = type == kColClass &&
                        std::find(w.m_newClasses.begin(), w.m_newClasses.end(), c) != w.m_newClasses.end();
        // Selection is handled by the list, so the item must already be in it when it is selected.
        m_pClasses->item(m_pClasses->count() - 1)->setSelected(on);
      }
  }
  if (features) {
    m_pNew->clear();
    m_pValues->clear();
    const CQuickFeatureSet* set = m_doc.GetQuickFeatureSet();
    if (set) {
      for (int32_t f : w.ColumnFeatures()) {
        auto* item = new QListWidgetItem(TextFromBytes(set->GetFeature(f).m_strName));
        // The rows hold only this column's features, so a row number need not equal the feature
        // number, which is stored instead.
        item->setData(Qt::UserRole, f);
        m_pNew->addItem(item);
        if (f == w.m_nFeature) m_pNew->setCurrentItem(item);
      }
      if (w.m_nFeature >= 0 && w.m_nFeature < set->GetFeatureCount()) {
        const CQuickFeature& f = set->GetFeature(w.m_nFeature);
        // The check box is disabled for the user and merely reflects the feature; the click
        // handler of the values reads it for Auto Next.
        m_pCombinable->setChecked(f.m_bCombinable);
        // The mode is set before any value is selected: in single selection, each newly selected
        // value would replace the last.
        m_pValues->setSelectionMode(f.m_bCombinable ? QAbstractItemView::MultiSelection
                                                    : QAbstractItemView::SingleSelection);
        for (int v = 0; v < f.GetValueCount(); ++v) {
          m_pValues->addItem(TextFromBytes(f.GetValue(v).m_strName));
          // The flags can be fewer than the values, or empty after another feature was picked; a
          // value without a flag counts as not selected.
          m_pValues->item(v)->setSelected(static_cast<size_t>(v) < w.m_newValues.size() &&
                                          w.m_newValues[static_cast<size_t>(v)]);
        }
      }
    }
  }
  m_bFilling = false;
  UpdateCounters();
  // The view's highlight follows the walk, but only for a row that lies within it.
  if (m_pView && w.m_nRow >= 0 && w.m_nRow < w.RowCount()) m_pView->HighlightCell(w.m_nRow, m_nColumn);
}

void CCurrentTaskDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(34);
  painter.setFont(font);
  painter.setPen(QColor(0, 196, 0));
  // drawText takes the baseline, so the font's ascent is added to put the top of the letters 10
  // pixels down, inside the 60 pixels that the grid keeps free.
  painter.drawText(QPoint(10, 10 + QFontMetrics(font).ascent()), TextFromBytes(m_strShownEntry));
}

// ShowRow runs only if the walk reports success; the counters are refreshed either way.
void CCurrentTaskDlg::OnSetNext() {
  TakeNewValues();
  if (m_pWalk->SetAndNext()) ShowRow();
  UpdateCounters();
}

void CCurrentTaskDlg::OnSetPrev() {
  TakeNewValues();
  if (m_pWalk->SetAndPrev()) ShowRow();
  UpdateCounters();
}

// Skipping does not read the controls, so a number or class selection not yet taken is left out of
// the walk.
void CCurrentTaskDlg::OnSkipNext() {
  if (m_pWalk->SkipNext()) ShowRow();
}

void CCurrentTaskDlg::OnSkipPrev() {
  if (m_pWalk->SkipPrev()) ShowRow();
}

void CCurrentTaskDlg::OnSetAllNexts() {
  // The question comes first, so that refusing leaves both the walk and the entries untouched.
  if (PrMessageBox("Confirm", MB_OKCANCEL, "%s", "Fill out all the rest like this? Are you sure?") != IDOK) return;
  TakeNewValues();
  m_pWalk->SetForAllNexts();
  ShowRow();
}

void CCurrentTaskDlg::OnSetAllNotDone() {
  if (m_pWalk->SetAllNotDone()) PostSetNext();
  UpdateCounters();
}

void CCurrentTaskDlg::OnTarget(int32_t target) {
  const bool post = m_pWalk->SetTarget(target);
  // Before the walk stands on a row there is nothing to display.
  if (m_pWalk->m_nRow >= 0) ShowRow();
  if (post) PostSetNext();
  UpdateCounters();
}

// Closing also deletes the dialog, so nothing of it may be used afterwards.
void CCurrentTaskDlg::OnStop() { close(); }

// ------------------------------------------------------- the view's commands

CCurrentTaskDlg* TaskDialogOf(CLexiconView& view) { return view.findChild<CCurrentTaskDlg*>(); }

// Old filters are cleared first, so that columns the task does not mention stay unfiltered. The
// filter change is announced once, after all the boxes are set. The returned column comes straight
// from the text, and the caller has to check it.
int32_t RestoreTaskFilters(CLexiconView& view, const std::string& text) {
  view.ClearAllFilters();
  const TaskFilterSpec spec = ParseTaskFilterText(text);
  // Filters for columns that the view does not have are passed over.
  for (const TaskFilterItem& item : spec.m_items)
    if (view.ColumnModel().IsColumnIndex(item.m_nColumn)) view.SetFilterBoxText(item.m_nColumn, item.m_strFilter);
  view.OnFilterChange(-1);
  view.setFocus(Qt::OtherFocusReason);
  view.UpdateHeaderTips();
  return spec.m_nTaskColumn;
}

void EditTasks(CLexiconView& view) {
  // A column must be highlighted as a whole: a highlighted cell, which has a row too, is refused.
  if (view.m_nHighlightColumn < 0 || view.m_nHighlightRow >= 0) {
    FlashMessage(1000, "No Column selected");
    return;
  }
  CLexiconDoc& doc = view.LexiconDoc();
  COngoingWorkDlg dialog(&view);
  // The dialog gets copies of the column model and of the document, so Cancel needs no undoing.
  dialog.m_columnModel.Copy(view.ColumnModel());
  dialog.m_nColumn = view.m_nHighlightColumn;
  dialog.m_lexDocCopy.CopyFrom(doc);
  if (dialog.DoModal() != QDialog::Accepted) return;
  // Only the tasks and the entries' task states change here.
  doc.m_tasks = dialog.m_lexDocCopy.m_tasks;
  // Entries are matched by index, and the smaller count keeps the loop within both documents.
  const int32_t n = std::min(doc.GetEntryCount(), dialog.m_lexDocCopy.GetEntryCount());
  for (int32_t e = 0; e < n; ++e) doc.GetEntry(e).m_taskStates.Copy(dialog.m_lexDocCopy.GetEntry(e).m_taskStates);
  doc.SetModifiedFlag(true);
  view.RedrawList();
}

void ContinueTask(CLexiconView& view) {
  // A view has one task window at a time: the older one is closed, and choosing a new task goes
  // on.
  if (CCurrentTaskDlg* older = TaskDialogOf(view)) {
    FlashMessage(1000, "A Task is still busy");
    older->close();
  }
  CLexiconDoc& doc = view.LexiconDoc();
  CChooseTaskToResumeDlg choose(doc.m_tasks, &view);
  if (choose.DoModal() != QDialog::Accepted || !doc.m_tasks.IsIndex(choose.m_nChosenTask)) return;
  const int32_t task = choose.m_nChosenTask;
  int32_t column = -1;
  {
    // The braces end the wait cursor before a message or the dialog appears.
    CWaitCursor wait;
    view.ApplyVisRepSet(doc.m_tasks.GetAt(task).m_visibleColumns);
    column = RestoreTaskFilters(view, doc.m_tasks.GetAt(task).m_strFilter);
  }
  // On this way out, the columns and filters already restored stay as they are in the view.
  if (!view.ColumnModel().IsColumnIndex(column)) {
    FlashMessage(1500, "The task names no column of this view");
    return;
  }
  // Done before the dialog is made, because its constructor already begins the walk on this
  // document.
  if (!doc.m_bCoupled)
    if (CAtnDoc* grammar = doc.GetPairedGrammarDoc()) grammar->CoupleWithLexicon(doc);
  auto* dialog = new CCurrentTaskDlg(view, task, column);
  dialog->show();
}
