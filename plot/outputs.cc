#include "plot/outputs.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace plot {
namespace {

constexpr const char* kExtensions[] = {"svg", "csv"};

// The Outputs whose temporary files a stopping signal removes.
std::atomic<const Outputs*> current{nullptr};
static_assert(std::atomic<const Outputs*>::is_always_lock_free);

// Copies `s` to `at`, which has room before `end`; returns the end of the
// copy, or nullptr when there is no room. Safe in a signal handler.
char* Append(char* at, const char* end, const char* s) {
  while (*s != '\0') {
    if (at == end) return nullptr;
    *at++ = *s++;
  }
  return at;
}

}  // namespace

Outputs::Outputs(std::string dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(std::random_device()()));
  tag_ = buf;
  std::string head = (std::filesystem::path(dir_) / ("." + name_ + "-run-")).string();
  std::string tail = "." + tag_ + ".tmp";
  // A name too long for the buffer is too long for the system as well: no
  // file gets written, so the handler has nothing to remove.
  if (head.size() < sizeof head_ && tail.size() < sizeof tail_) {
    std::memcpy(head_, head.c_str(), head.size() + 1);
    std::memcpy(tail_, tail.c_str(), tail.size() + 1);
  }
  current = this;
}

Outputs::~Outputs() {
  if (!done_) Abandon();
}

void Outputs::RemoveTemporaries() const {
  if (head_[0] == '\0') return;
  char path[sizeof head_ + sizeof tail_ + 32];
  const char* end = path + sizeof path - 1;
  for (int run = 1; run <= last_run_; ++run) {
    char digits[16];
    char* d = digits + sizeof digits;
    *--d = '\0';
    for (int k = run; k > 0; k /= 10) *--d = static_cast<char>('0' + k % 10);
    for (const char* ext : kExtensions) {
      char* at = Append(path, end, head_);
      if (at != nullptr) at = Append(at, end, d);
      if (at != nullptr) at = Append(at, end, ".");
      if (at != nullptr) at = Append(at, end, ext);
      if (at != nullptr) at = Append(at, end, tail_);
      if (at == nullptr) continue;
      *at = '\0';
      ::unlink(path);
    }
  }
}

void Outputs::OnStop(int sig) {
  if (const Outputs* outputs = current.load()) outputs->RemoveTemporaries();
  std::signal(sig, SIG_DFL);
  std::raise(sig);  // delivered as the handler returns
}

void Outputs::CatchStops() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    if (std::signal(sig, OnStop) == SIG_IGN) std::signal(sig, SIG_IGN);
  }
}

std::string Outputs::FinalName(int run, const char* ext) const {
  return (std::filesystem::path(dir_) / (name_ + "-run-" + std::to_string(run) + "." + ext)).string();
}

std::string Outputs::TempName(int run, const char* ext) const {
  return (std::filesystem::path(dir_) /
          ("." + name_ + "-run-" + std::to_string(run) + "." + ext + "." + tag_ + ".tmp"))
      .string();
}

void Outputs::Write(int run, const char* ext, const std::string& content) {
  if (run > last_run_) last_run_ = run;
  std::string path = TempName(run, ext);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw OutputError("cannot write " + FinalName(run, ext) + ": " + std::strerror(errno));
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw OutputError("cannot write " + FinalName(run, ext) + ": " + std::strerror(errno));
}

void Outputs::Commit() {
  for (int run = 1; run <= last_run_; ++run) {
    for (const char* ext : kExtensions) {
      std::error_code ec;
      std::filesystem::rename(TempName(run, ext), FinalName(run, ext), ec);
      if (ec) throw OutputError("cannot write " + FinalName(run, ext) + ": " + ec.message());
    }
  }
  done_ = true;
  current = nullptr;
}

void Outputs::Abandon() {
  for (int run = 1; run <= last_run_; ++run) {
    for (const char* ext : kExtensions) {
      std::error_code ec;
      std::filesystem::remove(TempName(run, ext), ec);
    }
  }
  done_ = true;
  current = nullptr;
}

}  // namespace plot
