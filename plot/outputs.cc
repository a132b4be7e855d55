/*
 * Names the files of a report and passes their writing to one OutputFiles set, turning its
 * failures into OutputError. Run files are addressed by a number worked out from run and
 * extension; extra files go through one open handle, `extra_`, from BeginExtra to EndExtra. Check
 * and Commit refuse to run while an extra is open.
 */
#include "plot/outputs.h"

#include <cstring>

namespace plot {

namespace sys = oska::sys;

Outputs::Outputs(sys::Env& env, std::string dir, std::string name) : files_(env) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  files_.NumberFiles(dir + name + "-run-", {".svg", ".csv"});
}

Outputs::Outputs(sys::Env& env, std::string dir, std::string name, Key key)
    : files_(env, sys::AtFinalName::kRegularFile, key) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  files_.NumberFiles(dir + name + "-run-", {".svg", ".csv"});
}

// Follows the extension order given to NumberFiles: run 1 has 0 and 1, and the table of run 3 is 2
// * 2 + 1 = 5.
long Outputs::Index(int run, const char* ext) { return (run - 1) * 2L + (std::strcmp(ext, "csv") == 0); }

void Outputs::Failed() const { throw OutputError("cannot write " + files_.FailedName() + ": " + files_.Reason()); }

std::string Outputs::FinalName(int run, const char* ext) const { return files_.NumberedName(Index(run, ext)); }

std::string Outputs::TempName(int run, const char* ext) const {
  return files_.NumberedTemporaryName(Index(run, ext));
}

void Outputs::Write(int run, const char* ext, const std::string& content) {
  if (!files_.WriteNumbered(Index(run, ext), content)) Failed();
}

void Outputs::Check() {
  if (extra_ >= 0) throw std::logic_error("an extra output not ended");
  if (!files_.Check()) Failed();
}

void Outputs::Commit() {
  if (extra_ >= 0) throw std::logic_error("an extra output not ended");
  if (!files_.Commit()) Failed();
}

void Outputs::Abandon() {
  files_.Abandon();
  extra_ = -1;
  extras_ = 0;
}

void Outputs::BeginExtra(const std::string& final_path) {
  // extras_ is not lowered by EndExtra, so the limit covers the whole set.
  if (extras_ >= kMaxExtras || extra_ >= 0) throw std::logic_error("too many extra outputs");
  extra_ = files_.Create(final_path);
  if (extra_ < 0) Failed();
  ++extras_;
}

void Outputs::AppendText(std::string_view text) {
  if (!files_.Write(extra_, text)) {
    extra_ = -1;
    Failed();
  }
}

void Outputs::AppendFile(int fd) {
  if (!files_.WriteFrom(extra_, fd)) {
    extra_ = -1;
    Failed();
  }
}

void Outputs::EndExtra() {
  const int file = extra_;
  // Cleared before closing, so a failed close leaves no extra marked open.
  extra_ = -1;
  if (!files_.Close(file)) Failed();
}

void Outputs::CatchStops(sys::Env& env) { sys::OutputFiles::CatchStops(env); }

}  // namespace plot
