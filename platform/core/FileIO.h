// Whole-file reads and atomic writes for archives and settings files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A file that could not be opened, read or written.  `m_errno` is the
// system's error number (0 when unknown).
class CFileException : public std::runtime_error {
 public:
  CFileException(int err, std::string fileName, const std::string& what)
      : std::runtime_error(what), m_errno(err), m_strFileName(std::move(fileName)) {}
  int m_errno;
  std::string m_strFileName;
};

// Throws CFileException for `err` with the text "<step> <path>: <system
// text>".
[[noreturn]] void ThrowFileException(int err, const std::string& path, const char* step);

// The step text of a failed OpenRegularFd (FdIO.h): "cannot open", or for
// a FIFO, device or socket "not a regular file, cannot open".
const char* OpenFailureStep(int err);

// Reads a whole file (a regular one only: others are refused unopened); throws CFileException.  Files above `maxBytes` are
// refused.  With `noFollow` a symbolic link is refused too (ELOOP); with
// `ownOnly` a file of another user's as well (EPERM), judged by the file
// opened, so that nothing put in its place meanwhile is read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes = uint64_t(1) << 31,
                                   bool noFollow = false, bool ownOnly = false);

// Why the program may not write `path` as a file of its own (in the folders
// it writes by itself: rescue copies and their notes, the state folder,
// backups): "is a symbolic link", "is not a regular file" or "belongs to
// another user"; empty when the name is free or a regular file of the
// user's.
std::string OwnNameProblem(const std::filesystem::path& path);

// How WriteFileAtomically gives the new file its permissions.
struct AtomicWriteOptions {
  // The user's file the bytes come from (a rescue copy, a backup, a copy
  // saved under another name): the new file takes its permission bits and
  // group, whatever file it replaces.  Unset, or not a readable regular
  // file: those of the file replaced, else a new file's usual ones.
  std::filesystem::path modeFrom;
  // Never replaces a file: an existing one fails with EEXIST.
  bool noReplace = false;
  // A name of the program's own: never followed through a link, and only
  // a regular file of the user's is replaced (OwnNameProblem; else
  // CFileException with EEXIST).  The new file stays the user's.
  bool ownName = false;
};

// Writes `bytes` to a temporary file beside `path`, syncs it, renames it
// over `path` and syncs the folder; on any failure the old file is left as
// it was and the temporary removed.  A symbolic link is written through:
// its target is replaced and the link stays.  Only a regular file is
// replaced.  The new file takes the mode and group of the one it replaces
// (or of `options.modeFrom`); when that group cannot be given, the group's
// permission bits are dropped, so that no file is ever readable by more
// users than its source.  After the rename, temporary files of earlier
// saves of `path` whose process is gone are removed where they are the
// user's and empty or hold the bytes just written; any other may hold work
// that is nowhere else and stays.  Throws CFileException.
void WriteFileAtomically(const std::filesystem::path& path, const void* data, size_t size,
                         const AtomicWriteOptions& options = {});
inline void WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                                const AtomicWriteOptions& options = {}) {
  WriteFileAtomically(path, bytes.data(), bytes.size(), options);
}
// While it lives, every atomic write of `path` is one of a name of the
// program's own (AtomicWriteOptions::ownName): for writes made through
// layers that pass no options, such as a document's save of a rescue copy.
class OwnNameWriteScope {
 public:
  explicit OwnNameWriteScope(std::filesystem::path path);
  ~OwnNameWriteScope();
  OwnNameWriteScope(const OwnNameWriteScope&) = delete;
  OwnNameWriteScope& operator=(const OwnNameWriteScope&) = delete;
};

// Copies the user's file `from` to `to` atomically (WriteFileAtomically);
// `to` takes the mode and group of `from`.  With `noReplace` an existing
// `to` fails with EEXIST.  Throws CFileException.
void CopyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to, bool noReplace = false);
// Where the version on disk of `file` is kept before another goes in its
// place: "<file>.bak" when it is free or holds that version already, else
// the first of "<file>.2.bak", "<file>.3.bak", ... that is; a backup that
// holds another version is never written over.  A name held by anything
// but a regular file of the user's (a link) is passed over; with no name
// left, "<file>.bak" is given (the write refuses it).
std::filesystem::path BackupNameFor(const std::filesystem::path& file);
// Keeps the version of `file` on disk under BackupNameFor, a name of the
// program's own (AtomicWriteOptions::ownName), with the mode and group of
// `file`; the name used.  Throws CFileException.
std::filesystem::path KeepBackupCopy(const std::filesystem::path& file);

// A 64-bit hash of a file's contents (FNV-1a): the same on every machine,
// whatever time or place a copy of the file gets.
uint64_t ContentHash(const void* data, size_t size);

// The name of the user `uid`, or the number when it has none.
std::string UserNameOf(uint32_t uid);

// One version of a file: its identity (device and inode), size and time of
// the last change of its contents.  Another program writing the file, or
// another file put in its place, gives another stamp.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file `path` ends at (links followed); `exists` false
// when there is none.
FileStamp StampOfFile(const std::filesystem::path& path);

// Why replacing the existing file `path` would go behind its owner's back.
enum class ReplaceProblem {
  none,         // no file, or one this user may replace as it is
  notWritable,  // its permissions do not let this user write it (root too)
  ownerChanges, // writable, but the new file would belong to this user or
                // lose its group
};
// With a problem, `detail` gets "owner <user>, group <group>, mode 0640".
ReplaceProblem CheckReplace(const std::filesystem::path& path, std::string& detail);
