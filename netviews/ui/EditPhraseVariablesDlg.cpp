/*
 * Edits a phrase's variables in a model held by the dialog, so nothing outside it changes until
 * the caller reads Model(). The list shows the inherent quick-feature rows first and the phrase's
 * own variables after them. Selecting a row loads its type and value into the controls, and OnAdd
 * and OnDelete pass the controls' state to the model and refill the list when it agrees. One value
 * place serves the five types by switching between a combo box and a text field, with m_nValueType
 * recording what it is set up for. m_bFilling keeps changes made by the code from being taken for
 * the user's.
 */
#include "netviews/ui/EditPhraseVariablesDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include "engine/AtnDat.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"

namespace {
// Hands the widget back with its own type, so that it can be created, named and stored in one
// expression.
template <class W>
W* Named(W* w, int id) {
  w->setObjectName(QString::number(id));
  return w;
}
}  // namespace

CEditPhraseVariablesDlg::CEditPhraseVariablesDlg(const CAtnDat* grammar, int32_t phrase, const std::string& phraseName,
                                                 const CVariableSet& variables, QWidget* parent)
    : CQtDialog(parent), m_model(grammar, phrase, variables), m_strPhrase(phraseName) {
  setObjectName(QStringLiteral("171"));
  setWindowTitle(QStringLiteral("Edit Phrase Variables"));
  auto* grid = new QGridLayout(this);
  auto* phraseEdit = Named(new QLineEdit(TextFromBytes(phraseName)), 1003);
  phraseEdit->setReadOnly(true);
  grid->addWidget(new QLabel(QStringLiteral("Phrase:")), 0, 0);
  grid->addWidget(phraseEdit, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("its Variables:")), 1, 0);
  m_pList = Named(new QListWidget, 1009);
  grid->addWidget(m_pList, 2, 0, 5, 1);
  grid->addWidget(new QLabel(QStringLiteral("Name")), 1, 2);
  m_pName = Named(new QLineEdit, 1018);
  m_pName->setMaxLength(256);
  grid->addWidget(m_pName, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Type")), 3, 2);
  m_pType = Named(new QComboBox, 1014);
  // The items stand in the order of the type codes 0 to 4, so the box's current index is used
  // directly as a variable type in OnTypeChanged and OnAdd.
  for (int t = 0; t < 5; ++t) m_pType->addItem(QString::fromLatin1(CAtnDat::GetVariableTypeName(t)));
  m_pType->setCurrentIndex(-1);
  grid->addWidget(m_pType, 4, 2);
  m_pValueLabel = Named(new QLabel(QStringLiteral("Initial Value")), 1132);
  grid->addWidget(m_pValueLabel, 5, 2);
  m_pValueStack = new QStackedWidget;
  m_pValueCombo = Named(new QComboBox, 1015);
  m_pValueEdit = Named(new QLineEdit, 197);
  m_pValueEdit->setMaxLength(256);
  m_pValueStack->addWidget(m_pValueCombo);
  m_pValueStack->addWidget(m_pValueEdit);
  m_pValueStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The height is fixed to the combo box's, so the layout does not jump when the text field takes
  // its place.
  m_pValueStack->setFixedHeight(m_pValueCombo->sizeHint().height());
  grid->addWidget(m_pValueStack, 6, 2);
  auto* del = Named(new QPushButton(QStringLiteral("<  Delete")), 1119);
  auto* add = Named(new QPushButton(QStringLiteral("Add")), 1114);
  grid->addWidget(del, 2, 1);
  grid->addWidget(add, 7, 2);
  auto* remarks = new QLabel(QStringLiteral(
      "Remark 1: A Phrase has one inherent (always present) variable for each Quick Feature known in the Phrase, with "
      "the same name as this feature.\nRemark2: Variables must be of the same type to be compared or assigned. You can "
      "create addtional variables of a quick feature type by defining them in the Quick Feature set of the grammar as "
      "'known' in the Phrase.\nRemark 3: Editing the set of Quick Features, and deciding in which Phrases they are "
      "known,  can be started by right clicking in a grammar window background."));
  remarks->setWordWrap(true);
  grid->addWidget(remarks, 8, 0, 1, 3);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(buttons, 9, 0, 1, 3);
  connect(m_pList, &QListWidget::currentRowChanged, this, [this] {
    if (!m_bFilling) OnSelectVariable();
  });
  connect(m_pType, &QComboBox::currentIndexChanged, this, [this] {
    if (!m_bFilling) OnTypeChanged();
  });
  connect(add, &QPushButton::clicked, this, &CEditPhraseVariablesDlg::OnAdd);
  connect(del, &QPushButton::clicked, this, &CEditPhraseVariablesDlg::OnDelete);
  FillVariableList();
}

void CEditPhraseVariablesDlg::DoDataExchange(CDataExchange&) {}

// Leaves no row selected. The name, type and value controls keep what they hold, so after an
// addition they still show the variable just added.
void CEditPhraseVariablesDlg::FillVariableList() {
  m_bFilling = true;
  m_pList->clear();
  for (const std::string& row : m_model.Rows()) m_pList->addItem(TextFromBytes(row));
  m_pList->setCurrentRow(-1);
  m_bFilling = false;
}

// Sets up the value control for a type and empties it, so callers put in a value afterwards. An
// unchanged type returns at once and leaves the control's content alone. An invalid type is
// reported and leaves m_nValueType as it was.
void CEditPhraseVariablesDlg::SetValueType(int32_t type) {
  if (m_nValueType == type) return;
  // Only the value control changes: the type just chosen stays.
  if (type < 0 || type > 4) {
    FlashMessage(1000, "Type???");
    return;
  }
  if (type == VAR_BOOLEAN || type == VAR_QFEATURE) {
    m_pValueCombo->clear();
    if (type == VAR_BOOLEAN) {
      m_pValueCombo->addItems({QStringLiteral("false"), QStringLiteral("true")});
    } else {
      for (const std::string& name : m_model.FeatureNames()) m_pValueCombo->addItem(TextFromBytes(name));
    }
    // Qt selects the first item added to an empty box; this takes that back, so that no value
    // counts as chosen until the user picks one.
    m_pValueCombo->setCurrentIndex(-1);
    m_pValueStack->setCurrentWidget(m_pValueCombo);
    m_pValueLabel->setText(type == VAR_QFEATURE ? QStringLiteral("Which Feature") : QStringLiteral("Initial Value"));
  } else {
    m_pValueEdit->clear();
    m_pValueStack->setCurrentWidget(m_pValueEdit);
    m_pValueLabel->setText(QStringLiteral("Initial Value"));
  }
  m_nValueType = type;
}

void CEditPhraseVariablesDlg::OnSelectVariable() {
  const int row = m_pList->currentRow();
  if (row < 0) return;
  m_bFilling = true;
  // Inherent rows have no entry in the variable set: the type box shows a placeholder instead of a
  // type, and the value box lists the feature's values for viewing.
  if (row < m_model.InherentRows()) {
    SetValueType(VAR_BOOLEAN);
    m_pType->setCurrentIndex(-1);
    m_pType->setPlaceholderText(QStringLiteral("Inherent Quick Feature"));
    m_pValueCombo->clear();
    for (const std::string& v : m_model.FeatureValueNames(m_model.InherentFeature(row)))
      m_pValueCombo->addItem(TextFromBytes(v));
    // The combo box now holds feature values rather than false and true. Forgetting the type makes
    // the next SetValueType refill it, even for a boolean.
    m_nValueType = -1;
    m_bFilling = false;
    return;
  }
  const CVariable& v = m_model.Variables().GetVariable(m_model.VariableOfRow(row));
  // Must come before the value is written below, since a change of type clears the value control.
  SetValueType(v.m_nType);
  m_pName->setText(TextFromBytes(v.m_strName));
  m_pType->setCurrentIndex(v.m_nType);
  switch (v.m_nType) {
    case VAR_BOOLEAN:
    // The initial value is the item's position: for a boolean 0 is false and 1 is true, for a
    // quick feature it is the place in FeatureNames().
    case VAR_QFEATURE: m_pValueCombo->setCurrentIndex(v.m_nInitValue); break;
    case VAR_INTEGER: m_pValueEdit->setText(QString::number(v.m_nInitValue)); break;
    case VAR_STRING: m_pValueEdit->setText(TextFromBytes(v.m_strInitString)); break;
    case VAR_TIME: m_pValueEdit->setText(TextFromBytes(VarTimeText(v.m_nInitValue))); break;
    default: FlashMessage(1000, "Type???"); break;
  }
  m_bFilling = false;
}

// Runs for a type chosen by the user. The starting value is written after SetValueType, which
// empties the text field: choosing integer gives 0, time gives 12:00.
void CEditPhraseVariablesDlg::OnTypeChanged() {
  const int t = m_pType->currentIndex();
  if (t == m_nValueType) return;
  SetValueType(t);
  if (t == VAR_INTEGER) m_pValueEdit->setText(QStringLiteral("0"));
  if (t == VAR_TIME) m_pValueEdit->setText(QStringLiteral("12:00"));
  if (t == VAR_STRING) m_pValueEdit->clear();
}

// Reads both value controls, whichever is showing, and leaves it to the model to judge them by the
// type. With no type chosen the type passed is -1. If the model refuses, the list and the input
// stay for correction.
void CEditPhraseVariablesDlg::OnAdd() {
  const int32_t type = m_pType->currentIndex();
  const std::string name = BytesFromText(m_pName->text());
  const std::string text = BytesFromText(m_pValueEdit->text());
  if (m_model.Add(name, type, m_pValueCombo->currentIndex(), text)) FillVariableList();
}

// m_usedWhere knows the variables by their original index, so the row is first turned into a
// variable and then into its origin. A negative origin, or no callback set, gives an empty text,
// which stands for unused.
void CEditPhraseVariablesDlg::OnDelete() {
  const int row = m_pList->currentRow();
  const int32_t v = row < 0 ? -1 : m_model.VariableOfRow(row);
  const int32_t origin = m_model.OriginOf(v);
  const std::string where = origin >= 0 && m_usedWhere ? m_usedWhere(origin) : std::string();
  if (m_model.Delete(row, where)) FillVariableList();
}
