// Starts the built workbench offscreen in a home and working folder of its
// own, with the screenshot switch that closes it again, and checks what a
// first start leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(Program, FirstStartOffscreenWritesItsSettingsAndProfile) {
  TempDir home("sx-home");
  const fs::path work = home / "Sintarix";
  const fs::path config = home / "config";
  fs::create_directories(work);
  const fs::path shot = home / "shot.png";
  std::vector<std::string> env = {
      "HOME=" + home.path.string(),
      "XDG_CONFIG_HOME=" + config.string(),
      "XDG_RUNTIME_DIR=" + home.path.string(),
      "QT_QPA_PLATFORM=offscreen",
      "SX_SCREENSHOT=" + shot.string(),
      "SX_SCREENSHOT_DELAY=200",
  };
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  EXPECT_EQ(RunProgram(SX_PROGRAM_PATH, work, env, std::chrono::seconds(60)), 0);
  EXPECT_TRUE(fs::is_regular_file(work / "Sintarix.ini"));
  EXPECT_GT(fs::file_size(work / "Sintarix.ini"), 0u);
  EXPECT_TRUE(fs::is_regular_file(config / "Orvenda" / "Sintarix IDE.ini"));
  EXPECT_TRUE(fs::is_regular_file(shot));
}

}  // namespace
