// Every dialog of the network views at its default size, filled as the
// views fill it: inside a 1024 x 768 screen, each of its texts whole.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>
#include <memory>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/ui/AddPhraseOrClassDlg.h"
#include "netviews/ui/ParseEngineParametersDlg.h"
#include "netviews/ui/ProcView.h"
#include "netviews/ui/QuickFeatureCombinationsDlg.h"
#include "netviews/ui/QuickFeatureDefaultCombinationDlg.h"
#include "netviews/ui/QuickFeaturesDefinitionDlg.h"
#include "render3d/D3DFsm.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/support/DialogChecks.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Two tests share one grammar, built afresh for each by LongNamedGrammar. The first makes the
// grammar dialogs directly, without running them, and fills each by hand before measuring it. The
// second goes through the edit commands of a CProcView, whose m_runDialog hook receives each
// dialog in place of a modal run, measures it and answers as Cancel would. Both pass every dialog
// to ExpectUsableAtDefaultSize together with a name.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// A grammar with long names, a combinable feature and a phrase whose
// station 3 has many ways out.
std::unique_ptr<CSynGramDoc> LongNamedGrammar() {
  // Phrases count from 0 in the order given: S is 0 and NounPhraseWithModifiers is 1. The five
  // readings out of station 3 carry 0.2 each, so they add up to 1.
  auto g = sxtest::GrammarBuilder()
               .Classes({"Noun", "Verb", "DeterminerOfTheNounPhrase"})
               .Feature("Number", {"singular", "plural"}, true)
               .Feature("Gender", {"masculine", "feminine", "neuter"})
               .Phrase("S").Path({"Begin", "NounPhraseWithModifiers", "End"})
               .Phrase("NounPhraseWithModifiers", 5)
               .Read(0, "DeterminerOfTheNounPhrase", 3, 1.0f)
               .Read(3, "Noun", 1, 0.2f).Read(3, "Verb", 4, 0.2f).Read(3, "Noun", 3, 0.2f)
               .Read(3, "DeterminerOfTheNounPhrase", 4, 0.2f).Read(3, "Verb", 1, 0.2f)
               .Read(4, "Noun", 1, 1.0f)
               .RelevantToPhrase("NounPhraseWithModifiers", "Number")
               .Build();
  auto doc = std::make_unique<CSynGramDoc>();
  doc->Copy(*g);
  doc->m_bContentValid = 1;
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
  // compile in a function that returns one.
  EXPECT_TRUE(sxtest::AttachProcedures(*doc));
  return doc;
}

}  // namespace

TEST(NetDialogLayout, GrammarDialogsFitASmallScreenWithTheirTextsWhole) {
  ScriptedUi ui;
  ui.SetLenient(true);
  std::unique_ptr<CSynGramDoc> doc = LongNamedGrammar();
  // Points into doc, so doc has to outlive the dialogs that receive this pointer.
  CQuickFeature* number = &doc->m_quickFeatures.GetFeature(0);
  // Factories instead of finished dialogs: each dialog is built when its turn comes and destroyed
  // before the next one is made.
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs = {
      {"QuickFeaturesDefinitionDlg",
       [&] {
         auto d = std::make_unique<CQuickFeaturesDefinitionDlg>();
         d->m_edit.LoadFrom(*doc);
         // Called by hand because no modal run does it here; the edit data is loaded first.
         d->OnInitDialog();
         d->UpdateData(false);
         return d;
       }},
      {"QuickFeatureCombinationsDlg",
       [&] {
         auto d = std::make_unique<CQuickFeatureCombinationsDlg>();
         d->m_pFeature = number;
         d->OnInitDialog();
         return d;
       }},
      {"QuickFeatureDefaultCombinationDlg",
       [&] {
         auto d = std::make_unique<CQuickFeatureDefaultCombinationDlg>();
         d->m_pFeature = number;
         d->OnInitDialog();
         return d;
       }},
      {"ParseEngineParametersDlg",
       [] {
         auto d = std::make_unique<CParseEngineParametersDlg>();
         d->m_params.SetDefaults();
         d->UpdateData(false);
         return d;
       }},
      {"AddPhraseOrClassDlg",
       [&] {
         auto d = std::make_unique<CAddPhraseOrClassDlg>(doc.get(), true, -1);
         d->UpdateData(false);
         return d;
       }},
      {"RenamePhraseOrClassDlg",
       [&] {
         // The same class as in the entry before, now with false and 1 instead of true and -1.
         auto d = std::make_unique<CAddPhraseOrClassDlg>(doc.get(), false, 1);
         d->UpdateData(false);
         return d;
       }},
  };
  for (const auto& [name, make] : dialogs) {
    std::unique_ptr<QDialog> dialog = make();
    dialogchecks::ExpectUsableAtDefaultSize(*dialog, name);
  }
}

TEST(NetDialogLayout, ProcedureDialogsFitASmallScreenWithTheirTextsWhole) {
  ScriptedUi ui;
  ui.SetLenient(true);
  std::unique_ptr<CSynGramDoc> doc = LongNamedGrammar();
  CProcDoc* proc = doc->GetProcDoc(1);
  ASSERT_NE(proc, nullptr);
  auto* view = new CProcView;
  view->m_bCreate3D = false;
  proc->AddView(view);
  view->OnInitialUpdate();
  CD3DFsm& scene = *proc->m_pScene;
  // Added before any dialog opens, so that they meet a long variable name too.
  scene.m_variables.Add(CVariable(VAR_BOOLEAN, "seenTheDeterminer"));
  int32_t fromThree = -1;
  // The last arrow leaving station 3 wins; without one, fromThree stays -1 and the assertion below
  // ends the test.
  for (int32_t t = 0; t < scene.GetTransitionCount(); ++t)
    if (scene.GetTransition(t)->m_nFrom == 3) fromThree = t;
  ASSERT_GE(fromThree, 0);

  const char* name = "";
  int shown = 0;
  // The hook holds name and shown by reference: the loop below sets name before each command and
  // reads shown after it.
  view->m_runDialog = [&](CQtDialog& d) {
    ++shown;
    d.UpdateData(false);
    dialogchecks::ExpectUsableAtDefaultSize(d, name);
    // The fields that only show a name show it whole.
    d.show();
    Settle();
    // Looked at only after show(), because isVisible() is false for every field of a hidden
    // dialog. Editable fields are left out. A text 100 pixels wide needs a field of at least 108.
    for (QLineEdit* field : d.findChildren<QLineEdit*>())
      if (field->isReadOnly() && field->isVisible()) {
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()) + 8, field->width())
            << name << ": " << field->objectName().toStdString() << " \"" << field->text().toStdString() << "\"";
      }
    d.hide();
    // Rejected is what Cancel yields in Qt, so each command sees its dialog dismissed.
    return static_cast<int>(QDialog::Rejected);
  };
  const std::pair<const char*, std::function<void()>> runs[] = {
      {"EditTransitionInstructionsDlg", [&] { view->EditTransitionInstructions(fromThree); }},
      {"EditInitInstructionsDlg", [&] { view->EditInitExitInstructions(false); }},
      {"EditPhraseVariablesDlg", [&] { view->EditPhraseVariables(); }},
      {"ChangeTransitionProbabilityDlg", [&] { view->EditProbabilities(fromThree); }},
  };
  for (const auto& [runName, run] : runs) {
    name = runName;
    const int before = shown;
    run();
    // Exactly one dialog per command: with two shown so far, the third run must leave 3. A command
    // that returns without opening its dialog fails here instead of passing unmeasured.
    EXPECT_EQ(shown, before + 1) << runName;
  }
  // Detached before it is deleted, so the document keeps no pointer to a dead view.
  proc->RemoveView(view);
  delete view;
}
