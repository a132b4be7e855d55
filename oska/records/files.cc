// Files and the environment: names looked up without regard to case, the
// existence test, the same-file test, opening, and the local time.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "oska/records/ascii.h"
#include "oska/records/platform.h"

extern char** environ;

namespace oska::sys {
// A name spelt exactly as given wins over one that differs only in case;
// among those, the first in the environment.
const char* FindEnvCaseless(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return nullptr;
  const char* caseless = nullptr;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* e = *entry;
    size_t k = 0;
    bool exact = true;
    while (k < name.size() && e[k] != '\0' && e[k] != '=' && AsciiUpper(e[k]) == AsciiUpper(name[k])) {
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
  if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int OpenFile(const char* path, Open how) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (how) {
    case Open::kRead: flags |= O_RDONLY; break;
    case Open::kCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Open::kWrite: flags |= O_WRONLY; break;
  }
  for (;;) {
    int fd = ::open(path, flags, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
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
