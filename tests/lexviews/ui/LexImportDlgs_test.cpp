// The import dialogs, offscreen, run through the dialogs the import
// installs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>

#include "shell/AddEntryDialog.h"

#include "engine/QuickFeature.h"
#include "lexicon/LexiconDoc.h"
#include "lexviews/ui/LexImportDlgRunner.h"
#include "lexviews/ui/LexImportFormatDlg.h"
#include "lexviews/ui/LexImportMergeDlg.h"
#include "lexviews/ui/LexNamingConversionsDlg.h"
#include "lexviews/ui/UnknownFeatureValueDlg.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/DialogScript.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

// The tests fill a data struct, queue a script and call the dialog runner, which returns once the
// script has closed the dialog; then they check the result and what was written back to the
// struct. Scripts reach most controls by numeric id and must be queued before the runner is
// called. Where a ScriptedUi is present, it collects the messages raised on the way. One test
// works on the format dialog directly, without a modal run, and the last one checks how the
// runners are installed and removed.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Runs `script` in the next modal dialog of type D.
template <class D>
void Script(std::function<void(D&)> script) {
  OnNextDialog<D>([script](D& dlg) {
    script(dlg);
    // A script that leaves its dialog open, for instance because a failed ASSERT ended it early,
    // would keep the modal call from returning. The dialog is rejected so that the test fails
    // instead of hanging.
    if (dlg.isVisible()) {
      ADD_FAILURE() << "the dialog is still open";
      dlg.reject();
    }
  });
}

}  // namespace

TEST(LexImportMergeDlg, OpensOnKindFiveAndFormulaOneAndNeedsBoth) {
  CLexImportDlgRunner runner;
  LexImportMergeDialogData data;
  // Every formula except the one at index 6 is enabled.
  for (int k = 0; k < 8; ++k) data.m_abFormulaEnabled[static_cast<size_t>(k)] = k != 6;
  Script<CLexImportMergeDlg>([](CLexImportMergeDlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), "Lexicon Importing/Merging");
    EXPECT_TRUE(Child<QRadioButton>(dlg, 1052)->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dlg, 1053)->isChecked());
    for (int id : {1051, 1058, 1059}) EXPECT_FALSE(Child<QRadioButton>(dlg, id)->isEnabled()) << id;
    EXPECT_TRUE(Child<QRadioButton>(dlg, 1061)->isEnabled());
    dlg.show();
    SaveShot(dlg, "LexImportMergeDlg");
    // -1 stands for no choice. UpdateData(false) carries the data to the radio buttons, which
    // brings about a state that clicking them could not.
    dlg.m_data.m_nMergeFormula = -1;
    dlg.UpdateData(false);
    Click(dlg, 1);  // no formula: stays open
    EXPECT_TRUE(dlg.isVisible());
    dlg.m_data.m_nSourceKind = -1;
    // The formula is valid again, so the missing source alone must keep the dialog open.
    dlg.m_data.m_nMergeFormula = 2;
    dlg.UpdateData(false);
    Click(dlg, 1);  // no source
    EXPECT_TRUE(dlg.isVisible());
    // These two clicks supply the missing choices, and the data comes back with source kind 7 and
    // formula 8.
    Click(dlg, 1062);
    Click(dlg, 1061);
    Click(dlg, 1);
  });
  ASSERT_TRUE(runner.RunMergeDialog(data));
  EXPECT_EQ(data.m_nSourceKind, 7);
  EXPECT_EQ(data.m_nMergeFormula, 8);
}

namespace {

// A table with something in every kind of member.
CLexImportFieldTable FilledTable() {
  CLexImportFieldTable t;
  t.m_strSeparators = "";
  t.m_nImportable = 8;
  for (int s = 0; s < CLexImportFieldTable::kSlotCount; ++s) {
    CLexImportField& f = t.m_fields[static_cast<size_t>(s)];
    // The orders run through -1, 0, 1, 2 and 3: slot 0 gets -1, slot 4 gets 3 and slot 5 starts
    // again at -1.
    f.m_nOrder = s % 5 - 1;
    f.m_bFixedColumn = s % 3 == 0;
    // Odd slots end in a space and even ones contain a backslash, two things the edit fields have
    // to escape: "P1: " is shown with \s at its end, and the single backslash is shown doubled.
    // Both must be turned back on OK.
    f.m_strPrefix = s % 2 ? "P" + std::to_string(s) + ": " : "\\x";
    if (s < 6) f.m_strQuoteChars = "\"'";
    f.m_bReserved = s == 9;
    // One slot differs from the rest, so a mix-up of slots would show in the comparison.
    f.m_nHostField = s == 60 ? 7 : 1;
  }
  t.m_fields[3].m_bEmbedded = 1;
  t.m_fields[1].m_strLeftDelimiters = "(";
  t.m_fields[1].m_strRightDelimiters = ")]";
  t.m_fields[1].m_strSubSeparator = ", ";
  return t;
}

}  // namespace

// Confirmed unchanged, the table comes back as it went in.  "Try Auto
// Fillout" stands disabled, also beside an entry list it could read: a
// click on it changes nothing.
TEST(LexImportFormatDlg, ConfirmedUnchangedKeepsTheTable) {
  TempDir dir;
  const std::string path = (dir / "words.txt").string();
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before the dialog runs.
  std::ofstream(path) << "rose\tNOUN(f,pl)\nflos\tNOUN(m,sg)\n";
  ScriptedUi ui;
  CLexImportDlgRunner runner;
  LexImportFormatDialogData data;
  data.m_fieldTable = FilledTable();
  data.m_strPath = path;
  data.m_strFirstLine = "rose\tNOUN";
  Script<CLexImportFormatDlg>([](CLexImportFormatDlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), "Lexicon Import Format (ASCII/txt)");
    EXPECT_EQ(dlg.Edit(1157)->text(), "\\t");
    EXPECT_EQ(dlg.Edit(1004)->text(), "P1:\\s");
    EXPECT_EQ(dlg.Edit(1003)->text(), "\\\\x");
    EXPECT_EQ(dlg.Edit(1134)->text(), "rose<TAB>NOUN");
    EXPECT_FALSE(Child<QWidget>(dlg, 1160)->isEnabled());  // the embedded Feature's order
    EXPECT_FALSE(Child<QWidget>(dlg, 1174)->isEnabled());
    // Loading the controls must not count as an edit, although it sets their texts.
    EXPECT_FALSE(dlg.m_edit.m_bChanged);
    dlg.show();
    auto* fillout = Child<QPushButton>(dlg, 1207);
    EXPECT_EQ(fillout->text(), "Try Auto Fillout");
    EXPECT_TRUE(fillout->isVisible());
    EXPECT_FALSE(fillout->isEnabled());
    QTest::mouseClick(fillout, Qt::LeftButton);
    EXPECT_FALSE(dlg.m_edit.m_bChanged);
    SaveShot(dlg, "LexImportFormatDlg");
    Click(dlg, 1);
  });
  ASSERT_TRUE(runner.RunFormatDialog(data));
  EXPECT_FALSE(data.m_bChanged);
  CLexImportFieldTable expected = FilledTable();
  // The importable count and the separators are the two members that come back different from the
  // input, even though m_bChanged stays false.
  expected.m_nImportable = 6;
  expected.m_strSeparators = "\t";
  EXPECT_EQ(data.m_fieldTable, expected);
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST(LexImportFormatDlg, EditsReadBackAtOnce) {
  ScriptedUi ui;
  CLexImportFormatDlg dlg;
  dlg.LoadTable();
  // Each change to a control takes effect at once, without OK: orders 0 and 1 put the word before
  // the class in the sample line.
  dlg.Edit(1156)->setText("0");
  dlg.Edit(1158)->setText("1");
  EXPECT_TRUE(dlg.m_edit.m_bChanged);
  EXPECT_EQ(dlg.Edit(1128)->text(), "flower<TAB>NOUN");
  // Embedding needs two delimiters and a separator. As all three are empty, the dialog fills in
  // "(", ")" and "," and says so, and the sample's class gains its bracketed features.
  Child<QCheckBox>(dlg, 1209)->setChecked(true);  // Feature embedded in Class
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{
                              "Left SubDelimiter, Right SubDelimiter, Sub Separator lacking: Corrected by guess."}));
  EXPECT_EQ(dlg.Edit(1210)->text(), "(");
  EXPECT_EQ(dlg.Edit(1212)->text(), ")");
  EXPECT_EQ(dlg.Edit(1211)->text(), ",");
  EXPECT_EQ(dlg.Edit(1128)->text(), "flower<TAB>NOUN(NEUTER,PAST)");
  // An embedded feature takes its place from the class, so its own order field is locked.
  EXPECT_FALSE(dlg.Edit(1160)->isEnabled());
  ui.Clear();

  dlg.Edit(1157)->setText("\\t;\\x");
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Illegal escape sequence"});
  // The legal part, a tab and a semicolon, is taken over; the unknown escape \x is reported and
  // left out.
  EXPECT_EQ(dlg.m_edit.m_fieldTable.m_strSeparators, "\t;");
  dlg.Edit(1157)->setText("\\s");
  dlg.Edit(1003)->setText("W\\s");
  dlg.Edit(1127)->setText("'");
  dlg.Edit(1158)->setText("-");  // half typed: the order stays
  EXPECT_EQ(dlg.m_edit.m_fieldTable.m_fields[1].m_nOrder, 1);
  EXPECT_EQ(dlg.Edit(1128)->text(), "W<SPACE>'flower'<SPACE>NOUN(NEUTER,PAST)");
  // Order -1 takes the class out of the sample line, and the features embedded in it go too.
  dlg.Edit(1158)->setText("-1");
  EXPECT_EQ(dlg.Edit(1128)->text(), "W<SPACE>'flower'");
  ui.Clear();
}

TEST(LexNamingConversionsDlg, AddDeleteAndTakeBack) {
  ScriptedUi ui;
  CLexImportDlgRunner runner;
  LexNamingConversionsDialogData data;
  data.m_conversions.Add({"VERB", "Verb"});
  Script<CLexNamingConversionsDlg>([](CLexNamingConversionsDlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), "Lexicon Import Naming Conversions");
    ASSERT_EQ(dlg.m_pList->count(), 1);
    EXPECT_FALSE(Child<QWidget>(dlg, 1014)->isEnabled());
    auto* from = Child<QLineEdit>(dlg, 1003);
    auto* to = Child<QLineEdit>(dlg, 1004);
    from->setText("ADJEC");
    to->setText("Adj");
    Click(dlg, 1114);
    from->setText("ADJEC");
    // The from-name alone decides what counts as a duplicate: the message names ADJEC, while "Adj"
    // may serve as the target of several rules.
    Click(dlg, 1114);  // already there
    from->setText("AAA");
    to->setText("Adj");
    Click(dlg, 1114);
    EXPECT_EQ(dlg.m_pList->item(0)->text(), "AAA -> Adj");  // sorted
    dlg.m_pList->clearSelection();
    Click(dlg, 1119);  // nothing selected
    dlg.m_pList->setCurrentRow(2);
    // Deleting goes by the selection, not the current row, so the item is selected explicitly.
    dlg.m_pList->item(2)->setSelected(true);
    // The list is sorted but the rules keep the order they were added in: "VERB -> Verb" is row 2
    // here and rule 0 in the data. Deletion has to map one to the other, and ADJEC and AAA remain
    // in that order.
    Click(dlg, 1119);  // "VERB -> Verb"
    dlg.show();
    SaveShot(dlg, "LexNamingConversionsDlg");
    Click(dlg, 1);
  });
  ASSERT_TRUE(runner.RunNamingConversionsDialog(data));
  EXPECT_TRUE(data.m_bChanged);
  ASSERT_EQ(data.m_conversions.GetCount(), 2);
  EXPECT_EQ(data.m_conversions.m_conversions[0], (CNamingConversion{"ADJEC", "Adj"}));
  EXPECT_EQ(data.m_conversions.m_conversions[1], (CNamingConversion{"AAA", "Adj"}));
  EXPECT_EQ(ui.Flashes(),
            (std::vector<std::string>{"From-name ADJEC already in conversion rule!", "No rule selected to delete!"}));
}

namespace {

CQuickFeatureSet TwoFeatures() {
  CQuickFeatureSet set;
  set.AddFeature("Number");
  set.GetFeature(0).AddValue("sg");
  set.GetFeature(0).AddValue("pl");
  set.AddFeature("Mood");
  set.GetFeature(1).AddValue("ind");
  // "Mood" is combinable and has one value, so a value added to it gets index 1. A feature added
  // to this set gets index 2.
  set.GetFeature(1).m_bCombinable = true;
  return set;
}

}  // namespace

// The import's loop: a run that ends with Retry is run again on a fresh
// copy of the set, until one ends with OK.
TEST(UnknownFeatureValueDlg, RetryStartsOverOnAFreshCopy) {
  ScriptedUi ui;
  CLexImportDlgRunner runner;
  std::vector<std::string> ignored;
  UnknownFeatureValueDialogData data;
  // The data keeps a bare pointer, so the vector has to outlive both runs.
  data.m_pIgnoredValues = &ignored;
  // Everything a run may alter is reset except m_bInitialised, by which the second run differs
  // from the first: it opens with no answer chosen.
  auto prepare = [&data] {
    data.m_quickFeatures = TwoFeatures();
    data.m_strFoundValue = "du";
    data.m_strImportLine = "rose\tNOUN(du)";
    data.m_bIgnore = data.m_bFeatureAdded = false;
    data.m_nFeature = -1;
  };
  prepare();
  Script<CUnknownFeatureValueDlg>([](CUnknownFeatureValueDlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), "As yet Unknown Feature Value found");
    EXPECT_TRUE(Child<QRadioButton>(dlg, 1212)->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dlg, 1003)->text(), "du");
    EXPECT_EQ(Child<QLineEdit>(dlg, 1018)->text(), "rose\tNOUN(du)");
    for (int id : {1014, 1091, 1151, 1216, 1012, 1013, 1218, 1128}) EXPECT_FALSE(Child<QWidget>(dlg, id)->isEnabled()) << id;
    Click(dlg, 1124);  // sister values
    EXPECT_TRUE(dlg.m_pFeatures->isEnabled());
    ASSERT_EQ(dlg.m_pFeatures->count(), 2);
    dlg.m_pFeatures->setEditText("Person");
    Click(dlg, 1216);
    EXPECT_EQ(dlg.m_pFeatures->count(), 3);
    EXPECT_FALSE(Child<QWidget>(dlg, 1125)->isEnabled());  // no binary answer after an added feature
    dlg.m_pFeatures->setEditText("Other");
    // "Person" was already added in this run, so "Other" is refused with a message.
    Click(dlg, 1216);  // one per run
    dlg.show();
    SaveShot(dlg, "UnknownFeatureValueDlg");
    Click(dlg, 1217);
  });
  // Retry makes the runner return false, which tells the caller to prepare the data and run the
  // dialog again.
  EXPECT_FALSE(runner.RunUnknownFeatureValueDialog(data));
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Only one Feature can be added. Click Retry if you mistyped!"});
  EXPECT_TRUE(data.m_bInitialised);

  // The fresh set no longer contains "Person", so adding it again is allowed.
  prepare();
  Script<CUnknownFeatureValueDlg>([](CUnknownFeatureValueDlg& dlg) {
    for (int id : {1212, 1213, 1125, 1124}) EXPECT_FALSE(Child<QRadioButton>(dlg, id)->isChecked()) << id;
    Click(dlg, 1);  // no answer
    EXPECT_TRUE(dlg.isVisible());
    Click(dlg, 1124);
    dlg.m_pFeatures->setEditText("Person");
    Click(dlg, 1216);  // allowed again on the fresh copy
    dlg.OnChooseFeature(1);  // "Mood": refused, the added one stays
    EXPECT_EQ(dlg.m_pFeatures->currentText(), "Person");
    EXPECT_TRUE(Child<QCheckBox>(dlg, 1151)->isEnabled());
    Child<QCheckBox>(dlg, 1151)->setChecked(true);
    Click(dlg, 1);
  });
  ASSERT_TRUE(runner.RunUnknownFeatureValueDialog(data));
  EXPECT_FALSE(data.m_bIgnore);
  EXPECT_TRUE(data.m_bFeatureAdded);
  // "Person" follows the two prepared features at index 2, and "du" is its first value, index 0.
  EXPECT_EQ(data.m_nFeature, 2);
  EXPECT_EQ(data.m_nValue, 0);
  ASSERT_EQ(data.m_quickFeatures.GetFeatureCount(), 3);
  EXPECT_EQ(data.m_quickFeatures.GetFeature(2).m_strName, "Person");
  EXPECT_EQ(data.m_quickFeatures.GetFeature(2).GetValue(0).m_strName, "du");
  EXPECT_TRUE(data.m_quickFeatures.GetFeature(2).m_bCombinable);
  // The first run left one message. The second adds two, for OK without an answer and for the
  // refused choice of "Mood".
  EXPECT_EQ(ui.Flashes().size(), 3u);
}

TEST(UnknownFeatureValueDlg, AnExistingCombinableFeatureKeepsItsFlag) {
  CLexImportDlgRunner runner;
  UnknownFeatureValueDialogData data;
  data.m_quickFeatures = TwoFeatures();
  data.m_strFoundValue = "sub";
  data.m_bInitialised = true;
  Script<CUnknownFeatureValueDlg>([](CUnknownFeatureValueDlg& dlg) {
    Click(dlg, 1124);
    dlg.m_pFeatures->setCurrentIndex(1);
    // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the
    // handler is called by hand.
    dlg.OnChooseFeature(1);
    EXPECT_TRUE(Child<QCheckBox>(dlg, 1151)->isChecked());
    // The feature is already combinable, so the box shows the flag but cannot be used to change
    // it.
    EXPECT_FALSE(Child<QCheckBox>(dlg, 1151)->isEnabled());
    ASSERT_EQ(dlg.m_pValues->count(), 1);
    EXPECT_EQ(dlg.m_pValues->item(0)->text(), "ind");
    Click(dlg, 1);
  });
  ASSERT_TRUE(runner.RunUnknownFeatureValueDialog(data));
  EXPECT_EQ(data.m_nFeature, 1);
  // "sub" is appended after "ind", hence index 1.
  EXPECT_EQ(data.m_nValue, 1);
  EXPECT_TRUE(data.m_quickFeatures.GetFeature(1).m_bCombinable);
}

TEST(LexImportDlgRunner, InstallsTheImportOriginsAndAddEntryDialogs) {
  QWidget owner;
  InstallLexiconDialogRunners(&owner);
  EXPECT_NE(InstalledLexImportDialogs(), nullptr);
  EXPECT_NE(GetAddEntryDialog(), nullptr);
  // The setter returns the dialog that was installed before, so passing nullptr serves to read it;
  // the next call but one puts it back.
  EntryOriginsDialog* origins = SetEntryOriginsDialog(nullptr);
  EXPECT_NE(origins, nullptr);
  SetEntryOriginsDialog(origins);
  // A null owner removes all three dialogs, here before owner itself goes out of scope.
  InstallLexiconDialogRunners(nullptr);
  EXPECT_EQ(InstalledLexImportDialogs(), nullptr);
  EXPECT_EQ(SetEntryOriginsDialog(nullptr), nullptr);
  EXPECT_EQ(GetAddEntryDialog(), nullptr);
}
