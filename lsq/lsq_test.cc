#include "lsq/lsq.h"

#include "lsq/reference_fit.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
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
