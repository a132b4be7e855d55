// The compiled half of the R package oska: the program's fit, table and
// report, and both fits of many series as oska-fit makes them, from the
// same libraries as the programs. R/oska.R checks the arguments and shapes
// the results.
#include <Rcpp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fit/rain_fit.h"
#include "format/deck_errors.h"
#include "format/report_format.h"
#include "lsq/lsq.h"
#include "program/report.h"
#include "oskafit/compare.h"
#include "oskafit/series.h"
#include "python/frequency_cells.h"
#include "python/report_run.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// x rounded to the nearest float, as the program stores a card's field: a
// value beyond the largest float rounds to it or, from half an ulp above,
// to an infinity.
float ToFloat(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  constexpr double kHalfUlpAbove = kMax + 0x1p103;  // 2**128 - 2**103
  if (std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
  if (std::fabs(x) >= kHalfUlpAbove) return std::copysign(std::numeric_limits<float>::infinity(), x);
  if (std::fabs(x) > kMax) return static_cast<float>(std::copysign(kMax, x));
  return static_cast<float>(x);
}

std::vector<float> Floats(const Rcpp::NumericVector& v) {
  std::vector<float> out(static_cast<size_t>(v.size()));
  for (R_xlen_t k = 0; k < v.size(); ++k) out[static_cast<size_t>(k)] = ToFloat(v[k]);
  return out;
}

// The outcomes of a point set, by name: fitted, then every refusal of the
// program's fit in the order it checks them (the Python module's names).
struct Named {
  oska::Refusal refusal;
  const char* name;
};
constexpr Named kProgramOutcomes[] = {
    {oska::Refusal::kNone, "FITTED"},
    {oska::Refusal::kTooManyPoints, "TOO_MANY_POINTS"},
    {oska::Refusal::kBadDuration, "BAD_DURATION"},
    {oska::Refusal::kMissingDuration, "MISSING_DURATION"},
    {oska::Refusal::kBadIntensity, "BAD_INTENSITY"},
    {oska::Refusal::kNoFit, "NO_FIT"},
    {oska::Refusal::kRising, "RISING"},
    {oska::Refusal::kTooSmall, "TOO_SMALL"},
};

struct LsqNamed {
  oska::lsq::Status status;
  const char* name;
};
constexpr LsqNamed kLeastSquaresOutcomes[] = {
    {oska::lsq::Status::kOk, "FITTED"},
    {oska::lsq::Status::kBadDuration, "BAD_DURATION"},
    {oska::lsq::Status::kBadIntensity, "BAD_INTENSITY"},
    {oska::lsq::Status::kTooFewDurations, "TOO_FEW_DURATIONS"},
    {oska::lsq::Status::kBadDMax, "BAD_D_MAX"},
    {oska::lsq::Status::kNotFinite, "NOT_FINITE"},
};

const char* NameOf(oska::Refusal r) {
  for (const Named& n : kProgramOutcomes) {
    if (n.refusal == r) return n.name;
  }
  Rcpp::stop("the fit gave a refusal that a point set cannot have");
}

const char* NameOf(oska::lsq::Status s) {
  for (const LsqNamed& n : kLeastSquaresOutcomes) {
    if (n.status == s) return n.name;
  }
  Rcpp::stop("the least-squares fit gave an outcome without a name");
}

// The program's text of a refusal without the blank that begins its line.
std::string ProgramText(const oska::RainOutcome& r) {
  std::string_view t = r.text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  return std::string(t);
}

}  // namespace

// Every outcome's name: the program's, then those only least squares has.
// [[Rcpp::export(.status_names)]]
Rcpp::CharacterVector StatusNames() {
  Rcpp::CharacterVector out;
  for (const Named& n : kProgramOutcomes) out.push_back(n.name);
  for (const LsqNamed& n : kLeastSquaresOutcomes) {
    bool seen = false;
    for (const Named& p : kProgramOutcomes) seen = seen || std::string(p.name) == n.name;
    if (!seen) out.push_back(n.name);
  }
  return out;
}

// The program's RAIN fit of the points in the order given.
// [[Rcpp::export(.fit_rain)]]
Rcpp::List FitRainR(Rcpp::NumericVector duration, Rcpp::NumericVector intensity) {
  const std::vector<float> t = Floats(duration), i = Floats(intensity);
  const oska::RainOutcome r = oska::FitRain(t, i);
  return Rcpp::List::create(
      Rcpp::Named("status") = NameOf(r.refusal), Rcpp::Named("text") = ProgramText(r),
      Rcpp::Named("e") = static_cast<double>(r.e), Rcpp::Named("b") = static_cast<double>(r.b),
      Rcpp::Named("d") = static_cast<double>(r.d), Rcpp::Named("best") = r.trial);
}

// The report's calculated intensities for 1 to 60 minutes.
// [[Rcpp::export(.table)]]
Rcpp::NumericVector TableR(double e, double b, double d) {
  Rcpp::NumericVector out(oska::kRows);
  const float fe = ToFloat(e), fb = ToFloat(b), fd = ToFloat(d);
  float tc = 1.0f;
  for (int row = 0; row < oska::kRows; ++row) {
    out[row] = static_cast<float>(oska::CalculatedIntensity(tc, fe, fb, fd));
    tc = tc + 1.0f;
  }
  return out;
}

// The report's bytes of a RAIN run of points that fit, or of an EBD run.
// [[Rcpp::export(.report_rain)]]
std::string ReportRainR(Rcpp::NumericVector duration, Rcpp::NumericVector intensity) {
  const std::vector<float> t = Floats(duration), i = Floats(intensity);
  const oska::python::RunReport run =
      oska::python::RainReport(t.data(), i.data(), static_cast<int64_t>(t.size()));
  if (run.refused) Rcpp::stop("the report refused a run that the fit takes");
  return run.bytes;
}

// [[Rcpp::export(.report_ebd)]]
std::string ReportEbdR(double e, double b, double d) {
  return oska::python::EbdReport(ToFloat(e), ToFloat(b), ToFloat(d)).bytes;
}

// Both fits of every series (series k: points offsets[k] to
// offsets[k+1]-1, counted from 0) on `threads` threads: a list of columns,
// one element a series.
// [[Rcpp::export(.fit_series)]]
Rcpp::List FitSeriesR(Rcpp::NumericVector duration, Rcpp::NumericVector intensity,
                      Rcpp::NumericVector offsets, int threads, bool in_log, double d_max,
                      bool band) {
  const std::vector<float> t = Floats(duration), i = Floats(intensity);
  const R_xlen_t count = offsets.size() - 1;
  if (count < 0 || offsets[0] != 0 || offsets[count] != static_cast<double>(t.size())) {
    Rcpp::stop("offsets must run from 0 to the number of points");
  }
  std::vector<int64_t> off(static_cast<size_t>(count + 1));
  for (R_xlen_t k = 0; k <= count; ++k) off[static_cast<size_t>(k)] = static_cast<int64_t>(offsets[k]);
  for (R_xlen_t k = 0; k < count; ++k) {
    if (off[static_cast<size_t>(k) + 1] < off[static_cast<size_t>(k)]) Rcpp::stop("offsets must never decrease");
  }
  oska::lsq::Options options;
  options.model = in_log ? oska::lsq::Model::kLogIntensity : oska::lsq::Model::kIntensity;
  options.d_max = d_max;

  // The columns, made before the threads start: the threads write the
  // numbers straight into them and keep each series' texts, which R takes
  // afterwards (no R call runs on the threads).
  Rcpp::NumericVector p_e(count), p_b(count), p_d(count), p_max(count), p_rms(count), p_worst(count);
  Rcpp::IntegerVector p_best(count);
  Rcpp::LogicalVector p_edge(count), l_edge(count), l_conv(count);
  const char* names[] = {"e", "b", "d", "se_e", "se_b", "se_d", "sse", "max_abs_pct", "rms_pct",
                         "worst_under_pct", "rounded_e", "rounded_b", "rounded_d",
                         "rounded_max_abs_pct", "rounded_rms_pct"};
  constexpr int kDoubles = sizeof names / sizeof names[0];
  std::vector<Rcpp::NumericVector> l;
  for (int c = 0; c < kDoubles; ++c) l.emplace_back(count);
  // The band reaches the longest duration measured (an hour at least).
  double longest = 0;
  for (float x : t) longest = std::max(longest, static_cast<double>(x));
  const int minutes = band ? oska::lsq::BandMinutesFor(longest) : 0;
  Rcpp::NumericMatrix band_fit(count, minutes), band_lo(count, minutes), band_hi(count, minutes);
  struct Columns {
    double *e, *b, *d, *max, *rms, *worst;
    int *best, *p_edge, *l_edge, *l_conv;
    double* l[kDoubles];
    double *band_fit, *band_lo, *band_hi;
  } c{REAL(p_e), REAL(p_b), REAL(p_d), REAL(p_max), REAL(p_rms), REAL(p_worst), INTEGER(p_best),
      LOGICAL(p_edge), LOGICAL(l_edge), LOGICAL(l_conv), {}, REAL(band_fit), REAL(band_lo),
      REAL(band_hi)};
  for (int n = 0; n < kDoubles; ++n) c.l[n] = REAL(l[static_cast<size_t>(n)]);
  struct Texts {
    oska::Refusal refusal = oska::Refusal::kNone;
    oska::lsq::Status lsq_status = oska::lsq::Status::kOk;
    std::string program_text, reason, why_not;  // empty when fitted
    std::vector<std::string> program_notes, lsq_notes;
  };
  std::vector<Texts> texts(static_cast<size_t>(count));
  auto store = [&](const oskafit::SeriesFits& f, int64_t k) {
    Texts& x = texts[static_cast<size_t>(k)];
    const oskafit::ProgramFit& p = f.program;
    const bool pf = p.outcome.fitted();
    x.refusal = p.outcome.refusal;
    if (!pf) x.program_text = ProgramText(p.outcome), x.reason = p.reason;
    c.e[k] = pf ? p.outcome.e : kNaN;
    c.b[k] = pf ? p.outcome.b : kNaN;
    c.d[k] = pf ? p.outcome.d : kNaN;
    c.best[k] = pf ? p.outcome.trial : NA_INTEGER;
    c.max[k] = pf ? p.figures.max_abs_pct : kNaN;
    c.rms[k] = pf ? p.figures.rms_pct : kNaN;
    c.worst[k] = pf ? p.figures.worst_under_pct : kNaN;
    c.p_edge[k] = pf ? static_cast<int>(p.d_at_end) : NA_LOGICAL;
    x.program_notes = p.notes;
    x.program_notes.insert(x.program_notes.end(), f.notes.begin(), f.notes.end());

    const oska::lsq::Fit& r = f.lsq.fit;
    const bool lf = r.status == oska::lsq::Status::kOk;
    x.lsq_status = r.status;
    if (!lf) x.why_not = f.lsq.why_not;
    c.l_edge[k] = lf ? static_cast<int>(r.d_at_edge) : NA_LOGICAL;
    c.l_conv[k] = lf ? static_cast<int>(r.converged) : NA_LOGICAL;
    const double values[kDoubles] = {
        r.coef.e, r.coef.b, r.coef.d, r.se.e, r.se.b, r.se.d, r.sse, f.lsq.figures.max_abs_pct,
        f.lsq.figures.rms_pct, f.lsq.figures.worst_under_pct, f.lsq.rounded.e, f.lsq.rounded.b,
        f.lsq.rounded.d, f.lsq.rounded_figures.max_abs_pct, f.lsq.rounded_figures.rms_pct};
    for (int n = 0; n < kDoubles; ++n) c.l[n][k] = lf ? values[n] : kNaN;
    for (int m = 0; m < minutes; ++m) {
      const bool here = lf && static_cast<size_t>(m) < r.band.size();
      const oska::lsq::BandPoint* b = here ? &r.band[static_cast<size_t>(m)] : nullptr;
      const int64_t at = k + static_cast<int64_t>(m) * count;  // column-major, as R holds a matrix
      c.band_fit[at] = here ? b->fit : kNaN;
      c.band_lo[at] = here ? b->lo : kNaN;
      c.band_hi[at] = here ? b->hi : kNaN;
    }
    x.lsq_notes = f.lsq.notes;
    x.lsq_notes.insert(x.lsq_notes.end(), f.notes.begin(), f.notes.end());
  };
  std::atomic<int64_t> next{0};
  constexpr int64_t kBlock = 32;
  auto work = [&] {
    oskafit::Series s;
    for (;;) {
      const int64_t first = next.fetch_add(kBlock, std::memory_order_relaxed);
      if (first >= count) return;
      for (int64_t k = first; k < std::min<int64_t>(first + kBlock, count); ++k) {
        s.t.assign(t.begin() + off[static_cast<size_t>(k)], t.begin() + off[static_cast<size_t>(k) + 1]);
        s.i.assign(i.begin() + off[static_cast<size_t>(k)], i.begin() + off[static_cast<size_t>(k) + 1]);
        store(oskafit::FitSeries(s, options), k);
      }
    }
  };
  std::vector<std::thread> pool;
  const int64_t helpers = std::min<int64_t>(std::max(threads, 1) - 1, (count + kBlock - 1) / kBlock);
  for (int64_t h = 0; h < helpers; ++h) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // a thread the system cannot start leaves its share to the others
    }
  }
  work();
  for (std::thread& thread : pool) thread.join();

  Rcpp::CharacterVector p_status(count), l_status(count), p_reason(count), p_text(count), l_reason(count);
  Rcpp::List p_notes(count), l_notes(count);
  auto text = [](const std::string& s) { return s.empty() ? Rcpp::String(NA_STRING) : Rcpp::String(s); };
  for (R_xlen_t k = 0; k < count; ++k) {
    const Texts& x = texts[static_cast<size_t>(k)];
    p_status[k] = NameOf(x.refusal);
    l_status[k] = NameOf(x.lsq_status);
    p_text[k] = text(x.program_text);
    p_reason[k] = text(x.reason);
    l_reason[k] = text(x.why_not);
    p_notes[k] = Rcpp::wrap(x.program_notes);
    l_notes[k] = Rcpp::wrap(x.lsq_notes);
  }
  Rcpp::List program = Rcpp::List::create(
      Rcpp::Named("status") = p_status, Rcpp::Named("refusal") = p_reason,
      Rcpp::Named("program_text") = p_text, Rcpp::Named("e") = p_e, Rcpp::Named("b") = p_b,
      Rcpp::Named("d") = p_d, Rcpp::Named("best") = p_best, Rcpp::Named("max_abs_pct") = p_max,
      Rcpp::Named("rms_pct") = p_rms, Rcpp::Named("worst_under_pct") = p_worst,
      Rcpp::Named("d_at_edge") = p_edge, Rcpp::Named("notes") = p_notes);
  Rcpp::List least = Rcpp::List::create(
      Rcpp::Named("status") = l_status, Rcpp::Named("refusal") = l_reason,
      Rcpp::Named("d_at_edge") = l_edge, Rcpp::Named("converged") = l_conv,
      Rcpp::Named("band_fit") = band_fit, Rcpp::Named("band_lo") = band_lo,
      Rcpp::Named("band_hi") = band_hi, Rcpp::Named("notes") = l_notes);
  for (int c = 0; c < kDoubles; ++c) least[names[c]] = l[static_cast<size_t>(c)];
  return Rcpp::List::create(Rcpp::Named("program") = program, Rcpp::Named("least_squares") = least);
}

// The frequency analysis of every station of an array of annual maxima
// (maxima[duration, year, station] in R's order, in/hr, NA for a year
// without that maximum), as oska-idf analyses a station: a list of the
// columns of python/frequency_cells.h, flat in R's order.
// [[Rcpp::export(.frequency_cells)]]
Rcpp::List FrequencyCellsR(Rcpp::NumericVector maxima, Rcpp::IntegerVector durations,
                           Rcpp::IntegerVector years, Rcpp::NumericVector return_periods, bool gev,
                           bool likelihood, int bootstrap, double seed, double level, int threads) {
  const size_t nd = static_cast<size_t>(durations.size()), ny = static_cast<size_t>(years.size());
  const size_t nt = static_cast<size_t>(return_periods.size());
  if (nd == 0 || ny == 0 || maxima.size() % static_cast<R_xlen_t>(nd * ny) != 0) {
    Rcpp::stop("maxima must hold every duration of every year of every station");
  }
  const int64_t cells = maxima.size() / static_cast<R_xlen_t>(nd * ny);
  oska::idf::Options options;
  options.distribution = gev ? oska::idf::Distribution::kGev : oska::idf::Distribution::kGumbel;
  options.method = likelihood ? oska::idf::Method::kMaximumLikelihood : oska::idf::Method::kLMoments;
  options.return_periods.assign(return_periods.begin(), return_periods.end());
  options.bootstrap = bootstrap;
  options.seed = static_cast<uint64_t>(seed);
  options.level = level;
  const auto n = [&](size_t per) { return Rcpp::NumericVector(static_cast<R_xlen_t>(cells * per)); };
  Rcpp::NumericVector quantile = n(nd * nt), lo = n(nd * nt), hi = n(nd * nt);
  Rcpp::NumericVector location = n(nd), scale = n(nd), shape = n(nd), ppcc = n(nd), critical = n(nd);
  std::vector<Rcpp::NumericVector> equation;
  for (int c = 0; c < oska::python::kEquationFigures; ++c) equation.push_back(n(nt * 2));
  std::vector<int32_t> refusal(static_cast<size_t>(cells) * nt), lsq_status(static_cast<size_t>(cells) * nt);
  std::vector<std::string> errors(static_cast<size_t>(cells));
  oska::python::FrequencyColumns out{REAL(quantile), REAL(lo), REAL(hi), REAL(location), REAL(scale),
                                     REAL(shape), REAL(ppcc), REAL(critical), {}, refusal.data(),
                                     lsq_status.data(), errors.data()};
  for (int c = 0; c < oska::python::kEquationFigures; ++c) out.equation[c] = REAL(equation[static_cast<size_t>(c)]);
  oska::python::AnalyseCells({REAL(maxima), cells, std::vector<int>(durations.begin(), durations.end()),
                              std::vector<int>(years.begin(), years.end())},
                             options, out, threads);
  // The status of each fit by name, NA where the station was not analysed.
  Rcpp::CharacterVector status(static_cast<R_xlen_t>(cells * nt * 2));
  for (size_t k = 0; k < refusal.size(); ++k) {
    status[static_cast<R_xlen_t>(2 * k)] =
        refusal[k] < 0 ? Rcpp::String(NA_STRING) : Rcpp::String(NameOf(static_cast<oska::Refusal>(refusal[k])));
    status[static_cast<R_xlen_t>(2 * k + 1)] =
        lsq_status[k] < 0 ? Rcpp::String(NA_STRING)
                          : Rcpp::String(NameOf(static_cast<oska::lsq::Status>(lsq_status[k])));
  }
  Rcpp::CharacterVector error(static_cast<R_xlen_t>(cells));
  for (int64_t k = 0; k < cells; ++k) {
    error[k] = errors[static_cast<size_t>(k)].empty() ? Rcpp::String(NA_STRING)
                                                      : Rcpp::String(errors[static_cast<size_t>(k)]);
  }
  Rcpp::List r = Rcpp::List::create(
      Rcpp::Named("quantile") = quantile, Rcpp::Named("quantile_lo") = lo, Rcpp::Named("quantile_hi") = hi,
      Rcpp::Named("location") = location, Rcpp::Named("scale") = scale, Rcpp::Named("shape") = shape,
      Rcpp::Named("ppcc") = ppcc, Rcpp::Named("ppcc_critical") = critical, Rcpp::Named("status") = status,
      Rcpp::Named("error") = error);
  for (int c = 0; c < oska::python::kEquationFigures; ++c) {
    r[oska::python::kEquationNames[c]] = equation[static_cast<size_t>(c)];
  }
  return r;
}

// x rounded to single precision, element by element, as the program stores
// a value.
// [[Rcpp::export(.float32)]]
Rcpp::NumericVector Float32R(Rcpp::NumericVector x) {
  Rcpp::NumericVector out(x.size());
  for (R_xlen_t k = 0; k < x.size(); ++k) out[k] = ToFloat(x[k]);
  return out;
}
