// Every lexicon dialog at its default size: inside a 1024 x 768 screen,
// each of its texts whole.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "lexicon/LexiconDoc.h"
#include "lexviews/ui/ChooseVisibleColumnsDlg.h"
#include "lexviews/ui/EntryOriginsDlg.h"
#include "lexviews/ui/LexEntryDlgs.h"
#include "lexviews/ui/LexImportFormatDlg.h"
#include "lexviews/ui/LexImportMergeDlg.h"
#include "lexviews/ui/LexNamingConversionsDlg.h"
#include "lexviews/ui/LexTaskDlgs.h"
#include "lexviews/ui/LexiconFilterDlg.h"
#include "platform/docview/ProfileStore.h"
#include "tests/lexviews/LexFixture.h"
#include "tests/support/DialogChecks.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Runs while the program's globals are set up, so gtest knows the environment before the first
// test creates a widget. gtest owns the object, and the pointer is kept only to have something to
// initialise.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// The filter dialog needs a view to report to. No filter is applied here, so the calls may do
// nothing.
class NoFilterView : public CLexFilterView {
 public:
  void OnFilterStrings(const CLexFilterTexts&) override {}
  void OnFilterDialogDone(const CLexFilterTexts&) override {}
  void ClearAllFilters() override {}
};

}  // namespace

TEST(LexDialogLayout, EveryDialogFitsASmallScreenWithItsTextsWhole) {
  ScriptedUi ui;
  CSynLexDoc doc;
  SetTestClasses(doc);
  AddTestEntry(doc, "walk", {3, 4}, 7);
  CLexiconTaskList tasks;
  CMemoryProfile profile;
  NoFilterView filterView;
  QWidget viewWidget;
  // Holds functions and not finished dialogs, so that each dialog is built in its own turn of the
  // loop and destroyed before the next. The objects captured by reference are declared above and
  // outlive them all.
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs = {
      {"EditLexicalEntry", [&] { return std::make_unique<CEditLexicalEntryDlg>(doc, true); }},
      {"AddEntry", [] { return std::make_unique<CAddEntryDlg>(); }},
      {"EditSelection", [&] { return std::make_unique<CEditSelectionDlg>(doc, std::vector<int32_t>{0}); }},
      {"SearchEntry", [] { return std::make_unique<CSearchEntryDlg>(); }},
      {"ChooseVisibleColumns", [] { return std::make_unique<CChooseVisibleColumnsDlg>(); }},
      {"EntryOrigins", [] { return std::make_unique<CEntryOriginsDlg>(); }},
      {"LexImportFormat", [] { return std::make_unique<CLexImportFormatDlg>(); }},
      {"LexImportMerge", [] { return std::make_unique<CLexImportMergeDlg>(); }},
      {"LexNamingConversions", [] { return std::make_unique<CLexNamingConversionsDlg>(); }},
      {"OngoingWork", [] { return std::make_unique<COngoingWorkDlg>(); }},
      {"ChooseTaskToResume", [&] { return std::make_unique<CChooseTaskToResumeDlg>(tasks); }},
      {"LexiconFilter", [&] { return std::make_unique<CLexiconFilterDlg>(&filterView, &viewWidget, &profile); }},
  };
  for (const auto& [name, make] : dialogs) {
    std::unique_ptr<QDialog> dialog = make();
    // Copies the dialog's data into its controls first, so that the texts are measured as filled
    // in. Dialogs that aren't a CQtDialog have no such step and are checked as built.
    if (auto* data = dynamic_cast<CQtDialog*>(dialog.get())) data->UpdateData(false);
    dialogchecks::ExpectUsableAtDefaultSize(*dialog, name);
  }
}
