// oska-plot: charts, CSV tables and a summary of the runs of an OSKA report.
#include "plot/app.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/env.h"
#include "plot/byte_input.h"
#include "plot/chart.h"
#include "plot/csv.h"
#include "plot/family.h"
#include "plot/notes.h"
#include "plot/outputs.h"
#include "plot/page.h"
#include "plot/report_reader.h"
#include "plot/summary.h"
#include "plot/summary_csv.h"

namespace plot {

const char kVersionText[] = "oska-plot 1.00\n";
const char kUsageText[] =
    "Usage: oska-plot [-o DIR] [--log] [--family [--linear] [--labels A,B,...]]\n"
    "                 [--title TEXT] [--html] [--summary-csv FILE]\n"
    "                 [--only runs,family,page,summary] REPORT\n"
    "Reads an OSKA report (- for standard input) and writes, for every run K,\n"
    "DIR/NAME-run-K.svg (its chart) and DIR/NAME-run-K.csv (its table), and\n"
    "prints a summary line per run. NAME is the report's file name without\n"
    "its extension (stdin for standard input).\n"
    "\n"
    "  -o DIR              write the files into DIR (default: the current directory)\n"
    "  --log               logarithmic axes on the runs' charts\n"
    "  --family            also DIR/NAME-family.svg: every run's equation on one\n"
    "                      chart, logarithmic axes\n"
    "  --linear            linear axes on the family chart\n"
    "  --labels A,B,...    the runs' names in the family chart and the page, in\n"
    "                      order (default: each run's first comment card, or Run K)\n"
    "  --title TEXT        the family chart's title (default: the deck's first\n"
    "                      comment card that names no run)\n"
    "  --html              also DIR/NAME.html: the summary, the design table, the\n"
    "                      charts on one scale and the notes in one page\n"
    "  --summary-csv FILE  also the summary as CSV, into FILE\n"
    "  --only LIST         write only these outputs: runs (each run's chart and\n"
    "                      table), family, page, summary (the summary, and its CSV\n"
    "                      with --summary-csv); the summary is printed in any case\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "No output may be the report being read, or another output of the same run.\n"
    "\n"
    "Exit status: 0 done, 1 bad input or an output not written, 2 bad usage or an\n"
    "output that would be the report or another output (nothing written).\n";

namespace {

namespace sys = oska::sys;

struct Options {
  std::string dir = ".";
  ChartOptions chart;
  bool family = false, family_linear = false, html = false;
  std::vector<std::string> labels;
  std::string summary_csv;  // empty: none
  std::string title;        // the family chart's; empty: the deck's
  bool run_files = true;    // each run's chart and table
  std::string report;
};

// The kinds of output --only names.
struct Only {
  bool given = false, runs = false, family = false, page = false, summary = false;
};

// The names of --labels, split at the commas.
std::vector<std::string> SplitLabels(std::string_view list) {
  std::vector<std::string> out;
  for (;;) {
    size_t comma = list.find(',');
    out.emplace_back(list.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    list.remove_prefix(comma + 1);
  }
}

// A diagnostic on standard error: "oska-plot: ", `text` and a line end.
void Complain(sys::Env& env, const std::string& text) {
  const std::string line = "oska-plot: " + text + "\n";
  env.Write(sys::kStderr, line.data(), static_cast<long>(line.size()));
}

int Usage(sys::Env& env, const std::string& problem) {
  Complain(env, problem + "\nTry 'oska-plot --help'.");
  return kExitBadUsage;
}

// Writes `text` whole to standard output; false with errno when it could
// not (a full disk, a closed pipe).
bool PutOut(sys::Env& env, std::string_view text) {
  return env.Write(sys::kStdout, text.data(), static_cast<long>(text.size())) == static_cast<long>(text.size());
}

// The help or the version on standard output: 0, or 1 when it could not
// be written.
int Show(sys::Env& env, std::string_view text) {
  if (!PutOut(env, text)) {
    Complain(env, std::string("cannot write to standard output: ") + std::strerror(errno));
    return kExitBadInput;
  }
  return kExitDone;
}

// Options may come before or after the report; "--" ends them. Returns -1
// to go on, else the exit status.
int ParseOptions(sys::Env& env, int argc, const char* const* argv, Options& opt) {
  std::vector<std::string> operands;
  bool options = true;
  Only only;
  for (int k = 1; k < argc; ++k) {
    std::string_view a = argv[k];
    if (!options || a == "-" || a.empty() || a[0] != '-') {
      operands.emplace_back(a);
    } else if (a == "--") {
      options = false;
    } else if (a == "--help" || a == "-h") {
      return Show(env, kUsageText);
    } else if (a == "--version") {
      return Show(env, kVersionText);
    } else if (a == "--log") {
      opt.chart.log = true;
    } else if (a == "--family") {
      opt.family = true;
    } else if (a == "--linear") {
      opt.family_linear = true;
    } else if (a == "--html") {
      opt.html = true;
    } else if (a == "--labels" || a.substr(0, 9) == "--labels=") {
      if (a == "--labels" && k + 1 >= argc) return Usage(env, "option --labels needs a list of names");
      opt.labels = SplitLabels(a == "--labels" ? std::string_view(argv[++k]) : a.substr(9));
    } else if (a == "--only" || a.substr(0, 7) == "--only=") {
      if (a == "--only" && k + 1 >= argc) return Usage(env, "option --only needs a list of outputs");
      only.given = true;
      for (const std::string& w : SplitLabels(a == "--only" ? std::string_view(argv[++k]) : a.substr(7))) {
        if (w == "runs") {
          only.runs = true;
        } else if (w == "family") {
          only.family = true;
        } else if (w == "page") {
          only.page = true;
        } else if (w == "summary") {
          only.summary = true;
        } else {
          return Usage(env, "--only takes runs, family, page and summary, not '" + w + "'");
        }
      }
    } else if (a == "--title" || a.substr(0, 8) == "--title=") {
      if (a == "--title" && k + 1 >= argc) return Usage(env, "option --title needs a text");
      opt.title = a == "--title" ? std::string(argv[++k]) : std::string(a.substr(8));
    } else if (a == "--summary-csv" || a.substr(0, 14) == "--summary-csv=") {
      if (a == "--summary-csv" && k + 1 >= argc) return Usage(env, "option --summary-csv needs a file");
      opt.summary_csv = a == "--summary-csv" ? std::string(argv[++k]) : std::string(a.substr(14));
      if (opt.summary_csv.empty()) return Usage(env, "option --summary-csv needs a file");
    } else if (a == "-o") {
      if (k + 1 >= argc) return Usage(env, "option -o needs a directory");
      opt.dir = argv[++k];
    } else if (a.substr(0, 2) == "-o") {
      opt.dir = std::string(a.substr(2));
    } else {
      return Usage(env, "unknown option " + std::string(a));
    }
  }
  if (operands.size() != 1) return Usage(env, operands.empty() ? "no report named" : "one report at a time");
  if (opt.dir.empty()) return Usage(env, "option -o needs a directory");
  if (only.given) {
    // The outputs --only names, and no other: it turns on the family chart
    // and the page it names, and refuses an option for one it leaves out.
    if (opt.family && !only.family) return Usage(env, "--family asks for the family chart, which --only leaves out");
    if (opt.html && !only.page) return Usage(env, "--html asks for the page, which --only leaves out");
    if (!opt.summary_csv.empty() && !only.summary) {
      return Usage(env, "--summary-csv asks for the summary's CSV, which --only leaves out");
    }
    opt.family = only.family;
    opt.html = only.page;
    opt.run_files = only.runs;
  }
  if (opt.family_linear && !opt.family) return Usage(env, "--linear is for the family chart: give --family too");
  if (!opt.title.empty() && !opt.family) return Usage(env, "--title is for the family chart: give --family too");
  opt.report = operands[0];
  return -1;
}

// The report's file name without its directory and extension.
std::string BaseName(const std::string& report) {
  if (report == "-") return "stdin";
  return std::filesystem::path(report).stem().string();
}

// An output refused before anything is written: the report itself, or one
// name for two outputs.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where a file goes: the directory as named ("." for none) and its name in
// it.
struct Place {
  std::string dir, base;
};

Place PlaceOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The run K of `base` when it is the name of a run's chart or table of the
// report `name` ("NAME-run-K.svg" or ".csv"), its extension into `ext`; 0
// when it is not.
long RunOfName(const std::string& base, const std::string& name, std::string& ext) {
  const std::string head = name + "-run-";
  if (base.compare(0, head.size(), head) != 0) return 0;
  std::string_view rest = std::string_view(base).substr(head.size());
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9 || rest[0] == '0') return 0;
  ext = std::string(rest.substr(digits));
  if (ext != ".svg" && ext != ".csv") return 0;
  return std::stol(std::string(rest.substr(0, digits)));
}

// Keeps the outputs of a run off the report it reads and off each other.
// The report is an open descriptor, so that every name that leads to it (a
// link, another spelling, standard input) is found; two outputs are one
// when they share a directory (however it is spelt) and a name.
class Guard {
 public:
  Guard(sys::Env& env, int report_fd, std::string report_label)
      : env_(env), fd_(report_fd), label_(std::move(report_label)) {}

  // Throws Refused when `path` is the report.
  void NotTheReport(const std::string& path) const {
    if (env_.SameOpenFile(fd_, path.c_str())) {
      throw Refused("cannot write " + path + ": it is the report being read (" + label_ + ")");
    }
  }

  // Throws Refused when the summary's CSV `csv` would take the place of
  // `other`, which the run writes as `what`.
  void NotTwice(const std::string& csv, const std::string& other, const std::string& what) const {
    const Place a = PlaceOf(csv), b = PlaceOf(other);
    if (a.base == b.base && (a.dir == b.dir || env_.SameFile(a.dir.c_str(), b.dir.c_str()))) {
      throw Refused("cannot write the summary CSV to " + csv + ": it is " + what + " (" + other + ")");
    }
  }

 private:
  sys::Env& env_;
  int fd_;
  std::string label_;
};

// A stream on a descriptor the program opened, closed at the end of its
// scope (standard input stays open).
struct OwnedStream : sys::FdStream {
  using FdStream::FdStream;
  OwnedStream(const OwnedStream&) = delete;
  OwnedStream& operator=(const OwnedStream&) = delete;
  ~OwnedStream() override { Close(); }
};

// The summary, kept in a scratch file until the whole report has been
// read, then copied to standard output.
bool CopyToStdout(sys::Env& env, int fd) {
  if (!env.Rewind(fd)) return false;
  sys::FdStream in(env, fd);
  char buf[8192];
  long n;
  while ((n = in.Read(buf, sizeof buf)) > 0) {
    if (!PutOut(env, std::string_view(buf, static_cast<size_t>(n)))) return false;
  }
  return n == 0;
}

int Plot(sys::Env& env, const Options& opt) {
  const bool from_stdin = opt.report == "-";
  const std::string label = from_stdin ? std::string("standard input") : opt.report;
  // Nothing opened here takes descriptor 0, 1 or 2: a closed standard
  // input stays closed, and reading it fails.
  sys::Opened opened = {0, sys::OpenError::kNone};
  if (!from_stdin) {
    opened = env.OpenFile(opt.report.c_str(), sys::Open::kRead);
    if (opened.fd < 0) {
      Complain(env, opt.report + ": " + std::strerror(opened.code));
      return kExitBadInput;
    }
  }
  OwnedStream file(env, opened.fd);
  // A report that a run of oska is still writing holds its exclusive lock:
  // what is there so far is no whole report, though it may look like one.
  // The shared lock, held while the report is read, keeps it from being
  // replaced meanwhile, as a deck is.
  if (!env.LockFile(opened.fd, sys::Lock::kShared)) {
    Complain(env, label + ": another run is still writing it; wait until it has finished");
    return kExitBadInput;
  }

  const std::string name = BaseName(opt.report);
  const std::string family_path = (std::filesystem::path(opt.dir) / (name + "-family.svg")).string();
  const std::string page_path = (std::filesystem::path(opt.dir) / (name + ".html")).string();
  plot::Outputs outputs(env, opt.dir, name);
  // The outputs whose names are known before the report is read are
  // checked now; a run's own files when the run is reached, before they
  // are written.
  const Guard guard(env, opened.fd, label);
  // The summary and the messages must not land in the report either
  // (`>> REPORT`, `2>> REPORT`). That standard error is the report is said
  // on standard output, unless that is the report too.
  if (env.IsFileOrPipe(opened.fd)) {
    const bool out_is_report = env.SameOpenFile(sys::kStdout, opened.fd);
    if (env.SameOpenFile(sys::kStderr, opened.fd)) {
      if (!out_is_report) PutOut(env, "oska-plot: standard error is the report being read (" + label + ")\n");
      return kExitBadUsage;
    }
    if (out_is_report) {
      Complain(env, "standard output is the report being read (" + label + ")");
      return kExitBadUsage;
    }
  }
  try {
    if (!opt.summary_csv.empty()) guard.NotTheReport(opt.summary_csv);
    if (opt.family) guard.NotTheReport(family_path);
    if (opt.html) guard.NotTheReport(page_path);
    if (!opt.summary_csv.empty()) {
      if (opt.family) guard.NotTwice(opt.summary_csv, family_path, "the family chart");
      if (opt.html) guard.NotTwice(opt.summary_csv, page_path, "the page");
      std::string ext;
      const long k = RunOfName(PlaceOf(opt.summary_csv).base, name, ext);
      if (k > 0) {
        const std::string what = (ext == ".svg" ? "the chart of run " : "the table of run ") + std::to_string(k);
        guard.NotTwice(opt.summary_csv, outputs.FinalName(static_cast<int>(k), ext.c_str() + 1), what);
      }
    }
  } catch (const Refused& e) {
    Complain(env, e.what());
    return kExitBadUsage;
  }

  sys::Opened scratch = env.OpenScratchFile();
  if (scratch.fd < 0) {
    Complain(env, std::string("no room for the summary: ") + std::strerror(scratch.code));
    return kExitBadInput;
  }
  OwnedStream summary(env, scratch.fd);

  plot::ByteInput in(file);
  plot::ReportReader reader(in);
  auto run = std::make_unique<plot::Run>();
  int runs = 0;
  auto keep = [&](const std::string& text) {
    if (!summary.Write(text.data(), static_cast<long>(text.size()))) {
      throw plot::OutputError(std::string("no room for the summary: ") + std::strerror(errno));
    }
  };
  try {
    plot::Family family(opt.labels);
    std::unique_ptr<plot::Page> page;
    if (opt.html) page = std::make_unique<plot::Page>(env, name);
    // The summary's CSV rows wait in a scratch file of their own.
    std::unique_ptr<OwnedStream> csv_rows;
    if (!opt.summary_csv.empty()) {
      sys::Opened rows = env.OpenScratchFile();
      if (rows.fd < 0) throw plot::OutputError(std::string("no room for the summary: ") + std::strerror(rows.code));
      csv_rows = std::make_unique<OwnedStream>(env, rows.fd);
    }
    std::string text = plot::SummaryHeader();
    while (reader.Next(*run)) {
      ++runs;
      // Each run analysed once: its chart, summary, page and CSV read it.
      const plot::Analysis analysis = plot::AnalyseRun(*run);
      if (!run->refused && opt.run_files) {
        guard.NotTheReport(outputs.FinalName(run->number, "svg"));
        guard.NotTheReport(outputs.FinalName(run->number, "csv"));
        outputs.Write(run->number, "svg", plot::RunChart(*run, analysis, opt.chart));
        outputs.Write(run->number, "csv", plot::TableCsv(*run));
      }
      const plot::RunSummary summary = plot::Summarize(*run, analysis);
      text += plot::SummaryLine(summary.line);
      if (summary.has_compare) text += plot::SummaryLine(summary.compare);
      keep(text);
      text.clear();
      const std::string run_name = plot::RunName(*run, opt.labels);
      if (opt.family) family.Add(*run, analysis);
      if (page) {
        const std::string csv =
            opt.run_files ? std::filesystem::path(outputs.FinalName(run->number, "csv")).filename().string() : "";
        page->AddRun(*run, analysis, summary, run_name, csv);
      }
      if (csv_rows) {
        const std::string row = plot::SummaryCsvRow(summary, run_name);
        if (!csv_rows->Write(row.data(), static_cast<long>(row.size()))) {
          throw plot::OutputError(std::string("no room for the summary: ") + std::strerror(errno));
        }
      }
    }
    if (!reader.deck_error().empty()) text += plot::DeckErrorLine(reader.deck_error());
    if (runs == 0) text += "      no runs in the report\n";
    keep(text);
    std::string family_chart;
    if (opt.family) {
      const std::string title = !opt.title.empty()              ? opt.title
                                : !reader.deck_title().empty() ? reader.deck_title()
                                                               : "Intensity-duration curves of " + name;
      family_chart = family.Chart(title, plot::ChartOptions{.log = !opt.family_linear});
      outputs.BeginExtra(family_path);
      outputs.AppendText(family_chart);
      outputs.EndExtra();
    }
    if (page) {
      if (!reader.deck_error().empty()) page->DeckError(reader.deck_error());
      page->WriteTo(outputs, page_path, family_chart, opt.chart);
    }
    if (csv_rows) {
      outputs.BeginExtra(opt.summary_csv);
      outputs.AppendText(plot::SummaryCsvHeader());
      outputs.AppendFile(csv_rows->Fd());
      outputs.EndExtra();
    }
    // The final names, then the summary, then the files: a run that cannot
    // show its summary fails before any old file is replaced.
    outputs.Check();
    if (!CopyToStdout(env, scratch.fd)) {
      throw plot::OutputError(std::string("cannot write the summary: ") + std::strerror(errno));
    }
    outputs.Commit();
  } catch (const plot::BadReport& e) {
    if (in.Failed() && from_stdin) {
      Complain(env, std::string("cannot read standard input: ") +
                        (in.Error() == EBADF ? "it is closed" : std::strerror(in.Error())));
    } else if (in.Failed()) {
      Complain(env, opt.report + ": cannot read: " + std::strerror(in.Error()));
    } else {
      Complain(env, label + ":" + std::to_string(e.line) + ": " + e.what());
    }
    return kExitBadInput;
  } catch (const plot::OutputError& e) {
    Complain(env, e.what());
    return kExitBadInput;
  } catch (const Refused& e) {
    Complain(env, e.what());
    return kExitBadUsage;
  }
  return kExitDone;
}

}  // namespace

int RunPlot(sys::Env& env, int argc, const char* const* argv) {
  // A write to a closed pipe or past the file size limit fails, and is
  // reported, rather than ending the program.
  env.IgnoreWriteSignals();
  Options opt;
  int status = ParseOptions(env, argc, argv, opt);
  if (status >= 0) return status;
  // Ctrl-C in the middle leaves no temporary files behind.
  plot::Outputs::CatchStops(env);
  return Plot(env, opt);
}

}  // namespace plot
