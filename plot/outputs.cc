#include "plot/outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace plot {
namespace {

constexpr const char* kExtensions[] = {"svg", "csv"};

}  // namespace

Outputs::Outputs(std::string dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(std::random_device()()));
  tag_ = buf;
}

Outputs::~Outputs() {
  if (!done_) Abandon();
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
}

void Outputs::Abandon() {
  for (int run = 1; run <= last_run_; ++run) {
    for (const char* ext : kExtensions) {
      std::error_code ec;
      std::filesystem::remove(TempName(run, ext), ec);
    }
  }
  done_ = true;
}

}  // namespace plot
