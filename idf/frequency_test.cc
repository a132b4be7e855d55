#include "idf/frequency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace oska::idf {
namespace {

// Annual maxima of 5 and 60 minutes (inches) as a gauge's table prints
// them, sorted.
std::vector<double> Sorted(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  return x;
}
const std::vector<double> kShort = Sorted({0.42, 0.55, 0.38, 0.61, 0.47, 0.72, 0.50, 0.44, 0.93, 0.58,
                                          0.49, 0.66, 0.40, 0.53, 0.81});
const std::vector<double> kLong = Sorted({1.21, 1.62, 0.98, 2.45, 1.37, 1.11, 1.83, 1.29, 3.40, 1.45,
                                         1.05, 1.74, 2.02, 1.18, 1.33, 1.56, 2.91, 1.26});

// The L-moments by their definition as U-statistics: l2 is half the mean
// difference of pairs, l3 and l4 the means of the third and fourth
// differences over every triple and quadruple, each in ascending order.
struct Direct {
  double l1, l2, l3, l4;
};
Direct DirectLMoments(const std::vector<double>& x) {
  const size_t n = x.size();
  long double s1 = 0, s2 = 0, s3 = 0, s4 = 0, c2 = 0, c3 = 0, c4 = 0;
  for (size_t i = 0; i < n; ++i) s1 += x[i];
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = a + 1; b < n; ++b) {
      s2 += x[b] - x[a], c2 += 1;
      for (size_t c = b + 1; c < n; ++c) {
        s3 += x[c] - 2 * x[b] + x[a], c3 += 1;
        for (size_t d = c + 1; d < n; ++d) s4 += x[d] - 3 * x[c] + 3 * x[b] - x[a], c4 += 1;
      }
    }
  }
  return {static_cast<double>(s1 / n), static_cast<double>(s2 / c2 / 2), static_cast<double>(s3 / c3 / 3),
          static_cast<double>(s4 / c4 / 4)};
}

TEST(LMoments, EqualTheirDefinitionOverEveryTuple) {
  for (const auto* x : {&kShort, &kLong}) {
    const Direct d = DirectLMoments(*x);
    const LMoments lm = SampleLMoments(*x);
    EXPECT_NEAR(lm.l1, d.l1, 1e-12);
    EXPECT_NEAR(lm.l2, d.l2, 1e-12);
    EXPECT_NEAR(lm.l3, d.l3, 1e-12);
    EXPECT_NEAR(lm.l4, d.l4, 1e-12);
    EXPECT_NEAR(lm.cv, d.l2 / d.l1, 1e-12);
    EXPECT_NEAR(lm.skew, d.l3 / d.l2, 1e-12);
    EXPECT_EQ(lm.n, static_cast<int>(x->size()));
  }
}

// The L-moments of a distribution from its quantile function, by the
// trapezoidal rule in s with u = 1 / (1 + exp(-s)): lambda_r is the
// integral of Q(u) P*_{r-1}(u) du.
Direct Population(Distribution dist, const Params& p) {
  long double m[4] = {0, 0, 0, 0};
  const double h = 1e-3;
  for (double s = -40; s <= 40; s += h) {
    const double u = 1 / (1 + std::exp(-s));
    if (!(u > 0 && u < 1)) continue;
    const double w = u * (1 - u) * h;
    const double q = Quantile(dist, p, u);
    m[0] += q * w;
    m[1] += q * (2 * u - 1) * w;
    m[2] += q * (6 * u * u - 6 * u + 1) * w;
    m[3] += q * (20 * u * u * u - 30 * u * u + 12 * u - 1) * w;
  }
  return {static_cast<double>(m[0]), static_cast<double>(m[1]), static_cast<double>(m[2]),
          static_cast<double>(m[3])};
}

// The fit by L-moments matches the distribution's first L-moments (and its
// L-skewness for the GEV) to the sample's.
TEST(FitByLMoments, TheFittedDistributionHasTheSampleLMoments) {
  for (const auto* x : {&kShort, &kLong}) {
    const Direct d = DirectLMoments(*x);
    const FitResult g = FitLMoments(Distribution::kGumbel, SampleLMoments(*x));
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.params.shape, 0);
    const Direct pg = Population(Distribution::kGumbel, g.params);
    EXPECT_NEAR(pg.l1, d.l1, 1e-7);
    EXPECT_NEAR(pg.l2, d.l2, 1e-7);

    const FitResult v = FitLMoments(Distribution::kGev, SampleLMoments(*x));
    ASSERT_TRUE(v.ok);
    const Direct pv = Population(Distribution::kGev, v.params);
    EXPECT_NEAR(pv.l1, d.l1, 1e-7);
    EXPECT_NEAR(pv.l2, d.l2, 1e-7);
    EXPECT_NEAR(pv.l3 / pv.l2, d.l3 / d.l2, 1e-7);
    // Both samples have the heavy upper tail of rainfall: k < 0.
    EXPECT_LT(v.params.shape, 0);
  }
}

// The log-likelihood written out here, apart from the library's.
double TestLogLikelihood(Distribution dist, double xi, double alpha, double k, const std::vector<double>& x) {
  double ll = 0;
  for (double v : x) {
    if (dist == Distribution::kGumbel) {
      const double z = (v - xi) / alpha;
      ll += -std::log(alpha) - z - std::exp(-z);
    } else {
      const double y = 1 - k * (v - xi) / alpha;
      if (y <= 0) return -INFINITY;
      ll += -std::log(alpha) - (1 - 1 / k) * std::log(y) - std::pow(y, 1 / k);
    }
  }
  return ll;
}

// At the maximum-likelihood fit no small step in any parameter raises the
// likelihood, and the fit is at least as likely as the L-moments fit.
TEST(FitByMaximumLikelihood, IsALocalMaximumOfTheLikelihood) {
  for (Distribution dist : {Distribution::kGumbel, Distribution::kGev}) {
    for (const auto* x : {&kShort, &kLong}) {
      const FitResult f = FitMaximumLikelihood(dist, *x);
      ASSERT_TRUE(f.ok);
      const Params p = f.params;
      const double best = TestLogLikelihood(dist, p.location, p.scale, p.shape, *x);
      EXPECT_NEAR(LogLikelihood(dist, p, *x), best, 1e-9);
      const int shapes = dist == Distribution::kGev ? 3 : 2;
      for (int c = 0; c < shapes; ++c) {
        for (double h : {1e-4, -1e-4}) {
          double q[3] = {p.location, p.scale, p.shape};
          q[c] += h * (c == 2 ? 1 : p.scale);
          EXPECT_LE(TestLogLikelihood(dist, q[0], q[1], q[2], *x), best + 1e-12)
              << (dist == Distribution::kGev ? "GEV" : "Gumbel") << " parameter " << c;
        }
      }
      const FitResult lm = FitLMoments(dist, SampleLMoments(*x));
      EXPECT_GE(best, TestLogLikelihood(dist, lm.params.location, lm.params.scale, lm.params.shape, *x));
    }
  }
}

TEST(Quantiles, InvertTheDistributionFunction) {
  const Params gev{1.2, 0.4, -0.15}, bounded{1.2, 0.4, 0.2}, gumbel{1.2, 0.4, 0};
  for (double f : {0.01, 0.5, 0.9, 0.99, 0.999}) {
    EXPECT_NEAR(Cdf(Distribution::kGev, gev, Quantile(Distribution::kGev, gev, f)), f, 1e-13);
    EXPECT_NEAR(Cdf(Distribution::kGev, bounded, Quantile(Distribution::kGev, bounded, f)), f, 1e-13);
    EXPECT_NEAR(Cdf(Distribution::kGumbel, gumbel, Quantile(Distribution::kGumbel, gumbel, f)), f, 1e-13);
  }
  // The Gumbel's 100-year value: xi - alpha ln(-ln 0.99).
  EXPECT_NEAR(Quantile(Distribution::kGumbel, gumbel, NonExceedance(100)), 1.2 + 0.4 * 4.600149226, 1e-8);
  // The bounded GEV's largest value: xi + alpha / k.
  EXPECT_EQ(Cdf(Distribution::kGev, bounded, 1.2 + 0.4 / 0.2 + 1e-9), 1.0);
}

// Samples drawn from the Gumbel are rejected at 10 % about one time in
// ten; samples from a much heavier tail far more often.
TEST(Ppcc, CriticalValueRejectsAtItsLevel) {
  const int n = 30;
  const double crit = PpccCritical(Distribution::kGumbel, 0, n, 0.10);
  EXPECT_GT(crit, 0.9);
  EXPECT_LT(crit, 1.0);
  // Remembered, the value is the one simulated, every time.
  EXPECT_EQ(crit, PpccCritical(Distribution::kGumbel, 0, n, 0.10));
  EXPECT_EQ(crit, SimulatedCritical(Distribution::kGumbel, 0, n, 0.10));
  EXPECT_EQ(PpccCritical(Distribution::kGumbel, 0, 17, 0.05), SimulatedCritical(Distribution::kGumbel, 0, 17, 0.05));
  // The GEV's too, by its shape: remembered or simulated, one value.
  for (double k : {-0.15, 0.1, -0.15}) {
    EXPECT_EQ(PpccCritical(Distribution::kGev, k, n, 0.10), SimulatedCritical(Distribution::kGev, k, n, 0.10)) << k;
  }
  EXPECT_NE(PpccCritical(Distribution::kGev, -0.15, n, 0.10), PpccCritical(Distribution::kGev, 0.1, n, 0.10));
  Random rng(42);
  int gumbel_rejected = 0, heavy_rejected = 0;
  const int trials = 2000;
  std::vector<double> x(n);
  for (int s = 0; s < trials; ++s) {
    for (double& v : x) v = Quantile(Distribution::kGumbel, {3, 2, 0}, rng.Uniform());
    std::sort(x.begin(), x.end());
    gumbel_rejected += Ppcc(Distribution::kGumbel, {0, 1, 0}, x) < crit;
    for (double& v : x) v = Quantile(Distribution::kGev, {3, 2, -0.6}, rng.Uniform());
    std::sort(x.begin(), x.end());
    heavy_rejected += Ppcc(Distribution::kGumbel, {0, 1, 0}, x) < crit;
  }
  EXPECT_NEAR(gumbel_rejected / double(trials), 0.10, 0.02);
  EXPECT_GT(heavy_rejected / double(trials), 0.5);
}

// The jackknife's standard error, its sums updated value by value, equals
// the one from refitting every sample with a value left out.
TEST(JackknifeSe, EqualsRefittingEachSampleLessOneValue) {
  const std::vector<double> f{0.5, 0.9, 0.99};
  for (Distribution dist : {Distribution::kGumbel, Distribution::kGev}) {
    for (const auto* x : {&kShort, &kLong}) {
      std::vector<double> se(f.size());
      JackknifeSe(dist, *x, f, se);
      const size_t n = x->size();
      for (size_t k = 0; k < f.size(); ++k) {
        std::vector<double> q;
        for (size_t i = 0; i < n; ++i) {
          std::vector<double> rest = *x;
          rest.erase(rest.begin() + static_cast<long>(i));
          const FitResult r = FitLMoments(dist, SampleLMoments(rest));
          ASSERT_TRUE(r.ok);
          q.push_back(Quantile(dist, r.params, f[k]));
        }
        double mean = 0, ss = 0;
        for (double v : q) mean += v / n;
        for (double v : q) ss += (v - mean) * (v - mean);
        EXPECT_NEAR(se[k], std::sqrt(ss * (n - 1) / n), 1e-9 * se[k]);
      }
    }
  }
}

TEST(Random, BelowIsUniformAndInRange) {
  Random rng(7);
  std::vector<int> count(7, 0);
  for (int k = 0; k < 70000; ++k) {
    const uint32_t v = rng.Below(7);
    ASSERT_LT(v, 7u);
    ++count[v];
  }
  for (int c : count) EXPECT_NEAR(c, 10000, 400);
  Random a(3), b(3);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(a.Next(), b.Next());
}

TEST(Fits, RefuseASampleWithoutSpread) {
  const std::vector<double> flat(12, 1.5);
  for (Distribution dist : {Distribution::kGumbel, Distribution::kGev}) {
    EXPECT_FALSE(FitLMoments(dist, SampleLMoments(flat)).ok);
    EXPECT_FALSE(FitMaximumLikelihood(dist, flat).ok);
  }
}

}  // namespace
}  // namespace oska::idf
