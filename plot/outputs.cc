#include "plot/outputs.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "system/env.h"

namespace plot {
namespace {

namespace sys = oska::sys;

constexpr const char* kExtensions[] = {"svg", "csv"};
constexpr int kFilesPerRun = 2;
// The characters of a temporary name drawn from the key and the file's
// number: five bits each, 35 bits in all.
constexpr size_t kTagLength = 7;
constexpr char kTagAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";

// The Outputs whose temporary files a stopping signal removes, and the
// system whose signals they are.
std::atomic<const Outputs*> current{nullptr};
std::atomic<sys::Env*> stopping_env{nullptr};
static_assert(std::atomic<const Outputs*>::is_always_lock_free);
static_assert(std::atomic<sys::Env*>::is_always_lock_free);

uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4 of the one 8-byte block `m` under `key`: a keyed hash whose
// values cannot be told from other values without the key.
uint64_t KeyedHash(const Outputs::Key& key, uint64_t m) {
  uint64_t v0 = 0x736f6d6570736575ull ^ key[0], v1 = 0x646f72616e646f6dull ^ key[1];
  uint64_t v2 = 0x6c7967656e657261ull ^ key[0], v3 = 0x7465646279746573ull ^ key[1];
  auto round = [&] {
    v0 += v1, v1 = Rotl(v1, 13), v1 ^= v0, v0 = Rotl(v0, 32);
    v2 += v3, v3 = Rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = Rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = Rotl(v1, 17), v1 ^= v2, v2 = Rotl(v2, 32);
  };
  const uint64_t last = uint64_t{8} << 56;  // the message's length, no bytes left over
  v3 ^= m, round(), round(), v0 ^= m;
  v3 ^= last, round(), round(), v0 ^= last;
  v2 ^= 0xff, round(), round(), round(), round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// Appends the n bytes at `s` to the text at `at`, which ends before `end`;
// the new end, or nullptr when there is no room. Async-signal-safe.
char* Append(char* at, const char* end, const char* s, size_t n) {
  if (at == nullptr || static_cast<size_t>(end - at) < n) return nullptr;
  std::memcpy(at, s, n);
  return at + n;
}
char* Append(char* at, const char* end, const char* s) { return Append(at, end, s, std::strlen(s)); }

template <size_t N>
void Copy(char (&to)[N], const std::string& from) {
  std::memcpy(to, from.c_str(), from.size() + 1);
}

}  // namespace

Outputs::Outputs(sys::Env& env, std::string dir, std::string name)
    : Outputs(env, std::move(dir), std::move(name), Key{}) {
  env.RandomBytes(key_.data(), sizeof key_);
}

Outputs::Outputs(sys::Env& env, std::string dir, std::string name, Key key) : env_(&env), key_(key) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // A directory or name too long for the buffers is too long for the
  // system as well: it stays empty, and no path fits.
  fits_ = dir.size() < kMaxPath && name.size() < kMaxPath;
  if (fits_) {
    Copy(dir_, dir);
    Copy(name_, name);
  }
  current = this;
}

Outputs::~Outputs() {
  if (!done_) Abandon();
}

size_t Outputs::Path(int index, bool temporary, char* out, size_t room) const {
  if (!fits_) return 0;
  char digits[16];
  char* d = digits + sizeof digits;
  for (int k = index / kFilesPerRun + 1; k > 0; k /= 10) *--d = static_cast<char>('0' + k % 10);
  const size_t n = static_cast<size_t>(digits + sizeof digits - d);

  const char* end = out + room - 1;  // room for the terminating zero
  char* p = Append(out, end, dir_);
  if (!temporary) {
    // NAME-run-K.ext
    p = Append(p, end, name_);
    p = Append(p, end, "-run-");
    p = Append(p, end, d, n);
    p = Append(p, end, ".");
    p = Append(p, end, kExtensions[index % kFilesPerRun]);
  } else {
    // .NAME-K and the tag: as long as the final name.
    static_assert(sizeof("-run-.svg") - 1 == sizeof(".-") - 1 + kTagLength);  // the same length
    char tag[kTagLength];
    uint64_t h = KeyedHash(key_, static_cast<uint64_t>(index));
    for (char& c : tag) {
      c = kTagAlphabet[h & 31];
      h >>= 5;
    }
    p = Append(p, end, ".");
    p = Append(p, end, name_);
    p = Append(p, end, "-");
    p = Append(p, end, d, n);
    p = Append(p, end, tag, sizeof tag);
  }
  if (p == nullptr) return 0;
  *p = '\0';
  return static_cast<size_t>(p - out);
}

std::string Outputs::PathOf(int index, bool temporary) const {
  char path[kMaxPath * 2 + 64];
  size_t n = Path(index, temporary, path, sizeof path);
  return std::string(path, n);
}

std::string Outputs::FinalName(int run, const char* ext) const {
  return PathOf((run - 1) * kFilesPerRun + (std::strcmp(ext, "csv") == 0), false);
}

std::string Outputs::TempName(int run, const char* ext) const {
  return PathOf((run - 1) * kFilesPerRun + (std::strcmp(ext, "csv") == 0), true);
}

void Outputs::RemoveTemporaries() const {
  char path[kMaxPath * 2 + 64];
  for (int index = renamed_; index < created_; ++index) {
    if (Path(index, true, path, sizeof path) != 0) env_->RemoveFile(path);
  }
  for (int k = extras_renamed_; k < extras_created_; ++k) env_->RemoveFile(extra_temp_[k]);
}

void Outputs::OnStop(int sig) {
  if (const Outputs* outputs = current.load()) outputs->RemoveTemporaries();
  stopping_env.load()->EndBySignal(sig);
}

void Outputs::CatchStops(sys::Env& env) {
  stopping_env = &env;
  env.CatchStops(OnStop);
}

void Outputs::Write(int run, const char* ext, const std::string& content) {
  const int index = (run - 1) * kFilesPerRun + (std::strcmp(ext, "csv") == 0);
  if (index != created_) throw std::logic_error("outputs written out of order");
  const std::string final_name = PathOf(index, false);
  auto fail = [&](int error) {
    throw OutputError("cannot write " + final_name + ": " +
                      (error == EEXIST ? "its temporary name is taken" : std::strerror(error)));
  };
  char path[kMaxPath * 2 + 64];
  if (Path(index, true, path, sizeof path) == 0 || final_name.size() >= kMaxPath) fail(ENAMETOOLONG);
  // Counted before it exists, so that a signal in between cannot leave it.
  created_ = index + 1;
  sys::Opened opened = env_->OpenFile(path, sys::Open::kCreateNew);
  if (opened.fd < 0) {
    created_ = index;
    fail(opened.code);
  }
  errno = 0;
  bool ok = env_->Write(opened.fd, content.data(), static_cast<long>(content.size())) ==
            static_cast<long>(content.size());
  int error = errno != 0 ? errno : EIO;
  // A failure the system reports only at the close is a failed write too:
  // the file may not hold what was written, and must not be committed.
  errno = 0;
  if (!env_->CloseFile(opened.fd) && ok) {
    ok = false;
    error = errno != 0 ? errno : EIO;
  }
  if (!ok) fail(error);
}

void Outputs::Check() const {
  if (extra_fd_ >= 0) throw std::logic_error("an extra output not ended");
  std::vector<std::string> finals;
  for (int index = 0; index < created_; ++index) finals.push_back(PathOf(index, false));
  for (int k = 0; k < extras_created_; ++k) finals.push_back(extra_final_[k]);
  for (const std::string& final_name : finals) {
    switch (env_->KindOf(final_name.c_str())) {
      case sys::PathKind::kNothing:
      case sys::PathKind::kRegular:
        break;
      case sys::PathKind::kDirectory:
        throw OutputError("cannot write " + final_name + ": " + std::strerror(EISDIR));
      case sys::PathKind::kOther:
        throw OutputError("cannot write " + final_name + ": not a regular file");
      case sys::PathKind::kUnknown:
        throw OutputError("cannot write " + final_name + ": " + std::strerror(errno));
    }
  }
}

void Outputs::Commit() {
  // Every final name first: a run that cannot put all its files in place
  // puts none.
  Check();
  for (int index = 0; index < created_; ++index) {
    std::string final_name = PathOf(index, false);
    if (!env_->RenameFile(PathOf(index, true).c_str(), final_name.c_str())) {
      throw OutputError("cannot write " + final_name + ": " + std::strerror(errno));
    }
    renamed_ = index + 1;
  }
  for (int k = 0; k < extras_created_; ++k) {
    if (!env_->RenameFile(extra_temp_[k], extra_final_[k])) {
      throw OutputError(std::string("cannot write ") + extra_final_[k] + ": " + std::strerror(errno));
    }
    extras_renamed_ = k + 1;
  }
  done_ = true;
  current = nullptr;
}

void Outputs::Abandon() {
  if (extra_fd_ >= 0) env_->CloseFile(extra_fd_);
  extra_fd_ = -1;
  RemoveTemporaries();
  created_ = 0;
  renamed_ = 0;
  extras_created_ = 0;
  extras_renamed_ = 0;
  done_ = true;
  current = nullptr;
}

void Outputs::ExtraFailed(int error) {
  const int k = extras_created_ - 1;
  if (extra_fd_ >= 0) env_->CloseFile(extra_fd_);
  extra_fd_ = -1;
  throw OutputError(std::string("cannot write ") + extra_final_[k] + ": " +
                    (error == EEXIST ? "its temporary name is taken" : std::strerror(error)));
}

void Outputs::BeginExtra(const std::string& final_path) {
  if (extras_created_ >= kMaxExtras || extra_fd_ >= 0) throw std::logic_error("too many extra outputs");
  const int k = extras_created_;
  const size_t slash = final_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : final_path.substr(0, slash + 1);
  const std::string base = final_path.substr(dir.size());
  char tag[kTagLength];
  uint64_t h = KeyedHash(key_, (uint64_t{1} << 40) + static_cast<uint64_t>(k));
  for (char& c : tag) {
    c = kTagAlphabet[h & 31];
    h >>= 5;
  }
  const std::string temp = dir + "." + base + "." + std::string(tag, sizeof tag);
  if (final_path.size() >= kMaxPath || temp.size() >= kMaxPath || base.empty()) {
    throw OutputError("cannot write " + final_path + ": " + std::strerror(base.empty() ? EISDIR : ENAMETOOLONG));
  }
  Copy(extra_final_[k], final_path);
  Copy(extra_temp_[k], temp);
  // Counted before it exists, so that a signal in between cannot leave it.
  extras_created_ = k + 1;
  sys::Opened opened = env_->OpenFile(extra_temp_[k], sys::Open::kCreateNew);
  if (opened.fd < 0) {
    extras_created_ = k;
    extra_fd_ = -1;
    throw OutputError("cannot write " + final_path + ": " +
                      (opened.code == EEXIST ? "its temporary name is taken" : std::strerror(opened.code)));
  }
  extra_fd_ = opened.fd;
}

void Outputs::AppendText(std::string_view text) {
  errno = 0;
  if (env_->Write(extra_fd_, text.data(), static_cast<long>(text.size())) != static_cast<long>(text.size())) {
    ExtraFailed(errno != 0 ? errno : EIO);
  }
}

void Outputs::AppendFile(int fd) {
  if (!env_->Rewind(fd)) ExtraFailed(errno != 0 ? errno : EIO);
  char buf[8192];
  for (;;) {
    errno = 0;
    long n = env_->Read(fd, buf, sizeof buf);
    if (n < 0) ExtraFailed(errno != 0 ? errno : EIO);
    if (n == 0) break;
    AppendText(std::string_view(buf, static_cast<size_t>(n)));
  }
}

void Outputs::EndExtra() {
  errno = 0;
  const int fd = extra_fd_;
  extra_fd_ = -1;
  // A failure the system reports only at the close is a failed write too.
  if (!env_->CloseFile(fd)) {
    const int k = extras_created_ - 1;
    throw OutputError(std::string("cannot write ") + extra_final_[k] + ": " + std::strerror(errno != 0 ? errno : EIO));
  }
}

}  // namespace plot
