// What every Env shares: the streams over its descriptors and memory, the
// environment's look-ups and the pause.
#include "system/env.h"

#include <cstring>

#include "system/ascii.h"

namespace oska::sys {

const char* Env::FindEnv(std::string_view name) {
  for (const char* const* entry = Environment(); entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view e = *entry;
    if (e.size() > name.size() && e[name.size()] == '=' && e.substr(0, name.size()) == name) {
      return *entry + name.size() + 1;
    }
  }
  return nullptr;
}

// Among the names that differ only in case, the first in the environment.
const char* Env::FindEnvCaseless(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return nullptr;
  const char* caseless = nullptr;
  for (const char* const* entry = Environment(); entry != nullptr && *entry != nullptr; ++entry) {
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

void Env::Pause() {
  if (IsTerminal(kStdout)) Sleep(1);
}

const char* Env::DescribeError(int code) { return std::strerror(code); }

long FdStream::Read(char* buf, long n) { return env_ != nullptr ? env_->Read(fd_, buf, n) : -1; }

long FdStream::Put(const char* buf, long n) { return env_ != nullptr ? env_->Write(fd_, buf, n) : 0; }

void FdStream::Close() {
  if (fd_ > 2 && env_ != nullptr) {
    env_->CloseFile(fd_);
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

}  // namespace oska::sys
