/*
 * Translates errno values into Windows-style error codes, and codes into names and messages. An
 * errno with a counterpart becomes that code; any other is carried as kErrnoCodeBase plus the
 * errno, which SystemErrorText undoes to ask the C library for its text. The last error is a
 * separate per-thread value: translating alone does not touch it, only the two setters do.
 */
#include "platform/core/SystemError.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Each thread has its own value, starting at success, so a failure in one thread does not
// overwrite what another is about to read.
thread_local int t_lastError = ERROR_SUCCESS;

struct CodeInfo {
  int code;
  const char* name;
  const char* text;
};

constexpr CodeInfo kCodes[] = {
    {ERROR_SUCCESS, "ERROR_SUCCESS", "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND", "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND", "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "ERROR_TOO_MANY_OPEN_FILES", "The system cannot open the file: too many open files."},
    {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED", "Access is denied."},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE", "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY", "Not enough memory is available to process this command."},
    {ERROR_WRITE_PROTECT, "ERROR_WRITE_PROTECT", "The media is write protected."},
    {ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION",
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, "ERROR_LOCK_VIOLATION",
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "ERROR_HANDLE_EOF", "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED", "The request is not supported."},
    {ERROR_FILE_EXISTS, "ERROR_FILE_EXISTS", "The file exists."},
    {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER", "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "ERROR_BROKEN_PIPE", "The pipe has been ended."},
    {ERROR_DISK_FULL, "ERROR_DISK_FULL", "There is not enough space on the disk."},
    {ERROR_BAD_PATHNAME, "ERROR_BAD_PATHNAME", "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "ERROR_ALREADY_EXISTS", "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "ERROR_FILENAME_EXCED_RANGE", "The filename or extension is too long."},
    {ERROR_DIRECTORY, "ERROR_DIRECTORY", "The directory name is invalid."},
    {ERROR_IO_DEVICE, "ERROR_IO_DEVICE", "The request could not be performed because of an I/O device error."},
    {ERROR_MESSAGE_SYNC_ONLY, "ERROR_MESSAGE_SYNC_ONLY", "The message can be used only with synchronous operations."},
};

// A linear scan; null means the code is not in the table, which callers must handle.
const CodeInfo* Find(int code) {
  for (const CodeInfo& c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

}  // namespace

int SystemErrorFromErrno(int err) {
  // Several errnos share one code (EMFILE and ENFILE, for instance), so the original errno cannot
  // be recovered from a mapped code.
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    // On Linux EAGAIN has the same value, so it lands here too; a case of its own would be a
    // duplicate label and not compile.
    case EWOULDBLOCK:
      return ERROR_SHARING_VIOLATION;
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
      return ERROR_BAD_PATHNAME;
    case EIO:
      return ERROR_IO_DEVICE;
    case ENOTSUP:
      return ERROR_NOT_SUPPORTED;
    default:
      // Offsetting keeps the errno recoverable: ECHILD, 10 on Linux, becomes kErrnoCodeBase + 10.
      return kErrnoCodeBase + err;
  }
}

int SystemErrorFromErrnoForPath(int err, const std::string& path) {
  // ENOENT alone is ambiguous: the file itself or a folder on the way to it may be missing. Other
  // errors need no look at the path.
  if (err != ENOENT) return SystemErrorFromErrno(err);
  const size_t cut = path.find_last_of('/');
  // With no slash the folder is the working folder, and with the only slash in front it is the
  // root; neither is checked, and the file is reported missing.
  if (cut == std::string::npos || cut == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st {};
  const std::string folder = path.substr(0, cut);
  // For "/a/b/c.txt" this examines "/a/b". The check runs after the failure, so it reflects the
  // folder's state now, not at the time of the failed call.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

const char* SystemErrorName(int code) {
  const CodeInfo* c = Find(code);
  return c ? c->name : nullptr;
}

std::string SystemErrorText(int code) {
  if (const CodeInfo* c = Find(code)) return c->text;
  // Strictly greater, since errno 0 maps to ERROR_SUCCESS and never to the base itself.
  if (code > kErrnoCodeBase) {
    char buf[256];
    // The GNU strerror_r returns the text, which may not be in buf.
    const char* text = strerror_r(code - kErrnoCodeBase, buf, sizeof buf);
    return text ? text : "Unknown error.";
  }
  return "Unknown error " + std::to_string(code) + ".";
}

int GetLastSystemError() { return t_lastError; }

void SetLastSystemError(int code) { t_lastError = code; }

// Has no path to examine, so ENOENT is stored as ERROR_FILE_NOT_FOUND even when a folder is
// missing; SystemErrorFromErrnoForPath with SetLastSystemError keeps the distinction.
int SetLastSystemErrorFromErrno(int err) {
  t_lastError = SystemErrorFromErrno(err);
  return t_lastError;
}
