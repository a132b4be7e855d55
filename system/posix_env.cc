// The real system, on POSIX: the only file that calls it.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "system/env.h"

extern char** environ;

namespace oska::sys {
namespace {

bool Same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mode of `fd`'s file; 0 when it has none.
mode_t ModeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_mode : 0;
}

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

// `fd`, or a duplicate of it above 2 when it is a standard descriptor
// (the caller closed that stream): -1 when no duplicate can be had.
int AboveStandard(int fd) {
  if (fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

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

class PosixEnv final : public Env {
 public:
  long Read(int fd, char* buf, long n) override {
    for (;;) {
      ssize_t got = ::read(fd, buf, static_cast<size_t>(n));
      if (got >= 0) return static_cast<long>(got);
      if (!TryAgain(fd, POLLIN)) return -1;
    }
  }

  long Write(int fd, const char* buf, long n) override {
    long done = 0;
    while (done < n) {
      ssize_t put = ::write(fd, buf + done, static_cast<size_t>(n - done));
      if (put < 0) {
        if (TryAgain(fd, POLLOUT)) continue;
        break;
      }
      if (put == 0) break;
      done += put;
    }
    return done;
  }

  bool IsTerminal(int fd) override { return ::isatty(fd) == 1; }

  bool IsFileOrPipe(int fd) override {
    mode_t mode = ModeOf(fd);
    return S_ISREG(mode) || S_ISFIFO(mode);
  }

  bool IsDevice(int fd) override {
    mode_t mode = ModeOf(fd);
    return S_ISCHR(mode) || S_ISBLK(mode);
  }

  bool IsRegularFile(const char* path) override {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
  }

  bool PathExists(const char* path) override {
    struct stat st;
    return ::stat(path, &st) == 0;
  }

  bool SameFile(const char* a, const char* b) override {
    struct stat sa, sb;
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && Same(sa, sb);
  }

  bool SameOpenFile(int a, int b) override {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && Same(sa, sb);
  }

  bool SameOpenFile(int fd, const char* path) override {
    struct stat sa, sb;
    return ::fstat(fd, &sa) == 0 && ::stat(path, &sb) == 0 && Same(sa, sb);
  }

  // A new file gets mode 0666 before the umask, a temporary one too: it is
  // to become a file of that mode. A descriptor below 3 (the caller closed
  // standard input, output or error) is moved above 2.
  Opened OpenFile(const char* path, Open how) override {
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (how) {
      case Open::kRead: flags |= O_RDONLY; break;
      case Open::kReadRegular: flags |= O_RDONLY | O_NONBLOCK; break;
      case Open::kCreate: flags |= O_WRONLY | O_CREAT; break;
      case Open::kCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
      case Open::kWrite: flags |= O_WRONLY; break;
    }
    int fd;
    do {
      fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      bool missing = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
      return {-1, missing ? OpenError::kNoSuchFile : OpenError::kRefused, errno};
    }
    if (how == Open::kReadRegular && !S_ISREG(ModeOf(fd))) {
      ::close(fd);
      return {-1, OpenError::kRefused, EINVAL};
    }
    int moved = AboveStandard(fd);
    if (moved < 0) return {-1, OpenError::kRefused, errno};
    return {moved, OpenError::kNone};
  }

  Opened OpenScratchFile() override {
    const char* dir = ::getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
    int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      // No unnamed files on this file system: a named one, removed at once.
      char path[4096];
      int n = ::snprintf(path, sizeof path, "%s/oska-scratch.XXXXXX", dir);
      if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        return {-1, OpenError::kRefused, ENAMETOOLONG};
      }
      fd = ::mkostemp(path, O_CLOEXEC);
      if (fd >= 0) ::unlink(path);
    }
    if (fd >= 0) fd = AboveStandard(fd);
    return fd < 0 ? Opened{-1, OpenError::kRefused, errno} : Opened{fd, OpenError::kNone};
  }

  bool Rewind(int fd) override { return ::lseek(fd, 0, SEEK_SET) == 0; }

  PathKind KindOf(const char* path) override {
    struct stat st;
    if (::lstat(path, &st) != 0) return errno == ENOENT ? PathKind::kNothing : PathKind::kUnknown;
    if (S_ISREG(st.st_mode)) return PathKind::kRegular;
    if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
    return PathKind::kOther;
  }



  // A file already empty (as one just created) is left alone: truncating it
  // costs the file system far more than the call, for nothing.
  bool EmptyFile(int fd) override {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return true;
    int done;
    do {
      done = ::ftruncate(fd, 0);
    } while (done != 0 && errno == EINTR);
    return done == 0;
  }

  bool LockFile(int fd, Lock how) override {
    int done;
    do {
      done = ::flock(fd, (how == Lock::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (done != 0 && errno == EINTR);
    return done == 0 || errno != EWOULDBLOCK;
  }

  bool CloseFile(int fd) override {
    // Never retried: Linux releases the descriptor even when close fails.
    return fd <= 2 || ::close(fd) == 0;
  }

  bool RenameFile(const char* from, const char* to) override { return ::rename(from, to) == 0; }

  bool RemoveFile(const char* path) override { return ::unlink(path) == 0; }

  const char* const* Environment() override { return environ; }

  std::string_view ExeDir() override {
    if (exe_dir_len_ == -2) {
      exe_dir_len_ = ::readlink("/proc/self/exe", exe_dir_, sizeof exe_dir_);
      if (exe_dir_len_ < 0 || exe_dir_len_ == static_cast<ssize_t>(sizeof exe_dir_)) {
        exe_dir_len_ = 0;
      } else {
        while (exe_dir_len_ > 0 && exe_dir_[exe_dir_len_ - 1] != '/') --exe_dir_len_;  // the name
        if (exe_dir_len_ > 1) --exe_dir_len_;  // and the slash, but keep "/"
      }
    }
    return {exe_dir_, static_cast<size_t>(exe_dir_len_)};
  }

  LocalTime Now() override {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::tzset();
    tm local;
    ::localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / 10'000'000)};
  }

  void Sleep(int seconds) override {
    timespec left = {seconds, 0};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  // Without the system's source (a kernel before getrandom) the clock and
  // the process number stand in: the names made from these bytes need to
  // differ from run to run, and the files are created new whatever they are.
  void RandomBytes(void* buf, size_t n) override {
    char* out = static_cast<char*>(buf);
    while (n > 0) {
      ssize_t got = ::getrandom(out, n, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      out += got;
      n -= static_cast<size_t>(got);
    }
    if (n == 0) return;
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long x = static_cast<unsigned long long>(now.tv_nsec) * 0x9e3779b97f4a7c15ull ^
                           static_cast<unsigned long long>(now.tv_sec) ^
                           (static_cast<unsigned long long>(::getpid()) << 32);
    for (; n > 0; --n) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      *out++ = static_cast<char>(x >> 56);
    }
  }

  void InstallSignals(void (*handler)(int)) override {
    CatchUnlessIgnored(SIGINT, handler);
    IgnoreWriteSignals();
  }

  void IgnoreWriteSignals() override {
    Handle(SIGPIPE, SIG_IGN);
    Handle(SIGXFSZ, SIG_IGN);  // a file size limit fails the write too
  }

  void CatchStops(void (*handler)(int)) override {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) CatchUnlessIgnored(sig, handler);
  }

  [[noreturn]] void EndBySignal(int sig) override {
    Handle(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);  // a signal whose default action is not to end
  }

  [[noreturn]] void ExitNow(int status) override { ::_exit(status); }

 private:
  char exe_dir_[4096];
  ssize_t exe_dir_len_ = -2;
};

}  // namespace

Env& Env::Default() {
  static PosixEnv real;
  return real;
}

}  // namespace oska::sys
