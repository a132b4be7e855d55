// Byte streams, the executable's directory, signals and raw writes.
#include "system/platform.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace oska::sys {
namespace {

// After a read or write that failed with errno: true when it is to be
// tried again, once an interrupted call, or once a descriptor left
// non-blocking can take or give bytes (`events`). Async-signal-safe.
bool TryAgain(int fd, short events) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd p = {fd, events, 0};
  for (;;) {
    if (::poll(&p, 1, -1) >= 0) return true;  // a hang-up shows in the next call
    if (errno != EINTR) return false;
  }
}

}  // namespace

long FdStream::Read(char* buf, long n) {
  for (;;) {
    ssize_t got = ::read(fd_, buf, static_cast<size_t>(n));
    if (got >= 0) return static_cast<long>(got);
    if (!TryAgain(fd_, POLLIN)) return -1;
  }
}

long FdStream::Put(const char* buf, long n) {
  long done = 0;
  while (done < n) {
    ssize_t put = ::write(fd_, buf + done, static_cast<size_t>(n - done));
    if (put < 0) {
      if (TryAgain(fd_, POLLOUT)) continue;
      break;
    }
    if (put == 0) break;
    done += put;
  }
  return done;
}

void FdStream::Close() {
  if (fd_ > 2) {
    ::close(fd_);
    fd_ = -1;
  }
}

long MemoryStream::Read(char* buf, long n) {
  size_t count = in_.size() - pos_;
  if (n < 0) return -1;
  if (static_cast<size_t>(n) < count) count = static_cast<size_t>(n);
  if (count > 0) std::memcpy(buf, in_.data() + pos_, count);
  pos_ += count;
  return static_cast<long>(count);
}

// What fits is kept, as a full disk keeps the part it could take.
long MemoryStream::Put(const char* buf, long n) {
  if (n <= 0) return 0;
  size_t want = static_cast<size_t>(n);
  size_t room = cap_ - len_;
  size_t count = want < room ? want : room;
  if (count > 0) std::memcpy(out_ + len_, buf, count);
  len_ += count;
  return static_cast<long>(count);
}

std::string_view ExeDir() {
  static char dir[4096];
  static ssize_t len = -2;
  if (len == -2) {
    len = ::readlink("/proc/self/exe", dir, sizeof dir);
    if (len < 0 || len == static_cast<ssize_t>(sizeof dir)) {
      len = 0;
    } else {
      while (len > 0 && dir[len - 1] != '/') --len;  // drop the file name
      if (len > 1) --len;                            // and the slash, but keep "/"
    }
  }
  return {dir, static_cast<size_t>(len)};
}

void InstallSignals(void (*handler)(int)) {
  struct sigaction was;
  if (::sigaction(SIGINT, nullptr, &was) != 0 || was.sa_handler != SIG_IGN) {
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    ::sigaction(SIGINT, &act, nullptr);
  }

  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);  // a file size limit fails the write too
}

void ExitNow(int status) { ::_exit(status); }

void RawWrite(int fd, const char* buf, size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, buf, n);
    if (put < 0 && TryAgain(fd, POLLOUT)) continue;
    if (put <= 0) return;
    buf += put;
    n -= static_cast<size_t>(put);
  }
}

}  // namespace oska::sys
