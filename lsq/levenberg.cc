#include "lsq/levenberg.h"

#include <cmath>

namespace oska::lsq {
namespace {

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

}  // namespace

bool SolveDamped(const NormalEquations& ne, int free, double lambda, double step[3]) {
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

bool Invert(const NormalEquations& ne, int free, double inv[3][3]) {
  double m[3][3] = {}, id[3][3] = {};
  for (int a = 0; a < free; ++a) {
    for (int b = 0; b < free; ++b) m[a][b] = ne.A[a][b];
    id[a][a] = 1;
  }
  if (!Eliminate<3>(free, m, id)) return false;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) inv[a][b] = id[a][b];
  }
  return true;
}

}  // namespace oska::lsq
