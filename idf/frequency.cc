/*
 * Fits Gumbel and GEV distributions to a sample and derives from the fit its quantiles,
 * probabilities, goodness of fit and standard errors. Sample L-moments give one kind of fit
 * directly and supply the starting point for both maximum likelihood searches. Samples must come
 * in ascending order, since the moments and the correlation weigh each value by its rank. A fit
 * that fails is marked by its ok flag, while the critical values and standard errors fall back to
 * NaN. The only state shared between calls is the mutex-guarded table of simulated critical
 * values. A positive shape k bounds the upper tail; a negative one bounds the lower.
 */
#include "idf/frequency.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace oska::idf {
namespace {

// The mean of the standard Gumbel, so a Gumbel's mean lies this many scales above its location.
constexpr double kEuler = 0.57721566490153286061;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Below this |k| the GEV is taken as the Gumbel: the two differ by less
// than the arithmetic resolves.
constexpr double kGumbelShape = 1e-9;

// t3 of the GEV with shape k: 2 (1 - 3**-k) / (1 - 2**-k) - 3, and its
// limit at k = 0.
double GevSkew(double k) {
  if (k == 0) return std::log(9.0 / 8.0) / std::log(2.0);  // 0.1699...
  // Near k = 0 both differences from 1 are tiny; expm1 keeps the digits that subtracting a power
  // from 1 would lose.
  return 2 * (-std::expm1(-k * std::log(3.0))) / (-std::expm1(-k * std::log(2.0))) - 3;
}

// The shape whose t3 is `t3`: Hosking's rational start, then Newton on the
// exact relation (the start alone is within 9e-4 for |t3| < 0.5).
bool GevShapeFromSkew(double t3, double& k) {
  // GevSkew falls from 1 at k = -1 towards -1 as k grows, so no other t3 has a solution. The
  // negated test refuses NaN too.
  if (!(t3 > -1 && t3 < 1)) return false;
  // z is 0 at the Gumbel's t3 of 0.1699, which makes the start k = 0 there. For t3 = 0, z is about
  // 0.0357 and k starts near 0.285.
  const double z = 2 / (3 + t3) - std::log(2.0) / std::log(3.0);
  k = 7.8590 * z + 2.9554 * z * z;
  for (int it = 0; it < 100; ++it) {
    const double h = 1e-6 * std::max(1.0, std::fabs(k));
    const double f = GevSkew(k) - t3;
    const double df = (GevSkew(k + h) - GevSkew(k - h)) / (2 * h);
    if (!(df != 0) || !std::isfinite(df)) break;
    double step = f / df;
    // The cap keeps one poor slope from throwing k far off the curve.
    if (std::fabs(step) > 0.5) step = step > 0 ? 0.5 : -0.5;
    k -= step;
    if (std::fabs(step) < 1e-14 * std::max(1.0, std::fabs(k))) break;
  }
  // The relation holds only above k = -1 (the mean is infinite below).
  return std::isfinite(k) && k > -1;
}

double Mean(std::span<const double> x) {
  long double s = 0;
  for (double v : x) s += v;
  return static_cast<double>(s / static_cast<long double>(x.size()));
}

// The Gumbel's ML scale: alpha = mean - sum(x w) / sum(w), w = exp(-x/alpha),
// by Newton on x centred at its mean.
FitResult GumbelMaximumLikelihood(std::span<const double> x) {
  // The values are centred at their mean, so the equation to solve becomes a + h(a) = 0, with h
  // the weighted mean of the centred values.
  FitResult out;
  const double m = Mean(x);
  const LMoments lm = SampleLMoments(x);
  double a = lm.l2 / std::log(2.0);
  if (!(a > 0) || !std::isfinite(a)) return out;
  const double n = static_cast<double>(x.size());
  for (int it = 0; it < 200; ++it) {
    // Shifted by the largest exponent, so that no weight overflows.
    double top = -kInf;
    // With a = 1 and a value 800 below the mean, exp(800) would overflow; after the shift that
    // weight is 1 and the others are smaller. The shift cancels in the ratios below.
    for (double v : x) top = std::max(top, -(v - m) / a);
    long double s0 = 0, s1 = 0, s2 = 0;
    for (double v : x) {
      const double c = v - m, w = std::exp(-c / a - top);
      s0 += w, s1 += c * w, s2 += c * c * w;
    }
    const double h = static_cast<double>(s1 / s0), v2 = static_cast<double>(s2 / s0);
    const double g = a + h;
    // The derivative of h is the weighted variance over a squared, so dg is at least 1 up to
    // rounding and the division is sound.
    const double dg = 1 + (v2 - h * h) / (a * a);
    double next = a - g / dg;
    // A Newton step may overshoot past zero, where the weights have no meaning; halving keeps the
    // scale positive.
    if (!(next > 0)) next = a / 2;
    out.iterations = it + 1;
    const bool done = std::fabs(next - a) <= 1e-15 * a;
    a = next;
    if (done) {
      out.ok = true;
      break;
    }
  }
  if (!out.ok) return out;
  double top = -kInf;
  for (double v : x) top = std::max(top, -(v - m) / a);
  long double s0 = 0;
  for (double v : x) s0 += std::exp(-(v - m) / a - top);
  // The location is -a times the log of the mean of exp(-x/a). Adding top and m puts back the
  // shift and the centring taken out of the sum.
  out.params = {m - a * (std::log(static_cast<double>(s0 / n)) + top), a, 0};
  return out;
}

// Nelder-Mead on (xi, ln alpha, k), minimising the negative log-likelihood.
FitResult GevMaximumLikelihood(std::span<const double> x) {
  FitResult out;
  const LMoments lm = SampleLMoments(x);
  FitResult start = FitLMoments(Distribution::kGev, lm);
  if (!start.ok) start = FitLMoments(Distribution::kGumbel, lm);
  if (!start.ok) return out;
  // Infeasible points cost infinity, so the simplex moves away from them without separate
  // constraints. NaN is turned into infinity as well, which keeps the sort below on a valid
  // ordering. The shape stays below 1 because the GEV likelihood is unbounded above it.
  auto cost = [&](const double q[3]) {
    if (!(q[2] > -1 && q[2] < 1)) return kInf;
    const Params p{q[0], std::exp(q[1]), q[2]};
    const double ll = LogLikelihood(Distribution::kGev, p, x);
    return std::isfinite(ll) ? -ll : kInf;
  };
  // Searching on the log of the scale keeps the scale positive at every trial point.
  double best[3] = {start.params.location, std::log(start.params.scale), start.params.shape};
  // A start outside the support (a value beyond the fitted bound): towards
  // the Gumbel until every value lies inside.
  for (int k = 0; k < 60 && !std::isfinite(cost(best)); ++k) best[2] *= 0.5;
  if (!std::isfinite(cost(best))) best[2] = 0;
  if (!std::isfinite(cost(best))) return out;
  int total = 0;
  // Each round builds a fresh simplex around the best point so far, so one that collapsed too
  // early gets another chance. At least two rounds run, and the search ends once a later one no
  // longer lowers the cost.
  for (int round = 0; round < 4; ++round) {
    double s[4][3], f[4];
    const double steps[3] = {0.1 * std::exp(best[1]), 0.1, 0.05};
    for (int v = 0; v < 4; ++v) {
      for (int j = 0; j < 3; ++j) s[v][j] = best[j] + (v == j + 1 ? steps[j] : 0.0);
      f[v] = cost(s[v]);
    }
    for (int it = 0; it < 4000; ++it, ++total) {
      int order[4] = {0, 1, 2, 3};
      std::sort(order, order + 4, [&](int a, int b) { return f[a] < f[b]; });
      const int lo = order[0], hi = order[3], next = order[2];
      double spread = 0;
      for (int v = 0; v < 4; ++v) {
        for (int j = 0; j < 3; ++j) {
          // Differences in location are measured in scales, so the stopping test does not depend
          // on the unit of the data.
          const double scale = j == 0 ? std::exp(s[lo][1]) : 1.0;
          spread = std::max(spread, std::fabs(s[v][j] - s[lo][j]) / scale);
        }
      }
      // Both tests must hold: equal costs alone can occur with vertices far apart on either side
      // of the minimum.
      if (std::fabs(f[hi] - f[lo]) <= 1e-15 * (std::fabs(f[lo]) + 1e-300) && spread < 1e-10) break;
      double c[3] = {0, 0, 0};
      for (int v = 0; v < 4; ++v) {
        if (v == hi) continue;
        for (int j = 0; j < 3; ++j) c[j] += s[v][j] / 3;
      }
      auto along = [&](double t, double q[3]) {
        // t = 1 is the worst vertex and t = 0 the centroid of the other three. With the centroid
        // at 2 and the worst at 5, t = -1 reflects to -1, t = -2 expands to -4, and -0.5 and 0.5
        // contract to 0.5 and 3.5.
        for (int j = 0; j < 3; ++j) q[j] = c[j] + t * (s[hi][j] - c[j]);
      };
      double r[3];
      along(-1, r);
      const double fr = cost(r);
      if (fr < f[lo]) {
        double e[3];
        along(-2, e);
        const double fe = cost(e);
        if (fe < fr) {
          std::copy(e, e + 3, s[hi]), f[hi] = fe;
        } else {
          std::copy(r, r + 3, s[hi]), f[hi] = fr;
        }
      } else if (fr < f[next]) {
        std::copy(r, r + 3, s[hi]), f[hi] = fr;
      } else {
        double k[3];
        along(fr < f[hi] ? -0.5 : 0.5, k);
        const double fk = cost(k);
        if (fk < std::min(fr, f[hi])) {
          std::copy(k, k + 3, s[hi]), f[hi] = fk;
        } else {
          // No trial point helped, so the simplex halves towards its best vertex, which stays put;
          // the best cost therefore never rises.
          for (int v = 0; v < 4; ++v) {
            if (v == lo) continue;
            for (int j = 0; j < 3; ++j) s[v][j] = s[lo][j] + 0.5 * (s[v][j] - s[lo][j]);
            f[v] = cost(s[v]);
          }
        }
      }
    }
    int lo = 0;
    for (int v = 1; v < 4; ++v) lo = f[v] < f[lo] ? v : lo;
    const bool same = std::fabs(cost(best) - f[lo]) <= 1e-15 * std::fabs(f[lo]);
    std::copy(s[lo], s[lo] + 3, best);
    if (same && round > 0) break;
  }
  // A shape pressed against the edge of the allowed range is the limit stopping the search, not a
  // maximum, and counts as a failure.
  if (!(best[2] > -1 + 1e-6 && best[2] < 1 - 1e-6)) return out;
  out.ok = true;
  out.params = {best[0], std::exp(best[1]), best[2]};
  out.iterations = total;
  return out;
}

}  // namespace

LMoments SampleLMoments(std::span<const double> x) {
  LMoments lm;
  const size_t n = x.size();
  lm.n = static_cast<int>(n);
  // The divisor nn - 3 would be zero for three values. The count is already stored, so FitLMoments
  // refuses the result.
  if (n < 4) return lm;
  long double b0 = 0, b1 = 0, b2 = 0, b3 = 0;
  const long double nn = static_cast<long double>(n);
  // Builds probability-weighted moments from the ranks. For 1, 2, 3, 4: b0 = 2.5, b1 = 20/12 and
  // b2 = 1.25, so l1 = 2.5, l2 = 0.833 and l3 = 0, as a symmetric sample should give.
  for (size_t j = 0; j < n; ++j) {
    const long double i = static_cast<long double>(j);  // j - 1 with j from 1
    const long double v = x[j];
    b0 += v;
    b1 += v * i / (nn - 1);
    b2 += v * i * (i - 1) / ((nn - 1) * (nn - 2));
    b3 += v * i * (i - 1) * (i - 2) / ((nn - 1) * (nn - 2) * (nn - 3));
  }
  b0 /= nn, b1 /= nn, b2 /= nn, b3 /= nn;
  lm.l1 = static_cast<double>(b0);
  lm.l2 = static_cast<double>(2 * b1 - b0);
  lm.l3 = static_cast<double>(6 * b2 - 6 * b1 + b0);
  lm.l4 = static_cast<double>(20 * b3 - 30 * b2 + 12 * b1 - b0);
  lm.cv = lm.l2 / lm.l1;
  lm.skew = lm.l3 / lm.l2;
  lm.kurt = lm.l4 / lm.l2;
  return lm;
}

FitResult FitLMoments(Distribution dist, const LMoments& lm) {
  FitResult out;
  // A sample of equal values has l2 = 0 and no scale to fit.
  if (lm.n < 4 || !(lm.l2 > 0) || !std::isfinite(lm.l2)) return out;
  if (dist == Distribution::kGumbel) {
    const double a = lm.l2 / std::log(2.0);
    out.params = {lm.l1 - kEuler * a, a, 0};
    out.ok = true;
    return out;
  }
  double k = 0;
  if (!GevShapeFromSkew(lm.skew, k)) return out;
  // The GEV formulas below become 0/0 as k reaches 0, so the Gumbel stands in for them.
  if (std::fabs(k) < kGumbelShape) return FitLMoments(Distribution::kGumbel, lm);
  const double g = std::tgamma(1 + k);
  const double a = lm.l2 * k / ((-std::expm1(-k * std::log(2.0))) * g);
  out.params = {lm.l1 - a * (1 - g) / k, a, k};
  out.ok = std::isfinite(a) && a > 0 && std::isfinite(out.params.location);
  return out;
}

FitResult FitMaximumLikelihood(Distribution dist, std::span<const double> sorted) {
  if (sorted.size() < 4) return {};
  return dist == Distribution::kGumbel ? GumbelMaximumLikelihood(sorted)
                                       : GevMaximumLikelihood(sorted);
}

FitResult Fit(Distribution dist, Method method, std::span<const double> sorted) {
  if (method == Method::kLMoments) return FitLMoments(dist, SampleLMoments(sorted));
  return FitMaximumLikelihood(dist, sorted);
}

double LogLikelihood(Distribution dist, const Params& p, std::span<const double> x) {
  // The negated test also turns away a NaN scale.
  if (!(p.scale > 0)) return -kInf;
  const double la = std::log(p.scale);
  long double ll = 0;
  if (dist == Distribution::kGumbel || std::fabs(p.shape) < kGumbelShape) {
    for (double v : x) {
      const double z = (v - p.location) / p.scale;
      ll += -la - z - std::exp(-z);
    }
  } else {
    const double k = p.shape;
    for (double v : x) {
      const double y = 1 - k * (v - p.location) / p.scale;
      // One value outside the support makes the whole sample impossible. With location 0, scale 1
      // and k = 0.2 the upper bound is 5, where y reaches 0.
      if (!(y > 0)) return -kInf;
      const double ly = std::log(y);
      ll += -la + (1 / k - 1) * ly - std::exp(ly / k);
    }
  }
  return static_cast<double>(ll);
}

double Quantile(Distribution dist, const Params& p, double f) {
  // f must lie strictly between 0 and 1. For f = 0.99, y is 0.01005 and -log(y) about 4.60, so the
  // Gumbel quantile is 4.60 scales above the location.
  const double y = -std::log(f);
  if (dist == Distribution::kGumbel || std::fabs(p.shape) < kGumbelShape) {
    return p.location - p.scale * std::log(y);
  }
  return p.location + p.scale / p.shape * (-std::expm1(p.shape * std::log(y)));
}

double Cdf(Distribution dist, const Params& p, double x) {
  if (dist == Distribution::kGumbel || std::fabs(p.shape) < kGumbelShape) {
    return std::exp(-std::exp(-(x - p.location) / p.scale));
  }
  const double y = 1 - p.shape * (x - p.location) / p.scale;
  // Outside the support x lies above the upper bound when k is positive and below the lower bound
  // when it is negative.
  if (!(y > 0)) return p.shape > 0 ? 1.0 : 0.0;
  return std::exp(-std::exp(std::log(y) / p.shape));
}

// A return period of 100 gives 0.99. It must exceed 1, since 1 gives 0, for which Quantile has no
// finite Gumbel value.
double NonExceedance(double return_period) { return 1 - 1 / return_period; }

// Ranks i run from 1 to n. For n = 10 the ends are 0.0553 and 0.9447, never 0 or 1, so Quantile
// stays finite.
double PlottingPosition(int i, int n) { return (i - 0.44) / (n + 0.12); }

// Correlates the sample with the quantiles expected at its ranks. A change of location or positive
// scale leaves the result alone; only the shape matters.
double Ppcc(Distribution dist, const Params& p, std::span<const double> sorted) {
  const int n = static_cast<int>(sorted.size());
  if (n < 2) return std::nan("");
  long double sx = 0, sq = 0;
  std::vector<double> q(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    q[static_cast<size_t>(i)] = Quantile(dist, p, PlottingPosition(i + 1, n));
    sx += sorted[static_cast<size_t>(i)], sq += q[static_cast<size_t>(i)];
  }
  const long double mx = sx / n, mq = sq / n;
  long double cxy = 0, cxx = 0, cyy = 0;
  for (int i = 0; i < n; ++i) {
    const long double a = sorted[static_cast<size_t>(i)] - mx, b = q[static_cast<size_t>(i)] - mq;
    cxy += a * b, cxx += a * a, cyy += b * b;
  }
  if (!(cxx > 0) || !(cyy > 0)) return std::nan("");
  return static_cast<double>(cxy / std::sqrt(cxx * cyy));
}

double PpccCritical(Distribution dist, double shape, int n, double level) {
  if (n < 4) return std::nan("");
  // The value depends on the distribution, n, the level and (for the GEV)
  // the shape alone, the simulation's seed among them: each is simulated
  // once a process and the same value given after (a Gumbel sample's for
  // every duration of that length, a GEV's again for the same shape, as in
  // repeated analyses of one station).
  const double k = dist == Distribution::kGumbel ? 0.0 : shape;
  using Key = std::tuple<int, int, uint64_t, double>;
  // The shape enters by its bits, as it does in the simulation's seed, so only an identical shape
  // finds a stored value.
  const Key key{static_cast<int>(dist), n, std::bit_cast<uint64_t>(k), level};
  static std::mutex lock;
  static std::map<Key, double> known;
  {
    std::lock_guard<std::mutex> hold(lock);
    const auto it = known.find(key);
    if (it != known.end()) return it->second;
  }
  // The lock is not held while simulating, so other keys are not kept waiting. Two threads may
  // compute the same key, but the fixed seed gives both the same value. Once the table is full,
  // further values are simulated at each call.
  const double c = SimulatedCritical(dist, k, n, level);
  std::lock_guard<std::mutex> hold(lock);
  if (known.size() < 4096) known.emplace(key, c);
  return c;
}

double SimulatedCritical(Distribution dist, double shape, int n, double level) {
  const double k = dist == Distribution::kGumbel ? 0.0 : shape;
  // The level is left out of the seed, so different levels read the same simulated set and their
  // critical values stay in order.
  const uint64_t seed = 0x5EED0000ull ^ (static_cast<uint64_t>(n) << 32) ^
                        std::bit_cast<uint64_t>(k) ^ (dist == Distribution::kGev ? 0x9Eull : 0);
  Random rng(seed);
  const Params truth{0, 1, k};
  std::vector<double> x(static_cast<size_t>(n)), r;
  r.reserve(kCriticalSamples);
  for (int s = 0; s < kCriticalSamples; ++s) {
    for (double& v : x) v = Quantile(dist, truth, rng.Uniform());
    std::sort(x.begin(), x.end());
    // A Gumbel needs no refit, because the correlation ignores location and scale. A GEV is
    // refitted so that the simulated values carry the effect of estimating the shape.
    Params fitted{0, 1, 0};
    if (dist == Distribution::kGev) {
      const FitResult f = FitLMoments(dist, SampleLMoments(x));
      if (!f.ok) continue;
      fitted = f.params;
    }
    const double c = Ppcc(dist, fitted, x);
    if (std::isfinite(c)) r.push_back(c);
  }
  if (r.empty()) return std::nan("");
  std::sort(r.begin(), r.end());
  // Takes the lower tail: of 1000 correlations, level 0.05 picks index 50. Level 1 is held to the
  // last element.
  const size_t at = std::min(r.size() - 1, static_cast<size_t>(level * static_cast<double>(r.size())));
  return r[at];
}

void JackknifeSe(Distribution dist, std::span<const double> x, std::span<const double> f,
                 std::span<double> se) {
  const size_t n = x.size(), nf = f.size();
  for (double& v : se) v = std::nan("");
  // Leaving one out must still give FitLMoments its four values.
  if (n < 5) return;
  // Sums over the whole sample, and over the values above each: with x_i
  // left out, the values above it move down one rank.
  long double s0 = 0, s1 = 0, s2 = 0;
  for (size_t r = 0; r < n; ++r) {
    const long double v = x[r], rr = static_cast<long double>(r);
    s0 += v, s1 += rr * v, s2 += rr * (rr - 1) * v;
  }
  std::vector<long double> above0(n + 1, 0), above1(n + 1, 0);  // sums of x_r and of (r - 1) x_r, r >= i
  for (size_t r = n; r-- > 0;) {
    above0[r] = above0[r + 1] + x[r];
    above1[r] = above1[r + 1] + (static_cast<long double>(r) - 1) * x[r];
  }
  const long double m = static_cast<long double>(n - 1);  // the size of each rest
  std::vector<double> q(n * nf);
  std::vector<long double> mean(nf, 0);
  size_t good = 0;
  for (size_t i = 0; i < n; ++i) {
    const long double xi = x[i], ii = static_cast<long double>(i);
    const long double t0 = s0 - xi;
    // For 1, 2, 3, 4, 5 without the 2: s1 = 40, less 2 for the value itself, less 12 for those
    // above it, gives 26, the same as ranking 1, 3, 4, 5 afresh. This avoids a full pass over the
    // sample for each value left out.
    const long double t1 = s1 - ii * xi - above0[i + 1];
    const long double t2 = s2 - ii * (ii - 1) * xi - 2 * above1[i + 1];
    const long double b0 = t0 / m, b1 = t1 / (m * (m - 1)), b2 = t2 / (m * (m - 1) * (m - 2));
    LMoments lm;
    lm.n = static_cast<int>(n - 1);
    lm.l1 = static_cast<double>(b0);
    lm.l2 = static_cast<double>(2 * b1 - b0);
    lm.l3 = static_cast<double>(6 * b2 - 6 * b1 + b0);
    lm.cv = lm.l2 / lm.l1;
    lm.skew = lm.l3 / lm.l2;
    const FitResult fit = FitLMoments(dist, lm);
    // One failed refit abandons them all, and se keeps the NaN set at the start.
    if (!fit.ok) return;
    for (size_t k = 0; k < nf; ++k) {
      q[i * nf + k] = Quantile(dist, fit.params, f[k]);
      mean[k] += q[i * nf + k];
    }
    ++good;
  }
  for (size_t k = 0; k < nf; ++k) {
    const long double mk = mean[k] / static_cast<long double>(good);
    long double ss = 0;
    for (size_t i = 0; i < n; ++i) ss += (q[i * nf + k] - mk) * (q[i * nf + k] - mk);
    // The jackknife variance is (n - 1)/n times the sum of squares, not a sample variance, because
    // the leave-one-out estimates differ so little from each other.
    se[k] = static_cast<double>(std::sqrt(ss * (m / static_cast<long double>(n))));
  }
}

uint32_t Random::Below(uint32_t n) {
  // The high half of the product is the result, in 0 to n - 1, and the low half shows whether the
  // draw falls in the uneven remainder.
  uint64_t m = (Next() >> 32) * n;
  uint32_t low = static_cast<uint32_t>(m);
  if (low < n) {
    // This is 2^32 mod n, 4 for n = 6. Redrawing when low is under it gives each result equally
    // many draws. It is always less than n, so the test above skips the division in the common
    // case.
    const uint32_t floor = static_cast<uint32_t>(-n) % n;
    while (low < floor) {
      m = (Next() >> 32) * n;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<uint32_t>(m >> 32);
}

}  // namespace oska::idf
