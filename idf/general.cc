#include "idf/general.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oska::idf {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Solves the n x n system a x = b (n <= 4) by Gaussian elimination with
// partial pivoting; false when singular.
bool Solve(int n, double a[4][4], double b[4], double x[4]) {
  // The elimination runs on an augmented copy, so a and b are left as they were.
  double m[4][5];
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) m[r][c] = a[r][c];
    m[r][n] = b[r];
  }
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r) p = std::fabs(m[r][c]) > std::fabs(m[p][c]) ? r : p;
    // Written as a negated test so that a NaN pivot is refused along with a zero one; x is not
    // written then.
    if (!(std::fabs(m[p][c]) > 0)) return false;
    for (int k = 0; k <= n; ++k) std::swap(m[c][k], m[p][k]);
    // Rows above the pivot are cleared as well as those below, so the end needs one division a row
    // and no back substitution.
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int k = c; k <= n; ++k) m[r][k] -= f * m[c][k];
    }
  }
  for (int r = 0; r < n; ++r) x[r] = m[r][n] / m[r][r];
  return true;
}

struct Points {
  std::span<const double> t, T, i;
};

// The plane of ln I in (1, ln T, -ln(t + d)) at d: ln k, m, e and its sum of
// squares of ln I.
bool Plane(const Points& p, double d, double q[3], double& sse) {
  double a[4][4] = {}, b[4] = {};
  const size_t n = p.t.size();
  for (size_t j = 0; j < n; ++j) {
    // The minus sign makes the third coefficient e itself. T, i and t + d must be positive here;
    // FitGeneral checks that before the first call.
    const double x[3] = {1, std::log(p.T[j]), -std::log(p.t[j] + d)};
    const double y = std::log(p.i[j]);
    for (int r = 0; r < 3; ++r) {
      b[r] += x[r] * y;
      for (int c = 0; c < 3; ++c) a[r][c] += x[r] * x[c];
    }
  }
  double s[4];
  if (!Solve(3, a, b, s)) return false;
  sse = 0;
  for (size_t j = 0; j < n; ++j) {
    const double r = s[0] + s[1] * std::log(p.T[j]) - s[2] * std::log(p.t[j] + d) - std::log(p.i[j]);
    sse += r * r;
  }
  std::copy(s, s + 3, q);
  return std::isfinite(sse);
}

// The sum of squares of I at c, and J'J and J'r over the first `free`
// coefficients (k, m, e, d).
bool Normal(const Points& p, const double c[4], double& sse, double a[4][4], double g[4]) {
  // All four rows and columns are filled whatever the caller means to use; FitGeneral takes the
  // leading 3 x 3 part when d is held.
  sse = 0;
  for (int r = 0; r < 4; ++r) {
    g[r] = 0;
    for (int s = 0; s < 4; ++s) a[r][s] = 0;
  }
  for (size_t j = 0; j < p.t.size(); ++j) {
    const double td = p.t[j] + c[3];
    if (!(td > 0)) return false;
    const double f = c[0] * std::pow(p.T[j], c[1]) / std::pow(td, c[2]);
    const double r = f - p.i[j];
    // The derivatives of f by k, m, e and d, each written as a multiple of f. The first divides by
    // k, so k must not be zero.
    const double jac[4] = {f / c[0], f * std::log(p.T[j]), -f * std::log(td), -c[2] * f / td};
    sse += r * r;
    for (int u = 0; u < 4; ++u) {
      g[u] += jac[u] * r;
      for (int v = 0; v < 4; ++v) a[u][v] += jac[u] * jac[v];
    }
  }
  return std::isfinite(sse);
}

}  // namespace

double GeneralIntensity(const GeneralCoefficients& c, double t, double T) {
  return c.k * std::pow(T, c.m) / std::pow(t + c.d, c.e);
}

GeneralFit FitGeneral(std::span<const double> t, std::span<const double> T, std::span<const double> i,
                      double d_max) {
  GeneralFit out;
  const size_t n = t.size();
  // Four coefficients need a fifth point to leave a degree of freedom. The negated test of d_max
  // refuses NaN too.
  if (n < 5 || T.size() != n || i.size() != n || !(d_max > 0)) return out;
  for (size_t j = 0; j < n; ++j) {
    if (!(t[j] > 0) || !(T[j] > 0) || !(i[j] > 0) || !std::isfinite(t[j]) || !std::isfinite(T[j]) ||
        !std::isfinite(i[j])) {
      return out;
    }
  }
  // With a single duration ln(t + d) is constant and cannot be told from ln k; with a single
  // return period the same holds for ln T.
  if (std::all_of(t.begin(), t.end(), [&](double x) { return x == t[0]; }) ||
      std::all_of(T.begin(), T.end(), [&](double x) { return x == T[0]; })) {
    return out;
  }
  const Points p{t, T, i};
  // The grid of d, each local minimum refined by golden section.
  constexpr int kGrid = 200;
  std::vector<double> grid(kGrid + 1);
  for (int g = 0; g <= kGrid; ++g) {
    double q[3];
    // A d whose plane fails counts as infinitely bad, so it loses to a neighbour that could be
    // solved.
    grid[static_cast<size_t>(g)] = Plane(p, d_max * g / kGrid, q, grid[static_cast<size_t>(g)])
                                       ? grid[static_cast<size_t>(g)]
                                       : std::numeric_limits<double>::infinity();
  }
  double best_d = 0, best_s = std::numeric_limits<double>::infinity();
  for (int g = 0; g <= kGrid; ++g) {
    const double s = grid[static_cast<size_t>(g)];
    // An end of the grid has no outer neighbour to beat, so a minimum at d = 0 or d_max is still
    // refined.
    const bool left = g == 0 || s <= grid[static_cast<size_t>(g - 1)];
    const bool right = g == kGrid || s <= grid[static_cast<size_t>(g + 1)];
    if (!left || !right) continue;
    // The bracket reaches one grid step to either side: with d_max = 100 and g = 25, d is 12.5 and
    // the bracket 12 to 13.
    double lo = d_max * std::max(0, g - 1) / kGrid, hi = d_max * std::min(kGrid, g + 1) / kGrid;
    const double phi = (std::sqrt(5.0) - 1) / 2;
    for (int it = 0; it < 80 && hi - lo > 1e-12 * (1 + hi); ++it) {
      // When the sum at a is no greater than at b, the minimum is sought in lo..b, otherwise in
      // a..hi. A bracket 1 wide falls below 1e-12 in 58 passes.
      const double a = hi - phi * (hi - lo), b = lo + phi * (hi - lo);
      double qa[3], qb[3], sa, sb;
      if (!Plane(p, a, qa, sa)) sa = std::numeric_limits<double>::infinity();
      if (!Plane(p, b, qb, sb)) sb = std::numeric_limits<double>::infinity();
      (sa <= sb ? hi : lo) = sa <= sb ? b : a;
    }
    const double d = (lo + hi) / 2;
    double q[3], sd;
    if (Plane(p, d, q, sd) && sd < best_s) best_s = sd, best_d = d;
  }
  double q3[3], s3;
  if (!Plane(p, best_d, q3, s3)) return out;
  double c[4] = {std::exp(q3[0]), q3[1], q3[2], best_d};

  // Levenberg-Marquardt on I.
  double sse, a[4][4], g[4];
  if (!Normal(p, c, sse, a, g)) return out;
  double lambda = 1e-3;
  bool converged = false;
  for (int it = 0; it < 500 && !converged; ++it) {
    if (sse == 0) {
      converged = true;
      break;
    }
    // g[3] is half the slope of the sum in d. Where descent would carry d past its bound, d is
    // left out of this step; the test is repeated each pass, so d can be freed again.
    const bool held = (c[3] <= 0 && g[3] > 0) || (c[3] >= d_max && g[3] < 0);
    const int free = held ? 3 : 4;
    bool lowered = false;
    while (!lowered && lambda <= 1e16) {
      double m[4][4], rhs[4], step[4] = {0, 0, 0, 0};
      for (int u = 0; u < free; ++u) {
        rhs[u] = -g[u];
        // Damping scales the diagonal instead of adding a constant, so it does not depend on the
        // units of the coefficients.
        for (int v = 0; v < free; ++v) m[u][v] = a[u][v] + (u == v ? lambda * a[u][u] : 0.0);
      }
      if (Solve(free, m, rhs, step)) {
        // The clamp puts d exactly on a bound, which the comparisons for held and d_at_edge rely
        // on. A held d keeps its zero step.
        double trial[4] = {c[0] + step[0], c[1] + step[1], c[2] + step[2],
                           std::clamp(c[3] + step[3], 0.0, d_max)};
        double ts, ta[4][4], tg[4];
        if (trial[0] > 0 && Normal(p, trial, ts, ta, tg) && ts < sse) {
          bool small = true;
          // The 1e-9 keeps the tolerance above zero for a coefficient that is itself 0, as d may
          // be.
          for (int k = 0; k < 4; ++k) small = small && std::fabs(trial[k] - c[k]) <= 1e-12 * (std::fabs(c[k]) + 1e-9);
          const bool flat = sse - ts <= 1e-15 * sse;
          std::copy(trial, trial + 4, c);
          sse = ts;
          std::copy(&ta[0][0], &ta[0][0] + 16, &a[0][0]);
          std::copy(tg, tg + 4, g);
          lambda = std::max(lambda * 0.1, 1e-12);
          lowered = true;
          converged = small || flat;
          // Skips the increase of lambda below; the inner loop then ends because lowered is set.
          continue;
        }
      }
      lambda *= 10;
    }
    if (!lowered) converged = true;  // no step lowers the sum: the minimum as far as the arithmetic tells
  }
  out.ok = true;
  // False only when 500 passes each still lowered the sum; ok is true even then.
  out.converged = converged;
  out.coef = {c[0], c[1], c[2], c[3]};
  out.sse = sse;
  out.d_at_edge = c[3] <= 0 || c[3] >= d_max;
  const int est = out.d_at_edge ? 3 : 4;
  out.dof = static_cast<int>(n) - est;
  // Entries that are not estimated keep this NaN, as se.d does when d ends at a bound.
  out.se = {kNaN, kNaN, kNaN, kNaN};
  if (out.dof > 0) {
    double inv[4][4];
    bool ok = true;
    for (int col = 0; col < est && ok; ++col) {
      double m[4][4], rhs[4] = {0, 0, 0, 0}, x[4];
      for (int u = 0; u < est; ++u) {
        for (int v = 0; v < est; ++v) m[u][v] = a[u][v];
      }
      // Solving against a unit vector gives one column of the inverse of J'J.
      rhs[col] = 1;
      ok = Solve(est, m, rhs, x);
      for (int u = 0; u < est; ++u) inv[u][col] = x[u];
    }
    if (ok) {
      const double s2 = sse / out.dof;
      double* se[4] = {&out.se.k, &out.se.m, &out.se.e, &out.se.d};
      for (int u = 0; u < est; ++u) *se[u] = std::sqrt(s2 * inv[u][u]);
    }
  }
  double sum2 = 0;
  for (size_t j = 0; j < n; ++j) {
    const double diff = (GeneralIntensity(out.coef, t[j], T[j]) - i[j]) * 100 / i[j];
    out.diff_pct.push_back(diff);
    out.max_abs_pct = std::max(out.max_abs_pct, std::fabs(diff));
    sum2 += diff * diff;
  }
  out.rms_pct = std::sqrt(sum2 / static_cast<double>(n));
  return out;
}

}  // namespace oska::idf
