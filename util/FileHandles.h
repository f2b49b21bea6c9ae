// Thin helpers over raw file descriptors, for files written and read value
// by value (the compiled grammar files), and tests for files and folders.
// Opening and closing never fail silently: the user gets the Abort/Retry/
// Ignore box of AskRetryOnError.  Paths may use '/' or '\'; '\' is taken as
// '/'.  Values are little-endian: byte, 16-bit short, 32-bit long, 32-bit
// IEEE float.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A file descriptor; kNoFile stands for no file.  The caller owns an open
// handle and closes it with FhClose.
using FileHandle = int;
constexpr FileHandle kNoFile = -1;

// Opens for writing, the file created or emptied; no other handle may have it
// open meanwhile.  kNoFile when the user gave up.
FileHandle FhOpenToWrite(const std::string& path);
// Opens an existing file for reading; others may read it too.
FileHandle FhOpenToRead(const std::string& path);
// Opens for writing at the end, creating the file when it is missing (with a
// notice); no other handle may have it open meanwhile.
FileHandle FhOpenToAppend(const std::string& path);

// The position from the start (32-bit), -1 on failure.
int32_t FhGetFilePosition(FileHandle h);
// 1 after moving to `position` from the start, 0 (after a report) on failure.
int FhSetFilePosition(FileHandle h, int32_t position);
// Nonzero after closing, 0 when the user gave up.
int FhClose(FileHandle h);

// Readers return -1 (-1.0) on failure, also when the file ends inside the
// value; a stored -1 cannot be told from a failure, so readers of files that
// may be cut short use FhReadExact.
int FhReadByte(FileHandle h);          // 0 .. 255
int FhReadShort(FileHandle h);         // sign-extended
int32_t FhReadLong(FileHandle h);
float FhReadFloat(FileHandle h);
// Writers store the low bits and return what they stored, -1 on failure.
int FhWriteByte(FileHandle h, int value);   // returns 0 .. 255
int FhWriteShort(FileHandle h, int value);  // returns the low 16 bits sign-extended
int32_t FhWriteLong(FileHandle h, int32_t value);
float FhWriteFloat(FileHandle h, float value);

// Exactly `size` bytes, or false (a short read at the end is a failure).
bool FhReadExact(FileHandle h, void* data, size_t size);
bool FhWriteExact(FileHandle h, const void* data, size_t size);

// 1 when the path names a file that can be opened for reading (not a
// folder), else 0; no message.
int FileExists(const std::string& path);
// 1 when the path (with or without a final separator) names an existing
// folder or file, else 0.  Only asks the file system.
int DirectoryExists(const std::string& path);
// Creates every missing level of a path that ends in a separator; 1, or 0
// after a box for a level that could not be made.  Levels that exist
// already are no failure.
int CreateDirectoryPath(const std::string& path);

// A buffered stream (mode as for fopen), or null after a report.
struct FileStreamCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FileStream = std::unique_ptr<std::FILE, FileStreamCloser>;
FileStream OpenFileStream(const std::string& path, const char* mode);

// The path with every '\' turned into '/'.
std::string NativePath(const std::string& path);
