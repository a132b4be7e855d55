#include "analysis/analysis.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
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

std::string Percent(double x) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f %%", x);
  return b;
}

// A float's place in IEEE total order, as a signed integer (a NaN has its
// place too).
int32_t OrderKey(float v) {
  const int32_t bits = std::bit_cast<int32_t>(v);
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}

// The indices of the points by duration, then intensity.
std::vector<size_t> OneOrder(std::span<const float> t, std::span<const float> i) {
  std::vector<size_t> order(t.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::pair(OrderKey(t[a]), OrderKey(i[a])) < std::pair(OrderKey(t[b]), OrderKey(i[b]));
  });
  return order;
}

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
    return std::string("the fit's ") + which + " is not a finite number (" + Shortest(which[0] == 'e' ? c.e : which[0] == 'b' ? c.b : c.d) +
           "): no curve of this form meets these points";
  }
  if (l.fit.status != lsq::Status::kOk) return lsq::StatusText(l.fit.status);
  if (!std::isfinite(l.rounded.b)) return "the fit's b as printed is not a finite number";
  if (!Finite(l.figures) || !Finite(l.rounded_figures)) {
    return "the fit's differences from the points are not finite numbers: no curve of this form meets these points";
  }
  return "";
}

}  // namespace

Figures Measure(const lsq::Coefficients& c, std::span<const float> t, std::span<const float> i) {
  const size_t n = std::min(t.size(), i.size());
  if (n == 0) return NoFigures(0);
  Figures f;
  f.diff_pct.resize(n);
  double sum_pct2 = 0, sum_diff2 = 0;
  bool not_a_number = false;
  bool first = true;
  for (size_t j : OneOrder(t.first(n), i.first(n))) {
    const double measured = i[j];
    const double diff = lsq::Intensity(c, t[j]) - measured;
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

lsq::Coefficients RoundAsReport(const lsq::Coefficients& c) {
  return {std::round(c.e * 1000) / 1000, std::round(c.b * 10) / 10, std::round(c.d * 10) / 10};
}

bool ProgramDAtEnd(double d) {
  const double printed = std::round(d * kStepsPerMinute) / kStepsPerMinute;
  return printed == kProgramDFirst || printed == kProgramDLast;
}

std::string ProgramSearchText() {
  char b[64];
  std::snprintf(b, sizeof b, "%.1f to %.1f", kProgramDFirst, kProgramDLast);
  return b;
}

Analysis Analyse(const Input& in) {
  Analysis a;
  const std::span<const float> t = in.t, i = in.i;
  const size_t n = std::min(t.size(), i.size());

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

  ProgramSide& p = a.program;
  p.known = in.program_fitted;
  p.figures = NoFigures(n);
  if (p.known) {
    p.coef = in.program;
    p.figures = Measure(p.coef, t, i);
    p.d_at_end = ProgramDAtEnd(p.coef.d);
  }

  LeastSquaresSide& l = a.least_squares;
  l.wanted = in.least_squares;
  l.figures = l.rounded_figures = NoFigures(n);
  if (l.wanted) {
    const std::vector<double> td(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<double> id(i.begin(), i.begin() + static_cast<std::ptrdiff_t>(n));
    l.fit = lsq::FitCurve(td, id, in.options);
    if (l.fit.status == lsq::Status::kOk) {
      l.ok = true;
      l.figures = Measure(l.fit.coef, t, i);
      l.rounded = RoundAsReport(l.fit.coef);
      l.rounded_figures = Measure(l.rounded, t, i);
      l.why_not = NotFinite(l);
      if (!l.why_not.empty()) {
        // Refused like a fit that overflowed: no coefficient or figure of it
        // is passed on.
        l.ok = false;
        l.fit.status = lsq::Status::kNotFinite;
        l.figures = l.rounded_figures = NoFigures(n);
      }
    } else if (l.fit.status == lsq::Status::kNotFinite) {
      l.why_not = NotFinite(l);
    } else {
      l.why_not = lsq::StatusText(l.fit.status);
    }
  }
  a.program_worse = p.known && l.ok && p.figures.max_abs_pct > kWorseFactor * l.rounded_figures.max_abs_pct;

  // The notes, each side's in the order it is told.
  if (p.d_at_end) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f", p.coef.d);
    a.notes.push_back({Side::kProgram, std::string("d ") + shown + " is at an end of the program's search of d (" +
                                           ProgramSearchText() + ")"});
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
    if (!l.fit.converged) a.notes.push_back({Side::kLeastSquares, "the iterations stopped at their limit"});
  }
  if (a.program_worse) {
    a.notes.push_back({Side::kProgram, "the program's largest difference, " + Percent(p.figures.max_abs_pct) +
                                           ", is more than " + kWorseFactorWord +
                                           " that of least squares as printed, " +
                                           Percent(l.rounded_figures.max_abs_pct)});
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
