/*
 * Tracks the lock and editing mode of one open file and asks the user when another copy is in the
 * way. Acquire settles the mode before opening, MaySaveTo is the question to put before a write,
 * and Saved follows a write, moving lock and mode to that file. They share m_mode and m_strFile,
 * and compare files as absolute, normalized path text.
 */
#include "shell/DocumentLock.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "util/PathParts.h"
#include "util/Messages.h"

namespace {

constexpr const char* kInUseCaption = "File in use";

std::string AbsolutePath(const std::string& path) {
  // Purely textual: "a/../b.lng" and "b.lng" come out equal, but links are not resolved. On an
  // error the path is used as given.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

}  // namespace

std::string LocalTimeText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[32] = {};
  // A time that cannot be converted gives "?"; a four-digit year needs 17 bytes with the
  // terminator.
  if (!::localtime_r(&t, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) return "?";
  return text;
}

std::string LockOwnerText(const LockOwner& o) {
  std::string text = "process " + std::to_string(o.pid);
  if (!o.user.empty()) text += " of " + o.user;
  text += " on " + o.host;
  if (o.since > 0) text += " since " + LocalTimeText(o.since);
  return text;
}

bool CDocumentLock::Acquire(const std::string& file) {
  // The earlier file is let go first, so after a Cancel the object is left with mode none and no
  // file.
  Release();
  const std::string full = AbsolutePath(file);
  LockOwner owner;
  std::string why;
  switch (m_lock.Take(full, &owner, &why)) {
    case CFileLock::taken:
      m_mode = held;
      break;
    case CFileLock::failed: {
      // A folder that takes no file holds no lock, and no copy can save
      // there either.
      const std::string folder = std::filesystem::path(full).parent_path().string();
      if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
        m_mode = none;
        break;
      }
      const std::string name = GetFileNamePart(file);
      const int answer = Ui().MessageBox(
          kInUseCaption, MB_YESNOCANCEL | MB_ICONWARNING,
          name + ": its lock " + LockFileName(full) + " cannot be made (" + why +
              "), so another copy of Sintarix may have it open unseen.\n\nOpen it read-only? Yes: this copy will "
              "not save over it (Save As saves it under another name). No: open it for editing all the same. "
              "Cancel: don't open it.");
      // Any answer other than Yes or No counts as Cancel.
      if (answer != IDYES && answer != IDNO) return false;
      m_mode = answer == IDYES ? readOnly : editAnyway;
      break;
    }
    case CFileLock::held: {
      const std::string name = GetFileNamePart(file);
      const int answer = Ui().MessageBox(
          kInUseCaption, MB_YESNOCANCEL | MB_ICONWARNING,
          name + " is open in another copy of Sintarix (" + LockOwnerText(owner) +
              ").\n\nOpen it read-only? Yes: this copy will not save over it (Save As saves it under another "
              "name). No: open it for editing all the same; each copy's save then replaces the other's. Cancel: "
              "don't open it.");
      if (answer != IDYES && answer != IDNO) return false;
      // The other copy may have ended while the question was open.
      if (m_lock.Take(full, &owner) == CFileLock::taken) m_mode = held;
      else m_mode = answer == IDYES ? readOnly : editAnyway;
      break;
    }
  }
  m_strFile = full;
  return true;
}

void CDocumentLock::Saved(const std::string& file) {
  const std::string full = AbsolutePath(file);
  // A save to the same file without the lock goes on and tries for it again, so a readOnly or
  // editAnyway mode can turn into held.
  if (full == m_strFile && m_mode == held) return;
  if (full != m_strFile) Release();
  switch (m_lock.Take(full)) {
    case CFileLock::taken:
      m_mode = held;
      break;
    case CFileLock::held:
      m_mode = editAnyway;  // saved over while another copy edits it
      break;
    case CFileLock::failed:
      // Mode none makes MaySaveTo look for another owner before the next save.
      m_mode = none;
      break;
  }
  m_strFile = full;
}

void CDocumentLock::Release() {
  m_lock.Release();
  m_mode = none;
  m_strFile.clear();
}

bool CDocumentLock::MaySaveTo(const std::string& path) const {
  const std::string full = AbsolutePath(path);
  const bool own = !m_strFile.empty() && full == m_strFile;
  // The refusal stands even when the other copy has since ended; the lookup only serves to name
  // the holder in the message.
  if (own && m_mode == readOnly) {
    LockOwner owner;
    const std::string holder =
        OtherLiveLockOwner(full, owner) ? "another copy of Sintarix (" + LockOwnerText(owner) + ")" : "another copy of Sintarix";
    Ui().MessageBox(kInUseCaption, MB_OK | MB_ICONWARNING,
                    GetFileNamePart(path) + " was opened read-only: " + holder +
                        " had it open for editing. It was not saved; save your changes under another name with "
                        "Save As.");
    return false;
  }
  // Held and editAnyway pass at once, the latter because the user already agreed to overwrite.
  // With none, the file is checked for another owner like a foreign path.
  if (own && m_mode != none) return true;
  LockOwner owner;
  if (!OtherLiveLockOwner(full, owner)) return true;
  Ui().MessageBox(kInUseCaption, MB_OK | MB_ICONWARNING,
                  GetFileNamePart(path) + " is open in another copy of Sintarix (" + LockOwnerText(owner) +
                      "). It was not saved over; choose another name.");
  return false;
}
