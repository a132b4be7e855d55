#include "oskafit/app.h"

#include <cerrno>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lsq/lsq.h"
#include "oskafit/compare.h"
#include "oskafit/deck.h"
#include "oskafit/jobs.h"
#include "oskafit/output.h"
#include "oskafit/series.h"
#include "oskafit/text.h"
#include "system/output_file.h"

namespace oskafit {

const char kVersionText[] = "oska-fit 1.00\n";
namespace {
const char kUsage[] =
    "Usage: oska-fit [OPTION]... [FILE]\n"
    "Fits the rainfall equation I = b / (t + d)**e to each series of a CSV table\n"
    "of points (FILE, or standard input when FILE is - or absent), by the\n"
    "program's RAIN method and by least squares, side by side.\n"
    "\n"
    "The table has a header row naming the columns duration (minutes) and\n"
    "intensity (in/hr) or depth (inches in that duration), and optionally series;\n"
    "fields are separated by , or ; or a tab.\n"
    "\n"
    "  --units mm       intensities in mm/hr, depths in mm\n"
    "  --in-log         least squares of ln I instead of I\n"
    "  --d-max D        search d from 0 to D minutes (default 100)\n"
    "  --format F       table (default), csv or json\n"
    "  --columns LIST   only these columns of csv or json, such as e,b,d\n"
    "  --jobs N         fit on N threads (default: the processors available)\n"
    "  --deck FILE      write a RAIN run of each series' points for oska\n"
    "  --ebd FILE       write an EBD run of each least-squares equation for oska\n"
    "  --ebd-digits D   printed (default: e, b, d as the report prints them) or full\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 bad input or an output not written, 2 bad usage,\n"
    "3 done but some fit of some series refused or not made.\n";
}  // namespace

std::string UsageText(oska::sys::Env& env) {
  std::string text = kUsage;
  const std::string_view dir = env.ExeDir();
  const std::string page =
      dir.empty() ? std::string()
                  : std::filesystem::path(std::string(dir) + "/../share/man/man1/oska-fit.1").lexically_normal().string();
  if (!page.empty() && env.IsRegularFile(page.c_str())) {
    text += "Manual: man oska-fit (the page is " + page + ").\n";
  } else {
    text += "Manual: man -l oskafit/oska-fit.1 in the source tree.\n";
  }
  return text;
}

namespace {


// Whether a fit of the series was refused, not made, or made of
// coefficients that the points do not determine.
bool Refused(const SeriesFits& f) {
  return !f.program.outcome.fitted() || f.lsq.fit.status != lsq::Status::kOk || !f.lsq.why_not.empty() ||
         f.lsq.undetermined;
}

struct Options {
  Units units = Units::kInches;
  lsq::Options fit;
  Format format = Format::kTable;
  std::string columns;  // empty: every column
  int jobs = 0;         // 0: the processors available
  std::string input;    // empty: standard input
  bool input_named = false;  // a table named, "-" for standard input included
  std::string deck, ebd;
  EbdDigits ebd_digits = EbdDigits::kAsPrinted;
};

// What the process writes to standard error, and the status it ends with.
class Console {
 public:
  explicit Console(oska::sys::Env& env) : env_(env) {}
  oska::sys::Env& env() { return env_; }
  int Say(int fd, std::string_view text) {
    return env_.Write(fd, text.data(), static_cast<long>(text.size())) ==
           static_cast<long>(text.size());
  }
  int Usage(const std::string& problem) {
    Say(oska::sys::kStderr, "oska-fit: " + problem + "\nTry 'oska-fit --help'.\n");
    return kExitBadUsage;
  }
  int Error(const std::string& problem) {
    Say(oska::sys::kStderr, "oska-fit: " + problem + "\n");
    return kExitBadInput;
  }

 private:
  oska::sys::Env& env_;
};

// A deck may replace a regular file or a symbolic link to one (the link,
// never the file it leads to); a FIFO, a device or a directory never.
constexpr oska::sys::AtFinalName kDeckRule = oska::sys::AtFinalName::kRegularFileOrLinkToOne;

// Parses the command line into `o`: -1 to go on, else the exit status.
int Parse(Console& con, int argc, const char* const* argv, Options& o) {
  std::vector<std::string> operands;
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    if (!options || a == "-" || a.empty() || a[0] != '-') {
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    std::string value;
    bool has_value = false;
    const size_t eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_value = true;
    }
    auto take = [&](const char* what) {
      if (has_value) return true;
      if (k + 1 >= argc) return false;
      value = argv[++k];
      (void)what;
      return true;
    };
    if (a == "--help" || a == "-h" || a == "--version") {
      if (has_value) return con.Usage("option " + a + " takes no value");
      const std::string text = a == "--version" ? kVersionText : UsageText(con.env());
      if (!con.Say(oska::sys::kStdout, text)) {
        return con.Error("standard output cannot be written");
      }
      return kExitDone;
    } else if (a == "--in-log") {
      if (has_value) return con.Usage("option --in-log takes no value");
      o.fit.model = lsq::Model::kLogIntensity;
    } else if (a == "--units") {
      if (!take("unit")) return con.Usage("option --units needs in or mm");
      if (value == "mm") {
        o.units = Units::kMillimetres;
      } else if (value == "in") {
        o.units = Units::kInches;
      } else {
        return con.Usage("--units wants in or mm, not '" + value + "'");
      }
    } else if (a == "--d-max") {
      if (!take("d")) return con.Usage("option --d-max needs a number of minutes");
      char* end = nullptr;
      errno = 0;
      const double d = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(d) || !(d > 0)) {
        return con.Usage("--d-max wants a number of minutes above 0, not '" + value + "'");
      }
      o.fit.d_max = d;
    } else if (a == "--format") {
      if (!take("format")) return con.Usage("option --format needs table, csv or json");
      if (value == "table") {
        o.format = Format::kTable;
      } else if (value == "csv") {
        o.format = Format::kCsv;
      } else if (value == "json") {
        o.format = Format::kJson;
      } else {
        return con.Usage("--format wants table, csv or json, not '" + value + "'");
      }
    } else if (a == "--columns") {
      if (!take("columns") || value.empty()) return con.Usage("option --columns needs a list of columns");
      o.columns = value;
    } else if (a == "--jobs") {
      if (!take("jobs")) return con.Usage("option --jobs needs a number of threads");
      char* end = nullptr;
      errno = 0;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || n < 1 || n > kMaxJobs) {
        return con.Usage("--jobs wants a number of threads from 1 to " + std::to_string(kMaxJobs) +
                         ", not '" + value + "'");
      }
      o.jobs = static_cast<int>(n);
    } else if (a == "--ebd-digits") {
      if (!take("digits")) return con.Usage("option --ebd-digits needs printed or full");
      if (value == "printed") {
        o.ebd_digits = EbdDigits::kAsPrinted;
      } else if (value == "full") {
        o.ebd_digits = EbdDigits::kFull;
      } else {
        return con.Usage("--ebd-digits wants printed or full, not '" + value + "'");
      }
    } else if (a == "--deck" || a == "--ebd") {
      if (!take("file") || value.empty()) return con.Usage("option " + a + " needs a file name");
      (a == "--deck" ? o.deck : o.ebd) = value;
    } else {
      return con.Usage("unknown option " + a);
    }
  }
  if (operands.size() > 1) return con.Usage("one table at a time");
  if (!o.columns.empty() && o.format == Format::kTable) {
    return con.Usage("--columns chooses columns of --format csv or json");
  }
  if (!operands.empty() && operands[0] != "-") o.input = operands[0];
  o.input_named = !operands.empty();
  return -1;
}

}  // namespace

int RunFit(oska::sys::Env& env, int argc, const char* const* argv) {
  Console con(env);
  Options o;
  if (const int status = Parse(con, argc, argv, o); status >= 0) return status;
  // No table named and none coming: a terminal would wait for one typed.
  if (!o.input_named && env.IsTerminal(oska::sys::kStdin)) {
    con.Say(oska::sys::kStderr, UsageText(env));
    return kExitBadUsage;
  }

  if (!o.deck.empty() && !o.ebd.empty() && oska::sys::SameDestination(env, o.deck, o.ebd)) {
    return con.Usage("--deck and --ebd name the same file");
  }
  const std::string shown = o.input.empty() ? "standard input" : o.input;
  for (const std::string* out : {&o.deck, &o.ebd}) {
    if (!out->empty() && !o.input.empty() &&
        oska::sys::SameDestination(env, *out, o.input)) {
      return con.Usage(*out + " is the table itself");
    }
    // The table on standard input, redirected from the deck's own name.
    if (!out->empty() && o.input.empty() && env.SameOpenFile(oska::sys::kStdin, out->c_str())) {
      return con.Usage(*out + " is the table itself (on standard input)");
    }
    // Renamed onto the file that standard output or error goes to, the deck
    // would take the place of what is printed there.
    if (!out->empty() && env.SameOpenFile(oska::sys::kStdout, out->c_str())) {
      return con.Usage(*out + " is where standard output goes");
    }
    if (!out->empty() && env.SameOpenFile(oska::sys::kStderr, out->c_str())) {
      return con.Usage(*out + " is where standard error goes");
    }
    if (!out->empty() && !oska::sys::MayTakeName(env, out->c_str(), kDeckRule)) {
      return con.Usage(*out + ": not a regular file (a deck is written only as a file)");
    }
  }

  int in_fd = oska::sys::kStdin;
  if (!o.input.empty()) {
    const oska::sys::Opened opened = env.OpenFile(o.input.c_str(), oska::sys::Open::kRead);
    if (opened.error != oska::sys::OpenError::kNone) {
      return con.Error(o.input + ": " +
                       (opened.error == oska::sys::OpenError::kNoSuchFile ? "no such file"
                                                                          : "cannot be opened"));
    }
    in_fd = opened.fd;
  }
  oska::sys::FdStream in(env, in_fd);
  struct Closer {
    oska::sys::FdStream& s;
    ~Closer() { s.Close(); }
  } closer{in};
  // What is printed must not land in the table being read (`>> TABLE`,
  // `2>> TABLE`): it would change the table and could be read back as its
  // rows. A refusal that standard error is the table goes to standard
  // output, unless that is the table too.
  if (env.IsFileOrPipe(in_fd)) {
    const bool out_is_table = env.SameOpenFile(oska::sys::kStdout, in_fd);
    if (env.SameOpenFile(oska::sys::kStderr, in_fd)) {
      if (!out_is_table) con.Say(oska::sys::kStdout, "oska-fit: standard error is the table itself (" + shown + ")\n");
      return kExitBadUsage;
    }
    if (out_is_table) return con.Usage("standard output is the table itself (" + shown + ")");
  }

  // Both decks are one set: written whole, they take their names together,
  // and Ctrl-C, a hang-up or a termination leaves neither behind.
  oska::sys::OutputFiles decks(env, kDeckRule);
  env.IgnoreWriteSignals();
  oska::sys::OutputFiles::CatchStops(env);
  const int deck = o.deck.empty() ? -1 : decks.Create(o.deck);
  if (!o.deck.empty() && deck < 0) return con.Error(o.deck + ": cannot be created");
  const int ebd = o.ebd.empty() ? -1 : decks.Create(o.ebd);
  if (!o.ebd.empty() && ebd < 0) return con.Error(o.ebd + ": cannot be created");

  OutputOptions oo;
  oo.format = o.format;
  oo.units = o.units;
  oo.model = o.fit.model;
  if (std::string why; !o.columns.empty() && !ParseColumns(o.columns, o.units, oo.columns, why)) {
    return con.Usage("--columns: " + why);
  }
  std::unique_ptr<Writer> writer = MakeWriter(oo);
  const char* fit_name = o.fit.model == lsq::Model::kIntensity ? "least squares of I"
                                                              : "least squares of ln I";

  // Standard output and the decks are written in pieces of about this size.
  constexpr size_t kFlushAt = 1 << 16;
  std::string text, deck_text, ebd_text;
  auto flush = [&](bool all) {
    if (text.size() >= kFlushAt || (all && !text.empty())) {
      if (!con.Say(oska::sys::kStdout, text)) return false;
      text.clear();
    }
    return true;
  };
  auto flush_decks = [&](bool all) {
    if (deck_text.size() >= kFlushAt || (all && !deck_text.empty())) {
      if (!decks.Write(deck, deck_text)) return false;
      deck_text.clear();
    }
    if (ebd_text.size() >= kFlushAt || (all && !ebd_text.empty())) {
      if (!decks.Write(ebd, ebd_text)) return false;
      ebd_text.clear();
    }
    return true;
  };

  // One series' texts, by the writer of its thread.
  std::atomic<bool> any_refused = false;
  auto work = [&](Writer& w, Series& s, SeriesTexts& t) {
    // With a deck, the points fitted are the ones it holds, so that the
    // program's fit printed is the one oska makes of the deck, and a run
    // oska would refuse is left out of it.
    std::vector<std::string> held;
    if (!o.deck.empty()) held = HoldAsDeck(s);
    SeriesFits fits = FitSeries(s, o.fit);
    fits.notes.insert(fits.notes.end(), held.begin(), held.end());
    if (Refused(fits)) any_refused = true;
    if (!o.deck.empty()) t.deck += RainRun(s, fits, fits.program.notes);
    if (!o.ebd.empty()) t.ebd += EbdRun(s, fits, fit_name, o.ebd_digits, fits.lsq.notes);
    w.Write(s, fits, t.out);
  };
  bool out_failed = false, deck_failed = false;
  auto emit = [&](SeriesTexts& t) {
    text += t.out;
    deck_text += t.deck;
    ebd_text += t.ebd;
    out_failed = !flush(false);
    deck_failed = !out_failed && !flush_decks(false);
    return !out_failed && !deck_failed;
  };

  writer->Begin(text);
  SeriesReader reader(in, o.units);
  // The first series on this thread, by the writer that writes the
  // header; every thread then writes with a copy of it, in the state the
  // header leaves, so that each series' text is what one thread writes.
  Series first;
  const bool any = reader.Next(first);
  // The columns passed over, named once the header has been read.
  if (!reader.ignored().empty()) {
    std::string names;
    for (const std::string& n : reader.ignored()) {
      names += (names.empty() ? "\"" : ", \"") + ShownBytes(n) + "\"";
    }
    con.Say(oska::sys::kStderr, "oska-fit: " + shown + ":1: " +
                                    (reader.ignored().size() == 1 ? "column " : "columns ") + names +
                                    " ignored (oska-fit reads duration, intensity or depth, and series)\n");
  }
  if (any) {
    SeriesTexts t;
    work(*writer, first, t);
    if (emit(t)) {
      const int jobs = o.jobs > 0 ? o.jobs : ProcessorsAvailable();
      std::vector<std::unique_ptr<Writer>> writers;
      for (int k = 0; k < jobs; ++k) writers.push_back(writer->Clone());
      InOrder(
          jobs, [&](Series& s) { return reader.Next(s); },
          [&](int k, Series& s, SeriesTexts& t) { work(*writers[static_cast<size_t>(k)], s, t); },
          emit);
    }
  }
  if (out_failed) return con.Error("standard output cannot be written");
  if (deck_failed) return con.Error("a deck cannot be written (the disk may be full)");
  if (!reader.error().message.empty()) {
    const InputError& e = reader.error();
    std::string where = shown;
    if (e.line > 0) where += ":" + std::to_string(e.line);
    if (e.line > 0 && e.column > 0) where += ":" + std::to_string(e.column);
    flush(true);
    return con.Error(where + ": " + e.message);
  }
  writer->End(text);
  if (!flush(true)) return con.Error("standard output cannot be written");
  if (!o.deck.empty()) deck_text += EndCard();
  if (!o.ebd.empty()) ebd_text += EndCard();
  if (!flush_decks(true)) return con.Error("a deck cannot be written (the disk may be full)");
  // A close that reports the writes lost, or a name that came to hold a
  // pipe, a device or a directory meanwhile: neither deck takes its name.
  if ((deck >= 0 && !decks.Close(deck)) || (ebd >= 0 && !decks.Close(ebd)) || !decks.Commit()) {
    return con.Error(decks.FailedName() + ": cannot be written");
  }
  return any_refused ? kExitRefused : kExitDone;
}

}  // namespace oskafit
