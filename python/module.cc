// oska._oska: the compiled half of the Python module. The package's
// __init__.py checks and converts the arguments (every array reaches here
// one-dimensional, float32 and contiguous) and presents the results; this
// half runs the program's fit, table and report on them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
#include "oska/report.h"
#include "python/fit_many.h"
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

int8_t CodeOf(Refusal refusal) {
  for (int code = 0; code < kOutcomeCount; ++code) {
    if (kOutcomes[code].refusal == refusal) return static_cast<int8_t>(code);
  }
  throw std::logic_error("the fit gave a refusal that a point set cannot have");
}

void NeedOneDimension(const py::array& a, const char* name) {
  if (a.ndim() != 1) throw py::value_error(std::string(name) + " must be one-dimensional");
}

void NeedSameLength(const Floats& t, const Floats& i) {
  NeedOneDimension(t, "durations");
  NeedOneDimension(i, "intensities");
  if (t.shape(0) != i.shape(0)) throw py::value_error("durations and intensities differ in length");
}

py::tuple Fit(const Floats& t, const Floats& i) {
  NeedSameLength(t, i);
  const size_t n = static_cast<size_t>(t.shape(0));
  oska::RainOutcome r;
  {
    // The fit may run on several threads at once: Python's threads too.
    py::gil_scoped_release free;
    r = oska::FitRain(std::span<const float>(t.data(), n), std::span<const float>(i.data(), n));
  }
  if (!r.fitted()) return py::make_tuple(CodeOf(r.refusal), py::none(), py::none(), py::none(), -1);
  return py::make_tuple(0, r.e, r.b, r.d, r.trial);
}

py::tuple FitMany(const Floats& t, const Floats& i, const Offsets& offsets, int threads) {
  NeedSameLength(t, i);
  NeedOneDimension(offsets, "offsets");
  const int64_t count = offsets.shape(0) - 1;
  if (count < 0) throw py::value_error("offsets must hold at least one value");
  const int64_t* off = offsets.data();
  if (off[0] != 0 || off[count] != t.shape(0)) {
    throw py::value_error("offsets must run from 0 to the number of points");
  }
  for (int64_t k = 0; k < count; ++k) {
    if (off[k + 1] < off[k]) throw py::value_error("offsets must never decrease");
  }
  if (threads < 1) throw py::value_error("threads must be 1 or more");
  py::array_t<float> e(count), b(count), d(count);
  py::array_t<int32_t> best(count);
  py::array_t<int8_t> status(count);
  std::vector<Refusal> refusal(static_cast<size_t>(count));
  const oska::python::SeriesTable table{t.data(), i.data(), off, count};
  const oska::python::SeriesResults out{e.mutable_data(), b.mutable_data(), d.mutable_data(),
                                        best.mutable_data(), refusal.data()};
  {
    py::gil_scoped_release free;
    oska::python::FitMany(table, out, threads);
  }
  int8_t* code = status.mutable_data();
  for (int64_t k = 0; k < count; ++k) code[k] = CodeOf(refusal[static_cast<size_t>(k)]);
  return py::make_tuple(e, b, d, best, status);
}

py::array_t<double> Doubles(const std::vector<double>& v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// The least-squares fit of the points, widened to double as oska-fit
// widens the values it reads, and its figures, from the analysis that
// oska-fit reads: a dict of its results, or ValueError with the fit's
// phrase.
py::dict FitLeastSquares(const Floats& t, const Floats& i, bool in_log, double d_max) {
  NeedSameLength(t, i);
  oska::analysis::Input in;
  in.t = {t.data(), static_cast<size_t>(t.shape(0))};
  in.i = {i.data(), static_cast<size_t>(i.shape(0))};
  in.options.model = in_log ? oska::lsq::Model::kLogIntensity : oska::lsq::Model::kIntensity;
  in.options.d_max = d_max;
  oska::analysis::Analysis a;
  {
    py::gil_scoped_release free;
    a = oska::analysis::Analyse(in);
  }
  const oska::analysis::LeastSquaresSide& l = a.least_squares;
  if (!l.ok) throw py::value_error(l.why_not);
  const oska::lsq::Fit& fit = l.fit;
  std::vector<double> band_fit, band_lo, band_hi;
  for (const oska::lsq::BandPoint& p : fit.band) {
    band_fit.push_back(p.fit);
    band_lo.push_back(p.lo);
    band_hi.push_back(p.hi);
  }
  py::dict r;
  r["e"] = fit.coef.e;
  r["b"] = fit.coef.b;
  r["d"] = fit.coef.d;
  r["se_e"] = fit.se.e;
  r["se_b"] = fit.se.b;
  r["se_d"] = fit.se.d;
  r["d_at_edge"] = fit.d_at_edge;
  r["converged"] = fit.converged;
  r["sse"] = fit.sse;
  r["dof"] = fit.dof;
  r["band_fit"] = Doubles(band_fit);
  r["band_lo"] = Doubles(band_lo);
  r["band_hi"] = Doubles(band_hi);
  r["differences_pct"] = Doubles(l.figures.diff_pct);
  r["max_abs_pct"] = l.figures.max_abs_pct;
  r["rms_pct"] = l.figures.rms_pct;
  r["rounded_e"] = l.rounded.e;
  r["rounded_b"] = l.rounded.b;
  r["rounded_d"] = l.rounded.d;
  r["rounded_max_abs_pct"] = l.rounded_figures.max_abs_pct;
  r["rounded_rms_pct"] = l.rounded_figures.rms_pct;
  return r;
}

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
  if (run.refused) throw std::logic_error("the report refused a run that the fit takes");
  return py::bytes(run.bytes);
}

py::bytes ReportRain(const Floats& t, const Floats& i) {
  NeedSameLength(t, i);
  if (t.shape(0) > oska::kMaxPoints) throw py::value_error("more points than a run holds");
  return Report(oska::python::RainReport(t.data(), i.data(), t.shape(0)));
}

// The program's fit alone over every series, one after another, timed
// here so that no Python runs between the fits: what the benchmark holds
// fit_many to.
double TimeProgramFit(const Floats& t, const Floats& i, const Offsets& offsets) {
  NeedSameLength(t, i);
  const int64_t count = offsets.shape(0) - 1;
  const int64_t* off = offsets.data();
  for (int64_t k = 0; k < count; ++k) {
    if (off[k] < 0 || off[k + 1] < off[k] || off[k + 1] > t.shape(0)) {
      throw py::value_error("offsets must stay within the arrays, never decreasing");
    }
  }
  py::gil_scoped_release free;
  const auto start = std::chrono::steady_clock::now();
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
        "`threads` threads without the interpreter lock: (e, b, d, best, status) arrays.");
  m.def("fit_least_squares", &FitLeastSquares, py::arg("durations"), py::arg("intensities"),
        py::arg("in_log"), py::arg("d_max"),
        "The least-squares fit of the points (the fit of ln I when in_log), d searched\n"
        "from 0 to d_max: a dict of its coefficients, standard errors, band and figures.");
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
}
