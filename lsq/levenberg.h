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

struct Bounds {
  double lo, hi;  // of the third parameter
};

// Solves (A + lambda diag(A)) step = -g over the first `free` parameters
// (the others get a step of 0); false when the matrix is singular.
bool SolveDamped(const NormalEquations& ne, int free, double lambda, double step[3]);

// The inverse of the first `free` rows and columns of A; false when they are
// singular.
bool Invert(const NormalEquations& ne, int free, double inv[3][3]);

// The damping starts at kLambdaStart, shrinks by kLambdaDown after a step
// that lowers the sum of squares and grows by kLambdaUp after one that does
// not. When it passes kLambdaMax no step lowers the sum: the point is the
// minimum as far as the arithmetic can tell.
inline constexpr double kLambdaStart = 1e-3;
inline constexpr double kLambdaDown = 0.1;
inline constexpr double kLambdaUp = 10;
inline constexpr double kLambdaMin = 1e-12;
inline constexpr double kLambdaMax = 1e16;
// Converged when a step moves no parameter by more than kStepTolerance of
// its size (plus kStepFloor, for parameters near 0), or lowers the sum of
// squares by less than kSseTolerance of it.
inline constexpr double kStepTolerance = 1e-12;
inline constexpr double kStepFloor = 1e-9;
inline constexpr double kSseTolerance = 1e-15;
// The iteration limit; the fits converge in tens of iterations.
inline constexpr int kMaxIterations = 500;

// Minimises the model's sum of squares from q, in place; q[2] stays within
// the bounds (a step beyond one is cut at it, and while the gradient pushes
// q[2] against the bound it is held there). True when converged, false
// when the iteration limit ended the search (q is then the best point met).
// The model gives bool Normal(const double q[3], NormalEquations&), false
// where its sum has no value.
template <class M>
bool Levenberg(const M& model, double q[3], const Bounds& bounds) {
  NormalEquations ne, trial;
  if (!model.Normal(q, ne)) return false;
  double lambda = kLambdaStart;
  for (int it = 0; it < kMaxIterations; ++it) {
    if (ne.sse == 0) return true;
    const bool held =
        (q[2] <= bounds.lo && ne.g[2] > 0) || (q[2] >= bounds.hi && ne.g[2] < 0);
    const int free = held ? 2 : 3;
    bool lowered = false;
    while (!lowered && lambda <= kLambdaMax) {
      double step[3] = {0, 0, 0};
      if (SolveDamped(ne, free, lambda, step)) {
        double c[3] = {q[0] + step[0], q[1] + step[1],
                       std::clamp(q[2] + step[2], bounds.lo, bounds.hi)};
        if (model.Normal(c, trial) && trial.sse < ne.sse) {
          bool small = true;
          for (int k = 0; k < 3; ++k) {
            small = small && std::fabs(c[k] - q[k]) <= kStepTolerance * (std::fabs(q[k]) + kStepFloor);
          }
          const bool flat = ne.sse - trial.sse <= kSseTolerance * ne.sse;
          for (int k = 0; k < 3; ++k) q[k] = c[k];
          ne = trial;
          lambda = std::max(lambda * kLambdaDown, kLambdaMin);
          if (small || flat) return true;
          lowered = true;
          continue;
        }
      }
      lambda *= kLambdaUp;
    }
    if (!lowered) return true;
  }
  return false;
}

}  // namespace oska::lsq

#endif  // OSKA_LSQ_LEVENBERG_H_
