// "Lexicon Filter Dialog": a modeless window of a lexicon view with a
// history box for the entry, one for the absolute frequency and one for
// each of the first eight class columns; their histories persist in the
// profile section "LexFilterHistoryCombos".
//
// Ownership: the dialog is a child of the view's widget and deletes itself
// when closed; the view (not owned) must outlive it, so a view destroys its
// dialog before it goes (destroying its widget does).
#pragma once

#include <QPointer>
#include <array>

#include "lexviews/LexFilterTexts.h"
#include "util/ui/DataExchange.h"

class CHistoryCombo;
class CProfileStore;

class CLexiconFilterDlg : public CQtDialog {
  Q_OBJECT
 public:
  static constexpr const char* kSection = "LexFilterHistoryCombos";

  // Loads every box's history and last text from `profile` (the
  // application's when null).
  CLexiconFilterDlg(CLexFilterView* view, QWidget* viewWidget, CProfileStore* profile = nullptr);

  // "Apply": histories saved with the texts on top, texts taken trimmed,
  // then the view's OnFilterStrings as a queued call.  The dialog stays.
  void OnApply();
  // "Done" (also Escape and the close box): as "Apply", but the view takes
  // the texts at once and the dialog closes and deletes itself.
  void OnDone();
  // "Clear Filters": every box's text emptied (histories stay), then the
  // view clears all its filters.
  void OnClearFilters();
  // "Clear History": every box's history removed from the profile and its
  // list emptied.
  void OnClearHistory();

  // The texts as last taken (m_strEntryFilter, m_strFrequencyFilter,
  // m_astrClassFilters).
  CLexFilterTexts m_texts;

  CHistoryCombo* m_comboEntryFilter = nullptr;
  CHistoryCombo* m_comboFrequencyFilter = nullptr;
  std::array<CHistoryCombo*, CLexFilterTexts::kClassBoxes> m_acomboAlternative{};

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  void accept() override { OnApply(); }
  void reject() override { OnDone(); }

 private:
  // Steps shared by "Apply" and "Done".
  void SaveAndTakeTexts();
  template <class F>
  void ForEachCombo(F f);

  CLexFilterView* m_pParentView;
  bool m_bDone = false;
};

// Command 2008 "&Set Filters": activates the view's dialog, or creates one
// for the view and shows it.  `dialog` is the view's m_pFilterDlg.
CLexiconFilterDlg* ShowLexiconFilterDlg(QPointer<CLexiconFilterDlg>& dialog, CLexFilterView* view,
                                        QWidget* viewWidget);
