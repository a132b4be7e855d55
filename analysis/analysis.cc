#include "analysis/analysis.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <numeric>
#include <string_view>
#include <utility>

namespace oska::analysis {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Shortest(double v) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}
std::string Shortest(float v) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

// x with `digits` decimals, as printf's %.*f writes it (to_chars with a
// precision rounds the exact binary value as printf does, ties to even).
std::string Fixed(double x, int digits) {
  char b[400];
  const auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed, digits);
  return std::string(b, r.ptr);
}

std::string Percent(double x) { return Fixed(x, 2) + " %"; }

// The pieces joined, in one string made to their length.
std::string Join(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : pieces) out.append(p);
  return out;
}

// A float's place in IEEE total order, as a signed integer (a NaN has its
// place too).
int32_t OrderKey(float v) {
  const int32_t bits = std::bit_cast<int32_t>(v);
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}

// The indices of the points by duration, then intensity. Points given in
// that order keep it (points that tie are the same two floats, so that no
// figure depends on which of them comes first).
void OneOrder(std::span<const float> t, std::span<const float> i, std::span<size_t> order) {
  std::iota(order.begin(), order.end(), size_t{0});
  const auto before = [&](size_t a, size_t b) {
    return std::pair(OrderKey(t[a]), OrderKey(i[a])) < std::pair(OrderKey(t[b]), OrderKey(i[b]));
  };
  if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
}

// Working storage of n values: on the stack for up to kOnStack of them,
// else on the heap.
template <class T, size_t kOnStack>
class Work {
 public:
  explicit Work(size_t n) : data_(n <= kOnStack ? stack_ : (heap_ = std::make_unique<T[]>(n)).get()), n_(n) {}
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  T* data() { return data_; }
  std::span<T> span() { return {data_, n_}; }

 private:
  T stack_[kOnStack];
  std::unique_ptr<T[]> heap_;
  T* data_;
  size_t n_;
};

// Points up to this many are worked on the stack.
constexpr size_t kPointsOnStack = 64;

Figures NoFigures(size_t n) {
  Figures f;
  f.diff_pct.assign(n, kNaN);
  f.max_abs_pct = f.signed_max_pct = f.worst_under_pct = f.rms_pct = f.rms_in_per_hr = kNaN;
  return f;
}

bool Finite(const Figures& f) {
  return std::isfinite(f.max_abs_pct) && std::isfinite(f.rms_pct) && std::isfinite(f.rms_in_per_hr);
}

// Why a least-squares fit is not one to pass on: the first of its
// coefficients, or of its coefficients as printed, that is not a finite
// number, or its differences from the points; empty when all are finite.
std::string NotFinite(const LeastSquaresSide& l) {
  const lsq::Coefficients& c = l.fit.coef;
  const char* which = !std::isfinite(c.e) ? "e" : !std::isfinite(c.b) ? "b" : !std::isfinite(c.d) ? "d" : nullptr;
  if (which != nullptr) {
    const double value = which[0] == 'e' ? c.e : which[0] == 'b' ? c.b : c.d;
    return std::string("the fit's ") + which + " is not a finite number (" + Shortest(value) + ")";
  }
  if (l.fit.status != lsq::Status::kOk) return lsq::StatusText(l.fit.status);
  if (!std::isfinite(l.rounded.b)) return "the fit's b as printed is not a finite number";
  if (!Finite(l.figures) || !Finite(l.rounded_figures)) {
    return "the fit's differences from the points are not finite numbers";
  }
  return "";
}

// The standard error of e over e. (e has no unit; the errors of b and d
// exceed them routinely where the curve is well determined, b and d
// trading off along its valley, and are no sign of a fit run off.)
double ErrorOfE(const lsq::Fit& f) { return f.se.e / std::fabs(f.coef.e); }

std::string UndeterminedText(const lsq::Fit& f) {
  char b[160];
  std::snprintf(b, sizeof b, "the standard error of e, %.4g, exceeds e, %.4g", f.se.e, f.coef.e);
  return b;
}

// Whether the residuals r_j = i_j - f_j of the points i at the fitted
// values f are more likely, by more than kScatterLikelihoodRatio, as normal
// scatter proportional to f than as normal scatter of constant size (each
// with its scale at its maximum).
bool ScatterGrows(std::span<const float> i, std::span<const double> f) {
  const size_t n = f.size();
  if (n < static_cast<size_t>(kScatterMinPoints)) return false;
  double sum_abs = 0, sum_rel = 0, sum_log = 0;
  for (size_t j = 0; j < n; ++j) {
    if (!(f[j] > 0)) return false;
    const double r = i[j] - f[j];
    sum_abs += r * r;
    sum_rel += (r / f[j]) * (r / f[j]);
    sum_log += std::log(f[j]);
  }
  if (!(sum_abs > 0 && sum_rel > 0)) return false;
  const double constant = -0.5 * static_cast<double>(n) * std::log(sum_abs / static_cast<double>(n));
  const double proportional = -0.5 * static_cast<double>(n) * std::log(sum_rel / static_cast<double>(n)) - sum_log;
  return proportional - constant > std::log(kScatterLikelihoodRatio);
}

// What may not be trusted in the fitted least-squares side l of the points
// i, `fitted` the curve of l.fit at each point.
void Judge(LeastSquaresSide& l, std::span<const float> i, std::span<const double> fitted) {
  const lsq::Fit& f = l.fit;
  l.poor = l.figures.max_abs_pct > kPoorMaxPct || l.figures.rms_pct > kPoorRmsPct;
  l.undetermined = !f.converged || ErrorOfE(f) > 1;
  if (l.undetermined) {
    for (lsq::BandPoint& b : l.fit.band) b.lo = b.hi = kNaN;
  }
  bool band = false;
  for (const lsq::BandPoint& b : l.fit.band) band = band || std::isfinite(b.lo);
  l.band_conditional = f.d_at_edge && band;
  // The residuals of the fit of I, whichever fit was made: the question is
  // how the points scatter about the curve.
  l.scatter_grows = ScatterGrows(i, fitted);
}

// The curve of c at each point, into curve[j].
void CurveAt(const lsq::Coefficients& c, std::span<const float> t, double* curve) {
  for (size_t j = 0; j < t.size(); ++j) curve[j] = lsq::Intensity(c, t[j]);
}

// The curve of a fit at each point: at a whole minute of its band, the
// band's value there (the same function of the same numbers), else made.
void CurveOfFit(const lsq::Fit& fit, std::span<const float> t, double* curve) {
  for (size_t j = 0; j < t.size(); ++j) {
    const float x = t[j];
    const bool minute = x >= lsq::kBandFirstMinute && x < lsq::kBandFirstMinute + static_cast<double>(fit.band.size()) &&
                        x == std::floor(x);
    curve[j] = minute ? fit.band[static_cast<size_t>(x) - lsq::kBandFirstMinute].fit : lsq::Intensity(fit.coef, x);
  }
}

// The figures of the curve at the points i (curve[j] at point j), summed
// in `order` (OneOrder's).
Figures MeasureInOrder(const double* curve, std::span<const float> i, std::span<const size_t> order) {
  const size_t n = order.size();
  if (n == 0) return NoFigures(0);
  Figures f;
  f.diff_pct.resize(n);
  double sum_pct2 = 0, sum_diff2 = 0;
  bool not_a_number = false;
  bool first = true;
  for (size_t j : order) {
    const double measured = i[j];
    const double diff = curve[j] - measured;
    const double size = std::fabs(diff) * 100.0 / std::fabs(measured);
    const double pct = diff < 0 ? -size : size;
    f.diff_pct[j] = diff * 100.0 / std::fabs(measured);
    if (std::isnan(size)) not_a_number = true;
    if (first || size > f.max_abs_pct) f.max_abs_pct = size, f.signed_max_pct = pct;
    if (first || f.diff_pct[j] < f.worst_under_pct) f.worst_under_pct = f.diff_pct[j];
    first = false;
    sum_pct2 += f.diff_pct[j] * f.diff_pct[j];
    sum_diff2 += diff * diff;
  }
  if (not_a_number) f.max_abs_pct = f.signed_max_pct = f.worst_under_pct = kNaN;
  f.rms_pct = std::sqrt(sum_pct2 / static_cast<double>(n));
  f.rms_in_per_hr = std::sqrt(sum_diff2 / static_cast<double>(n));
  return f;
}

}  // namespace

Figures Measure(const lsq::Coefficients& c, std::span<const float> t, std::span<const float> i) {
  const size_t n = std::min(t.size(), i.size());
  Work<double, kPointsOnStack> curve(n);
  CurveAt(c, t.first(n), curve.data());
  Work<size_t, kPointsOnStack> order(n);
  OneOrder(t.first(n), i.first(n), order.span());
  return MeasureInOrder(curve.data(), i, order.span());
}

lsq::Coefficients RoundAsReport(const lsq::Coefficients& c) {
  return {std::round(c.e * 1000) / 1000, std::round(c.b * 10) / 10, std::round(c.d * 10) / 10};
}

bool ProgramDAtEnd(double d) {
  const double printed = std::round(d * kStepsPerMinute) / kStepsPerMinute;
  return printed == kProgramDFirst || printed == kProgramDLast;
}

std::string ProgramSearchText() {
  static const std::string text = Fixed(kProgramDFirst, 1) + " to " + Fixed(kProgramDLast, 1);
  return text;
}

Analysis Analyse(const Input& in) {
  const std::span<const float> t = in.t, i = in.i;
  const size_t n = std::min(t.size(), i.size());
  // The least-squares fit made in its place: no default of it is made (a
  // band) only to be dropped.
  Analysis a{.least_squares = {.fit = in.least_squares ? lsq::FitCurve(t.first(n), i.first(n), in.options)
                                                       : lsq::Fit{}}};

  for (size_t k = 1; k < n; ++k) {
    if (t[k] < t[k - 1]) {
      a.order = Order::kOutOfOrder;
      break;
    }
    if (!(t[k] > t[k - 1])) a.order = Order::kRepeated;
  }
  a.first_duration = n == 0 ? kNaN : INFINITY;
  for (size_t k = 0; k < n; ++k) a.first_duration = std::fmin(a.first_duration, t[k]);
  for (size_t k = 0; k < n; ++k) {
    const float x = t[k];
    if (x >= kTableFirstMinute && x <= kTableLastMinute) continue;
    if (std::find(a.outside_table.begin(), a.outside_table.end(), x) == a.outside_table.end()) {
      a.outside_table.push_back(x);
    }
  }

  Work<size_t, kPointsOnStack> order_work(n);
  const std::span<size_t> order = order_work.span();
  OneOrder(t.first(n), i.first(n), order);
  // A curve at the points, and that of the least-squares fit as printed.
  Work<double, 2 * kPointsOnStack> curves(2 * n);
  double* const curve = curves.data();
  double* const rounded_curve = curve + n;
  ProgramSide& p = a.program;
  p.known = in.program_fitted;
  if (p.known) {
    p.coef = in.program;
    CurveAt(p.coef, t.first(n), curve);
    p.figures = MeasureInOrder(curve, i, order);
    p.d_at_end = ProgramDAtEnd(p.coef.d);
  } else {
    p.figures = NoFigures(n);
  }

  LeastSquaresSide& l = a.least_squares;
  l.wanted = in.least_squares;
  if (l.wanted) {
    if (l.fit.status == lsq::Status::kOk) {
      l.ok = true;
      CurveOfFit(l.fit, t.first(n), curve);
      l.figures = MeasureInOrder(curve, i, order);
      l.rounded = RoundAsReport(l.fit.coef);
      CurveAt(l.rounded, t.first(n), rounded_curve);
      l.rounded_figures = MeasureInOrder(rounded_curve, i, order);
      l.why_not = NotFinite(l);
      if (!l.why_not.empty()) {
        // Refused like a fit that overflowed: no coefficient or figure of it
        // is passed on.
        l.ok = false;
        l.fit.status = lsq::Status::kNotFinite;
      } else {
        Judge(l, i.first(n), {curve, n});
      }
    } else if (l.fit.status == lsq::Status::kNotFinite) {
      l.why_not = NotFinite(l);
    } else {
      l.why_not = lsq::StatusText(l.fit.status);
    }
  }
  if (!l.ok) l.figures = l.rounded_figures = NoFigures(n);
  a.program_worse = p.known && l.ok && p.figures.max_abs_pct > kWorseFactor * l.rounded_figures.max_abs_pct;

  // The notes, each side's in the order it is told (room made once for
  // as many as most analyses tell).
  a.notes.reserve(4);
  if (p.d_at_end) {
    a.notes.push_back({Side::kProgram, Join({"d ", Fixed(p.coef.d, 1), " is at an end of the program's search of d (",
                                             ProgramSearchText(), ")"})});
  }
  if (a.order == Order::kOutOfOrder) {
    a.notes.push_back({Side::kProgram,
                       "points not in duration order: the program's fit pairs each point with the next, so it "
                       "depends on their order"});
  }
  if (l.ok) {
    if (l.fit.d_at_edge) {
      const bool low = l.fit.coef.d <= l.fit.d_lo;
      a.notes.push_back({Side::kLeastSquares, "d is at the " + std::string(low ? "lower" : "upper") +
                                                  " end of its search, " + Shortest(low ? l.fit.d_lo : l.fit.d_max) +
                                                  (low ? "" : " (--d-max widens it)")});
    }
    if (l.undetermined) {
      a.notes.push_back({Side::kLeastSquares, (l.fit.converged ? UndeterminedText(l.fit)
                                                                 : std::string("the iterations stopped at their limit")) +
                                                  ": the coefficients are not determined by these points, and no "
                                                  "band is given"});
    }
    if (l.band_conditional) {
      a.notes.push_back({Side::kLeastSquares, "the band holds d at " + Shortest(l.fit.coef.d) +
                                                  ", the end of its search: it leaves out the uncertainty of d "
                                                  "and is conditional on it"});
    }
    if (l.poor) {
      a.notes.push_back({Side::kLeastSquares,
                         "no single curve of this form fits these durations well (largest difference " +
                             Percent(l.figures.max_abs_pct) + ", RMS " + Percent(l.figures.rms_pct) +
                             "): fit the shorter and the longer durations apart"});
    }
    if (l.scatter_grows) {
      a.notes.push_back({Side::kLeastSquares,
                         "the scatter of the points grows with their intensity: the band allows for it, and "
                         "the fit of ln I (--in-log) weighs such scatter evenly"});
    }
  }
  if (a.program_worse) {
    a.notes.push_back({Side::kProgram, Join({"the program's largest difference, ", Percent(p.figures.max_abs_pct),
                                             ", is more than ", kWorseFactorWord, " that of least squares as printed, ",
                                             Percent(l.rounded_figures.max_abs_pct)})});
  }
  if (!a.outside_table.empty()) {
    std::string shown;
    for (float x : a.outside_table) shown += (shown.empty() ? "" : ", ") + Shortest(x);
    a.notes.push_back({Side::kPoints, "durations outside the report's table of " + std::to_string(kTableFirstMinute) +
                                          " to " + std::to_string(kTableLastMinute) + " minutes: " + shown});
  }
  return a;
}

}  // namespace oska::analysis
