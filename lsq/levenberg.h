// Levenberg-Marquardt for three parameters, the third (d) held between
// bounds, on models that give their normal equations at a point.
#ifndef OSKA_LSQ_LEVENBERG_H_
#define OSKA_LSQ_LEVENBERG_H_

#include <algorithm>
#include <array>
#include <cmath>

namespace oska::lsq {

// The sum of squares of the residuals r, J'J and J'r at a point.
struct NormalEquations {
  double sse, A[3][3], g[3];
  void Clear() { *this = NormalEquations{}; }
  void Add(double r, const std::array<double, 3>& j) {
    sse += r * r;
    for (int a = 0; a < 3; ++a) {
      g[a] += j[a] * r;
      for (int b = 0; b < 3; ++b) A[a][b] += j[a] * j[b];
    }
  }
};

// The same sums gathered in locals, which a model's loop over the points
// keeps in registers (J'J by its upper triangle), then stored whole.
struct NormalSums {
  double sse = 0, a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0, g0 = 0, g1 = 0, g2 = 0;
  void Add(double r, double j0, double j1, double j2) {
    sse += r * r;
    g0 += j0 * r, g1 += j1 * r, g2 += j2 * r;
    a00 += j0 * j0, a01 += j0 * j1, a02 += j0 * j2;
    a11 += j1 * j1, a12 += j1 * j2, a22 += j2 * j2;
  }
  void Store(NormalEquations& ne) const {
    ne.sse = sse;
    ne.A[0][0] = a00, ne.A[0][1] = ne.A[1][0] = a01, ne.A[0][2] = ne.A[2][0] = a02;
    ne.A[1][1] = a11, ne.A[1][2] = ne.A[2][1] = a12, ne.A[2][2] = a22;
    ne.g[0] = g0, ne.g[1] = g1, ne.g[2] = g2;
  }
};

struct Bounds {
  double lo, hi;  // of the third parameter
};

// Solves (A + lambda diag(A)) step = -g over the first `free` parameters
// (the others get a step of 0); false when the matrix is singular.
bool SolveDamped(const NormalEquations& ne, int free, double lambda, double step[3]);

// The inverse of the first `free` rows and columns of A; false when they are
// singular.
bool Invert(const NormalEquations& ne, int free, double inv[3][3]);

// The damping: lambda starts at kLambdaStart and follows the gain ratio,
// the decrease of the sum of squares a step gives over the decrease its
// linear model predicts. A step that gains as predicted shrinks lambda (to
// a third at most, towards Gauss-Newton); a step that lowers nothing grows
// it, by a factor that doubles while steps keep failing. When lambda passes
// kLambdaMax no step lowers the sum: the point is the minimum as far as
// the arithmetic can tell.
inline constexpr double kLambdaStart = 1e-6;
inline constexpr double kLambdaMin = 1e-12;
inline constexpr double kLambdaMax = 1e16;
// Converged when a step moves no parameter by more than kStepTolerance of
// its size (plus kStepFloor, for parameters near 0), whether it lowers the
// sum of squares or not, or when it lowers the sum by less than
// kSseTolerance of it.
inline constexpr double kStepTolerance = 1e-12;
inline constexpr double kStepFloor = 1e-9;
inline constexpr double kSseTolerance = 1e-15;
// The iteration limit (a trial step is an iteration); the fits converge in
// well under twenty.
inline constexpr int kMaxIterations = 500;

// Minimises the model's sum of squares from q, in place; q[2] stays within
// the bounds (a step beyond one is cut at it, and while the gradient pushes
// q[2] against the bound it is held there). True when converged, false
// when the iteration limit ended the search (q is then the best point met).
// On return ne holds the normal equations at q. The model gives
// bool Normal(const double q[3], NormalEquations&), false where its sum has
// no value.
// A model may keep what it made of the points at the parameters it was
// last asked about: Took() then tells it that Levenberg took them (its
// answer, once Levenberg returns, is the last point taken).
template <class M>
void Took(const M& model) {
  if constexpr (requires { model.Took(); }) model.Took();
}

template <class M>
bool Levenberg(const M& model, double q[3], const Bounds& bounds, NormalEquations& ne) {
  NormalEquations trial;
  const bool valued = model.Normal(q, ne);
  Took(model);
  if (!valued) return false;
  double lambda = kLambdaStart, grow = 2;
  for (int it = 0; it < kMaxIterations; ++it) {
    if (ne.sse == 0) return true;
    const bool held =
        (q[2] <= bounds.lo && ne.g[2] > 0) || (q[2] >= bounds.hi && ne.g[2] < 0);
    const int free = held ? 2 : 3;
    double step[3] = {0, 0, 0};
    if (!SolveDamped(ne, free, lambda, step)) {
      lambda *= grow;
      grow *= 2;
      if (lambda > kLambdaMax) return true;
      continue;
    }
    double c[3] = {q[0] + step[0], q[1] + step[1], std::clamp(q[2] + step[2], bounds.lo, bounds.hi)};
    // The decrease the linear model predicts for the step taken (cut at a
    // bound or not): -(2 g'h + h'A h).
    double h[3], gh = 0, hah = 0;
    for (int k = 0; k < 3; ++k) h[k] = c[k] - q[k];
    for (int a = 0; a < 3; ++a) {
      gh += ne.g[a] * h[a];
      double row = 0;
      for (int b = 0; b < 3; ++b) row += ne.A[a][b] * h[b];
      hah += h[a] * row;
    }
    const double predicted = -(2 * gh + hah);
    bool small = true;
    for (int k = 0; k < 3; ++k) {
      small = small && std::fabs(h[k]) <= kStepTolerance * (std::fabs(q[k]) + kStepFloor);
    }
    // Nothing left to gain by more than the last bits of the sum, not by
    // this step nor by the undamped one: the step is the last, taken when
    // it lowers the sum at all (it refines the parameters, if not the sum).
    bool last = false;
    if (predicted <= kSseTolerance * ne.sse) {
      double gn[3];
      double gain = 0;
      if (SolveDamped(ne, free, 0, gn)) {
        for (int a = 0; a < free; ++a) gain -= ne.g[a] * gn[a];
      }
      last = gain <= kSseTolerance * ne.sse;
    }
    if (model.Normal(c, trial) && trial.sse < ne.sse) {
      const double actual = ne.sse - trial.sse;
      const bool flat = actual <= kSseTolerance * ne.sse;
      for (int k = 0; k < 3; ++k) q[k] = c[k];
      ne = trial;
      Took(model);
      if (flat || small || last) return true;
      const double rho = predicted > 0 ? actual / predicted : 1;
      const double f = 2 * rho - 1;
      lambda = std::max(lambda * std::max(1.0 / 3, 1 - f * f * f), kLambdaMin);
      grow = 2;
    } else {
      // A step too small to move any parameter that still lowers nothing:
      // the minimum as far as the arithmetic can tell.
      if (small || last) return true;
      lambda *= grow;
      grow *= 2;
      if (lambda > kLambdaMax) return true;
    }
  }
  return false;
}

}  // namespace oska::lsq

#endif  // OSKA_LSQ_LEVENBERG_H_
