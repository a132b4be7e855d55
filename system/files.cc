// Files and the environment: names looked up without regard to case, the
// existence test, the same-file tests, opening, emptying and locking, and
// the local time; scratch files, renaming, removing and random bytes.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "system/ascii.h"
#include "system/platform.h"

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

}  // namespace

// A name spelt exactly as given wins over one that differs only in case;
// among those, the first in the environment.
const char* FindEnvCaseless(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return nullptr;
  const char* caseless = nullptr;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* e = *entry;
    size_t k = 0;
    bool exact = true;
    while (k < name.size() && e[k] != '\0' && e[k] != '=' &&
           AsciiUpper(e[k]) == AsciiUpper(name[k])) {
      exact = exact && e[k] == name[k];
      ++k;
    }
    if (k != name.size() || e[k] != '=') continue;
    if (exact) return e + k + 1;
    if (caseless == nullptr) caseless = e + k + 1;
  }
  return caseless;
}

bool IsRegularFile(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && Same(sa, sb);
}

bool SameOpenFile(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && Same(sa, sb);
}

bool SameOpenFile(int fd, const char* path) {
  struct stat sa, sb;
  return ::fstat(fd, &sa) == 0 && ::stat(path, &sb) == 0 && Same(sa, sb);
}

bool IsFileOrPipe(int fd) {
  mode_t mode = ModeOf(fd);
  return S_ISREG(mode) || S_ISFIFO(mode);
}

bool IsDevice(int fd) {
  mode_t mode = ModeOf(fd);
  return S_ISCHR(mode) || S_ISBLK(mode);
}

Opened OpenFile(const char* path, Open how) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (how) {
    case Open::kRead: flags |= O_RDONLY; break;
    case Open::kReadRegular: flags |= O_RDONLY | O_NONBLOCK; break;
    case Open::kCreate: flags |= O_WRONLY | O_CREAT; break;
    case Open::kWrite: flags |= O_WRONLY; break;
    case Open::kCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
  }
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    bool missing = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
    return {-1, missing ? OpenError::kNoSuchFile : OpenError::kRefused};
  }
  if (how == Open::kReadRegular && !S_ISREG(ModeOf(fd))) {
    ::close(fd);
    return {-1, OpenError::kRefused};
  }
  int moved = AboveStandard(fd);
  if (moved < 0) return {-1, OpenError::kRefused};
  return {moved, OpenError::kNone};
}

// A file already empty (as one just created) is left alone: truncating it
// costs the file system far more than the call, for nothing.
bool EmptyFile(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return true;
  int done;
  do {
    done = ::ftruncate(fd, 0);
  } while (done != 0 && errno == EINTR);
  return done == 0;
}

namespace {

bool Lock(int fd, int how) {
  int done;
  do {
    done = ::flock(fd, how | LOCK_NB);
  } while (done != 0 && errno == EINTR);
  return done == 0 || errno != EWOULDBLOCK;
}

}  // namespace

bool LockFile(int fd) { return Lock(fd, LOCK_EX); }

bool LockFileShared(int fd) { return Lock(fd, LOCK_SH); }

void CloseFile(int fd) {
  if (fd > 2) ::close(fd);
}

// An interrupted close has closed the descriptor on Linux: it is not
// retried.
bool CloseWritten(int fd) { return ::close(fd) == 0 || errno == EINTR; }

Opened OpenScratchFile() {
  const char* dir = ::getenv("TMPDIR");
  if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files on this file system: a named one, removed at once.
    char path[4096];
    int n = ::snprintf(path, sizeof path, "%s/oska-scratch.XXXXXX", dir);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
      errno = ENAMETOOLONG;
      return {-1, OpenError::kRefused};
    }
    fd = ::mkostemp(path, O_CLOEXEC);
    if (fd >= 0) ::unlink(path);
  }
  if (fd >= 0) fd = AboveStandard(fd);
  return fd < 0 ? Opened{-1, OpenError::kRefused} : Opened{fd, OpenError::kNone};
}

bool Rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }

PathKind KindOf(const char* path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return errno == ENOENT ? PathKind::kNothing : PathKind::kUnknown;
  if (S_ISREG(st.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

bool RenameFile(const char* from, const char* to) { return ::rename(from, to) == 0; }

void RemoveFile(const char* path) { ::unlink(path); }

// Without the system's source (a kernel before getrandom) the clock and
// the process number stand in: the names made from these bytes need to
// differ, and the files are created new whatever they are.
void RandomBytes(void* buf, size_t n) {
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

LocalTime Now() {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  ::tzset();
  tm local;
  ::localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace oska::sys
