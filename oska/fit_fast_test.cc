// The fast trials against the fit's extended-precision evaluation, on every
// path this processor can run: over many random point sets, every trial's
// stored sums, INTCPT, BLS and score, whether it is usable, the best trial,
// its score and the coefficients must be the same, bit for bit.
//
// OSKA_IDENTITY_SETS in the environment sets the number of random sets.
#include "oska/fit_fast.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <cstdio>

#include <gtest/gtest.h>

#include "oska/deck.h"
#include "oska/fast_exp.h"
#include "oska/fit.h"
#include "oska/records/test_util.h"

namespace oska::fastfit {
namespace {

using ld = long double;

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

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

std::string Describe(const PointSet& p) {
  std::ostringstream out;
  out.precision(9);
  for (int j = 1; j <= p.n; ++j) out << " (" << p.t[j] << ", " << p.i[j] << ")";
  return out.str();
}

// Random point sets of four kinds in turn: deck-like runs, the same with
// near-equal and repeated intensities, awkward durations, extreme
// intensities.
class Sets {
 public:
  explicit Sets(uint32_t seed) : rng_(seed) {}

  PointSet Next(int number) {
    switch (number % 5) {
      case 0:
      case 1:
        return Deck(false);
      case 2:
        return Deck(true);
      case 3:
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

  // b / (t + d)**e scattered, to 2 to 4 decimals as a gauge record gives it.
  float Intensity(double t, double b, double d, double e, double scatter) {
    double v = b / std::pow(t + d, e) * (1.0 + Uniform(-scatter, scatter));
    double unit = std::pow(10.0, Whole(2, 4));
    float r = static_cast<float>(std::round(v * unit) / unit);
    return r > 0.0f && std::isfinite(r) ? r : 0.01f;
  }

  // The five standard durations and more distinct whole ones from 0 to 60,
  // ascending, descending or shuffled. With `close`, some intensities
  // repeat the one before or lie a unit in the last place from it.
  PointSet Deck(bool close) {
    int n = Whole(5, kMaxPoints);
    bool used[61] = {};
    int durations[kMaxPoints];
    int count = 0;
    for (int t : {5, 10, 15, 30, 60}) used[durations[count++] = t] = true;
    while (count < n) {
      int t = Whole(0, 60);
      if (!used[t]) used[durations[count++] = t] = true;
    }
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
    double b = std::pow(10.0, Uniform(-1, 3)), d = Uniform(0, 40), e = Uniform(0.2, 1.5);
    double scatter = Uniform(0, 0.2);
    PointSet p;
    for (int k = 0; k < count; ++k) {
      float v = Intensity(durations[k], b, d, e, scatter);
      if (close && k > 0 && Whole(0, 2) == 0) {
        float last = p.i[p.n];
        v = Whole(0, 1) == 0 ? last : std::nextafter(last, Whole(0, 1) == 0 ? 0.0f : 1e30f);
      }
      p.Add(static_cast<float>(durations[k]), v);
    }
    return p;
  }

  // Durations the table does not hold or that stop trials: 0, -0, repeats
  // side by side, fractions, negatives, beyond 60; from 1 to 20 points.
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
        t = last;
      } else {
        t = kOdd[Whole(0, 9)];
      }
      p.Add(t, Intensity(t > 0 ? t : 1.0, b, d, e, 0.2));
      last = t;
    }
    return p;
  }

  // Whole durations, intensities anywhere from 1e-38 to 1e38.
  PointSet Extreme() {
    int n = Whole(2, kMaxPoints);
    PointSet p;
    for (int k = 0; k < n; ++k) {
      float v = static_cast<float>(std::pow(10.0, Uniform(-38, 38)));
      p.Add(static_cast<float>(Whole(0, 60)), v > 0.0f && std::isfinite(v) ? v : 1.0f);
    }
    return p;
  }

  std::mt19937 rng_;
};

int SetCount() {
  const char* text = std::getenv("OSKA_IDENTITY_SETS");
  int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 2000;
}

// The first difference between a fast trial and the recorded one, or "".
std::string Difference(const TrialValues& a, const FitTrialValues& b, const FitTrial& trace) {
  std::ostringstream out;
  out.precision(9);
  if (a.usable != trace.usable) {
    out << "usable " << a.usable << " != " << trace.usable;
    return out.str();
  }
  auto same = [&](const char* name, float x, float y) {
    if (out.tellp() == 0 && Bits(x) != Bits(y)) out << name << " " << x << " != " << y;
  };
  if (a.usable) {
    same("SX", a.SX, b.SX);
    same("SXY", a.SXY, b.SXY);
    same("SXX", a.SXX, b.SXX);
    same("INTCPT", a.INTCPT, b.INTCPT);
    same("BLS", a.BLS, b.BLS);
    same("DEVMAX", a.DEVMAX, b.DEVMAX);
  }
  return out.str();
}

bool SameResult(const FitResult& a, const FitResult& b) {
  return a.found == b.found && a.best == b.best && Bits(a.DEVBST) == Bits(b.DEVBST) &&
         (!a.found || (Bits(a.E) == Bits(b.E) && Bits(a.B) == Bits(b.B) &&
                       Bits(a.D) == Bits(b.D) && Bits(a.SBEST) == Bits(b.SBEST)));
}

class FitFastTest : public ::testing::TestWithParam<Path> {};

TEST_P(FitFastTest, EveryStoredValueMatchesTheExtendedEvaluation) {
  const Path path = GetParam();
  if (!Available(path)) GTEST_SKIP() << Name(path) << " not on this processor";
  static FitTrialValues recorded[kTrials];
  static FitTrial want_trace[kTrials], trace[kTrials];
  static TrialValues values[kTrials];
  const int count = SetCount();
  Sets sets(20261224);
  uint64_t deck_trials = 0, deck_exact = 0, exact = 0, usable = 0;
  int found = 0;
  testutil::Outcome o = testutil::Catch([&] {
    for (int number = 0; number < count; ++number) {
      PointSet p = sets.Next(number);
      FitResult want = FitPointsRecorded(p.n, p.t, p.i, recorded);
      FitPoints(p.n, p.t, p.i, want_trace);
      FitResult got = FitPointsOn(path, p.n, p.t, p.i, trace, values);
      for (int k = 0; k < kTrials; ++k) {
        ASSERT_EQ(Bits(trace[k].DTRY), Bits(want_trace[k].DTRY)) << "trial " << k;
        std::string diff = Difference(values[k], recorded[k], want_trace[k]);
        ASSERT_EQ(diff, "") << "set " << number << ", trial " << k << (values[k].exact ? " (exact)" : " (kernel)") << ":" << Describe(p);
        ASSERT_EQ(Bits(trace[k].DEVMAX), Bits(want_trace[k].DEVMAX))
            << "set " << number << ", trial " << k << ":" << Describe(p);
        exact += values[k].exact;
        usable += values[k].usable;
        if (number % 5 < 2) {
          ++deck_trials;
          deck_exact += values[k].exact;
        }
      }
      ASSERT_TRUE(SameResult(got, want)) << "set " << number << ":" << Describe(p);
      if (want.found) ++found;
    }
  });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.err, "");
  EXPECT_GT(found, count / 2);
  // The kernel decided nearly every trial of deck-like runs itself, and the
  // extended evaluation settled some of the others.
  EXPECT_LT(deck_exact * 1000, deck_trials) << deck_exact << " of " << deck_trials;
  EXPECT_GT(exact, 0u);
  EXPECT_GT(usable, exact);
  RecordProperty("sets", count);
  RecordProperty("exact_trials", static_cast<int>(exact));
  std::printf("%s: %d sets, %llu of %llu deck-like trials settled exactly, %llu in all\n",
              Name(path), count, static_cast<unsigned long long>(deck_exact),
              static_cast<unsigned long long>(deck_trials),
              static_cast<unsigned long long>(exact));
}

INSTANTIATE_TEST_SUITE_P(Paths, FitFastTest, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(Name(info.param)); });

// The table the trials read holds, for every whole duration and trial, the
// float of logl(t + DTRY) with the sum in extended precision.
TEST(FitFastTableTest, EveryEntryIsTheExtendedLogarithm) {
  float d = 0.0f;
  int entries = 0;
  for (int32_t k = 0; k < kTrials; ++k) {
    ASSERT_EQ(Bits(TrialD(k)), Bits(d)) << "trial " << k;
    for (int t = 0; t <= 60; ++t) {
      const ld sum = static_cast<ld>(t) + d;
      if (!(sum > 0)) {
        EXPECT_TRUE(std::isnan(TableLn(t, k)));
        continue;
      }
      ASSERT_EQ(Bits(TableLn(t, k)), Bits(static_cast<float>(std::log(sum))))
          << "t " << t << ", trial " << k;
      ++entries;
    }
    d = static_cast<float>(static_cast<ld>(d) + 0.1f);
  }
  EXPECT_EQ(entries, 61 * kTrials - 1);
}

// The double exponential within its bound of expl at the edges of its
// arguments and of its reduction; oska_exp_bound checks every argument.
TEST(FastExpTest, WithinItsBoundOfExpl) {
  const float limit = 88.72283935546875f;
  const float below = std::nextafter(limit, 0.0f);
  const float ln2 = static_cast<float>(std::log(2.0L));
  std::vector<float> xs = {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-20f, 1.0f, -1.0f, below, -below,
                           0.5f * ln2, std::nextafter(0.5f * ln2, 1.0f), 1.5f * ln2,
                           127.5f * ln2, -127.5f * ln2, 88.0f, -88.0f, -87.33655f};
  for (float x : xs) {
    const ld want = std::exp(static_cast<ld>(x));
    const ld got = FastExp(x);
    EXPECT_LE(std::fabs(got - want), kFastExpBound * want) << "x " << x;
  }
  EXPECT_EQ(FastExp(0.0), 1.0);
  EXPECT_EQ(FastExp(-0.0), 1.0);
}

}  // namespace
}  // namespace oska::fastfit
