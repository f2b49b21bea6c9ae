// One setup program at a time: a lock on the file named after the product
// in the user's runtime folder (the temporary folder when there is none).
#pragma once

#include <string>

class CInstanceLock {
 public:
  // Takes the lock on `file`; Held() tells whether that worked.
  explicit CInstanceLock(const std::string& file);
  ~CInstanceLock();
  CInstanceLock(const CInstanceLock&) = delete;
  CInstanceLock& operator=(const CInstanceLock&) = delete;

  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// "$XDG_RUNTIME_DIR/Sintarix IDE Light", or the same in the temporary
// folder with the user's id added.
std::string InstanceLockFile();
