// oska-plot: charts, CSV tables and a summary of the runs of an OSKA report.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plot/byte_input.h"
#include "plot/chart.h"
#include "plot/csv.h"
#include "plot/outputs.h"
#include "plot/report_reader.h"
#include "plot/summary.h"

namespace {

constexpr const char* kVersion = "oska-plot 1.00";
constexpr const char* kUsage =
    "Usage: oska-plot [-o DIR] [--log] REPORT\n"
    "Reads an OSKA report (- for standard input) and writes, for every run K,\n"
    "DIR/NAME-run-K.svg (its chart) and DIR/NAME-run-K.csv (its table), and\n"
    "prints a summary line per run. NAME is the report's file name without\n"
    "its extension (stdin for standard input).\n"
    "\n"
    "  -o DIR     write the files into DIR (default: the current directory)\n"
    "  --log      logarithmic axes on the charts\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 bad input or an output not written, 2 bad usage.\n";

struct Options {
  std::string dir = ".";
  bool log = false;
  std::string report;
};

int Usage(const std::string& problem) {
  std::fprintf(stderr, "oska-plot: %s\nTry 'oska-plot --help'.\n", problem.c_str());
  return 2;
}

// The help or the version on standard output: 0, or 1 when it could not
// be written (a full disk, a closed pipe).
int Show(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "oska-plot: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// Options may come before or after the report; "--" ends them. Returns -1
// to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options& opt) {
  std::vector<std::string> operands;
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    std::string_view a = argv[k];
    if (!options || a == "-" || a.empty() || a[0] != '-') {
      operands.emplace_back(a);
    } else if (a == "--") {
      options = false;
    } else if (a == "--help") {
      return Show(kUsage);
    } else if (a == "--version") {
      return Show(std::string(kVersion) + "\n");
    } else if (a == "--log") {
      opt.log = true;
    } else if (a == "-o") {
      if (k + 1 >= argc) return Usage("option -o needs a directory");
      opt.dir = argv[++k];
    } else if (a.substr(0, 2) == "-o") {
      opt.dir = std::string(a.substr(2));
    } else {
      return Usage("unknown option " + std::string(a));
    }
  }
  if (operands.size() != 1) return Usage(operands.empty() ? "no report named" : "one report at a time");
  if (opt.dir.empty()) return Usage("option -o needs a directory");
  opt.report = operands[0];
  return -1;
}

// The report's file name without its directory and extension.
std::string BaseName(const std::string& report) {
  if (report == "-") return "stdin";
  return std::filesystem::path(report).stem().string();
}

bool CopyToStdout(std::FILE* f) {
  std::rewind(f);
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (std::fwrite(buf, 1, n, stdout) != n) return false;
  }
  return !std::ferror(f) && std::fflush(stdout) == 0;
}

int Plot(const Options& opt) {
  const bool from_stdin = opt.report == "-";
  const std::string shown = from_stdin ? "standard input" : opt.report;
  std::FILE* file = from_stdin ? stdin : std::fopen(opt.report.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "oska-plot: %s: %s\n", shown.c_str(), std::strerror(errno));
    return 1;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(from_stdin ? nullptr : file, std::fclose);
  // The summary waits here until the whole report has been read.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> summary(std::tmpfile(), std::fclose);
  if (!summary) {
    std::fprintf(stderr, "oska-plot: no room for the summary: %s\n", std::strerror(errno));
    return 1;
  }

  plot::ByteInput in(file);
  plot::ReportReader reader(in);
  plot::Outputs outputs(opt.dir, BaseName(opt.report));
  auto run = std::make_unique<plot::Run>();
  int runs = 0;
  try {
    std::string text = plot::SummaryHeader();
    while (reader.Next(*run)) {
      ++runs;
      if (!run->refused) {
        outputs.Write(run->number, "svg", plot::RunChart(*run, opt.log));
        outputs.Write(run->number, "csv", plot::TableCsv(*run));
      }
      text += plot::SummaryLines(*run);
      std::fputs(text.c_str(), summary.get());
      text.clear();
    }
    if (!reader.deck_error().empty()) text += plot::DeckErrorLine(reader.deck_error());
    if (runs == 0) text += "      no runs in the report\n";
    std::fputs(text.c_str(), summary.get());
    if (std::ferror(summary.get())) throw plot::OutputError("no room for the summary");
    outputs.Commit();
  } catch (const plot::BadReport& e) {
    if (in.Failed()) {
      std::fprintf(stderr, "oska-plot: %s: cannot read: %s\n", shown.c_str(), std::strerror(errno));
    } else {
      std::fprintf(stderr, "oska-plot: %s:%ld: %s\n", shown.c_str(), e.line, e.what());
    }
    return 1;
  } catch (const plot::OutputError& e) {
    std::fprintf(stderr, "oska-plot: %s\n", e.what());
    return 1;
  }
  if (!CopyToStdout(summary.get())) {
    std::fprintf(stderr, "oska-plot: cannot write the summary\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  int status = ParseOptions(argc, argv, opt);
  if (status >= 0) return status;
  // Ctrl-C in the middle leaves no temporary files behind.
  plot::Outputs::CatchStops();
  return Plot(opt);
}
