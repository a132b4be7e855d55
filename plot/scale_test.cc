#include "plot/scale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace plot {
namespace {

// The finest allowed step must win: 0..2.06 in steps of 0.2 would need 11 intervals, above the
// limit of 8, so 0.5 is taken and the range ends at 2.5.
TEST(Scale, LinearTicksAreRoundAndCoverTheRange) {
  struct Case {
    double lo, hi;
    int most;
    double want_lo, want_hi, want_step;
  } cases[] = {
      {0, 60, 6, 0, 60, 10},
      {0, 8.85, 8, 0, 10, 2},
      {0, 2.06, 8, 0, 2.5, 0.5},
      {-3.2, 4.1, 8, -4, 6, 2},  // steps of 1 would make 9 intervals
      {0, 10800000, 8, 0, 12000000, 2000000},
      {2.5, 2.5, 8, 2.2, 2.8, 0.1},  // one value: a little room around it
      {0, 0, 8, -1, 1, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
    Ticks t = LinearTicks(c.lo, c.hi, c.most);
    EXPECT_NEAR(t.lo, c.want_lo, 1e-9 * (1 + c.want_hi));
    EXPECT_NEAR(t.hi, c.want_hi, 1e-9 * (1 + c.want_hi));
    // Fatal on failure, because the step check below reads the first two ticks.
    ASSERT_GE(t.at.size(), 2u);
    EXPECT_LE(static_cast<int>(t.at.size()) - 1, c.most);
    EXPECT_NEAR(t.at[1] - t.at[0], c.want_step, 1e-9 * c.want_hi);
    EXPECT_LE(t.lo, c.lo);
    EXPECT_GE(t.hi, c.hi);
  }
}

// The range fits the values to the next 1, 2 or 5 times a power of ten on
// either side, not to whole decades: the family's 1.4 to 16 in/hr is drawn
// from 1 to 20, not 1 to 100.
TEST(Scale, LogTicksFitTheValuesWithinAStep) {
  Ticks t = LogTicks(2.06, 8.85);
  EXPECT_EQ(t.lo, 2);
  EXPECT_EQ(t.hi, 10);
  EXPECT_EQ(t.at, (std::vector<double>{2, 5, 10}));
  t = LogTicks(1.4, 16);
  EXPECT_EQ(t.lo, 1);
  EXPECT_EQ(t.hi, 20);
  EXPECT_EQ(t.at, (std::vector<double>{1, 2, 5, 10, 20}));
  t = LogTicks(0.3, 120);
  EXPECT_DOUBLE_EQ(t.lo, 0.2);
  EXPECT_DOUBLE_EQ(t.hi, 200);
  EXPECT_EQ(t.at.size(), 10u);
  t = LogTicks(10, 10);  // one value still gets a step
  EXPECT_EQ(t.lo, 10);
  EXPECT_EQ(t.hi, 20);
  t = LogTicks(5, 5.0000001);  // just above a step reaches the next
  EXPECT_EQ(t.lo, 5);
  EXPECT_EQ(t.hi, 10);
}

TEST(Scale, MapsOntoThePixels) {
  Scale lin = Scale::Linear(0, 60, 76, 696);
  EXPECT_DOUBLE_EQ(lin(0), 76);
  EXPECT_DOUBLE_EQ(lin(30), 386);
  EXPECT_DOUBLE_EQ(lin(60), 696);
  // The pixel ends may run backwards, since y grows downwards in a picture.
  Scale up = Scale::Linear(0, 10, 422, 70);  // intensity grows upwards
  EXPECT_DOUBLE_EQ(up(10), 70);
  Scale log = Scale::Log(1, 100, 0, 200);
  EXPECT_NEAR(log(10), 100, 1e-9);
  EXPECT_FALSE(log.Contains(0));
  EXPECT_FALSE(log.Contains(-1));
  EXPECT_FALSE(lin.Contains(61));
  EXPECT_FALSE(lin.Contains(NAN));
  EXPECT_TRUE(lin.Contains(60));
}

TEST(Scale, TickLabels) {
  const struct {
    double v, step;
    const char* want;
  } cases[] = {
      {10, 10, "10"}, {2.5, 0.5, "2.5"}, {0.25, 0.05, "0.25"}, {-0.0000000001, 0.5, "0.0"},
      {2000000, 2000000, "2e+06"}, {0.5, 0.5, "0.5"}, {1, 0.1, "1.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(TickLabel(c.v, c.step), c.want) << c.v;
}

}  // namespace
}  // namespace plot
