/*
 * Builds the form in which a language's switches and character sets are edited, and moves the
 * values between the form, the dialog's own copies and the caller's object. Each input widget
 * carries its numeric control id as object name, and two id tables tie every copy to its widget.
 * RunLanguagePropertiesDialog joins the steps: SetValues fills the copies, DoModal runs the form,
 * and GetValues is read only after acceptance, so a cancelled dialog leaves the caller's values
 * untouched.
 */
#include "shell/ui/LanguagePropertiesDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A template, so the caller gets its widget back with its own type and can go on from there, as
// the OK button does with setDefault. The name is the decimal id: 1225 becomes "1225".
template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// Controls of the exchange, in the order of LanguageProperties.
constexpr int kSwitchIds[LanguageProperties::kSwitchCount] = {1225, 1229, 1220, 1222, 1223, 1228, 1233};
// The position carries the meaning: entry i is the edit field of CharSet(i), so 1226 shows set 0
// and 1127 set 1, whatever their place on the form. A table shorter than its count would be filled
// up with id 0.
constexpr int kCharSetIds[LanguageProperties::kCharSetCount] = {1226, 1127, 1275, 1227, 1231, 1232, 1230};

}  // namespace

// Widgets are made without a parent; once their layout is installed on a group box or on the
// dialog, Qt makes them children and deletes them with it.
CLanguagePropertiesDlg::CLanguagePropertiesDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("184"));
  setWindowTitle(QStringLiteral("Language Properties"));
  setFont(QFont(QStringLiteral("Arial"), 8));

  auto check = [](int id, const char* text) { return Named(new QCheckBox(QString::fromLatin1(text)), id); };
  auto edit = [](int id) { return Named(new QLineEdit, id); };

  auto* sentences = new QGroupBox(QStringLiteral("Sentences"));
  auto* s = new QGridLayout(sentences);
  s->addWidget(check(1225, "Quoting entire sentences is allowed"), 0, 0, 1, 2);
  s->addWidget(check(1220, "Capital required"), 1, 0, 1, 2);
  s->addWidget(check(1222, "Special characters that surely indicate begin:"), 2, 0);
  s->addWidget(edit(1127), 2, 1);
  s->addWidget(check(1223, "Special characters that surely indicate end (*):"), 3, 0);
  s->addWidget(edit(1275), 3, 1);

  auto* words = new QGroupBox(QStringLiteral("Wordforms"));
  auto* w = new QGridLayout(words);
  w->addWidget(check(1229, "Written right to left"), 0, 0, 1, 2);
  w->addWidget(check(1233, "Words exist"), 1, 0, 1, 2);
  w->addWidget(check(1228, "Space characters that function as wordform separators:"), 2, 0, 1, 2);
  w->addWidget(new QLabel(QStringLiteral("Characters to ignore as part of wordforms:")), 3, 0);
  w->addWidget(edit(1226), 3, 1);
  w->addWidget(new QLabel(QStringLiteral("Characters that are words in their own right:")), 4, 0);
  w->addWidget(edit(1227), 4, 1);
  w->addWidget(new QLabel(QStringLiteral("Left collating characters:")), 5, 0);
  w->addWidget(edit(1231), 5, 1);
  w->addWidget(new QLabel(QStringLiteral("Right collating characters:")), 6, 0);
  w->addWidget(edit(1232), 6, 1);
  w->addWidget(new QLabel(QStringLiteral("Vanishing characters:")), 7, 0);
  w->addWidget(edit(1230), 7, 1);

  // The allowed characters: kept by no language, so shown greyed.
  auto* allowed = new QGroupBox(QStringLiteral("Allowed characters"));
  // Greys the children added below as well. None of their ids is in the exchange tables, so they
  // neither receive nor deliver a value.
  allowed->setEnabled(false);
  auto* a = new QGridLayout(allowed);
  a->addWidget(Named(new QRadioButton(QStringLiteral("All")), 1271), 0, 0);
  a->addWidget(Named(new QRadioButton(QStringLiteral("Listed")), 1125), 0, 1);
  a->addWidget(Named(new QRadioButton(QStringLiteral("Ranges")), 1124), 0, 2);
  a->addWidget(Named(new QRadioButton(QStringLiteral("Listed and ranges")), 1272), 0, 3);
  a->addWidget(Named(new QLineEdit, 1003), 1, 0, 1, 4);
  auto* ranges = Named(new QListWidget, 1091);
  ranges->setMaximumHeight(48);
  a->addWidget(ranges, 2, 0, 2, 2);
  a->addWidget(Named(new QLineEdit, 1018), 2, 2, 1, 2);
  a->addWidget(Named(new QPushButton(QStringLiteral("Add")), 1273), 3, 2);
  a->addWidget(Named(new QPushButton(QStringLiteral("Delete")), 1274), 3, 3);
  a->addWidget(Named(new QCheckBox, 1221), 4, 0);
  a->addWidget(Named(new QCheckBox, 1224), 4, 1);

  auto* buttons = new QDialogButtonBox(Qt::Vertical);
  Named(buttons->addButton(QDialogButtonBox::Ok), 1)->setDefault(true);
  Named(buttons->addButton(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &CLanguagePropertiesDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CLanguagePropertiesDlg::reject);

  auto* left = new QVBoxLayout;
  left->addWidget(sentences);
  left->addWidget(words);
  left->addWidget(allowed);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addWidget(buttons, 0, Qt::AlignTop);
}

// Pairs each id with the copy of the same index; the loops use the counts that also size the
// tables and the copies.
void CLanguagePropertiesDlg::DoDataExchange(CDataExchange& dx) {
  for (int i = 0; i < LanguageProperties::kSwitchCount; ++i) dx.Check(kSwitchIds[i], m_bSwitch[i]);
  for (int i = 0; i < LanguageProperties::kCharSetCount; ++i) dx.Text(kCharSetIds[i], m_strCharSet[i]);
}

// Must run before DoModal, which works on these copies. Switches are brought to 0 or 1: a stored 5
// becomes 1.
void CLanguagePropertiesDlg::SetValues(const LanguageProperties& values) {
  for (int i = 0; i < LanguageProperties::kSwitchCount; ++i) m_bSwitch[i] = values.Switch(i) ? 1 : 0;
  for (int i = 0; i < LanguageProperties::kCharSetCount; ++i) m_strCharSet[i] = values.CharSet(i);
}

// Starts from a default LanguageProperties and fills in just the switches and character sets; the
// caller then assigns the whole object.
LanguageProperties CLanguagePropertiesDlg::GetValues() const {
  LanguageProperties values;
  for (int i = 0; i < LanguageProperties::kSwitchCount; ++i) values.Switch(i) = m_bSwitch[i] ? 1 : 0;
  for (int i = 0; i < LanguageProperties::kCharSetCount; ++i) values.CharSet(i) = m_strCharSet[i];
  return values;
}

// On anything but Accepted it returns before the assignment, so `values` changes completely or not
// at all.
bool RunLanguagePropertiesDialog(QWidget* parent, LanguageProperties& values) {
  CLanguagePropertiesDlg dlg(parent);
  dlg.SetValues(values);
  if (dlg.DoModal() != QDialog::Accepted) return false;
  values = dlg.GetValues();
  return true;
}
