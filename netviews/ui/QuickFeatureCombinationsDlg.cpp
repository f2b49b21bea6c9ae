/*
 * Runs two modal dialogs over the values of one quick feature, one for its named combinations and
 * one for its default. The caller sets the public fields first, then DoModal fills the controls
 * through OnInitDialog and shows the dialog. A click in a value list rewrites the whole
 * combination being edited from the list's selection. Results stay in the dialogs' own members,
 * which the caller copies back after an accepted DoModal. m_bFilling mutes the selection handlers
 * while code, not the user, changes a list.
 */
#include "netviews/ui/QuickFeatureCombinationsDlg.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "netviews/AtnQuickFeatureEdit.h"
#include "netviews/ui/GramDialogParts.h"
#include "platform/qt/QtText.h"

using gramdlg::Button;
using gramdlg::Named;

namespace {

QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox;
  auto* ok = Button(1, "OK");
  ok->setDefault(true);
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(Button(2, "Cancel"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

QLineEdit* FeatureNameEdit() {
  auto* edit = Named(new QLineEdit, 1020);
  edit->setReadOnly(true);
  return edit;
}

// Rows are left unsorted, so row i stays the feature's value i, which is what Chosen relies on.
// MultiSelection lets one click toggle one row without clearing the others.
QListWidget* ValueList() {
  auto* list = Named(new QListWidget, 1100);
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  return list;
}

// Returns one flag per row in row order: three rows with the first and last selected give {true,
// false, true}. Since FillValues adds rows in value order, a flag's position is also the value's
// index in the feature.
std::vector<bool> Chosen(QListWidget* list) {
  std::vector<bool> chosen;
  for (int i = 0; i < list->count(); ++i) chosen.push_back(list->item(i)->isSelected());
  return chosen;
}

void FillValues(QListWidget* list, const CQuickFeature* feature) {
  list->clear();
  if (feature)
    for (int v = 0; v < feature->GetValueCount(); ++v) list->addItem(TextFromBytes(feature->GetValue(v).m_strName));
}

}  // namespace

// ---------------------------------------------------------------- named combinations

CQuickFeatureCombinationsDlg::CQuickFeatureCombinationsDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("168"));
  setWindowTitle(QStringLiteral("Editing Quick Feature Value Combinations"));
  setFont(QFont(QStringLiteral("Arial"), 8));
  auto* intro = new QLabel(QStringLiteral(
      "The possible values of a Quick Feature with combinable values are sometimes used in frequently occurring "
      "combinations. It is handy to give such combinations a name."));
  intro->setWordWrap(true);
  auto* featureRow = new QHBoxLayout;
  featureRow->addWidget(new QLabel(QStringLiteral("Quick Feature: ")));
  featureRow->addWidget(FeatureNameEdit());
  m_pNames = Named(new QListWidget, 1091);
  // Sorting puts added names in their alphabetical place, so a row number here says nothing about
  // the position in m_pCombinations; Selected matches by name instead.
  m_pNames->setSortingEnabled(true);
  auto* group = new QGroupBox(QStringLiteral("Add/Delete Combination"));
  auto* groupLayout = new QHBoxLayout(group);
  auto* nameEdit = Named(new QLineEdit, 1097);
  auto* add = Button(1098, "Add");
  auto* del = Button(1099, "Delete");
  groupLayout->addWidget(nameEdit);
  groupLayout->addWidget(add);
  groupLayout->addWidget(del);
  m_pValues = ValueList();

  auto* left = new QVBoxLayout;
  left->addLayout(featureRow);
  left->addWidget(new QLabel(QStringLiteral("Combination names:")));
  left->addWidget(m_pNames);
  left->addWidget(group);
  auto* right = new QVBoxLayout;
  auto* sel = new QLabel(QStringLiteral("The selected combination combines the following values:"));
  sel->setWordWrap(true);
  right->addWidget(sel);
  right->addWidget(m_pValues);
  right->addWidget(new QLabel(QStringLiteral("(Click to select/deselect)")));
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(columns);
  layout->addWidget(OkCancel(this));

  connect(add, &QPushButton::clicked, this, &CQuickFeatureCombinationsDlg::OnAdd);
  connect(del, &QPushButton::clicked, this, &CQuickFeatureCombinationsDlg::OnDelete);
  connect(m_pNames, &QListWidget::itemSelectionChanged, this, &CQuickFeatureCombinationsDlg::OnCombinationSelChange);
  connect(m_pValues, &QListWidget::itemSelectionChanged, this, &CQuickFeatureCombinationsDlg::OnValueSelChange);
  for (QWidget* w : {static_cast<QWidget*>(nameEdit), static_cast<QWidget*>(m_pNames), static_cast<QWidget*>(m_pValues)})
    w->installEventFilter(this);
}

int CQuickFeatureCombinationsDlg::DoModal() {
  OnInitDialog();
  return CQtDialog::DoModal();
}

void CQuickFeatureCombinationsDlg::DoDataExchange(CDataExchange& dx) { dx.Text(1097, m_strNewName); }

// Moves the permitted actions along with the focus: the name field opens Add, the names list opens
// Delete and the value list. The event still goes on to the base class.
bool CQuickFeatureCombinationsDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == m_pNames) OnCombinationListFocus();
    else if (watched == m_pValues) OnValueListFocus();
    else OnNameEditFocus();
  }
  return CQtDialog::eventFilter(watched, event);
}

void CQuickFeatureCombinationsDlg::OnInitDialog() {
  m_bFilling = true;
  if (auto* e = gramdlg::Find<QLineEdit>(this, 1020)) e->setText(m_pFeature ? TextFromBytes(m_pFeature->m_strName) : QString());
  FillValues(m_pValues, m_pFeature);
  m_pNames->clear();
  for (const CQuickFeatureValueCombination& c : m_pCombinations) m_pNames->addItem(TextFromBytes(c.m_strName));
  m_bFilling = false;
  gramdlg::Enable(this, 1098, false);
  gramdlg::Enable(this, 1099, false);
}

// Looks up the highlighted name in m_pCombinations, returning null when nothing is highlighted or
// no entry matches. The pointer goes into the vector, so it must not be kept across an add or
// delete, which can move or remove elements.
CQuickFeatureValueCombination* CQuickFeatureCombinationsDlg::Selected() {
  const QList<QListWidgetItem*> items = m_pNames->selectedItems();
  if (items.isEmpty()) return nullptr;
  const std::string name = BytesFromText(items.first()->text());
  for (CQuickFeatureValueCombination& c : m_pCombinations)
    if (c.m_strName == name) return &c;
  return nullptr;
}

// Shared last step of OnAdd and OnDelete: the user must focus the name field or the names list
// again to go on. Emptying both member and edit keeps them in step.
void CQuickFeatureCombinationsDlg::AfterListChange() {
  gramdlg::Enable(this, 1098, false);
  gramdlg::Enable(this, 1099, false);
  m_pValues->setEnabled(false);
  m_strNewName.clear();
  if (auto* e = gramdlg::Find<QLineEdit>(this, 1097)) e->clear();
}

void CQuickFeatureCombinationsDlg::OnAdd() {
  auto* e = gramdlg::Find<QLineEdit>(this, 1097);
  std::string name = e ? BytesFromText(e->text()) : std::string();
  // The limit counts bytes: of a 300-byte name the first 256 go on. Cutting before the add gives
  // the vector and the list row the same bytes, which Selected needs for its match.
  if (name.size() > 256) name.resize(256);
  if (!gramdlg::Passed(AddNamedCombination(m_pCombinations, name))) return;
  m_bFilling = true;
  m_pNames->addItem(TextFromBytes(name));
  m_bFilling = false;
  m_nCombinations = static_cast<int32_t>(m_pCombinations.size());
  AfterListChange();
}

void CQuickFeatureCombinationsDlg::OnDelete() {
  const CQuickFeatureValueCombination* c = Selected();
  if (!c) {
    FlashMessage(2000, "First select a Combination name!");
    return;
  }
  // The name is copied first because c points into the vector that the call shrinks.
  DeleteNamedCombination(m_pCombinations, std::string(c->m_strName));
  m_nCombinations = static_cast<int32_t>(m_pCombinations.size());
  m_bFilling = true;
  // Rows are rebuilt from the vector, and m_bFilling keeps the loss of the highlight from reaching
  // OnCombinationSelChange.
  m_pNames->clear();
  for (const CQuickFeatureValueCombination& x : m_pCombinations) m_pNames->addItem(TextFromBytes(x.m_strName));
  m_bFilling = false;
  AfterListChange();
}

// Highlights the rows whose value index occurs in c and clears the rest: with indices {0, 2} and
// three values, rows 0 and 2 end up selected. A text that maps to no value gives -1 and stays
// unselected. m_bFilling has to be on for the whole loop, as setSelected emits changes along the
// way and OnValueSelChange would overwrite the combination with a half-updated selection.
void CQuickFeatureCombinationsDlg::SelectValues(const CQuickFeatureValueCombination& c) {
  m_bFilling = true;
  for (int i = 0; i < m_pValues->count(); ++i) {
    const int32_t v = m_pFeature ? ValueIndexOfEntry(*m_pFeature, BytesFromText(m_pValues->item(i)->text())) : -1;
    m_pValues->item(i)->setSelected(v >= 0 && c.m_valueIndices.FindLast(v) >= 0);
  }
  m_bFilling = false;
}

void CQuickFeatureCombinationsDlg::OnCombinationSelChange() {
  if (m_bFilling) return;
  if (const CQuickFeatureValueCombination* c = Selected()) SelectValues(*c);
}

// Rewrites the selected combination in m_pCombinations straight away, from the whole selection
// rather than from the clicked row. With no name selected there is nothing to write to, so the
// user is told to pick one.
void CQuickFeatureCombinationsDlg::OnValueSelChange() {
  if (m_bFilling || !m_pFeature) return;
  CQuickFeatureValueCombination* c = Selected();
  if (!c) {
    FlashMessage(2000, "First select a Combination name!");
    return;
  }
  SetCombinationValues(*c, *m_pFeature, Chosen(m_pValues));
}

void CQuickFeatureCombinationsDlg::OnNameEditFocus() {
  gramdlg::Enable(this, 1098, true);
  gramdlg::Enable(this, 1099, false);
  m_pValues->setEnabled(false);
}

void CQuickFeatureCombinationsDlg::OnCombinationListFocus() {
  gramdlg::Enable(this, 1098, false);
  gramdlg::Enable(this, 1099, true);
  m_pValues->setEnabled(true);
}

void CQuickFeatureCombinationsDlg::OnValueListFocus() { gramdlg::Enable(this, 1098, false); }

// ---------------------------------------------------------------- default combination

#include "netviews/ui/QuickFeatureDefaultCombinationDlg.h"

CQuickFeatureDefaultCombinationDlg::CQuickFeatureDefaultCombinationDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("169"));
  setWindowTitle(QStringLiteral("Quick Feature Default Value Combination"));
  setFont(QFont(QStringLiteral("Arial"), 8));
  auto* featureRow = new QHBoxLayout;
  featureRow->addWidget(new QLabel(QStringLiteral("Quick Feature: ")));
  featureRow->addWidget(FeatureNameEdit());
  m_pValues = ValueList();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(featureRow);
  layout->addWidget(new QLabel(QStringLiteral("The default combines the following values:")));
  layout->addWidget(m_pValues);
  layout->addWidget(new QLabel(QStringLiteral("(Click to select/deselect)")));
  layout->addWidget(OkCancel(this));
  connect(m_pValues, &QListWidget::itemSelectionChanged, this, &CQuickFeatureDefaultCombinationDlg::OnValueSelChange);
}

int CQuickFeatureDefaultCombinationDlg::DoModal() {
  OnInitDialog();
  return CQtDialog::DoModal();
}

// Shows the default stored in the feature, not m_combination, so the caller has to start
// m_combination as a copy of that same default. If the user accepts without a click,
// OnValueSelChange never runs and the caller gets m_combination back as it was passed in.
void CQuickFeatureDefaultCombinationDlg::OnInitDialog() {
  m_bFilling = true;
  if (auto* e = gramdlg::Find<QLineEdit>(this, 1020)) e->setText(m_pFeature ? TextFromBytes(m_pFeature->m_strName) : QString());
  FillValues(m_pValues, m_pFeature);
  for (int i = 0; i < m_pValues->count() && m_pFeature; ++i) {
    const int32_t v = ValueIndexOfEntry(*m_pFeature, BytesFromText(m_pValues->item(i)->text()));
    m_pValues->item(i)->setSelected(v >= 0 && m_pFeature->m_defaultCombination.m_valueIndices.FindLast(v) >= 0);
  }
  m_bFilling = false;
}

void CQuickFeatureDefaultCombinationDlg::OnValueSelChange() {
  if (m_bFilling || !m_pFeature) return;
  SetCombinationValues(m_combination, *m_pFeature, Chosen(m_pValues));
}
