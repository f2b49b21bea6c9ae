/*
 * Builds and runs the dialog that asks how an import should treat an unknown feature value.
 * Widgets carry their numeric control id as object name, which lets later code find them without a
 * member. User actions go to m_answer, which decides what is possible, and the handlers then bring
 * the controls in line with its state. OnInitDialog must fill the feature list before it applies a
 * stored answer, and OK closes the dialog only when m_answer accepts the input.
 */
#include "lexviews/ui/UnknownFeatureValueDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "util/Messages.h"
#include "platform/qt/QtText.h"

namespace {

// Returns the widget it was given, so that creating, naming and storing it fit in one expression.
template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

constexpr int kValue = 1003, kLine = 1018, kFeature = 1014, kAddFeature = 1216, kValues = 1091;
constexpr int kCombinable = 1151, kTranslation = 1128, kSpare = 1127, kRetry = 1217;
// The position is the answer number: the third button, 1125, reports answer 2 to OnAnswer.
// Reordering the ids would change what the buttons mean.
constexpr int kAnswerIds[4] = {1212, 1213, 1125, 1124};
constexpr int kMaxNameChars = 255;
// The same role under which QComboBox::addItem stores its user data, so itemData and findData get
// back the feature number given there.
constexpr int kFeatureRole = Qt::UserRole;

QLabel* Text(const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text));
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Only builds the controls; their contents come in OnInitDialog. The answer object works on the
// same record as the dialog.
CUnknownFeatureValueDlg::CUnknownFeatureValueDlg(UnknownFeatureValueDialogData& data, QWidget* parent)
    : CQtDialog(parent), m_data(data), m_answer(data) {
  setObjectName(QStringLiteral("182"));
  setWindowTitle(QStringLiteral("As yet Unknown Feature Value found"));
  setFont(QFont(QStringLiteral("Arial"), 8));

  // The value is shown, not edited: the import looks it up as it stands.
  auto* value = Named(new QLineEdit, kValue);
  value->setReadOnly(true);
  auto* line = Named(new QLineEdit, kLine);
  line->setReadOnly(true);
  auto* suspendTop = Named(new QPushButton(QStringLiteral("Suspend Import")), 1218);
  suspendTop->setEnabled(false);
  auto* head = new QGridLayout;
  head->addWidget(Text("FOUND Value: "), 0, 0);
  head->addWidget(value, 0, 1);
  head->addWidget(suspendTop, 0, 2);
  head->addWidget(Text("This Value occurred in the import line:"), 1, 0);
  head->addWidget(line, 1, 1, 1, 2);

  auto* group = new QGroupBox;
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(
      Text("You can add the FOUND Feature Value to the set of known values or ignore it now and in the future."));
  const char* const answers[4] = {
      "Ignore just this occurrence.", "Ignore this Value now and further on while importing.",
      "Learn this as a BINARY Feature/Value (no sister values and can only be ON or OFF).",
      "Learn this as one of several (at least 2) sister Values of a certain Feature."};
  const char* const examples[4] = {
      nullptr, nullptr, "(Example: 'Propernoun')",
      "(Example: 'Intransitive', 'Transitive', 'Bitransitive' are sister values of a feature 'Valency')"};
  // The lambda captures the answer number by value, so each button keeps its own. The clicked
  // signal is not sent when code checks a button, so showing a stored answer does not choose it a
  // second time.
  for (int a = 0; a < 4; ++a) {
    auto* b = Named(new QRadioButton(QString::fromLatin1(answers[a])), kAnswerIds[a]);
    connect(b, &QRadioButton::clicked, this, [this, a] { OnAnswer(a); });
    groupLayout->addWidget(b);
    if (examples[a]) groupLayout->addWidget(Text(examples[a]));
  }

  m_pFeatures = Named(new QComboBox, kFeature);
  // Editable so that the name of a new feature can be typed.
  m_pFeatures->setEditable(true);
  // Without this, pressing Enter would add the typed text as an item that has no feature number.
  // New items come from OnAddFeature instead.
  m_pFeatures->setInsertPolicy(QComboBox::NoInsert);
  // Sent for the user's choices but not for setCurrentIndex, so OnChooseFeature can correct the
  // index without calling itself.
  connect(m_pFeatures, &QComboBox::activated, this, &CUnknownFeatureValueDlg::OnChooseFeature);
  auto* add = Named(new QPushButton(QStringLiteral("Add a Feature")), kAddFeature);
  // A push button in a dialog is auto-default unless told otherwise and would take the Enter key
  // from OK while it has the focus.
  add->setAutoDefault(false);
  connect(add, &QPushButton::clicked, this, &CUnknownFeatureValueDlg::OnAddFeature);
  m_pValues = Named(new QListWidget, kValues);
  // Sorting means that a row in this list is not the value's index in the feature.
  m_pValues->setSortingEnabled(true);
  m_pValues->setMaximumHeight(90);
  m_pCombinable = Named(new QCheckBox(QStringLiteral(
                            "If checked, Values can be COMBINED in the Lexicon within a Class. In other words, the "
                            "values don't exclude each other.")),
                        kCombinable);
  auto* sister = new QGridLayout;
  sister->addWidget(Text("Fill out or select the Feature that collects such Sister Values:"), 0, 0, 1, 3);
  sister->addWidget(Text("Feature:"), 1, 0);
  sister->addWidget(m_pFeatures, 1, 1);
  sister->addWidget(add, 1, 2);
  sister->addWidget(Text("Note 2: Only add a Feature if no existing feature can have the found value."), 2, 1, 1, 2);
  sister->addWidget(Text("its Already Known Values: (just for illustration)"), 3, 0);
  sister->addWidget(m_pValues, 3, 1, 1, 2);
  sister->addWidget(m_pCombinable, 4, 0, 1, 3);
  groupLayout->addLayout(sister);

  auto* translation = Named(new QLineEdit, kTranslation);
  translation->setEnabled(false);
  auto* spare = Named(new QLineEdit, kSpare);
  spare->setReadOnly(true);
  auto* translationRow = new QHBoxLayout;
  translationRow->addWidget(Text("(Optional: internal translation)"));
  translationRow->addWidget(translation, 1);
  translationRow->addWidget(spare);
  groupLayout->addLayout(translationRow);
  groupLayout->addWidget(Text("Note 1: The internal translation if you fill it out, will automatically be added to "
                              "the recipee."));
  groupLayout->addWidget(Text("Note 3: Newly added Features will automatically be set relevant to the wordclass in "
                              "which they are found here. Later on, other wordclasses can use them too (if set "
                              "relevant to them)."));

  auto button = [](int id, const char* text) {
    auto* b = Named(new QPushButton(QString::fromLatin1(text)), id);
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* stop = button(1012, "Stop Import");
  QPushButton* suspend = button(1013, "Suspend Import");
  stop->setEnabled(false);
  suspend->setEnabled(false);
  QPushButton* retry = button(kRetry, "Retry");
  connect(retry, &QPushButton::clicked, this, &CUnknownFeatureValueDlg::OnRetry);
  QPushButton* ok = button(1, "OK");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CUnknownFeatureValueDlg::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(stop);
  buttons->addWidget(suspend);
  buttons->addStretch(1);
  buttons->addWidget(retry);
  buttons->addWidget(ok);

  // Setting this layout on the dialog makes the widgets inside it the dialog's children, which
  // findChild relies on.
  auto* top = new QVBoxLayout(this);
  top->addLayout(head);
  top->addWidget(group);
  top->addLayout(buttons);
}

// Data goes one way, from the record to the controls. Choices reach m_answer through the handlers
// and accept, so there is nothing to store.
void CUnknownFeatureValueDlg::DoDataExchange(CDataExchange& dx) {
  if (dx.IsStoring()) return;
  // The exchange gets local copies, which leaves the record untouched.
  std::string value = m_data.m_strFoundValue;
  std::string line = m_data.m_strImportLine;
  dx.Text(kValue, value);
  dx.Text(kLine, line);
  int32_t answer = m_answer.m_nAnswer;
  dx.Radio({kAnswerIds[0], kAnswerIds[1], kAnswerIds[2], kAnswerIds[3]}, answer);
}

void CUnknownFeatureValueDlg::OnInitDialog() {
  m_pFeatures->clear();
  const CQuickFeatureSet& set = m_data.m_quickFeatures;
  // The feature number travels with the item as its data, so later lookups do not depend on the
  // item's position.
  for (int f = 0; f < set.GetFeatureCount(); ++f) m_pFeatures->addItem(TextFromBytes(set.GetFeature(f).m_strName), f);
  // Adding the first item to an empty combo box makes it current; -1 takes that back so that no
  // feature appears chosen.
  m_pFeatures->setCurrentIndex(-1);
  m_pFeatures->setEnabled(false);
  m_pValues->setEnabled(false);
  m_pCombinable->setEnabled(false);
  m_answer.Load();
  // The feature controls were disabled just above; a stored sister-value answer enables them again
  // here.
  if (m_answer.m_nAnswer != kAnswerNone) OnAnswer(m_answer.m_nAnswer);
  // Comes last so that the radio buttons show the answer as it stands after loading.
  UpdateData(false);
}

void CUnknownFeatureValueDlg::EnableFeatureControls(bool enable) {
  m_pFeatures->setEnabled(enable);
  m_pValues->setEnabled(enable);
  if (QWidget* add = findChild<QWidget*>(QString::number(kAddFeature))) add->setEnabled(enable);
  // Two conditions must hold: the feature controls are in use, and the chosen feature lets the
  // setting be changed.
  m_pCombinable->setEnabled(enable && m_answer.CanChangeCombinable(ChosenFeature()));
}

void CUnknownFeatureValueDlg::OnAnswer(int32_t answer) {
  // The choice is recorded first because the next line reads m_bSisterValue from the answer.
  m_answer.ChooseAnswer(answer);
  EnableFeatureControls(m_answer.m_bSisterValue);
  // OnInitDialog also comes through here, and the list should not pop open before the dialog is on
  // screen.
  if (answer == kAnswerSisterValue && isVisible()) m_pFeatures->showPopup();
}

int32_t CUnknownFeatureValueDlg::ChosenFeature() const {
  // Goes by the text, not the current index, because the user can type over a selected item. The
  // match is exact: 'valency' does not find 'Valency' and gives -1.
  const int index = m_pFeatures->findText(m_pFeatures->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  return index < 0 ? -1 : m_pFeatures->itemData(index, kFeatureRole).toInt();
}

void CUnknownFeatureValueDlg::ShowFeature(int32_t feature) {
  m_pValues->clear();
  const CQuickFeatureSet& set = m_data.m_quickFeatures;
  // For no feature or one out of range the value list stays empty and the check box keeps its
  // state.
  if (feature < 0 || feature >= set.GetFeatureCount()) return;
  const CQuickFeature& f = set.GetFeature(feature);
  for (int v = 0; v < f.GetValueCount(); ++v) m_pValues->addItem(TextFromBytes(f.GetValue(v).m_strName));
  m_pCombinable->setChecked(m_answer.IsCombinable(feature));
  m_pCombinable->setEnabled(m_answer.m_bSisterValue && m_answer.CanChangeCombinable(feature));
}

void CUnknownFeatureValueDlg::OnChooseFeature(int index) {
  const int32_t wanted = index < 0 ? -1 : m_pFeatures->itemData(index, kFeatureRole).toInt();
  const int32_t feature = m_answer.ChooseFeature(wanted);
  // The answer may settle on another feature than the one picked; the combo box then follows it,
  // and shows no item if that feature is not in the list.
  if (feature != wanted) m_pFeatures->setCurrentIndex(m_pFeatures->findData(feature, kFeatureRole));
  ShowFeature(feature);
}

void CUnknownFeatureValueDlg::OnAddFeature() {
  std::string name = BytesFromText(m_pFeatures->currentText());
  // Cut before the feature is added, so that the list shows the same name that was handed to the
  // answer.
  CutText(name, kMaxNameChars);
  const int32_t feature = m_answer.AddFeature(name);
  // A negative number means that no feature was added, and the controls stay as they are.
  if (feature < 0) return;
  // Once a feature has been added for sister values, the binary answer can no longer be clicked.
  if (QWidget* binary = findChild<QWidget*>(QString::number(kAnswerIds[kAnswerBinary]))) binary->setEnabled(false);
  m_pFeatures->addItem(TextFromBytes(name), feature);
  // The new item is the last one. Setting the index in code does not trigger OnChooseFeature,
  // hence the direct call to ShowFeature.
  m_pFeatures->setCurrentIndex(m_pFeatures->count() - 1);
  ShowFeature(feature);
}

void CUnknownFeatureValueDlg::accept() {
  // Both the number and the text are passed, since a typed name that matches no item has the
  // number -1. A refusal keeps the dialog open.
  if (!m_answer.Accept(ChosenFeature(), BytesFromText(m_pFeatures->currentText()), m_pCombinable->isChecked()))
    return;
  QDialog::accept();
}
