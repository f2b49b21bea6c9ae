/*
 * Checks that display settings pass unharmed between a CAppModes record, the controls of
 * CCustomizeDlg and the settings file. Most dialog tests start from OpenDialog, which loads the
 * Unusual() record into the controls, then work controls found by their numeric ids and compare
 * the dialog's m_modes, often as a whole record. The helpers beneath the dialog (edge colours,
 * radio exchange, font records) have tests of their own. The last test runs the whole workbench,
 * where the settings must reach theApp.m_appModes on OK and survive a restart.
 */
#include "shell/ui/CustomizeDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QTest>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>

#include "platform/docview/FileDialog.h"
#include "shell/ui/ColorSwatch.h"
#include "shell/ui/LabelFont.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/DialogChecks.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Registered during static initialization, so it is in place before RUN_ALL_TESTS. GoogleTest
// takes ownership of the environment and deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Controls carry their numeric id as object name, and findChild also searches nested children. A
// control of another type than W counts as absent. EXPECT is used because ASSERT cannot stand in a
// function that returns a value.
template <class W = QWidget>
W* Find(QWidget* dialog, int id) {
  W* w = dialog->findChild<W*>(QString::number(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

// Display settings unlike the defaults in every group.
CAppModes Unusual() {
  CAppModes m;
  m.m_nFiltering = 5;
  m.m_nShading = 3;
  m.m_nGrammarViewBackground = 3;
  m.m_nPhraseViewBackground = 1;
  m.m_bParseTreeViewOpen3D = false;
  m.m_bGrammarViewRotate = 0;
  m.m_bParseTreeViewRotate = 1;
  m.m_bUseTexture[CAppModes::useZeroTransition] = false;
  m.m_bUseTexture[CAppModes::useClass] = false;
  m.m_bFog = 0;
  m.m_bDithering = 1;
  m.m_strClassImage = "Marble.bmp";
  m.m_strPseudoPhraseTexture = "Pseudo.bmp";
  // Differs from the texture name above, so a test can tell which of the two pseudo-phrase fields
  // the dialog edits.
  m.m_strPseudoPhraseImage = "Unused.bmp";
  // Red is the lowest byte of a ColorRef: this is red 0x56, green 0x34, blue 0x12.
  m.m_crClass = 0x123456;
  m.m_nLabelFontSize = 24;
  m.m_lfLabelFont.SetFaceName("DejaVu Sans");
  // Agrees with the 24 points above at 96 dpi: 24 * 96 / 72 = 32, negative as in Windows font
  // records, where that means character height.
  m.m_lfLabelFont.lfHeight = -32;
  return m;
}

// A dialog filled from Unusual() but neither shown nor executed. The record must be set before
// UpdateData(false), which carries it into the controls.
struct OpenDialog {
  OpenDialog() {
    dlg.m_modes = Unusual();
    dlg.UpdateData(false);
  }
  CCustomizeDlg dlg;
};

TEST(ColorSwatch, EdgesLightenHalfwayAndDarkenToHalf) {
  struct Case {
    ColorRef c, light, dark;
  };
  // Each byte is worked on its own and rounded down. For 0x96, lightening gives (150 + 255) / 2 =
  // 202 = 0xCA and darkening gives 150 / 2 = 75 = 0x4B.
  for (const Case& k : {Case{0x000000, 0x7F7F7F, 0x000000}, Case{0xFFFFFF, 0xFFFFFF, 0x7F7F7F},
                        Case{0x96FFFF, 0xCAFFFF, 0x4B7F7F}, Case{0x280023, 0x937F91, 0x140011}}) {
    EXPECT_EQ(LightenHalf(k.c), k.light) << std::hex << k.c;
    EXPECT_EQ(DarkenHalf(k.c), k.dark) << std::hex << k.c;
  }
  CColorSwatch swatch;
  swatch.resize(30, 20);
  swatch.SetColor(0x96FFFF);
  const QImage img = swatch.grab().toImage();
  // On a 30 x 20 swatch the middle shows the colour itself, the top row the lightened edge and the
  // last column, x = 29, the darkened one.
  EXPECT_EQ(img.pixelColor(15, 10), QColorFromRef(0x96FFFF));
  EXPECT_EQ(img.pixelColor(15, 0), QColorFromRef(0xCAFFFF));
  EXPECT_EQ(img.pixelColor(29, 10), QColorFromRef(0x4B7F7F));
}

TEST(DataExchange, ValueRadioAndFlagPair) {
  QWidget dialog;
  auto* group1 = new QWidget(&dialog);
  auto* group2 = new QWidget(&dialog);
  // Radio buttons exclude each other only among siblings, so the two parents let 11 to 13 and 21
  // to 22 each keep a choice of their own.
  for (int id : {11, 12, 13, 21, 22}) (new QRadioButton(id < 20 ? group1 : group2))->setObjectName(QString::number(id));
  const std::vector<int> ids = {11, 12, 13};
  const std::vector<int32_t> values = {5, 7, 7};
  // Position of the checked button within ids, or -1 when none is checked.
  auto checked = [&] {
    int n = -1;
    for (size_t i = 0; i < ids.size(); ++i)
      if (dialog.findChild<QRadioButton*>(QString::number(ids[i]))->isChecked()) n = static_cast<int>(i);
    return n;
  };
  struct Show {
    int32_t value;
    int position;
  };
  for (const Show& s : {Show{5, 0}, Show{7, 2}, Show{9, 0}}) {  // searched from the end; absent: the first
    int32_t v = s.value;
    CDataExchange(&dialog, false).ValueRadio(ids, values, v);
    EXPECT_EQ(checked(), s.position) << s.value;
  }
  dialog.findChild<QRadioButton*>("12")->setChecked(true);
  int32_t stored = 0;
  CDataExchange(&dialog, true).ValueRadio(ids, values, stored);
  EXPECT_EQ(stored, 7);
  CDataExchange(&dialog, true).ValueRadio(ids, {4, 8}, stored);  // position 2 lies outside the table
  // Checking 13 selects position 2, for which {4, 8} has no value; the store then gives the
  // table's first value, 4.
  dialog.findChild<QRadioButton*>("13")->setChecked(true);
  CDataExchange(&dialog, true).ValueRadio(ids, {4, 8}, stored);
  EXPECT_EQ(stored, 4);

  int32_t flag = 0;
  // The first id stands for a set flag and the second for a cleared one: 0 checks button 22, and
  // checking 21 reads back as 1.
  CDataExchange(&dialog, false).FlagRadio(21, 22, flag);
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("22")->isChecked());
  dialog.findChild<QRadioButton*>("21")->setChecked(true);
  CDataExchange(&dialog, true).FlagRadio(21, 22, flag);
  EXPECT_EQ(flag, 1);
}

// Takes the record through the controls and back. A control that shows a value wrongly, or a store
// that touches a field without need, breaks the final comparison.
TEST(CustomizeDlg, ConfirmedUnchangedKeepsEverySetting) {
  OpenDialog o;
  EXPECT_EQ(o.dlg.windowTitle(), QStringLiteral("Customize"));
  EXPECT_TRUE(Find<QRadioButton>(&o.dlg, 1158)->isChecked());  // filtering 5
  EXPECT_TRUE(Find<QRadioButton>(&o.dlg, 1063)->isChecked());  // parse trees open as text
  EXPECT_TRUE(Find<QRadioButton>(&o.dlg, 1066)->isChecked());  // classes in pure colour
  EXPECT_EQ(Find<QLineEdit>(&o.dlg, 1006)->text(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(Find<QLineEdit>(&o.dlg, 1007)->text(), QStringLiteral("24"));
  EXPECT_EQ(Find<CColorSwatch>(&o.dlg, 1254)->Color(), 0x123456u);
  SaveShot(o.dlg, "CustomizeDlg");
  o.dlg.accept();
  EXPECT_EQ(o.dlg.result(), QDialog::Accepted);
  EXPECT_EQ(o.dlg.m_modes, Unusual());
}

TEST(CustomizeDlg, ChoicesAreStoredAtOnceAndBrowseKeepsThemAndWhatWasTyped) {
  OpenDialog o;
  FileDialogRequest asked;
  // Stands in for the file dialog and answers with a fixed path. It holds a reference to the local
  // `asked`, so the previous hook has to be put back before this test ends.
  const auto previous = SetFileDialogHook([&asked](const FileDialogRequest& r, std::string& path) {
    asked = r;
    path = "/somewhere/Media/Clouds.bmp";
    return true;
  });
  const auto cwd = std::filesystem::current_path();
  // The record changes on the click itself, before any accept().
  Find<QRadioButton>(&o.dlg, 1154)->click();  // "Linear pixel weighing"
  EXPECT_EQ(o.dlg.m_modes.m_nFiltering, 2);
  Find<QCheckBox>(&o.dlg, 1252)->click();  // fog on
  // Not yet in the record when Browse is clicked. If Browse refilled the controls without storing
  // them first, this text would be lost.
  Find<QLineEdit>(&o.dlg, 1024)->setText("Typed.bmp");
  Find<QAbstractButton>(&o.dlg, 1077)->click();  // Browse for the grammar background
  SetFileDialogHook(previous);

  EXPECT_EQ(std::filesystem::current_path(), cwd);
  EXPECT_EQ(asked.defaultExt, "bmp");
  EXPECT_EQ(std::filesystem::path(asked.initialName).filename(), "*.bmp");
  EXPECT_EQ(asked.initialName, (std::filesystem::path(CCustomizeDlg::MediaFolder(theApp.m_szWorkDir)) / "*.bmp").string());
  // Only the file name of the chosen path is kept, not its folder.
  EXPECT_EQ(Find<QLineEdit>(&o.dlg, 1079)->text(), QStringLiteral("Clouds.bmp"));
  EXPECT_EQ(Find<QLineEdit>(&o.dlg, 1024)->text(), QStringLiteral("Typed.bmp"));
  EXPECT_TRUE(Find<QRadioButton>(&o.dlg, 1154)->isChecked());
  o.dlg.accept();
  EXPECT_EQ(o.dlg.m_modes.m_nFiltering, 2);
  EXPECT_EQ(o.dlg.m_modes.m_bFog, 1);
  EXPECT_EQ(o.dlg.m_modes.m_strGrammarViewBackground, "Clouds.bmp");
  EXPECT_EQ(o.dlg.m_modes.m_strClassTransitionImage, "Typed.bmp");
}

TEST(CustomizeDlg, MediaFolderBesideTheWorkingFolderInAnyCase) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  const auto root = std::filesystem::temp_directory_path() / ("sx_media_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "work");
  // No media folder exists yet, so the answer is the plain name "Media" beside the working folder.
  // Once "MEDIA" exists, its actual spelling is returned.
  EXPECT_EQ(CCustomizeDlg::MediaFolder((root / "work").string()), (root / "Media").string());
  std::filesystem::create_directories(root / "MEDIA");
  EXPECT_EQ(CCustomizeDlg::MediaFolder((root / "work").string()), (root / "MEDIA").string());
  std::filesystem::remove_all(root);
}

TEST(CustomizeDlg, PseudoPhrasesEditTheTextureTheSceneUses) {
  OpenDialog o;
  EXPECT_EQ(Find<QLineEdit>(&o.dlg, 1020)->text(), QStringLiteral("Pseudo.bmp"));
  Find<QLineEdit>(&o.dlg, 1020)->setText("Other.bmp");
  o.dlg.accept();
  EXPECT_EQ(o.dlg.m_modes.m_strPseudoPhraseTexture, "Other.bmp");
  EXPECT_EQ(o.dlg.m_modes.m_strPseudoPhraseImage, "Unused.bmp");
}

TEST(CustomizeDlg, DefaultsForRenderingAndForEverything) {
  OpenDialog o;
  Find<QAbstractButton>(&o.dlg, 1253)->click();  // "Default": the six rendering values
  // Built from Unusual() so that the comparison also proves that settings outside the rendering
  // group stay as they were.
  CAppModes expected = Unusual();
  expected.SetDefaultRendering();
  EXPECT_EQ(o.dlg.m_modes, expected);
  EXPECT_TRUE(Find<QRadioButton>(&o.dlg, 1157)->isChecked());  // filtering 6
  EXPECT_TRUE(Find<QRadioButton>(&o.dlg, 1246)->isChecked());  // shading 2

  Find<QAbstractButton>(&o.dlg, 1081)->click();  // "Default All"
  EXPECT_EQ(o.dlg.m_modes.m_lfLabelFont.FaceName(), "Arial");
  EXPECT_EQ(o.dlg.m_modes.m_lfLabelFont.lfHeight, -32);  // the chosen size stays in the record
  EXPECT_EQ(o.dlg.m_modes.m_nLabelFontSize, 60);
  EXPECT_EQ(Find<QLineEdit>(&o.dlg, 1006)->text(), QStringLiteral("Arial"));
  // Starts from Unusual() and not from a new record, because SetDefaults leaves some of what it
  // finds, such as the font height of -32 checked above.
  CAppModes defaults = Unusual();
  defaults.SetDefaults();
  EXPECT_EQ(o.dlg.m_modes, defaults);
}

TEST(CustomizeDlg, ASwatchTakesTheChosenColour) {
  OpenDialog o;
  // Queued before the click, which does not return while the colour dialog is open; the timer
  // fires inside that dialog's own event loop.
  QTimer::singleShot(0, [] {
    auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    chooser->setCurrentColor(QColor(0x11, 0x22, 0x33));
    chooser->accept();
  });
  Find<QAbstractButton>(&o.dlg, 1255)->click();
  // QColor takes red first while ColorRef keeps it lowest, so (0x11, 0x22, 0x33) becomes 0x332211.
  EXPECT_EQ(o.dlg.m_modes.m_crPhrase, 0x332211u);
  EXPECT_EQ(Find<CColorSwatch>(&o.dlg, 1255)->Color(), 0x332211u);
}

TEST(CustomizeDlg, ChangeAsksForTheFontThenTheColour) {
  OpenDialog o;
  o.dlg.show();
  bool colourAsked = false;
  // A family the machine has: the one its font configuration gives for serif.
  const QString family = QFontInfo(QFont(QStringLiteral("serif"))).family();
  QTimer::singleShot(0, [&colourAsked, family] {
    auto* fonts = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(fonts, nullptr);
    fonts->setCurrentFont(QFont(family, 14));
    // Armed before the font dialog is accepted, since the colour dialog follows within the same
    // click and nothing else could answer it.
    QTimer::singleShot(0, [&colourAsked] {
      auto* colours = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      // No failure is recorded here; colourAsked stays false and the check after the click reports
      // it.
      if (!colours) return;
      colourAsked = true;
      colours->setCurrentColor(QColor(0x10, 0x20, 0x30));
      colours->accept();
    });
    fonts->accept();
  });
  QTest::mouseClick(Find<QAbstractButton>(&o.dlg, 1263), Qt::LeftButton);
  Settle();
  EXPECT_TRUE(colourAsked);
  EXPECT_EQ(o.dlg.m_modes.m_lfLabelFont.FaceName(), family.toStdString());
  EXPECT_EQ(o.dlg.m_modes.m_nLabelFontSize, 14);
  EXPECT_EQ(o.dlg.m_modes.m_crLabelText, 0x302010u);
  EXPECT_EQ(Find<CColorSwatch>(&o.dlg, 1260)->Color(), 0x302010u);
  EXPECT_EQ(Find<QLineEdit>(&o.dlg, 1007)->text(), QStringLiteral("14"));
}

TEST(LabelFont, LogFontRecordsFromAndToQtFonts) {
  QFont font(QStringLiteral("Arial"), 12, QFont::Bold, true);
  LogFont base;
  base.lfQuality = 3;
  const LogFont record = LogFontFromFont(font, base, 96);
  EXPECT_EQ(record.FaceName(), "Arial");
  // 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels, stored negative. The way back gives 16 * 72
  // / 96 = 12.
  EXPECT_EQ(record.lfHeight, -16);
  EXPECT_EQ(record.lfWeight, 700);
  EXPECT_EQ(record.lfItalic, 1);
  EXPECT_EQ(record.lfQuality, 3);  // fields the font does not decide stay
  EXPECT_EQ(LogFontPoints(record, 96), 12);
  const QFont back = FontFromLogFont(record, 10, 96);
  EXPECT_EQ(back.family(), QStringLiteral("Arial"));
  EXPECT_EQ(back.pointSize(), 12);
  EXPECT_TRUE(back.italic());
  EXPECT_EQ(back.weight(), QFont::Bold);
  // The second argument is a fallback size: an empty record takes the 10 points, while the record
  // above kept its own 12 despite the same argument.
  EXPECT_EQ(FontFromLogFont(LogFont{}, 10, 96).pointSize(), 10);

  QFont longName(QString(40, QLatin1Char('x')));
  // A Windows font record holds 32 characters for the face name, the closing zero included, so 40
  // are cut to 31.
  EXPECT_EQ(LogFontFromFont(longName, base, 96).FaceName().size(), 31u);
}

TEST(CustomizeDlg, FitsASmallScreenWithItsButtonsReachable) {
  OpenDialog o;
  dialogchecks::ExpectUsableAtDefaultSize(o.dlg, "Customize");
}

class CustomizeCommand : public RunningWorkbench {};

TEST_F(CustomizeCommand, OkWritesTheSettingsTheNextStartLoads) {
  ScriptedUi ui;
  Start();
  const CAppModes before = theApp.m_appModes;
  // The same edits are made twice, first cancelled and then confirmed, so only the closing button
  // can account for the different outcome.
  WithModal(ID_TOOLS_CUSTOMIZE, [](QWidget* dialog) {
    Find<QCheckBox>(dialog, 1266)->click();  // specular off
    Find<QRadioButton>(dialog, 1244)->click();  // parse trees: image from file
    Find<QLineEdit>(dialog, 1005)->setText("Tree.bmp");
    Find<QAbstractButton>(dialog, 2)->click();  // Cancel
  });
  EXPECT_EQ(theApp.m_appModes, before);
  WithModal(ID_TOOLS_CUSTOMIZE, [](QWidget* dialog) {
    Find<QCheckBox>(dialog, 1266)->click();
    Find<QRadioButton>(dialog, 1244)->click();
    Find<QLineEdit>(dialog, 1005)->setText("Tree.bmp");
    Find<QAbstractButton>(dialog, 1)->click();  // OK
  });
  CAppModes expected = before;
  // The click toggles the box, so the expected value is the opposite of whatever the workbench
  // started with.
  expected.m_bSpecular = !before.m_bSpecular;
  expected.m_nParseTreeViewBackground = 3;
  expected.m_strParseTreeViewBackground = "Tree.bmp";
  EXPECT_EQ(theApp.m_appModes, expected);
  // Written on OK already, as the next start reads them.
  CAppModes written;
  // Read while the workbench still runs, so a write made at exit cannot be what satisfies this
  // check.
  ASSERT_TRUE(LoadAppModesFile(dir_ / "Sintarix.ini", written));
  EXPECT_EQ(written, expected);
  Stop();
  ASSERT_TRUE(std::filesystem::exists(dir_ / "Sintarix.ini"));
  // Clears the settings left in memory; without this, the comparison after the restart would hold
  // even if nothing were loaded from the file.
  theApp.m_appModes = CAppModes();
  Start();
  EXPECT_EQ(theApp.m_appModes, expected);
}

}  // namespace
