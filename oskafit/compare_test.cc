/*
 * Checks the program's side of FitSeries: that it carries FitRain's own result, and that a refused
 * series gets the right refusal and wording. Each test builds a Series from bare durations and
 * intensities, with no table behind it. The refusal phrases are compared as whole strings, both
 * with a literal and with what Explain gives for the same points, so a change of wording in
 * explain.cc shows up here.
 */
#include "oskafit/compare.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oskafit/explain.h"

namespace oskafit {
namespace {

// `lines` gets a 0 for each duration, so that it is as long as `t`; these points come from no
// table line.
Series Points(std::vector<float> t, std::vector<float> i) {
  Series s;
  s.t = std::move(t);
  s.i = std::move(i);
  s.lines.assign(s.t.size(), 0);
  return s;
}

// The program's side is FitRain's outcome, whatever the least squares do.
TEST(Compare, TheProgramsFitIsFitRains) {
  const Series s = Points({5, 10, 15, 30, 60}, {6.0f, 5.0f, 4.3f, 3.0f, 2.0f});
  const SeriesFits f = FitSeries(s, {});
  const oska::RainOutcome want = oska::FitRain(s.t, s.i);
  ASSERT_TRUE(f.program.outcome.fitted());
  // Compared for equality, not nearness: the coefficients must be the very values that FitRain
  // returns for the same points.
  EXPECT_EQ(f.program.outcome.e, want.e);
  EXPECT_EQ(f.program.outcome.b, want.b);
  EXPECT_EQ(f.program.outcome.d, want.d);
  EXPECT_EQ(f.program.figures.diff_pct.size(), 5u);
  EXPECT_EQ(f.lsq.fit.status, oska::lsq::Status::kOk);
}

// A refusal in one phrase, for each rule the points can break.
TEST(Compare, EachRefusalInOnePhrase) {
  const std::vector<float> t5 = {5, 10, 15, 30, 60}, i5 = {6.0f, 5.0f, 4.3f, 3.0f, 2.0f};
  std::vector<float> t21(21), i21(21);
  // The first five are the durations of t5, the rest run from 25 (k = 5) to 40 (k = 20): whole
  // minutes below 60, with level intensities of 1, so that the number of points is the rule
  // broken.
  for (int k = 0; k < 21; ++k) t21[k] = static_cast<float>(k < 5 ? t5[k] : k + 20), i21[k] = 1;
  struct Case {
    std::vector<float> t, i;
    oska::Refusal refusal;
    std::string phrase;
  } cases[] = {
      {{5, 10, 30, 60}, {6, 5, 3, 2}, oska::Refusal::kMissingDuration, "no 15-minute point"},
      {{5, 30}, {6, 3}, oska::Refusal::kMissingDuration, "no 10-, 15- or 60-minute point"},
      {t21, i21, oska::Refusal::kTooManyPoints, "21 points, more than the 20 of a run"},
      {{5, 10, 15, 30, 60, 120}, {6, 5, 4.3f, 3, 2, 1}, oska::Refusal::kBadDuration,
       "duration 120 is above 60"},
      {{5, 7.5f, 10, 15, 30, 60}, {6, 5.5f, 5, 4.3f, 3, 2}, oska::Refusal::kBadDuration,
       "duration 7.5 is not a whole number of minutes"},
      {{5, 10, 15, 30, 60}, {6, 5, 0, 3, 2}, oska::Refusal::kBadIntensity,
       "intensity 0 at 15 minutes is not above 0"},
      {{5, 10, 15, 30, 60}, {std::numeric_limits<float>::infinity(), 5, 4.3f, 3, 2},
       oska::Refusal::kBadIntensity, "intensity inf at 5 minutes is beyond single precision"},
      {{5, 10, 15, 30, 60}, {6, 5, 4.3f, std::numeric_limits<float>::quiet_NaN(), 2},
       oska::Refusal::kBadIntensity, "intensity nan at 30 minutes is not a number"},
      {t5, {1, 2, 3, 4, 5}, oska::Refusal::kRising, "intensities rise with duration"},
      {t5, {0.002f, 0.0016f, 0.0013f, 0.0009f, 0.0006f}, oska::Refusal::kTooSmall,
       "intensities so small that b rounds to 0.0"},
      {{5, 10, 15, 30, 60, 59}, {6, 5, 4.3f, 3, 2, 100}, oska::Refusal::kNoFit,
       "the points at 60 and 59 minutes (2 and 100 in/hr) give a b 999999 or more from the "
       "line's at every d"},
  };
  for (const Case& c : cases) {
    const SeriesFits f = FitSeries(Points(c.t, c.i), {});
    EXPECT_EQ(f.program.outcome.refusal, c.refusal) << c.phrase;
    EXPECT_EQ(f.program.reason, c.phrase);
    // Explain is called without units here, and the phrases for in/hr are expected.
    EXPECT_EQ(f.program.reason, Explain(c.refusal, c.t, c.i));
  }
}

// Two pairs that pass the cap at every d are both counted.
TEST(Compare, EveryPairPastTheCapIsCounted) {
  // The pairs at 60 and 59 and at 58 and 57 minutes both leap from 2 to 100 in/hr as the duration
  // shortens. The pair between them, 59 and 58, goes the other way and is not counted, so one pair
  // is named and 1 is left for the brackets.
  const std::vector<float> t = {5, 10, 15, 30, 60, 59, 58, 57}, i = {6, 5, 4.3f, 3, 2, 100, 2, 100};
  EXPECT_EQ(Explain(oska::Refusal::kNoFit, t, i),
            "the points at 60 and 59 minutes (2 and 100 in/hr) give a b 999999 or more from the "
            "line's at every d (and 1 more such pairs)");
}

}  // namespace
}  // namespace oskafit
