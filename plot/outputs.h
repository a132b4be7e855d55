// The output files of one report: DIR/NAME-run-K.svg and .csv, written in
// the order of the runs, the chart before the table, and the files of the
// report as a whole (the family chart, the page, the summary as CSV), all
// one set of oska::sys::OutputFiles (system/output_file.h): each written
// under a temporary name of its own as long as its final name, created new,
// and all renamed to their final names once the whole report has been
// read, only when every final name holds a regular file or nothing;
// otherwise, or when anything fails or a signal stops the program, the
// temporary files are removed and every old file stays as it was. Only the
// count of the runs' files is kept, so memory does not grow with the runs.
#ifndef OSKA_PLOT_OUTPUTS_H_
#define OSKA_PLOT_OUTPUTS_H_

#include <stdexcept>
#include <string>
#include <string_view>

#include "system/env.h"
#include "system/output_file.h"

namespace plot {

struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Outputs {
 public:
  using Key = oska::sys::OutputFiles::Key;

  // Files of `env`, a key from its random source.
  Outputs(oska::sys::Env& env, std::string dir, std::string name);
  // A given key (tests, which need to know the temporary names).
  Outputs(oska::sys::Env& env, std::string dir, std::string name, Key key);

  // Writes `content` as the file of run `run` with the extension `ext`
  // ("svg" or "csv"): run 1's chart first, each run's chart before its
  // table, no file left out before the last. Throws OutputError naming
  // the final file.
  void Write(int run, const char* ext, const std::string& content);
  // Throws OutputError, naming the file, unless every final name of the
  // files written holds a regular file or nothing.
  void Check();
  // Renames every file written to its final name, after Check. Throws
  // OutputError.
  void Commit();
  // Removes every temporary file.
  void Abandon();

  std::string FinalName(int run, const char* ext) const;
  std::string TempName(int run, const char* ext) const;

  // A file of the report as a whole, written after every run's files, at
  // `final_path` (in DIR or elsewhere), committed and removed with them.
  // BeginExtra creates it, AppendText and AppendFile add to it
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
  static_assert(kMaxExtras <= oska::sys::OutputFiles::kMaxNamed);
  [[noreturn]] void Failed() const;
  static long Index(int run, const char* ext);

  oska::sys::OutputFiles files_;
  int extras_ = 0;
  int extra_ = -1;  // the extra file open, or -1
};

}  // namespace plot

#endif  // OSKA_PLOT_OUTPUTS_H_
