/*
 * Derives the folders an installation uses from the environment, the user-dirs file and the mount
 * table. The environment lookup and the writability test come in as functions, so the same rules
 * run on supplied data or on the real machine. The system folders start as the user's folders and
 * then have the shared ones overwritten. Unknown results are mostly reported as empty strings or
 * 0, which callers have to test for.
 */
#include "installer/InstallPaths.h"

#include "installer/FileOps.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

// An empty folder gives "/name", a path at the root and not a relative one.
std::string MakePath(const std::string& folder, const std::string& name, const std::string& extension) {
  if (!folder.empty() && folder.back() == '/') return folder + name + extension;
  return folder + "/" + name + extension;
}

std::string GetDirectoryPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string GetDirectoryWithoutDrive(const std::string& path, const std::string& root) {
  std::string dir = GetDirectoryPart(path);
  std::string base = root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The character after the root must be '/' or the end, so that "/media/d" does not match
  // "/media/d2/x". A folder outside the root keeps its whole path apart from the leading slashes.
  if (base != "/" && dir.compare(0, base.size(), base) == 0 && (dir.size() == base.size() || dir[base.size()] == '/'))
    dir.erase(0, base.size());
  while (!dir.empty() && dir.front() == '/') dir.erase(0, 1);
  return dir.empty() ? dir : dir + "/";
}

EnvLookup ProcessEnvironment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

namespace {

std::string EnvOr(const EnvLookup& env, const char* name, const std::string& fallback) {
  const char* v = env(name);
  // The base-directory rules ignore relative values.
  if (v && *v == '/') return v;
  return fallback;
}

// The environment variable comes first, then the user-dirs file in the configuration folder, then
// "Desktop" below home.
std::string Desktop(const EnvLookup& env, const std::string& home, const std::string& config) {
  if (const char* d = env("XDG_DESKTOP_DIR"); d && *d == '/') return d;
  std::string desktop = DesktopFromUserDirs(ReadSmallFile(config + "/user-dirs.dirs"), home);
  return desktop.empty() ? home + "/Desktop" : desktop;
}

}  // namespace

InstallFolders UserInstallFolders(const EnvLookup& env) {
  InstallFolders f;
  const char* home = env("HOME");
  // A relative HOME is treated like a missing one, since the other folders are built by appending
  // to it.
  if (!home || *home != '/') return f;
  f.home = home;
  while (f.home.size() > 1 && f.home.back() == '/') f.home.pop_back();
  const std::string data = EnvOr(env, "XDG_DATA_HOME", f.home + "/.local/share");
  const std::string config = EnvOr(env, "XDG_CONFIG_HOME", f.home + "/.config");
  f.record = data + "/Orvenda/Installed/" + kProductName;
  f.bin = f.home + "/.local/bin";
  f.applications = data + "/applications";
  f.desktopDirectories = data + "/desktop-directories";
  f.menus = config + "/menus/applications-merged";
  f.fonts = data + "/fonts";
  f.desktop = Desktop(env, f.home, config);
  return f;
}

InstallFolders SystemInstallFolders(const EnvLookup& env) {
  // Only home and desktop survive from the user's folders. Without a usable HOME both are empty,
  // while the system paths below are still set.
  InstallFolders f = UserInstallFolders(env);
  f.systemWide = true;
  f.record = std::string("/usr/local/share/Orvenda/Installed/") + kProductName;
  f.bin = "/usr/local/bin";
  f.applications = "/usr/local/share/applications";
  f.desktopDirectories = "/usr/local/share/desktop-directories";
  f.menus = "/etc/xdg/menus/applications-merged";
  f.fonts = "/usr/local/share/fonts";
  return f;
}

InstallFolders DefaultInstallFolders() {
  return ::geteuid() == 0 ? SystemInstallFolders(ProcessEnvironment()) : UserInstallFolders(ProcessEnvironment());
}

// The loop runs to the end of the text, so a later usable line replaces an earlier one. Lines that
// fail a test are skipped and leave the earlier result in place.
std::string DesktopFromUserDirs(const std::string& text, const std::string& home) {
  std::istringstream in(text);
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    static const std::string key = "XDG_DESKTOP_DIR=";
    if (line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // With home "/home/u", "$HOME/Desk" drops its first five characters and becomes
    // "/home/u/Desk". "$HOMEX/Desk" fails the test on character 5 and is then rejected because it
    // does not start with '/'.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
      value = home + value.substr(5);
    else if (value.empty() || value.front() != '/')
      continue;
    // A desktop equal to the home folder means "no desktop folder".
    if (value == home || value == home + "/") continue;
    found = value;
  }
  return found;
}

namespace {

// /proc/mounts writes a space as \040 and so on.
std::string DecodeMountField(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() &&
        std::all_of(s.begin() + long(i) + 1, s.begin() + long(i) + 4, [](char c) { return c >= '0' && c <= '7'; })) {
      // For \040 this is 0*64 + 4*8 + 0 = 32, a space. The index then moves past the three digits,
      // and a backslash without three octal digits after it is copied as it stands.
      out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Matches the folder itself or anything below it: "/dev" and "/dev/shm" match, "/device" does not.
bool UnderPseudo(const std::string& point) {
  for (const char* p : {"/proc", "/sys", "/dev", "/run", "/boot/efi"})
    if (point == p || point.compare(0, std::strlen(p) + 1, std::string(p) + "/") == 0) return true;
  return false;
}

}  // namespace

std::vector<std::string> InstallRoots(const std::string& home, const std::string& mounts,
                                      const std::function<bool(const std::string&)>& writable) {
  std::vector<std::string> roots;
  // The home folder is listed without asking `writable`.
  if (!home.empty()) roots.push_back(home);
  std::istringstream in(mounts);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point, type, options;
    if (!(fields >> device >> point >> type >> options)) continue;
    // Decoding has to follow the split into fields, because a decoded space would cut the mount
    // point in two.
    point = DecodeMountField(point);
    if (point.empty() || point.front() != '/' || UnderPseudo(point)) continue;
    if (type == "tmpfs" || type == "devtmpfs" || type == "proc" || type == "sysfs" || type == "autofs" ||
        type == "squashfs")
      continue;
    // Options are compared as whole words, so "errors=remount-ro" does not make a mount read-only.
    std::istringstream opts(options);
    std::string opt;
    bool readOnly = false;
    while (std::getline(opts, opt, ',')) readOnly = readOnly || opt == "ro";
    if (readOnly || !writable(point)) continue;
    if (std::find(roots.begin(), roots.end(), point) == roots.end()) roots.push_back(point);
  }
  return roots;
}

std::vector<std::string> InstallRootsOfThisMachine(const std::string& home) {
  // ReadSmallFile gives "" when the mount table cannot be read, which leaves just the home folder,
  // if there is one.
  return InstallRoots(home, ReadSmallFile("/proc/self/mounts"),
                      [](const std::string& p) { return ::access(p.c_str(), W_OK) == 0; });
}

unsigned long long FreeBytesForUser(const std::string& path) {
  fs::path p = path;
  std::error_code ec;
  // The install folder may not exist yet, so this climbs to the nearest parent that does. The root
  // is its own parent and ends the climb; a relative path can run out and then gives 0.
  while (!p.empty() && !fs::exists(p, ec)) {
    const fs::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  struct statvfs st {};
  if (p.empty() || ::statvfs(p.c_str(), &st) != 0) return 0;
  // f_bavail leaves out the blocks reserved for root and is counted in units of f_frsize. The cast
  // comes first so that the product is computed in the wider type.
  return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

std::string ResolvedPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec || p.empty()) p = fs::path(path).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// An empty path also gives true. Both sides are resolved before comparing, so a link to the home
// folder is recognised; with an empty `home` only the root test remains.
bool IsRootOrHome(const std::string& path, const std::string& home) {
  const std::string s = ResolvedPath(path);
  if (s.empty() || s == "/") return true;
  if (home.empty()) return false;
  return s == ResolvedPath(home);
}
