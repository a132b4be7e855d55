// The output files of one report: DIR/NAME-run-K.svg and .csv. Each is
// written under a temporary name in DIR; all are renamed to their names
// only when the whole report has been read, and removed if it fails.
// Only the last run of a report can be without files (a refused run), so
// the temporary names follow from the run numbers and nothing is kept per
// run. A signal that stops the program (Ctrl-C, a hang-up, a termination)
// removes them too, once CatchStops has been called.
#ifndef OSKA_PLOT_OUTPUTS_H_
#define OSKA_PLOT_OUTPUTS_H_

#include <csignal>
#include <stdexcept>
#include <string>

namespace plot {

struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Outputs {
 public:
  Outputs(std::string dir, std::string name);
  ~Outputs();  // removes what was not committed
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;

  // Writes `content` as the file of run `run` (from 1, in order) with the
  // extension `ext` ("svg" or "csv"). Throws OutputError.
  void Write(int run, const char* ext, const std::string& content);
  // Renames every file written to its final name. Throws OutputError.
  void Commit();
  // Removes every temporary file.
  void Abandon();

  std::string FinalName(int run, const char* ext) const;

  // From now on SIGINT, SIGTERM and SIGHUP remove the temporary files of
  // the Outputs alive at the time, then end the program as the signal
  // would have. A signal ignored at start stays ignored.
  static void CatchStops();

 private:
  std::string TempName(int run, const char* ext) const;
  // Removes the temporary files with calls a signal handler may make.
  void RemoveTemporaries() const;
  static void OnStop(int sig);

  std::string dir_, name_, tag_;
  // The temporary names' common beginning and, after the run number, their
  // end (".svg" or ".csv" comes between), kept whole for the handler.
  char head_[4096] = {};
  char tail_[32] = {};
  volatile std::sig_atomic_t last_run_ = 0;
  bool done_ = false;
};

}  // namespace plot

#endif  // OSKA_PLOT_OUTPUTS_H_
