/*
 * Checks FitGeneral on tables computed from known coefficients, so the right answer is known
 * without outside data. Build makes the table; the tests then fit it as it is, with a repeatable
 * scatter, or after spoiling it so that the fit must refuse.
 */
#include "idf/general.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace oska::idf {
namespace {

struct Table {
  std::vector<double> t, T, i;
};

// Gives 60 points, ten durations for each of six return periods, with entry j of the three vectors
// belonging together.
Table Build(const GeneralCoefficients& c) {
  Table out;
  for (double T : {2.0, 5.0, 10.0, 25.0, 50.0, 100.0}) {
    for (double t : {5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 180.0, 360.0, 720.0, 1440.0}) {
      out.t.push_back(t);
      out.T.push_back(T);
      out.i.push_back(c.k * std::pow(T, c.m) / std::pow(t + c.d, c.e));
    }
  }
  return out;
}

// A table built from the equation gives back its coefficients, for d inside
// the search and at its lower end.
TEST(GeneralEquation, RecoversTheCoefficientsOfANoiseFreeTable) {
  for (const GeneralCoefficients c : {GeneralCoefficients{45.0, 0.21, 0.82, 12.5},
                                      GeneralCoefficients{120.0, 0.17, 0.95, 31.0},
                                      GeneralCoefficients{8.0, 0.3, 0.6, 0.0}}) {
    const Table tb = Build(c);
    const GeneralFit f = FitGeneral(tb.t, tb.T, tb.i);
    ASSERT_TRUE(f.ok);
    // k is compared as a ratio because it runs from 8 to 120 over the cases; the others are
    // compared by difference.
    EXPECT_NEAR(f.coef.k / c.k, 1, 1e-6);
    EXPECT_NEAR(f.coef.m, c.m, 1e-6);
    EXPECT_NEAR(f.coef.e, c.e, 1e-6);
    EXPECT_NEAR(f.coef.d, c.d, 1e-6);
    EXPECT_LT(f.max_abs_pct, 1e-6);
    EXPECT_EQ(f.d_at_edge, c.d == 0);
    EXPECT_TRUE(f.converged);
  }
}

// With scatter the errors are estimated, and shrink as the scatter does.
TEST(GeneralEquation, StandardErrorsFollowTheScatter) {
  const GeneralCoefficients c{45.0, 0.21, 0.82, 12.5};
  // Infinity lets the first scatter pass the comparison, which then binds the second.
  double last = INFINITY;
  for (double scatter : {0.04, 0.01}) {
    Table tb = Build(c);
    // The sine stays within -1 and 1, so a scatter of 0.04 moves an intensity by at most 4 % and
    // the run repeats exactly.
    for (size_t j = 0; j < tb.i.size(); ++j) tb.i[j] *= 1 + scatter * std::sin(7.0 * j);
    const GeneralFit f = FitGeneral(tb.t, tb.T, tb.i);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.dof, static_cast<int>(tb.t.size()) - 4);
    EXPECT_GT(f.se.e, 0);
    EXPECT_LT(f.se.e, last);
    last = f.se.e;
    EXPECT_NEAR(f.coef.e, c.e, 20 * f.se.e);
  }
}

TEST(GeneralEquation, RefusesWhatItCannotFit) {
  const Table tb = Build({45.0, 0.21, 0.82, 12.5});
  const std::vector<double> one_T(tb.t.size(), 10.0);
  EXPECT_FALSE(FitGeneral(tb.t, one_T, tb.i).ok);
  std::vector<double> bad = tb.i;
  // One negative intensity among 60 is enough to refuse the whole table.
  bad[3] = -1;
  EXPECT_FALSE(FitGeneral(tb.t, tb.T, bad).ok);
  EXPECT_FALSE(FitGeneral(std::span(tb.t).first(4), std::span(tb.T).first(4), std::span(tb.i).first(4)).ok);
}

}  // namespace
}  // namespace oska::idf
