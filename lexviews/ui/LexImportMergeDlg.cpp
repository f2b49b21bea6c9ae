/*
 * Lets the user pick an import source and a merging formula from two radio groups built from the
 * tables below. A row's position in its table is its number in m_data: SourceIds and FormulaIds
 * keep that order, and DoDataExchange converts between it and the radio index. OnInitDialog sets
 * the enabling and the presets before the dialog shows, and accept reads the choice back.
 */
#include "lexviews/ui/LexImportMergeDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

struct Choice {
  int id;
  const char* label;
  // Lasting for sources only: OnInitDialog sets the enabling of the formula buttons again from the
  // caller's flags.
  bool disabled;
};

// The position counts, not the id: 1058 stands sixth and is therefore kind 6. Moving a row would
// change what a choice means to the importer.
const Choice kSources[] = {
    {1048, "SLX File (Syntactic Lexicon)", false},
    {1049, "MLX File (Morphologic Lexicon)", false},
    {1050, "LEX File (General Lexicon)", false},
    {1051, "MWL File (MultiWord Lexicon)", true},
    {1052, "ASCII WORD LIST (1 entry per line) with extra info like class and features", false},
    {1058, "Deriving a Morphological Lexicon from a Syntactical Lexicon", true},
    {1062, "ASCII TEXT EXTRACTION (just unformatted sentences)", false},
};

// The ids are out of sequence here: 1060 is formula 3 and 1055 is formula 5.
const Choice kFormulas[] = {
    {1053, "Clear Original Entries and Add New.", false},
    {1054, "Add New Entries to Original on all levels with priority for Import when conflicting.", false},
    {1060, "Add New Entries to Original on all levels with priority for Original when conflicting.", false},
    {1056, "Add Properties to Entries already in Original with priority for Import when conflicting.", false},
    {1055, "Add Properties to Entries already in Original, but merge both properties.", false},
    {1057, "Subtract imported entries from original (so Original is Decreased only).", false},
    {1059, "Take Corpus Frequencies From Import.", false},
    {1061, "Merge Corpus Frequencies With Import.", false},
};

template <size_t N>
std::vector<int> Ids(const Choice (&choices)[N]) {
  std::vector<int> ids;
  for (const Choice& c : choices) ids.push_back(c.id);
  return ids;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference may be held.
const std::vector<int>& CLexImportMergeDlg::SourceIds() {
  static const std::vector<int> ids = Ids(kSources);
  return ids;
}

const std::vector<int>& CLexImportMergeDlg::FormulaIds() {
  static const std::vector<int> ids = Ids(kFormulas);
  return ids;
}

CLexImportMergeDlg::CLexImportMergeDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("164"));
  setWindowTitle(QStringLiteral("Lexicon Importing/Merging"));
  setFont(QFont(QStringLiteral("Arial"), 8));

  auto group = [](const char* title, const auto& choices) {
    auto* box = new QGroupBox(QString::fromLatin1(title));
    // The buttons of one box exclude each other.
    auto* layout = new QVBoxLayout(box);
    for (const Choice& c : choices) {
      auto* b = Named(new QRadioButton(QString::fromLatin1(c.label)), c.id);
      b->setEnabled(!c.disabled);
      layout->addWidget(b);
    }
    return box;
  };
  auto* ok = Named(new QPushButton(QStringLiteral("OK")), 1);
  auto* cancel = Named(new QPushButton(QStringLiteral("Cancel")), 2);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CLexImportMergeDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CLexImportMergeDlg::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* top = new QVBoxLayout(this);
  top->addWidget(group("Import From:", kSources));
  top->addWidget(group("Merging Formula", kFormulas));
  top->addLayout(buttons);
}

void CLexImportMergeDlg::OnInitDialog() {
  // m_abFormulaEnabled needs one flag per row of kFormulas, in the same order, and must be filled
  // before this runs.
  for (size_t k = 0; k < FormulaIds().size(); ++k)
    if (auto* b = findChild<QRadioButton*>(QString::number(FormulaIds()[k]))) b->setEnabled(m_data.m_abFormulaEnabled[k]);
  // The presets replace any kind and formula the caller had put into m_data.
  m_data.m_nSourceKind = kImportAsciiWordList;
  m_data.m_nMergeFormula = kMergeClearAndAdd;
  UpdateData(false);
  // Qt hides a window when its flags change, so this belongs before the dialog is shown.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// Kind 5 becomes radio index 4 and returns as 4 + 1 = 5; -1 means no choice in both countings.
void CLexImportMergeDlg::DoDataExchange(CDataExchange& dx) {
  // Kinds and formulas count from 1; the radio groups from 0.
  int32_t source = m_data.m_nSourceKind < 0 ? -1 : m_data.m_nSourceKind - 1;
  int32_t formula = m_data.m_nMergeFormula < 0 ? -1 : m_data.m_nMergeFormula - 1;
  dx.Radio(SourceIds(), source);
  dx.Radio(FormulaIds(), formula);
  if (dx.IsStoring()) {
    m_data.m_nSourceKind = source < 0 ? -1 : source + 1;
    m_data.m_nMergeFormula = formula < 0 ? -1 : formula + 1;
  }
}

// The radio groups are read first, as the test looks at m_data. With either choice absent the
// dialog stays open without a message.
void CLexImportMergeDlg::accept() {
  UpdateData(true);
  if (m_data.m_nSourceKind < 0 || m_data.m_nMergeFormula < 0) return;
  QDialog::accept();
}
