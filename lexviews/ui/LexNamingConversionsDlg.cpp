/*
 * Edits the renaming rules of a recipe in the copy held by m_edit, which the caller supplies and
 * collects. OnAdd and OnDelete change that copy at once and then refill the list from it. The list
 * sorts by text, so each row carries the index of its rule, and that index is what Delete
 * receives.
 */
#include "lexviews/ui/LexNamingConversionsDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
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
  widget->setObjectName(QString::number(id));
  return widget;
}

constexpr int kFrom = 1003, kTo = 1004, kToList = 1014, kAdd = 1114, kList = 1091, kDelete = 1119;
// Applied in OnAdd after the text has been converted to bytes; the line edits themselves accept
// longer input.
constexpr int kMaxNameChars = 255;
constexpr int kRuleRole = Qt::UserRole;

QLabel* Text(const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text));
  label->setWordWrap(true);
  return label;
}

}  // namespace

CLexNamingConversionsDlg::CLexNamingConversionsDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("180"));
  setWindowTitle(QStringLiteral("Lexicon Import Naming Conversions"));
  setFont(QFont(QStringLiteral("Arial"), 8));

  auto* remark = new QGroupBox(QStringLiteral("Remark"));
  auto* remarkLayout = new QVBoxLayout(remark);
  remarkLayout->addWidget(Text("Example: the text file you import may name a class ADJEC, where the language model "
                               "calls it Adj. At this place you can list all such conversions."));
  remarkLayout->addWidget(Text("All Notation, except the entry itself, can be converted."));
  remarkLayout->addWidget(Text("YOU CAN LEAVE THE CONVERSIONS EMPTY, IF YOU DON'T NEED THEM"));

  auto* from = Named(new QLineEdit, kFrom);
  auto* to = Named(new QLineEdit, kTo);
  auto* toList = Named(new QComboBox, kToList);
  toList->setEnabled(false);
  auto* add = Named(new QPushButton(QStringLiteral("Add")), kAdd);
  add->setAutoDefault(false);
  connect(add, &QPushButton::clicked, this, &CLexNamingConversionsDlg::OnAdd);
  auto* rule = new QGridLayout;
  rule->addWidget(Text("From:"), 0, 0);
  rule->addWidget(from, 0, 1);
  rule->addWidget(Text("To:"), 1, 0);
  rule->addWidget(to, 1, 1);
  rule->addWidget(toList, 1, 2);
  rule->addWidget(add, 0, 3, 2, 1);

  m_pList = Named(new QListWidget, kList);
  // Sorting separates row numbers from rule indexes, which is why FillList stores the index in
  // each item.
  m_pList->setSortingEnabled(true);
  auto* del = Named(new QPushButton(QStringLiteral("Delete")), kDelete);
  del->setAutoDefault(false);
  connect(del, &QPushButton::clicked, this, &CLexNamingConversionsDlg::OnDelete);
  auto* delRow = new QHBoxLayout;
  delRow->addWidget(del);
  delRow->addWidget(Text("Delete selected conversion rule"), 1);

  auto* ok = Named(new QPushButton(QStringLiteral("OK")), 1);
  auto* cancel = Named(new QPushButton(QStringLiteral("Cancel")), 2);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CLexNamingConversionsDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CLexNamingConversionsDlg::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Text("Caution: Case sensitive!"), 1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* top = new QVBoxLayout(this);
  top->addWidget(remark);
  top->addLayout(rule);
  top->addWidget(Text("Conversions:  (more than one may map to the same)"));
  top->addWidget(m_pList, 1);
  top->addLayout(delRow);
  top->addLayout(buttons);
}

// The whole list is rebuilt after a change because indexes stored in the old rows may no longer
// fit: once rule 1 of four is gone, the former rule 2 is rule 1.
void CLexNamingConversionsDlg::FillList() {
  m_pList->clear();
  for (int32_t i = 0; i < m_edit.m_conversions.GetCount(); ++i) {
    auto* item = new QListWidgetItem(TextFromBytes(m_edit.RowText(i)));
    // A rule added first may be sorted to the bottom, yet its item still gives index 0.
    item->setData(kRuleRole, i);
    m_pList->addItem(item);
  }
}

// There is nothing to do when storing, as the buttons have already changed m_edit. Text left in
// From and To without pressing Add is not taken over by OK.
void CLexNamingConversionsDlg::DoDataExchange(CDataExchange& dx) {
  if (!dx.IsStoring()) FillList();
}

void CLexNamingConversionsDlg::OnAdd() {
  auto read = [this](int id) {
    std::string text = BytesFromText(findChild<QLineEdit*>(QString::number(id))->text());
    CutText(text, kMaxNameChars);
    return text;
  };
  // The list is refilled only if Add reports success; both boxes keep their text either way.
  if (m_edit.Add(read(kFrom), read(kTo))) FillList();
}

void CLexNamingConversionsDlg::OnDelete() {
  QListWidgetItem* item = m_pList->currentItem();
  // An item can be current without being selected, so both are tested; otherwise Delete gets -1,
  // which is no rule index.
  const int32_t rule = item && item->isSelected() ? item->data(kRuleRole).toInt() : -1;
  if (m_edit.Delete(rule)) FillList();
}
