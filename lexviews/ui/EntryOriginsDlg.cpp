/*
 * Shows and edits a lexicon's origins through m_edit, a working copy that holds the list, the
 * chosen index and the typed text. Run loads the copy, calls OnInitDialog, and stores the copy
 * back after OK. The button handlers read the field, let m_edit decide, and then bring the list
 * widget into line with it. List row and origin index are the same number, so the list must stay
 * unsorted. Signals are blocked where moving the current row would otherwise overwrite the field.
 */
#include "lexviews/ui/EntryOriginsDlg.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "util/Messages.h"
#include "platform/qt/QtText.h"

namespace {

template <class W>
W* Named(W* widget, int id) {
  // The number as object name lets OnInitDialog find the buttons again with findChild.
  widget->setObjectName(QString::number(id));
  return widget;
}

constexpr int kList = 1091, kOrigin = 1003, kAdd = 1114, kModify = 1013, kDelete = 1119, kRecount = 1123;
constexpr int kMaxOriginChars = 255;

}  // namespace

CEntryOriginsDlg::CEntryOriginsDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("172"));
  setWindowTitle(QStringLiteral("The origins of entries in the lexicon"));
  setFont(QFont(QStringLiteral("Arial"), 8));

  auto* header = new QLabel(QStringLiteral("Entries   First Tap            Last Tap               Origin"));
  m_pList = Named(new QListWidget, kList);
  // The rows line up in columns of blanks.
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  m_pList->setFont(fixed);
  header->setFont(fixed);
  m_pList->setMinimumSize(560, 200);
  connect(m_pList, &QListWidget::currentRowChanged, this, [this](int row) {
    // Clearing the list reports row -1, which is no choice of the user.
    if (row >= 0) OnSelectRow(row);
  });
  connect(m_pList, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { OnDoubleClickRow(m_pList->row(item)); });

  m_pOrigin = Named(new QLineEdit, kOrigin);
  auto* originRow = new QHBoxLayout;
  originRow->addWidget(new QLabel(QStringLiteral("Origin:")));
  originRow->addWidget(m_pOrigin, 1);

  auto button = [this](int id, const char* text, void (CEntryOriginsDlg::*handler)()) {
    auto* b = Named(new QPushButton(QString::fromLatin1(text)), id);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(button(kAdd, "Add ", &CEntryOriginsDlg::OnAdd));
  buttons->addWidget(button(kModify, "Modify", &CEntryOriginsDlg::OnModify));
  buttons->addWidget(button(kDelete, "Delete", &CEntryOriginsDlg::OnDelete));
  buttons->addWidget(button(kRecount, "Recount", &CEntryOriginsDlg::OnRecount));
  buttons->addStretch(1);
  QPushButton* ok = button(1, "OK", &CEntryOriginsDlg::accept);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(button(2, "Cancel", &CEntryOriginsDlg::reject));

  auto* top = new QVBoxLayout(this);
  top->addWidget(header);
  top->addWidget(m_pList, 1);
  top->addLayout(originRow);
  top->addLayout(buttons);
}

void CEntryOriginsDlg::FillList() {
  // Without the blocker, setCurrentRow below would run OnSelectRow, which replaces the text in the
  // origin field.
  const QSignalBlocker block(m_pList);
  m_pList->clear();
  for (int32_t i = 0; i < m_edit.GetCount(); ++i) m_pList->addItem(TextFromBytes(m_edit.RowText(i)));
  if (m_edit.m_origins.IsIndex(m_edit.m_nChosen)) m_pList->setCurrentRow(m_edit.m_nChosen);
}

void CEntryOriginsDlg::DoDataExchange(CDataExchange& dx) {
  FillList();
  dx.Text(kOrigin, m_edit.m_strOrigin);
}

void CEntryOriginsDlg::OnInitDialog() {
  // Must come first: it writes m_strOrigin into the field, and the proposal below then replaces
  // it.
  UpdateData(false);
  if (m_edit.m_bChooseMode) {
    setWindowTitle(QStringLiteral("Choose an existing or new origin."));
    if (!m_edit.m_strProposed.empty()) {
      m_edit.m_strOrigin = m_edit.m_strProposed;
      m_pOrigin->setText(TextFromBytes(m_edit.m_strOrigin));
      m_pOrigin->setFocus();
    }
  }
  // The flag covers the buttons that change the list; Recount, OK and Cancel stay enabled.
  for (int id : {kDelete, kModify, kAdd})
    if (auto* b = findChild<QPushButton*>(QString::number(id))) b->setEnabled(!m_edit.m_bNoEditing);
}

void CEntryOriginsDlg::OnSelectRow(int row) {
  m_edit.Choose(row);
  if (m_edit.m_origins.IsIndex(row)) m_pOrigin->setText(TextFromBytes(m_edit.m_strOrigin));
}

void CEntryOriginsDlg::OnDoubleClickRow(int row) {
  {
    // The signal is blocked so that OnSelectRow runs once, by the explicit call below. That call
    // is needed anyway, because a row that is already current sends no signal.
    const QSignalBlocker block(m_pList);
    m_pList->setCurrentRow(row);
  }
  OnSelectRow(row);
  if (m_edit.m_origins.IsIndex(m_edit.m_nChosen)) accept();
}

void CEntryOriginsDlg::OnAdd() {
  std::string text = BytesFromText(m_pOrigin->text());
  // Cut before the model sees the text, so that what is stored and what the new row shows agree.
  CutText(text, kMaxOriginChars);
  const int32_t row = m_edit.Add(text);
  // A refused origin leaves the typed text in the field for correction.
  if (row < 0) return;
  m_pList->addItem(TextFromBytes(m_edit.RowText(row)));
  // This runs OnSelectRow, which writes the new origin into the field; the field is therefore
  // cleared after this line and not before.
  m_pList->setCurrentRow(row);
  m_edit.m_nChosen = row;
  m_edit.m_strOrigin.clear();
  m_pOrigin->clear();
  m_pOrigin->setFocus();
}

void CEntryOriginsDlg::OnModify() {
  std::string text = BytesFromText(m_pOrigin->text());
  CutText(text, kMaxOriginChars);
  if (m_edit.Modify(text)) FillList();
  // The typed text decides here, not the result of Modify: a refused name is cleared as well.
  if (!text.empty()) {
    m_edit.m_strOrigin.clear();
    m_pOrigin->clear();
  }
  m_pOrigin->setFocus();
}

void CEntryOriginsDlg::OnDelete() {
  // Without a current row this passes -1, and the model's answer decides whether anything happens.
  if (!m_edit.Delete(m_pList->currentRow())) return;
  m_pOrigin->clear();
  UpdateData(false);
}

void CEntryOriginsDlg::OnRecount() {
  m_edit.Recount();
  // Read before FillList, which empties the list and selects the chosen origin instead. The row is
  // then put back with signals blocked, so the field keeps its text.
  const int row = m_pList->currentRow();
  FillList();
  const QSignalBlocker block(m_pList);
  m_pList->setCurrentRow(row);
}

void CEntryOriginsDlg::accept() {
  if (!m_edit.Accept(m_pList->currentRow())) return;
  CQtDialog::accept();
}

bool CEntryOriginsDialogRunner::Run(EntryOriginsDialogData& data) {
  CEntryOriginsDlg dlg(m_pParent);
  dlg.m_edit.Load(data);
  // Needs the loaded copy, because the caption, the proposal and the enabled buttons depend on its
  // flags.
  dlg.OnInitDialog();
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.m_edit.Store(data);
  return true;
}
