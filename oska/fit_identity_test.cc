// The fit against its plain evaluation: every trial computes ln(T(j) + DTRY)
// afresh, with no table of logarithms. Over many random point sets, every
// value that the fit stores in every trial, every comparison it makes (the
// pairs passed over, the pairs that raise DEVMAX, where a trial stops, the
// best so far) and the coefficients must be the same, bit for bit.
//
// OSKA_IDENTITY_SETS in the environment sets the number of random sets.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "oska/deck.h"
#include "oska/fit.h"
#include "oska/numeric.h"
#include "oska/records/runtime.h"
#include "oska/records/test_util.h"

namespace oska {
namespace {

// ---- The plain evaluation, step by step, with its own working storage ----
namespace plain {

using ld = long double;

constexpr float kStart = 999999.0f;
constexpr float kStep = 0.1f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr unsigned kSite = 0;  // no call here may report

float Y[kMaxPoints + 1], X[kMaxPoints + 1], S[kMaxPoints + 1];
float FN, DTRY, SX, SY, SXY, SXX, SLOPE, INTCPT, BLS, APAIR, DEVMAX;
float DEVBST, DBEST, SBEST, BBEST;

// e**x in extended precision; the numeric function only where it serves x.
ld ExpOf(float x) {
  return std::fabs(static_cast<ld>(x)) < kExpLimit ? Exp(x, kSite) : std::exp(static_cast<ld>(x));
}

bool Trial(int32_t n, const float (&t)[kMaxPoints + 1], FitTrialValues& v) {
  for (int j = 1; j <= n; ++j) {
    ld sum = static_cast<ld>(t[j]) + DTRY;
    if (!(sum > 0)) {
      v.stop = 1;
      return false;
    }
    X[j] = static_cast<float>(Ln(sum, kSite));
  }
  SX = SY = SXY = SXX = 0.0f;
  for (int j = 1; j <= n; ++j) {
    SX = static_cast<float>(static_cast<ld>(SX) + X[j]);
    SY = static_cast<float>(static_cast<ld>(SY) + Y[j]);
    SXY = static_cast<float>(SXY + static_cast<ld>(Y[j]) * X[j]);
    SXX = static_cast<float>(SXX + static_cast<ld>(X[j]) * X[j]);
  }
  ld slope = (static_cast<ld>(SY) * SX - static_cast<ld>(FN) * SXY) /
             (static_cast<ld>(SX) * SX - static_cast<ld>(FN) * SXX);
  SLOPE = static_cast<float>(slope);
  INTCPT = static_cast<float>((SY - slope * SX) / FN);
  if (!std::isfinite(SLOPE) || !std::isfinite(INTCPT) || INTCPT >= kExpLimit) {
    v.stop = 2;
    return false;
  }
  BLS = static_cast<float>(ExpOf(INTCPT));
  if (!std::isfinite(static_cast<float>(static_cast<ld>(BLS) * 10))) {
    v.stop = 3;
    return false;
  }
  DEVMAX = 0.0f;
  for (int j = 1; j <= n - 1; ++j) {
    if (X[j] == X[j + 1]) {
      v.skipped |= 1u << j;
      continue;
    }
    ld s = (static_cast<ld>(Y[j]) - Y[j + 1]) / (static_cast<ld>(X[j]) - X[j + 1]);
    S[j] = static_cast<float>(s);
    APAIR = static_cast<float>(Y[j] - X[j] * s);
    v.A[j] = APAIR;
    ld dev = std::fabs(ExpOf(APAIR) - BLS);
    if (dev > DEVMAX) {
      DEVMAX = static_cast<float>(dev);
      v.raised |= 1u << j;
    }
    v.DEV[j] = DEVMAX;
  }
  v.stop = 0;
  return true;
}

FitResult Fit(int32_t n, const float (&t)[kMaxPoints + 1], const float (&i)[kMaxPoints + 1],
              FitTrialValues* values, FitTrial* trace) {
  for (int j = 1; j <= n; ++j) Y[j] = static_cast<float>(Ln(i[j], kSite));
  FN = static_cast<float>(n);
  DEVBST = kStart;
  DBEST = 0.0f;
  DTRY = 0.0f;
  int32_t best = -1;
  for (int32_t k = 0; k < kTrials; ++k) {
    FitTrialValues& v = values[k];
    v = FitTrialValues{};
    bool usable = Trial(n, t, v);
    if (usable && DEVMAX < DEVBST) {
      DEVBST = DEVMAX;
      DBEST = DTRY;
      SBEST = SLOPE;
      BBEST = BLS;
      best = k;
    }
    v.DTRY = DTRY;
    v.FN = FN;
    for (int j = 1; j <= n; ++j) {
      v.Y[j] = Y[j];
      v.X[j] = X[j];
    }
    for (int j = 1; j <= n - 1; ++j) v.S[j] = S[j];
    v.SX = SX;
    v.SY = SY;
    v.SXY = SXY;
    v.SXX = SXX;
    v.SLOPE = SLOPE;
    v.INTCPT = INTCPT;
    v.BLS = BLS;
    v.APAIR = APAIR;
    v.DEVMAX = DEVMAX;
    v.DEVBST = DEVBST;
    v.DBEST = DBEST;
    v.SBEST = SBEST;
    v.BBEST = BBEST;
    trace[k] = {DTRY, usable ? DEVMAX : kNaN, usable};
    DTRY = static_cast<float>(static_cast<ld>(DTRY) + kStep);
  }
  if (best < 0) return {false, 0.0f, 0.0f, 0.0f, 0.0f, best, DEVBST};
  FitResult r{true, 0.0f, 0.0f, 0.0f, SBEST, best, DEVBST};
  r.E = static_cast<float>(Round(std::fabs(static_cast<ld>(SBEST)) * 1000, kSite) / 1000);
  float b10 = static_cast<float>(static_cast<ld>(BBEST) * 10);
  r.B = static_cast<float>(Round(b10, kSite) / 10);
  float d10 = static_cast<float>(static_cast<ld>(DBEST) * 10);
  r.D = static_cast<float>(Round(d10, kSite) / 10);
  return r;
}

}  // namespace plain

// ---- Comparison, bit for bit ----

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

// The first difference between two records of one trial, or "".
std::string Difference(int32_t n, const FitTrialValues& a, const FitTrialValues& b) {
  std::ostringstream out;
  out.precision(9);
  auto scalar = [&](const char* name, float x, float y) {
    if (out.tellp() == 0 && Bits(x) != Bits(y)) out << name << " " << x << " != " << y;
  };
  auto array = [&](const char* name, const float* x, const float* y, int last) {
    for (int j = 1; j <= last && out.tellp() == 0; ++j) {
      if (Bits(x[j]) != Bits(y[j])) out << name << "(" << j << ") " << x[j] << " != " << y[j];
    }
  };
  scalar("DTRY", a.DTRY, b.DTRY);
  scalar("FN", a.FN, b.FN);
  array("Y", a.Y, b.Y, n);
  array("X", a.X, b.X, n);
  array("S", a.S, b.S, n - 1);
  array("APAIR of pair", a.A, b.A, n);
  array("DEVMAX after pair", a.DEV, b.DEV, n);
  scalar("SX", a.SX, b.SX);
  scalar("SY", a.SY, b.SY);
  scalar("SXY", a.SXY, b.SXY);
  scalar("SXX", a.SXX, b.SXX);
  scalar("SLOPE", a.SLOPE, b.SLOPE);
  scalar("INTCPT", a.INTCPT, b.INTCPT);
  scalar("BLS", a.BLS, b.BLS);
  scalar("APAIR", a.APAIR, b.APAIR);
  scalar("DEVMAX", a.DEVMAX, b.DEVMAX);
  scalar("DEVBST", a.DEVBST, b.DEVBST);
  scalar("DBEST", a.DBEST, b.DBEST);
  scalar("SBEST", a.SBEST, b.SBEST);
  scalar("BBEST", a.BBEST, b.BBEST);
  if (out.tellp() == 0 && a.skipped != b.skipped) out << "pairs passed over differ";
  if (out.tellp() == 0 && a.raised != b.raised) out << "pairs raising DEVMAX differ";
  if (out.tellp() == 0 && a.stop != b.stop) out << "stop " << a.stop << " != " << b.stop;
  return out.str();
}

bool SameResult(const FitResult& a, const FitResult& b) {
  return a.found == b.found && a.best == b.best && Bits(a.DEVBST) == Bits(b.DEVBST) &&
         (!a.found || (Bits(a.E) == Bits(b.E) && Bits(a.B) == Bits(b.B) && Bits(a.D) == Bits(b.D) &&
                       Bits(a.SBEST) == Bits(b.SBEST)));
}

// ---- Random point sets ----

struct PointSet {
  int32_t n = 0;
  float t[kMaxPoints + 1] = {};
  float i[kMaxPoints + 1] = {};
  void Add(float tv, float iv) {
    ++n;
    t[n] = tv;
    i[n] = iv;
  }
};

class Sets {
 public:
  explicit Sets(uint32_t seed) : rng_(seed) {}

  // Kinds in turn: a deck's run, a run with awkward durations, a run with
  // extreme intensities.
  PointSet Next(int number) {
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

 private:
  double Uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
  }
  int Whole(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // Intensities of a rainfall curve b / (t + d)**e, scattered by up to
  // `scatter`, as a gauge record gives them (2 to 4 decimals).
  float Intensity(double t, double b, double d, double e, double scatter) {
    double v = b / std::pow(t + d, e) * (1.0 + Uniform(-scatter, scatter));
    double unit = std::pow(10.0, Whole(2, 4));
    float r = static_cast<float>(std::round(v * unit) / unit);
    return r > 0.0f && std::isfinite(r) ? r : 0.01f;
  }

  // The five standard durations and more distinct whole ones up to 60, in
  // ascending, descending or shuffled order.
  PointSet Deck() {
    int n = Whole(5, kMaxPoints);
    bool used[61] = {};
    int durations[kMaxPoints];
    int count = 0;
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

  void Order(int* durations, int count) {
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
  PointSet Awkward() {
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
      double at = t > 0 ? t : 1.0;
      p.Add(t, Intensity(at, b, d, e, 0.2));
      last = t;
    }
    return p;
  }

  // Whole durations with intensities anywhere from 1e-38 to 1e38, so that
  // lines, b values and pair values leave the range exp serves.
  PointSet Extreme() {
    int n = Whole(2, kMaxPoints);
    PointSet p;
    for (int k = 0; k < n; ++k) {
      float t = static_cast<float>(Whole(0, 60));
      float v = static_cast<float>(std::pow(10.0, Uniform(-38, 38)));
      p.Add(t, v > 0.0f && std::isfinite(v) ? v : 1.0f);
    }
    return p;
  }

  std::mt19937 rng_;
};

int SetCount() {
  const char* text = std::getenv("OSKA_IDENTITY_SETS");
  int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 1000;
}

std::string Describe(const PointSet& p) {
  std::ostringstream out;
  out.precision(9);
  for (int j = 1; j <= p.n; ++j) out << " (" << p.t[j] << ", " << p.i[j] << ")";
  return out.str();
}

TEST(FitIdentityTest, EveryStoredValueMatchesThePlainEvaluation) {
  static FitTrialValues plain_values[kTrials], values[kTrials];
  static FitTrial plain_trace[kTrials], trace[kTrials];
  const int count = SetCount();
  Sets sets(20261222);
  int stops[4] = {};
  int skipped = 0, found = 0, beyond = 0;
  testutil::Outcome o = testutil::Catch([&] {
    // Where a trial stops early, values of an earlier fit stay in the
    // working storage: one fit of 20 points through both first makes them
    // the same.
    PointSet prime;
    for (int j = 1; j <= kMaxPoints; ++j) prime.Add(static_cast<float>(3 * j), 40.0f / j);
    plain::Fit(prime.n, prime.t, prime.i, plain_values, plain_trace);
    FitPoints(prime.n, prime.t, prime.i);
    for (int number = 0; number < count; ++number) {
      PointSet p = sets.Next(number);
      FitResult want = plain::Fit(p.n, p.t, p.i, plain_values, plain_trace);
      FitResult recorded = FitPointsRecorded(p.n, p.t, p.i, values);
      for (int k = 0; k < kTrials; ++k) {
        std::string diff = Difference(p.n, values[k], plain_values[k]);
        ASSERT_EQ(diff, "") << "set " << number << ", trial " << k << ":" << Describe(p);
        ++stops[values[k].stop];
        if (values[k].skipped != 0) ++skipped;
        for (int j = 1; j < p.n && values[k].stop == 0; ++j) {
          if (std::fabs(static_cast<long double>(values[k].A[j])) >= kExpLimit) {
            ++beyond;
            break;
          }
        }
      }
      ASSERT_TRUE(SameResult(recorded, want)) << "set " << number << ":" << Describe(p);
      // The fit as the program calls it, the table now warm for these
      // durations.
      FitResult plain_call = FitPoints(p.n, p.t, p.i, trace);
      ASSERT_TRUE(SameResult(plain_call, want)) << "set " << number << ":" << Describe(p);
      for (int k = 0; k < kTrials; ++k) {
        const FitTrial& a = trace[k];
        const FitTrial& b = plain_trace[k];
        ASSERT_TRUE(Bits(a.DTRY) == Bits(b.DTRY) && Bits(a.DEVMAX) == Bits(b.DEVMAX) &&
                    a.usable == b.usable)
            << "set " << number << ", trial " << k << ": DTRY " << a.DTRY << " " << b.DTRY
            << ", DEVMAX " << a.DEVMAX << " " << b.DEVMAX;
      }
      if (want.found) ++found;
    }
  });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.err, "");  // no numeric function was called outside what it serves
  // The sets reach every way a trial can end, and pairs passed over.
  EXPECT_GT(stops[0], 0) << "no trial scored";
  EXPECT_GT(stops[1], 0) << "no trial without X";
  EXPECT_GT(stops[2], 0) << "no trial without a line";
  EXPECT_GT(stops[3], 0) << "no trial whose b is too large";
  EXPECT_GT(beyond, 0) << "no scored trial with a pair value beyond exp";
  EXPECT_GT(skipped, 0) << "no pair passed over";
  EXPECT_GT(found, count / 2);
  RecordProperty("sets", count);
}

}  // namespace
}  // namespace oska
