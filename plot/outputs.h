// The output files of one report: DIR/NAME-run-K.svg and .csv, written in
// the order of the runs, the chart before the table.
//
// Each file is written under a temporary name of its own in DIR, created
// new: never through a symbolic link, never over anything that stands
// there. The name is a dot, the report's name, a dash, the run's number
// and seven characters drawn from a secret key and the file's number
// (".OSKA-1k3jd8a2" for OSKA-run-1.svg): as long as the final name, so
// that what the system can name the temporary name can be, and not to be
// told from the names already seen.
// Commit renames them to their final names once the whole report has been
// read, and only when every final name holds a regular file or nothing:
// otherwise, or when anything fails, the temporary files are removed and
// every old file stays as it was. Only the count of files is kept, so
// memory does not grow with the runs. A signal that stops the program
// (Ctrl-C, a hang-up, a termination) removes them too, once CatchStops
// has been called.
#ifndef OSKA_PLOT_OUTPUTS_H_
#define OSKA_PLOT_OUTPUTS_H_

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "system/env.h"

namespace plot {

struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Outputs {
 public:
  using Key = std::array<uint64_t, 2>;

  // Files of `env`, a key from its random source.
  Outputs(oska::sys::Env& env, std::string dir, std::string name);
  // A given key (tests, which need to know the temporary names).
  Outputs(oska::sys::Env& env, std::string dir, std::string name, Key key);
  ~Outputs();  // removes what was not committed
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;

  // Writes `content` as the file of run `run` with the extension `ext`
  // ("svg" or "csv"): run 1's chart first, each run's chart before its
  // table, no file left out before the last. Throws OutputError naming
  // the final file.
  void Write(int run, const char* ext, const std::string& content);
  // Throws OutputError, naming the file, unless every final name of the
  // files written holds a regular file or nothing.
  void Check() const;
  // Renames every file written to its final name, after Check. Throws
  // OutputError.
  void Commit();
  // Removes every temporary file.
  void Abandon();

  std::string FinalName(int run, const char* ext) const;
  std::string TempName(int run, const char* ext) const;

  // A file of the report as a whole (the family chart, the page, the
  // summary as CSV), written after every run's files, at `final_path` (in
  // DIR or elsewhere): under a temporary name in the same directory (a
  // dot, its own name, a dot and seven characters from the key and its
  // number), created new like the others, committed and removed with
  // them. BeginExtra creates it, AppendText and AppendFile add to it
  // (AppendFile: all of the file open on `fd`, from its start), EndExtra
  // closes it. At most kMaxExtras of them. Throws OutputError naming the
  // final file.
  static constexpr int kMaxExtras = 3;
  void BeginExtra(const std::string& final_path);
  void AppendText(std::string_view text);
  void AppendFile(int fd);
  void EndExtra();

  // From now on SIGINT, SIGTERM and SIGHUP of `env` remove the temporary
  // files of the Outputs alive at the time, then end the program as the
  // signal would have. A signal ignored at start stays ignored.
  static void CatchStops(oska::sys::Env& env);

 private:
  // The path of file `index` (0 for run 1's chart, 1 for its table, 2 for
  // run 2's chart ...), final or temporary, into `out`, which has room for
  // `room` bytes; its length, or 0 when it does not fit. Async-signal-safe.
  size_t Path(int index, bool temporary, char* out, size_t room) const;
  std::string PathOf(int index, bool temporary) const;
  void RemoveTemporaries() const;
  static void OnStop(int sig);

  // The directory with its separator, and the report's name, kept in
  // place for the handler. A longer path is too long for the system.
  static constexpr size_t kMaxPath = 4096;
  oska::sys::Env* env_;
  char dir_[kMaxPath] = {};
  char name_[kMaxPath] = {};
  bool fits_ = false;
  Key key_;
  // Files 0 .. created_ - 1 have been created under their temporary
  // names, and 0 .. renamed_ - 1 of them have their final names.
  volatile std::sig_atomic_t created_ = 0, renamed_ = 0;
  // The same for the extra files, whose names are kept whole.
  char extra_final_[kMaxExtras][kMaxPath] = {};
  char extra_temp_[kMaxExtras][kMaxPath] = {};
  volatile std::sig_atomic_t extras_created_ = 0, extras_renamed_ = 0;
  int extra_fd_ = -1;
  [[noreturn]] void ExtraFailed(int error);
  bool done_ = false;
};

}  // namespace plot

#endif  // OSKA_PLOT_OUTPUTS_H_
