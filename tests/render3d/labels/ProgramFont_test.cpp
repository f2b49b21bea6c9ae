// The font installed with the program: found in the setup program's fonts
// folder, used by the labels for a face that is not installed.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <filesystem>
#include <fstream>

#include "render3d/ui/LabelPainter.h"
#include "render3d/ui/ProgramFont.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

const fs::path kPackaged = "/usr/share/fonts/truetype/open-sans/OpenSans-BoldItalic.ttf";

TEST(ProgramFont, TheInstalledFileComesFirstAndADamagedOneIsPassedOver) {
  if (!fs::exists(kPackaged)) GTEST_SKIP() << "fonts-open-sans is not installed";
  TempDir t;
  fs::create_directories(t / "damaged");
  std::ofstream(t / "damaged" / kProgramFontFile) << "not a font";
  fs::create_directories(t / "fonts");
  fs::copy_file(kPackaged, t / "fonts" / kProgramFontFile);
  ProgramFontInfo found = FindProgramFont({(t / "missing").string(), (t / "damaged").string(), (t / "fonts").string()});
  EXPECT_EQ(found.family, QStringLiteral("Open Sans"));
  EXPECT_EQ(found.file.toStdString(), (t / "fonts" / kProgramFontFile).string());
  // Without the file the font configuration's family is taken.
  found = FindProgramFont({(t / "damaged").string()});
  EXPECT_EQ(found.family, QStringLiteral("Open Sans"));
  EXPECT_TRUE(found.file.isEmpty());
}

TEST(ProgramFont, LabelsUseItForAFaceThatIsNotInstalled) {
  if (ProgramFont().family.isEmpty()) GTEST_SKIP() << "the program font is not installed";
  const QFont arial = CQtLabelTextPainter::Font({"Arial", 0x22, 12});
  EXPECT_EQ(QFontInfo(arial).family(), ProgramFont().family);
  EXPECT_TRUE(arial.bold() && arial.italic());
  // A face the machine has: the one its font configuration gives for sans-serif.
  const QString installed = QFontInfo(QFont(QStringLiteral("sans-serif"))).family();
  const QFont own = CQtLabelTextPainter::Font({installed.toStdString(), 0x22, 12});
  EXPECT_EQ(QFontInfo(own).family(), installed);
  EXPECT_FALSE(own.italic());
  EXPECT_EQ(ProgramQFont(installed, 20).family(), ProgramFont().family);
}

}  // namespace
