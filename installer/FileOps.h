// File steps of the setup program.  Unlike the document saves, these never
// write through a symbolic link: a file is written to a temporary name in
// its own folder and renamed over the entry, so a link there is replaced,
// not followed, and a failed write leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// 0, or the errno value of the failure.
int WriteFileReplacing(const std::string& path, const void* data, size_t size, mode_t mode = 0644);
inline int WriteFileReplacing(const std::string& path, const std::string& text, mode_t mode = 0644) {
  return WriteFileReplacing(path, text.data(), text.size(), mode);
}

// The temporary name WriteFileReplacing writes `path` to first.
std::string ReplacingTempName(const std::string& path);

// Copies a plain file (at most 1 GiB) the same way; 0 or errno.
int CopyFileReplacing(const std::string& source, const std::string& dest, mode_t mode = 0644);

// The text of a file of at most `limit` bytes; "" when it cannot be read or
// is larger.
std::string ReadSmallFile(const std::string& path, size_t limit = 1 << 20);

// Makes every missing level of `path`; the levels it made are appended to
// `created` (outermost first).  0 or errno (ENOTDIR when a level is a file);
// the level that failed goes to `failed` when given.
int MakeFolderLevels(const std::string& path, std::vector<std::string>& created, std::string* failed = nullptr);

// Whether a file can be made in `folder`: a probe file is made and removed
// again (permission bits alone do not tell, for root or on a read-only file
// system).  0 or errno.
int ProbeFolderWritable(const std::string& folder);
