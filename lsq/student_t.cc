// Student's t from the regularised incomplete beta function, which a
// continued fraction gives (evaluated by the modified Lentz method).
#include "lsq/student_t.h"

#include <array>
#include <cmath>
#include <limits>

#include "lsq/band_level.h"

namespace oska::lsq {
namespace {

// The continued fraction stops when a term changes it by less than this
// (a few units in the last place of a double), or after kMaxTerms terms,
// far more than the arguments of a t distribution need.
constexpr double kFractionTolerance = 1e-15;
constexpr int kMaxTerms = 300;
// Lentz's stand-in for a zero denominator.
constexpr double kTiny = 1e-300;

double BetaFraction(double a, double b, double x) {
  const double qab = a + b, qap = a + 1, qam = a - 1;
  double c = 1, d = 1 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1 / d;
  double h = d;
  for (int m = 1; m <= kMaxTerms; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kFractionTolerance) break;
  }
  return h;
}

// The regularised incomplete beta function I_x(a, b), 0 <= x <= 1.
double IncompleteBeta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const double front =
      std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
               b * std::log1p(-x));
  if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
  return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

// Degrees of freedom whose band factor is kept in the table, made once
// (under the guard of a function's static) by the incomplete beta function.
// Beyond them the Cornish-Fisher expansion of t in powers of 1/dof, from
// the normal distribution's quantile, is exact to about 1e-12: it needs no
// lgamma, whose sign in a global variable would make concurrent fits race.
constexpr int kTableDof = 256;
// The normal distribution's 95 % point, (1 + kBandLevel) / 2.
constexpr double kNormal95 = 1.6448536269514722;
static_assert((1 + kBandLevel) / 2 == 0.95);

double CornishFisher(double z, double v) {
  const double z2 = z * z, z3 = z2 * z, z5 = z3 * z2, z7 = z5 * z2, z9 = z7 * z2;
  const double g1 = (z3 + z) / 4;
  const double g2 = (5 * z5 + 16 * z3 + 3 * z) / 96;
  const double g3 = (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / 384;
  const double g4 = (79 * z9 + 776 * z7 + 1482 * z5 - 1920 * z3 - 945 * z) / 92160;
  return z + g1 / v + g2 / (v * v) + g3 / (v * v * v) + g4 / (v * v * v * v);
}

}  // namespace

double StudentTCdf(double t, double dof) {
  const double v = dof;
  const double tail = 0.5 * IncompleteBeta(v / 2, 0.5, v / (v + t * t));
  return t >= 0 ? 1 - tail : tail;
}

double StudentTQuantile(double p, double dof) {
  double lo = 0, hi = 1;
  while (StudentTCdf(hi, dof) < p && hi < std::numeric_limits<double>::max() / 4) hi *= 2;
  // Halve the bracket until its ends are neighbouring doubles.
  for (;;) {
    const double mid = lo + (hi - lo) / 2;
    if (mid <= lo || mid >= hi) break;
    (StudentTCdf(mid, dof) < p ? lo : hi) = mid;
  }
  return hi;
}

double BandQuantile(int dof) {
  static const std::array<double, kTableDof + 1> table = [] {
    std::array<double, kTableDof + 1> q{};
    q[0] = std::numeric_limits<double>::quiet_NaN();
    for (int v = 1; v <= kTableDof; ++v) q[v] = StudentTQuantile((1 + kBandLevel) / 2, v);
    return q;
  }();
  if (dof <= 0) return std::numeric_limits<double>::quiet_NaN();
  if (dof <= kTableDof) return table[dof];
  return CornishFisher(kNormal95, dof);
}

double BandQuantileAt(double dof) {
  // Eighths of a degree of freedom from 1 to kFineDof, where the quantile
  // changes fastest.
  constexpr int kSteps = 8, kFineDof = 32, kFine = (kFineDof - 1) * kSteps;
  static const std::array<double, kFine + 1> fine = [] {
    std::array<double, kFine + 1> q{};
    for (int k = 0; k <= kFine; ++k) q[k] = StudentTQuantile((1 + kBandLevel) / 2, 1 + k / double(kSteps));
    return q;
  }();
  if (!(dof >= 1)) return std::numeric_limits<double>::quiet_NaN();
  if (dof >= kTableDof) return CornishFisher(kNormal95, dof);
  if (dof >= kFineDof) {
    const int v = static_cast<int>(dof);
    const double f = dof - v;
    return f == 0 ? BandQuantile(v) : (1 - f) * BandQuantile(v) + f * BandQuantile(v + 1);
  }
  const double x = (dof - 1) * kSteps;
  const int k = static_cast<int>(x);
  const double f = x - k;
  return f == 0 ? fine[k] : (1 - f) * fine[k] + f * fine[k + 1];
}

}  // namespace oska::lsq
