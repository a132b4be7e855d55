// oska._oska: the compiled half of the Python module. The package's
// __init__.py checks and converts the arguments (every array reaches here
// one-dimensional, float32 and contiguous) and presents the results; this
// half runs the program's fit, table and report on them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/rain_fit.h"
#include "format/deck_errors.h"
#include "format/deck_format.h"
#include "format/report_format.h"
#include "analysis/analysis.h"
#include "lsq/lsq.h"
#include "program/report.h"
#include "python/fit_many.h"
#include "python/group_rows.h"
#include "python/idf_bindings.h"
#include "python/least_squares_many.h"
#include "python/report_run.h"

namespace py = pybind11;

namespace {

using oska::Refusal;

// What __init__.py hands over: float32, C order, one dimension.
using Floats = py::array_t<float, py::array::c_style>;
using Offsets = py::array_t<int64_t, py::array::c_style>;

// The outcomes of a point set, by their codes in Python (oska.Status):
// fitted, then every refusal of the fit in the order it checks them.
struct Outcome {
  Refusal refusal;
  const char* name;
};
// The position in this table is the code Python sees, so reordering or inserting entries changes
// the codes. FITTED must stay first, because Fit returns a literal 0 for it.
constexpr Outcome kOutcomes[] = {
    {Refusal::kNone, "FITTED"},
    {Refusal::kTooManyPoints, "TOO_MANY_POINTS"},
    {Refusal::kBadDuration, "BAD_DURATION"},
    {Refusal::kMissingDuration, "MISSING_DURATION"},
    {Refusal::kBadIntensity, "BAD_INTENSITY"},
    {Refusal::kNoFit, "NO_FIT"},
    {Refusal::kRising, "RISING"},
    {Refusal::kTooSmall, "TOO_SMALL"},
};
constexpr int kOutcomeCount = sizeof kOutcomes / sizeof kOutcomes[0];

// Translates by search instead of casting, so the codes do not depend on the numeric values of
// Refusal. A refusal absent from the table throws, which pybind11 turns into a RuntimeError.
int8_t CodeOf(Refusal refusal) {
  for (int code = 0; code < kOutcomeCount; ++code) {
    if (kOutcomes[code].refusal == refusal) return static_cast<int8_t>(code);
  }
  throw std::logic_error("the fit gave a refusal that a point set cannot have");
}

void NeedOneDimension(const py::array& a, const char* name) {
  if (a.ndim() != 1) throw py::value_error(std::string(name) + " must be one-dimensional");
}

// Checks the dimensions first, since shape(0) has a meaning here only for arrays that have one.
void NeedSameLength(const Floats& t, const Floats& i) {
  NeedOneDimension(t, "durations");
  NeedOneDimension(i, "intensities");
  if (t.shape(0) != i.shape(0)) throw py::value_error("durations and intensities differ in length");
}

py::tuple Fit(const Floats& t, const Floats& i) {
  NeedSameLength(t, i);
  const size_t n = static_cast<size_t>(t.shape(0));
  // The fit of a run (at most kMaxPoints points, refused at once beyond)
  // takes some 20 microseconds: less than handing the interpreter lock to
  // another Python thread and taking it back costs when several call at
  // once, so it keeps the lock (fit_many is the way to every core).
  const oska::RainOutcome r =
      oska::FitRain(std::span<const float>(t.data(), n), std::span<const float>(i.data(), n));
  if (!r.fitted()) return py::make_tuple(CodeOf(r.refusal), py::none(), py::none(), py::none(), -1);
  return py::make_tuple(0, r.e, r.b, r.d, r.trial);
}

// Asked from inside the released interpreter lock while series are
// fitted: takes the lock back for a moment to run the signal handlers (a
// Ctrl-C raises KeyboardInterrupt there). False, with the Python error set,
// when one raised.
bool SignalsAllowGoingOn() {
  py::gil_scoped_acquire held;
  return PyErr_CheckSignals() == 0;
}

// Checks offsets against a table of `points` rows: the number of series.
int64_t SeriesCount(const Offsets& offsets, py::ssize_t points) {
  NeedOneDimension(offsets, "offsets");
  const int64_t count = offsets.shape(0) - 1;
  if (count < 0) throw py::value_error("offsets must hold at least one value");
  const int64_t* off = offsets.data();
  if (off[0] != 0 || off[count] != points) {
    throw py::value_error("offsets must run from 0 to the number of points");
  }
  for (int64_t k = 0; k < count; ++k) {
    if (off[k + 1] < off[k]) throw py::value_error("offsets must never decrease");
  }
  return count;
}

py::tuple FitMany(const Floats& t, const Floats& i, const Offsets& offsets, int threads) {
  NeedSameLength(t, i);
  const int64_t count = SeriesCount(offsets, t.shape(0));
  if (threads < 1) throw py::value_error("threads must be 1 or more");
  py::array_t<float> e(count), b(count), d(count);
  py::array_t<int32_t> best(count);
  py::array_t<int8_t> status(count);
  py::array_t<bool> unsorted(count), d_at_end(count);
  py::array_t<double> max_abs(count), rms(count), worst(count);
  std::vector<Refusal> refusal(static_cast<size_t>(count));
  const oska::python::SeriesTable table{t.data(), i.data(), offsets.data(), count};
  const oska::python::SeriesResults out{e.mutable_data(),       b.mutable_data(),   d.mutable_data(),
                                        best.mutable_data(),    refusal.data(),     unsorted.mutable_data(),
                                        max_abs.mutable_data(), rms.mutable_data(), worst.mutable_data(),
                                        d_at_end.mutable_data()};
  bool whole;
  {
    py::gil_scoped_release free;
    whole = oska::python::FitMany(table, out, threads, SignalsAllowGoingOn);
  }
  if (!whole) throw py::error_already_set();
  int8_t* code = status.mutable_data();
  for (int64_t k = 0; k < count; ++k) code[k] = CodeOf(refusal[static_cast<size_t>(k)]);
  return py::make_tuple(e, b, d, best, status, unsorted, max_abs, rms, worst, d_at_end);
}

// The fields of oska.LeastSquares, in order (the package checks them
// against its class).
constexpr const char* kLeastSquaresFields[] = {
    "e",        "b",        "d",           "se_e",           "se_b",       "se_d",
    "d_at_edge", "converged", "sse",       "dof",            "band_fit",   "band_lo",
    "band_hi",  "differences_pct", "max_abs_pct", "rms_pct", "worst_under_pct", "rounded_e",
    "rounded_b", "rounded_d", "rounded_max_abs_pct", "rounded_rms_pct", "notes"};

// Points from which fit_least_squares lets the interpreter lock go while it
// fits. A fit of fewer takes less than handing the lock to another Python
// thread and taking it back costs when several call at once: eight threads
// letting it go took 3 times as long as one for 7 points, 1.4 times for
// 100, and were 1.2 times faster at 250, 2 times at 1,000 (holding it,
// eight take what one takes). fit_least_squares_many is the way to every
// core.
constexpr py::ssize_t kReleaseFrom = 200;

// The minutes of the band of points t: 60, or to the longest duration.
int BandMinutes(const Floats& t) {
  double longest = 0;
  for (py::ssize_t k = 0; k < t.shape(0); ++k) {
    if (t.data()[k] > longest) longest = t.data()[k];
  }
  return oska::lsq::BandMinutesFor(longest);
}

oska::lsq::Options LeastSquaresOptions(bool in_log, double d_max) {
  oska::lsq::Options options;
  options.model = in_log ? oska::lsq::Model::kLogIntensity : oska::lsq::Model::kIntensity;
  options.d_max = d_max;
  return options;
}

// The least-squares fit of the points and its figures, from the analysis
// that oska-fit reads: a tuple of its results in the order of
// kLeastSquaresFields, or ValueError with the fit's phrase. Every array is
// made before the interpreter lock is let go and filled without it, so that
// Python threads calling it at once wait on each other as little as can be.
py::tuple FitLeastSquares(const Floats& t, const Floats& i, bool in_log, double d_max) {
  NeedSameLength(t, i);
  const py::ssize_t n = t.shape(0);
  const int minutes = BandMinutes(t);
  py::array_t<double> band_fit(minutes), band_lo(minutes), band_hi(minutes), differences(n);
  int8_t status;
  double e, b, d, se_e, se_b, se_d, sse, max_abs, rms, worst, re, rb, rd, rmax, rrms;
  bool at_edge, converged;
  int32_t dof;
  const oska::python::LeastSquaresColumns row{
      &status, &e, &b, &d, &se_e, &se_b, &se_d, &at_edge, &converged, &sse, &dof, &max_abs, &rms,
      &worst, &re, &rb, &rd, &rmax, &rrms, band_fit.mutable_data(), band_lo.mutable_data(),
      band_hi.mutable_data(), nullptr, minutes};
  std::string why_not;
  std::vector<std::string> notes;
  {
    std::optional<py::gil_scoped_release> free;
    if (n >= kReleaseFrom) free.emplace();
    const oska::analysis::LeastSquaresSide l =
        oska::python::FitInto(t.data(), i.data(), n, LeastSquaresOptions(in_log, d_max), row, 0, &notes);
    if (l.ok) {
      std::copy(l.figures.diff_pct.begin(), l.figures.diff_pct.end(), differences.mutable_data());
    } else {
      why_not = l.why_not;
    }
  }
  if (!why_not.empty()) throw py::value_error(why_not);
  return py::make_tuple(e, b, d, se_e, se_b, se_d, at_edge, converged, sse, dof, band_fit, band_lo,
                        band_hi, differences, max_abs, rms, worst, re, rb, rd, rmax, rrms,
                        py::tuple(py::cast(notes)));
}

// The least-squares fit of every series on `threads` threads without the
// interpreter lock: a dict of one array a column (the band's three (count,
// 60) arrays when band), and the list of why each series was refused.
py::dict FitLeastSquaresMany(const Floats& t, const Floats& i, const Offsets& offsets, bool in_log,
                             double d_max, bool band, int threads) {
  NeedSameLength(t, i);
  const int64_t count = SeriesCount(offsets, t.shape(0));
  if (threads < 1) throw py::value_error("threads must be 1 or more");
  py::dict r;
  auto reals = [&](const char* name) {
    py::array_t<double> a(count);
    r[name] = a;
    return a.mutable_data();
  };
  py::array_t<int8_t> status(count);
  py::array_t<bool> at_edge(count), converged(count);
  py::array_t<int32_t> dof(count);
  oska::python::LeastSquaresColumns out{};
  out.status = status.mutable_data();
  out.e = reals("e");
  out.b = reals("b");
  out.d = reals("d");
  out.se_e = reals("se_e");
  out.se_b = reals("se_b");
  out.se_d = reals("se_d");
  out.d_at_edge = at_edge.mutable_data();
  out.converged = converged.mutable_data();
  out.sse = reals("sse");
  out.dof = dof.mutable_data();
  out.max_abs_pct = reals("max_abs_pct");
  out.rms_pct = reals("rms_pct");
  out.worst_under_pct = reals("worst_under_pct");
  out.rounded_e = reals("rounded_e");
  out.rounded_b = reals("rounded_b");
  out.rounded_d = reals("rounded_d");
  out.rounded_max_abs_pct = reals("rounded_max_abs_pct");
  out.rounded_rms_pct = reals("rounded_rms_pct");
  r["d_at_edge"] = at_edge;
  r["converged"] = converged;
  r["dof"] = dof;
  r["status"] = status;
  if (band) {
    // As many minutes as the longest band of any series.
    out.band_minutes = BandMinutes(t);
    for (auto [name, column] : {std::pair{"band_fit", &out.band_fit}, std::pair{"band_lo", &out.band_lo},
                                std::pair{"band_hi", &out.band_hi}}) {
      py::array_t<double> a({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(out.band_minutes)});
      *column = a.mutable_data();
      r[name] = a;
    }
  } else {
    for (const char* name : {"band_fit", "band_lo", "band_hi"}) r[name] = py::none();
  }
  std::vector<std::string> refusal(static_cast<size_t>(count));
  out.refusal = refusal.data();
  const oska::python::SeriesTable table{t.data(), i.data(), offsets.data(), count};
  bool whole;
  {
    py::gil_scoped_release free;
    whole = oska::python::LeastSquaresMany(table, LeastSquaresOptions(in_log, d_max), out, threads,
                                           SignalsAllowGoingOn);
  }
  if (!whole) throw py::error_already_set();
  // Why each refused series was refused, None for the others (a list).
  py::list reasons(count);
  for (int64_t k = 0; k < count; ++k) {
    const std::string& why = refusal[static_cast<size_t>(k)];
    reasons[static_cast<size_t>(k)] = why.empty() ? py::object(py::none()) : py::object(py::str(why));
  }
  r["refusal"] = reasons;
  return r;
}

// A vector's values as a numpy array that owns them (no copy).
py::array_t<int64_t> Owned(std::vector<int64_t>&& values) {
  auto* held = new std::vector<int64_t>(std::move(values));
  py::capsule owner(held, [](void* p) { delete static_cast<std::vector<int64_t>*>(p); });
  return py::array_t<int64_t>(static_cast<py::ssize_t>(held->size()), held->data(), owner);
}

// The rows grouped by label (keys: one row of bytes a table row, equal
// bytes for equal labels), without the interpreter lock: (the first row of
// each label in order of first appearance, the offsets of each label's
// rows, the rows label by label or None when they already stand so).
py::tuple GroupRows(const py::array_t<uint8_t, py::array::c_style>& keys) {
  if (keys.ndim() != 2) throw py::value_error("keys must be two-dimensional");
  oska::python::Grouping g;
  bool whole;
  {
    py::gil_scoped_release free;
    whole = oska::python::GroupRows(keys.data(), keys.shape(0), keys.shape(1), g, SignalsAllowGoingOn);
  }
  if (!whole) throw py::error_already_set();
  const bool together = g.rows.empty();
  py::object rows = together ? py::object(py::none()) : py::object(Owned(std::move(g.rows)));
  return py::make_tuple(Owned(std::move(g.first)), Owned(std::move(g.offsets)), rows);
}

// Every status of the least-squares fit as (name, phrase), in the order of
// their codes. A status named here by its enumerator; one added to the
// library since, by its phrase.
py::list LeastSquaresStatuses() {
  using oska::lsq::Status;
  constexpr std::pair<Status, const char*> kNames[] = {
      {Status::kOk, "FITTED"},
      {Status::kBadDuration, "BAD_DURATION"},
      {Status::kBadIntensity, "BAD_INTENSITY"},
      {Status::kTooFewDurations, "TOO_FEW_DURATIONS"},
      {Status::kBadDMax, "BAD_D_MAX"},
      {Status::kSizeMismatch, "SIZE_MISMATCH"},
      {Status::kNotFinite, "NOT_FINITE"},
  };
  py::list all;
  for (int code = 0; code < 128; ++code) {
    const Status status = static_cast<Status>(code);
    const std::string text = oska::lsq::StatusText(status);
    if (text == "?") break;
    std::string name;
    for (const auto& [known, known_name] : kNames) {
      if (known == status) name = known_name;
    }
    if (name.empty()) {
      for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
          name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (!name.empty() && name.back() != '_') {
          name += '_';
        }
      }
    }
    all.append(py::make_tuple(name, text));
  }
  return all;
}

// Row r holds the intensity at r + 1 minutes, so element 0 is for 1 minute. Adding 1.0f repeatedly
// is exact for whole numbers this small, so the time does not drift.
py::array_t<float> Table(float e, float b, float d) {
  py::array_t<float> rows(oska::kRows);
  float* out = rows.mutable_data();
  float tc = 1.0f;
  for (int row = 0; row < oska::kRows; ++row) {
    out[row] = static_cast<float>(oska::CalculatedIntensity(tc, e, b, d));
    tc = tc + 1.0f;
  }
  return rows;
}

// The report's bytes of a run that fits (__init__.py fits it first).
py::bytes Report(const oska::python::RunReport& run) {
  // The points are expected to have been fitted already, so a refusal here means that the two
  // disagree; it is raised as an internal error, not as a bad argument.
  if (run.refused) throw std::logic_error("the report refused a run that the fit takes");
  return py::bytes(run.bytes);
}

py::bytes ReportRain(const Floats& t, const Floats& i) {
  NeedSameLength(t, i);
  // Checked before the report is built, so that too many points raise a ValueError instead of
  // reaching the internal error in Report.
  if (t.shape(0) > oska::kMaxPoints) throw py::value_error("more points than a run holds");
  return Report(oska::python::RainReport(t.data(), i.data(), t.shape(0)));
}

// The program's fit alone over every series, one after another, timed
// here so that no Python runs between the fits: what the benchmark holds
// fit_many to.
double TimeProgramFit(const Floats& t, const Floats& i, const Offsets& offsets) {
  // Unlike FitMany, this accepts offsets that cover only part of the arrays, so each pair is
  // checked against both ends.
  NeedSameLength(t, i);
  const int64_t count = offsets.shape(0) - 1;
  const int64_t* off = offsets.data();
  for (int64_t k = 0; k < count; ++k) {
    if (off[k] < 0 || off[k + 1] < off[k] || off[k + 1] > t.shape(0)) {
      throw py::value_error("offsets must stay within the arrays, never decreasing");
    }
  }
  // Released until the function returns, which is possible because the result is a plain double,
  // converted only afterwards. The clock starts after the checks and the release, so neither is
  // timed.
  py::gil_scoped_release free;
  const auto start = std::chrono::steady_clock::now();
  // The sum has no meaning of its own. Storing it in a volatile at the end makes the fits' results
  // count as used, so the compiler cannot drop the loop being timed.
  float sink = 0.0f;
  for (int64_t k = 0; k < count; ++k) {
    const size_t n = static_cast<size_t>(off[k + 1] - off[k]);
    sink += oska::FitRain(std::span<const float>(t.data() + off[k], n),
                          std::span<const float>(i.data() + off[k], n))
                .e;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  volatile float keep = sink;
  (void)keep;
  return took.count();
}

// Built from the same table as CodeOf, so an entry's index in the list is its status code.
py::list Statuses() {
  py::list all;
  for (const Outcome& o : kOutcomes) {
    const std::string text = o.refusal == Refusal::kNone
                                 ? std::string("fitted")
                                 : std::string(oska::DeckErrorOf(o.refusal).line);
    all.append(py::make_tuple(o.name, text));
  }
  return all;
}

}  // namespace

PYBIND11_MODULE(_oska, m) {
  m.doc() =
      "The compiled half of the oska package: the program's fit, table and report.\n"
      "Use the functions of the package oska, which check and convert the arguments.";
  m.attr("MAX_POINTS") = oska::kMaxPoints;
  m.attr("LSQ_DEFAULT_D_MAX") = oska::lsq::kDefaultDMax;
  m.def("statuses", &Statuses,
        "Every outcome of a point set as (name, text), in the order of their codes:\n"
        "fitted, then each refusal with the program's deck-error text.");
  m.def("fit", &Fit, py::arg("durations"), py::arg("intensities"),
        "The program's fit of the points in the order given (float32 arrays):\n"
        "(status, e, b, d, best).");
  m.def("fit_many", &FitMany, py::arg("durations"), py::arg("intensities"), py::arg("offsets"),
        py::arg("threads"),
        "The fit of every series (series k: points offsets[k] to offsets[k+1]-1) on\n"
        "`threads` threads without the interpreter lock: (e, b, d, best, status,\n"
        "unsorted, max_abs_pct, rms_pct, worst_under_pct, d_at_end) arrays. A signal handler that raises (Ctrl-C) stops it.");
  {
    py::tuple fields(std::size(kLeastSquaresFields));
    for (size_t k = 0; k < std::size(kLeastSquaresFields); ++k) fields[k] = kLeastSquaresFields[k];
    m.attr("LEAST_SQUARES_FIELDS") = fields;
  }
  m.def("fit_least_squares", &FitLeastSquares, py::arg("durations"), py::arg("intensities"),
        py::arg("in_log"), py::arg("d_max"),
        "The least-squares fit of the points (the fit of ln I when in_log), d searched\n"
        "from 0 to d_max: a tuple of its results in the order of LEAST_SQUARES_FIELDS.");
  m.def("fit_least_squares_many", &FitLeastSquaresMany, py::arg("durations"), py::arg("intensities"),
        py::arg("offsets"), py::arg("in_log"), py::arg("d_max"), py::arg("band"), py::arg("threads"),
        "The least-squares fit of every series (as fit_many takes them) on `threads`\n"
        "threads without the interpreter lock: a dict of arrays, one element a series.\n"
        "A signal handler that raises (Ctrl-C) stops it.");
  m.def("group_rows", &GroupRows, py::arg("keys"),
        "The rows of a long table grouped by label, keys holding each row's label as\n"
        "bytes: (first rows, offsets, rows or None). A signal handler that raises stops it.");
  m.def("least_squares_statuses", &LeastSquaresStatuses,
        "Every outcome of the least-squares fit as (name, phrase), in the order of their codes.");
  m.def("table", &Table, py::arg("e"), py::arg("b"), py::arg("d"),
        "The calculated intensities of the report's 60 rows (1 to 60 minutes), float32.");
  m.def("report_rain", &ReportRain, py::arg("durations"), py::arg("intensities"),
        "The report of a RAIN run of points that fit, as bytes.");
  m.def(
      "report_ebd",
      [](float e, float b, float d) { return Report(oska::python::EbdReport(e, b, d)); },
      py::arg("e"), py::arg("b"), py::arg("d"), "The report of an EBD run, as bytes.");
  m.def("time_program_fit", &TimeProgramFit, py::arg("durations"), py::arg("intensities"),
        py::arg("offsets"),
        "Seconds that the program's fit takes over every series, one after another\n"
        "(benchmark support).");
  oska::python::RegisterIdf(m);
}
