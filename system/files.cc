// Files and the environment: names looked up without regard to case, the
// existence test, the same-file tests, opening, emptying and locking, and
// the local time.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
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
  if (fd > 2) return {fd, OpenError::kNone};
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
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
