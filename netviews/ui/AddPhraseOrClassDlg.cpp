/*
 * Asks for the name of one grammar item, to add it or to rename it. DoDataExchange fills the
 * controls from the members, finding out which item the name check must leave out, and on storing
 * takes the choice and the name back. OK and Next both end in accept, which closes the dialog only
 * when the name passes the check against the document. For a rename the caller sets the kind and
 * the old name before showing it.
 */
#include "netviews/ui/AddPhraseOrClassDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "grammar/AtnDoc.h"
#include "netviews/AtnViewModel.h"
#include "netviews/ui/GramDialogParts.h"
#include "platform/qt/QtText.h"

using gramdlg::Button;
using gramdlg::Named;

// Only the class choice is remembered: after adding a pseudo-phrase, the next new dialog starts on
// Phrase.
uint8_t CAddPhraseOrClassDlg::s_bLastAddWasClass = 0;

namespace {
constexpr int kMaxName = 32;
}

CAddPhraseOrClassDlg::CAddPhraseOrClassDlg(CAtnDoc* doc, bool addMode, int32_t item, QWidget* parent)
    : CQtDialog(parent), m_pDoc(doc), m_bAddMode(addMode ? 1 : 0), m_nItem(item) {
  setObjectName(QStringLiteral("143"));
  setWindowTitle(QStringLiteral("Add New Phrase or Class Name"));
  setFont(QFont(QStringLiteral("Arial"), 8));
  auto* type = new QGroupBox(QStringLiteral("Type"));
  auto* typeLayout = new QVBoxLayout(type);
  typeLayout->addWidget(Named(new QRadioButton(QStringLiteral("(Word/Morpheme) Class")), 1000));
  typeLayout->addWidget(Named(new QRadioButton(QStringLiteral("(Word/Morpheme) Phrase")), 1001));
  // A new pseudo-phrase (adding mode only).
  auto* pseudo = Named(new QRadioButton(QStringLiteral("PseudoPhrase")), 1003);
  pseudo->setVisible(m_bAddMode != 0);
  typeLayout->addWidget(pseudo);

  auto* edit = Named(new QLineEdit, 1002);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Name: ")));
  nameRow->addWidget(edit);
  auto* left = new QVBoxLayout;
  left->addWidget(type);
  left->addLayout(nameRow);
  left->addWidget(new QLabel(QStringLiteral("(take a short but unambiguous name)")));

  auto* next = Button(3, "Next");
  auto* ok = Button(1, "OK");
  auto* done = Button(2, "Done");
  auto* cancel = Button(4, "Cancel");
  next->setDefault(true);
  auto* right = new QVBoxLayout;
  // Without this, a button that gets the focus would become the default one, and Enter would no
  // longer press Next.
  for (QPushButton* b : {next, ok, done, cancel}) {
    b->setAutoDefault(false);
    right->addWidget(b);
  }
  next->setDefault(true);
  right->addStretch();
  connect(next, &QPushButton::clicked, this, &CAddPhraseOrClassDlg::OnNext);
  connect(ok, &QPushButton::clicked, this, &CAddPhraseOrClassDlg::OnOK);
  // Done and Cancel both just reject. Items added earlier through Next stay, since the caller adds
  // each one after its own dialog.
  connect(done, &QPushButton::clicked, this, &QDialog::reject);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right);
}

void CAddPhraseOrClassDlg::DoDataExchange(CDataExchange& dx) {
  const AtnItemCounts counts = m_pDoc ? CountItems(*m_pDoc) : AtnItemCounts{};
  if (!dx.IsStoring()) {
    if (m_bAddMode) {
      m_bClass = s_bLastAddWasClass;
      m_nSkipClass = m_nSkipPhrase = m_nSkipPseudoPhrase = -1;
      gramdlg::Enable(this, 2, false);
    } else {
      // A rename cannot change the kind or go on to a next item.
      for (int id : {1000, 1001, 1003, 3, 2}) gramdlg::Enable(this, id, false);
      const int32_t k = AtnIndexInKind(m_nItem, counts);
      if (m_bClass) {
        // Items are numbered phrases, pseudo-phrases, classes: with 10 phrases and 2
        // pseudo-phrases, item 14 is class 2, whose name is locked like those of classes 0 and 1.
        m_nSkipClass = m_nItem - counts.phrases - counts.pseudoPhrases;
        if (m_nSkipClass < 3) m_bNameLocked = 1;
      } else if (m_bPseudoPhrase) {
        m_nSkipPseudoPhrase = m_nItem - counts.phrases;
      } else {
        m_nSkipPhrase = k >= 0 ? m_nItem : -1;
        if (m_nSkipPhrase == 0) m_bNameLocked = 1;
      }
      if (m_bNameLocked) gramdlg::Enable(this, 1002, false);
    }
    int32_t choice = m_bClass ? 0 : m_bPseudoPhrase ? 2 : 1;
    dx.Radio({1000, 1001, 1003}, choice);
    dx.Text(1002, m_strName);
    return;
  }
  // A locked name is not read back, so the members keep what the caller set.
  if (m_bNameLocked) return;
  if (m_bAddMode) {
    int32_t choice = 1;
    dx.Radio({1000, 1001, 1003}, choice);
    m_bClass = choice == 0 ? 1 : 0;
    m_bPseudoPhrase = choice == 2 ? 1 : 0;
  }
  dx.Text(1002, m_strName, kMaxName);
}

void CAddPhraseOrClassDlg::accept() {
  if (!UpdateData(true)) return;
  // The skip indices keep a renamed item from clashing with its own name; they are -1 when adding.
  if (!m_bNameLocked && m_pDoc &&
      !gramdlg::Passed(CheckAtnItemName(*m_pDoc, m_strName, m_bClass != 0, m_bPseudoPhrase != 0, m_nSkipClass,
                                        m_nSkipPhrase, m_nSkipPseudoPhrase)))
    return;
  // Reached only with an accepted name, so a refused or cancelled addition does not change the
  // next start choice.
  if (m_bAddMode) s_bLastAddWasClass = m_bClass ? 1 : 0;
  QDialog::accept();
}

void CAddPhraseOrClassDlg::OnOK() {
  auto* edit = gramdlg::Find<QLineEdit>(this, 1002);
  if (edit && edit->text().isEmpty()) {
    FlashMessage(1000, "No Name!  To stop, click Cancel.");
    return;
  }
  accept();
}

void CAddPhraseOrClassDlg::OnNext() {
  accept();
  m_bNext = 1;
  gramdlg::Enable(this, 2, true);
}
