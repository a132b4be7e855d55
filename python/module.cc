// oska._oska: the compiled half of the Python module. The package's
// __init__.py checks and converts the arguments (every array reaches here
// one-dimensional, float32 and contiguous) and presents the results; this
// half runs the program's fit, table and report on them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "oska/deck.h"
#include "oska/fit.h"
#include "oska/report.h"
#include "python/fit_adapter.h"
#include "python/fit_many.h"
#include "python/report_run.h"

namespace py = pybind11;

namespace {

using oska::python::Outcome;
using oska::python::Status;

// What __init__.py hands over: float32, C order, one dimension.
using Floats = py::array_t<float, py::array::c_style>;
using Offsets = py::array_t<int64_t, py::array::c_style>;

constexpr int kTableRows = 60;

void NeedOneDimension(const py::array& a, const char* name) {
  if (a.ndim() != 1) throw py::value_error(std::string(name) + " must be one-dimensional");
}

void NeedSameLength(const Floats& t, const Floats& i) {
  NeedOneDimension(t, "durations");
  NeedOneDimension(i, "intensities");
  if (t.shape(0) != i.shape(0)) throw py::value_error("durations and intensities differ in length");
}

py::tuple OutcomeTuple(const Outcome& o) {
  return py::make_tuple(static_cast<int>(o.status), o.e, o.b, o.d, o.best, o.at);
}

py::tuple Fit(const Floats& t, const Floats& i) {
  NeedSameLength(t, i);
  return OutcomeTuple(oska::python::FitSeries(t.data(), i.data(), t.shape(0)));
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
  const oska::python::SeriesTable table{t.data(), i.data(), off, count};
  const oska::python::SeriesResults out{e.mutable_data(), b.mutable_data(), d.mutable_data(),
                                        best.mutable_data(), status.mutable_data()};
  {
    py::gil_scoped_release free;
    oska::python::FitMany(table, out, threads);
  }
  return py::make_tuple(e, b, d, best, status);
}

py::array_t<float> Table(float e, float b, float d) {
  py::array_t<float> rows(kTableRows);
  float* out = rows.mutable_data();
  float tc = 1.0f;
  for (int row = 0; row < kTableRows; ++row) {
    out[row] = static_cast<float>(oska::CalculatedIntensity(tc, e, b, d));
    tc = tc + 1.0f;
  }
  return rows;
}

py::tuple Report(const oska::python::RunReport& run) {
  return py::make_tuple(run.refused, py::bytes(run.bytes));
}

py::tuple ReportRain(const Floats& t, const Floats& i) {
  NeedSameLength(t, i);
  if (t.shape(0) > oska::kMaxPoints) throw py::value_error("a run holds at most 20 points");
  return Report(oska::python::RainReport(t.data(), i.data(), t.shape(0)));
}

// The library's fit alone over every series, timed here so that no Python
// runs between the fits: what the benchmark holds fit_many to.
double TimeLibraryFit(const Floats& t, const Floats& i, const Offsets& offsets) {
  NeedSameLength(t, i);
  const int64_t count = offsets.shape(0) - 1;
  const int64_t* off = offsets.data();
  for (int64_t k = 0; k < count; ++k) {
    if (off[k + 1] - off[k] > oska::kMaxPoints || off[k] < 0 || off[k + 1] > t.shape(0)) {
      throw py::value_error("each series holds at most 20 points of the arrays");
    }
  }
  py::gil_scoped_release free;
  const auto start = std::chrono::steady_clock::now();
  float sink = 0.0f;
  for (int64_t k = 0; k < count; ++k) {
    float T[oska::kMaxPoints + 1] = {}, I[oska::kMaxPoints + 1] = {};
    const int32_t n = static_cast<int32_t>(off[k + 1] - off[k]);
    for (int32_t j = 0; j < n; ++j) {
      T[j + 1] = t.data()[off[k] + j];
      I[j + 1] = i.data()[off[k] + j];
    }
    sink += oska::FitPoints(n, T, I).E;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  volatile float keep = sink;
  (void)keep;
  return took.count();
}

py::list Statuses() {
  py::list all;
  for (int s = 0; s < oska::python::kStatuses; ++s) {
    const Status status = static_cast<Status>(s);
    all.append(py::make_tuple(std::string(oska::python::StatusName(status)),
                              std::string(oska::python::StatusText(status)),
                              oska::python::IsRefusal(status)));
  }
  return all;
}

}  // namespace

PYBIND11_MODULE(_oska, m) {
  m.doc() =
      "The compiled half of the oska package: the program's fit, table and report.\n"
      "Use the functions of the package oska, which check and convert the arguments.";
  m.attr("MAX_POINTS") = oska::kMaxPoints;
  m.def("statuses", &Statuses,
        "Every status as (name, text, is_refusal), in the order of their codes; text is\n"
        "the program's deck-error record for a refusal, else a phrase naming the rule.");
  m.def("fit", &Fit, py::arg("durations"), py::arg("intensities"),
        "The program's fit of the points in the order given (float32 arrays):\n"
        "(status, e, b, d, best, at).");
  m.def("fit_many", &FitMany, py::arg("durations"), py::arg("intensities"), py::arg("offsets"),
        py::arg("threads"),
        "The fit of every series (series k: points offsets[k] to offsets[k+1]-1) on\n"
        "`threads` threads without the interpreter lock: (e, b, d, best, status) arrays.");
  m.def("table", &Table, py::arg("e"), py::arg("b"), py::arg("d"),
        "The calculated intensities of the report's 60 rows (1 to 60 minutes), float32.");
  m.def("report_rain", &ReportRain, py::arg("durations"), py::arg("intensities"),
        "The report of a RAIN run of the points: (refused, bytes).");
  m.def(
      "report_ebd",
      [](float e, float b, float d) { return Report(oska::python::EbdReport(e, b, d)); },
      py::arg("e"), py::arg("b"), py::arg("d"), "The report of an EBD run: (refused, bytes).");
  m.def("time_library_fit", &TimeLibraryFit, py::arg("durations"), py::arg("intensities"),
        py::arg("offsets"),
        "Seconds that the library's fit takes over every series, one after another\n"
        "(benchmark support).");
}
