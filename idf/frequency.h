// Frequency analysis of annual maxima: sample L-moments, the Gumbel and the
// generalized extreme-value (GEV) distributions fitted by L-moments or by
// maximum likelihood, their quantiles, the probability-plot correlation
// coefficient with its critical value, and the random numbers the
// bootstrap draws. Standard library only; every function is pure (the
// generator is a value) and may run on many threads at once.
//
// Conventions. The GEV is written as Hosking writes it:
//   F(x) = exp(-(1 - k (x - xi) / alpha)**(1/k)),  k != 0,
//   F(x) = exp(-exp(-(x - xi) / alpha)),            k == 0 (the Gumbel),
// so that k > 0 bounds x above and k < 0 gives the heavy upper tail that
// rainfall maxima usually show. (scipy.stats.genextreme's shape c is this
// k; many texts write xi = -k.)
//
// Sample L-moments come from the unbiased probability-weighted moments
// b_r = n**-1 sum_j C(j-1, r) / C(n-1, r) x_(j), x sorted ascending.
#ifndef OSKA_IDF_FREQUENCY_H_
#define OSKA_IDF_FREQUENCY_H_

#include <cstdint>
#include <span>
#include <vector>

namespace oska::idf {

enum class Distribution { kGumbel, kGev };
enum class Method { kLMoments, kMaximumLikelihood };

struct LMoments {
  int n = 0;
  double l1 = 0, l2 = 0, l3 = 0, l4 = 0;
  double cv = 0;    // L-CV, l2 / l1
  double skew = 0;  // L-skewness t3, l3 / l2
  double kurt = 0;  // L-kurtosis t4, l4 / l2
};

// Needs at least four values; `sorted` ascending.
LMoments SampleLMoments(std::span<const double> sorted);

struct Params {
  double location = 0, scale = 0, shape = 0;  // xi, alpha, k (0 for Gumbel)
};

struct FitResult {
  bool ok = false;  // false: no fit (a sample with no spread, or ML found no maximum)
  Params params;
  int iterations = 0;
};

// The fit of `sorted` (ascending, at least four values).
FitResult FitLMoments(Distribution dist, const LMoments& lm);
FitResult FitMaximumLikelihood(Distribution dist, std::span<const double> sorted);
FitResult Fit(Distribution dist, Method method, std::span<const double> sorted);

// The log-likelihood of the sample (-inf where a value lies outside the
// distribution's support).
double LogLikelihood(Distribution dist, const Params& p, std::span<const double> x);

// The value not exceeded with probability f (0 < f < 1).
double Quantile(Distribution dist, const Params& p, double f);
double Cdf(Distribution dist, const Params& p, double x);

// The non-exceedance probability of a return period T years (T > 1) of
// annual maxima: 1 - 1/T.
double NonExceedance(double return_period);

// Gringorten's plotting position of the i-th smallest (from 1) of n:
// (i - 0.44) / (n + 0.12), the unbiased one for the Gumbel.
double PlottingPosition(int i, int n);

// The probability-plot correlation coefficient: the correlation of the
// sorted sample with the fitted quantiles at Gringorten's positions.
double Ppcc(Distribution dist, const Params& p, std::span<const double> sorted);

// The value below which the PPCC of a sample of n from the distribution
// falls with probability `level` (0.10: a test at 10 %), by simulation:
// kCriticalSamples samples, each refitted as the sample was (for the GEV,
// its shape by L-moments; the Gumbel's PPCC does not depend on its
// location and scale), from a generator seeded by n and the shape alone,
// so that a sample's verdict never depends on the bootstrap's seed.
inline constexpr int kCriticalSamples = 2000;
// Each value is simulated once a process for each distribution, n, level
// and (for the GEV) shape, and remembered; SimulatedCritical always
// simulates (the same value).
double PpccCritical(Distribution dist, double shape, int n, double level);
double SimulatedCritical(Distribution dist, double shape, int n, double level);

// The jackknife standard error of the quantiles at non-exceedance
// probabilities f of `sorted` (ascending, at least five values) fitted by
// L-moments, whatever the method of the fit itself: each value left out in
// turn, the L-moments of the rest updated in O(1) from sums over the whole
// sample. se[k] is NaN where a fit of the rest fails.
void JackknifeSe(Distribution dist, std::span<const double> sorted, std::span<const double> f,
                 std::span<double> se);

// SplitMix64: a small, fast generator whose stream is the same on every
// system (the standard library's distributions are not).
class Random {
 public:
  explicit Random(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform on (0, 1), never 0 or 1.
  double Uniform() { return (static_cast<double>(Next() >> 11) + 0.5) * 0x1.0p-53; }
  // Uniform on 0 .. n-1 (n > 0), without the bias of a plain modulus.
  uint32_t Below(uint32_t n);

 private:
  uint64_t s_;
};

}  // namespace oska::idf

#endif  // OSKA_IDF_FREQUENCY_H_
