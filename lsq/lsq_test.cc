#include "lsq/lsq.h"

#include "lsq/reference_fit.h"
#include "lsq/student_t.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace oska::lsq {
namespace {

struct Data {
  std::vector<double> t, i;
};

Data Exact(const Coefficients& c, std::vector<double> t) {
  Data d{t, {}};
  for (double x : t) d.i.push_back(c.b / std::pow(x + c.d, c.e));
  return d;
}

const std::vector<double> kStandard = {5, 10, 15, 30, 60};
const std::vector<double> kNine = {5, 10, 15, 20, 30, 40, 45, 50, 60};

Fit FitOf(const Data& d, Model m, double d_max = kDefaultDMax) {
  Options o;
  o.model = m;
  o.d_max = d_max;
  return FitCurve(d.t, d.i, o);
}

// Points with multiplicative scatter of `rel` around c.
Data Noisy(const Coefficients& c, const std::vector<double>& t, double rel, std::mt19937_64& rng) {
  std::normal_distribution<double> z(0, 1);
  Data d = Exact(c, t);
  for (double& x : d.i) x *= std::exp(rel * z(rng));
  return d;
}

double Rel(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

// Points on a curve give the curve back, by either fit.
TEST(Lsq, NoiseFreePointsGiveTheirCoefficients) {
  const Coefficients curves[] = {{0.8, 40, 8},     {0.7, 60, 8},  {0.563, 21.4, 3.8},
                                 {1.1, 300, 50},   {0.5, 5, 0.5}, {0.95, 120, 25},
                                 {0.75, 45, 0.05}, {0.6, 30, 15}};
  for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
    for (const Coefficients& c : curves) {
      for (const auto& t : {kStandard, kNine}) {
        const Fit f = FitOf(Exact(c, t), m);
        ASSERT_EQ(f.status, Status::kOk);
        EXPECT_TRUE(f.converged);
        EXPECT_FALSE(f.d_at_edge) << c.d;
        EXPECT_LT(Rel(f.coef.e, c.e), 1e-6) << c.e << " " << c.b << " " << c.d;
        EXPECT_LT(Rel(f.coef.b, c.b), 1e-6) << c.e << " " << c.b << " " << c.d;
        EXPECT_LT(Rel(f.coef.d, c.d), 1e-6) << c.e << " " << c.b << " " << c.d;
        const Data d = Exact(c, t);
        for (size_t j = 0; j < d.t.size(); ++j) {
          EXPECT_LT(Rel(Intensity(f.coef, d.t[j]), d.i[j]), 1e-8) << d.t[j];
        }
      }
    }
  }
}

// d = 0 is the lower edge of the search: the curve comes back there too.
TEST(Lsq, NoiseFreePointsAtDZero) {
  for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
    const Fit f = FitOf(Exact({0.65, 12, 0}, kNine), m);
    ASSERT_EQ(f.status, Status::kOk);
    EXPECT_LT(Rel(f.coef.e, 0.65), 1e-6);
    EXPECT_LT(Rel(f.coef.b, 12), 1e-6);
    EXPECT_LT(std::fabs(f.coef.d), 1e-6);
  }
}

// A curve whose d lies outside [0, d_max] ends at the nearer edge, with d
// not estimated, e and b still with their errors and a band.
TEST(Lsq, DBeyondTheSearchEndsAtAnEdge) {
  std::mt19937_64 rng(7);
  struct Case {
    Coefficients c;
    double d_max, edge;
  } cases[] = {{{0.7, 30, -3}, kDefaultDMax, 0.0}, {{0.8, 40, 8}, 5.0, 5.0}};
  for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
    for (const Case& k : cases) {
      const Fit f = FitOf(Noisy(k.c, kNine, 0.01, rng), m, k.d_max);
      ASSERT_EQ(f.status, Status::kOk);
      EXPECT_TRUE(f.d_at_edge);
      EXPECT_EQ(f.coef.d, k.edge);
      EXPECT_TRUE(std::isnan(f.se.d));
      EXPECT_TRUE(std::isfinite(f.se.e) && std::isfinite(f.se.b));
      EXPECT_EQ(f.dof, static_cast<int>(kNine.size()) - 2);
      for (const BandPoint& b : f.band) EXPECT_TRUE(b.lo < b.fit && b.fit < b.hi) << b.minute;
    }
  }
}

// The points' order changes nothing but the order of the differences.
TEST(Lsq, ShuffledPointsGiveTheSameFit) {
  std::mt19937_64 rng(11);
  for (int set = 0; set < 20; ++set) {
    Data d = Noisy({0.7, 60, 8}, kNine, 0.03, rng);
    std::vector<size_t> perm(d.t.size());
    for (size_t j = 0; j < perm.size(); ++j) perm[j] = j;
    std::shuffle(perm.begin(), perm.end(), rng);
    Data s;
    for (size_t j : perm) s.t.push_back(d.t[j]), s.i.push_back(d.i[j]);
    for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
      const Fit a = FitOf(d, m), b = FitOf(s, m);
      EXPECT_EQ(a.coef.e, b.coef.e);
      EXPECT_EQ(a.coef.b, b.coef.b);
      EXPECT_EQ(a.coef.d, b.coef.d);
      EXPECT_EQ(a.se.e, b.se.e);
      EXPECT_EQ(a.band[19].lo, b.band[19].lo);
    }
  }
}

// Intensities in mm/hr: b scales by 25.4, e and d stay. (To 1e-6: along the
// valley where e and d trade off, the sum of squares places its minimum to
// about the square root of a double's precision.)
TEST(Lsq, MillimetresScaleBOnly) {
  std::mt19937_64 rng(3);
  for (int set = 0; set < 10; ++set) {
    Data d = Noisy({0.75, 50, 10}, kNine, 0.02, rng);
    Data mm = d;
    for (double& x : mm.i) x *= 25.4;
    for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
      const Fit a = FitOf(d, m), b = FitOf(mm, m);
      EXPECT_LT(Rel(b.coef.b, 25.4 * a.coef.b), 1e-6);
      EXPECT_LT(Rel(b.coef.e, a.coef.e), 1e-6);
      EXPECT_LT(Rel(b.coef.d, a.coef.d), 1e-6);
      EXPECT_LT(Rel(b.se.b, 25.4 * a.se.b), 1e-6);
    }
  }
}

// The sum of squares of ln I for a fixed d, the line fitted in closed form.
double LogSse(const Data& data, double d) {
  const size_t n = data.t.size();
  double sx = 0, sy = 0;
  for (size_t j = 0; j < n; ++j) sx += std::log(data.t[j] + d), sy += std::log(data.i[j]);
  const double xm = sx / n, ym = sy / n;
  double sxx = 0, sxy = 0;
  for (size_t j = 0; j < n; ++j) {
    const double x = std::log(data.t[j] + d) - xm, y = std::log(data.i[j]) - ym;
    sxx += x * x, sxy += x * y;
  }
  double sse = 0;
  for (size_t j = 0; j < n; ++j) {
    const double r = (std::log(data.i[j]) - ym) - sxy / sxx * (std::log(data.t[j] + d) - xm);
    sse += r * r;
  }
  return sse;
}

// On random data, however scattered, no d of a fine grid over the whole
// range does better than the search.
TEST(Lsq, LogSearchBeatsAFineGrid) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  for (int set = 0; set < 40; ++set) {
    const Coefficients c{0.4 + 0.8 * u(rng), 5 + 200 * u(rng), 40 * u(rng)};
    std::vector<double> t;
    for (double x : kNine) t.push_back(u(rng) < 0.3 ? x + 1 : x);
    const Data d = Noisy(c, t, 0.02 + 0.3 * u(rng), rng);
    const Fit f = FitOf(d, Model::kLogIntensity);
    ASSERT_EQ(f.status, Status::kOk);
    double brute = LogSse(d, 0), brute_d = 0;
    for (int k = 1; k <= 100000; ++k) {
      const double s = LogSse(d, k * 0.001);
      if (s < brute) brute = s, brute_d = k * 0.001;
    }
    EXPECT_LE(f.sse, brute * (1 + 1e-12)) << set << " search d " << f.coef.d << " grid d " << brute_d;
    EXPECT_NEAR(f.sse, LogSse(d, f.coef.d), 1e-12 * f.sse + 1e-300);
  }
}

// At the answer of the fit of I, the gradient of its sum of squares is zero
// (against the size of each term), the same sum formed here.
TEST(Lsq, FitOfIntensityHasZeroGradient) {
  std::mt19937_64 rng(9);
  for (int set = 0; set < 40; ++set) {
    const Data d = Noisy({0.7, 60, 8}, kNine, 0.05, rng);
    const Fit f = FitOf(d, Model::kIntensity);
    ASSERT_EQ(f.status, Status::kOk);
    if (f.d_at_edge) continue;
    const auto [e, b, dd] = f.coef;
    double ge = 0, gb = 0, gd = 0, scale_e = 0, scale_b = 0, scale_d = 0;
    for (size_t j = 0; j < d.t.size(); ++j) {
      const double td = d.t[j] + dd, g = std::pow(td, -e), fit = b * g, r = fit - d.i[j];
      const double je = -fit * std::log(td), jb = g, jd = -e * fit / td;
      ge += r * je, gb += r * jb, gd += r * jd;
      scale_e += std::fabs(r * je), scale_b += std::fabs(r * jb), scale_d += std::fabs(r * jd);
    }
    EXPECT_LT(std::fabs(ge), 1e-7 * scale_e) << set;
    EXPECT_LT(std::fabs(gb), 1e-7 * scale_b) << set;
    EXPECT_LT(std::fabs(gd), 1e-7 * scale_d) << set;
  }
}

// Over simulated data sets from a known curve, each fit with the scatter it
// assumes (equal in I for the fit of I, equal in ln I for the fit of ln I),
// the 90 % band holds the true curve at 20 minutes in 85 to 95 % of them.
TEST(Lsq, BandHoldsTheTrueCurveNinetyPercentOfTheTime) {
  const Coefficients truth{0.7, 60, 8};
  const double at = 20, true_i = truth.b / std::pow(at + truth.d, truth.e);
  for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
    std::mt19937_64 rng(2024);
    std::normal_distribution<double> z(0, 1);
    int held = 0;
    const int sets = 1000;
    for (int set = 0; set < sets; ++set) {
      Data d = Exact(truth, kNine);
      for (double& x : d.i) x = m == Model::kIntensity ? x + 0.08 * z(rng) : x * std::exp(0.02 * z(rng));
      const Fit f = FitOf(d, m);
      ASSERT_EQ(f.status, Status::kOk);
      const BandPoint& bp = f.band[static_cast<int>(at) - kBandFirstMinute];
      ASSERT_EQ(bp.minute, 20);
      if (bp.lo <= true_i && true_i <= bp.hi) ++held;
    }
    EXPECT_GE(held, 850) << static_cast<int>(m);
    EXPECT_LE(held, 950) << static_cast<int>(m);
  }
}

// The sum of squares of coefficients c on the points, in I or in ln I, in
// extended precision, so that two fits' sums are compared by one formula.
long double SumOfSquares(const Coefficients& c, const Data& d, Model m) {
  long double s = 0;
  for (size_t j = 0; j < d.t.size(); ++j) {
    const long double f = static_cast<long double>(c.b) / std::pow(static_cast<long double>(d.t[j]) + c.d,
                                                                    static_cast<long double>(c.e));
    const long double r = m == Model::kIntensity ? f - d.i[j] : std::log(f) - std::log(static_cast<long double>(d.i[j]));
    s += r * r;
  }
  return s;
}

// Seeded sets of points as tables of rainfall give them: 5, 7, 9 or 20
// durations (now and then a minute off the usual ones), a curve with e from
// 0.4 to 1.2, b from 5 to 305 and d mostly from 0 to 40 (one in ten below
// 0, so that the fit ends at the edge), and scatter from 0.3 % to 20 %.
struct SetMaker {
  std::mt19937_64 rng;
  std::uniform_real_distribution<double> u{0, 1};
  Data Make(int k) {
    static const std::vector<double> layouts[] = {
        kStandard, {5, 10, 15, 20, 30, 45, 60}, kNine,
        {2, 3, 4, 5, 6, 8, 10, 12, 15, 18, 20, 25, 30, 35, 40, 45, 50, 55, 58, 60}};
    static const double scatter[] = {0.003, 0.01, 0.03, 0.08, 0.2};
    std::vector<double> t = layouts[k % 4];
    const Coefficients c{0.4 + 0.8 * u(rng), 5 + 300 * u(rng),
                         u(rng) < 0.1 ? -2 * u(rng) : 40 * u(rng) * u(rng)};
    if (u(rng) < 0.2) {
      for (double& x : t) x += u(rng) < 0.3 ? 1 : 0;
    }
    return Noisy(c, t, scatter[(k / 4) % 5], rng);
  }
};

// The fit takes few passes over the points; on every set it reaches an
// optimum at least as good as the search it replaced (a grid of 33 values
// of d, Brent's method in every bracket, the polish of ln I, then the fit of
// I in b), to 1e-9 of the sum of squares, and it converges: where the old
// search ran out of iterations in the valley of e and d, the new one ends
// lower.
TEST(Lsq, ReachesTheOptimumOfTheSearchItReplaced) {
  SetMaker maker{std::mt19937_64(20270103)};
  int lower = 0;
  for (int k = 0; k < 10000; ++k) {
    const Data d = maker.Make(k);
    for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
      const Fit f = FitOf(d, m);
      ASSERT_EQ(f.status, Status::kOk) << k;
      EXPECT_TRUE(f.converged) << k;
      const reference::Result r = reference::FitCurve(d.t, d.i, m);
      const long double now = SumOfSquares(f.coef, d, m), before = SumOfSquares(r.coef, d, m);
      EXPECT_LE(now, before * (1 + 1e-9L))
          << "set " << k << " model " << static_cast<int>(m) << ": e " << f.coef.e << " b " << f.coef.b
          << " d " << f.coef.d << ", before e " << r.coef.e << " b " << r.coef.b << " d " << r.coef.d;
      if (now < before * (1 - 1e-9L)) ++lower;
      // The sum the fit reports is the sum at its coefficients.
      EXPECT_NEAR(f.sse, static_cast<double>(now), 1e-9 * f.sse + 1e-300) << k;
    }
  }
  // The sets where the old search stopped short are in the table.
  EXPECT_GT(lower, 0);
}

// Scattered 5- and 7-point sets, the short tables the valley of e and d is
// longest in, all converge well inside the iteration limit.
TEST(Lsq, ShortScatteredSetsConverge) {
  std::mt19937_64 rng(28);
  std::uniform_real_distribution<double> u(0, 1);
  for (const auto& t : {kStandard, std::vector<double>{5, 10, 15, 20, 30, 45, 60}}) {
    for (int set = 0; set < 1000; ++set) {
      const Coefficients c{0.4 + 0.8 * u(rng), 5 + 300 * u(rng), 40 * u(rng) * u(rng)};
      const Data d = Noisy(c, t, 0.05 + 0.15 * u(rng), rng);
      for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
        const Fit f = FitOf(d, m);
        ASSERT_EQ(f.status, Status::kOk);
        EXPECT_TRUE(f.converged) << t.size() << " points, set " << set;
      }
    }
  }
}

// The band at one minute as its definition states it, in extended
// precision and by no shortcut: the Jacobian J at the fit's e, ln b and d,
// C = (J'J)**-1, the leverages h_j, the HC2 variance sum_j a_j**2 r_j**2 /
// (1 - h_j) of the curve's value, a_j = J_j C g, and Bell and McCaffrey's
// degrees of freedom tr(DM)**2 / tr(DMDM) with D = diag(a_j**2 / (1 - h_j))
// and M = I - J C J' formed whole. Its half width, or NaN where there is no
// band; kappa is the condition number (in the 1-norm) of J'J with its
// diagonal scaled to 1; cond the condition of the band's forms as sums of
// terms (the sum of the terms' sizes over the sum) when they are expanded
// in the orthonormal basis of J's columns, where |Q_j|**2 = h_j and |z|**2
// = g' C g bound every term: for the variance sum_j u_j h_j |z|**2 / var,
// for tr(DMDM) |z|**4 (sum_j |1 - 2 h_j| h_j**2 / w_j**2 + (sum_j h_j**2 /
// w_j)**2) / tr(DMDM), the larger of the two.
struct ExtendedBand {
  long double half, kappa, cond;
};

ExtendedBand BandInExtendedPrecision(const Fit& f, const Data& d, int minute) {
  using LD = long double;
  const LD nan = std::numeric_limits<LD>::quiet_NaN();
  const bool log = f.model == Model::kLogIntensity;
  const int k = f.d_at_edge ? 2 : 3;
  const size_t n = d.t.size();
  const LD e = f.coef.e, lnb = std::log(static_cast<LD>(f.coef.b)), dd = f.coef.d;
  // Row and residual of a point (or, with y = NaN, the gradient of the curve).
  const auto row = [&](LD t, LD y, LD out[3]) {
    const LD td = t + dd, l = std::log(td), fit = std::exp(lnb - e * l);
    if (log) {
      out[0] = -l, out[1] = 1, out[2] = -e / td;
      return lnb - e * l - y;
    }
    out[0] = -fit * l, out[1] = fit, out[2] = -e * fit / td;
    return fit - y;
  };
  std::vector<std::array<LD, 3>> jm(n);
  std::vector<LD> r(n);
  LD b[3][3] = {};
  for (size_t j = 0; j < n; ++j) {
    r[j] = row(d.t[j], log ? std::log(static_cast<LD>(d.i[j])) : static_cast<LD>(d.i[j]), jm[j].data());
    for (int x = 0; x < k; ++x) {
      for (int y = 0; y < k; ++y) b[x][y] += jm[j][x] * jm[j][y];
    }
  }
  // C by Gauss-Jordan with partial pivoting.
  LD m[3][6] = {};
  for (int x = 0; x < k; ++x) {
    for (int y = 0; y < k; ++y) m[x][y] = b[x][y];
    m[x][3 + x] = 1;
  }
  for (int c = 0; c < k; ++c) {
    int piv = c;
    for (int x = c + 1; x < k; ++x) {
      if (std::fabs(m[x][c]) > std::fabs(m[piv][c])) piv = x;
    }
    for (int y = 0; y < 6; ++y) std::swap(m[c][y], m[piv][y]);
    for (int x = 0; x < k; ++x) {
      if (x == c) continue;
      const LD q = m[x][c] / m[c][c];
      for (int y = 0; y < 6; ++y) m[x][y] -= q * m[c][y];
    }
  }
  LD cov[3][3] = {};
  for (int x = 0; x < k; ++x) {
    for (int y = 0; y < k; ++y) cov[x][y] = m[x][3 + y] / m[x][x];
  }
  LD norm = 0, inorm = 0;
  for (int y = 0; y < k; ++y) {
    LD col = 0, icol = 0;
    for (int x = 0; x < k; ++x) {
      col += std::fabs(b[x][y]) / std::sqrt(b[x][x] * b[y][y]);
      icol += std::fabs(cov[x][y]) * std::sqrt(b[x][x] * b[y][y]);
    }
    norm = std::max(norm, col), inorm = std::max(inorm, icol);
  }
  const LD kappa = norm * inorm;
  std::vector<LD> h(n, 0);
  std::vector<std::vector<LD>> mm(n, std::vector<LD>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      LD hij = 0;
      for (int x = 0; x < k; ++x) {
        for (int y = 0; y < k; ++y) hij += jm[i][x] * cov[x][y] * jm[j][y];
      }
      mm[i][j] = (i == j ? 1 : 0) - hij;
    }
    h[i] = 1 - mm[i][i];
    if (!(h[i] < 1)) return {nan, kappa, nan};
  }
  LD g[3];
  row(minute, nan, g);
  LD cg[3] = {};
  for (int x = 0; x < k; ++x) {
    for (int y = 0; y < k; ++y) cg[x] += cov[x][y] * g[y];
  }
  std::vector<LD> c(n);
  LD var = 0, tr = 0, tr2 = 0;
  for (size_t j = 0; j < n; ++j) {
    LD a = 0;
    for (int x = 0; x < k; ++x) a += jm[j][x] * cg[x];
    var += a * a * r[j] * r[j] / (1 - h[j]);
    c[j] = a * a / (1 - h[j]);
  }
  for (size_t i = 0; i < n; ++i) {
    tr += c[i] * mm[i][i];
    for (size_t j = 0; j < n; ++j) tr2 += c[i] * mm[i][j] * c[j] * mm[j][i];
  }
  const double dof = static_cast<double>(tr * tr / tr2);
  LD sum_uh = 0, sum_4 = 0, sum_k = 0;
  for (size_t j = 0; j < n; ++j) {
    const LD w = 1 - h[j];
    sum_uh += r[j] * r[j] / w * h[j];
    sum_4 += std::fabs(1 - 2 * h[j]) * h[j] * h[j] / (w * w);
    sum_k += h[j] * h[j] / w;
  }
  const LD cond = std::max(sum_uh * tr / var, tr * tr * (sum_4 + sum_k * sum_k) / tr2);
  return {static_cast<LD>(BandQuantileAt(std::max(dof, 1.0))) * std::sqrt(var), kappa, cond};
}

// The band the fit gives, its second and fourth moments over the points
// summed once a fit, against the band by its definition in extended
// precision (BandInExtendedPrecision), on 3,000 seeded sets (one in seven
// with a duration of 2 hours, so the band goes on to it), both fits, every
// minute: the band is there exactly where the definition gives one, and
// each end is within this bound of the definition's:
//   64 (kappa + cond) 2**-53 of the half width, plus a few units in the
//   last place of the end itself (of ln I and its exponential for the fit
//   of ln I, whose ends are exp(ln f -+ half)).
// Why: J'J in double is J'J to a unit in its last place entry by entry, so
// its scaled Cholesky factor, and every form through it, is off by up to
// about kappa units relative; each form is then a sum of products in that
// basis, whose rounding is at most its length (some 30 terms deep: the
// points, then the six products) times 2**-53 times the sum of its terms'
// sizes, that is cond times the form; the half width takes half the
// variance's error and the t factor's share of the degrees of freedom's
// (below 1 in relative terms). 64 covers those factors; measured on these
// sets, the worst end reaches 48 to 56 of the 64, at kappa up to 1e8 and
// cond up to 3e12, the least-conditioned sets' bands off by about 1.6e-7
// of their half width.
TEST(Lsq, BandEqualsItsDefinitionInExtendedPrecision) {
  SetMaker maker{std::mt19937_64(28)};
  const double eps = std::numeric_limits<double>::epsilon() / 2;
  int banded = 0;
  for (int k = 0; k < 3000; ++k) {
    Data d = maker.Make(k);
    // Now and then durations past the hour, so the band goes on to them.
    if (k % 7 == 3) d.t.push_back(120), d.i.push_back(d.i.back() * 0.6);
    for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
      const Fit f = FitOf(d, m);
      ASSERT_EQ(f.status, Status::kOk) << k;
      for (const BandPoint& bp : f.band) {
        const ExtendedBand want = BandInExtendedPrecision(f, d, bp.minute);
        const bool have = std::isfinite(bp.lo) && std::isfinite(bp.hi);
        ASSERT_EQ(have, std::isfinite(static_cast<double>(want.half))) << "set " << k << " minute " << bp.minute;
        if (!have) continue;
        ++banded;
        // The ends from the extended half width about the curve's value
        // (the one the fit gives, which is Intensity's); beside the half
        // width's own bound, a few units in the last place of the ends
        // themselves (of ln I and its exponential for the fit of ln I).
        using LD = long double;
        const LD tol = 64 * (want.kappa + want.cond) * static_cast<LD>(eps) * want.half;
        LD lo = static_cast<LD>(bp.fit) - want.half, hi = static_cast<LD>(bp.fit) + want.half;
        LD slack_lo = 2 * eps * std::fabs(lo), slack_hi = 2 * eps * std::fabs(hi), err_lo, err_hi;
        if (m == Model::kLogIntensity) {
          const LD lnf = std::log(static_cast<LD>(f.coef.b)) -
                         f.coef.e * std::log(static_cast<LD>(bp.minute) + f.coef.d);
          const LD round = 8 * eps * (1 + std::fabs(lnf) + std::fabs(static_cast<LD>(f.coef.e)) *
                                                              std::log(static_cast<LD>(bp.minute) + f.coef.d));
          lo = std::exp(lnf - want.half), hi = std::exp(lnf + want.half);
          err_lo = std::fabs(bp.lo - lo) / lo, err_hi = std::fabs(bp.hi - hi) / hi;
          slack_lo = slack_hi = round;
        } else {
          err_lo = std::fabs(bp.lo - lo), err_hi = std::fabs(bp.hi - hi);
        }
        EXPECT_LE(err_lo, tol + slack_lo) << "set " << k << " model " << static_cast<int>(m) << " minute " << bp.minute;
        EXPECT_LE(err_hi, tol + slack_hi) << "set " << k << " model " << static_cast<int>(m) << " minute " << bp.minute;
      }
    }
  }
  EXPECT_GT(banded, 0);
}

TEST(Lsq, RefusesWhatItCannotFit) {
  const double nan = std::nan("");
  struct Case {
    std::vector<double> t, i;
    double d_max;
    Status want;
  } cases[] = {
      {{5, 10, -15}, {3, 2, 1}, 100, Status::kBadDuration},
      {{5, 10, nan}, {3, 2, 1}, 100, Status::kBadDuration},
      {{5, 10, 15}, {3, 0, 1}, 100, Status::kBadIntensity},
      {{5, 10, 15}, {3, -2, 1}, 100, Status::kBadIntensity},
      {{5, 10, 15}, {3, HUGE_VAL, 1}, 100, Status::kBadIntensity},
      {{5, 10, 10, 5}, {3, 2, 2.1, 3.1}, 100, Status::kTooFewDurations},
      {{}, {}, 100, Status::kTooFewDurations},
      {{5, 10, 15}, {3, 2, 1}, 0, Status::kBadDMax},
      {{0, 10, 15}, {3, 2, 1}, kDFloorAtZeroDuration, Status::kBadDMax},
      {{5, 10, 15}, {3, 2, 1}, nan, Status::kBadDMax},
      {{5, 10, 15}, {3, 2}, 100, Status::kSizeMismatch},
  };
  for (const Case& c : cases) {
    Options o;
    o.d_max = c.d_max;
    EXPECT_EQ(FitCurve(c.t, c.i, o).status, c.want) << StatusText(c.want);
  }
}

// A duration of 0 keeps d above 0, where its intensity is finite.
TEST(Lsq, ZeroDurationKeepsDAboveZero) {
  const Data d = Exact({0.8, 40, 8}, {0, 5, 10, 15, 30, 60});
  for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
    const Fit f = FitOf(d, m);
    ASSERT_EQ(f.status, Status::kOk);
    EXPECT_EQ(f.d_lo, kDFloorAtZeroDuration);
    EXPECT_LT(Rel(f.coef.d, 8), 1e-6);
  }
}

// The band's middle is the curve, and the band holds it.
TEST(Lsq, TheBandsMiddleIsTheCurve) {
  std::mt19937_64 rng(1);
  const Data d = Noisy({0.7, 60, 8}, kNine, 0.03, rng);
  for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
    const Fit f = FitOf(d, m);
    for (const BandPoint& b : f.band) {
      EXPECT_EQ(b.fit, Intensity(f.coef, b.minute));
      EXPECT_TRUE(b.lo < b.fit && b.fit < b.hi);
    }
  }
}

}  // namespace
}  // namespace oska::lsq

namespace oska::lsq {
namespace {

// Without the band the fit is the same fit: every coefficient, error and
// figure bit for bit, the band alone left out.
TEST(Lsq, WithoutTheBandTheFitIsTheSame) {
  std::mt19937_64 rng(2);
  const Data d = Noisy({0.8, 70, 9}, kNine, 0.04, rng);
  for (Model m : {Model::kIntensity, Model::kLogIntensity}) {
    Options with, without;
    with.model = without.model = m;
    without.band = false;
    const Fit a = FitCurve(d.t, d.i, with), b = FitCurve(d.t, d.i, without);
    ASSERT_EQ(a.status, Status::kOk);
    EXPECT_FALSE(a.band.empty());
    EXPECT_TRUE(b.band.empty());
    for (auto [x, y] : {std::pair{a.coef.e, b.coef.e}, {a.coef.b, b.coef.b}, {a.coef.d, b.coef.d},
                        {a.se.e, b.se.e}, {a.se.b, b.se.b}, {a.se.d, b.se.d}, {a.sse, b.sse}}) {
      EXPECT_EQ(x, y);
    }
    EXPECT_EQ(a.dof, b.dof);
    EXPECT_EQ(a.converged, b.converged);
    EXPECT_EQ(a.d_at_edge, b.d_at_edge);
  }
}

}  // namespace
}  // namespace oska::lsq

namespace oska::lsq {
namespace {

// Every value of a fit, bit for bit (NaN the same as NaN).
void ExpectSameFit(const Fit& a, const Fit& b, const std::string& what) {
  const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  EXPECT_EQ(a.status, b.status) << what;
  for (auto [x, y] : {std::pair{a.coef.e, b.coef.e}, {a.coef.b, b.coef.b}, {a.coef.d, b.coef.d},
                      {a.se.e, b.se.e}, {a.se.b, b.se.b}, {a.se.d, b.se.d}, {a.sse, b.sse}}) {
    EXPECT_TRUE(same(x, y)) << what << ": " << x << " and " << y;
  }
  EXPECT_EQ(a.dof, b.dof) << what;
  EXPECT_EQ(a.converged, b.converged) << what;
  EXPECT_EQ(a.d_at_edge, b.d_at_edge) << what;
  ASSERT_EQ(a.band.size(), b.band.size()) << what;
  for (size_t m = 0; m < a.band.size(); ++m) {
    EXPECT_EQ(a.band[m].minute, b.band[m].minute) << what;
    EXPECT_TRUE(same(a.band[m].fit, b.band[m].fit) && same(a.band[m].lo, b.band[m].lo) &&
                same(a.band[m].hi, b.band[m].hi))
        << what << " at minute " << a.band[m].minute;
  }
}

// A fit is a function of its points and options alone: whatever was
// fitted before it on the same thread (the start's grid of the durations
// fitted last is kept), it is the fit a new thread makes of them, and the
// points as floats give the fit of the same doubles.
TEST(Lsq, AFitDependsOnItsPointsAlone) {
  std::mt19937_64 rng(5);
  std::vector<double> shifted = kNine, long_t;
  shifted.back() = 61;
  for (int k = 1; k <= 70; ++k) long_t.push_back(k);
  struct Case {
    std::string name;
    Data d;
    Model model;
    double d_max;
  };
  const std::vector<Case> cases = {
      {"nine", Noisy({0.8, 40, 8}, kNine, 0.03, rng), Model::kIntensity, kDefaultDMax},
      {"nine, other intensities", Noisy({0.6, 90, 20}, kNine, 0.05, rng), Model::kIntensity, kDefaultDMax},
      {"nine, d to 30", Noisy({0.8, 40, 8}, kNine, 0.03, rng), Model::kIntensity, 30},
      {"nine, of ln I", Noisy({0.7, 50, 4}, kNine, 0.03, rng), Model::kLogIntensity, kDefaultDMax},
      {"nine, the last at 61", Noisy({0.8, 40, 8}, shifted, 0.03, rng), Model::kIntensity, kDefaultDMax},
      {"a duration 0", Noisy({0.8, 40, 8}, {0, 10, 15, 20, 30, 40, 45, 50, 60}, 0.03, rng), Model::kIntensity,
       kDefaultDMax},
      {"seventy", Noisy({0.75, 45, 6}, long_t, 0.02, rng), Model::kIntensity, kDefaultDMax},
  };
  std::vector<Fit> alone;
  for (const Case& c : cases) {
    std::thread([&] { alone.push_back(FitOf(c.d, c.model, c.d_max)); }).join();
    ASSERT_EQ(alone.back().status, Status::kOk) << c.name;
  }
  for (int round = 0; round < 2; ++round) {
    for (size_t k = 0; k < cases.size(); ++k) {
      const size_t at = round == 0 ? k : cases.size() - 1 - k;
      const Case& c = cases[at];
      ExpectSameFit(FitOf(c.d, c.model, c.d_max), alone[at], c.name);
      const std::vector<float> t(c.d.t.begin(), c.d.t.end()), i(c.d.i.begin(), c.d.i.end());
      Options o;
      o.model = c.model;
      o.d_max = c.d_max;
      const std::vector<double> td(t.begin(), t.end()), id(i.begin(), i.end());
      ExpectSameFit(FitCurve(t, i, o), FitCurve(td, id, o), c.name + ", as floats");
    }
  }
}

}  // namespace
}  // namespace oska::lsq
