// A temporary home with redirected XDG folders and a small payload for the
// setup program's tests.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "installer/InstallPaths.h"
#include "installer/Installer.h"
#include "installer/Sha256.h"
#include "installer/Tar.h"
#include "tests/support/TempDir.h"

namespace installtest {

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every entry below `root` with its kind and, for files, its contents.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)(); it.increment(ec)) {
    const auto rel = std::filesystem::relative(it->path(), root).string();
    if (it->is_symlink())
      out[rel] = "link";
    else if (it->is_directory())
      out[rel] = "folder";
    else
      out[rel] = "file:" + ReadText(it->path());
  }
  return out;
}

// The program of the test payload: prints its folder and arguments.
constexpr const char* kProgram = "#!/bin/sh\necho \"$(pwd)|$*\"\n";

// The setup program's stand-in that the installation copies for the
// uninstall entry.
constexpr const char* kSetupProgram = "#!/bin/sh\necho \"setup|$*\"\n";

// An archive with the program, an icon, a media file and a tiny font.
inline std::vector<uint8_t> SmallPayload(const std::string& font = "Tiny.ttf", int64_t fontTime = 1000) {
  CTarWriter w;
  w.AddFile("sintarix", kProgram, std::strlen(kProgram), 0755, 1000);
  w.AddFile("sintarix.svg", "<svg/>", 6, 0644, 1000);
  w.AddFolder("Media");
  w.AddFile("Media/Back.bmp", "BM..", 4, 0644, 1000);
  w.AddFolder("Fonts");
  w.AddFile("Fonts/" + font, "font!", 5, 0644, fontTime);
  return w.Finish();
}

// A desktop entry file's keys and their values.
inline std::map<std::string, std::string> EntryKeys(const std::filesystem::path& entry) {
  std::map<std::string, std::string> keys;
  std::istringstream in(ReadText(entry));
  for (std::string line; std::getline(in, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  return keys;
}

// Parses an Exec value back into its arguments, as a desktop does.
inline std::vector<std::string> ExecArguments(const std::string& value) {
  std::string v;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char c = value[++i];
      v += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      v += value[i];
    }
  }
  std::vector<std::string> args;
  std::string cur;
  bool quoted = false, any = false;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (quoted && c == '\\' && i + 1 < v.size()) {
      cur += v[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == '%' && i + 1 < v.size() && v[i + 1] == '%') {
      cur += '%';
      ++i;
    } else if (c == ' ' && !quoted) {
      if (any || !cur.empty()) args.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
    }
  }
  if (any || !cur.empty()) args.push_back(cur);
  return args;
}

class Home {
 public:
  Home() : dir("sx-setup") {
    std::filesystem::create_directories(home());
    env["HOME"] = home().string();
  }

  std::filesystem::path home() const { return dir.path / "home"; }

  InstallerConfig Config(const std::vector<uint8_t>& payload, const std::string& digest = "") {
    WriteBytes(dir.path / "dist" / "z", payload);
    InstallerConfig c;
    c.folders = UserInstallFolders([this](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    });
    c.payload = (dir.path / "dist" / "z").string();
    WriteText(dir.path / "dist" / "sintarix-setup", kSetupProgram);
    c.setupProgram = (dir.path / "dist" / "sintarix-setup").string();
    c.payloadDigest = digest.empty() ? Sha256Hex(payload.data(), payload.size()) : digest;
    c.freeSpace = [](const std::string&) { return 1ULL << 40; };
    c.refreshFontCache = [this](const std::string& folder) {
      fontCacheRuns.push_back(folder);
      return true;
    };
    return c;
  }

  static void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  TempDir dir;
  std::map<std::string, std::string> env;
  std::vector<std::string> fontCacheRuns;
};

// Runs `body` in a child process after `prepare` (also in the child; false
// when the child cannot be set up).  0 when the body ended without a
// failure, 1 after one (the child printed it), 77 when `prepare` failed.
inline int RunInChild(const std::function<bool()>& prepare, const std::function<void()>& body) {
  fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    if (!prepare()) ::_exit(77);
    body();
    fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

inline bool WriteSmallFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// In a child: a mount namespace of its own (in a user namespace, where the
// user keeps the rights over its own files) with a small file system of
// `kib` KiB at `folder`, read-only with `readOnly`.
inline bool MountSmallFileSystem(const std::string& folder, int kib, bool readOnly) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  if (!WriteSmallFile("/proc/self/setgroups", "deny") ||
      !WriteSmallFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteSmallFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string options = "size=" + std::to_string(kib) + "k";
  return ::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

// In a child: fills the file system holding `folder` up to its last byte.
inline bool FillFileSystem(const std::string& folder) {
  const std::string file = folder + "/filler";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  const bool full = errno == ENOSPC;
  ::close(fd);
  return full;
}

// Gives `dir` and everything in it to `uid`.
inline bool GiveTree(const std::filesystem::path& dir, uid_t uid, gid_t gid) {
  std::error_code ec;
  if (::chown(dir.c_str(), uid, gid) != 0) return false;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it)(); it.increment(ec))
    if (::lchown(it->path().c_str(), uid, gid) != 0) return false;
  return !ec;
}

// In a child: the rights of a plain user, for root ("nobody" over the
// folder `dir`, which becomes that user's until the test gives it back);
// nothing changes for others.
constexpr uid_t kNobody = 65534;
inline bool BecomePlainUser(const std::filesystem::path& dir) {
  if (::geteuid() != 0) return true;
  return GiveTree(dir, kNobody, kNobody) && ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
         ::setuid(kNobody) == 0;
}

}  // namespace installtest
