// Packs the setup program's payload during the build and writes its digest
// as a header for the setup program.
//
//   sx-mkpayload <archive> <digest header> <item>...
//
// An item is "name=path" (a file, or a folder with everything below it) or
// "name/" (an empty folder).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/FileOps.h"
#include "installer/Sha256.h"
#include "installer/Tar.h"
#include "platform/core/FileIO.h"

namespace fs = std::filesystem;

namespace {

bool AddPath(CTarWriter& tar, const std::string& name, const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "sx-mkpayload: cannot read %s\n", path.c_str());
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    if (!tar.AddFolder(name, st.st_mtim.tv_sec)) return false;
    std::vector<fs::path> children;
    for (const auto& e : fs::directory_iterator(path)) children.push_back(e.path());
    std::sort(children.begin(), children.end());
    for (const auto& c : children)
      if (!AddPath(tar, name + "/" + c.filename().string(), c)) return false;
    return true;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadWholeFile(path, uint64_t(4) << 30);
  } catch (const CFileException& e) {
    std::fprintf(stderr, "sx-mkpayload: %s\n", e.what());
    return false;
  }
  if (!tar.AddFile(name, bytes.data(), bytes.size(), (st.st_mode & 0111) ? 0755 : 0644, st.st_mtim.tv_sec)) {
    std::fprintf(stderr, "sx-mkpayload: the name %s does not fit an archive header\n", name.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sx-mkpayload <archive> <digest header> <name=path | name/>...\n");
    return 2;
  }
  CTarWriter tar;
  for (int i = 3; i < argc; ++i) {
    const std::string item = argv[i];
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      if (item.empty() || item.back() != '/' || !tar.AddFolder(item)) {
        std::fprintf(stderr, "sx-mkpayload: bad item %s\n", item.c_str());
        return 1;
      }
    } else if (!AddPath(tar, item.substr(0, eq), item.substr(eq + 1))) {
      return 1;
    }
  }
  const std::vector<uint8_t> bytes = tar.Finish();
  if (const int err = WriteFileReplacing(argv[1], bytes.data(), bytes.size())) {
    std::fprintf(stderr, "sx-mkpayload: cannot write %s (error %d)\n", argv[1], err);
    return 1;
  }
  const std::string header = "// The digest of the setup program's payload, written by sx-mkpayload.\n#pragma once\n"
                             "constexpr const char kPayloadDigest[] = \"" +
                             Sha256Hex(bytes.data(), bytes.size()) + "\";\n";
  const std::string old = ReadSmallFile(argv[2], 1 << 16);
  // An unchanged header keeps its time, so the setup program is not rebuilt.
  if (old != header && WriteFileReplacing(argv[2], header) != 0) {
    std::fprintf(stderr, "sx-mkpayload: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
