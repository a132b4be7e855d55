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

namespace {

// `sig` goes to `handler` (or SIG_IGN, SIG_DFL).
void Handle(int sig, void (*handler)(int)) {
  struct sigaction act;
  std::memset(&act, 0, sizeof act);
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  ::sigaction(sig, &act, nullptr);
}

// A signal the program was started with ignored stays ignored.
void CatchUnlessIgnored(int sig, void (*handler)(int)) {
  struct sigaction was;
  if (::sigaction(sig, nullptr, &was) != 0 || was.sa_handler != SIG_IGN) Handle(sig, handler);
}

}  // namespace

void InstallSignals(void (*handler)(int)) {
  CatchUnlessIgnored(SIGINT, handler);
  IgnoreWriteSignals();
}

void IgnoreWriteSignals() {
  Handle(SIGPIPE, SIG_IGN);
  Handle(SIGXFSZ, SIG_IGN);  // a file size limit fails the write too
}

void CatchStops(void (*handler)(int)) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) CatchUnlessIgnored(sig, handler);
}

void EndBySignal(int sig) {
  Handle(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // a signal whose default action is not to end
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
