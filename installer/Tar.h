// A bounded reader and a small writer for ustar archives (the payload of the
// setup program).  The reader refuses whatever could reach outside the
// folder it extracts into: absolute names, "..", links, devices, FIFOs and
// any other kind than plain files and folders.  pax extended headers are
// understood for long names and sizes; global pax headers are skipped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TarEntry {
  enum Kind { kFile, kFolder };
  std::string name;  // relative, '/'-separated, no "." or empty parts, no final '/'
  Kind kind = kFile;
  uint64_t size = 0;    // data bytes of a file
  uint64_t offset = 0;  // where the data starts in the archive
  uint32_t mode = 0644;
  int64_t mtime = 0;
};

// Longest name accepted, and the most bytes a pax header may hold.
constexpr size_t kTarMaxName = 4096;
constexpr uint64_t kTarMaxPaxHeader = 1 << 20;

// Checks a stored name and gives its plain form ("./a//b/" gives "a/b").
// False, with the reason in `why`, for empty, absolute, ".." or control
// characters, parts longer than 255 bytes and names over kTarMaxName.
bool NormaliseTarName(std::string_view raw, std::string& out, std::string& why);

// Reads every header of the archive open at `fd`, checking each against the
// archive's size before anything is used; false with the reason in `why` for
// a damaged or refused archive (no entry is then returned).
bool ReadTarIndex(int fd, std::vector<TarEntry>& entries, std::string& why);

struct TarExtraction {
  std::vector<std::string> createdFolders;  // full paths, in creation order
  std::vector<std::string> files;           // full paths of the files written
};

// The temporary name ExtractTar writes a file to in its folder.
constexpr const char* kTarExtractTemp = ".sx-extract.tmp";

// Writes the entries into the existing folder `target`.  Folders below it
// are entered without following links, and each file is written to a
// temporary name beside its place and renamed there, so nothing lands
// outside `target` and no file is left half written.  `progress` (may be
// empty) gets the data bytes written so far and the total.  False with
// `why` and the errno value in `err`; what was written is in `done` either
// way.
bool ExtractTar(int fd, const std::vector<TarEntry>& entries, const std::string& target, TarExtraction& done,
                std::string& why, int& err, const std::function<void(uint64_t, uint64_t)>& progress = {});

// --- Writing ---

using TarBlock = std::array<uint8_t, 512>;

// One ustar header.  Names over 100 bytes are split into prefix and name at
// a '/'; false when that is impossible.
bool MakeTarHeader(TarBlock& block, const std::string& name, char type, uint64_t size, uint32_t mode = 0644,
                   int64_t mtime = 0, const std::string& link = "");

// Builds an archive in memory.
class CTarWriter {
 public:
  bool AddFolder(const std::string& name, int64_t mtime = 0);
  bool AddFile(const std::string& name, const void* data, size_t size, uint32_t mode = 0644, int64_t mtime = 0);
  // A block as it is (for hand-made archives).
  void AddRaw(const void* data, size_t size);
  // The archive with its two closing zero blocks.
  std::vector<uint8_t> Finish() const;

 private:
  std::vector<uint8_t> m_bytes;
};
