/*
 * Resolves a bare media name to a full path by trying base folders in turn, each through FindIn,
 * which looks for a "Media" folder and then for the file in it. Both steps list the directory with
 * EntriesNoCase, and nothing is cached, so each lookup sees the disk as it is now. The one piece
 * of state is g_dataDir, which DataDirs consults before deriving folders from the running program.
 */
#include "platform/core/MediaPath.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string g_dataDir;  // "" = the default beside the program

// Folds A-Z by hand, independent of the locale; other bytes, such as those of accented UTF-8
// letters, must match exactly.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsBareName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // NUL is tested apart because the C string given to find_first_of ends at its own NUL.
  return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string ProgramPath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

// The data folders searched after the working folder: the one set, else
// those of the running program.
std::vector<std::string> DataDirs() {
  if (!g_dataDir.empty()) return {g_dataDir};
  return MediaDataDirsOf(ProgramPath());
}

// Entries of `folder` named `name` in any case: the exact spelling first,
// then the others in byte order.
std::vector<fs::path> EntriesNoCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  std::vector<fs::path> hits;
  std::vector<std::string> others;
  // A folder that cannot be opened sets `ec`, so the loop never starts and the result is empty.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (entry == name)
      hits.push_back(it->path());
    else if (EqualNoCase(entry, name))
      others.push_back(entry);
  }
  // Directory order is unspecified; sorting keeps the choice between "MEDIA" and "media" the same
  // on every run.
  std::sort(others.begin(), others.end());
  for (const std::string& o : others) hits.push_back(folder / o);
  return hits;
}

std::string FindIn(const fs::path& base, const std::string& name) {
  std::error_code ec;
  if (base.empty()) return {};
  // A variant without the file does not end the search: after a "Media" that lacks it, "MEDIA" is
  // still tried.
  for (const fs::path& media : EntriesNoCase(base, "Media")) {
    if (!fs::is_directory(media, ec)) continue;
    for (const fs::path& file : EntriesNoCase(media, name))
      if (fs::is_regular_file(file, ec)) return file.string();
  }
  return {};
}

}  // namespace

std::string FindEntryNoCase(const std::string& folder, const std::string& name) {
  std::vector<fs::path> hits = EntriesNoCase(folder, name);
  return hits.empty() ? std::string() : hits.front().string();
}

std::string FindMediaFileFrom(const std::string& workDir, const std::string& name) {
  if (!IsBareName(name)) return {};
  std::error_code ec;
  fs::path work = workDir.empty() ? fs::path() : fs::absolute(workDir, ec).lexically_normal();
  // "/a/b/" keeps its trailing slash when normalised, and its parent_path would then be "/a/b"
  // instead of "/a", so the slash is dropped first.
  if (work.has_filename() == false && work.has_parent_path()) work = work.parent_path();
  std::string hit = FindIn(work.parent_path(), name);
  if (hit.empty()) hit = FindIn(work, name);
  if (!hit.empty()) return hit;
  for (const std::string& dir : DataDirs()) {
    hit = FindIn(dir, name);
    if (!hit.empty()) break;
  }
  return hit;
}

std::string FindMediaFile(const std::string& name) {
  std::error_code ec;
  fs::path work = fs::current_path(ec);
  if (ec) return FindMediaFileFrom("", name);
  return FindMediaFileFrom(work.string(), name);
}

void SetMediaDataDir(const std::string& dir) { g_dataDir = dir; }

std::vector<std::string> MediaDataDirsOf(const std::string& program) {
  if (program.empty()) return {};
  const fs::path folder = fs::path(program).parent_path();
  // "/opt/app/bin/prog" gives "/opt/app/share/sintarix", then "/opt/app".
  return {(folder / ".." / "share" / "sintarix").lexically_normal().string(),
          folder.parent_path().string()};
}

std::string MediaDataDir() {
  const std::vector<std::string> dirs = DataDirs();
  return dirs.empty() ? std::string() : dirs.front();
}
