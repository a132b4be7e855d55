/*
 * Carries one oska-idf command from its argument list to an exit status. Parse fills Options or
 * ends the run with a status; RunIdf then refuses outputs that would land on the input or on each
 * other, reads the input into annual maxima, analyses them, and composes the decks, the printed
 * text and the charts in memory. The files are created after that under one OutputFiles, the text
 * is printed, and the files take their names last. Context gathers units, notes and refusals for
 * the writers, so the notes must be in it before the printed text is composed. Console prints
 * messages and turns errors into statuses.
 */
#include "oskaidf/app.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "idf/idf.h"
#include "oskafit/explain.h"
#include "oskafit/jobs.h"
#include "oskafit/numbers.h"
#include "oskafit/text.h"
#include "oskaidf/input.h"
#include "oskaidf/output.h"
#include "system/output_file.h"

namespace oskaidf {

const char kVersionText[] = "oska-idf 1.00\n";
// The defaults and limits named here are plain text: a change to Options, to the idf constants or
// to a range in Parse has to be repeated here by hand.
const char kUsageText[] =
    "Usage: oska-idf [OPTION]... [FILE]\n"
    "From a rain gauge's annual maxima (or, with --record, its record) to the\n"
    "quantiles of every duration and return period with bootstrap intervals,\n"
    "and the equation I = b / (t + d)**e of each return period, by the\n"
    "program's RAIN method and by least squares; FILE, or standard input when\n"
    "FILE is - or absent.\n"
    "\n"
    "A table of annual maxima has a column year and either columns duration\n"
    "(minutes) and depth (inches) or intensity (in/hr), or one column a\n"
    "duration headed by its minutes (60, or 60 min, 1 hr, 1 day); a record has\n"
    "columns time (ISO 8601) and depth (inches in each interval). Fields are\n"
    "separated by , ; or a tab.\n"
    "\n"
    "  --record            FILE is a record at a fixed step of 1, 5, 10, 15 or 60 minutes\n"
    "  --water-year M      a record's years start in month M (1 to 12; default 1)\n"
    "  --complete P        a record's year needs P % of its intervals (default 90)\n"
    "  --durations LIST    minutes, as 5,10,60 (default: the table's; for a record\n"
    "                      5,10,15,30,60,120,180,360,720,1440 as far as the step allows)\n"
    "  --return-periods LIST  years, as 2,10,100 (default 2,5,10,25,50,100)\n"
    "  --distribution D    gumbel (default) or gev\n"
    "  --method M          lmoments (default) or ml (maximum likelihood)\n"
    "  --bootstrap N       resamples of the years (default 1000; 0: no intervals)\n"
    "  --seed N            the resamples' seed (default 1)\n"
    "  --jobs N            share the resamples among N threads (default: the processors\n"
    "                      available); every figure is the same on any number of them\n"
    "  --d-max D           the least-squares equations search d from 0 to D minutes\n"
    "                      (default 100)\n"
    "  --units mm          depths in mm, intensities in mm/hr\n"
    "  --format F          table (default), csv or json\n"
    "  --deck FILE         write a RAIN run of each return period's quantiles for oska\n"
    "  --ebd FILE          write an EBD run of each least-squares equation for oska\n"
    "  --plot DIR          draw the IDF chart (DIR/idf.svg) and a frequency chart a\n"
    "                      duration (DIR/frequency-1.svg, ...) into the directory DIR\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 bad input or an output not written, 2 bad usage.\n"
    "Manual: man oska-idf\n";

namespace {

// The program's name in its messages.
constexpr const char* kName = "oska-idf";

// What one command line asks for. The initial values are the defaults, and an empty string, an
// empty list or 0 stands for "not given", which is why Parse refuses an empty file or directory
// name and a --jobs of 0.
struct Options {
  Units units = Units::kInches;
  Format format = Format::kTable;
  bool record = false;
  int first_month = 1;
  double complete = idf::kDefaultShare;
  std::vector<int> durations;  // empty: the defaults
  idf::Options analysis;
  std::string input;  // empty: standard input
  std::string deck, ebd;
  std::string plot;  // the charts' directory; empty: none
  int jobs = 0;      // 0: the processors available
};

// Writes the messages and pairs each kind of failure with its exit status, so that a caller can
// print and return in one statement.
class Console {
 public:
  explicit Console(oska::sys::Env& env) : env_(env) {}
  // Nonzero when the whole text was written; a short write counts as a failure just as an error
  // does.
  int Say(int fd, std::string_view text) {
    return env_.Write(fd, text.data(), static_cast<long>(text.size())) == static_cast<long>(text.size());
  }
  // A message that cannot be written is let go: the exit status still tells of the failure.
  int Usage(const std::string& problem) {
    Say(oska::sys::kStderr, std::string(kName) + ": " + problem + "\nTry 'oska-idf --help'.\n");
    return kExitBadUsage;
  }
  int Error(const std::string& problem) {
    Say(oska::sys::kStderr, std::string(kName) + ": " + problem + "\n");
    return kExitBadInput;
  }

 private:
  oska::sys::Env& env_;
};

// One rule for both the early check with MayTakeName and the OutputFiles that later writes, so
// that the two judge a name alike. The charts go through the same OutputFiles and so under the
// same rule.
constexpr oska::sys::AtFinalName kDeckRule = oska::sys::AtFinalName::kRegularFileOrLinkToOne;

// A whole number in plain digits, without sign or blanks, from `lo` to `hi`; `v` is left alone on
// failure.
bool ParseLong(const std::string& s, long lo, long hi, long& v) {
  // At most 18 digits: the largest, 999999999999999999, fits a 64-bit long, so the sum below
  // cannot overflow there. It is also the upper limit given for --seed.
  if (s.empty() || s.size() > 18) return false;
  long x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + (c - '0');
  }
  if (x < lo || x > hi) return false;
  v = x;
  return true;
}

// A finite number that takes up the whole of `s`; `v` is left alone on failure.
bool ParseReal(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double x = std::strtod(s.c_str(), &end);
  // The end pointer catches trailing text ("5x"), errno a number out of range, and isfinite the
  // words inf and nan, which strtod reads without complaint.
  if (*end != '\0' || errno != 0 || !std::isfinite(x)) return false;
  v = x;
  return true;
}

// "5,10,60": each item by `one`, ascending, none twice.
template <class T, class F>
bool ParseList(const std::string& s, std::vector<T>& out, F one) {
  out.clear();
  size_t k = 0;
  // `<=` lets a trailing comma yield one last empty item, which the item parsers refuse: for
  // "5,10," the third round starts at k = 5, the size, and takes "". After an item that ends the
  // string, k is size + 1 and the loop stops.
  while (k <= s.size()) {
    size_t end = s.find(',', k);
    if (end == std::string::npos) end = s.size();
    T v{};
    if (!one(s.substr(k, end - k), v)) return false;
    // Strictly ascending, so "5,5" is refused as well as "10,5".
    if (!out.empty() && !(v > out.back())) return false;
    out.push_back(v);
    k = end + 1;
  }
  return !out.empty();
}

// The one-word notation of the float card reader's closest value, for the
// program's points; a value that is not finite stays as it is (the
// program's fit refuses it for what it is).
float AsCard(float i) { return std::isfinite(i) ? oskafit::ReadBack(oskafit::FieldFor(i).text) : i; }

// Reads the arguments from left to right into `o`. Returns an exit status when the run ends here
// (help, version or bad usage), or -1 when it is to go on. The first mistake met is the one
// reported.
int Parse(Console& con, int argc, const char* const* argv, Options& o) {
  std::vector<std::string> operands;
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    // After "--" everything is an operand, even a name that starts with a dash; a lone "-" is an
    // operand too, and stands for standard input below.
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
    // Splits "--units=mm" into the option and its value. Short options are not split, so "-h=1"
    // ends as an unknown option.
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_value = true;
    }
    // Fetches the option's value: the part after "=" if there was one, or else the next argument,
    // which is then used up by moving k. That argument is taken even when it starts with a dash.
    // False when there is none left.
    auto take = [&]() {
      if (has_value) return true;
      if (k + 1 >= argc) return false;
      value = argv[++k];
      return true;
    };
    // True when no "=value" was attached, as the options without a value demand.
    auto flag = [&]() { return !has_value; };
    if (a == "--help" || a == "-h" || a == "--version") {
      if (!flag()) return con.Usage("option " + a + " takes no value");
      // Help and version end the run at once, so arguments after them are not looked at. If the
      // text cannot be written the status is 1, not 0.
      if (!con.Say(oska::sys::kStdout, a == "--version" ? kVersionText : kUsageText)) {
        return con.Error("standard output cannot be written");
      }
      return kExitDone;
    } else if (a == "--record") {
      if (!flag()) return con.Usage("option --record takes no value");
      o.record = true;
    } else if (a == "--water-year") {
      long m = 0;
      if (!take() || !ParseLong(value, 1, 12, m)) return con.Usage("--water-year wants a month from 1 to 12");
      o.first_month = static_cast<int>(m);
    } else if (a == "--complete") {
      double p = 0;
      // The range is written as a negated "inside", so that a value which compares false with
      // everything would be refused too.
      if (!take() || !ParseReal(value, p) || !(p >= 0 && p <= 100)) {
        return con.Usage("--complete wants a share from 0 to 100 (%)");
      }
      // Given in percent, kept as a share: 80 becomes 0.8.
      o.complete = p / 100;
    } else if (a == "--durations") {
      // Each item is read as a long and then narrowed; the limit of 100000 keeps it within an int.
      if (!take() || !ParseList(value, o.durations, [](const std::string& s, int& v) {
            long x = 0;
            if (!ParseLong(s, 1, 100000, x)) return false;
            v = static_cast<int>(x);
            return true;
          })) {
        return con.Usage("--durations wants whole minutes from 1 to 100000, ascending, as 5,10,60");
      }
      if (o.durations.size() > kMaxDurations) return con.Usage("--durations: at most " + std::to_string(kMaxDurations));
    } else if (a == "--return-periods") {
      if (!take() || !ParseList(value, o.analysis.return_periods, [](const std::string& s, double& v) {
            // A return period T is exceeded in a year with probability 1/T. At T = 1 the quantile
            // would be that of probability 0, which a Gumbel distribution does not have, so T must
            // lie above 1. Fractions such as 2.5 are accepted.
            return ParseReal(s, v) && v > 1 && v <= 1e6;
          })) {
        return con.Usage("--return-periods wants years above 1, ascending, as 2,10,100");
      }
      if (o.analysis.return_periods.size() > 32) return con.Usage("--return-periods: at most 32");
    } else if (a == "--distribution") {
      if (!take()) return con.Usage("option --distribution needs gumbel or gev");
      if (value == "gumbel") {
        o.analysis.distribution = idf::Distribution::kGumbel;
      } else if (value == "gev") {
        o.analysis.distribution = idf::Distribution::kGev;
      } else {
        return con.Usage("--distribution wants gumbel or gev, not '" + value + "'");
      }
    } else if (a == "--method") {
      if (!take()) return con.Usage("option --method needs lmoments or ml");
      if (value == "lmoments") {
        o.analysis.method = idf::Method::kLMoments;
      } else if (value == "ml") {
        o.analysis.method = idf::Method::kMaximumLikelihood;
      } else {
        return con.Usage("--method wants lmoments or ml, not '" + value + "'");
      }
    } else if (a == "--bootstrap") {
      long n = 0;
      if (!take() || !ParseLong(value, 0, idf::kMaxBootstrap, n)) {
        return con.Usage("--bootstrap wants a number of resamples from 0 to " + std::to_string(idf::kMaxBootstrap));
      }
      o.analysis.bootstrap = static_cast<int>(n);
    } else if (a == "--seed") {
      long n = 0;
      if (!take() || !ParseLong(value, 0, 999999999999999999L, n)) return con.Usage("--seed wants a whole number");
      o.analysis.seed = static_cast<uint64_t>(n);
    } else if (a == "--jobs") {
      long n = 0;
      if (!take() || !ParseLong(value, 1, oskafit::kMaxJobs, n)) {
        return con.Usage("--jobs wants a number of threads from 1 to " + std::to_string(oskafit::kMaxJobs));
      }
      o.jobs = static_cast<int>(n);
    } else if (a == "--d-max") {
      double d = 0;
      if (!take() || !ParseReal(value, d) || !(d > 0 && d <= 1e6)) {
        return con.Usage("--d-max wants a number of minutes above 0, as 200");
      }
      o.analysis.lsq.d_max = d;
    } else if (a == "--units") {
      if (!take()) return con.Usage("option --units needs in or mm");
      if (value == "mm") {
        o.units = Units::kMillimetres;
      } else if (value == "in") {
        o.units = Units::kInches;
      } else {
        return con.Usage("--units wants in or mm, not '" + value + "'");
      }
    } else if (a == "--format") {
      if (!take()) return con.Usage("option --format needs table, csv or json");
      if (value == "table") {
        o.format = Format::kTable;
      } else if (value == "csv") {
        o.format = Format::kCsv;
      } else if (value == "json") {
        o.format = Format::kJson;
      } else {
        return con.Usage("--format wants table, csv or json, not '" + value + "'");
      }
    } else if (a == "--plot") {
      // An empty name is refused because an empty `plot` means that no charts were asked for.
      if (!take() || value.empty()) return con.Usage("option --plot needs a directory");
      o.plot = value;
    } else if (a == "--deck" || a == "--ebd") {
      if (!take() || value.empty()) return con.Usage("option " + a + " needs a file name");
      (a == "--deck" ? o.deck : o.ebd) = value;
    } else {
      return con.Usage("unknown option " + a);
    }
  }
  if (operands.size() > 1) return con.Usage("one input at a time");
  // "-" leaves `input` empty, which means standard input from here on.
  if (!operands.empty() && operands[0] != "-") o.input = operands[0];
  // Checked after the loop, because --record may come after the options that depend on it.
  if (!o.record && (o.first_month != 1 || o.complete != idf::kDefaultShare)) {
    return con.Usage("--water-year and --complete are for a record (--record)");
  }
  // No exit status is negative, so the caller can tell "go on" from a finished run.
  return -1;
}

// A list for a sentence: {5, 10, 15} gives "5, 10 and 15", {5} gives "5", and an empty list gives
// an empty string.
std::string Joined(const std::vector<int>& v) {
  std::string out;
  for (size_t k = 0; k < v.size(); ++k) out += (k ? (k + 1 == v.size() ? " and " : ", ") : "") + std::to_string(v[k]);
  return out;
}

}  // namespace

// The whole run. Until the outputs are created, a return leaves nothing on disk; that is why the
// checks, the reading and the composing come first and the writing last.
int RunIdf(oska::sys::Env& env, int argc, const char* const* argv) {
  Console con(env);
  Options o;
  if (const int status = Parse(con, argc, argv, o); status >= 0) return status;

  // Compared as destinations, not as text, since two spellings can lead to one file.
  if (!o.deck.empty() && !o.ebd.empty() && oska::sys::SameDestination(env, o.deck, o.ebd)) {
    return con.Usage("--deck and --ebd name the same file");
  }
  const std::string shown = o.input.empty() ? "standard input" : o.input;
  for (const std::string* out : {&o.deck, &o.ebd}) {
    if (out->empty()) continue;
    if (!o.input.empty() && oska::sys::SameDestination(env, *out, o.input)) return con.Usage(*out + " is the input itself");
    // An input given by redirection has no name to compare, so the output's name is held against
    // the open descriptor, as in `oska-idf --deck f < f`.
    if (o.input.empty() && env.SameOpenFile(oska::sys::kStdin, out->c_str())) {
      return con.Usage(*out + " is the input itself (on standard input)");
    }
    // A deck that took the place of the file behind standard output or standard error would
    // collide with what is printed there.
    if (env.SameOpenFile(oska::sys::kStdout, out->c_str())) return con.Usage(*out + " is where standard output goes");
    if (env.SameOpenFile(oska::sys::kStderr, out->c_str())) return con.Usage(*out + " is where standard error goes");
    if (!oska::sys::MayTakeName(env, out->c_str(), kDeckRule)) {
      return con.Usage(*out + ": not a regular file (a deck is written only as a file)");
    }
  }

  // The directory is not created here: a missing one is bad usage, reported before the input is
  // read.
  if (!o.plot.empty() && env.KindOf(o.plot.c_str()) != oska::sys::PathKind::kDirectory) {
    return con.Usage(o.plot + ": not a directory (--plot draws into an existing directory)");
  }
  // Trailing slashes go, so "charts//" gives "charts/idf.svg". The size test keeps "/" itself from
  // becoming empty.
  std::string plot_dir = o.plot;
  while (plot_dir.size() > 1 && plot_dir.back() == '/') plot_dir.pop_back();
  const std::string idf_chart = plot_dir + "/idf.svg";
  // The IDF chart's name is fixed, so it can be compared before reading; the frequency charts have
  // to wait until the number of durations is known.
  for (const std::string* out : {&o.deck, &o.ebd}) {
    if (!o.plot.empty() && !out->empty() && oska::sys::SameDestination(env, *out, idf_chart)) {
      return con.Usage(*out + " is the IDF chart's name");
    }
  }
  int in_fd = oska::sys::kStdin;
  if (!o.input.empty()) {
    const oska::sys::Opened opened = env.OpenFile(o.input.c_str(), oska::sys::Open::kRead);
    if (opened.error != oska::sys::OpenError::kNone) {
      return con.Error(o.input + ": " +
                       (opened.error == oska::sys::OpenError::kNoSuchFile ? "no such file" : "cannot be opened"));
    }
    in_fd = opened.fd;
  }
  oska::sys::FdStream in(env, in_fd);
  // Closes the stream on each return from here on, early ones included.
  struct Closer {
    oska::sys::FdStream& s;
    ~Closer() { s.Close(); }
  } closer{in};
  // What is printed must not land in the input being read (`>> INPUT`,
  // `2>> INPUT`). A refusal that standard error is the input goes to
  // standard output, unless that is the input too.
  if (env.IsFileOrPipe(in_fd)) {
    const bool out_is_input = env.SameOpenFile(oska::sys::kStdout, in_fd);
    // Standard error is tested first, because the refusal about standard output is itself written
    // to standard error and must not end up in the input.
    if (env.SameOpenFile(oska::sys::kStderr, in_fd)) {
      if (!out_is_input) con.Say(oska::sys::kStdout, std::string(kName) + ": standard error is the input itself (" + shown + ")\n");
      return kExitBadUsage;
    }
    if (out_is_input) return con.Usage("standard output is the input itself (" + shown + ")");
  }

  // The input, whole, into annual maxima.
  Context ctx;
  ctx.units = o.units;
  ctx.record = o.record;
  ctx.first_month = o.first_month;
  idf::AnnualMaxima maxima;
  InputError error;
  long last_line = 0;
  bool read = false;
  std::vector<std::string> ignored;
  if (o.record) {
    idf::MaximaOptions mo;
    mo.durations = o.durations;
    // Only the default list may lose durations that do not fit the record's step; durations named
    // on the command line are passed on without that leave.
    mo.drop_unfit = o.durations.empty();
    if (o.durations.empty()) mo.durations.assign(std::begin(idf::kDefaultDurations), std::end(idf::kDefaultDurations));
    mo.first_month = o.first_month;
    mo.min_share = o.complete;
    read = ReadRecord(in, o.units, mo, maxima, ctx.summary, last_line, error, &ignored);
  } else {
    read = ReadMaxima(in, o.units, o.durations, maxima, last_line, error, &ignored);
  }
  // The header's columns passed over, named once.
  if (!ignored.empty()) {
    // Printed before the result of the read is looked at, so a table refused for a missing column
    // still shows which headings were passed over. ShownBytes turns unprintable bytes of a heading
    // into \xHH.
    std::string names;
    for (const std::string& n : ignored) names += (names.empty() ? "\"" : ", \"") + oskafit::ShownBytes(n) + "\"";
    con.Say(oska::sys::kStderr, std::string(kName) + ": " + shown + ":1: " +
                                    (ignored.size() == 1 ? "column " : "columns ") + names + " ignored (oska-idf reads " +
                                    (o.record ? "time and depth" : "year, duration and depth or intensity, or columns headed by minutes") +
                                    ")\n");
  }
  // The place of a problem, as "gauge.csv:7:3". A column of 0 gives "gauge.csv:7" and a line of 0
  // the name alone.
  auto where = [&](long line, long column) {
    std::string w = shown;
    if (line > 0) w += ":" + std::to_string(line);
    if (line > 0 && column > 0) w += ":" + std::to_string(column);
    return w;
  };
  if (!read) return con.Error(where(error.line, error.column) + ": " + error.message);

  if (o.record) {
    const idf::RecordSummary& s = ctx.summary;
    // These notes come from the record's summary and so apply to a record alone; a table of maxima
    // has no step and no shares.
    if (!s.dropped.empty()) {
      ctx.notes.push_back("durations of " + Joined(s.dropped) + " minutes are left out: they are no multiple of the record's step, " +
                          std::to_string(s.step) + " minutes");
    }
    std::vector<int> few;
    for (int d : maxima.durations) {
      // The number of steps a duration spans: 60 minutes at a step of 15 gives 4, which is
      // compared with kFewSteps.
      if (d / s.step < idf::kFewSteps) few.push_back(d);
    }
    if (!few.empty()) {
      ctx.notes.push_back("maxima of " + Joined(few) + " minutes span fewer than " + std::to_string(idf::kFewSteps) +
                          " steps of the record: taken at fixed steps they run low (up to about 13 % for a single "
                          "step); no correction is applied");
    }
    for (const idf::YearShare& y : s.left_out) {
      // The share is held as a fraction, so 0.853 prints as 85.3 %. snprintf cuts at the buffer's
      // size and always ends the text.
      char b[96];
      std::snprintf(b, sizeof b, "year %d is left out: %.1f %% of its intervals hold a value", y.year, y.share * 100);
      ctx.notes.push_back(b);
    }
  }

  // With a deck asked for, the analysis is handed the rounding that a card's field brings, so that
  // it can work with the values a reader of the deck gets. Without one the values stay unrounded.
  o.analysis.as_card = o.deck.empty() ? nullptr : AsCard;
  o.analysis.threads = o.jobs > 0 ? o.jobs : oskafit::ProcessorsAvailable();
  ctx.options = o.analysis;
  // Points at the local `maxima`, so `ctx` must not outlive this call.
  ctx.maxima = &maxima;
  idf::Analysis a;
  std::string why;
  // An analysis that fails concerns the data as a whole, so the message names the last line read
  // and no column.
  if (!idf::Analyse(maxima, o.analysis, a, why)) return con.Error(where(last_line, 0) + ": " + why);
  // One entry for each equation, in the same order: a fitted one gets an empty string, so that the
  // indices keep matching.
  for (const idf::ReturnPeriodResult& e : a.equations) {
    ctx.refusals.push_back(e.program.outcome.fitted() ? ""
                                                      : oskafit::Explain(e.program.outcome.refusal, e.program.t, e.program.i));
  }

  // The decks are composed before the printed text, because what they have to note joins
  // ctx.notes, and `ctx` is what the text is made from.
  std::string deck_text, ebd_text;
  std::vector<std::string> deck_notes;
  if (!o.deck.empty()) deck_text = RainDeck(a, ctx, deck_notes);
  if (!o.ebd.empty()) ebd_text = EbdDeck(a, ctx, deck_notes);
  ctx.notes.insert(ctx.notes.end(), deck_notes.begin(), deck_notes.end());

  std::string text;
  switch (o.format) {
    case Format::kTable: text = TableText(a, ctx); break;
    case Format::kCsv: text = CsvText(a, ctx); break;
    case Format::kJson: text = JsonText(a, ctx); break;
  }

  std::string idf_svg;
  std::vector<std::string> frequency_svgs;
  if (!o.plot.empty()) {
    // No chart may take the input's place (named or on standard input), nor
    // a deck's: the frequency charts' names are known only now.
    for (size_t k = 0; k <= a.durations.size(); ++k) {
      // k = 0 is the IDF chart and k = 1 onwards the frequency charts: ten durations give
      // frequency-1.svg to frequency-10.svg.
      const std::string name = k == 0 ? idf_chart : plot_dir + "/frequency-" + std::to_string(k) + ".svg";
      if (!o.input.empty() && oska::sys::SameDestination(env, name, o.input)) return con.Usage(name + " is the input itself");
      if (o.input.empty() && env.SameOpenFile(oska::sys::kStdin, name.c_str())) {
        return con.Usage(name + " is the input itself (on standard input)");
      }
      for (const std::string* out : {&o.deck, &o.ebd}) {
        // k = 0 is left out here because the decks were compared with the IDF chart before the
        // input was read.
        if (k > 0 && !out->empty() && oska::sys::SameDestination(env, *out, name)) {
          return con.Usage(*out + " is the name of the frequency chart " + name);
        }
      }
    }
    // The charts too are complete in memory before the first file is created.
    idf_svg = IdfChartText(a, ctx);
    frequency_svgs = FrequencyChartTexts(a, ctx);
  }

  // The decks and the charts are one set: written whole, they take their
  // names together, and Ctrl-C, a hang-up or a termination leaves none
  // behind.
  oska::sys::OutputFiles files(env, kDeckRule);
  // Both calls come before the first Create, so that no output exists without them in force.
  env.IgnoreWriteSignals();
  oska::sys::OutputFiles::CatchStops(env);
  // -1 stands for "not asked for". A failed Create is negative as well, so the test below also
  // looks at the name.
  const int deck = o.deck.empty() ? -1 : files.Create(o.deck);
  if (!o.deck.empty() && deck < 0) return con.Error(o.deck + ": cannot be created (" + files.Reason() + ")");
  const int ebd = o.ebd.empty() ? -1 : files.Create(o.ebd);
  if (!o.ebd.empty() && ebd < 0) return con.Error(o.ebd + ": cannot be created (" + files.Reason() + ")");
  // Each file is written and then closed, and the first step that fails skips the rest; FailedName
  // tells which file it was.
  if ((deck >= 0 && (!files.Write(deck, deck_text) || !files.Close(deck))) ||
      (ebd >= 0 && (!files.Write(ebd, ebd_text) || !files.Close(ebd)))) {
    return con.Error(files.FailedName() + ": cannot be written (" + files.Reason() + ")");
  }
  if (!o.plot.empty()) {
    const int chart = files.Create(idf_chart);
    if (chart < 0 || !files.Write(chart, idf_svg) || !files.Close(chart)) {
      return con.Error(files.FailedName() + ": cannot be written (" + files.Reason() + ")");
    }
    // The frequency charts share one prefix and suffix and are written by index. The index starts
    // at 0 here, while the names compared above count from 1.
    files.NumberFiles(plot_dir + "/frequency-", {".svg"});
    for (size_t k = 0; k < frequency_svgs.size(); ++k) {
      if (!files.WriteNumbered(static_cast<long>(k), frequency_svgs[k])) {
        return con.Error(files.FailedName() + ": cannot be written (" + files.Reason() + ")");
      }
    }
  }
  // What is printed comes before the files take their names, so that a
  // standard output that cannot be written leaves none behind.
  if (!con.Say(oska::sys::kStdout, text)) return con.Error("standard output cannot be written");
  // With no file asked for there is nothing to commit. A commit that fails gives status 1 even
  // though the text has been printed by then.
  if ((deck >= 0 || ebd >= 0 || !o.plot.empty()) && !files.Commit()) {
    return con.Error(files.FailedName() + ": cannot be written (" + files.Reason() + ")");
  }
  return kExitDone;
}

}  // namespace oskaidf
