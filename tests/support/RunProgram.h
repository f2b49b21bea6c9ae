// Starts a program as a user's desktop would and waits for it to end; the
// id of a process that is gone.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Starts `program` with `args` in `workDir` with `env` as its whole
// environment, its standard error into `errFile` when one is named, as the
// user `user` (user and group id, no other groups) when one is given (root
// only); the process id, or -1.
inline pid_t StartProgram(const std::string& program, const std::filesystem::path& workDir,
                          const std::vector<std::string>& env, const std::filesystem::path& errFile = {},
                          uid_t user = uid_t(-1), const std::vector<std::string>& args = {}) {
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (user != uid_t(-1) && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(user)) != 0 ||
                              ::setuid(user) != 0))
      ::_exit(125);
    if (::chdir(workDir.c_str()) != 0) ::_exit(126);
    if (!errFile.empty()) {
      const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  return pid < 0 ? -1 : pid;
}

// Waits for a started program to end: its exit code, -3 when a signal
// ended it, or -1 when it was killed after `limit`.
inline int WaitForProgram(pid_t pid, std::chrono::seconds limit) {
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

// Runs `program` to its end (see StartProgram); the exit code, or -1 when
// it was killed after `limit`.
inline int RunProgram(const std::string& program, const std::filesystem::path& workDir,
                      const std::vector<std::string>& env, std::chrono::seconds limit,
                      const std::filesystem::path& errFile = {}) {
  return WaitForProgram(StartProgram(program, workDir, env, errFile), limit);
}

// The id of a process that has ended and been reaped: a child that exits
// at once.
inline pid_t GonePid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}
