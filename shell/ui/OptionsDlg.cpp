/*
 * Builds the Options dialog in code and carries its values between COptionValues and the controls.
 * RunOptionsDialog drives it: SetValues copies the caller's values into the dialog's members,
 * DoModal shows the dialog, and after OK GetValues packs the members into a new COptionValues.
 * DoDataExchange pairs each member with a control number, the same number the constructor gave
 * that widget as its object name. A new option therefore needs matching entries in the
 * constructor, DoDataExchange, SetValues and GetValues.
 */
#include "shell/ui/OptionsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Option bits of COptionValues (see CWorkbenchApp::OptionMember).
enum : size_t {
  // Both copy methods index m_bOptions with these values, so a changed number makes the dialog
  // read and write a different option.
  bitAutoOpenLastWorkspace = 0,
  bitAutoOpenLastLanguage = 1,
  bitAutoSentenceAnalysis = 2,
  bitAutoWordAnalysis = 3,
  bitAutoShowSentenceParse = 4,
  bitAutoShowWordParse = 5,
  bitAllowParsingFlashRemarks = 6,
  bitAutoSaveLanguage = 7,
  // Has no check box of its own: the dialog shows it as the pair of radio buttons behind
  // m_nSavingMode.
  bitTimeBasedSaving = 8,
  bitAddUnknownMorphemes = 9,
  bitAddUnknownWords = 10,
};

// Stores the control number as decimal text, so 1234 becomes the name "1234". The widget comes
// back with its own type, which lets a call be nested in addWidget or followed by a method of that
// type.
template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

QCheckBox* Check(int id, const char* text) { return Named(new QCheckBox(QString::fromLatin1(text)), id); }

// Made without a parent, as in Check; the group box becomes the owner once the field is added to
// its layout.
QLineEdit* NumberField(int id) {
  auto* edit = Named(new QLineEdit, id);
  edit->setMaximumWidth(60);
  return edit;
}

}  // namespace

COptionsDlg::COptionsDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("165"));
  setWindowTitle(QStringLiteral("Options"));
  setFont(QFont(QStringLiteral("Arial"), 8));

  auto* start = new QGroupBox(QStringLiteral("Actions taken at program start"));
  auto* startLayout = new QVBoxLayout(start);
  startLayout->addWidget(Check(1234, "Auto open last opened workspace"));
  startLayout->addWidget(Check(1235, "Auto open last opened  language"));

  auto* corpus = new QGroupBox(QStringLiteral("Actions taken on Testcorpus when current sentence changes"));
  auto* corpusLayout = new QGridLayout(corpus);
  corpusLayout->addWidget(Check(1054, "Auto Word Analysis"), 0, 0);
  corpusLayout->addWidget(Check(1055, "Auto Show Word Parse"), 1, 0);
  corpusLayout->addWidget(Check(1211, "Add unknown Word Entries"), 2, 0);
  corpusLayout->addWidget(Check(1212, "Add unknown Morpheme Entries"), 3, 0);
  corpusLayout->addWidget(Check(1056, "Auto Sentence Analysis"), 0, 1);
  corpusLayout->addWidget(Check(1057, "Auto Show Sentence Parse"), 1, 1);
  corpusLayout->addWidget(Check(1087, "Allow Parsing Flash Remarks"), 2, 1);

  auto* rescue = new QGroupBox(QStringLiteral("Auto Language Rescue Files"));
  auto* rescueLayout = new QGridLayout(rescue);
  rescueLayout->addWidget(Check(1082, "Auto Save Language"), 0, 0, 1, 4);
  // This button and 1084 end up with the same parent, the group box, which is what makes Qt treat
  // them as mutually exclusive. Moving one into another container would let both be on.
  rescueLayout->addWidget(Named(new QRadioButton(QStringLiteral("Time Based Saving")), 1083), 1, 0);
  rescueLayout->addWidget(new QLabel(QStringLiteral("Every")), 1, 1);
  rescueLayout->addWidget(NumberField(1085), 1, 2);
  rescueLayout->addWidget(new QLabel(QStringLiteral("minutes after a change")), 1, 3);
  rescueLayout->addWidget(Named(new QRadioButton(QStringLiteral("Change Counting Based Saving")), 1084), 2, 0);
  rescueLayout->addWidget(new QLabel(QStringLiteral("Every")), 2, 1);
  rescueLayout->addWidget(NumberField(1004), 2, 2);
  rescueLayout->addWidget(new QLabel(QStringLiteral("changes")), 2, 3);
  // The empty fifth column takes the spare width, so the number fields and their labels stay
  // together on the left.
  rescueLayout->setColumnStretch(4, 1);

  auto* buttons = new QDialogButtonBox(Qt::Vertical);
  // Named hands back the push button itself, so it can be made the default that Enter presses.
  Named(buttons->addButton(QDialogButtonBox::Ok), 1)->setDefault(true);
  Named(buttons->addButton(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &COptionsDlg::reject);

  auto* left = new QVBoxLayout;
  left->addWidget(start);
  left->addWidget(corpus);
  left->addWidget(rescue);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addWidget(buttons, 0, Qt::AlignTop);
  resize(460, 370);
}

void COptionsDlg::DoDataExchange(CDataExchange& dx) {
  dx.Check(1235, m_bAutoOpenLastLanguage);
  dx.Check(1234, m_bAutoOpenLastWorkspace);
  dx.Check(1056, m_bAutoSentenceAnalysis);
  dx.Check(1057, m_bAutoShowSentenceParse);
  dx.Check(1055, m_bAutoShowWordParse);
  dx.Check(1054, m_bAutoWordAnalysis);
  dx.Check(1087, m_bAllowParsingFlashRemarks);
  dx.Int(1004, m_nSaveEveryNChanges, 1, 1000);
  dx.Int(1085, m_nSaveEveryNMinutes, 1, 60);
  // The order of the list gives the index: 1083 is 0 (time based) and 1084 is 1 (change counting).
  // SetValues and GetValues rely on that order.
  dx.Radio({1083, 1084}, m_nSavingMode);
  dx.Check(1082, m_bAutoSaveLanguage);
  dx.Check(1212, m_bAddUnknownMorphemes);
  dx.Check(1211, m_bAddUnknownWords);
}

// Fills the members and touches no widget, so it has to run before DoModal, as in
// RunOptionsDialog.
void COptionsDlg::SetValues(const COptionValues& v) {
  auto bit = [&v](size_t b) -> int32_t { return v.m_bOptions[b] ? 1 : 0; };
  m_bAutoSentenceAnalysis = bit(bitAutoSentenceAnalysis);
  m_bAutoShowSentenceParse = bit(bitAutoShowSentenceParse);
  m_bAutoShowWordParse = bit(bitAutoShowWordParse);
  m_bAutoWordAnalysis = bit(bitAutoWordAnalysis);
  m_bAllowParsingFlashRemarks = bit(bitAllowParsingFlashRemarks);
  m_nSaveEveryNChanges = v.m_nSaveEveryNChanges;
  m_nSaveEveryNMinutes = v.m_nSaveEveryNMinutes;
  // The flag and the index run in opposite senses: a set flag gives index 0, a cleared one index
  // 1. GetValues turns this round by testing for 0.
  m_nSavingMode = v.m_bOptions[bitTimeBasedSaving] ? 0 : 1;
  m_bAutoSaveLanguage = bit(bitAutoSaveLanguage);
  m_bAddUnknownMorphemes = bit(bitAddUnknownMorphemes);
  m_bAddUnknownWords = bit(bitAddUnknownWords);
  m_bAutoOpenLastLanguage = bit(bitAutoOpenLastLanguage);
  m_bAutoOpenLastWorkspace = bit(bitAutoOpenLastWorkspace);
}

// Starts from a fresh COptionValues, not from the one given to SetValues. A field added to that
// struct but not copied here would come back with its initial value and replace the caller's on
// OK.
COptionValues COptionsDlg::GetValues() const {
  COptionValues v;
  v.m_bOptions[bitAutoSentenceAnalysis] = m_bAutoSentenceAnalysis != 0;
  v.m_bOptions[bitAutoShowSentenceParse] = m_bAutoShowSentenceParse != 0;
  v.m_bOptions[bitAutoShowWordParse] = m_bAutoShowWordParse != 0;
  v.m_bOptions[bitAutoWordAnalysis] = m_bAutoWordAnalysis != 0;
  v.m_bOptions[bitAllowParsingFlashRemarks] = m_bAllowParsingFlashRemarks != 0;
  v.m_nSaveEveryNChanges = m_nSaveEveryNChanges;
  v.m_nSaveEveryNMinutes = m_nSaveEveryNMinutes;
  v.m_bOptions[bitTimeBasedSaving] = m_nSavingMode == 0;
  v.m_bOptions[bitAutoSaveLanguage] = m_bAutoSaveLanguage != 0;
  v.m_bOptions[bitAddUnknownMorphemes] = m_bAddUnknownMorphemes != 0;
  v.m_bOptions[bitAddUnknownWords] = m_bAddUnknownWords != 0;
  v.m_bOptions[bitAutoOpenLastLanguage] = m_bAutoOpenLastLanguage != 0;
  v.m_bOptions[bitAutoOpenLastWorkspace] = m_bAutoOpenLastWorkspace != 0;
  return v;
}

bool RunOptionsDialog(QWidget* parent, COptionValues& values) {
  COptionsDlg dlg(parent);
  dlg.SetValues(values);
  // Any result but Accepted leaves the caller's values as they were.
  if (dlg.DoModal() != QDialog::Accepted) return false;
  values = dlg.GetValues();
  return true;
}
