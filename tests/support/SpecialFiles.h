// Files that are not regular files, for tests of the file layers: a FIFO,
// and a guard that runs an open which must not block on it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <utility>

// Makes a FIFO at `path`.
inline void MakeFifo(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path.string());
}

// Runs `open` (which opens the FIFO at `fifo` in some way) on a thread and
// returns true when it came back within a few seconds.  An open that blocks
// is released by opening the other end, so that the test goes on (and
// fails) instead of hanging.
template <class F>
bool ReturnsWithoutBlocking(F&& open, const std::filesystem::path& fifo) {
  auto done = std::async(std::launch::async, std::forward<F>(open));
  if (done.wait_for(std::chrono::seconds(3)) == std::future_status::ready) {
    done.get();
    return true;
  }
  // A blocked reader waits for a writer, a blocked writer for a reader.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  done.wait();
  if (reader >= 0) ::close(reader);
  return false;
}
