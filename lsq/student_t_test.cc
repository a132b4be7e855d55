#include "lsq/student_t.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "lsq/lsq.h"

namespace oska::lsq {
namespace {

// The 95 % points of the t distribution as statistical tables print them
// (three decimals), and the normal distribution's far out.
TEST(StudentT, QuantilesMatchTheTables) {
  struct Case {
    int dof;
    double t95;
  } cases[] = {{1, 6.314}, {2, 2.920}, {3, 2.353}, {4, 2.132}, {5, 2.015},
               {10, 1.812}, {17, 1.740}, {30, 1.697}, {120, 1.658}, {100000, 1.645}};
  for (const Case& c : cases) {
    EXPECT_NEAR(StudentTQuantile(0.95, c.dof), c.t95, 5e-4) << c.dof;
    EXPECT_NEAR(BandQuantile(c.dof), c.t95, 5e-4) << c.dof;
    if (c.dof <= 256) {
      EXPECT_EQ(BandQuantile(c.dof), StudentTQuantile((1 + kBandLevel) / 2, c.dof)) << c.dof;
    }
  }
  EXPECT_TRUE(std::isnan(BandQuantile(0)));
  // Beyond the table the expansion in 1/dof agrees with the bisection (to
  // the digits that lgamma of large arguments leaves the latter).
  for (int dof : {257, 300, 1000, 100000}) {
    EXPECT_NEAR(BandQuantile(dof), StudentTQuantile(0.95, dof), 1e-9) << dof;
  }
}

TEST(StudentT, CdfAndQuantileAgree) {
  for (int dof : {1, 2, 7, 40, 300}) {
    for (double p : {0.5, 0.9, 0.95, 0.99, 0.9999}) {
      const double t = StudentTQuantile(p, dof);
      EXPECT_NEAR(StudentTCdf(t, dof), p, 1e-13) << dof << " " << p;
      EXPECT_NEAR(StudentTCdf(-t, dof), 1 - p, 1e-13) << dof << " " << p;
    }
  }
  // One degree of freedom is the Cauchy distribution: 1/2 + atan(t)/pi.
  for (double t : {0.1, 1.0, 3.0, 40.0}) {
    EXPECT_NEAR(StudentTCdf(t, 1), 0.5 + std::atan(t) / std::numbers::pi, 1e-14) << t;
  }
}

// The band's factors are kept as constants: each is the bisection's own,
// to the bit, at every whole degree of freedom of the table and at every
// eighth of one from 1 to 32 (where BandQuantileAt reads the entry itself).
TEST(StudentT, KeptFactorsAreTheBisections) {
  const double p = (1 + kBandLevel) / 2;
  for (int v = 1; v <= 256; ++v) EXPECT_EQ(BandQuantile(v), StudentTQuantile(p, v)) << v;
  for (int k = 0; k <= 31 * 8; ++k) {
    const double dof = 1 + k / 8.0;
    EXPECT_EQ(BandQuantileAt(dof), StudentTQuantile(p, dof)) << dof;
  }
}

// The band's factor at any degrees of freedom: the table's at whole ones,
// between its neighbours elsewhere and never below the true quantile (the
// chord lies above the convex curve), by 1.5 % at most (between 1 and 2
// degrees of freedom, where the curve bends most); NaN below 1.
TEST(StudentT, BandQuantileAtAnyDegreesOfFreedom) {
  for (int dof : {1, 2, 5, 31, 32, 33, 100, 255, 256, 300}) {
    EXPECT_NEAR(BandQuantileAt(dof), BandQuantile(dof), 1e-12) << dof;
  }
  for (double dof : {1.0625, 1.3, 1.5, 2.7, 7.77, 31.9, 32.5, 200.25, 255.5, 1000.5}) {
    const double got = BandQuantileAt(dof), want = StudentTQuantile(0.95, dof);
    EXPECT_GE(got, want - 1e-9) << dof;
    EXPECT_LT(got - want, (dof < 2 ? 1.5e-2 : 2e-3) * want) << dof;
    EXPECT_LE(got, BandQuantileAt(std::floor(dof))) << dof;
    EXPECT_GE(got, BandQuantileAt(std::ceil(dof))) << dof;
  }
  EXPECT_TRUE(std::isnan(BandQuantileAt(0.5)));
  EXPECT_TRUE(std::isnan(BandQuantileAt(std::nan(""))));
}

}  // namespace
}  // namespace oska::lsq
