// The compiled half of oska.annual_maxima, oska.frequency and oska.idf:
// arrays in (checked and converted by oska/idf.py), the library's figures
// out as a dict of numpy arrays, the work done without the interpreter
// lock.
#include "python/idf_bindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "idf/annual_maxima.h"
#include "idf/idf.h"

namespace oska::python {
namespace {

namespace py = pybind11;
namespace idf = ::oska::idf;
using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Int64s = py::array_t<int64_t, py::array::c_style | py::array::forcecast>;

// Copies the values into a new array that numpy owns, so the vector may go out of scope
// afterwards.
template <class T>
py::array_t<T> Array(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// The values must stand row after row and number exactly rows * cols, as the copy runs to the end
// of v whatever the shape: of 2 rows by 3 columns, v[4] is row 1, column 1.
py::array_t<double> Matrix(const std::vector<double>& v, size_t rows, size_t cols) {
  py::array_t<double> a({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// times (minutes since 1970), depths (NaN: missing) -> the annual maxima.
py::dict AnnualMaxima(const Int64s& times, const Doubles& depths, const std::vector<int>& durations,
                      int first_month, double min_share) {
  // Checked first, since the loop below reads both arrays by the length of times alone.
  if (times.size() != depths.size()) throw std::invalid_argument("times and depths differ in length");
  idf::MaximaOptions mo;
  mo.durations = durations;
  mo.first_month = first_month;
  mo.min_share = min_share;
  idf::AnnualMaxima out;
  idf::RecordSummary summary;
  std::string error;
  // Stays -1 unless Add refuses a value, which tells an error of one value from an error of the
  // whole record found by Finish.
  long at = -1;
  {
    // While the lock is released no Python object may be made or changed: the loop reads the
    // arrays through plain pointers and writes C++ objects only. The block's end takes the lock
    // back before anything is thrown or put in the dict.
    py::gil_scoped_release free;
    idf::MaximaBuilder b(mo);
    const int64_t* t = times.data();
    const double* d = depths.data();
    const py::ssize_t n = times.size();
    bool ok = true;
    // Stops at the first value refused; Finish is then not called, and the message names that
    // value's position, counted from 0.
    for (py::ssize_t k = 0; k < n && ok; ++k) {
      ok = b.Add(t[k], d[k]);
      if (!ok) at = static_cast<long>(k);
    }
    if (ok && !b.Finish(out, summary)) ok = false;
    // Copied out because the builder, which holds the text, ends with the block.
    if (!ok) error = b.error();
  }
  if (!error.empty()) {
    throw std::invalid_argument(at >= 0 ? "value " + std::to_string(at) + ": " + error : error);
  }
  py::dict r;
  r["years"] = Array(out.years);
  r["durations"] = Array(out.durations);
  r["depths"] = Matrix(out.depth, out.years.size(), out.durations.size());
  r["step"] = summary.step;
  r["missing"] = summary.missing;
  std::vector<int> left;
  std::vector<double> share;
  for (const idf::YearShare& y : summary.left_out) left.push_back(y.year), share.push_back(y.share);
  r["left_out_years"] = Array(left);
  r["left_out_shares"] = Array(share);
  return r;
}

// A long table (year, duration, depth per row) into the library's table.
idf::AnnualMaxima Table(const Int64s& years, const Int64s& durations, const Doubles& depths) {
  if (years.size() != durations.size() || years.size() != depths.size()) {
    throw std::invalid_argument("years, durations and depths differ in length");
  }
  // Ordered maps, so that the rows may come in any order and the years and durations still leave
  // ascending. columns gathers the durations met in any year.
  std::map<int64_t, std::map<int64_t, double>> cells;
  std::map<int64_t, int> columns;
  for (py::ssize_t k = 0; k < years.size(); ++k) {
    const int64_t y = years.data()[k], t = durations.data()[k];
    const double v = depths.data()[k];
    // Tested before the missing depths are passed over, so a bad duration is an error even in a
    // row without a depth; the limit also lets the later cast to int keep the value.
    if (t <= 0 || t > 100000) throw std::invalid_argument("row " + std::to_string(k) + ": a duration from 1 to 100000 minutes");
    // Skipped before the maps are touched: a year or a duration with nothing but NaN gets no row
    // or column in the table, and a missing row does not count as a duplicate.
    if (std::isnan(v)) continue;
    if (!(v >= 0) || !std::isfinite(v)) throw std::invalid_argument("row " + std::to_string(k) + ": a depth that is negative or not finite");
    // emplace leaves an existing entry alone and returns false, which is how a second depth for
    // the same year and duration is found.
    if (!cells[y].emplace(t, v).second) {
      throw std::invalid_argument("row " + std::to_string(k) + ": year " + std::to_string(y) + " of " +
                                  std::to_string(t) + " minutes given twice");
    }
    // Only the key matters; the 0 is not read.
    columns[t] = 0;
  }
  idf::AnnualMaxima m;
  for (const auto& [t, unused] : columns) m.durations.push_back(static_cast<int>(t));
  // Fills a full table, with NaN where a year lacks a duration: rows (2001, 60, 1.5), (2001, 30,
  // 1.0) and (2000, 60, 1.2) give durations 30, 60, years 2000, 2001 and depths NaN, 1.2, 1.0,
  // 1.5.
  for (const auto& [y, row] : cells) {
    m.years.push_back(static_cast<int>(y));
    for (int t : m.durations) {
      const auto it = row.find(t);
      m.depth.push_back(it == row.end() ? NAN : it->second);
    }
  }
  return m;
}

// Does the work of both frequency and idf: makes the table, runs the analysis without the lock,
// then takes its results apart into flat columns. The equations flag is not passed to the
// analysis; it only decides whether the dict gets the equations and the general fit. Bad input and
// a refused analysis both throw std::invalid_argument, which pybind11 turns into a ValueError.
py::dict Analyse(const Int64s& years, const Int64s& durations, const Doubles& depths, bool gev, bool likelihood,
                 const std::vector<double>& return_periods, int bootstrap, uint64_t seed, double level,
                 bool equations) {
  const idf::AnnualMaxima table = Table(years, durations, depths);
  idf::Options o;
  o.distribution = gev ? idf::Distribution::kGev : idf::Distribution::kGumbel;
  o.method = likelihood ? idf::Method::kMaximumLikelihood : idf::Method::kLMoments;
  o.return_periods = return_periods;
  o.bootstrap = bootstrap;
  o.seed = seed;
  o.level = level;
  idf::Analysis a;
  std::string error;
  bool ok;
  {
    // Safe to run beside other Python threads because table, o, a and error are all C++ objects
    // local to this call; the numpy arrays were read into table before.
    py::gil_scoped_release free;
    ok = idf::Analyse(table, o, a, error);
  }
  if (!ok) throw std::invalid_argument(error);
  const size_t nd = a.durations.size(), nt = return_periods.size();
  py::dict r;
  std::vector<int> dur, n, rejected, failed;
  std::vector<double> loc, scale, shape, l1, l2, cv, skew, kurt, ppcc, crit;
  std::vector<int> qd;
  std::vector<double> qt, depth, inten, lo, hi, dlo, dhi;
  // Each pass adds one element to every per-duration column and one for each return period to
  // every quantile column, so the columns of a dict keep one length. With 3 return periods,
  // quantile element 4 is duration 1, return period 1.
  for (const idf::DurationResult& d : a.durations) {
    dur.push_back(d.duration);
    n.push_back(static_cast<int>(d.sample.size()));
    // The Gumbel distribution has no shape parameter, so its column is NaN rather than a number
    // that could be taken for a fitted one.
    loc.push_back(d.params.location), scale.push_back(d.params.scale), shape.push_back(gev ? d.params.shape : NAN);
    l1.push_back(d.lmoments.l1), l2.push_back(d.lmoments.l2), cv.push_back(d.lmoments.cv);
    skew.push_back(d.lmoments.skew), kurt.push_back(d.lmoments.kurt);
    ppcc.push_back(d.ppcc), crit.push_back(d.ppcc_critical);
    rejected.push_back(d.rejected), failed.push_back(d.failed_resamples);
    for (size_t k = 0; k < nt; ++k) {
      const idf::QuantileResult& q = d.quantiles[k];
      qd.push_back(d.duration), qt.push_back(return_periods[k]);
      depth.push_back(q.depth), inten.push_back(q.intensity);
      lo.push_back(q.intensity_interval.lo), hi.push_back(q.intensity_interval.hi);
      dlo.push_back(q.depth_interval.lo), dhi.push_back(q.depth_interval.hi);
    }
  }
  py::dict pd;
  pd["duration"] = Array(dur), pd["years"] = Array(n), pd["location"] = Array(loc), pd["scale"] = Array(scale);
  pd["shape"] = Array(shape), pd["l1"] = Array(l1), pd["l2"] = Array(l2), pd["l_cv"] = Array(cv);
  pd["l_skewness"] = Array(skew), pd["l_kurtosis"] = Array(kurt), pd["ppcc"] = Array(ppcc);
  pd["ppcc_critical"] = Array(crit), pd["rejected"] = Array(rejected), pd["failed_resamples"] = Array(failed);
  py::dict qs;
  qs["duration"] = Array(qd), qs["return_period"] = Array(qt), qs["depth"] = Array(depth);
  qs["intensity"] = Array(inten), qs["lo"] = Array(lo), qs["hi"] = Array(hi);
  qs["depth_lo"] = Array(dlo), qs["depth_hi"] = Array(dhi);
  r["per_duration"] = pd;
  r["quantiles"] = qs;
  r["notes"] = a.notes;
  // frequency ends here; what follows is for idf alone.
  if (!equations) return r;
  std::vector<double> T, pe, pb, pdd, pmax, le, lb, ld, lse_e, lse_b, lse_d, lmax, lrms, elo, ehi, blo, bhi, dlo2, dhi2;
  std::vector<int> refusal, lstatus;
  for (const idf::ReturnPeriodResult& e : a.equations) {
    T.push_back(e.return_period);
    // A refused fit gives NaN in its figures instead of being left out, so element k of every
    // column belongs to return period k; the code beside it says how the fit ended. The program's
    // fit and least squares are judged separately.
    const bool pf = e.program.outcome.fitted();
    refusal.push_back(static_cast<int>(e.program.outcome.refusal));
    pe.push_back(pf ? e.program.outcome.e : NAN), pb.push_back(pf ? e.program.outcome.b : NAN);
    pdd.push_back(pf ? e.program.outcome.d : NAN);
    pmax.push_back(pf ? e.program.analysis.program.figures.max_abs_pct : NAN);
    const bool lf = e.all.least_squares.ok;
    lstatus.push_back(static_cast<int>(e.lsq().status));
    le.push_back(lf ? e.lsq().coef.e : NAN), lb.push_back(lf ? e.lsq().coef.b : NAN), ld.push_back(lf ? e.lsq().coef.d : NAN);
    lse_e.push_back(lf ? e.lsq().se.e : NAN), lse_b.push_back(lf ? e.lsq().se.b : NAN), lse_d.push_back(lf ? e.lsq().se.d : NAN);
    lmax.push_back(lf ? e.all.least_squares.figures.max_abs_pct : NAN);
    lrms.push_back(lf ? e.all.least_squares.figures.rms_pct : NAN);
    // The intervals are handed on as the analysis left them, whether or not the fits succeeded.
    elo.push_back(e.e.lo), ehi.push_back(e.e.hi), blo.push_back(e.b.lo), bhi.push_back(e.b.hi);
    dlo2.push_back(e.d.lo), dhi2.push_back(e.d.hi);
  }
  py::dict eq;
  eq["return_period"] = Array(T), eq["program_refusal"] = Array(refusal);
  eq["program_e"] = Array(pe), eq["program_b"] = Array(pb), eq["program_d"] = Array(pdd);
  eq["program_max_abs_pct"] = Array(pmax), eq["lsq_status"] = Array(lstatus);
  eq["e"] = Array(le), eq["b"] = Array(lb), eq["d"] = Array(ld);
  eq["se_e"] = Array(lse_e), eq["se_b"] = Array(lse_b), eq["se_d"] = Array(lse_d);
  eq["max_abs_pct"] = Array(lmax), eq["rms_pct"] = Array(lrms);
  eq["e_lo"] = Array(elo), eq["e_hi"] = Array(ehi), eq["b_lo"] = Array(blo), eq["b_hi"] = Array(bhi);
  eq["d_lo"] = Array(dlo2), eq["d_hi"] = Array(dhi2);
  std::vector<double> band_lo, band_hi;
  // Appends each return period's intervals in turn, so the matrices have return periods as rows
  // and durations as columns, the other way round from the quantile columns above. Each equation
  // must bring nd intervals for the shape to hold.
  for (const idf::ReturnPeriodResult& e : a.equations) {
    for (const idf::Interval& i : e.intensity) band_lo.push_back(i.lo), band_hi.push_back(i.hi);
  }
  eq["intensity_lo"] = Matrix(band_lo, nt, nd);
  eq["intensity_hi"] = Matrix(band_hi, nt, nd);
  r["equations"] = eq;
  const idf::GeneralFit& g = a.general;
  py::dict gen;
  // Tells a refused general fit from a fitted one; its coefficients, errors and figures are then
  // NaN, but the keys are all there.
  gen["ok"] = g.ok;
  gen["k"] = g.ok ? g.coef.k : NAN, gen["m"] = g.ok ? g.coef.m : NAN, gen["e"] = g.ok ? g.coef.e : NAN;
  gen["d"] = g.ok ? g.coef.d : NAN;
  gen["se_k"] = g.ok ? g.se.k : NAN, gen["se_m"] = g.ok ? g.se.m : NAN, gen["se_e"] = g.ok ? g.se.e : NAN;
  gen["se_d"] = g.ok ? g.se.d : NAN;
  gen["max_abs_pct"] = g.ok ? g.max_abs_pct : NAN, gen["rms_pct"] = g.ok ? g.rms_pct : NAN;
  gen["max_abs_pct_by_return_period"] = Array(a.general_max_abs_pct);
  r["general"] = gen;
  return r;
}

}  // namespace

// The names in py::arg are the keywords Python callers use, and they are matched to the parameters
// by position, so a change of order must be made in both. frequency and idf differ only in the
// last argument they give Analyse.
void RegisterIdf(py::module_& m) {
  m.def("annual_maxima", &AnnualMaxima, py::arg("times"), py::arg("depths"), py::arg("durations"),
        py::arg("first_month"), py::arg("min_share"),
        "The annual maxima of a record (times in minutes since 1970, int64; depths,\n"
        "float64, NaN missing), as oska-idf --record makes them: a dict.");
  m.def(
      "frequency",
      [](const Int64s& y, const Int64s& t, const Doubles& d, bool gev, bool ml, const std::vector<double>& T, int b,
         uint64_t seed, double level) { return Analyse(y, t, d, gev, ml, T, b, seed, level, false); },
      py::arg("years"), py::arg("durations"), py::arg("depths"), py::arg("gev"), py::arg("likelihood"),
      py::arg("return_periods"), py::arg("bootstrap"), py::arg("seed"), py::arg("level"),
      "The frequency analysis of a long table of annual maxima (depths in inches): a dict.");
  m.def(
      "idf",
      [](const Int64s& y, const Int64s& t, const Doubles& d, bool gev, bool ml, const std::vector<double>& T, int b,
         uint64_t seed, double level) { return Analyse(y, t, d, gev, ml, T, b, seed, level, true); },
      py::arg("years"), py::arg("durations"), py::arg("depths"), py::arg("gev"), py::arg("likelihood"),
      py::arg("return_periods"), py::arg("bootstrap"), py::arg("seed"), py::arg("level"),
      "The frequency analysis with both equations of each return period and the general one: a dict.");
}

}  // namespace oska::python
