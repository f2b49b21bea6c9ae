/*
 * Reads, extracts and writes ustar archives. ReadTarIndex walks the headers without touching the
 * disk's folders and yields entries with normalised names and data offsets; ExtractTar then copies
 * the data from those offsets, so it relies on an index made from the same descriptor. Extraction
 * moves from folder to folder by descriptor, and each file goes to a temporary name before it is
 * renamed. The writing half fills headers with MakeTarHeader and collects them with their data in
 * memory; both halves share HeaderSum for the checksum.
 */
#include "installer/Tar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "installer/InstallPaths.h"
#include "platform/core/FdIO.h"

namespace {

constexpr size_t kBlock = 512;

// A NUL-terminated field of at most `len` bytes.
std::string Field(const uint8_t* p, size_t len) {
  // A field filled to its last byte has no NUL, as with a name of exactly 100 bytes, so len must
  // bound the scan.
  size_t n = 0;
  while (n < len && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// An octal number field; false for anything else (base-256 numbers too).
bool ParseOctal(const uint8_t* p, size_t len, uint64_t& value) {
  // Leading spaces are skipped and only spaces or NULs may follow the digits: "0000644" and a NUL
  // gives 420. A blank field counts as 0.
  size_t i = 0;
  while (i < len && p[i] == ' ') ++i;
  value = 0;
  for (; i < len && p[i] >= '0' && p[i] <= '7'; ++i) {
    // Stops before the multiplication by 8 could push bits out of the 64-bit value.
    if (value >> 60) return false;
    value = value * 8 + (p[i] - '0');
  }
  for (; i < len; ++i)
    if (p[i] != ' ' && p[i] != 0) return false;
  return true;
}

// The header's byte sum with its checksum field taken as spaces.
uint64_t HeaderSum(const uint8_t* b) {
  uint64_t sum = 0;
  for (size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : b[i];
  return sum;
}

bool ChecksumMatches(const uint8_t* b) {
  uint64_t stored = 0;
  return ParseOctal(b + 148, 8, stored) && HeaderSum(b) == stored;
}

// Reads exactly size bytes or fails; an end of file on the way is a failure too, and pread does
// not set errno for it.
bool ReadAt(int fd, void* data, size_t size, uint64_t pos) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t got = ::pread(fd, p, size, off_t(pos));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    pos += uint64_t(got);
    size -= size_t(got);
  }
  return true;
}

// The records of a pax extended header ("<len> <key>=<value>\n").
bool ParsePax(const std::string& text, std::string& path, bool& hasPath, uint64_t& size, bool& hasSize) {
  // A record's length counts its own digits, the space and the newline. "12 path=a/b" plus newline
  // is 12 bytes: i stops at 2, record takes the 9 bytes after the space, and value drops the
  // newline to leave "a/b". Keys other than path and size are skipped, and a repeated key
  // overrides the earlier one.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t len = 0;
    size_t i = pos;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - pos < 12) len = len * 10 + size_t(text[i++] - '0');
    // Refuses a length that leaves no room for content or runs past the text; pos therefore moves
    // forward on each pass and the loop ends.
    if (i == pos || i >= text.size() || text[i] != ' ' || len <= i - pos + 1 || len > text.size() - pos) return false;
    const std::string record = text.substr(i + 1, pos + len - i - 1);
    if (record.empty() || record.back() != '\n') return false;
    const size_t eq = record.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = record.substr(0, eq);
    const std::string value = record.substr(eq + 1, record.size() - eq - 2);
    if (key == "path") {
      path = value;
      hasPath = true;
    } else if (key == "size") {
      // Nineteen digits fit in 64 bits whatever they are; twenty might not.
      if (value.empty() || value.size() > 19) return false;
      uint64_t v = 0;
      for (char c : value) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
      }
      size = v;
      hasSize = true;
    }
    pos += len;
  }
  return true;
}

// The result has at least one part, even for an empty name, which lets ExtractTar use parts.back()
// and parts.size() - 1.
std::vector<std::string> Parts(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

bool NormaliseTarName(std::string_view raw, std::string& out, std::string& why) {
  out.clear();
  if (raw.size() > kTarMaxName) {
    why = "the name is too long";
    return false;
  }
  if (!raw.empty() && raw.front() == '/') {
    why = "absolute names are refused";
    return false;
  }
  for (unsigned char c : raw)
    if (c < 0x20 || c == 0x7f) {
      why = "control characters are refused";
      return false;
    }
  size_t start = 0;
  // The bound includes raw.size(), so a final '/' yields one last empty part, which is dropped. A
  // name made only of such parts, like "./", ends up empty and is refused below.
  while (start <= raw.size()) {
    size_t slash = raw.find('/', start);
    if (slash == std::string_view::npos) slash = raw.size();
    const std::string_view part = raw.substr(start, slash - start);
    if (part == "..") {
      why = "\"..\" is refused";
      return false;
    }
    if (part.size() > 255) {
      why = "a part of the name is too long";
      return false;
    }
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = slash + 1;
  }
  if (out.empty()) {
    why = "the name is empty";
    return false;
  }
  return true;
}

bool ReadTarIndex(int fd, std::vector<TarEntry>& entries, std::string& why) {
  entries.clear();
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "the payload is not a plain file";
    return false;
  }
  const uint64_t fileSize = uint64_t(st.st_size);
  std::vector<TarEntry> found;
  uint64_t pos = 0;
  std::string paxPath;
  uint64_t paxSize = 0;
  bool hasPaxPath = false, hasPaxSize = false, pendingPax = false;
  uint8_t b[kBlock];
  for (;;) {
    // Both tests are needed. If the padding of the last entry is cut off, pos lies past the end
    // and the unsigned difference wraps to a huge number: with 1000 bytes and pos 1024 the first
    // test passes, and ReadAt then fails.
    if (fileSize - pos < kBlock || !ReadAt(fd, b, kBlock, pos)) {
      why = "the archive ends without its end marker";
      return false;
    }
    bool zero = true;
    for (uint8_t c : b) zero = zero && c == 0;
    if (zero) break;
    const bool posix = std::memcmp(b + 257, "ustar\0", 6) == 0;
    const bool gnu = std::memcmp(b + 257, "ustar  \0", 8) == 0;
    if ((!posix && !gnu) || !ChecksumMatches(b)) {
      why = "a damaged header at byte " + std::to_string(pos);
      return false;
    }
    uint64_t size = 0, mode = 0, mtime = 0;
    if (!ParseOctal(b + 124, 12, size) || !ParseOctal(b + 100, 8, mode) || !ParseOctal(b + 136, 12, mtime)) {
      why = "a damaged header at byte " + std::to_string(pos);
      return false;
    }
    // The pax size replaces the header's before the bounds check, so the check and the step to the
    // next header both use the size that counts.
    if (hasPaxSize) size = paxSize;
    const uint64_t data = pos + kBlock;
    if (size > fileSize - data) {
      why = "an entry runs past the end of the archive";
      return false;
    }
    // Data is padded to whole blocks: 513 bytes take 1024, and 0 bytes take none.
    const uint64_t next = data + (size + kBlock - 1) / kBlock * kBlock;
    const char type = char(b[156]);
    if (type == 'x' || type == 'g') {
      // Checked before the text buffer is allocated, so a header cannot demand an arbitrary amount
      // of memory.
      if (size > kTarMaxPaxHeader) {
        why = "an oversized extended header";
        return false;
      }
      if (type == 'x') {
        std::string text(size_t(size), '\0');
        if (!ReadAt(fd, text.data(), text.size(), data) ||
            !ParsePax(text, paxPath, hasPaxPath, paxSize, hasPaxSize)) {
          why = "a damaged extended header at byte " + std::to_string(pos);
          return false;
        }
        pendingPax = true;
      }
      pos = next;
      continue;
    }
    std::string raw;
    if (hasPaxPath) {
      raw = paxPath;
    } else {
      // Only the POSIX form has a name prefix at byte 345; GNU headers use that space for other
      // fields.
      const std::string prefix = posix ? Field(b + 345, 155) : std::string();
      raw = prefix.empty() ? Field(b, 100) : prefix + "/" + Field(b, 100);
    }
    TarEntry e;
    if (!NormaliseTarName(raw, e.name, why)) {
      why = "<" + raw + ">: " + why;
      return false;
    }
    // '0', NUL and '7' (a contiguous file) are all treated as ordinary files.
    if (type == '0' || type == '\0' || type == '7') {
      e.kind = TarEntry::kFile;
    } else if (type == '5') {
      e.kind = TarEntry::kFolder;
      // next was worked out before this, so any data stored with a folder is still stepped over.
      size = 0;
    } else {
      why = "<" + raw + ">: links, devices and other special entries are refused";
      return false;
    }
    e.size = size;
    e.offset = data;
    e.mode = uint32_t(mode & 07777);
    e.mtime = int64_t(mtime);
    found.push_back(std::move(e));
    // Pax values hold for one entry only and must not leak into the following one.
    hasPaxPath = hasPaxSize = pendingPax = false;
    paxPath.clear();
    pos = next;
  }
  if (pendingPax) {
    why = "an extended header without its entry";
    return false;
  }
  // The caller's list is filled only here, after the end marker was reached.
  entries = std::move(found);
  return true;
}

namespace {

// Enters `parts` below the folder `fd`, making the missing ones; links are
// never followed.
UniqueFd EnterFolders(int rootFd, const std::string& root, const std::vector<std::string>& parts, size_t count,
                      TarExtraction& done, int& err) {
  // Works on a duplicate because each level's descriptor is closed on the way down, and the
  // caller's rootFd must stay open for the next entry. With count 0 the duplicate itself is
  // returned.
  int cur = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  if (cur < 0) err = errno;
  std::string path = root;
  for (size_t i = 0; i < count && cur >= 0; ++i) {
    path = MakePath(path, parts[i], "");
    if (::mkdirat(cur, parts[i].c_str(), 0755) == 0) {
      done.createdFolders.push_back(path);
    } else if (errno != EEXIST) {
      err = errno;
      ::close(cur);
      return UniqueFd();
    }
    // An existing name passes mkdirat with EEXIST whatever it is; this open then fails if it is a
    // link or a plain file. errno is saved before close can change it.
    const int next = ::openat(cur, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    err = errno;
    ::close(cur);
    cur = next;
  }
  if (cur >= 0) err = 0;
  return UniqueFd(cur);
}

}  // namespace

bool ExtractTar(int fd, const std::vector<TarEntry>& entries, const std::string& target, TarExtraction& done,
                std::string& why, int& err, const std::function<void(uint64_t, uint64_t)>& progress) {
  err = 0;
  UniqueFd root(OpenFd(target.c_str(), O_RDONLY | O_DIRECTORY));
  if (!root) {
    err = errno;
    why = "cannot open the folder " + target;
    return false;
  }
  uint64_t total = 0, written = 0;
  for (const auto& e : entries) total += e.size;
  std::vector<uint8_t> buf(1 << 16);
  for (const auto& e : entries) {
    const std::vector<std::string> parts = Parts(e.name);
    // For a file the last part is its own name, so only the parts before it are entered as
    // folders.
    const size_t folders = e.kind == TarEntry::kFolder ? parts.size() : parts.size() - 1;
    UniqueFd dir = EnterFolders(root.get(), target, parts, folders, done, err);
    if (!dir) {
      why = "<" + e.name + ">: cannot make or enter its folder";
      return false;
    }
    if (e.kind == TarEntry::kFolder) continue;
    ::unlinkat(dir.get(), kTarExtractTemp, 0);
    // Only the execute bits of the stored mode matter: 0700 becomes 0755 and 0600 becomes 0644,
    // and set-user-id bits are dropped. fchmod repeats the mode later because the umask may narrow
    // it at creation.
    const mode_t mode = (e.mode & 0111) ? 0755 : 0644;
    // O_EXCL insists on a new file, which is why a leftover temporary file is unlinked first.
    UniqueFd out(::openat(dir.get(), kTarExtractTemp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out) {
      err = errno;
      why = "<" + e.name + ">: cannot be written";
      return false;
    }
    bool ok = true;
    for (uint64_t left = e.size, at = e.offset; left > 0 && ok;) {
      const size_t n = size_t(std::min<uint64_t>(left, buf.size()));
      if (!ReadAt(fd, buf.data(), n, at)) {
        err = errno ? errno : EIO;
        why = "the archive ended early";
        ok = false;
      } else if (const int w = WriteAllFd(out.get(), buf.data(), n); w != 0) {
        err = w;
        why = "<" + e.name + ">: cannot be written";
        ok = false;
      }
      left -= n;
      at += n;
      written += n;
      if (ok && progress) progress(written, total);
    }
    if (ok) {
      ::fchmod(out.get(), mode);
      // Set after the last write, since writing would update the modification time again.
      const struct timespec times[2] = {{e.mtime, 0}, {e.mtime, 0}};
      ::futimens(out.get(), times);
      // A delayed write error may surface only at close, so it is checked before the rename.
      // release() keeps the UniqueFd from closing the descriptor a second time.
      if (::close(out.release()) != 0) {
        err = errno;
        why = "<" + e.name + ">: cannot be written";
        ok = false;
      }
    }
    // The rename replaces an existing file in one step; if an archive names a file twice, the
    // later entry wins.
    if (ok && ::renameat(dir.get(), kTarExtractTemp, dir.get(), parts.back().c_str()) != 0) {
      err = errno;
      why = "<" + e.name + ">: cannot be put in place";
      ok = false;
    }
    if (!ok) {
      ::unlinkat(dir.get(), kTarExtractTemp, 0);
      return false;
    }
    done.files.push_back(MakePath(target, e.name, ""));
  }
  return true;
}

// --- Writing ---

namespace {

// Digits that do not fit are cut off at the top, so callers must keep the value in range. 0644 in
// 8 bytes gives "0000644" and a NUL.
void PutOctal(uint8_t* p, size_t len, uint64_t value) {
  // len-1 digits and a terminating NUL.
  for (size_t i = len - 1; i-- > 0;) {
    p[i] = uint8_t('0' + (value & 7));
    value >>= 3;
  }
  p[len - 1] = 0;
}

}  // namespace

bool MakeTarHeader(TarBlock& b, const std::string& name, char type, uint64_t size, uint32_t mode, int64_t mtime,
                   const std::string& link) {
  b.fill(0);
  std::string prefix, rest = name;
  if (rest.size() > 100) {
    // The first '/' that leaves at most 100 bytes after it.
    size_t cut = 0;
    while ((cut = name.find('/', cut + 1)) != std::string::npos && name.size() - cut - 1 > 100) {
    }
    // A 150-byte name with slashes at 30 and 60 is split at 60, since the first would leave 119
    // bytes; prefix gets 60 and rest 89. The prefix field holds 155 bytes, and the part after the
    // slash may not be empty.
    if (cut == std::string::npos || cut > 155 || cut + 1 == name.size()) return false;
    prefix = name.substr(0, cut);
    rest = name.substr(cut + 1);
  }
  // The size field has 11 octal digits, 33 bits, so 8 GiB is the first size that does not fit.
  if (link.size() > 100 || size >= (uint64_t(1) << 33)) return false;
  std::memcpy(b.data(), rest.data(), rest.size());
  PutOctal(b.data() + 100, 8, mode);
  PutOctal(b.data() + 108, 8, 0);
  PutOctal(b.data() + 116, 8, 0);
  PutOctal(b.data() + 124, 12, size);
  PutOctal(b.data() + 136, 12, uint64_t(mtime < 0 ? 0 : mtime));
  b[156] = uint8_t(type);
  std::memcpy(b.data() + 157, link.data(), link.size());
  // The literal is in two pieces because "\000" written together would be a single octal escape.
  std::memcpy(b.data() + 257, "ustar\0" "00", 8);
  std::memcpy(b.data() + 345, prefix.data(), prefix.size());
  // Must come after the other fields, because the sum covers them. It is stored as six digits, a
  // NUL and a space.
  PutOctal(b.data() + 148, 7, HeaderSum(b.data()));
  b[155] = ' ';
  return true;
}

bool CTarWriter::AddFolder(const std::string& name, int64_t mtime) {
  TarBlock b;
  // The closing '/' marks a folder by name as well as by type.
  if (!MakeTarHeader(b, name.empty() || name.back() == '/' ? name : name + "/", '5', 0, 0755, mtime)) return false;
  AddRaw(b.data(), b.size());
  return true;
}

bool CTarWriter::AddFile(const std::string& name, const void* data, size_t size, uint32_t mode, int64_t mtime) {
  TarBlock b;
  if (!MakeTarHeader(b, name, '0', size, mode, mtime)) return false;
  AddRaw(b.data(), b.size());
  AddRaw(data, size);
  // Pads the data with zeros so that the next header starts on a block boundary.
  m_bytes.resize((m_bytes.size() + kBlock - 1) / kBlock * kBlock, 0);
  return true;
}

void CTarWriter::AddRaw(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), p, p + size);
}

std::vector<uint8_t> CTarWriter::Finish() const {
  std::vector<uint8_t> out = m_bytes;
  // Works on a copy, so more entries can be added afterwards. A single 3-byte file takes 1024
  // bytes with its header, and 2048 with the closing blocks.
  out.resize((out.size() + kBlock - 1) / kBlock * kBlock + 2 * kBlock, 0);
  return out;
}
