/*
 * Checks FitRain against FitPoints run directly on the same points, against a table of refusals,
 * and against itself when eight threads fit at once. Many point sets grow from one valid example
 * of five points, so that a case differs from a fitting set by what it adds. The thread test
 * compares bits, because a fit must not depend on what runs beside it.
 */
#include "fit/rain_fit.h"

#include <cmath>
#include <latch>
#include <limits>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fit/fit.h"
#include "fit/fit_recorded.h"
#include "format/deck_errors.h"
#include "runtime/test_util.h"

namespace oska {
namespace {

struct Points {
  std::vector<float> t, i;
};

const Points kExample = {{5, 10, 15, 30, 60}, {6.0f, 5.0f, 4.3f, 3.0f, 2.0f}};

// Takes p by value, so kExample stays unchanged and calls can nest to add several points.
Points With(Points p, float t, float i) {
  p.t.push_back(t);
  p.i.push_back(i);
  return p;
}

// n points: the example, then copies of its last point.
Points Many(size_t n) {
  // The example comes back whole for n below 5; Many(20) appends 15 points.
  Points p = kExample;
  while (p.t.size() < n) p = With(p, 60, 2.0f);
  return p;
}

// The outcome may outlive p, since its text views the static table of deck errors and not the
// points.
RainOutcome Fit(const Points& p) { return FitRain(p.t, p.i); }

// Stricter than ==, which takes 0.0 and -0.0 as equal, and usable on NaN, which == never matches.
uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

// The coefficients, trial and score are those of the fit itself, and the
// call writes nothing.
TEST(FitRainTest, FitsAsTheProgramDoes) {
  // The last set holds duration 0, which has no logarithm at d = 0.0, so a later trial has to win.
  const Points sets[] = {
      kExample,
      {{60, 30, 15, 10, 5}, {2.0f, 3.0f, 4.3f, 5.0f, 6.0f}},
      {{5, 30, 10, 60, 15, 2}, {6.0f, 3.0f, 5.0f, 2.0f, 4.3f, 6.5f}},
      Many(kMaxPoints),
      {{5, 10, 15, 30, 60, 0}, {6.0f, 5.0f, 4.3f, 3.0f, 2.0f, 7.0f}},
  };
  for (const Points& p : sets) {
    RainOutcome r;
    testutil::Capture out(1);
    testutil::Outcome o = testutil::Catch([&] { r = Fit(p); });
    EXPECT_EQ(out.Take(), "");
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.err, "");
    // Stops here on a refusal, whose zero coefficients would make the comparisons below
    // meaningless.
    ASSERT_TRUE(r.fitted()) << r.text;
    EXPECT_EQ(r.text, "");

    PointSet set;
    // PointSet fills its arrays apart from FitRain's own copy loop, so a slip in that loop shows
    // as a difference.
    for (size_t k = 0; k < p.t.size(); ++k) set.Add(p.t[k], p.i[k]);
    FitResult want = FitPoints(set.n, set.t, set.i);
    EXPECT_EQ(r.e, want.E);
    EXPECT_EQ(r.b, want.B);
    EXPECT_EQ(r.d, want.D);
    EXPECT_EQ(r.trial, want.best);
    EXPECT_EQ(r.score, want.DEVBST);
  }
  // Literal values pin the example, since the loop above would still pass if FitRain and FitPoints
  // changed together.
  RainOutcome r = Fit(kExample);
  EXPECT_EQ(r.e, 0.563f);
  EXPECT_EQ(r.b, 21.4f);
  EXPECT_EQ(r.d, 3.8f);
  EXPECT_EQ(r.trial, 38);
}

// Each rule, and which one speaks first when several are broken: the order
// in which the program reads the point cards and then the run card.
TEST(FitRainTest, RefusesByTheDeckRulesInTheProgramsOrder) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Points points;
    Refusal refusal;
    bool scored;  // a trial scored before the refusal
  };
  // Where two rules are broken, the one met first must speak. An intensity of 0 in point 6 loses
  // to a duration of 0.5 in point 7, because intensities wait until all durations have passed.
  // Intensities a million times the example's scale the pair deviations alike, so no score falls
  // below the start value.
  const Case cases[] = {
      {"21 points", Many(kMaxPoints + 1), Refusal::kTooManyPoints, false},
      {"21st point's duration bad too", With(Many(kMaxPoints), 61, 1), Refusal::kTooManyPoints,
       false},
      {"bad duration before the 21st point",
       [] {
         Points p = Many(kMaxPoints + 1);
         // Index 2 is the third point, so the loop refuses it long before it counts a 21st.
         p.t[2] = 15.5f;
         return p;
       }(),
       Refusal::kBadDuration, false},
      {"duration 61", With(kExample, 61, 1), Refusal::kBadDuration, false},
      {"duration -1", With(kExample, -1, 1), Refusal::kBadDuration, false},
      {"bad duration beats a bad intensity", With(With(kExample, 20, 0), 0.5f, 1),
       Refusal::kBadDuration, false},
      {"no points", {}, Refusal::kMissingDuration, false},
      {"no 30", {{5, 10, 15, 20, 60}, {6, 5, 4.3f, 3, 2}}, Refusal::kMissingDuration, false},
      {"missing beats bad intensity", {{5, 10, 15, 30}, {0, 5, 4.3f, 3}},
       Refusal::kMissingDuration, false},
      {"intensity 0", With(kExample, 20, 0), Refusal::kBadIntensity, false},
      {"intensity infinite", With(kExample, 20, kInf), Refusal::kBadIntensity, false},
      {"intensity NaN", With(kExample, 20, std::nanf("")), Refusal::kBadIntensity, false},
      {"no trial scores", {{5, 10, 15, 30, 60}, {6e6f, 5e6f, 4.3e6f, 3e6f, 2e6f}},
       Refusal::kNoFit, false},
      {"rising", {{5, 10, 15, 30, 60}, {1, 2, 3, 4, 5}}, Refusal::kRising, true},
      {"b rounds to 0", {{5, 10, 15, 30, 60}, {0.0020f, 0.0016f, 0.0013f, 0.0009f, 0.0006f}},
       Refusal::kTooSmall, true},
  };
  for (const Case& c : cases) {
    RainOutcome r = Fit(c.points);
    EXPECT_EQ(r.refusal, c.refusal) << c.name;
    EXPECT_FALSE(r.fitted()) << c.name;
    EXPECT_EQ(r.text, DeckErrorOf(c.refusal).line) << c.name;
    EXPECT_TRUE(r.e == 0.0f && r.b == 0.0f && r.d == 0.0f) << c.name;
    // Trial 0 is a valid best trial, so the test is for -1 and not for zero.
    EXPECT_EQ(r.trial >= 0, c.scored) << c.name;
  }
  // Spelled out here, because the loop compares each text with the very table it came from.
  EXPECT_EQ(Fit(Many(kMaxPoints + 1)).text, " Too Many Points - ABORT");
  EXPECT_EQ(Fit({}).text, " Program requires 5,10,15,30 and 60 minute Intensities - ABORT");
}

TEST(FitRainTest, UnequalSpansThrow) {
  std::vector<float> t = {5, 10, 15, 30, 60}, i = {6, 5, 4.3f, 3};
  EXPECT_THROW(FitRain(t, i), std::invalid_argument);
}

// Fits on several threads at once give, set by set, the bits that they give
// one at a time. The threads run first, so that they also race to fill the
// table of logarithms for durations no earlier fit of the process used.
TEST(FitRainTest, ThreadsAtOnceFitAsOneAtATime) {
  std::vector<Points> sets;
  // A fixed seed gives the same sets in every run, so a failing set number can be looked at again.
  uint32_t seed = 2026;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return seed >> 8;
  };
  for (int k = 0; k < 2048; ++k) {
    Points p = kExample;
    // Adds 0 to 15 points to the five, which reaches but never passes kMaxPoints.
    for (int extra = k % 16; extra > 0; --extra) {
      const float t = static_cast<float>(next() % 61);
      // Ranges from 0.9 for a remainder of 0 to 1.1 for 200, so the intensity stays positive.
      const float noise = 1.0f + static_cast<float>(next() % 201) / 1000.0f - 0.1f;
      p = With(p, t, 40.0f / std::pow(t + 8.0f, 0.8f) * noise);
    }
    sets.push_back(p);
  }
  constexpr int kThreads = 8;
  // Sized beforehand, so each thread writes elements of its own and needs no lock.
  std::vector<RainOutcome> together(sets.size());
  std::vector<std::thread> threads;
  std::latch start(kThreads);
  for (int h = 0; h < kThreads; ++h) {
    threads.emplace_back([&, h] {
      // Holds every thread until the eighth arrives, so that the first fits overlap.
      start.arrive_and_wait();
      // Thread h takes sets h, h + 8, h + 16 and so on, 256 of them, with none shared.
      for (size_t k = h; k < sets.size(); k += kThreads) together[k] = Fit(sets[k]);
    });
  }
  // The results may be read only after all threads have ended.
  for (std::thread& thread : threads) thread.join();
  int fitted = 0;
  for (size_t k = 0; k < sets.size(); ++k) {
    const RainOutcome alone = Fit(sets[k]);
    EXPECT_EQ(together[k].refusal, alone.refusal) << "set " << k;
    EXPECT_EQ(Bits(together[k].e), Bits(alone.e)) << "set " << k;
    EXPECT_EQ(Bits(together[k].b), Bits(alone.b)) << "set " << k;
    EXPECT_EQ(Bits(together[k].d), Bits(alone.d)) << "set " << k;
    EXPECT_EQ(together[k].trial, alone.trial) << "set " << k;
    EXPECT_EQ(Bits(together[k].score), Bits(alone.score)) << "set " << k;
    fitted += alone.fitted();
  }
  // Guards against a run in which every set is refused and the loop compares nothing but zeros.
  EXPECT_GT(fitted, 0);
}

}  // namespace
}  // namespace oska
