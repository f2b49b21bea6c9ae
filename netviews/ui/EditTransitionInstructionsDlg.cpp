/*
 * Edits the conditions and variable settings of one transition, where each setting can have
 * specific conditions of its own. Three input groups in m_sides share the same code: side 0 is for
 * conditions, 1 for settings and 2 for the specific conditions of the selected setting. Choosing a
 * variable on the left runs FillValueChoices, which readies the value control; the Add button then
 * has the model read the input into m_model.m_lists. The summary lists are redrawn from those
 * lists after a change. OnInitDialog fills the controls from the model and runs again when
 * accept() had the quick features edited.
 */
#include "netviews/ui/EditTransitionInstructionsDlg.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/AtnDat.h"
#include "engine/QuickFeatureRemap.h"
#include "engine/Variable.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"
#include "util/ui/WholeScrollArea.h"

namespace {
// Hands the widget back with its own type, so that creation and naming fit in one expression.
template <class W>
W* Named(W* w, int id) {
  w->setObjectName(QString::number(id));
  return w;
}
QLineEdit* ReadOnlyEdit(int id) {
  auto* e = Named(new QLineEdit, id);
  e->setReadOnly(true);
  return e;
}
// A combo box whose width does not follow its longest name (the editor
// must fit a small screen); its list opens as wide as its names.
QComboBox* NamesCombo(int id) {
  auto* c = Named(new QComboBox, id);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  c->setMinimumContentsLength(6);
  return c;
}
// Call it after the box is filled, as the width is measured from the names present: widest name,
// both frame edges and 20 pixels to spare.
void FitListToNames(QComboBox* c) {
  c->view()->setMinimumWidth(c->view()->sizeHintForColumn(0) + 2 * c->view()->frameWidth() + 20);
}
}  // namespace

// Takes Escape and Enter before the dialog's own handling would close it, and passes other keys
// on. The keypad modifier is masked out because the Enter key of the number pad carries it.
void CEditTransitionInstructionsDlg::keyPressEvent(QKeyEvent* event) {
  // Escape in a combo box is the box's (its list closes), not the editor's.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
    if (auto* combo = qobject_cast<QComboBox*>(focusWidget())) {
      combo->hidePopup();
      event->accept();
      return;
    }
  // Enter where a condition or setting is being chosen adds it rather than
  // closing the editor without it.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
    for (const ValueSide& side : m_sides)
      for (QWidget* w : {static_cast<QWidget*>(side.left), static_cast<QWidget*>(side.combo),
                         static_cast<QWidget*>(side.edit)})
        if (w && w == focusWidget()) {
          // Clicks the side's own button, so the key takes the same path as the mouse. The add
          // pointers are set in the constructor.
          side.add->click();
          event->accept();
          return;
        }
  CQtDialog::keyPressEvent(event);
}

// Closes only once the model reports no misfit. Each round handles one misfit: a relevance misfit
// can be cured by editing the quick features through m_editQuickFeatures, after which the check
// starts over. Other misfits, a "No", or an edit that returns false leave the dialog open with the
// typed instructions in place.
void CEditTransitionInstructionsDlg::accept() {
  for (;;) {
    const XuEditorMisfit misfit = m_model.MisfitDetail();
    if (misfit.m_strText.empty()) break;
    if (!misfit.IsRelevance() || !m_editQuickFeatures) {
      PrMessageBox("Edit Transition Instructions", MB_OK | MB_ICONWARNING, "%s", misfit.m_strText.c_str());
      return;
    }
    if (PrMessageBox("Edit Transition Instructions", MB_YESNO | MB_ICONWARNING,
                     "%s\n\nEdit the quick features now? What you typed here stays, and OK is tried again "
                     "afterwards.",
                     misfit.m_strText.c_str()) != IDYES)
      return;
    CQuickFeatureRemap applied;
    if (!m_editQuickFeatures(misfit, applied)) return;
    // The typed instructions refer to the quick features as they were before the edit, so they are
    // carried over to the new ones before anything is shown or checked again. The count returned
    // is of those that had to be dropped.
    if (const int dropped = RemapInstructionLists(m_model.m_lists, applied); dropped > 0)
      PrMessageBox("Edit Transition Instructions", MB_OK | MB_ICONWARNING,
                   "%d of the typed instructions named quick features or values that are gone; they were left out.",
                   dropped);
    // Refreshes the names on offer and the summaries after the edit. A half-made choice in the
    // input rows is cleared by this.
    OnInitDialog();
  }
  CQtDialog::accept();
}

CEditTransitionInstructionsDlg::CEditTransitionInstructionsDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("156"));
  setWindowTitle(QStringLiteral("Edit Transition Instructions"));
  // Everything above OK and Cancel scrolls where the screen is too small
  // for it (wide fonts): the buttons stay in reach.
  auto* body = new QWidget;
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  m_pLabelName = ReadOnlyEdit(1003);
  m_pLabelKind = ReadOnlyEdit(1018);
  grid->addWidget(new QLabel(QStringLiteral("Transition:")), 0, 0);
  grid->addWidget(m_pLabelName, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("is of type:")), 0, 2);
  grid->addWidget(m_pLabelKind, 0, 3);

  // The three positions are the sides: 0 conditions, 1 settings, 2 specific conditions. The same
  // numbering is used wherever m_sides is indexed.
  const int leftIds[3] = {1020, 1014, 1016}, valueIds[3] = {1021, 1015, 1017}, editIds[3] = {198, 199, 200},
            typeIds[3] = {1130, 1131, 1132};
  for (int s = 0; s < 3; ++s) {
    ValueSide& side = m_sides[s];
    side.left = NamesCombo(leftIds[s]);
    side.combo = NamesCombo(valueIds[s]);
    side.edit = Named(new QLineEdit, editIds[s]);
    side.edit->setMaxLength(256);
    // The combo box and the text field share one place; SetValueType decides which is in front.
    side.stack = new QStackedWidget;
    side.stack->addWidget(side.combo);
    side.stack->addWidget(side.edit);
    side.typeField = ReadOnlyEdit(typeIds[s]);
    // Wide enough for the longest type name.
    int widest = 0;
    for (int t = 0; t < 5; ++t)
      widest = std::max(widest, side.typeField->fontMetrics().horizontalAdvance(
                                    QString::fromLatin1(CAtnDat::GetVariableTypeName(t))));
    side.typeField->setMinimumWidth(widest + 16);
    connect(side.left, &QComboBox::currentIndexChanged, this, [this, s] { FillValueChoices(s); });
  }
  m_pLogic = Named(new QComboBox, 1022);
  m_pSpecificLogic = Named(new QComboBox, 1019);

  // Lays out one side's input in the first three rows of a group's grid. A setting has no
  // comparison, so with a null logic box a plain "to" stands in its place.
  auto sideRow = [&](QGridLayout* g, int side, QComboBox* logic, const char* leftText, const char* midText) {
    g->addWidget(new QLabel(QString::fromLatin1(leftText)), 0, 0);
    g->addWidget(new QLabel(QString::fromLatin1(midText)), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Value")), 0, 2);
    g->addWidget(m_sides[side].left, 1, 0);
    if (logic)
      g->addWidget(logic, 1, 1);
    else
      g->addWidget(new QLabel(QStringLiteral("to")), 1, 1);
    g->addWidget(m_sides[side].stack, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("(of Type:")), 2, 0);
    g->addWidget(m_sides[side].typeField, 2, 1);
  };

  auto* condBox = new QGroupBox(QStringLiteral("Transition Conditions"));
  auto* cg = new QGridLayout(condBox);
  sideRow(cg, 0, m_pLogic, "If Variable", "logic");
  auto* addCond = Named(new QPushButton(QStringLiteral("Add")), 1113);
  // Remembered so that Enter in this side's input can click it, see keyPressEvent.
  m_sides[0].add = addCond;
  cg->addWidget(addCond, 2, 2);
  cg->addWidget(new QLabel(QStringLiteral("Conditions Summary:")), 3, 0, 1, 3);
  m_pConditions = Named(new QListWidget, 1009);
  cg->addWidget(m_pConditions, 4, 0, 1, 3);
  auto* delCond = Named(new QPushButton(QStringLiteral("Del >")), 1118);
  cg->addWidget(delCond, 4, 3);
  grid->addWidget(condBox, 1, 0, 1, 4);

  auto* actBox = new QGroupBox(QStringLiteral("Variable Settings"));
  auto* ag = new QGridLayout(actBox);
  sideRow(ag, 1, nullptr, "then set Variable", "to");
  auto* addAct = Named(new QPushButton(QStringLiteral("Add")), 1013);
  m_sides[1].add = addAct;
  ag->addWidget(addAct, 2, 2);
  ag->addWidget(new QLabel(QStringLiteral("Action Summary")), 3, 0, 1, 3);
  m_pActions = Named(new QListWidget, 1011);
  ag->addWidget(m_pActions, 4, 0, 1, 3);
  auto* delAct = Named(new QPushButton(QStringLiteral("v Del")), 1119);
  ag->addWidget(delAct, 4, 3);
  grid->addWidget(actBox, 2, 0, 1, 2);

  auto* specBox = new QGroupBox(QStringLiteral("Specific Conditions"));
  auto* sg = new QGridLayout(specBox);
  sideRow(sg, 2, m_pSpecificLogic, "but only if Variable", "logic");
  auto* addSpec = Named(new QPushButton(QStringLiteral("Add to selected Action")), 1024);
  m_sides[2].add = addSpec;
  auto* addAll = Named(new QPushButton(QStringLiteral("Add to all actions")), 1023);
  addAll->setEnabled(false);
  sg->addWidget(addSpec, 2, 2);
  sg->addWidget(addAll, 3, 2);
  sg->addWidget(new QLabel(QStringLiteral("Specific Conditions Summary:")), 3, 0, 1, 2);
  m_pSpecific = Named(new QListWidget, 1010);
  sg->addWidget(m_pSpecific, 4, 0, 1, 3);
  auto* delSpec = Named(new QPushButton(QStringLiteral("< Del")), 1120);
  sg->addWidget(delSpec, 4, 3);
  grid->addWidget(specBox, 2, 2, 1, 2);

  auto* simple = Named(new QRadioButton(QStringLiteral("Simple Instructions (using this dialogue)")), 1116);
  simple->setChecked(true);
  auto* advanced = Named(new QRadioButton(QStringLiteral("Advanced Transition Program (textual program)")), 1117);
  advanced->setEnabled(false);
  auto* editAdvanced = Named(new QPushButton(QStringLiteral("Edit Advanced")), 1012);
  editAdvanced->setEnabled(false);
  grid->addWidget(simple, 3, 0, 1, 2);
  grid->addWidget(advanced, 3, 2);
  grid->addWidget(editAdvanced, 3, 3);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WholeScrollArea(body), 1);
  layout->addWidget(buttons);

  connect(addCond, &QPushButton::clicked, this, &CEditTransitionInstructionsDlg::OnAddCondition);
  connect(addAct, &QPushButton::clicked, this, &CEditTransitionInstructionsDlg::OnAddAction);
  connect(addSpec, &QPushButton::clicked, this, &CEditTransitionInstructionsDlg::OnAddSpecificCondition);
  connect(delCond, &QPushButton::clicked, this, &CEditTransitionInstructionsDlg::OnDeleteCondition);
  connect(delAct, &QPushButton::clicked, this, &CEditTransitionInstructionsDlg::OnDeleteAction);
  connect(delSpec, &QPushButton::clicked, this, &CEditTransitionInstructionsDlg::OnDeleteSpecificCondition);
  // Selecting another setting shows its specific conditions. Code that rebuilds the list of
  // settings blocks this signal and calls ShowSpecificConditions itself.
  connect(m_pActions, &QListWidget::currentRowChanged, this, &CEditTransitionInstructionsDlg::ShowSpecificConditions);
}

// Nothing is stored back here: the Add and Del handlers have already changed the model's lists.
// Loading fills the controls.
void CEditTransitionInstructionsDlg::DoDataExchange(CDataExchange& dx) {
  if (!dx.IsStoring()) OnInitDialog();
}

// Setup() comes first, since the label texts and the left entries are read from the model after
// it. Can be run repeatedly, as each list is cleared before it is filled.
void CEditTransitionInstructionsDlg::OnInitDialog() {
  m_model.Setup();
  m_pLabelName->setText(TextFromBytes(m_model.m_strLabelName));
  m_pLabelKind->setText(TextFromBytes(m_model.m_strLabelKind));
  for (int s = 0; s < 3; ++s) {
    // Clearing and filling the box changes its current index, which would otherwise run
    // FillValueChoices for entries nobody chose.
    QSignalBlocker block(m_sides[s].left);
    m_sides[s].left->clear();
    // Settings (side 1) ask for a different set of entries than the two condition sides.
    // FillValueChoices must pass the same flag to LeftAt, or the index would be looked up in the
    // wrong set.
    for (const std::string& e : m_model.LeftEntries(s != 1)) m_sides[s].left->addItem(TextFromBytes(e));
    m_sides[s].left->setCurrentIndex(-1);
    FitListToNames(m_sides[s].left);
    // The box and choices describe the same values and are emptied together.
    m_sides[s].combo->clear();
    m_sides[s].choices.clear();
  }
  // The operators are added in the order of kLogic, since the box's index is what ReadCondition
  // receives.
  for (QComboBox* logic : {m_pLogic, m_pSpecificLogic}) {
    logic->clear();
    logic->addItems({QString::fromLatin1(CXuInstructionEditorModel::kLogic[0]),
                     QString::fromLatin1(CXuInstructionEditorModel::kLogic[1])});
    logic->setCurrentIndex(0);
  }
  ShowSummaries();
}

// Brings the fitting value control to the front and shows the type's name. If the type stays the
// same nothing is touched, so text typed for one integer variable remains when another integer
// variable is chosen. An invalid type is reported and the side keeps its former one.
void CEditTransitionInstructionsDlg::SetValueType(int side, int32_t type) {
  ValueSide& v = m_sides[side];
  if (v.type == type) return;
  if (type < 0 || type > 4) {
    FlashMessage(1000, "Type???");
    return;
  }
  const bool combo = type == VAR_BOOLEAN || type == VAR_QFEATURE;
  v.stack->setCurrentWidget(combo ? static_cast<QWidget*>(v.combo) : v.edit);
  v.edit->clear();
  v.typeField->setText(QString::fromLatin1(CAtnDat::GetVariableTypeName(type)));
  v.typeField->setCursorPosition(0);  // the name from its start
  v.type = type;
}

// Runs when the variable on the left changes. The old values are dropped before the lookup, so
// that they cannot be combined with the new variable; if the lookup yields kNone the value box
// stays empty.
void CEditTransitionInstructionsDlg::FillValueChoices(int side) {
  ValueSide& v = m_sides[side];
  v.combo->clear();
  v.choices.clear();
  const XuLeftSide left = m_model.LeftAt(v.left->currentIndex(), side != 1);
  if (left.m_kind == XuLeftSide::kNone) return;
  SetValueType(side, left.m_nType);
  v.choices = m_model.ValueChoices(left);
  for (const XuValueChoice& c : v.choices) v.combo->addItem(TextFromBytes(c.m_strText), c.m_nData);
  FitListToNames(v.combo);
  // Undoes Qt's automatic selection of the first item, so the value has to be chosen deliberately.
  v.combo->setCurrentIndex(-1);
  // Opens the value list at once to save a click, but not before the dialog is on screen. The zero
  // timer waits until the left box has finished handling its own change; with v.combo as context,
  // the call is dropped if the box is destroyed first.
  if (v.stack->currentWidget() == v.combo && isVisible())
    QTimer::singleShot(0, v.combo, [combo = v.combo] { combo->showPopup(); });
}

void CEditTransitionInstructionsDlg::ShowSummaries() {
  m_pConditions->clear();
  for (const TransitionCondition& c : m_model.m_lists.m_conditions)
    if (auto line = m_model.ShowCondition(c)) m_pConditions->addItem(TextFromBytes(*line));
  // Clearing the list loses the selection, so its row is noted and restored if it still exists:
  // with row 2 selected and only two settings left, nothing is selected.
  const int selected = m_pActions->currentRow();
  {
    // Keeps the rebuild from running ShowSpecificConditions for passing selections; the call at
    // the end does it once for the final one.
    QSignalBlocker block(m_pActions);
    m_pActions->clear();
    for (const TransitionAction& a : m_model.m_lists.m_actions)
      if (auto line = m_model.ShowAction(a)) m_pActions->addItem(TextFromBytes(*line));
    if (selected >= 0 && selected < m_pActions->count()) m_pActions->setCurrentRow(selected);
  }
  ShowSpecificConditions();
}

// Shows the conditions stored in the selected setting. With no setting selected the row is -1 and
// the list stays empty.
void CEditTransitionInstructionsDlg::ShowSpecificConditions() {
  m_pSpecific->clear();
  const int a = m_pActions->currentRow();
  if (a < 0 || a >= static_cast<int>(m_model.m_lists.m_actions.size())) return;
  for (const TransitionCondition& c : m_model.m_lists.m_actions[static_cast<size_t>(a)].m_conditions)
    if (auto line = m_model.ShowCondition(c)) m_pSpecific->addItem(TextFromBytes(*line));
}

// The model gets the position in each box and the typed text, and reports whether it took the
// condition. If it did not, the input stays and the summaries are not redrawn.
void CEditTransitionInstructionsDlg::OnAddCondition() {
  const ValueSide& v = m_sides[0];
  if (m_model.ReadCondition(v.left->currentIndex(), m_pLogic->currentIndex(), v.combo->currentIndex(),
                            BytesFromText(v.edit->text()), m_model.m_lists.m_conditions))
    ShowSummaries();
}

void CEditTransitionInstructionsDlg::OnAddAction() {
  const ValueSide& v = m_sides[1];
  if (m_model.ReadAction(v.left->currentIndex(), v.combo->currentIndex(), BytesFromText(v.edit->text()),
                         m_model.m_lists.m_actions)) {
    ShowSummaries();
    // Selects the last setting, so that a specific condition added next goes to it. This comes
    // after ShowSummaries, which would restore the earlier selection.
    m_pActions->setCurrentRow(m_pActions->count() - 1);
  }
}

// Works like OnAddCondition, but the target is the condition list inside the selected setting, so
// one must be selected first. Only the specific list is redrawn, which leaves that selection
// alone.
void CEditTransitionInstructionsDlg::OnAddSpecificCondition() {
  const int a = m_pActions->currentRow();
  if (a < 0 || a >= static_cast<int>(m_model.m_lists.m_actions.size())) {
    FlashMessage(2000, "Invalid Action");
    return;
  }
  const ValueSide& v = m_sides[2];
  if (m_model.ReadCondition(v.left->currentIndex(), m_pSpecificLogic->currentIndex(), v.combo->currentIndex(),
                            BytesFromText(v.edit->text()), m_model.m_lists.m_actions[static_cast<size_t>(a)].m_conditions))
    ShowSpecificConditions();
}

// With nothing selected the row is -1 and the call does nothing.
void CEditTransitionInstructionsDlg::OnDeleteCondition() {
  const int r = m_pConditions->currentRow();
  auto& list = m_model.m_lists.m_conditions;
  if (r < 0 || r >= static_cast<int>(list.size())) return;
  list.erase(list.begin() + r);
  ShowSummaries();
}

// Removes the setting together with its specific conditions, which are stored inside it.
void CEditTransitionInstructionsDlg::OnDeleteAction() {
  const int r = m_pActions->currentRow();
  auto& list = m_model.m_lists.m_actions;
  if (r < 0 || r >= static_cast<int>(list.size())) return;
  list.erase(list.begin() + r);
  {
    // ShowSummaries restores the selection by row number. Without this reset, deleting row 1 of
    // three would select the setting that moved up into row 1, and a specific condition could be
    // added to it by mistake. The signal is blocked because ShowSummaries refreshes the specific
    // list anyway.
    QSignalBlocker block(m_pActions);
    m_pActions->setCurrentRow(-1);
  }
  ShowSummaries();
}

void CEditTransitionInstructionsDlg::OnDeleteSpecificCondition() {
  const int a = m_pActions->currentRow();
  const int r = m_pSpecific->currentRow();
  // The setting's row is checked before it is used to reach the condition list; only then can the
  // condition's row be checked against that list's size.
  if (a < 0 || a >= static_cast<int>(m_model.m_lists.m_actions.size())) return;
  auto& list = m_model.m_lists.m_actions[static_cast<size_t>(a)].m_conditions;
  if (r < 0 || r >= static_cast<int>(list.size())) return;
  list.erase(list.begin() + r);
  ShowSpecificConditions();
}
