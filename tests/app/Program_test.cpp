// Starts the built workbench offscreen in a home and working folder of its
// own, with the screenshot switch that closes it again, and checks what a
// first start leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs `program` in `workDir` with `env` as its whole environment; the exit
// code, or -1 when it was killed after `limit`.
int RunProgram(const std::string& program, const fs::path& workDir, const std::vector<std::string>& env,
        std::chrono::seconds limit) {
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(workDir.c_str()) != 0) ::_exit(126);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  if (pid < 0) return -2;
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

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
