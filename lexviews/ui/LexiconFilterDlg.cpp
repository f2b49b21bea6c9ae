/*
 * Lays out the filter boxes and buttons and hands their texts to the view through CLexFilterView.
 * Both "Apply" and "Done" save the histories and then copy the trimmed texts into m_texts. "Apply"
 * delivers them by a queued call and leaves the window open; "Done" delivers them directly and
 * closes it. The flag m_bDone separates the two ways out: once it is set, a queued "Apply" is
 * dropped and a second "Done" returns at once. ShowLexiconFilterDlg reuses the dialog that the
 * caller's QPointer still holds.
 */
#include "lexviews/ui/LexiconFilterDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/ui/HistoryCombo.h"
#include "util/Messages.h"

namespace {

// Gives the widget its numeric id as object name and returns it with its own type, so that
// creation and naming fit in one expression.
template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// Box and label ids of the eight class boxes, upper row then lower row.
constexpr int kClassBoxIds[CLexFilterTexts::kClassBoxes] = {1037, 1018, 1038, 1039, 1040, 1041, 1042, 1023};
constexpr int kClassLabelIds[CLexFilterTexts::kClassBoxes] = {1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036};

}  // namespace

CLexiconFilterDlg::CLexiconFilterDlg(CLexFilterView* view, QWidget* viewWidget, CProfileStore* profile)
    : CQtDialog(viewWidget), m_pParentView(view) {
  setObjectName(QStringLiteral("163"));
  setWindowTitle(QStringLiteral("Lexicon Filter Dialog"));
  setFont(QFont(QStringLiteral("Arial"), 8));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  auto combo = [this, profile](int id) {
    auto* box = Named(new CHistoryCombo(this), id);
    if (profile) box->SetProfile(profile);
    box->setMinimumWidth(130);
    return box;
  };
  auto label = [](int id, const QString& text) { return Named(new QLabel(text), id); };

  m_comboEntryFilter = combo(1044);
  m_comboFrequencyFilter = combo(1045);
  for (int k = 0; k < CLexFilterTexts::kClassBoxes; ++k) m_acomboAlternative[static_cast<size_t>(k)] = combo(kClassBoxIds[k]);

  auto* grid = new QGridLayout;
  grid->addWidget(label(1027, QStringLiteral("Entry")), 0, 0);
  grid->addWidget(m_comboEntryFilter, 1, 0);
  grid->addWidget(label(1028, QStringLiteral("Frequency")), 0, 1);
  grid->addWidget(m_comboFrequencyFilter, 1, 1);
  for (int k = 0; k < CLexFilterTexts::kClassBoxes; ++k) {
    // Labels and boxes alternate by row: k = 5 gives label row 2, box row 3 and column 2 + 1 = 3,
    // next to the Entry and Frequency columns.
    const int row = k < 4 ? 0 : 2;
    const int column = 2 + k % 4;
    grid->addWidget(label(kClassLabelIds[k], QStringLiteral("Wordclass %1").arg(k + 1)), row, column);
    grid->addWidget(m_acomboAlternative[static_cast<size_t>(k)], row + 1, column);
  }

  auto button = [this](int id, const char* text, void (CLexiconFilterDlg::*handler)()) {
    auto* b = Named(new QPushButton(QString::fromLatin1(text)), id);
    // Without this a focused button would take over the Enter key from "Apply", the default
    // button.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  QPushButton* apply = button(1, "Apply", &CLexiconFilterDlg::OnApply);
  apply->setDefault(true);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(apply);
  buttons->addWidget(button(2, "Done", &CLexiconFilterDlg::OnDone));
  buttons->addWidget(button(1046, "Clear Filters", &CLexiconFilterDlg::OnClearFilters));
  buttons->addWidget(button(1047, "Clear History", &CLexiconFilterDlg::OnClearHistory));
  buttons->addStretch(1);

  auto* top = new QHBoxLayout(this);
  top->addLayout(grid, 1);
  top->addLayout(buttons);

  // Each box's list and last text from the profile.
  m_comboEntryFilter->LoadHistory(kSection, "m_comboEntryFilter");
  m_comboFrequencyFilter->LoadHistory(kSection, "m_comboFrequencyFilter");
  for (int k = 0; k < CLexFilterTexts::kClassBoxes; ++k) {
    // The keys run from m_acomboAlternative_0 to m_acomboAlternative_7; a changed format would no
    // longer find the stored histories.
    const std::string key = FormatMessageTextF("m_acomboAlternative_%d", k);
    m_acomboAlternative[static_cast<size_t>(k)]->LoadHistory(kSection, key.c_str());
  }
}

template <class F>
void CLexiconFilterDlg::ForEachCombo(F f) {
  f(*m_comboEntryFilter);
  f(*m_comboFrequencyFilter);
  for (CHistoryCombo* box : m_acomboAlternative) f(*box);
}

void CLexiconFilterDlg::DoDataExchange(CDataExchange& dx) {
  // Data moves from the boxes to m_texts and not back, so UpdateData(false) leaves the boxes as
  // they are.
  if (!dx.IsStoring()) return;
  m_texts.m_strEntryFilter = m_comboEntryFilter->GetTrimmedText();
  m_texts.m_strFrequencyFilter = m_comboFrequencyFilter->GetTrimmedText();
  for (size_t k = 0; k < m_acomboAlternative.size(); ++k)
    m_texts.m_astrClassFilters[k] = m_acomboAlternative[k]->GetTrimmedText();
}

void CLexiconFilterDlg::SaveAndTakeTexts() {
  ForEachCombo([](CHistoryCombo& box) { box.SaveHistory(true); });
  UpdateData(true);
}

void CLexiconFilterDlg::OnApply() {
  SaveAndTakeTexts();
  // m_texts is read when the call runs, not when it is queued. With the dialog as context object,
  // Qt drops the call if the dialog is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_pParentView && !m_bDone) m_pParentView->OnFilterStrings(m_texts);
      },
      Qt::QueuedConnection);
}

void CLexiconFilterDlg::OnDone() {
  // Closing can come back here through the overridden reject(); the flag ends that second round
  // before the texts are delivered twice. For the same reason the base class's reject() is called
  // by its qualified name below.
  if (m_bDone) return;
  m_bDone = true;
  SaveAndTakeTexts();
  if (m_pParentView) m_pParentView->OnFilterDialogDone(m_texts);
  QDialog::reject();
  close();
}

void CLexiconFilterDlg::OnClearFilters() {
  ForEachCombo([](CHistoryCombo& box) { box.setEditText(QString()); });
  if (m_pParentView) m_pParentView->ClearAllFilters();
}

void CLexiconFilterDlg::OnClearHistory() {
  ForEachCombo([](CHistoryCombo& box) { box.ClearHistory(true); });
}

CLexiconFilterDlg* ShowLexiconFilterDlg(QPointer<CLexiconFilterDlg>& dialog, CLexFilterView* view,
                                        QWidget* viewWidget) {
  // The QPointer becomes null when the dialog is destroyed, so one test covers both a first
  // opening and a reopening.
  if (!dialog) dialog = new CLexiconFilterDlg(view, viewWidget);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  return dialog.data();
}
