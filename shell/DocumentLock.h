// A workspace or language file while this copy of the program has it open:
// its lock (platform/core/FileLock.h) tells other copies that it is being
// edited.  A file that another running copy holds opens read-only, unless
// the user chooses to edit it all the same; a read-only file is never
// saved over.
#pragma once

#include <string>

#include "platform/core/FileLock.h"

class CDocumentLock {
 public:
  enum Mode {
    none,        // nothing open, or a folder that holds no lock
    held,        // this copy holds the lock
    readOnly,    // another copy holds it: saves to the file are refused
    editAnyway,  // another copy holds it and the user edits all the same
  };

  // Before `file` opens: takes its lock.  When another running copy holds
  // it the user is told which and chooses: Yes read-only, No for editing
  // all the same, Cancel not to open it (false).  A lock of a process that
  // has ended is taken over without a question; a folder that holds no lock
  // (one the user cannot write) opens the file without one.  A lock that
  // cannot be made otherwise (its name held by a link) asks the same
  // question, naming the reason.
  // The lock is looked at again when the answer comes: a copy that has
  // ended meanwhile has let it go, and the file then opens for editing.
  bool Acquire(const std::string& file);
  void Release();
  // After a save to `file` (not a copy): the file is the document's from
  // now on and its lock is taken when not held already, letting go of the
  // lock of a file saved under another name before.
  void Saved(const std::string& file);

  Mode GetMode() const { return m_mode; }
  bool IsReadOnly() const { return m_mode == readOnly; }
  bool HoldsLock() const { return m_lock.IsHeld(); }

  // Whether a save may write `path`: not over the file opened read-only,
  // nor over a file another running copy edits (but the one this copy
  // edits all the same).  A refusal is reported in a box.
  bool MaySaveTo(const std::string& path) const;

 private:
  Mode m_mode = none;
  CFileLock m_lock;
  std::string m_strFile;  // absolute
};

// "2026-12-16 07:55" in local time, of seconds since the epoch.
std::string LocalTimeText(int64_t seconds);
// "process 1234 of ann on host since <time>".
std::string LockOwnerText(const LockOwner& owner);
