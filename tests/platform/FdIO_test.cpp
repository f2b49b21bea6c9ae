/*
 * Runs the descriptor helpers against real kernel objects: a pipe that holds fewer bytes than
 * asked for, a device that refuses writes, a signal that breaks into a blocked read. WriteAllFd
 * and ReadFullFd return 0 or an errno value and give the byte count through a parameter, so the
 * tests check both.
 */
#include "platform/core/FdIO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void CloseWriteEnd() {
    ::close(fds[1]);
    // The destructor skips -1; without this it would close the same number twice.
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

TEST(FdIO, ShortTransfersAndErrors) {
  // A pipe hands out what it has: the rest is read on, up to the end.
  Pipe p;
  ASSERT_EQ(WriteAllFd(p.fds[1], "abc", 3), 0);
  p.CloseWriteEnd();
  char buf[8] = {};
  // 99 is more than the buffer holds, so the counts checked below can only come from the call.
  size_t got = 99;
  EXPECT_EQ(ReadFullFd(p.fds[0], buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buf, got), "abc");
  EXPECT_EQ(ReadSomeFd(p.fds[0], buf, sizeof buf), 0);

  EXPECT_EQ(ReadFullFd(-1, buf, sizeof buf, got), EBADF);
  EXPECT_EQ(got, 0u);

  // A full device: the errno comes back, with the bytes that went out.
  const UniqueFd full(OpenFd("/dev/full", O_WRONLY));
  ASSERT_TRUE(full);
  size_t written = 99;
  EXPECT_EQ(WriteAllFd(full.get(), "xyz", 3, &written), ENOSPC);
  EXPECT_EQ(written, 0u);
}

std::atomic<int> g_signals{0};
void CountSignal(int) { g_signals.fetch_add(1); }

TEST(FdIO, SignalsDoNotBreakAReadOff) {
  struct sigaction action {}, previous {};
  action.sa_handler = CountSignal;  // no SA_RESTART: the blocked read returns EINTR
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  Pipe p;
  const pthread_t reader = ::pthread_self();
  std::thread writer([&] {
    // The first pause lets the reader block before the signal; the second keeps the pipe empty
    // while the handler runs, so only a repeated read gets the four bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    WriteAllFd(p.fds[1], "1234", 4);
  });
  char buf[4];
  size_t got = 0;
  EXPECT_EQ(ReadFullFd(p.fds[0], buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 4u);
  writer.join();
  EXPECT_EQ(g_signals, 1);
  ::sigaction(SIGUSR1, &previous, nullptr);
}

TEST(FdIO, UniqueFdClosesAndKeepsErrno) {
  int fd = -1;
  {
    const UniqueFd owned(OpenFd("/dev/null", O_RDONLY));
    ASSERT_TRUE(owned);
    fd = owned.get();
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    // The close at the end of the block must leave this value alone.
    errno = ENOENT;
  }
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed
  UniqueFd kept(OpenFd("/dev/null", O_RDONLY));
  const int raw = kept.release();
  EXPECT_FALSE(kept);
  EXPECT_NE(::fcntl(raw, F_GETFD), -1);
  ::close(raw);
}

}  // namespace
