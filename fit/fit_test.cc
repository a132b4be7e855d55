#include "fit/fit.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fit/fit_recorded.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "runtime/test_util.h"
#include "runtime/units.h"
#include "system/env.h"

namespace oska {
namespace {


struct Point {
  float t, i;
};
using Points = std::vector<Point>;

const Points kExample = {{5, 6.0f}, {10, 5.0f}, {15, 4.3f}, {30, 3.0f}, {60, 2.0f}};
const Points kReversed = {{60, 2.0f}, {30, 3.0f}, {15, 4.3f}, {10, 5.0f}, {5, 6.0f}};
const Points kMixed = {{5, 6.0f}, {30, 3.0f}, {10, 5.0f}, {60, 2.0f}, {15, 4.3f}};

// Points with every intensity 1: every line is flat, every score 0.
const Points kFlat = {{5, 1}, {10, 1}, {15, 1}, {30, 1}, {60, 1}};

Points With(Points points, std::initializer_list<Point> more, bool in_front = false) {
  points.insert(in_front ? points.begin() : points.end(), more);
  return points;
}

// Every trial of one fit, as it ended.
class Trials {
 public:
  TrialRecord* data() { return records_.get(); }
  bool scored(int k) const { return records_[k].end == kScored; }
  TrialEnd end(int k) const { return records_[k].end; }
  float DEVMAX(int k) const { return records_[k].work.DEVMAX; }
  float DTRY(int k) const { return records_[k].work.DTRY; }

 private:
  std::unique_ptr<TrialRecord[]> records_ = std::make_unique<TrialRecord[]>(kTrials);
};

PointSet Set(const Points& points) {
  PointSet p;
  for (const Point& x : points) p.Add(x.t, x.i);
  return p;
}

// The fit of `points` with every trial; standard error must stay empty.
FitResult Fit(const Points& points, Trials& trace) {
  PointSet p = Set(points);
  FitResult r{};
  testutil::Outcome o =
      testutil::Catch([&] { r = FitPointsRecorded(p.n, p.t, p.i, trace.data()); });
  EXPECT_EQ(o.err, "");
  return r;
}

std::string Printed(float v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
  return buf;
}

// The score of d for `points` in double precision throughout, passing over
// pairs of equal durations.
double Score(const Points& p, double d) {
  size_t n = p.size();
  std::vector<double> x(n), y(n);
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (size_t j = 0; j < n; ++j) {
    x[j] = std::log(p[j].t + d);
    y[j] = std::log(static_cast<double>(p[j].i));
    sx += x[j];
    sy += y[j];
    sxy += x[j] * y[j];
    sxx += x[j] * x[j];
  }
  double slope = (sy * sx - n * sxy) / (sx * sx - n * sxx);
  double bls = std::exp((sy - slope * sx) / n);
  double dev = 0;
  for (size_t j = 0; j + 1 < n; ++j) {
    if (p[j].t == p[j + 1].t) continue;
    double s = (y[j] - y[j + 1]) / (x[j] - x[j + 1]);
    dev = std::max(dev, std::abs(std::exp(y[j] - x[j] * s) - bls));
  }
  return dev;
}

struct Example {
  const char* name;
  Points points;
  float e, b, d;
  int32_t best;
};

TEST(FitPointsTest, Examples) {
  const Example examples[] = {
      {"in order", kExample, 0.563f, 21.4f, 3.8f, 38},
      {"reversed", kReversed, 0.563f, 21.4f, 3.8f, 38},
      {"5,30,10,60,15", kMixed, 0.752f, 49.5f, 11.3f, 113},
      // Measured-looking points whose coefficients turn on the precision
      // rules. With the slope rounded before the intercept is formed:
      // e = 0.342, b = 33.1, d = 0.3 ...
      {"slope unrounded", {{5, 17.69f}, {10, 15.65f}, {15, 13.22f}, {30, 10.82f}, {60, 7.73f}},
       0.344f, 33.4f, 0.4f, 4},
      // ... and d = 7.1, where trials 70 and 71 differ by 4e-7.
      {"slope unrounded, close", {{5, 1.75f}, {10, 1.55f}, {15, 1.35f}, {30, 1.06f}, {60, 0.76f}},
       0.490f, 6.1f, 7.0f, 70},
      // With |SBEST| x 1000 stored before rounding: e = 0.514.
      {"e product unrounded", {{5, 3.24f}, {10, 2.63f}, {15, 2.27f}, {30, 1.53f}, {60, 1.02f}},
       0.513f, 8.8f, 1.2f, 12},
      // With BBEST x 10 not stored before rounding: b = 117.9 and 81.3.
      {"b product stored", {{5, 30.39f}, {10, 23.05f}, {15, 18.77f}, {30, 13.42f}, {60, 8.87f}},
       0.621f, 118.0f, 3.9f, 39},
      {"b product stored 2", {{5, 12.47f}, {10, 10.64f}, {15, 9.24f}, {30, 7.17f}, {60, 4.95f}},
       0.651f, 81.4f, 12.8f, 128},
  };
  for (const Example& x : examples) {
    Trials trace;
    FitResult r = Fit(x.points, trace);
    ASSERT_TRUE(r.found) << x.name;
    EXPECT_EQ(r.E, x.e) << x.name;
    EXPECT_EQ(r.B, x.b) << x.name;
    EXPECT_EQ(r.D, x.d) << x.name;
    EXPECT_EQ(r.best, x.best) << x.name;

    // The best trial is the first of the smallest scores, and every trial
    // of these points has one.
    int first = 0;
    for (int k = 0; k < kTrials; ++k) {
      ASSERT_TRUE(trace.scored(k)) << x.name << " trial " << k;
      if (trace.DEVMAX(k) < trace.DEVMAX(first)) first = k;
    }
    EXPECT_EQ(r.best, first) << x.name;
    EXPECT_EQ(r.DEVBST, trace.DEVMAX(first)) << x.name;
  }
}

// The scores depend on every rounding to single precision: in double
// precision throughout, trial 38 would score 6.96505.
TEST(FitPointsTest, ScoresOfTheExample) {
  Trials trace;
  FitResult r = Fit(kExample, trace);
  EXPECT_EQ(Printed(r.DEVBST, 6), "6.96517");
  EXPECT_EQ(Printed(trace.DEVMAX(37), 6), "6.98242");
  EXPECT_EQ(Printed(trace.DEVMAX(38), 6), "6.96517");
  EXPECT_EQ(Printed(trace.DEVMAX(39), 6), "7.03208");
  EXPECT_EQ(Printed(static_cast<float>(Score(kExample, 3.8)), 6), "6.96505");

  // In reverse order the sums add up in another order and round otherwise:
  // the same best trial, with other scores.
  r = Fit(kReversed, trace);
  EXPECT_EQ(r.best, 38);
  EXPECT_EQ(Printed(trace.DEVMAX(37), 6), "6.98253");
  EXPECT_EQ(Printed(trace.DEVMAX(38), 6), "6.96504");
  EXPECT_EQ(Printed(trace.DEVMAX(39), 6), "7.03208");
}

// d is accumulated by single-precision additions of 0.1f and drifts.
TEST(FitPointsTest, DtryDrifts) {
  Trials trace;
  Fit(kExample, trace);
  EXPECT_EQ(trace.DTRY(0), 0.0f);
  EXPECT_EQ(Printed(trace.DTRY(10), 8), "1.0000001");
  EXPECT_EQ(Printed(trace.DTRY(38), 8), "3.7999985");
  EXPECT_EQ(Printed(trace.DTRY(999), 8), "99.899048");
  EXPECT_NE(trace.DTRY(999), 99.9f);
}

// With every score 0 the first trial stays best: a comparison that let
// equal scores replace it would give d = 99.9.
TEST(FitPointsTest, EqualScoresKeepTheEarlierTrial) {
  Trials trace;
  FitResult r = Fit(kFlat, trace);
  for (int k = 0; k < kTrials; ++k) ASSERT_EQ(trace.DEVMAX(k), 0.0f) << k;
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.best, 0);
  EXPECT_EQ(r.D, 0.0f);
  EXPECT_EQ(r.E, 0.0f);
  EXPECT_FALSE(std::signbit(r.E));
  EXPECT_EQ(r.B, 1.0f);
}

// A duration 0 has no logarithm in the first trial only: that trial is
// passed over, quietly, and every later one counts.
TEST(FitPointsTest, DurationZeroPassesOverTheFirstTrial) {
  Trials trace;
  FitResult flat = Fit(With(kFlat, {{0, 1}}, true), trace);
  EXPECT_EQ(trace.end(0), kNoX);
  ASSERT_TRUE(flat.found);
  EXPECT_EQ(flat.best, 1);
  EXPECT_EQ(flat.D, 0.1f);

  Points measured = With(kExample, {{0, 7.5f}}, true);
  FitResult r = Fit(measured, trace);
  EXPECT_FALSE(trace.scored(0));
  for (int k = 1; k < kTrials; ++k) ASSERT_TRUE(trace.scored(k)) << k;
  ASSERT_TRUE(r.found);
  EXPECT_GT(r.best, 0);
  EXPECT_NEAR(trace.DEVMAX(r.best), Score(measured, trace.DTRY(r.best)), 1e-3);
}

// A pair of equal consecutive durations has no slope: it is passed over,
// and the trial is scored by the other pairs.
TEST(FitPointsTest, EqualConsecutiveDurationsPassOverThePair) {
  const Points cases[] = {
      {{5, 6.0f}, {10, 5.0f}, {10, 5.2f}, {15, 4.3f}, {30, 3.0f}, {60, 2.0f}},
      {{5, 6.0f}, {10, 5.0f}, {10, 4.8f}, {15, 4.3f}, {30, 3.0f}, {60, 2.0f}},
      {{5, 6.0f}, {10, 5.0f}, {10, 5.0f}, {15, 4.3f}, {30, 3.0f}, {60, 2.0f}},
      {{5, 6.0f}, {10, 5.0f}, {15, 4.3f}, {30, 3.0f}, {60, 2.0f}, {60, 2.2f}},
  };
  for (const Points& p : cases) {
    Trials trace;
    FitResult r = Fit(p, trace);
    ASSERT_TRUE(r.found);
    for (int k : {0, 38, r.best, 500, 999}) {
      ASSERT_TRUE(trace.scored(k)) << k;
      double want = Score(p, trace.DTRY(k));
      EXPECT_NEAR(trace.DEVMAX(k), want, 1e-4 * want) << "trial " << k;
    }
  }
}

// Data whose trials all fail: no best trial, and no report on standard
// error from the numeric functions.
TEST(FitPointsTest, NoBestTrial) {
  enum Scored { kNone, kAll, kFirst };  // which trials are scored at all
  struct Case {
    const char* name;
    Points points;
    Scored scored;
  };
  const Case cases[] = {
      // The example in millionths of an inch per hour: the best score is
      // about 6.97e6, above the start value.
      {"scores too large", {{5, 6e6f}, {10, 5e6f}, {15, 4.3e6f}, {30, 3e6f}, {60, 2e6f}}, kAll},
      // ln b beyond 88.72...: b has no value in single precision.
      {"b too large", {{5, 3e38f}, {10, 2e38f}, {15, 1.5e38f}, {30, 1e38f}, {60, 5e37f}}, kNone},
      // b fits, but b times 10 (its last decimal) does not.
      {"b times 10 too large", {{5, 1e38f}, {10, 1e38f}, {15, 1e38f}, {30, 1e38f}, {60, 1e38f}},
       kNone},
      // The pair of 59 and 60 minutes has a slope of thousands: its ln b is
      // far beyond what exp serves, its deviation beyond single precision:
      // the first trials are scored, each score infinite (later ones lose
      // their b, which grows beyond single precision).
      {"pair b too large",
       {{5, 6.0f}, {10, 5.0f}, {15, 4.3f}, {30, 3.0f}, {59, 2.0f}, {60, 1e-30f}}, kFirst},
  };
  for (const Case& c : cases) {
    Trials trace;
    FitResult r = Fit(c.points, trace);
    EXPECT_FALSE(r.found) << c.name;
    EXPECT_EQ(r.best, -1) << c.name;
    for (int k = 0; k < kTrials; ++k) {
      if (c.scored != kFirst) {
        ASSERT_EQ(trace.scored(k), c.scored == kAll) << c.name << " trial " << k;
      }
      if (trace.scored(k)) {
        ASSERT_GE(trace.DEVMAX(k), 999999.0f) << c.name << " trial " << k;
      }
    }
    if (c.scored == kFirst) {
      ASSERT_TRUE(trace.scored(0)) << c.name;
      EXPECT_TRUE(std::isinf(trace.DEVMAX(0))) << c.name;
    }
  }
}

// A pair value (or a b) below what exp serves is a tiny b, not a missing
// one: its deviation is formed in extended precision and the trial counts.
TEST(FitPointsTest, TinyPairValuesCount) {
  // Measured-looking but noisy: the pair of 59 and 60 minutes (1.945 and
  // 5.261) has ln b far below -88.72 in every trial.
  const Points noisy = {{30, 6.441f}, {5, 13.719f}, {7, 15.399f}, {10, 15.953f},
                        {2, 15.270f}, {15, 12.764f}, {59, 1.945f}, {60, 5.261f},
                        {53, 2.897f}, {12, 10.020f}};
  Trials trace;
  FitResult r = Fit(noisy, trace);
  for (int k = 0; k < kTrials; ++k) ASSERT_TRUE(trace.scored(k)) << k;
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.best, 0);
  EXPECT_EQ(r.E, 0.560f);
  EXPECT_EQ(r.B, 37.4f);
  EXPECT_EQ(r.D, 0.0f);
  EXPECT_LT(r.SBEST, 0.0f);
  // The tiny pair deviates from BLS by BLS itself, to single precision: in
  // double precision throughout the score is the same.
  EXPECT_NEAR(trace.DEVMAX(0), Score(noisy, 0.0), 1e-4 * trace.DEVMAX(0));

  // Intensities of 1e-44: every line is flat, b = 1e-44 is below what exp
  // serves and every trial scores 0.
  r = Fit({{5, 1e-44f}, {10, 1e-44f}, {15, 1e-44f}, {30, 1e-44f}, {60, 1e-44f}}, trace);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.best, 0);
  EXPECT_EQ(r.DEVBST, 0.0f);
  EXPECT_EQ(r.B, 0.0f);
}

TEST(FitPointsTest, RunsWithoutRecords) {
  PointSet p = Set(kMixed);
  FitResult r = FitPoints(p.n, p.t, p.i);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.E, 0.752f);
}

}  // namespace
}  // namespace oska
