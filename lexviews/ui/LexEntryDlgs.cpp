/*
 * Holds the dialogs that edit one lexical entry, add an entry, change a selection of entries
 * together and ask for a search text. The rules sit in CLexEntryEditModel, AddEntryClasses and
 * CEditSelectionModel; a LexEditMessage that tests true means that the step was refused, and its
 * text is flashed. The handlers of the entry dialog change the model at once and then rebuild the
 * lists from it, with m_bLoading keeping the lists' own signals from acting as user input. Sorted
 * lists keep the real index as item data, because their rows say nothing about it.
 */
#include "lexviews/ui/LexEntryDlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "lexicon/LexiconDoc.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"
#include "util/ui/WholeScrollArea.h"

namespace {

template <class W>
W* Named(W* w, int id) {
  // The object name is the key by which CEditSelectionDlg finds its radio buttons again with
  // findChild.
  w->setObjectName(QString::number(id));
  return w;
}

QLabel* Text(const char* text) {
  auto* l = new QLabel(QString::fromUtf8(text));
  l->setWordWrap(true);
  return l;
}

void Flash(const LexEditMessage& m) {
  // An empty message shows nothing. The text goes in as an argument, so a percent sign in it isn't
  // read as a format.
  if (m) FlashMessage(m.m_nMs, "%s", m.m_pText);
}

// A sorted drop-down of the classes from the first user class up, item
// data the class index.
void FillClassCombo(QComboBox* combo, const CLexiconDoc& doc) {
  combo->clear();
  // Without a class list the drop-down stays empty.
  if (const CClassNameList* list = doc.GetClassList())
    for (int32_t c = doc.GetFirstClass(); c < list->GetCount(); ++c)
      combo->addItem(TextFromBytes(list->NameAt(c)), c);
  // Sorting separates the row from the class index, so callers must read the class from the item
  // data.
  combo->model()->sort(0);
  // Qt makes the first item added to an empty combo box current. Resetting it means that a class
  // counts as chosen when the user picked one.
  combo->setCurrentIndex(-1);
}

// A list that asks for `rows` lines of room (it grows with the dialog):
// the dialog's lists together then fit a small screen.
class RowsList : public QListWidget {
 public:
  explicit RowsList(int rows) : m_nRows(rows) {}
  QSize sizeHint() const override {
    // Row heights plus the frame on both sides and 4 pixels of slack: 4 rows at a line spacing of
    // 14 with a frame of 1 ask for 56 + 2 + 4 = 62 pixels.
    return {QListWidget::sizeHint().width(), m_nRows * fontMetrics().lineSpacing() + 2 * frameWidth() + 4};
  }

 private:
  int m_nRows;
};

QPushButton* Button(QGridLayout* grid, int id, const char* text, int row, int col, int span = 1) {
  auto* b = Named(new QPushButton(QString::fromUtf8(text)), id);
  // Enter in the dialog must reach OK, not the button that last had the focus.
  b->setAutoDefault(false);
  grid->addWidget(b, row, col, 1, span);
  return b;
}

}  // namespace

// ------------------------------------------------------ Edit Lexical Entry

CEditLexicalEntryDlg::CEditLexicalEntryDlg(CLexiconDoc& doc, bool showNextInsert, QWidget* parent)
    : CQtDialog(parent), m_model(doc, CLexEntry()), m_bShowNextInsert(showNextInsert), m_doc(doc) {
  setObjectName(QStringLiteral("145"));
  setWindowTitle(QStringLiteral("Edit Lexical Entry"));
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(8);
  setFont(f);
  // Everything above the buttons scrolls where the screen is too small for
  // it (tall fonts): the buttons stay in reach.
  auto* body = new QWidget;
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  int row = 0;
  grid->addWidget(Text("Entry :"), row, 0);
  m_pText = Named(new QLineEdit, 1003);
  m_pText->setMaxLength(1024);
  grid->addWidget(m_pText, row, 1, 1, 2);
  grid->addWidget(Text("Type of Lexicon:"), row, 3);
  m_pType = Named(new QLineEdit, 1142);
  m_pType->setReadOnly(true);
  grid->addWidget(m_pType, row++, 4);
  grid->addWidget(Text("Origin:"), row, 0);
  m_pOrigin = Named(new QLineEdit, 1018);
  m_pOrigin->setReadOnly(true);
  grid->addWidget(m_pOrigin, row, 1, 1, 2);
  connect(Button(grid, 1013, "Change Origin", row++, 3), &QPushButton::clicked, this,
          &CEditLexicalEntryDlg::OnChangeOrigin);

  auto* summaryBox = new QGroupBox(QStringLiteral("Summary for the entry"));
  auto* sb = new QVBoxLayout(summaryBox);
  sb->addWidget(Text("Prob.    Class                      Features (for details, see below)"));
  m_pSummary = Named(new RowsList(4), 1004);
  // Lets eventFilter catch the Delete key in the summary.
  m_pSummary->installEventFilter(this);
  sb->addWidget(m_pSummary);
  auto* glide = new QGroupBox(QStringLiteral("To change class Probability: (only if at least 2 classes)"));
  auto* gl = new QVBoxLayout(glide);
  m_pScroll = Named(new QScrollBar(Qt::Horizontal), 1011);
  m_pScroll->setRange(0, CLexEntryEditModel::kGlideRange);
  // SetScroll puts a probability on the bar in thousandths, so a step of 10 stands for 0.01 and a
  // page of 50 for 0.05.
  m_pScroll->setSingleStep(10);
  m_pScroll->setPageStep(50);
  gl->addWidget(m_pScroll);
  // One line: a wrapping label in this nested group got no height.
  auto* glideHint = Text("(Select one of the above Classes and glide Probability)");
  glideHint->setWordWrap(false);
  gl->addWidget(glideHint);
  sb->addWidget(glide);
  auto* defaults = Named(new QPushButton(QStringLiteral("Default Probabilities")), 1008);
  defaults->setAutoDefault(false);
  sb->addWidget(defaults);
  grid->addWidget(summaryBox, row, 0, 1, 3);

  auto* readyBox = new QGroupBox(QStringLiteral("Readiness State (wrt ongoing lexical work)"));
  auto* rb = new QVBoxLayout(readyBox);
  m_pReadiness = Named(new RowsList(4), 1009);
  rb->addWidget(m_pReadiness);
  rb->addWidget(Text("Double click repeatedly to change state."));
  grid->addWidget(readyBox, row++, 3, 1, 2);

  auto* classBox = new QGroupBox(QStringLiteral("Class"));
  auto* cg = new QGridLayout(classBox);
  m_pAddClass = Named(new QComboBox, 1016);
  cg->addWidget(m_pAddClass, 0, 0);
  connect(Button(cg, 1135, "Add Class", 0, 1), &QPushButton::clicked, this, &CEditLexicalEntryDlg::OnAddClass);
  cg->addWidget(Text("Classes of the Entry:"), 1, 0);
  m_pClasses = Named(new RowsList(6), 1139);
  // Sorted by name, so a row is not the alternative's index; SelectedAlternative reads the index
  // from the item data.
  m_pClasses->setSortingEnabled(true);
  cg->addWidget(m_pClasses, 2, 0, 1, 2);
  connect(Button(cg, 1133, "Delete", 3, 0), &QPushButton::clicked, this, &CEditLexicalEntryDlg::OnDeleteClass);
  cg->addWidget(Text("To choose a Feature value, you MUST FIRST choose:  1) the correct class             2) the "
                     "correct feature"),
              4, 0, 1, 2);
  grid->addWidget(classBox, row, 0, 2, 1);

  auto* featGrid = new QGridLayout;
  featGrid->addWidget(Text("Quick Feature:"), 0, 0);
  m_pFeature = Named(new QComboBox, 1143);
  featGrid->addWidget(m_pFeature, 1, 0);
  featGrid->addWidget(Text("Value for selected QFeat:"), 2, 0);
  m_pValues = Named(new RowsList(6), 1010);
  // In this mode each click flips one row and leaves the others, so several values can be selected
  // without a modifier key.
  m_pValues->setSelectionMode(QAbstractItemView::MultiSelection);
  featGrid->addWidget(m_pValues, 3, 0);
  featGrid->addWidget(Text("Click to (de)select."), 4, 0);
  m_pCombinable = Named(new QCheckBox(QStringLiteral("Combinable Values")), 1137);
  // Display only: OnFeatureChosen sets it from the feature.
  m_pCombinable->setEnabled(false);
  featGrid->addWidget(m_pCombinable, 5, 0);
  grid->addLayout(featGrid, row, 1, 2, 1);

  auto* cowGrid = new QGridLayout;
  cowGrid->addWidget(Text("Coword Class:"), 0, 0);
  m_pCowordClass = Named(new QComboBox, 1015);
  cowGrid->addWidget(m_pCowordClass, 0, 1);
  cowGrid->addWidget(Text("Cowords (all classes):"), 1, 0);
  m_pCowords = Named(new RowsList(6), 1012);
  m_pCowords->setSelectionMode(QAbstractItemView::MultiSelection);
  m_pCowords->setSortingEnabled(true);
  cowGrid->addWidget(m_pCowords, 2, 0, 1, 2);
  cowGrid->addWidget(Text("Click to (de)select."), 3, 0);
  cowGrid->addWidget(Text("Coword:"), 4, 0);
  m_pCoword = Named(new QLineEdit, 1144);
  m_pCoword->setMaxLength(255);
  cowGrid->addWidget(m_pCoword, 4, 1);
  connect(Button(cowGrid, 1024, "Add Coword", 5, 0), &QPushButton::clicked, this, &CEditLexicalEntryDlg::OnAddCoword);
  connect(Button(cowGrid, 1134, "Delete", 5, 1), &QPushButton::clicked, this, [] { EmptyHandler(); });
  cowGrid->addWidget(Named(new QCheckBox(QStringLiteral("Combinable Cowords")), 1138), 6, 0);
  cowGrid->addWidget(Text("Associated Number:"), 7, 0);
  m_pNumber = Named(new QLineEdit, 1145);
  m_pNumber->setValidator(new QIntValidator(m_pNumber));
  cowGrid->addWidget(m_pNumber, 7, 1);
  cowGrid->addWidget(Text("<<<     for selected class!!!<<<     for selected class!!!<<<     for selected class!!!"),
                     8, 0, 1, 2);
  grid->addLayout(cowGrid, row, 2, 2, 1);

  auto* notes = new QVBoxLayout;
  notes->addWidget(Text("A word can have 'Cowords'. Cowords are other normal words that have a strong bond with the "
                        "particular word, that other words in the word's class generally don't have."));
  notes->addWidget(Text("Example: the word about is a Coword with respect to the word speak."));
  notes->addWidget(Text("About Cowords and Multiwords: Cowords don't have to be near their central word, as in "
                        "Multiwords, and Cowords keep their syntactic autonomy, while all words in a multiword behave "
                        "together as a single syntactic entity."));
  notes->addWidget(Text("An 'associated number' is a number associated with a word, for instance the word 'seven' is "
                        "associated with 7."));
  notes->addWidget(Text("IMPORTANT REMARK:                                You can do this kind of editing efficiently "
                        "on a selection of entries by defining a 'Task' (click right in lexicon window)"));
  notes->addWidget(Text("S E M A N T I C S"));
  auto* semantics = Named(new QPushButton(QStringLiteral("Edit Advanced Semantics")), 1005);
  semantics->setEnabled(false);
  notes->addWidget(semantics);
  grid->addLayout(notes, row, 3, 2, 2);
  // The class box and the three columns beside it each span two grid rows.
  row += 2;

  auto* buttons = new QHBoxLayout;
  m_pNextInsert = Named(new QPushButton(QStringLiteral("OK+Next Insert")), 1219);
  m_pNextInsert->setAutoDefault(false);
  auto* ok = Named(new QPushButton(QStringLiteral("OK")), 1);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("Cancel")), 2);
  cancel->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(m_pNextInsert);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  // The scroll area takes all spare height; the buttons are added outside it and don't scroll
  // away.
  layout->addWidget(WholeScrollArea(body), 1);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &CEditLexicalEntryDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CEditLexicalEntryDlg::reject);
  connect(m_pNextInsert, &QPushButton::clicked, this, &CEditLexicalEntryDlg::OnNextInsert);

  // textEdited reports typing and not setText, so filling the field while loading doesn't count as
  // a change.
  connect(m_pText, &QLineEdit::textEdited, this, [this] { m_bEntryTextChanged = true; });
  connect(m_pSummary, &QListWidget::currentRowChanged, this, &CEditLexicalEntryDlg::OnSummaryRow);
  // actionTriggered comes from the user's moves of the bar. The setValue calls in SetScroll don't
  // send it, so showing a probability can't change one.
  connect(m_pScroll, &QAbstractSlider::actionTriggered, this, &CEditLexicalEntryDlg::OnScroll);
  connect(m_pClasses, &QListWidget::itemSelectionChanged, this, &CEditLexicalEntryDlg::OnClassChosen);
  // activated is sent for a choice by the user, not when OnClassChosen clears and refills the box.
  connect(m_pFeature, &QComboBox::activated, this, [this](int) { OnFeatureChosen(); });
  connect(m_pValues, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { OnValueClicked(m_pValues->row(item)); });
  connect(m_pReadiness, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { OnReadinessDoubleClick(m_pReadiness->row(item)); });
  connect(m_pNumber, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool ok = false;
    // The number is written at every keystroke. Text that is no number yet, such as an empty field
    // or a lone minus sign, fails the conversion and leaves the old number in place.
    const int value = text.toInt(&ok);
    if (ok) m_model.SetAssociatedNumber(SelectedAlternative(), value);
  });
}

void CEditLexicalEntryDlg::DoDataExchange(CDataExchange& dx) {
  // Storing has nothing to do here: the handlers write to the model as the user works, and accept
  // reads the entry text itself.
  if (!dx.IsStoring()) {
    m_bNextInsert = false;
    m_bEntryTextChanged = false;
    // The bits must be assigned before LoadLists builds the summary rows. A failure isn't reported
    // here; LoadLists tries once more and flashes the message.
    if (CQuickFeatureSet* set = m_doc.GetQuickFeatureSet())
      if (!set->m_bBitsAssigned) set->AssignBits();
    m_pText->setText(TextFromBytes(Entry().m_strText));
    m_pNextInsert->setVisible(m_bShowNextInsert);
    LoadLists();
    FillReadiness();
    m_pText->setFocus();
  }
}

void CEditLexicalEntryDlg::LoadLists() {
  // Clearing and filling the lists sends selection signals. While this is set, OnSummaryRow and
  // OnClassChosen return at once and don't act on half-filled lists.
  m_bLoading = true;
  if (CQuickFeatureSet* set = m_doc.GetQuickFeatureSet();
      set && !set->m_bBitsAssigned && !set->AssignBits()) {
    FlashMessage(2000, "Couldn't assign bits in Feature Set");
  } else {
    // Reached when there is no feature set or its bits are assigned. If assigning fails, both
    // lists keep their former rows while the fields below are still refreshed.
    m_pSummary->clear();
    m_pClasses->clear();
    for (int32_t i = 0; i < Entry().GetAlternativeCount(); ++i) {
      // The summary is unsorted and gets one row per alternative, so its row number is the
      // alternative's index. OnSummaryRow, OnScroll and OnSummaryDeleteKey rely on this.
      m_pSummary->addItem(TextFromBytes(m_model.SummaryRow(i)));
      auto* item = new QListWidgetItem(TextFromBytes(m_model.ClassName(Entry().GetAlternative(i).m_nClass)));
      // Set before the item is added, as the sorted list may place it at any row.
      item->setData(Qt::UserRole, i);
      m_pClasses->addItem(item);
    }
  }
  m_pType->setText(TextFromBytes(m_model.LexiconTypeText()));
  FillClassCombo(m_pAddClass, m_doc);
  FillClassCombo(m_pCowordClass, m_doc);
  m_pOrigin->setText(TextFromBytes(m_model.OriginText()));
  m_bLoading = false;
}

void CEditLexicalEntryDlg::FillReadiness() {
  m_pReadiness->clear();
  for (const std::string& line : m_model.ReadinessLines()) m_pReadiness->addItem(TextFromBytes(line));
}

int32_t CEditLexicalEntryDlg::SelectedAlternative() const {
  const QList<QListWidgetItem*> items = m_pClasses->selectedItems();
  // -1 means that no class is selected; callers either test for it or hand it to the model, which
  // answers with a message.
  return items.isEmpty() ? -1 : items.front()->data(Qt::UserRole).toInt();
}

void CEditLexicalEntryDlg::SetScroll(int32_t alt) {
  // Also covers the call with 0 after the last class was removed, when there is no alternative to
  // show.
  if (alt < 0 || alt >= Entry().GetAlternativeCount()) return;
  const float p = Entry().GetAlternative(alt).m_fProbability;
  // Adding 0.5 rounds to the nearest thousandth: 0.3336 gives 334.1 and so position 334, where
  // plain truncation would give 333.
  m_pScroll->setValue(static_cast<int>(p * 1000.0f + 0.5f));
}

void CEditLexicalEntryDlg::OnSummaryRow(int row) {
  // Row -1 is reported when the list loses its current row.
  if (m_bLoading || row < 0) return;
  SetScroll(row);
  ShowCowords(row);
}

void CEditLexicalEntryDlg::OnScroll(int action) {
  // The glide acts on the row selected in the summary. With none selected the model receives -1.
  const int row = m_pSummary->currentRow();
  GlideAction a;
  switch (action) {
    // Qt's actions are translated so that the model works without Qt types; an action that has no
    // counterpart is ignored.
    case QAbstractSlider::SliderSingleStepSub: a = GlideAction::kLineLeft; break;
    case QAbstractSlider::SliderSingleStepAdd: a = GlideAction::kLineRight; break;
    case QAbstractSlider::SliderPageStepSub: a = GlideAction::kPageLeft; break;
    case QAbstractSlider::SliderPageStepAdd: a = GlideAction::kPageRight; break;
    case QAbstractSlider::SliderToMinimum: a = GlideAction::kLeft; break;
    case QAbstractSlider::SliderToMaximum: a = GlideAction::kRight; break;
    case QAbstractSlider::SliderMove: a = GlideAction::kThumb; break;
    default: return;
  }
  // The slider has not moved yet: the model takes the step from the old value.
  const int32_t position = m_model.Glide(row, a, m_pScroll->value(), m_pScroll->sliderPosition());
  // A negative position is a refusal. Qt takes over the slider position as the value once this
  // handler returns, so it is set back to the old value to cancel the move.
  if (position < 0) {
    m_pScroll->setSliderPosition(m_pScroll->value());
    return;
  }
  // The summary shows probabilities, so its rows are rebuilt after the change. This loses the
  // current row, which is set again below.
  LoadLists();
  // Replaces the position that Qt had worked out by the model's, so Qt doesn't overwrite it after
  // this handler.
  m_pScroll->setSliderPosition(position);
  m_pScroll->setValue(position);
  // Without the flag, reselecting the row would run OnSummaryRow, which sets the bar again and
  // refills the cowords in the middle of a drag.
  m_bLoading = true;
  m_pSummary->setCurrentRow(row);
  m_bLoading = false;
}

void CEditLexicalEntryDlg::OnAddClass() {
  const int index = m_pAddClass->currentIndex();
  int32_t added = -1;
  const LexEditMessage m = m_model.AddClass(index < 0 ? -1 : m_pAddClass->itemData(index).toInt(), &added);
  Flash(m);
  // With no class picked the model was still called, for its message; the drop-down then opens so
  // that the user can pick one and press the button again.
  if (index < 0) {
    if (m_pAddClass->count() > 0) m_pAddClass->showPopup();
    return;
  }
  if (m || added < 0) return;
  LoadLists();
  // The index of the new alternative is also its summary row. Selecting it shows its cowords and
  // number through OnSummaryRow.
  m_pSummary->setCurrentRow(added);
  SetScroll(added);
}

void CEditLexicalEntryDlg::OnDeleteClass() {
  // Takes the class selected in the sorted class list, while the Delete key in the summary takes
  // the summary's current row.
  const LexEditMessage m = m_model.RemoveClass(SelectedAlternative());
  Flash(m);
  if (m) return;
  // Removing an alternative shifts the indexes of those after it, so the indexes stored in the
  // class list must be built anew.
  LoadLists();
  // Shows the first remaining class; with none left the bar keeps its position.
  SetScroll(0);
}

void CEditLexicalEntryDlg::OnSummaryDeleteKey() {
  // The summary row can be used directly as the alternative's index.
  const LexEditMessage m = m_model.RemoveClass(m_pSummary->currentRow());
  Flash(m);
  if (m) return;
  LoadLists();
  SetScroll(0);
}

bool CEditLexicalEntryDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pSummary && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    OnSummaryDeleteKey();
    // Reports the key as handled, so the list doesn't process it as well.
    return true;
  }
  return CQtDialog::eventFilter(watched, event);
}

void CEditLexicalEntryDlg::ShowCowords(int alt) {
  m_pCowords->clear();
  // Without a valid alternative the coword list is left empty and the number field keeps its text.
  if (alt < 0 || alt >= Entry().GetAlternativeCount()) return;
  for (const Coword& c : Entry().GetAlternative(alt).Cowords())
    m_pCowords->addItem(TextFromBytes(c.m_strText + "   (" + m_model.ClassName(c.m_nClass) + ")"));
  // setText doesn't send textEdited, so showing the number doesn't write it back to the model.
  m_pNumber->setText(QString::number(Entry().GetAlternative(alt).m_nCheckValue));
}

void CEditLexicalEntryDlg::OnClassChosen() {
  if (m_bLoading) return;
  const int32_t alt = SelectedAlternative();
  // The features and values shown belong to the class chosen before, so they go first, even when
  // no class is selected now.
  m_pFeature->clear();
  m_pValues->clear();
  if (alt < 0) {
    FlashMessage(800, "No Alternative selected");
    return;
  }
  const CQuickFeatureSet* set = m_model.FeatureSet();
  // Offers the features the model calls relevant for this class. The feature's index travels as
  // item data because the box is sorted afterwards.
  for (int32_t f : m_model.RelevantFeatures(Entry().GetAlternative(alt).m_nClass))
    m_pFeature->addItem(TextFromBytes(set->GetFeature(f).m_strName), f);
  m_pFeature->model()->sort(0);
  // Leaves no feature chosen, so the value list stays empty until the user picks one.
  m_pFeature->setCurrentIndex(-1);
  ShowCowords(alt);
  // Opens the feature list as the next step for the user, but not while the dialog is still
  // hidden.
  if (isVisible() && m_pFeature->count() > 0) m_pFeature->showPopup();
}

void CEditLexicalEntryDlg::OnFeatureChosen() {
  m_pValues->clear();
  const int index = m_pFeature->currentIndex();
  // With no feature chosen the value list stays empty, and the box opens to ask for one.
  if (index < 0) {
    FlashMessage(800, "No Feature selected");
    m_pFeature->showPopup();
    return;
  }
  const int32_t f = m_pFeature->itemData(index).toInt();
  const CQuickFeatureSet* set = m_model.FeatureSet();
  // The item data must still be a valid index into the current feature set before it is used.
  if (!set || f < 0 || f >= set->GetFeatureCount()) return;
  const CQuickFeature& feature = set->GetFeature(f);
  m_pCombinable->setChecked(feature.m_bCombinable);
  // One flag per value of the feature, in value order, telling whether the selected alternative
  // has it.
  const std::vector<bool> shown = m_model.SelectedValues(SelectedAlternative(), f);
  for (int v = 0; v < feature.GetValueCount(); ++v) {
    auto* item = new QListWidgetItem(TextFromBytes(feature.GetValue(v).m_strName));
    item->setData(Qt::UserRole, v);
    // The item must belong to the list before setSelected, which has no effect on an item without
    // a view.
    m_pValues->addItem(item);
    // Values beyond the end of the flags count as not selected.
    item->setSelected(static_cast<size_t>(v) < shown.size() && shown[static_cast<size_t>(v)]);
  }
}

void CEditLexicalEntryDlg::OnValueClicked(int row) {
  const int32_t alt = SelectedAlternative();
  const int index = m_pFeature->currentIndex();
  const int32_t f = index < 0 ? -1 : m_pFeature->itemData(index).toInt();
  std::vector<bool> selection;
  // Qt has already flipped the clicked row, so the flags describe the list as it stands after the
  // click.
  for (int i = 0; i < m_pValues->count(); ++i) selection.push_back(m_pValues->item(i)->isSelected());
  const LexEditMessage m = m_model.ClickValue(alt, f, row, selection);
  if (m) {
    // The duration comes from the model, but the text is picked here: a missing class is named
    // before a missing feature.
    FlashMessage(m.m_nMs, "%s", alt < 0 ? "No Alternative selected" : "No Quick Feature selected");
    return;
  }
  // The list is set from the flags as they stand after ClickValue, so rows other than the clicked
  // one can change too. setSelected sends no itemClicked, so this handler isn't called again.
  for (int i = 0; i < m_pValues->count() && static_cast<size_t>(i) < selection.size(); ++i)
    m_pValues->item(i)->setSelected(selection[static_cast<size_t>(i)]);
  // The summary shows the new bits.
  for (int32_t i = 0; i < Entry().GetAlternativeCount() && i < m_pSummary->count(); ++i)
    m_pSummary->item(i)->setText(TextFromBytes(m_model.SummaryRow(i)));
}

void CEditLexicalEntryDlg::OnReadinessDoubleClick(int row) {
  m_model.CycleReadiness(row);
  // The lines are built anew from the model, which alone knows the next state.
  FillReadiness();
}

void CEditLexicalEntryDlg::OnAddCoword() {
  const int index = m_pCowordClass->currentIndex();
  // The class drop-down gives the coword's own class, while the class list gives the alternative
  // that receives the coword. Either is passed as -1 when nothing is chosen.
  const LexEditMessage m = m_model.AddCoword(SelectedAlternative(), BytesFromText(m_pCoword->text()),
                                             index < 0 ? -1 : m_pCowordClass->itemData(index).toInt());
  Flash(m);
  // The list is refilled after success; a refusal leaves it and the typed coword as they were.
  if (!m) ShowCowords(SelectedAlternative());
}

void CEditLexicalEntryDlg::OnChangeOrigin() {
  const int32_t chosen = m_doc.EditOrigins(std::string(), true);
  const int32_t old = Entry().m_origin.m_nIndex;
  // A dialog left without a choice gives no valid index, and choosing the same origin again
  // changes nothing.
  if (m_doc.m_origins.IsIndex(chosen) && chosen != old) {
    // Moving the entry changes the number of entries of both origins, so both lose their counted
    // mark. The old index is tested first, since the entry may have had no valid origin.
    if (m_doc.m_origins.IsIndex(old)) m_doc.m_origins.GetAt(old).m_bCounted = 0;
    m_doc.m_origins.GetAt(chosen).m_bCounted = 0;
    Entry().m_origin.m_nIndex = chosen;
  }
  // Runs even when the entry keeps its origin, because the origin's text may have been edited in
  // that dialog.
  LoadLists();
}

void CEditLexicalEntryDlg::OnNextInsert() {
  // Set before accept, because the caller reads the flag once the dialog has closed.
  m_bNextInsert = true;
  accept();
}

void CEditLexicalEntryDlg::accept() {
  const LexEditMessage m = m_model.Validate(BytesFromText(m_pText->text()));
  if (m) {
    Flash(m);
    // After a refusal the user may go on and press plain OK, which must not count as "Next
    // Insert".
    m_bNextInsert = false;
    return;
  }
  QDialog::accept();
}

// --------------------------------------------------------------- Add Entry

CAddEntryDlg::CAddEntryDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("181"));
  setWindowTitle(QStringLiteral("Add Entry"));
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(8);
  setFont(f);
  auto* grid = new QGridLayout(this);
  grid->addWidget(Text("Entry:"), 0, 0);
  m_pText = Named(new QLineEdit, 1003);
  m_pText->setMaxLength(255);
  grid->addWidget(m_pText, 0, 1);
  grid->addWidget(Text("<-can be edited"), 0, 2);
  connect(m_pText, &QLineEdit::textEdited, this, [this](const QString& t) {
    // The text is replaced only when it holds upper-case letters, so ordinary typing isn't
    // disturbed. setText doesn't send textEdited, so this handler doesn't call itself.
    if (t != t.toLower()) {
      // setText moves the cursor to the end; saving the position lets the user type on in the
      // middle of a word.
      const int at = m_pText->cursorPosition();
      m_pText->setText(t.toLower());
      m_pText->setCursorPosition(at);
    }
  });
  grid->addWidget(Text("Classes:"), 1, 0);
  m_pClasses = Named(new QListWidget, 1091);
  m_pClasses->setSelectionMode(QAbstractItemView::MultiSelection);
  m_pClasses->setSortingEnabled(true);
  grid->addWidget(m_pClasses, 1, 1);
  grid->addWidget(Text("<-at least one, but more are possible."), 1, 2);
  grid->addWidget(Text("Remark: further entry properties must be filled out later on. Origin is set to 'unknown'."), 2,
                  0, 1, 3);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  grid->addWidget(box, 3, 0, 1, 3);
  connect(box, &QDialogButtonBox::accepted, this, &CAddEntryDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &CAddEntryDlg::reject);
}

void CAddEntryDlg::DoDataExchange(CDataExchange& dx) {
  // accept takes the text and the classes from the widgets itself.
  if (dx.IsStoring()) return;
  // Other kinds keep the title set by the constructor.
  if (m_nLexiconKind == 0)
    setWindowTitle(QStringLiteral("Add Word Entry"));
  else if (m_nLexiconKind == 1)
    setWindowTitle(QStringLiteral("Add Morpheme Entry"));
  m_pText->setText(TextFromBytes(m_entry.m_strText));
  m_pClasses->clear();
  if (m_pClassList)
    for (int32_t c = kFirstUserClass; c < m_pClassList->GetCount(); ++c) {
      auto* item = new QListWidgetItem(TextFromBytes(m_pClassList->NameAt(c)));
      // The list is sorted by name, so accept reads the class index from here and not from the
      // row.
      item->setData(Qt::UserRole, c);
      m_pClasses->addItem(item);
    }
}

void CAddEntryDlg::accept() {
  std::vector<int32_t> classes;
  for (QListWidgetItem* item : m_pClasses->selectedItems()) classes.push_back(item->data(Qt::UserRole).toInt());
  // Typed text and class indexes are checked and applied in one call; a message keeps the dialog
  // open with the selection intact.
  const LexEditMessage m = AddEntryClasses(m_entry, BytesFromText(m_pText->text()), classes);
  if (m) {
    Flash(m);
    return;
  }
  QDialog::accept();
}

// ------------------------------------------------------- Edit a Selection

CEditSelectionDlg::CEditSelectionDlg(CLexiconDoc& doc, const std::vector<int32_t>& entries, QWidget* parent)
    : CQtDialog(parent), m_model(doc, entries), m_doc(doc) {
  setObjectName(QStringLiteral("170"));
  setWindowTitle(QStringLiteral("Edit a Selection of Entries together"));
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(8);
  setFont(f);
  auto* grid = new QGridLayout(this);
  auto list = [](int id) {
    auto* l = Named(new QListWidget, id);
    return l;
  };
  grid->addWidget(Text("Selected Entries"), 0, 0);
  m_pEntries = list(1091);
  m_pEntries->setSortingEnabled(true);
  // Shows which entries are concerned. Nothing can be selected, since the actions work on the
  // entries given to the model.
  m_pEntries->setSelectionMode(QAbstractItemView::NoSelection);
  grid->addWidget(m_pEntries, 1, 0, 3, 1);
  auto* prep = new QGroupBox(QStringLiteral("Action preparation"));
  auto* pg = new QGridLayout(prep);
  pg->addWidget(Text("If class (1) is"), 0, 0);
  pg->addWidget(Text("Set to class (2) "), 0, 1);
  pg->addWidget(Text("Select         Quick Feature"), 0, 2);
  pg->addWidget(Text("Quick Feature Value"), 0, 3);
  // These lists stay unsorted on purpose of the row arithmetic: a row of the first is an index
  // into m_occurringClasses, and a row of the second plus kFirstUserClass is the class.
  m_pClass1 = list(1110);
  m_pClass2 = list(1111);
  m_pFeatures = list(1112);
  m_pValues = list(1109);
  pg->addWidget(m_pClass1, 1, 0);
  pg->addWidget(m_pClass2, 1, 1);
  pg->addWidget(m_pFeatures, 1, 2);
  pg->addWidget(m_pValues, 1, 3);
  grid->addWidget(prep, 0, 1, 2, 1);
  auto* actions = new QGroupBox(QStringLiteral("Select an action"));
  auto* ag = new QVBoxLayout(actions);
  const std::pair<int, const char*> radios[] = {
      {1103, "Change occurring class (1) into class (2)"},
      {1104, "Delete occurring class (1) and convert into (opt) class (2) if was the only class"},
      {1105, "Add class (2) if it didn't occur yet"},
      {1107, "Set Quick Feature Value(s)"}};
  for (const auto& [id, text] : radios) {
    auto* r = Named(new QRadioButton(QString::fromUtf8(text)), id);
    ag->addWidget(r);
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      // Choosing a button also sends toggled(false) from the one it replaces; acting on the button
      // switched on runs OnActionChosen once.
      if (on) OnActionChosen();
    });
  }
  auto* doIt = Named(new QPushButton(QStringLiteral("Do Action")), 1108);
  doIt->setAutoDefault(false);
  ag->addWidget(doIt);
  grid->addWidget(actions, 2, 1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  grid->addWidget(box, 3, 1);
  connect(box, &QDialogButtonBox::accepted, this, &CEditSelectionDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &CEditSelectionDlg::reject);
  connect(doIt, &QPushButton::clicked, this, &CEditSelectionDlg::OnDoAction);
  connect(m_pClass1, &QListWidget::itemSelectionChanged, this, &CEditSelectionDlg::OnClass1Chosen);
  connect(m_pFeatures, &QListWidget::itemSelectionChanged, this, &CEditSelectionDlg::OnFeatureChosen);

  // Loading.
  for (int32_t e : m_model.m_entryIndexes) m_pEntries->addItem(TextFromBytes(doc.GetEntry(e).m_strText));
  const CClassNameList* classes = doc.GetClassList();
  auto name = [classes](int32_t c) {
    // A class the list doesn't know is shown by its number, so each occurring class still gets its
    // row.
    return classes && c >= 0 && c < classes->GetCount() ? TextFromBytes(classes->NameAt(c)) : QString::number(c);
  };
  for (int32_t c : m_model.m_occurringClasses) m_pClass1->addItem(name(c));
  if (classes)
    for (int32_t c = kFirstUserClass; c < classes->GetCount(); ++c) m_pClass2->addItem(name(c));
  // No class is chosen yet, which -1 stands for; OnClass1Chosen asks again for the class selected
  // there.
  m_listedFeatures = m_model.ListedFeatures(-1);
  if (const CQuickFeatureSet* set = doc.GetQuickFeatureSet())
    for (int32_t f2 : m_listedFeatures) m_pFeatures->addItem(TextFromBytes(set->GetFeature(f2).m_strName));
}

void CEditSelectionDlg::OnActionChosen() {
  auto on = [this](int id) {
    auto* r = findChild<QRadioButton*>(QString::number(id));
    return r && r->isChecked();
  };
  // Change and delete need both classes, adding needs class (2) alone, and setting a feature needs
  // class (1), the feature and its value. With 1107 checked, for instance, the second class list
  // is the one disabled.
  const bool classChange = on(1103) || on(1104);
  const bool add = on(1105);
  const bool feature = on(1107);
  m_pClass1->setEnabled(classChange || feature);
  m_pClass2->setEnabled(classChange || add);
  m_pFeatures->setEnabled(feature);
  m_pValues->setEnabled(feature);
}

void CEditSelectionDlg::OnClass1Chosen() {
  const int row = m_pClass1->currentRow();
  // Guards the use of the row as an index into m_occurringClasses.
  if (row < 0 || row >= static_cast<int>(m_model.m_occurringClasses.size())) return;
  m_listedFeatures = m_model.ListedFeatures(m_model.m_occurringClasses[static_cast<size_t>(row)]);
  m_pFeatures->clear();
  // The values shown belong to the feature chosen before, which may not be in the new list.
  m_pValues->clear();
  const CQuickFeatureSet* set = m_doc.GetQuickFeatureSet();
  if (!set) return;
  for (int32_t f : m_listedFeatures) m_pFeatures->addItem(TextFromBytes(set->GetFeature(f).m_strName));
  // A single feature leaves no choice, so it is selected at once. This runs OnFeatureChosen and
  // fills the value list.
  if (m_listedFeatures.size() == 1) m_pFeatures->setCurrentRow(0);
}

void CEditSelectionDlg::OnFeatureChosen() {
  const CQuickFeatureSet* set = m_doc.GetQuickFeatureSet();
  QListWidgetItem* item = m_pFeatures->currentItem();
  if (!set || !item) return;
  // Found by the shown name and not by the row; DoAction is handed the same name.
  const int f = set->FindFeatureLast(BytesFromText(item->text()));
  m_pValues->clear();
  for (const std::string& row : m_model.ValueRows(f)) m_pValues->addItem(TextFromBytes(row));
}

void CEditSelectionDlg::OnDoAction() {
  const std::pair<int, CEditSelectionModel::Action> radios[] = {{1103, CEditSelectionModel::kChange},
                                                                 {1104, CEditSelectionModel::kDelete},
                                                                 {1105, CEditSelectionModel::kAdd},
                                                                 {1107, CEditSelectionModel::kSetFeature}};
  const int row1 = m_pClass1->currentRow();
  // No row, or one outside the occurring classes, becomes -1 for the model to judge.
  const int32_t class1 = row1 >= 0 && row1 < static_cast<int>(m_model.m_occurringClasses.size())
                             ? m_model.m_occurringClasses[static_cast<size_t>(row1)]
                             : -1;
  const int row2 = m_pClass2->currentRow();
  // Undoes the order of filling: row 0 is kFirstUserClass, row 3 is kFirstUserClass + 3.
  const int32_t class2 = row2 < 0 ? -1 : row2 + kFirstUserClass;
  QListWidgetItem* feature = m_pFeatures->currentItem();
  for (const auto& [id, action] : radios) {
    auto* r = findChild<QRadioButton*>(QString::number(id));
    // The radio buttons share a parent and exclude one another, so at most one action runs; with
    // none checked the button does nothing.
    if (!r || !r->isChecked()) continue;
    const LexEditMessage m = m_model.DoAction(action, class1, class2, feature ? BytesFromText(feature->text()) : "",
                                              m_pValues->currentRow());
    if (m) FlashMessage(m.m_nMs, "%s", m.m_pText);
  }
}

// ------------------------------------------------------------ Search Entry

CSearchEntryDlg::CSearchEntryDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("185"));
  setWindowTitle(QStringLiteral("Search Entry"));
  auto* grid = new QGridLayout(this);
  // Named by number like the two boxes, to match the numbers used in DoDataExchange.
  auto* text = Named(new QLineEdit, 1268);
  grid->addWidget(text, 0, 0, 1, 2);
  grid->addWidget(Named(new QCheckBox(QStringLiteral("Case sensitive")), 1267), 1, 0);
  grid->addWidget(Named(new QCheckBox(QStringLiteral("Whole word")), 1269), 1, 1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  grid->addWidget(box, 2, 0, 1, 2);
  connect(box, &QDialogButtonBox::accepted, this, &CSearchEntryDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &CSearchEntryDlg::reject);
  text->setFocus();
}

void CSearchEntryDlg::DoDataExchange(CDataExchange& dx) {
  // The same three calls serve both directions: dx decides whether the members fill the widgets or
  // take their contents.
  dx.Text(1268, m_strSearch);
  dx.Check(1267, m_bCaseSensitive);
  dx.Check(1269, m_bWholeWord);
}
