// The least-squares fits of the rainfall equation.
//
// Both fits work on the points sorted by duration (then intensity), so that
// every sum runs in one order whatever the order of the input: shuffled
// points give the same result to the last bit.
//
// The fit of ln I. For a fixed d the points (ln(t + d), ln I) are fitted
// by a straight line of slope -e and intercept ln b; its sum of squares
// S(d) is the profile that the search of d minimises. S may have more than
// one local minimum, so the search samples it on a grid of d even in
// ln(1 + d) (fine where S changes fastest, at small d) and refines every
// local minimum of the grid, the ends included, inside the bracket of its
// two neighbours by Brent's method; the least result wins. A minimum of the
// grid that is not the least one therefore cannot trap the search. The
// answer is polished by Levenberg-Marquardt on the same residuals, which
// gives e, ln b and d together to full precision.
//
// The fit of I starts from that answer, close to its own, so that no start
// has to be given.
#include "lsq/lsq.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "lsq/levenberg.h"
#include "lsq/student_t.h"

namespace oska::lsq {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The grid of the search of d: this many intervals from d_lo to d_max,
// even in ln(1 + d). Fine enough that a minimum of S narrower than a grid
// interval does not arise from points of a rainfall curve, coarse enough to
// cost little beside the rest of the fit.
constexpr int kGridIntervals = 32;

// Brent's method stops when the bracket is this small relative to d (near
// the square root of the double's epsilon, the best that a minimum of a
// smooth function allows), plus kBrentAbsTolerance at d = 0. The polish
// that follows takes d to full precision.
constexpr double kBrentRelTolerance = 1.5e-8;
constexpr double kBrentAbsTolerance = 1e-10;
constexpr int kBrentMaxSteps = 100;
constexpr double kGolden = 0.3819660112501051;  // (3 - sqrt(5)) / 2

struct Points {
  std::vector<double> t, i, y;  // sorted by t, then i; y = ln i
  mutable std::vector<double> x;  // scratch: ln(t + d)
};

// The straight line of ln I on ln(t + d): e, ln b and its sum of squares;
// sse is infinite when the line has no value.
struct Line {
  double e, lnb, sse;
};

Line FitLine(const Points& p, double d) {
  const size_t n = p.t.size();
  double xm = 0, ym = 0;
  for (size_t j = 0; j < n; ++j) {
    p.x[j] = std::log(p.t[j] + d);
    xm += p.x[j];
    ym += p.y[j];
  }
  xm /= n;
  ym /= n;
  double sxx = 0, sxy = 0;
  for (size_t j = 0; j < n; ++j) {
    sxx += (p.x[j] - xm) * (p.x[j] - xm);
    sxy += (p.x[j] - xm) * (p.y[j] - ym);
  }
  const double slope = sxy / sxx;
  double sse = 0;
  for (size_t j = 0; j < n; ++j) {
    const double r = (p.y[j] - ym) - slope * (p.x[j] - xm);
    sse += r * r;
  }
  if (!std::isfinite(sse)) sse = std::numeric_limits<double>::infinity();
  return {-slope, ym - slope * xm, sse};
}

// Brent's minimisation of S over [a, b]; returns the best d it evaluated.
double BrentMin(const Points& p, double a, double b) {
  double x = a + kGolden * (b - a), w = x, v = x;
  double fx = FitLine(p, x).sse, fw = fx, fv = fx;
  double step = 0, prev = 0;
  for (int k = 0; k < kBrentMaxSteps; ++k) {
    const double m = (a + b) / 2;
    const double tol = kBrentRelTolerance * std::fabs(x) + kBrentAbsTolerance;
    if (std::fabs(x - m) <= 2 * tol - (b - a) / 2) break;
    bool golden = true;
    if (std::fabs(prev) > tol) {
      double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double s = (x - v) * q - (x - w) * r;
      q = 2 * (q - r);
      if (q > 0) s = -s;
      q = std::fabs(q);
      const double before = prev;
      prev = step;
      if (std::fabs(s) < std::fabs(q * before / 2) && s > q * (a - x) && s < q * (b - x)) {
        step = s / q;
        const double u = x + step;
        if (u - a < 2 * tol || b - u < 2 * tol) step = x < m ? tol : -tol;
        golden = false;
      }
    }
    if (golden) {
      prev = (x < m ? b : a) - x;
      step = kGolden * prev;
    }
    const double u = x + (std::fabs(step) >= tol ? step : (step > 0 ? tol : -tol));
    const double fu = FitLine(p, u).sse;
    if (fu <= fx) {
      (u < x ? b : a) = x;
      v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
    } else {
      (u < x ? a : b) = u;
      if (fu <= fw || w == x) {
        v = w, fv = fw, w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  return x;
}

// The d of the least S over [d_lo, d_max]: the grid, then every local
// minimum of it refined.
double SearchD(const Points& p, double d_lo, double d_max) {
  double grid[kGridIntervals + 1], s[kGridIntervals + 1];
  const double u0 = std::log1p(d_lo), u1 = std::log1p(d_max);
  for (int k = 0; k <= kGridIntervals; ++k) {
    grid[k] = k == 0 ? d_lo
              : k == kGridIntervals ? d_max
                                    : std::expm1(u0 + (u1 - u0) * k / kGridIntervals);
    s[k] = FitLine(p, grid[k]).sse;
  }
  double best = grid[0], best_s = s[0];
  for (int k = 0; k <= kGridIntervals; ++k) {
    if (s[k] < best_s) best = grid[k], best_s = s[k];
  }
  for (int k = 0; k <= kGridIntervals; ++k) {
    const bool left = k == 0 || s[k] <= s[k - 1];
    const bool right = k == kGridIntervals || s[k] <= s[k + 1];
    if (!left || !right || !std::isfinite(s[k])) continue;
    const double d = BrentMin(p, grid[std::max(k - 1, 0)], grid[std::min(k + 1, kGridIntervals)]);
    const double sd = FitLine(p, d).sse;
    if (sd < best_s) best = d, best_s = sd;
  }
  return best;
}

// Residuals ln b - e ln(t + d) - ln I; parameters e, ln b, d.
struct LogModel {
  const Points& p;
  bool Normal(const double q[3], NormalEquations& ne) const {
    ne.Clear();
    for (size_t j = 0; j < p.t.size(); ++j) {
      const double td = p.t[j] + q[2];
      const double x = std::log(td);
      const double r = q[1] - q[0] * x - p.y[j];
      ne.Add(r, {-x, 1.0, -q[0] / td});
    }
    return std::isfinite(ne.sse);
  }
  // The band's gradient: of ln I at t.
  std::array<double, 3> Gradient(const double q[3], double t) const {
    return {-std::log(t + q[2]), 1.0, -q[0] / (t + q[2])};
  }
};

// Residuals b / (t + d)**e - I; parameters e, b, d.
struct IntensityModel {
  const Points& p;
  bool Normal(const double q[3], NormalEquations& ne) const {
    ne.Clear();
    for (size_t j = 0; j < p.t.size(); ++j) {
      const double td = p.t[j] + q[2];
      const double l = std::log(td);
      const double g = std::exp(-q[0] * l);  // (t + d)**-e
      const double f = q[1] * g;
      ne.Add(f - p.i[j], {-f * l, g, -q[0] * f / td});
    }
    return std::isfinite(ne.sse);
  }
  std::array<double, 3> Gradient(const double q[3], double t) const {
    const double td = t + q[2];
    const double g = std::pow(td, -q[0]);
    const double f = q[1] * g;
    return {-f * std::log(td), g, -q[0] * f / td};
  }
};

template <class M>
void Finish(const M& model, const double q[3], const Points& p, Fit& fit) {
  NormalEquations ne;
  model.Normal(q, ne);
  const int free = fit.d_at_edge ? 2 : 3;
  const int n = static_cast<int>(p.t.size());
  fit.sse = ne.sse;
  fit.dof = n - free;
  double cov[3][3];
  const bool inverted = fit.dof > 0 && Invert(ne, free, cov);
  const double s2 = fit.dof > 0 ? ne.sse / fit.dof : kNaN;
  double se[3] = {kNaN, kNaN, kNaN};
  if (inverted) {
    for (int k = 0; k < free; ++k) se[k] = std::sqrt(s2 * cov[k][k]);
  }
  fit.se = {se[0], se[1], se[2]};
  const bool log = fit.model == Model::kLogIntensity;
  if (log) fit.se.b = fit.coef.b * se[1];
  const double factor = inverted ? BandQuantile(fit.dof) : kNaN;
  for (int m = 0; m < kBandMinutes; ++m) {
    const double t = kBandFirstMinute + m;
    BandPoint& bp = fit.band[m];
    bp.minute = kBandFirstMinute + m;
    bp.fit = Intensity(fit.coef, t);
    bp.lo = bp.hi = kNaN;
    if (!inverted) continue;
    const std::array<double, 3> g = model.Gradient(q, t);
    double var = 0;
    for (int a = 0; a < free; ++a) {
      for (int b = 0; b < free; ++b) var += g[a] * cov[a][b] * g[b];
    }
    const double half = factor * std::sqrt(s2 * var);
    if (log) {
      const double lnf = std::log(bp.fit);
      bp.lo = std::exp(lnf - half);
      bp.hi = std::exp(lnf + half);
    } else {
      bp.lo = bp.fit - half;
      bp.hi = bp.fit + half;
    }
  }
}

}  // namespace

double Intensity(const Coefficients& c, double t) { return c.b / std::pow(t + c.d, c.e); }

const char* StatusText(Status s) {
  switch (s) {
    case Status::kOk: return "fitted";
    case Status::kBadDuration: return "a duration is negative or not a number";
    case Status::kBadIntensity: return "an intensity is not above 0 or not a number";
    case Status::kTooFewDurations: return "fewer than three different durations";
    case Status::kBadDMax: return "the largest d is not above the smallest";
    case Status::kSizeMismatch: return "durations and intensities differ in number";
  }
  return "?";
}

Fit FitCurve(std::span<const double> t, std::span<const double> i, const Options& options) {
  Fit fit;
  fit.model = options.model;
  if (t.size() != i.size()) {
    fit.status = Status::kSizeMismatch;
    return fit;
  }
  const size_t n = t.size();
  bool zero = false;
  for (size_t j = 0; j < n; ++j) {
    if (!(std::isfinite(t[j]) && t[j] >= 0)) {
      fit.status = Status::kBadDuration;
      return fit;
    }
    if (!(std::isfinite(i[j]) && i[j] > 0)) {
      fit.status = Status::kBadIntensity;
      return fit;
    }
    zero = zero || t[j] == 0;
  }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return t[a] != t[b] ? t[a] < t[b] : i[a] < i[b];
  });
  Points p;
  p.t.resize(n), p.i.resize(n), p.y.resize(n), p.x.resize(n);
  int distinct = 0;
  for (size_t j = 0; j < n; ++j) {
    p.t[j] = t[order[j]];
    p.i[j] = i[order[j]];
    p.y[j] = std::log(p.i[j]);
    if (j == 0 || p.t[j] != p.t[j - 1]) ++distinct;
  }
  if (distinct < 3) {
    fit.status = Status::kTooFewDurations;
    return fit;
  }
  fit.d_lo = zero ? kDFloorAtZeroDuration : 0.0;
  fit.d_max = options.d_max;
  if (!(std::isfinite(fit.d_max) && fit.d_max > fit.d_lo)) {
    fit.status = Status::kBadDMax;
    return fit;
  }

  const double d0 = SearchD(p, fit.d_lo, fit.d_max);
  const Line line = FitLine(p, d0);
  double q[3] = {line.e, line.lnb, d0};
  const Bounds bounds{fit.d_lo, fit.d_max};
  const LogModel log_model{p};
  bool converged = Levenberg(log_model, q, bounds);
  if (options.model == Model::kLogIntensity) {
    fit.coef = {q[0], std::exp(q[1]), q[2]};
    fit.d_at_edge = q[2] <= fit.d_lo || q[2] >= fit.d_max;
    Finish(log_model, q, p, fit);
  } else {
    q[1] = std::exp(q[1]);
    const IntensityModel model{p};
    converged = Levenberg(model, q, bounds);
    fit.coef = {q[0], q[1], q[2]};
    fit.d_at_edge = q[2] <= fit.d_lo || q[2] >= fit.d_max;
    Finish(model, q, p, fit);
  }
  fit.converged = converged;
  return fit;
}

}  // namespace oska::lsq
