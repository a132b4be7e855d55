// The least-squares search as it stood before the fit took fewer passes:
// the grid of 33 values of d, Brent's method in the bracket of every local
// minimum, the Levenberg-Marquardt polish of ln I, then Levenberg-Marquardt
// in b (not ln b) with its damping started afresh. Kept whole, with its own
// copies of the normal equations and the damped solve, so that the tests
// can hold the production fit to the optimum this search found.
#include "lsq/reference_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace oska::lsq::reference {
namespace {

// The sum of squares of the residuals r, J'J and J'r at a point.
struct RefNormal {
  double sse, A[3][3], g[3];
  void Clear() { *this = RefNormal{}; }
  void Add(double r, const std::array<double, 3>& j) {
    sse += r * r;
    for (int a = 0; a < 3; ++a) {
      g[a] += j[a] * r;
      for (int b = 0; b < 3; ++b) A[a][b] += j[a] * j[b];
    }
  }
};

struct RefBounds {
  double lo, hi;  // of the third parameter
};


// A diagonal entry below this fraction of the largest counts as this
// fraction of it in the damping, so that a parameter the residuals do not
// depend on (d when e = 0) is still damped.
constexpr double kDiagFloor = 1e-12;

// Gauss-Jordan elimination with partial pivoting of m (k x k) beside
// rhs (k x w); false when a pivot is 0 or not finite.
template <int W>
bool Eliminate(int k, double m[3][3], double rhs[3][W]) {
  for (int c = 0; c < k; ++c) {
    int piv = c;
    for (int r = c + 1; r < k; ++r) {
      if (std::fabs(m[r][c]) > std::fabs(m[piv][c])) piv = r;
    }
    if (!(std::isfinite(m[piv][c]) && m[piv][c] != 0)) return false;
    if (piv != c) {
      for (int j = 0; j < 3; ++j) std::swap(m[c][j], m[piv][j]);
      for (int j = 0; j < W; ++j) std::swap(rhs[c][j], rhs[piv][j]);
    }
    for (int r = 0; r < k; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int j = c; j < k; ++j) m[r][j] -= f * m[c][j];
      for (int j = 0; j < W; ++j) rhs[r][j] -= f * rhs[c][j];
    }
  }
  for (int r = 0; r < k; ++r) {
    for (int j = 0; j < W; ++j) rhs[r][j] /= m[r][r];
  }
  return true;
}


bool SolveDamped(const RefNormal& ne, int free, double lambda, double step[3]) {
  double largest = 0;
  for (int a = 0; a < free; ++a) largest = std::max(largest, ne.A[a][a]);
  double m[3][3] = {}, rhs[3][1] = {};
  for (int a = 0; a < free; ++a) {
    for (int b = 0; b < free; ++b) m[a][b] = ne.A[a][b];
    m[a][a] += lambda * std::max(ne.A[a][a], kDiagFloor * largest);
    rhs[a][0] = -ne.g[a];
  }
  if (!Eliminate<1>(free, m, rhs)) return false;
  for (int a = 0; a < 3; ++a) step[a] = a < free ? rhs[a][0] : 0;
  return true;
}


constexpr double kRefLambdaStart = 1e-3;
constexpr double kRefLambdaDown = 0.1;
constexpr double kRefLambdaUp = 10;
constexpr double kRefLambdaMin = 1e-12;
constexpr double kRefLambdaMax = 1e16;
// Converged when a step moves no parameter by more than kStepTolerance of
// its size (plus kStepFloor, for parameters near 0), or lowers the sum of
// squares by less than kSseTolerance of it.
constexpr double kRefStepTolerance = 1e-12;
constexpr double kRefStepFloor = 1e-9;
constexpr double kRefSseTolerance = 1e-15;
// The iteration limit; the fits converge in tens of iterations.
constexpr int kRefMaxIterations = 500;


template <class M>
bool ReferenceLevenberg(const M& model, double q[3], const RefBounds& bounds) {
  RefNormal ne, trial;
  if (!model.Normal(q, ne)) return false;
  double lambda = kRefLambdaStart;
  for (int it = 0; it < kRefMaxIterations; ++it) {
    if (ne.sse == 0) return true;
    const bool held =
        (q[2] <= bounds.lo && ne.g[2] > 0) || (q[2] >= bounds.hi && ne.g[2] < 0);
    const int free = held ? 2 : 3;
    bool lowered = false;
    while (!lowered && lambda <= kRefLambdaMax) {
      double step[3] = {0, 0, 0};
      if (SolveDamped(ne, free, lambda, step)) {
        double c[3] = {q[0] + step[0], q[1] + step[1],
                       std::clamp(q[2] + step[2], bounds.lo, bounds.hi)};
        if (model.Normal(c, trial) && trial.sse < ne.sse) {
          bool small = true;
          for (int k = 0; k < 3; ++k) {
            small = small && std::fabs(c[k] - q[k]) <= kRefStepTolerance * (std::fabs(q[k]) + kRefStepFloor);
          }
          const bool flat = ne.sse - trial.sse <= kRefSseTolerance * ne.sse;
          for (int k = 0; k < 3; ++k) q[k] = c[k];
          ne = trial;
          lambda = std::max(lambda * kRefLambdaDown, kRefLambdaMin);
          if (small || flat) return true;
          lowered = true;
          continue;
        }
      }
      lambda *= kRefLambdaUp;
    }
    if (!lowered) return true;
  }
  return false;
}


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
  bool Normal(const double q[3], RefNormal& ne) const {
    ne.Clear();
    for (size_t j = 0; j < p.t.size(); ++j) {
      const double td = p.t[j] + q[2];
      const double x = std::log(td);
      const double r = q[1] - q[0] * x - p.y[j];
      ne.Add(r, {-x, 1.0, -q[0] / td});
    }
    return std::isfinite(ne.sse);
  }
};

// Residuals b / (t + d)**e - I; parameters e, b, d.
struct IntensityModel {
  const Points& p;
  bool Normal(const double q[3], RefNormal& ne) const {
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
};

}  // namespace

Result FitCurve(std::span<const double> t, std::span<const double> i, Model model, double d_max) {
  Result r;
  const size_t n = t.size();
  bool zero = false;
  for (size_t j = 0; j < n; ++j) zero = zero || t[j] == 0;
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return t[a] != t[b] ? t[a] < t[b] : i[a] < i[b];
  });
  Points p;
  p.t.resize(n), p.i.resize(n), p.y.resize(n), p.x.resize(n);
  for (size_t j = 0; j < n; ++j) {
    p.t[j] = t[order[j]];
    p.i[j] = i[order[j]];
    p.y[j] = std::log(p.i[j]);
  }
  const double d_lo = zero ? kDFloorAtZeroDuration : 0.0;
  const double d0 = SearchD(p, d_lo, d_max);
  const Line line = FitLine(p, d0);
  double q[3] = {line.e, line.lnb, d0};
  const RefBounds bounds{d_lo, d_max};
  const LogModel log_model{p};
  r.converged = ReferenceLevenberg(log_model, q, bounds);
  if (model == Model::kLogIntensity) {
    r.coef = {q[0], std::exp(q[1]), q[2]};
  } else {
    q[1] = std::exp(q[1]);
    const IntensityModel im{p};
    r.converged = ReferenceLevenberg(im, q, bounds);
    r.coef = {q[0], q[1], q[2]};
  }
  return r;
}

}  // namespace oska::lsq::reference
