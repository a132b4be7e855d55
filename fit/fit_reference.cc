/*
 * Runs the whole fit in plain scalar code, one trial after another, and supplies the point sets
 * and comparisons for checking another fit against it. Arithmetic is done in long double, and a
 * value drops to float only where it is stored in the working storage or the result. Fit takes the
 * logarithms of the intensities once, then calls Trial for each DTRY on one shared FitWork, so
 * what a trial leaves unwritten stays from earlier ones. Each trial is copied out as a record,
 * which Difference compares bit by bit. The PointSets generators share one random stream, so a set
 * depends on all the draws made before it.
 */
#include "fit/fit_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fit/call_sites.h"
#include "runtime/numeric.h"

namespace oska::reference {
namespace {

using ld = long double;

constexpr float kStart = 999999.0f;

constexpr unsigned kSite = 0;  // no call here may report

// e**x in extended precision; the numeric function only where it serves x.
ld ExpOf(float x) {
  // The comparison is false for NaN, so NaN goes to std::exp along with values at or beyond the
  // limit on either side.
  return std::fabs(static_cast<ld>(x)) < kExpLimit ? Exp(x, kSite) : std::exp(static_cast<ld>(x));
}

// One trial at v.DTRY, the working storage v as the fit leaves it.
TrialEnd Trial(const PointSet& p, FitWork& v, PairLog& log) {
  const int32_t n = p.n;
  for (int j = 1; j <= n; ++j) {
    ld sum = static_cast<ld>(p.t[j]) + v.DTRY;
    // Written as a negation so that NaN ends the trial as well as zero and negatives. X before j
    // already holds this trial's values; X from j on, the sums and the line keep what they had.
    if (!(sum > 0)) return kNoX;
    v.X[j] = static_cast<float>(Ln(sum, kSite));
  }

  v.SX = 0.0f;
  v.SY = 0.0f;
  v.SXY = 0.0f;
  v.SXX = 0.0f;
  for (int j = 1; j <= n; ++j) {
    // Each running sum is rounded to float after every point, so the order of the points can
    // change the last bits. Adding up in long double and rounding once would give other results.
    v.SX = static_cast<float>(static_cast<ld>(v.SX) + v.X[j]);
    v.SY = static_cast<float>(static_cast<ld>(v.SY) + v.Y[j]);
    v.SXY = static_cast<float>(static_cast<ld>(v.SXY) + static_cast<ld>(v.Y[j]) * v.X[j]);
    v.SXX = static_cast<float>(static_cast<ld>(v.SXX) + static_cast<ld>(v.X[j]) * v.X[j]);
  }

  // The slope, then the intercept from the slope unrounded.
  const ld SX = v.SX, SY = v.SY, SXY = v.SXY, SXX = v.SXX, FN = v.FN;
  // Least squares with the signs of numerator and denominator both reversed. For X = 0, 1 and Y =
  // 3, 1 the sums are SX 1, SY 4, SXY 1, SXX 1: slope (4 - 2) / (1 - 2) = -2, intercept (4 + 2) /
  // 2 = 3.
  const ld slope = (SY * SX - FN * SXY) / (SX * SX - FN * SXX);
  v.SLOPE = static_cast<float>(slope);
  v.INTCPT = static_cast<float>((SY - slope * SX) / FN);
  // A zero denominator shows up here as an infinity or NaN. Only a large positive intercept is
  // refused; a large negative one passes, and ExpOf takes it to std::exp.
  if (!std::isfinite(v.SLOPE) || !std::isfinite(v.INTCPT) || v.INTCPT >= kExpLimit) {
    return kNoLine;
  }
  v.BLS = static_cast<float>(ExpOf(v.INTCPT));
  // Fit later stores ten times the best BLS in a float, so a trial whose product would overflow
  // must not be scored.
  if (!std::isfinite(static_cast<float>(static_cast<ld>(v.BLS) * 10))) return kNoB;

  v.DEVMAX = 0.0f;
  for (int j = 1; j <= n - 1; ++j) {
    if (v.X[j] == v.X[j + 1]) {
      // Bit j stands for the pair j, j + 1, so bit 0 stays clear. The pair's log entries stay 0,
      // while S[j] keeps its older value.
      log.skipped |= 1u << j;
      continue;
    }
    // The pair slope, then APAIR from the slope unrounded.
    const ld s = (static_cast<ld>(v.Y[j]) - v.Y[j + 1]) / (static_cast<ld>(v.X[j]) - v.X[j + 1]);
    v.S[j] = static_cast<float>(s);
    v.APAIR = static_cast<float>(static_cast<ld>(v.Y[j]) - static_cast<ld>(v.X[j]) * s);
    log.A[j] = v.APAIR;
    const ld deviation = std::fabs(ExpOf(v.APAIR) - static_cast<ld>(v.BLS));
    // The unrounded deviation is compared with the float maximum. If that was rounded down, an
    // equal deviation later still sets its raised bit though DEVMAX stays the same. NaN never
    // raises it.
    if (deviation > v.DEVMAX) {
      v.DEVMAX = static_cast<float>(deviation);
      log.raised |= 1u << j;
    }
    log.DEV[j] = v.DEVMAX;
  }
  return kScored;
}

// Comparing bits tells 0 from -0 and lets identical NaNs match, neither of which == does.
uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

}  // namespace

// The caller provides room for kTrials records, and all of them are written, whether or not a
// trial was scored.
FitResult Fit(const PointSet& p, TrialRecord* records) {
  FitWork v{};
  for (int j = 1; j <= p.n; ++j) v.Y[j] = static_cast<float>(Ln(p.i[j], kSite));
  v.FN = static_cast<float>(p.n);

  v.DEVBST = kStart;
  v.DBEST = 0.0f;
  v.DTRY = 0.0f;
  int32_t best = -1;
  for (int32_t k = 0; k < kTrials; ++k) {
    PairLog log{};
    TrialEnd end = Trial(p, v, log);
    // Strictly less, so the earliest of equal trials wins, and a DEVMAX of kStart or more is never
    // chosen.
    if (end == kScored && v.DEVMAX < v.DEVBST) {
      v.DEVBST = v.DEVMAX;
      v.DBEST = v.DTRY;
      v.SBEST = v.SLOPE;
      v.BBEST = v.BLS;
      best = k;
    }
    // Copied after the best values are updated but before DTRY moves on, so the record holds the
    // DTRY it was tried with.
    records[k] = {v, end, log};
    // DTRY is accumulated in float, and its rounding carries forward; k * kTrialStep could differ
    // in the last bits.
    v.DTRY = static_cast<float>(static_cast<ld>(v.DTRY) + kTrialStep);
  }
  if (best < 0) return {false, 0.0f, 0.0f, 0.0f, 0.0f, best, v.DEVBST};

  FitResult r{true, 0.0f, 0.0f, 0.0f, v.SBEST, best, v.DEVBST};
  // The scaled slope goes to Round without a stop in float, whereas B and D are first stored as
  // floats after scaling by 10. That extra rounding can decide a value close to a tie.
  r.E = static_cast<float>(Round(std::fabs(static_cast<ld>(v.SBEST)) * 1000, kSite) / 1000);
  const float b10 = static_cast<float>(static_cast<ld>(v.BBEST) * 10);
  r.B = static_cast<float>(Round(b10, kSite) / 10);
  const float d10 = static_cast<float>(static_cast<ld>(v.DBEST) * 10);
  r.D = static_cast<float>(Round(d10, kSite) / 10);
  return r;
}

// Returns the first difference only, or an empty string if there is none: each check runs only
// while nothing has been written. Inputs come before what is computed from them, so the name
// reported lies near the cause. Nine digits are enough to tell any two floats apart.
std::string Difference(const TrialRecord& a, const TrialRecord& b) {
  std::ostringstream out;
  out.precision(9);
  auto scalar = [&](const char* name, float x, float y) {
    if (out.tellp() == 0 && Bits(x) != Bits(y)) out << name << " " << x << " != " << y;
  };
  auto array = [&](const char* name, const float (&x)[kMaxPoints + 1],
                   const float (&y)[kMaxPoints + 1]) {
    // Covers index 0 and the entries beyond n too, so leftovers from earlier trials must agree as
    // well.
    for (int j = 0; j <= kMaxPoints && out.tellp() == 0; ++j) {
      if (Bits(x[j]) != Bits(y[j])) out << name << "(" << j << ") " << x[j] << " != " << y[j];
    }
  };
  const FitWork& v = a.work;
  const FitWork& w = b.work;
  scalar("DTRY", v.DTRY, w.DTRY);
  scalar("FN", v.FN, w.FN);
  array("Y", v.Y, w.Y);
  array("X", v.X, w.X);
  array("S", v.S, w.S);
  array("APAIR of pair", a.pairs.A, b.pairs.A);
  array("DEVMAX after pair", a.pairs.DEV, b.pairs.DEV);
  scalar("SX", v.SX, w.SX);
  scalar("SY", v.SY, w.SY);
  scalar("SXY", v.SXY, w.SXY);
  scalar("SXX", v.SXX, w.SXX);
  scalar("SLOPE", v.SLOPE, w.SLOPE);
  scalar("INTCPT", v.INTCPT, w.INTCPT);
  scalar("BLS", v.BLS, w.BLS);
  scalar("APAIR", v.APAIR, w.APAIR);
  scalar("DEVMAX", v.DEVMAX, w.DEVMAX);
  scalar("DEVBST", v.DEVBST, w.DEVBST);
  scalar("DBEST", v.DBEST, w.DBEST);
  scalar("SBEST", v.SBEST, w.SBEST);
  scalar("BBEST", v.BBEST, w.BBEST);
  if (out.tellp() == 0 && a.pairs.skipped != b.pairs.skipped) out << "pairs passed over differ";
  if (out.tellp() == 0 && a.pairs.raised != b.pairs.raised) out << "pairs raising DEVMAX differ";
  if (out.tellp() == 0 && a.end != b.end) out << "end " << a.end << " != " << b.end;
  return out.str();
}

// Without a best trial only found, best and DEVBST count.
bool SameResult(const FitResult& a, const FitResult& b) {
  return a.found == b.found && a.best == b.best && Bits(a.DEVBST) == Bits(b.DEVBST) &&
         (!a.found || (Bits(a.E) == Bits(b.E) && Bits(a.B) == Bits(b.B) &&
                       Bits(a.D) == Bits(b.D) && Bits(a.SBEST) == Bits(b.SBEST)));
}

std::string Describe(const PointSet& p) {
  std::ostringstream out;
  out.precision(9);
  for (int j = 1; j <= p.n; ++j) out << " (" << p.t[j] << ", " << p.i[j] << ")";
  return out.str();
}

PointSet PointSets::Next(int number) {
  // Of every four numbers two give Deck: 4 and 5 do, 6 gives Awkward, 7 Extreme.
  switch (number % 4) {
    case 0:
    case 1:
      return Deck();
    case 2:
      return Awkward();
    default:
      return Extreme();
  }
}

double PointSets::Uniform(double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng_);
}

int PointSets::Whole(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

// Intensities of a rainfall curve b / (t + d)**e, scattered by up to
// `scatter`, as a gauge record gives them (2 to 4 decimals).
float PointSets::Intensity(double t, double b, double d, double e, double scatter) {
  double v = b / std::pow(t + d, e) * (1.0 + Uniform(-scatter, scatter));
  double unit = std::pow(10.0, Whole(2, 4));
  float r = static_cast<float>(std::round(v * unit) / unit);
  // The fit takes the logarithm, so the intensity must be positive: 0.004 rounded to 2 decimals is
  // 0 and becomes 0.01.
  return r > 0.0f && std::isfinite(r) ? r : 0.01f;
}

// The five standard durations and more distinct whole ones up to 60, in
// ascending, descending or shuffled order.
PointSet PointSets::Deck() {
  int n = Whole(5, kMaxPoints);
  bool used[61] = {};
  int durations[kMaxPoints];
  int count = 0;
  // The inner assignment stores the duration and the outer marks it used, which is how the loop
  // below rejects repeats.
  for (int t : {5, 10, 15, 30, 60}) used[durations[count++] = t] = true;
  while (count < n) {
    int t = Whole(0, 60);
    if (!used[t]) used[durations[count++] = t] = true;
  }
  Order(durations, count);
  double b = Uniform(5, 120), d = Uniform(0, 40), e = Uniform(0.3, 1.2);
  double scatter = Uniform(0, 0.15);
  PointSet p;
  for (int k = 0; k < count; ++k) {
    p.Add(static_cast<float>(durations[k]), Intensity(durations[k], b, d, e, scatter));
  }
  return p;
}

void PointSets::Order(int* durations, int count) {
  switch (Whole(0, 2)) {
    case 0:
      std::sort(durations, durations + count);
      break;
    case 1:
      std::sort(durations, durations + count, [](int a, int b) { return a > b; });
      break;
    default:
      std::shuffle(durations, durations + count, rng_);
  }
}

// Durations the table does not hold or that stop trials: 0, negative
// zero, repeats side by side, fractions, negatives, beyond 60; and runs
// of any length from 1 point.
PointSet PointSets::Awkward() {
  static constexpr float kOdd[] = {0.0f,  -0.0f, 7.5f,  0.25f, -3.0f,
                                   -0.5f, 61.0f, 90.0f, 1e6f,  59.9f};
  int n = Whole(1, kMaxPoints);
  double b = Uniform(5, 120), d = Uniform(0, 40), e = Uniform(0.3, 1.2);
  PointSet p;
  float last = 5.0f;
  while (p.n < n) {
    float t;
    int pick = Whole(0, 9);
    if (pick < 4) {
      t = static_cast<float>(Whole(0, 60));
    } else if (pick < 6) {
      t = last;  // the same duration again
    } else {
      t = kOdd[Whole(0, 9)];
    }
    // A duration of zero or less takes the intensity of duration 1, since a negative base under a
    // fractional power would give NaN.
    double at = t > 0 ? t : 1.0;
    p.Add(t, Intensity(at, b, d, e, 0.2));
    last = t;
  }
  return p;
}

// Whole durations with intensities anywhere from 1e-38 to 1e38, so that
// lines, b values and pair values leave the range exp serves.
PointSet PointSets::Extreme() {
  int n = Whole(2, kMaxPoints);
  PointSet p;
  for (int k = 0; k < n; ++k) {
    float t = static_cast<float>(Whole(0, 60));
    // The exponent is drawn evenly, so the logarithms spread evenly over about -87.5 to 87.5.
    float v = static_cast<float>(std::pow(10.0, Uniform(-38, 38)));
    p.Add(t, v > 0.0f && std::isfinite(v) ? v : 1.0f);
  }
  return p;
}

int SetCount() {
  const char* text = std::getenv("OSKA_IDENTITY_SETS");
  // atoi gives 0 for text that is no number, so "abc", "0" and "-5" all mean 1000 sets, as does an
  // unset variable.
  int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 1000;
}

}  // namespace oska::reference
