// The two decisions the fit's kernels rest on, tried where they are
// hardest: values next to midpoints between floats and next to powers of
// two. A decision that says "proven" must be right every time; the random
// point sets of fit_fast_test.cc seldom come this close.
#include "fit/fit_kernel.h"

#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

namespace oska::fastfit {
namespace {

using ld = long double;

using K = Kernel<Lanes2>;

// A unit in the last place of double v.
double Ulp(double v) { return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v); }

bool RoundsTo(double v, double r) {
  const K::D vv = K::Splat(v), rr = K::Splat(r);
  return K::RoundsTo(vv, rr, K::Single(vv))[0] != 0;
}

bool NearMidpoint(double a, double b) {
  const K::D aa = K::Splat(a), bb = K::Splat(b);
  return K::NearMidpoint(aa + bb, aa, bb)[0] != 0;
}

// Whenever RoundsTo says every value within r of v rounds to the float of
// v, both ends (exact in extended: r is a number of half units of v) round
// to it.
// Values: each side of midpoints between floats and of powers of two, in
// the normal range of single precision.
TEST(FitKernelTest, RoundsToIsNeverWrongNextToMidpointsAndPowersOfTwo) {
  std::mt19937 rng(20261224);
  int proven = 0, tried = 0;
  for (int n = 0; n < 4000; ++n) {
    const int e = std::uniform_int_distribution<int>(-120, 120)(rng);
    const float f = std::ldexp(1.0f + std::uniform_int_distribution<int>(0, 1 << 23)(rng) * 0x1p-23f, e);
    const double half = std::ldexp(1.0, e - 24);
    // Next to the midpoint above f, and (for a power of two) below it.
    for (double centre : {static_cast<double>(f) + half, static_cast<double>(f) - half / 2,
                          static_cast<double>(f)}) {
      for (int d : {-40, -3, -2, -1, 0, 1, 2, 3, 40}) {
        const double v = centre + d * Ulp(centre);
        for (int k : {0, 1, 2, 5, 37}) {
          const double r = k * Ulp(v) / 2;  // v - r and v + r are exact in extended
          ++tried;
          if (!RoundsTo(v, r)) continue;
          ++proven;
          const float want = static_cast<float>(v);
          ASSERT_EQ(static_cast<float>(static_cast<ld>(v) - r), want) << v << " " << r;
          ASSERT_EQ(static_cast<float>(static_cast<ld>(v) + r), want) << v << " " << r;
        }
      }
    }
  }
  // It proves most of them: all but those within r of a midpoint.
  EXPECT_GT(proven, tried / 2);
  // A float itself, with room of a few units, is always proven; a midpoint
  // never; nor are NaN, infinity and 0.
  EXPECT_TRUE(RoundsTo(1.0, 4 * Ulp(1.0)));
  EXPECT_TRUE(RoundsTo(std::ldexp(1.0, -100), 4 * Ulp(std::ldexp(1.0, -100))));
  EXPECT_FALSE(RoundsTo(1.0 + 0x1p-24, 0.0));
  EXPECT_FALSE(RoundsTo(1.0 - 0x1p-25, 0.0));
  EXPECT_FALSE(RoundsTo(NAN, 0.0));
  EXPECT_FALSE(RoundsTo(INFINITY, 0.0));
  EXPECT_FALSE(RoundsTo(0.0, 0.0));
}

// Whenever NearMidpoint lets the double sum of a float a and a double b
// pass, its float is the float of the extended sum. Sums: within four units
// (of the double sum) of a midpoint between floats, in sixteenths of a
// unit, so that most are inexact in double and exact in extended; exact
// midpoints among them.
TEST(FitKernelTest, NearMidpointLetsOnlySumsThatRoundAlikePass) {
  std::mt19937 rng(24122026);
  int passed = 0, flagged = 0, exact_midpoints = 0;
  for (int n = 0; n < 20000; ++n) {
    const int e = std::uniform_int_distribution<int>(-60, 60)(rng);
    const float f = std::ldexp(1.0f + std::uniform_int_distribution<int>(0, (1 << 23) - 1)(rng) * 0x1p-23f, e);
    const double m = static_cast<double>(f) + std::ldexp(1.0, e - 24);  // a midpoint
    // a: a float below m by up to 2^12 units of f; then b brings the sum
    // to m plus d sixteenths of a unit of the double sum (2^(e - 56)).
    const float a = static_cast<float>(m - std::uniform_int_distribution<int>(0, 4096)(rng) * std::ldexp(1.0, e - 23));
    const int d = std::uniform_int_distribution<int>(-64, 64)(rng);
    const double b = (m - a) + d * std::ldexp(1.0, e - 56);
    const double s = a + b;
    const float extended = static_cast<float>(static_cast<ld>(a) + static_cast<ld>(b));
    if (d == 0) ++exact_midpoints;
    if (NearMidpoint(a, b)) {
      ++flagged;
      continue;
    }
    ++passed;
    ASSERT_EQ(static_cast<float>(s), extended) << "a " << a << ", b " << b;
  }
  EXPECT_GT(passed, 0);
  EXPECT_GT(flagged, 0);
  EXPECT_GT(exact_midpoints, 0);
  // An exact midpoint passes: both sums are the midpoint and round to even.
  EXPECT_FALSE(NearMidpoint(1.0f, 0x1p-24));
  EXPECT_EQ(static_cast<float>(1.0 + 0x1p-24), 1.0f);
  // Just off it, inexactly, does not.
  EXPECT_TRUE(NearMidpoint(1.0f + 0x1p-23f, 0x1p-24 + 0x1p-70));
}

}  // namespace
}  // namespace oska::fastfit
