// Where the setup program puts things: the install folder's path helpers and
// the folders of the desktop (XDG base and user folders) that stand in for
// the registry and the shell's special folders.
#pragma once

#include <functional>
#include <string>
#include <vector>

// "<folder>/<name><extension>", with no doubled '/' after the folder.
std::string MakePath(const std::string& folder, const std::string& name, const std::string& extension);

// The part of `path` before its last '/', or "" when it has none.
std::string GetDirectoryPart(const std::string& path);

// The folder part of `path` below `root` (GetDirectoryPart, then without the
// root and without a leading '/'), with one '/' appended; "" when the folder
// part is the root itself.  "/media/d/Tools/Ling/readme.txt" below
// "/media/d" gives "Tools/Ling/".
std::string GetDirectoryWithoutDrive(const std::string& path, const std::string& root);

// The environment as the folders read it (getenv by default).
using EnvLookup = std::function<const char*(const char*)>;
EnvLookup ProcessEnvironment();

struct InstallFolders {
  std::string home;                // never removed
  std::string record;              // the install record file
  std::string bin;                 // the launcher's folder
  std::string applications;        // menu entries
  std::string desktopDirectories;  // menu group descriptions
  std::string menus;               // merged menu files
  std::string desktop;             // the user's desktop ("" when unknown)
  std::string fonts;               // the fonts folder
  bool systemWide = false;
};

// The product name of the record and of the instance lock.
constexpr const char* kProductName = "Sintarix IDE Light";

// The user's own folders: XDG_DATA_HOME (default ~/.local/share),
// XDG_CONFIG_HOME (~/.config), ~/.local/bin, and the desktop named in
// user-dirs.dirs (~/Desktop when it names none).  Empty folders when HOME is
// unset.
InstallFolders UserInstallFolders(const EnvLookup& env);

// The system folders under /usr/local (and /etc/xdg for menus), for an
// installation by root; the desktop stays root's own.
InstallFolders SystemInstallFolders(const EnvLookup& env);

// System folders when running as root, else the user's.
InstallFolders DefaultInstallFolders();

// The desktop folder from the text of a user-dirs.dirs file; "" when it
// names none.
std::string DesktopFromUserDirs(const std::string& text, const std::string& home);

// Where the install folder may go: the home folder first, then the mount
// points of /proc/self/mounts text `mounts` that `writable` accepts (pseudo
// file systems and read-only mounts left out), without repeats.
std::vector<std::string> InstallRoots(const std::string& home, const std::string& mounts,
                                      const std::function<bool(const std::string&)>& writable);
// The same for this machine.
std::vector<std::string> InstallRootsOfThisMachine(const std::string& home);

// The bytes free to the user on the file system holding `path` (or its
// nearest existing parent); 0 when unknown.
unsigned long long FreeBytesForUser(const std::string& path);

// `path` as the system finds it: links and ".." of the part that exists
// resolved, the rest lexically normalised, no final '/'.  A part that
// cannot be looked at is normalised lexically.
std::string ResolvedPath(const std::string& path);

// True for "/" and for the home folder, also written differently.
bool IsRootOrHome(const std::string& path, const std::string& home);
