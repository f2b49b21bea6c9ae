// System error codes, numbered as the workbench has always reported them
// (ERROR_FILE_NOT_FOUND is 2, ERROR_ACCESS_DENIED 5, ...), their symbolic
// names and texts, and the thread's last error.  POSIX errno values are
// translated into these codes where a code exists; any other errno value is
// kept as kErrnoCodeBase + errno.
#pragma once

#include <string>

enum : int {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_WRITE_PROTECT = 19,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_HANDLE_EOF = 38,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_FILE_EXISTS = 80,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_BROKEN_PIPE = 109,
  ERROR_DISK_FULL = 112,
  ERROR_BAD_PATHNAME = 161,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILENAME_EXCED_RANGE = 206,
  ERROR_DIRECTORY = 267,
  ERROR_MESSAGE_SYNC_ONLY = 1159,
  ERROR_IO_DEVICE = 1117,
};

// Codes for errno values that have no code of their own.
constexpr int kErrnoCodeBase = 0x20000000;

// The code for an errno value (0 gives ERROR_SUCCESS).
int SystemErrorFromErrno(int err);

// As SystemErrorFromErrno, but a missing file whose folder is missing too
// gives ERROR_PATH_NOT_FOUND, as it always did.
int SystemErrorFromErrnoForPath(int err, const std::string& path);

// "ERROR_ACCESS_DENIED" and so on; nullptr for a code without a name.
const char* SystemErrorName(int code);

// A readable text for the code ("Access is denied."); never empty.
std::string SystemErrorText(int code);

// The calling thread's last error code.
int GetLastSystemError();
void SetLastSystemError(int code);
// Sets the last error from the errno value `err` and returns the code.
int SetLastSystemErrorFromErrno(int err);
