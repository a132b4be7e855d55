// The fit on every path this processor can run against the reference fit:
// over many random point sets, every trial's stored sums, INTCPT, BLS and
// score, whether it was scored, the best trial, its score, its slope and
// the coefficients must be the same, bit for bit.
//
// OSKA_IDENTITY_SETS in the environment sets the number of random sets.
#include "fit/fit_fast.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fit/fast_exp.h"
#include "fit/fit.h"
#include "fit/fit_reference.h"
#include "fit/fit_recorded.h"
#include "format/deck_format.h"
#include "runtime/test_util.h"

namespace oska::fastfit {
namespace {

using ld = long double;

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

// The reference's random sets, and of its deck-like runs every other one
// changed: scaled by a power of ten from 0.001 to 10 and rounded to 2 to 4
// decimals again (small intensities repeat), and some intensities made
// equal to the one before or a unit in the last place from it.
class Sets {
 public:
  explicit Sets(uint32_t seed) : sets_(seed), rng_(seed) {}

  // Whether set `number` is deck-like.
  static bool DeckLike(int number) { return number % 4 < 2; }

  PointSet Next(int number) {
    PointSet p = sets_.Next(number);
    if (!DeckLike(number) || number % 8 >= 2) return p;
    const double scale = std::pow(10.0, Whole(-3, 1));
    const double unit = std::pow(10.0, Whole(2, 4));
    for (int j = 1; j <= p.n; ++j) {
      float v = static_cast<float>(std::round(p.i[j] * scale * unit) / unit);
      if (j > 1 && Whole(0, 3) == 0) {
        v = Whole(0, 1) == 0 ? p.i[j - 1] : std::nextafter(p.i[j - 1], Whole(0, 1) ? 0.0f : 1e9f);
      }
      p.i[j] = v > 0.0f ? v : static_cast<float>(1 / unit);
    }
    return p;
  }

 private:
  int Whole(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  reference::PointSets sets_;
  std::mt19937 rng_;
};

// The first difference between a fast trial and the reference's, or "".
std::string Difference(const TrialValues& a, const TrialRecord& b) {
  std::ostringstream out;
  out.precision(9);
  const bool usable = b.end == kScored;
  if (a.usable != usable) {
    out << "usable " << a.usable << " != " << usable;
    return out.str();
  }
  auto same = [&](const char* name, float x, float y) {
    if (out.tellp() == 0 && Bits(x) != Bits(y)) out << name << " " << x << " != " << y;
  };
  if (usable) {
    same("SX", a.SX, b.work.SX);
    same("SXY", a.SXY, b.work.SXY);
    same("SXX", a.SXX, b.work.SXX);
    same("INTCPT", a.INTCPT, b.work.INTCPT);
    same("BLS", a.BLS, b.work.BLS);
    same("DEVMAX", a.DEVMAX, b.work.DEVMAX);
  }
  return out.str();
}

class FitFastTest : public ::testing::TestWithParam<Path> {};

TEST_P(FitFastTest, EveryStoredValueMatchesTheReference) {
  const Path path = GetParam();
  if (!Available(path)) GTEST_SKIP() << Name(path) << " not on this processor";
  auto want = std::make_unique<TrialRecord[]>(kTrials);
  auto values = std::make_unique<TrialValues[]>(kTrials);
  const int count = reference::SetCount();
  Sets sets(20261224);
  uint64_t deck_trials = 0, deck_exact = 0, exact = 0, usable = 0;
  int found = 0;
  const Counters before = CountersOf(path);
  testutil::Outcome o = testutil::Catch([&] {
    for (int number = 0; number < count; ++number) {
      PointSet p = sets.Next(number);
      FitResult plain = reference::Fit(p, want.get());
      FitResult got = FitPointsOn(path, p.n, p.t, p.i, values.get());
      for (int k = 0; k < kTrials; ++k) {
        std::string diff = Difference(values[k], want[k]);
        ASSERT_EQ(diff, "") << "set " << number << ", trial " << k
                            << (values[k].exact ? " (extended)" : " (vector)") << ":"
                            << reference::Describe(p);
        exact += values[k].exact;
        usable += values[k].usable;
        if (Sets::DeckLike(number)) {
          ++deck_trials;
          deck_exact += values[k].exact;
        }
      }
      ASSERT_TRUE(reference::SameResult(got, plain))
          << "set " << number << ":" << reference::Describe(p);
      if (plain.found) ++found;
    }
  });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.err, "");
  EXPECT_GT(found, count / 2);
  // The vectors decided nearly every trial of the deck-like runs, and the
  // extended evaluation settled some trials.
  EXPECT_LT(deck_exact * 1000, deck_trials) << deck_exact << " of " << deck_trials;
  EXPECT_GT(exact, 0u);
  EXPECT_GT(usable, exact);
  const Counters after = CountersOf(path);
  EXPECT_EQ(after.fits - before.fits, static_cast<uint64_t>(count));
  EXPECT_EQ(after.exact_trials - before.exact_trials, exact);
  RecordProperty("sets", count);
  RecordProperty("deck_like_trials_settled_exactly", std::to_string(deck_exact) + " of " +
                                                         std::to_string(deck_trials));
  RecordProperty("trials_settled_exactly", std::to_string(exact));
}

// Point sets that put one trial right at a boundary that one of the
// kernel's checks guards, where the double value rounds to another float
// than the extended one (random sets come this close about once in 10^9
// values, so these were searched for). Without the check the trial would
// be decided in doubles with a wrong value; with it, it must go to the
// extended evaluation, and every trial must match the reference.
struct Boundary {
  const char* check;
  int trial;
  std::vector<std::pair<float, float>> points;  // (t, i)
};

const Boundary kBoundaries[] = {
    // ln b next to 0, a fraction of the terms it is the difference of
    {"INTCPT", 376, {{5, 0x1.7d56d4p-9f}, {10, 0x1.6b18a8p-9f}, {15, 0x1.1212d6p-9f}}},
    {"INTCPT", 72,
     {{5, 0x1.847c7ep-4f}, {10, 0x1.382f2ep-4f}, {15, 0x1.ef2a74p-5f}, {30, 0x1.22096p-5f},
      {60, 0x1.51e41ap-6f}}},
    // a pair's ln b next to 0, from a pair that sets the score
    {"APAIR", 629, {{5, 0x1.025606p-7f}, {10, 0x1.c36c46p-8f}, {15, 0x1.8facaap-8f}}},
    {"APAIR", 419,
     {{5, 0x1.f94956p-4f}, {10, 0x1.de33fep-4f}, {15, 0x1.c6df48p-4f}, {30, 0x1.9085fap-4f},
      {60, 0x1.4b55f4p-4f}}},
    // the last addition to SXY: a sum the double rounds onto a midpoint
    {"SXY", 198,
     {{5, 0x1.7ae148p+3f}, {10, 0x1.633334p+3f}, {15, 0x1.3b851ep+3f}, {30, 0x1.028f5cp+3f},
      {60, 0x1.ae147ap+2f}, {45, 0x1.0aab7p+0f}}},
    {"SXY", 533,
     {{5, 0x1.8e6666p+4f}, {10, 0x1.fa3d7p+3f}, {15, 0x1.bb851ep+3f}, {30, 0x1.e7ae14p+2f},
      {60, 0x1.466666p+2f}, {45, 0x1.0c2166p+0f}}},
    // SXX: X(1) so near 0 (t + DTRY a unit from 1) that the double sum
    // loses its square, and an X(2) whose square is itself a midpoint
    {"SXX", 9, {{0x1.99997ep-4f, 40}, {0x1.d1fd6ep+0f, 30}}},
    {"SXX", 9, {{0x1.99997ep-4f, 10}, {0x1.d359f8p+0f, 9}}},
    // b below 2^-60 and a pair's b beyond exp's range: the deviation is
    // not b itself
    {"BLS >= 2^-60", 6, {{16, 0x1.5ef3dp-115f}, {59, 0x1.ed83bp-116f}, {60, 0x1.003a7p-115f}}},
    {"BLS >= 2^-60", 47,
     {{12, 0x1.10718cp-111f}, {19, 0x1.cdec44p-112f}, {20, 0x1.c57bf4p-112f},
      {21, 0x1.bd99b4p-112f}, {25, 0x1.a287e6p-112f}, {47, 0x1.4d90a2p-112f},
      {59, 0x1.336298p-112f}, {60, 0x1.41024ep-112f}}},
};

TEST_P(FitFastTest, SetsAtTheKernelsBoundariesMatchTheReference) {
  const Path path = GetParam();
  if (!Available(path)) GTEST_SKIP() << Name(path) << " not on this processor";
  auto want = std::make_unique<TrialRecord[]>(kTrials);
  auto values = std::make_unique<TrialValues[]>(kTrials);
  for (const Boundary& b : kBoundaries) {
    PointSet p;
    for (const auto& [t, i] : b.points) p.Add(t, i);
    SCOPED_TRACE(std::string(b.check) + ", trial " + std::to_string(b.trial) + ":" +
                 reference::Describe(p));
    FitResult plain = reference::Fit(p, want.get());
    FitResult got = FitPointsOn(path, p.n, p.t, p.i, values.get());
    std::string diff;
    for (int k = 0; k < kTrials && diff.empty(); ++k) {
      diff = Difference(values[k], want[k]);
      if (!diff.empty()) diff = "trial " + std::to_string(k) + ": " + diff;
    }
    EXPECT_EQ(diff, "");
    EXPECT_TRUE(reference::SameResult(got, plain));
    // The set still reaches the boundary (if the kernel changes so that it
    // does not, find another).
    EXPECT_TRUE(values[b.trial].exact) << "decided in doubles";
  }
}

// Fits one after another on one thread, of durations that repeat, change
// in one point, change order, repeat a duration or are no whole numbers:
// a fit of the durations of the fit before it takes that one's sums of X,
// and every trial of every fit must still match the reference. The
// durations' passes show which fits took them.
TEST_P(FitFastTest, FitsThatShareTheirDurationsMatchTheReference) {
  const Path path = GetParam();
  if (!Available(path)) GTEST_SKIP() << Name(path) << " not on this processor";
  const std::vector<float> a = {2, 3, 4, 5, 6, 8, 10, 12, 15, 18, 20, 25, 30, 35, 40, 45, 50, 55, 58, 60};
  std::vector<float> one_changed = a;
  one_changed[2] = 7;
  const std::vector<float> reordered = {60, 5, 30, 10, 15, 2, 45};
  const std::vector<float> repeated = {5, 10, 10, 15, 30, 60, 60};
  const std::vector<float> fractional = {5, 10, 15, 30, 60, 2.5f};
  // Each entry: the durations, and whether the fit before had the same.
  const std::vector<const std::vector<float>*> order = {
      &fractional, &a, &a, &a, &one_changed, &a, &one_changed, &one_changed, &reordered,
      &repeated, &repeated, &fractional, &fractional, &a, &reordered, &reordered, &a};
  auto want = std::make_unique<TrialRecord[]>(kTrials);
  auto values = std::make_unique<TrialValues[]>(kTrials);
  std::mt19937 rng(20270103);
  std::uniform_real_distribution<double> scatter(-0.05, 0.05);
  uint64_t passes_expected = 0;
  const Counters before = CountersOf(path);
  for (int round = 0; round < 20; ++round) {
    const std::vector<float>* previous = nullptr;
    for (const std::vector<float>* durations : order) {
      PointSet p;
      for (float t : *durations) {
        const double v = 40.0 / std::pow(t + 8.0, 0.75) * (1.0 + scatter(rng));
        p.Add(t, static_cast<float>(std::round(v * 100.0) / 100.0));
      }
      if (durations != previous || durations == &fractional) ++passes_expected;
      previous = durations;
      SCOPED_TRACE(reference::Describe(p));
      FitResult plain = reference::Fit(p, want.get());
      FitResult got = FitPointsOn(path, p.n, p.t, p.i, values.get());
      for (int k = 0; k < kTrials; ++k) {
        ASSERT_EQ(Difference(values[k], want[k]), "") << "trial " << k;
      }
      ASSERT_TRUE(reference::SameResult(got, plain));
    }
  }
  const Counters after = CountersOf(path);
  EXPECT_EQ(after.duration_passes - before.duration_passes, passes_expected);
  EXPECT_LT(passes_expected, 20 * order.size());
}

// Intensities whose double logarithm lies so near a midpoint between
// floats that its float is not logl's: of every positive float, these five
// (found by trying them all). ln I must still be the float of logl.
TEST_P(FitFastTest, IntensitiesWhoseLogarithmsLieNextToAMidpoint) {
  const Path path = GetParam();
  if (!Available(path)) GTEST_SKIP() << Name(path) << " not on this processor";
  auto want = std::make_unique<TrialRecord[]>(kTrials);
  auto values = std::make_unique<TrialValues[]>(kTrials);
  for (float i : {0x1.2f1fd6p+3f, 0x1.6351d8p+95f, 0x1.827a74p-7f, 0x1.b121a6p+76f, 0x1.bacb4ap+25f}) {
    PointSet p;
    p.Add(5, i);
    p.Add(10, i * 0.75f);
    p.Add(15, i * 0.625f);
    p.Add(30, i * 0.5f);
    p.Add(60, i * 0.375f);
    SCOPED_TRACE(reference::Describe(p));
    FitResult plain = reference::Fit(p, want.get());
    FitResult got = FitPointsOn(path, p.n, p.t, p.i, values.get());
    for (int k = 0; k < kTrials; ++k) ASSERT_EQ(Difference(values[k], want[k]), "") << "trial " << k;
    EXPECT_TRUE(reference::SameResult(got, plain));
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FitFastTest, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(Name(info.param)); });

// The widest path the processor has is the one chosen.
TEST(FitFastPathTest, ChosenIsTheWidestAvailable) {
  Path want = Path::kSse2;
  for (Path p : kPaths) {
    if (Available(p)) want = p;
  }
  EXPECT_EQ(Chosen(), want);
  EXPECT_TRUE(Available(Path::kSse2));
}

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

// A pair of two durations has X apart in every trial that has both: the
// kernel passes over only the pairs of one duration twice, and a pair whose
// X met would leave its trial to the extended evaluation. ln is increasing,
// so the table's column of each trial rises strictly with the duration.
TEST(FitFastTableTest, DurationsApartHaveLogarithmsApart) {
  for (int32_t k = 0; k < kTrials; ++k) {
    for (int t = k == 0 ? 1 : 0; t < 60; ++t) {
      ASSERT_LT(TableLn(t, k), TableLn(t + 1, k)) << "t " << t << ", trial " << k;
    }
  }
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
