// The mark that a file is open for editing in one running copy of the
// program: a small text file "<file>.lock" beside it that names the host,
// the process and the user holding it.  The file itself is never touched.
//
// A lock appears whole or not at all (it is written to a temporary file and
// linked into place).  A lock whose process is gone on this host (or that
// was left by an earlier boot of it, or cannot be read) is stale and is
// taken over.  A lock of another host is taken for held: its process
// cannot be asked.
#pragma once

#include <cstdint>
#include <string>

struct LockOwner {
  std::string host;
  int64_t pid = 0;
  std::string user;
  int64_t since = 0;   // seconds since the epoch
  std::string boot;    // the host's boot id, empty when unknown
  bool operator==(const LockOwner&) const = default;
};

// This process as a lock names it.
LockOwner ThisLockOwner();
// "<file>.lock".
std::string LockFileName(const std::string& file);
// The text of a lock file naming `owner`.
std::string LockFileText(const LockOwner& owner);
// Whether `owner` (read from a lock) still runs: false for a process of
// this host that is gone or from an earlier boot; true for any other host.
bool LockOwnerAlive(const LockOwner& owner);
// The live holder of `file`'s lock other than this process; false when
// there is none (no lock, a stale one, or one of this process).
bool OtherLiveLockOwner(const std::string& file, LockOwner& owner);

class CFileLock {
 public:
  enum Result { taken, held, failed };

  CFileLock() = default;
  ~CFileLock() { Release(); }
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;

  // Takes the lock of `file` (a stale one is taken over).  `held`: another
  // live process has it, `owner` tells which.  `failed`: no lock could be
  // written (`why` gets the system's reason).  Releases a lock held before.
  Result Take(const std::string& file, LockOwner* owner = nullptr, std::string* why = nullptr);
  // Removes the lock file when it is still this process's.
  void Release();
  bool IsHeld() const { return !m_strLockFile.empty(); }
  // The lock file held, empty when none.
  const std::string& LockFile() const { return m_strLockFile; }

 private:
  std::string m_strLockFile;
};
