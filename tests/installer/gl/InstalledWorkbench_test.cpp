// The setup program's payload as a user gets it: installed through the
// wizard into a home of its own, the workbench started from its menu entry
// under the X server with a grammar open, its picture held against the same
// scene from the build tree's program, then uninstalled.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "installer/ui/InstallSteps.h"
#include "installer/ui/InstallerWindow.h"
#include "platform/qt/QtProfile.h"
#include "shell/AppModes.h"
#include "shell/LingWorkSpaceDoc.h"
#include "tests/installer/InstallFixture.h"
#include "tests/installer/ui/WizardDriver.h"
#include "tests/shell/SentenceFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedUi.h"

#include "PayloadDigest.h"

using namespace installtest;
namespace fs = std::filesystem;

namespace {

// The user's files for `home`, written into `files` once: the working
// folder with a workspace of one language whose grammar stands still in
// its 3D view over a background picture, and a profile that reopens both
// at start.
void WriteUserFiles(const fs::path& files, const fs::path& home) {
  const fs::path work = files / "Sintarix";
  fs::create_directories(work);
  CLanguageDoc lang;
  sentencetest::BuildLanguage(lang);
  ASSERT_TRUE(lang.OnSaveDocument((work / "Gram.lng").string()));
  CLingWorkSpaceDoc workspace;
  ASSERT_EQ(workspace.AddLanguage("Gram"), 0);
  ASSERT_TRUE(workspace.OnSaveDocument((work / "Gram.lws").string()));
  CAppModes modes;
  modes.m_bGrammarViewRotate = 0;
  modes.m_nGrammarViewBackground = CAppModes::backgroundImage;
  ASSERT_TRUE(SaveAppModesFile(work / kAppModesFileName, modes));
  CQtProfile profile(QString::fromStdString(
      (files / ".config" / kProfileOrganisation / (std::string(kProfileApplication) + ".ini")).string()));
  profile.WriteInt(kProfileSection, "OptionFlags", 407);  // reopen the workspace and its language
  profile.WriteString(kProfileSection, "LastOpenedWorkspace", (home / "Sintarix" / "Gram.lws").string());
  profile.WriteString(kProfileSection, "LastOpenedLanguage", "Gram");
  ASSERT_TRUE(profile.Sync());
}

struct WorkbenchRun {
  int rc = -9;
  QImage picture;
  std::string traces;
};

// Puts the user's files in place and starts `program` in `workDir` on this
// test's X display.
WorkbenchRun StartWorkbench(const std::string& program, const fs::path& files, const fs::path& home,
                            const fs::path& workDir, const fs::path& shot) {
  fs::copy(files, home, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path runtime = home.parent_path() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  std::vector<std::string> env = {
      "HOME=" + home.string(),
      "XDG_RUNTIME_DIR=" + runtime.string(),
      "SX_SCREENSHOT=" + shot.string(),
      "SX_SCREENSHOT_DELAY=1500",
      "SX_TRACE=1",
      "SX_NO_LOGO=1",  // the logo waits for a click
  };
  for (const char* name : {"PATH", "DISPLAY", "XAUTHORITY"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  WorkbenchRun run;
  const fs::path err = shot.string() + ".log";
  run.rc = RunProgram(program, workDir, env, std::chrono::seconds(40), err);
  run.traces = ReadText(err);
  run.picture.load(QString::fromStdString(shot.string()));
  if (const char* dir = std::getenv("SX_SHOT_DIR"))
    fs::copy_file(shot, fs::path(dir) / shot.filename(), fs::copy_options::overwrite_existing);
  return run;
}

// The frames that the program traced as standing in its screenshot.
QRegion FramesOf(const WorkbenchRun& run) {
  QRegion frames;
  std::istringstream in(run.traces);
  for (std::string line; std::getline(in, line);) {
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(line.c_str(), "screenshot frame %d %d %d %d", &x, &y, &w, &h) == 4) frames += QRect(x, y, w, h);
  }
  return frames;
}

bool Near(QRgb a, QRgb b) {
  constexpr int kTolerance = 40;
  return std::abs(qRed(a) - qRed(b)) <= kTolerance && std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

#ifdef SX_SETUP_PROGRAM

TEST(InstalledWorkbench, ShowsTheBuildTreesSceneWithItsFontAndUninstallsWithoutTrace) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  TestApplication(true);
  Home h;
  ScriptedUi ui;
  WizardInstall install(h, (fs::path(SX_SETUP_PROGRAM).parent_path() / "z").string(), kPayloadDigest);
  ASSERT_NO_FATAL_FAILURE(install.Install(ui));

  const std::string exec = EntryKeys(h.home() / ".local/share/applications" / kMenuEntryFile)["Exec"];
  const std::vector<std::string> args = ExecArguments(exec);
  ASSERT_EQ(args.size(), 1u) << exec;

  const fs::path files = h.dir.path / "user";
  WriteUserFiles(files, h.home());
  // As a desktop starts an entry without a Path: in the home folder.
  const WorkbenchRun installed =
      StartWorkbench(args[0], files, h.home(), h.home(), h.dir.path / "installed-workbench.png");
  // The build tree's program as scripts/run starts it, in the working folder.
  const WorkbenchRun built = StartWorkbench(SX_PROGRAM_PATH, files, h.home(), h.home() / "Sintarix",
                                            h.dir.path / "build-tree-workbench.png");
  // The installed program once more with every picture of its media a
  // plain grey: what the scene is without its textures and label
  // backgrounds, all else alike.
  const fs::path media = h.home() / "Orvenda/Media";
  const fs::path real = h.dir.path / "media";
  fs::rename(media, real);
  fs::create_directory(media);
  for (const auto& entry : fs::directory_iterator(real)) {
    QImage picture;
    if (entry.path().extension() != ".bmp" || !picture.load(QString::fromStdString(entry.path().string()))) continue;
    picture = picture.convertToFormat(QImage::Format_RGB888);
    picture.fill(QColor(128, 128, 128));
    ASSERT_TRUE(picture.save(QString::fromStdString((media / entry.path().filename()).string()), "BMP"));
  }
  const WorkbenchRun grey = StartWorkbench(args[0], files, h.home(), h.home(), h.dir.path / "workbench-grey-media.png");
  fs::remove_all(media);
  fs::rename(real, media);
  for (const WorkbenchRun* run : {&installed, &built, &grey}) {
    ASSERT_EQ(run->rc, 0) << run->traces;
    ASSERT_FALSE(run->picture.isNull());
  }
  EXPECT_NE(installed.traces.find("program font (logo and labels): Open Sans from " +
                                  (h.home() / ".local/share/fonts/OpenSans-BoldItalic.ttf").string()),
            std::string::npos)
      << installed.traces;

  // The pixels that the media make: the installed program draws them as
  // the build tree's does.  Only the frames count: the main window's
  // background is a watermark in colours that change with every paint.
  ASSERT_EQ(installed.picture.size(), built.picture.size());
  ASSERT_EQ(grey.picture.size(), built.picture.size());
  const QRegion frames = FramesOf(built);
  ASSERT_EQ(FramesOf(installed), frames) << installed.traces << built.traces;
  ASSERT_FALSE(frames.isEmpty()) << built.traces;
  int64_t textured = 0, same = 0;
  for (int y = 0; y < built.picture.height(); ++y)
    for (int x = 0; x < built.picture.width(); ++x) {
      if (!frames.contains(QPoint(x, y))) continue;
      const QRgb b = built.picture.pixel(x, y);
      if (Near(b, grey.picture.pixel(x, y))) continue;
      ++textured;
      if (Near(b, installed.picture.pixel(x, y))) ++same;
    }
  EXPECT_GT(textured, 5000);  // the grammar views' backgrounds, spheres and labels
  // Each screenshot draws its 3D views as at their clocks' start.
  EXPECT_GE(same, textured * 97 / 100) << same << " of " << textured;

  install.UninstallWithoutTrace(ui);
}

#endif

}  // namespace
