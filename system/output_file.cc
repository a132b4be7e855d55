#include "system/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace oska::sys {
namespace {

// The characters of a temporary name drawn from the key and the file's
// number: five bits each, 35 bits in all.
constexpr size_t kTagLength = 7;
constexpr char kTagAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
// A temporary name is the final one less this many bytes, after a dot,
// followed by the tag.
constexpr size_t kDropped = 1 + kTagLength;
// The numbers of the named files' tags, apart from the numbered files'.
constexpr uint64_t kNamedSerials = uint64_t{1} << 40;

// The sets whose temporary files a stopping signal removes, and the
// system whose signals they are.
constexpr int kMaxLive = 8;
std::atomic<const OutputFiles*> live[kMaxLive];
std::atomic<Env*> stopping_env{nullptr};
static_assert(std::atomic<const OutputFiles*>::is_always_lock_free);
static_assert(std::atomic<Env*>::is_always_lock_free);

uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4 of the one 8-byte block `m` under `key`: a keyed hash whose
// values cannot be told from other values without the key.
uint64_t KeyedHash(const OutputFiles::Key& key, uint64_t m) {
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

// The temporary path of the final path `final_path` (n bytes, ending in a
// name, not a slash) for the file whose tag number is `serial`, into `out`
// (room for OutputFiles::kMaxPath bytes); its length, or 0 when it does not
// fit. Async-signal-safe.
size_t TemporaryPath(const OutputFiles::Key& key, uint64_t serial, const char* final_path, size_t n, char* out) {
  size_t base = n;
  while (base > 0 && final_path[base - 1] != '/') --base;
  const size_t name = n - base;
  const size_t kept = name > kDropped ? name - kDropped : 0;
  const size_t length = base + 1 + kept + kTagLength;
  if (name == 0 || length >= OutputFiles::kMaxPath) return 0;
  std::memcpy(out, final_path, base);
  out[base] = '.';
  std::memcpy(out + base + 1, final_path + base, kept);
  uint64_t h = KeyedHash(key, serial);
  for (size_t k = 0; k < kTagLength; ++k, h >>= 5) out[base + 1 + kept + k] = kTagAlphabet[h & 31];
  out[length] = '\0';
  return length;
}

// Appends the n bytes at `s` to the text at `at`, which ends before `end`;
// the new end, or nullptr when there is no room. Async-signal-safe.
char* Append(char* at, const char* end, const char* s, size_t n) {
  if (at == nullptr || static_cast<size_t>(end - at) < n) return nullptr;
  std::memcpy(at, s, n);
  return at + n;
}

// Copies `from` into `to` with its terminating zero; false when it does
// not fit or holds a zero byte (no file has such a name).
template <size_t N>
bool CopyName(char (&to)[N], std::string_view from) {
  if (from.size() >= N || from.find('\0') != std::string_view::npos) return false;
  std::memcpy(to, from.data(), from.size());
  to[from.size()] = '\0';
  return true;
}

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

// A path's folder and final name: "a/b/c" is ("a/b", "c"), "c" is (".", "c")
// and "/c" is ("/", "c"); slashes at its end are dropped first.
struct Place {
  std::string folder, name;
};

Place PlaceOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  std::string folder = path.substr(0, slash);
  return {folder.empty() ? "/" : folder, path.substr(slash + 1)};
}

// A folder's path without empty or "." parts ("./a//b/." is "a/b").
std::string PlainFolder(const std::string& folder) {
  std::string out = folder.rfind('/', 0) == 0 ? "/" : "";
  size_t k = 0;
  while (k <= folder.size()) {
    size_t end = folder.find('/', k);
    if (end == std::string::npos) end = folder.size();
    const std::string part = folder.substr(k, end - k);
    if (!part.empty() && part != ".") out += (out.empty() || out == "/" ? "" : "/") + part;
    k = end + 1;
  }
  return out.empty() ? "." : out;
}

}  // namespace

bool MayTakeName(Env& env, const char* path, AtFinalName rule) {
  if (rule == AtFinalName::kRegularFileOrLinkToOne) return !env.PathExists(path) || env.IsRegularFile(path);
  const PathKind kind = env.KindOf(path);
  return kind == PathKind::kNothing || kind == PathKind::kRegular;
}

OutputFiles::OutputFiles(Env& env, AtFinalName rule) : OutputFiles(env, rule, Key{}) {
  env.RandomBytes(key_.data(), sizeof key_);
}

OutputFiles::OutputFiles(Env& env, AtFinalName rule, Key key) : env_(&env), rule_(rule), key_(key) {
  for (int k = 0; k < kMaxLive; ++k) {
    const OutputFiles* none = nullptr;
    if (live[k].compare_exchange_strong(none, this)) {
      slot_ = k;
      return;
    }
  }
  throw std::logic_error("too many sets of output files alive at once");
}

OutputFiles::~OutputFiles() {
  if (!done_) Abandon();
  live[slot_] = nullptr;
}

bool OutputFiles::Fail(std::string name, Fault fault, int code) {
  failed_name_ = std::move(name);
  fault_ = fault;
  code_ = code;
  return false;
}

std::string OutputFiles::Reason() const {
  switch (fault_) {
    case Fault::kNone: return "";
    case Fault::kTaken: return "its temporary name is taken";
    case Fault::kNotRegular: return "not a regular file";
    case Fault::kSystem: break;
  }
  return std::strerror(code_);
}

int OutputFiles::Create(std::string_view final_path) {
  if (named_created_ >= kMaxNamed) throw std::logic_error("too many named output files");
  const int k = named_created_;
  Named& f = named_[k];
  const bool is_dir = final_path.empty() || final_path.back() == '/';
  if (is_dir || !CopyName(f.final_path, final_path) ||
      TemporaryPath(key_, kNamedSerials + static_cast<uint64_t>(k), f.final_path, final_path.size(), f.temp_path) == 0) {
    f.final_path[0] = '\0';
    Fail(std::string(final_path), Fault::kSystem, is_dir ? EISDIR : ENAMETOOLONG);
    return -1;
  }
  // Counted before it exists, so that a signal in between cannot leave it.
  named_created_ = k + 1;
  const Opened opened = env_->OpenFile(f.temp_path, Open::kCreateNew);
  if (opened.fd < 0) {
    named_created_ = k;
    Fail(f.final_path, opened.code == EEXIST ? Fault::kTaken : Fault::kSystem, opened.code);
    return -1;
  }
  f.fd = opened.fd;
  return k;
}

bool OutputFiles::FailNamed(int file, int code) {
  Named& f = named_[file];
  if (f.fd >= 0) env_->CloseFile(f.fd);
  f.fd = -1;
  return Fail(f.final_path, Fault::kSystem, code);
}

bool OutputFiles::Write(int file, std::string_view bytes) {
  if (file < 0 || file >= named_created_ || named_[file].fd < 0) throw std::logic_error("no such output file open");
  errno = 0;
  const long n = static_cast<long>(bytes.size());
  if (env_->Write(named_[file].fd, bytes.data(), n) != n) return FailNamed(file, ErrnoOr(EIO));
  return true;
}

bool OutputFiles::WriteFrom(int file, int fd) {
  errno = 0;
  if (!env_->Rewind(fd)) return FailNamed(file, ErrnoOr(EIO));
  char buf[8192];
  for (;;) {
    errno = 0;
    const long n = env_->Read(fd, buf, sizeof buf);
    if (n < 0) return FailNamed(file, ErrnoOr(EIO));
    if (n == 0) return true;
    if (!Write(file, std::string_view(buf, static_cast<size_t>(n)))) return false;
  }
}

bool OutputFiles::Close(int file) {
  if (file < 0 || file >= named_created_ || named_[file].fd < 0) throw std::logic_error("no such output file open");
  Named& f = named_[file];
  const int fd = f.fd;
  f.fd = -1;
  errno = 0;
  if (!env_->CloseFile(fd)) return Fail(f.final_path, Fault::kSystem, ErrnoOr(EIO));
  return true;
}

std::string OutputFiles::FinalName(int file) const { return named_[file].final_path; }
std::string OutputFiles::TemporaryName(int file) const { return named_[file].temp_path; }

void OutputFiles::NumberFiles(std::string_view prefix, std::initializer_list<std::string_view> suffixes) {
  if (numbered_created_ != 0 || suffixes.size() == 0 || suffixes.size() > kMaxSuffixes) {
    throw std::logic_error("numbered output files set twice, or with no suffix");
  }
  // A prefix too long for the system leaves no numbered name that fits.
  if (!CopyName(prefix_, prefix)) prefix_[0] = '\0';
  suffix_count_ = 0;
  for (std::string_view suffix : suffixes) {
    if (!CopyName(suffixes_[suffix_count_++], suffix)) throw std::logic_error("a numbered file's suffix too long");
  }
}

size_t OutputFiles::NumberedPath(long index, bool temporary, char* out) const {
  char digits[24];
  char* d = digits + sizeof digits;
  for (long k = index / suffix_count_ + 1; k > 0; k /= 10) *--d = static_cast<char>('0' + k % 10);
  const char* suffix = suffixes_[index % suffix_count_];
  char final_path[kMaxPath];
  const char* end = final_path + kMaxPath - 1;  // room for the terminating zero
  char* p = Append(final_path, end, prefix_, std::strlen(prefix_));
  p = Append(p, end, d, static_cast<size_t>(digits + sizeof digits - d));
  p = Append(p, end, suffix, std::strlen(suffix));
  if (p == nullptr) return 0;
  *p = '\0';
  const size_t n = static_cast<size_t>(p - final_path);
  if (temporary) return TemporaryPath(key_, static_cast<uint64_t>(index), final_path, n, out);
  std::memcpy(out, final_path, n + 1);
  return n;
}

std::string OutputFiles::NumberedName(long index) const {
  char path[kMaxPath];
  return std::string(path, NumberedPath(index, false, path));
}

std::string OutputFiles::NumberedTemporaryName(long index) const {
  char path[kMaxPath];
  return std::string(path, NumberedPath(index, true, path));
}

bool OutputFiles::WriteNumbered(long index, std::string_view bytes) {
  if (suffix_count_ == 0 || index != numbered_created_) throw std::logic_error("numbered output files out of order");
  char final_path[kMaxPath], temp[kMaxPath];
  if (NumberedPath(index, false, final_path) == 0 || NumberedPath(index, true, temp) == 0) {
    std::string name = std::string(prefix_) + std::to_string(index / suffix_count_ + 1) + suffixes_[index % suffix_count_];
    return Fail(std::move(name), Fault::kSystem, ENAMETOOLONG);
  }
  // Counted before it exists, so that a signal in between cannot leave it.
  numbered_created_ = static_cast<std::sig_atomic_t>(index + 1);
  const Opened opened = env_->OpenFile(temp, Open::kCreateNew);
  if (opened.fd < 0) {
    numbered_created_ = static_cast<std::sig_atomic_t>(index);
    return Fail(final_path, opened.code == EEXIST ? Fault::kTaken : Fault::kSystem, opened.code);
  }
  errno = 0;
  const long n = static_cast<long>(bytes.size());
  bool ok = env_->Write(opened.fd, bytes.data(), n) == n;
  int error = ErrnoOr(EIO);
  // A failure the system reports only at the close is a failed write too:
  // the file may not hold what was written, and must not be committed.
  errno = 0;
  if (!env_->CloseFile(opened.fd) && ok) {
    ok = false;
    error = ErrnoOr(EIO);
  }
  return ok || Fail(final_path, Fault::kSystem, error);
}

bool OutputFiles::CheckName(const char* final_path) {
  if (MayTakeName(*env_, final_path, rule_)) return true;
  errno = 0;
  switch (env_->KindOf(final_path)) {
    case PathKind::kDirectory: return Fail(final_path, Fault::kSystem, EISDIR);
    case PathKind::kUnknown: return Fail(final_path, Fault::kSystem, ErrnoOr(EIO));
    default: return Fail(final_path, Fault::kNotRegular, 0);
  }
}

bool OutputFiles::Check() {
  for (int k = 0; k < named_created_; ++k) {
    if (named_[k].fd >= 0) throw std::logic_error("an output file not closed");
  }
  char path[kMaxPath];
  for (long index = 0; index < numbered_created_; ++index) {
    NumberedPath(index, false, path);
    if (!CheckName(path)) return false;
  }
  for (int k = 0; k < named_created_; ++k) {
    if (!CheckName(named_[k].final_path)) return false;
  }
  return true;
}

bool OutputFiles::Commit() {
  // Every final name first: a set that cannot put all its files in place
  // puts none.
  if (!Check()) return false;
  char final_path[kMaxPath], temp[kMaxPath];
  for (long index = 0; index < numbered_created_; ++index) {
    NumberedPath(index, false, final_path);
    NumberedPath(index, true, temp);
    errno = 0;
    if (!env_->RenameFile(temp, final_path)) return Fail(final_path, Fault::kSystem, ErrnoOr(EIO));
    numbered_renamed_ = static_cast<std::sig_atomic_t>(index + 1);
  }
  for (int k = 0; k < named_created_; ++k) {
    errno = 0;
    if (!env_->RenameFile(named_[k].temp_path, named_[k].final_path)) {
      return Fail(named_[k].final_path, Fault::kSystem, ErrnoOr(EIO));
    }
    named_renamed_ = k + 1;
  }
  done_ = true;
  return true;
}

void OutputFiles::Abandon() {
  for (int k = 0; k < named_created_; ++k) {
    if (named_[k].fd >= 0) env_->CloseFile(named_[k].fd);
    named_[k].fd = -1;
  }
  RemoveTemporaries();
  numbered_created_ = 0;
  numbered_renamed_ = 0;
  named_created_ = 0;
  named_renamed_ = 0;
  done_ = true;
}

void OutputFiles::RemoveTemporaries() const {
  char path[kMaxPath];
  for (long index = numbered_renamed_; index < numbered_created_; ++index) {
    if (NumberedPath(index, true, path) != 0) env_->RemoveFile(path);
  }
  for (int k = named_renamed_; k < named_created_; ++k) env_->RemoveFile(named_[k].temp_path);
}

void OutputFiles::OnStop(int sig) {
  for (const auto& set : live) {
    if (const OutputFiles* files = set.load()) files->RemoveTemporaries();
  }
  stopping_env.load()->EndBySignal(sig);
}

void OutputFiles::CatchStops(Env& env) {
  stopping_env = &env;
  env.CatchStops(OnStop);
}

bool WriteWholeFile(Env& env, const std::string& path, std::string_view bytes, std::string* reason) {
  OutputFiles files(env);
  const int file = files.Create(path);
  const bool ok = file >= 0 && files.Write(file, bytes) && files.Close(file) && files.Commit();
  if (!ok && reason != nullptr) *reason = files.Reason();
  return ok;
}

bool SameDestination(Env& env, const std::string& a, const std::string& b) {
  if (a == b || env.SameFile(a.c_str(), b.c_str())) return true;
  const Place pa = PlaceOf(a), pb = PlaceOf(b);
  if (pa.name != pb.name) return false;
  if (env.PathExists(pa.folder.c_str()) && env.PathExists(pb.folder.c_str())) {
    return env.SameFile(pa.folder.c_str(), pb.folder.c_str());
  }
  return PlainFolder(pa.folder) == PlainFolder(pb.folder);
}

}  // namespace oska::sys
