/*
 * Drives the options dialog in two ways: as a bare object that takes values through SetValues and
 * UpdateData(false) and gives them back through accept() and GetValues(), and through
 * ID_TOOLS_OPTIONS in a running workbench, where OK has to reach theApp and the profile. Controls
 * are looked up by numeric id, and option flags travel as one integer that Values() spreads over
 * an array. GetValues() changes after an accepted entry and stays as it was after a refused one.
 */
#include "shell/ui/OptionsDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "tests/shell/ui/RunningWorkbench.h"
#include "shell/ui/AboutDlg.h"
#include "shell/ui/LanguagePropertiesDlg.h"
#include "tests/support/DialogChecks.h"
#include "tests/support/ScriptedUi.h"

namespace {

// The initialiser registers the environment before main starts, so a QApplication exists before
// the first widget is built. googletest owns the object and deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// The object name is the control's id in decimal. The result is null when no descendant has that
// name or when it is not a W, so a wrong type looks the same as a missing control.
template <class W = QWidget>
W* Find(QWidget* dialog, int id) {
  return dialog->findChild<W*>(QString::number(id));
}

COptionValues Values(int flags, int changes, int minutes) {
  COptionValues v;
  // Bit n lands in m_bOptions[n]: 407 is 0x197, which sets options 0, 1, 2, 4, 7 and 8 and clears
  // the rest.
  for (int bit = 0; bit < COptionValues::kOptionCount; ++bit) v.m_bOptions[static_cast<size_t>(bit)] = (flags >> bit) & 1;
  v.m_nSaveEveryNChanges = changes;
  v.m_nSaveEveryNMinutes = minutes;
  return v;
}

TEST(OptionsDlg, ConfirmedUnchangedKeepsEveryValue) {
  // 0x2AA and 0x455 are complements but for bit 8, so the other options are seen both on and off
  // beside differently set neighbours; 0 and 2047 add the all-clear and all-set ends.
  for (const COptionValues& v : {Values(407, 25, 5), Values(0, 1, 1), Values(2047, 1000, 60), Values(0x2AA, 7, 11),
                                 Values(0x555 & ~0x100, 300, 30)}) {
    COptionsDlg dlg;
    dlg.SetValues(v);
    dlg.UpdateData(false);
    EXPECT_EQ(Find<QRadioButton>(&dlg, 1083)->isChecked(), v.m_bOptions[8]);
    EXPECT_EQ(Find<QRadioButton>(&dlg, 1084)->isChecked(), !v.m_bOptions[8]);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetValues(), v);
  }
}

TEST(OptionsDlg, OptionsAboutAndLanguagePropertiesFitASmallScreenWithTheirTextsWhole) {
  COptionsDlg options;
  options.SetValues(Values(407, 25, 5));
  options.UpdateData(false);
  dialogchecks::ExpectUsableAtDefaultSize(options, "Options");
  CAboutDlg about;
  dialogchecks::ExpectUsableAtDefaultSize(about, "About");
  CLanguagePropertiesDlg properties;
  properties.SetValues(LanguageProperties());
  properties.UpdateData(false);
  dialogchecks::ExpectUsableAtDefaultSize(properties, "LanguageProperties");
}

TEST(OptionsDlg, ControlsCarryTheirTexts) {
  COptionsDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Options"));
  const std::pair<int, const char*> checks[] = {
      {1056, "Auto Sentence Analysis"}, {1057, "Auto Show Sentence Parse"},     {1055, "Auto Show Word Parse"},
      {1054, "Auto Word Analysis"},     {1087, "Allow Parsing Flash Remarks"}, {1082, "Auto Save Language"},
      {1212, "Add unknown Morpheme Entries"}, {1211, "Add unknown Word Entries"},
      {1235, "Auto open last opened  language"}, {1234, "Auto open last opened workspace"},
      {1083, "Time Based Saving"},      {1084, "Change Counting Based Saving"}};
  for (const auto& [id, text] : checks) {
    auto* b = Find<QAbstractButton>(&dlg, id);
    // A missing control ends the test here, before the next line would dereference null.
    ASSERT_NE(b, nullptr) << id;
    EXPECT_EQ(b->text(), QString::fromLatin1(text));
  }
  EXPECT_NE(Find<QLineEdit>(&dlg, 1004), nullptr);
  EXPECT_NE(Find<QLineEdit>(&dlg, 1085), nullptr);
  EXPECT_NE(Find<QAbstractButton>(&dlg, 1), nullptr);
  EXPECT_NE(Find<QAbstractButton>(&dlg, 2), nullptr);
  dlg.SetValues(Values(407, 25, 5));
  dlg.UpdateData(false);
  SaveShot(dlg, "OptionsDlg");
}

TEST(OptionsDlg, NumbersOutOfRangeKeepItOpenWithTheFocusOnTheField) {
  struct Case {
    int id;
    const char* typed;
    const char* message;
  };
  // The numbers lie one step outside the limits on both sides, and "ten" shows that text which is
  // no number gets the same range message.
  const Case cases[] = {{1004, "0", "between 1 and 1000"},
                        {1004, "1001", "between 1 and 1000"},
                        {1085, "0", "between 1 and 60"},
                        {1085, "61", "between 1 and 60"},
                        {1085, "ten", "between 1 and 60"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptedUi ui;
    ui.ExpectBox(c.message);
    COptionsDlg dlg;
    dlg.SetValues(Values(407, 25, 5));
    dlg.UpdateData(false);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    SettleEvents();
    Find<QLineEdit>(&dlg, c.id)->setText(QString::fromLatin1(c.typed));
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.focusWidget(), Find<QWidget>(&dlg, c.id));
    EXPECT_TRUE(ui.AllAnswersUsed());
    EXPECT_EQ(dlg.GetValues(), Values(407, 25, 5));  // the members keep their values
  }
  // The limits themselves are accepted.
  COptionsDlg dlg;
  dlg.SetValues(Values(407, 25, 5));
  dlg.UpdateData(false);
  Find<QLineEdit>(&dlg, 1004)->setText("1000");
  Find<QLineEdit>(&dlg, 1085)->setText("60");
  dlg.accept();
  EXPECT_EQ(dlg.GetValues(), Values(407, 1000, 60));
}

class OptionsCommand : public RunningWorkbench {};

TEST_F(OptionsCommand, OkWritesTheOptionFlagsAtOnce) {
  ScriptedUi ui;
  Start();
  const int before = theApp.PackOptionFlags();
  WithModal(ID_TOOLS_OPTIONS, [](QWidget* dialog) {
    Find<QCheckBox>(dialog, 1211)->setChecked(true);  // bit 10
    Find<QRadioButton>(dialog, 1084)->setChecked(true);  // change counting: bit 8 clear
    Find<QLineEdit>(dialog, 1004)->setText("77");
    Find<QAbstractButton>(dialog, 1)->click();
  });
  // Starting from 407 (0x197), setting bit 10 gives 0x597 and clearing bit 8 gives 0x497, which is
  // 1175. Working from `before` keeps the check independent of the flags the program starts with.
  EXPECT_EQ(theApp.PackOptionFlags(), (before | 0x400) & ~0x100);
  EXPECT_EQ(theApp.m_nSaveEveryNChanges, 77);
  // Written on OK already.
  EXPECT_EQ(profile_.GetInt("Orvenda", "OptionFlags", -1), (before | 0x400) & ~0x100);
  EXPECT_EQ(profile_.GetInt("Orvenda", "SaveEveryNChanges", -1), 77);
  // Cancel changes nothing.
  WithModal(ID_TOOLS_OPTIONS, [](QWidget* dialog) {
    Find<QCheckBox>(dialog, 1211)->setChecked(false);
    Find<QAbstractButton>(dialog, 2)->click();
  });
  EXPECT_EQ(theApp.PackOptionFlags(), (before | 0x400) & ~0x100);
  Stop();
  // Read again after shutdown, so that stale values written during Stop() would show up.
  EXPECT_EQ(profile_.GetInt("Orvenda", "OptionFlags", -1), (before | 0x400) & ~0x100);
  EXPECT_EQ(profile_.GetInt("Orvenda", "SaveEveryNChanges", -1), 77);
}

}  // namespace
