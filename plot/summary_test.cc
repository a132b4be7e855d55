#include "plot/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "plot/notes.h"
#include "plot/run_analysis.h"
#include "plot/test_util.h"

namespace plot {
namespace {

// The sample deck's RAIN run: its points and the e, b, d its report prints.
const std::vector<Point> kSample = {{5, 6.0f}, {10, 5.0f}, {15, 4.3f}, {30, 3.0f}, {60, 2.0f}};

// A RAIN run of `pts` with the coefficients the summary and the chart
// measure.
plot::Run RainRun(const std::vector<Point>& pts) {
  plot::Run run;
  run.number = 1;
  run.method = Method::kRain;
  run.e = "0.563", run.b = "21.4", run.d = "3.8";
  run.coefficients_known = true;
  run.ev = 0.563f, run.bv = 21.4f, run.dv = 3.8f;
  run.npoints = static_cast<int>(pts.size());
  std::copy(pts.begin(), pts.end(), run.points);
  return run;
}

// The summary reads the run's analysis: the least-squares comparison of a
// RAIN run's points (the analysis layer's own tests hold the fit and its
// figures), and of no other run.
TEST(Comparison, OnlyRainRunsAreCompared) {
  const Analysis rain = AnalyseRun(RainRun(kSample));
  ASSERT_TRUE(rain.least_squares.ok);
  std::vector<float> t, i;
  for (const Point& p : kSample) t.push_back(p.t), i.push_back(p.i);
  const oska::analysis::Analysis direct = oska::analysis::Analyse({t, i, false, {}, true, {}});
  EXPECT_EQ(rain.least_squares.fit.coef.e, direct.least_squares.fit.coef.e);
  EXPECT_EQ(rain.least_squares.fit.coef.d, direct.least_squares.fit.coef.d);
  EXPECT_TRUE(rain.program.known);
  plot::Run ebd = RainRun(kSample);
  ebd.method = Method::kEbd;
  EXPECT_FALSE(AnalyseRun(ebd).least_squares.wanted);
  EXPECT_TRUE(AnalyseRun(ebd).program.known);
  plot::Run refused = RainRun(kSample);
  refused.refused = true;
  EXPECT_FALSE(AnalyseRun(refused).least_squares.wanted);
  EXPECT_FALSE(AnalyseRun(refused).program.known);
}

TEST(Comparison, SaysWhyWhenThePointsCannotBeFitted) {
  const std::vector<std::vector<Point>> cases = {
      {{5, 6.0f}},
      {{5, 6.0f}, {10, 0.0f}, {15, 4.0f}},
      {{5, 6.0f}, {10, -1.0f}, {15, 4.0f}},
      {{5, 6.0f}, {10, INFINITY}, {15, 4.0f}},
      {{10, 6.0f}, {10, 5.0f}, {30, 3.0f}},  // two durations
  };
  for (const auto& pts : cases) {
    plot::Run run = RainRun(pts);
    const oska::analysis::LeastSquaresSide c = AnalyseRun(run).least_squares;
    EXPECT_TRUE(c.wanted);
    EXPECT_FALSE(c.ok) << pts.size();
    EXPECT_FALSE(c.why_not.empty());
    std::string lines = SummaryLines(run);
    EXPECT_NE(lines.find("      compare          -           -         -"), std::string::npos) << lines;
    EXPECT_NE(lines.find("no comparison: " + c.why_not), std::string::npos) << lines;
  }
}

// Where the least-squares comparison is not to be trusted, the summary's
// compare line and the chart's notes (which the page and the family chart
// show too) say so, each on points built to cause it, and the sample's
// points cause none of it.
TEST(Comparison, WhereItIsNotToBeTrusted) {
  std::vector<Point> below, growing;
  // On a curve whose d is below 0: d ends at 0 and the band holds it
  // there; no curve of the form comes near the points.
  for (float t : {5.0f, 10.0f, 15.0f, 30.0f, 60.0f}) below.push_back({t, static_cast<float>(30 / std::pow(t - 3, 0.7))});
  // 20 points whose scatter is 3 % of the intensity, alternating in sign.
  for (int k = 0; k < 20; ++k) {
    const float t = static_cast<float>(3 * (k + 1));
    growing.push_back({t, static_cast<float>(100 / std::pow(t + 5, 0.9) * (k % 2 ? 1.03 : 0.97))});
  }
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::vector<const char*> summary, chart;  // pieces that must be there
  } cases[] = {
      {"flat", {{5, 3.0f}, {10, 2.98f}, {15, 3.01f}, {30, 2.97f}, {60, 2.99f}},
       {"not determined by these points: no band"},
       {"The least-squares comparison is not determined by these points", "no band is drawn"}},
      {"d below 0", below,
       {"band conditional on d", "no single curve of this form fits these durations well"},
       {"its band holds d there and is conditional on it", "No single curve of this form fits these durations well",
        "fit the shorter and the longer durations apart"}},
      {"scatter grows", growing, {"scatter grows with intensity"},
       {"The scatter of the points grows with their intensity"}},
  };
  const char* every[] = {"not determined", "conditional", "no single curve", "No single curve", "scatter grows",
                         "scatter of the points grows"};
  for (const Case& c : cases) {
    const plot::Run run = RainRun(c.points);
    const Analysis a = AnalyseRun(run);
    const RunSummary s = Summarize(run, a);
    ASSERT_TRUE(s.has_compare) << c.name;
    std::string chart;
    for (const std::string& n : RunNotes(run, a)) chart += n + "\n";
    for (const char* piece : c.summary) EXPECT_NE(s.compare.notes.find(piece), std::string::npos) << c.name << ": " << s.compare.notes;
    for (const char* piece : c.chart) EXPECT_NE(chart.find(piece), std::string::npos) << c.name << ": " << chart;
  }
  const plot::Run sample = RainRun(kSample);
  const Analysis a = AnalyseRun(sample);
  std::string chart;
  for (const std::string& n : RunNotes(sample, a)) chart += n + "\n";
  for (const char* piece : every) {
    EXPECT_EQ(Summarize(sample, a).compare.notes.find(piece), std::string::npos) << piece;
    EXPECT_EQ(chart.find(piece), std::string::npos) << piece;
  }
}

// The largest difference with its sign, worked by hand on EBD runs.
TEST(Summary, SignedLargestDifferenceWorkedByHand) {
  struct Case {
    float e, b;
    std::vector<Point> pts;
    const char* max_pct;
    const char* signed_pct;
  } cases[] = {
      // I = 60 / t: 12 at 5 (12.5 measured: -4 %), 6 at 10 (6.0: 0 %).
      {1, 60, {{5, 12.5f}, {10, 6.0f}}, "4.00", "-4.00"},
      // I = 2: -20 % from 2.5, +25 % from 1.6.
      {0, 2, {{5, 2.5f}, {10, 1.6f}}, "25.00", "+25.00"},
      // I = 2 exactly at both points.
      {0, 2, {{5, 2.0f}, {10, 2.0f}}, "0.00", "0.00"},
  };
  for (const Case& c : cases) {
    plot::Run run = RainRun(c.pts);
    run.method = Method::kEbd;
    run.ev = c.e, run.bv = c.b, run.dv = 0;
    std::string line = SummaryLines(run);
    char want[128];
    std::snprintf(want, sizeof want, "%12s  %12s", c.max_pct, c.signed_pct);
    EXPECT_NE(line.find(want), std::string::npos) << line;
    const oska::analysis::Figures& m = AnalyseRun(run).program.figures;
    EXPECT_EQ(std::fabs(m.signed_max_pct), m.max_abs_pct);
  }
}

TEST(Summary, SampleDeckLines) {
  testing::Read got = testing::ReadAll(
      testing::ReadFile(testing::SourcePath("tests/decks/rain-then-ebd/expected.report")));
  ASSERT_EQ(got.runs.size(), 2u);
  std::string rain = SummaryLines(got.runs[0]);
  // The run's own line: e, b, d as printed, 5 points, 4.84 % (the
  // equation above the point at 5 minutes) and 0.169.
  // The worst under-prediction, -4.59 % at 15 minutes, beside them.
  EXPECT_NE(rain.find("   1  RAIN         0.563        21.4       3.8       5          4.84         +4.84          -4.59"
                      "       0.169\n"),
            std::string::npos)
      << rain;
  // Then the comparison, at the values it prints.
  std::vector<double> t, i;
  for (const Point& p : kSample) t.push_back(p.t), i.push_back(p.i);
  oska::lsq::Fit fit = oska::lsq::FitCurve(t, i);
  const std::vector<float> tf(t.begin(), t.end()), itf(i.begin(), i.end());
  ASSERT_EQ(fit.status, oska::lsq::Status::kOk);
  char e[16], b[16], d[16];
  std::snprintf(e, sizeof e, "%.3f", fit.coef.e);
  std::snprintf(b, sizeof b, "%.1f", fit.coef.b);
  std::snprintf(d, sizeof d, "%.1f", fit.coef.d);
  const oska::analysis::Figures m = oska::analysis::Measure({std::stod(e), std::stod(b), std::stod(d)}, tf, itf);
  char pct[32];
  std::snprintf(pct, sizeof pct, "%.2f", m.max_abs_pct);
  size_t second = rain.find('\n') + 1;
  std::string line = rain.substr(second);
  EXPECT_EQ(line.substr(0, 13), "      compare");
  for (const char* field : {e, b, d, pct}) EXPECT_NE(line.find(field), std::string::npos) << field;
  EXPECT_NE(line.find("comparison only"), std::string::npos);
  EXPECT_LT(m.rms_in_per_hr, 0.169);  // least squares meets these points closer

  EXPECT_NE(SummaryLines(got.runs[1]).find("EBD run with no points to compare"), std::string::npos);
}

TEST(Summary, Notes) {
  struct Case {
    const char* fixture;
    int run;
    const char* note;
  } cases[] = {
      {"rain-no-trial-fits", 0, "refused: No d from 0.0 to 99.9 fits these intensities - ABORT"},
      {"no-method", 0, "refused: No method specified - ABORT"},
      {"rain-second-run-no-points", 1, "refused: Program requires 5,10,15,30 and 60 minute Intensities - ABORT"},
      {"ebd-standard", 0, "EBD run with no points to compare"},
  };
  for (const Case& c : cases) {
    testing::Read got = testing::ReadAll(
        testing::ReadFile(testing::SourcePath(std::string("tests/decks/") + c.fixture + "/expected.report")));
    ASSERT_GT(got.runs.size(), static_cast<size_t>(c.run)) << c.fixture;
    EXPECT_NE(SummaryLines(got.runs[c.run]).find(c.note), std::string::npos) << c.fixture;
  }
  // A fitted d at the end of the search is noted.
  plot::Run run = RainRun({{5, 4.0f}, {60, 1.3f}});
  run.e = "0.500", run.b = "10.0", run.d = "0.0";
  run.ev = 0.5f, run.bv = 10, run.dv = 0;
  EXPECT_NE(SummaryLines(run).find("d at the edge of the search (0.0)"), std::string::npos);
  run.d = "99.9";
  EXPECT_NE(SummaryLines(run).find("d at the edge of the search (99.9)"), std::string::npos);
  run.d = "9.9";
  EXPECT_EQ(SummaryLines(run).find("edge of the search (9.9)"), std::string::npos);
}

// The whole summary of a run is the same in every order of its points (a
// value that is not a number among them too).
TEST(Summary, TheSameInEveryOrderOfThePoints) {
  // The summary of `run` with `pts` in every order: the same lines.
  auto in_every_order = [](plot::Run run, std::vector<Point> pts) {
    auto by_duration = [](const Point& a, const Point& b) { return a.t < b.t; };
    std::sort(pts.begin(), pts.end(), by_duration);
    run.npoints = static_cast<int>(pts.size());
    std::string first;
    do {
      std::copy(pts.begin(), pts.end(), run.points);
      std::string lines = SummaryLines(run);
      if (first.empty()) first = lines;
      EXPECT_EQ(lines, first);
    } while (std::next_permutation(pts.begin(), pts.end(), by_duration));
    return first;
  };
  plot::Run run;
  run.number = 1;
  run.method = Method::kRain;
  run.e = "0.563", run.b = "21.4", run.d = "3.8";
  run.coefficients_known = true;
  run.ev = 0.563f, run.bv = 21.4f, run.dv = 3.8f;
  std::vector<Point> pts = kSample;
  pts.push_back({25, 3.4f});
  EXPECT_NE(in_every_order(run, pts).find("      compare"), std::string::npos);

  run.method = Method::kEbd;
  run.e = "0.000", run.b = "0.0", run.d = "0.0";
  run.ev = 0, run.bv = 0, run.dv = 0;
  std::string lines = in_every_order(run, {{5, 0.0f}, {10, 1.0f}, {15, 2.0f}});
  EXPECT_NE(lines.find("       3           nan"), std::string::npos) << lines;
}

// Figures at their true magnitude: fixed while they fit their column, then
// in exponent form, never cut.
TEST(Summary, FiguresAtTheirTrueMagnitude) {
  struct Case {
    double v;
    int decimals;
    size_t width;
    const char* want;
  } cases[] = {
      {4.838, 2, 12, "4.84"},
      {-0.0001, 3, 10, "0.000"},
      {99999999.994, 2, 12, "99999999.99"},
      {999999999.996, 2, 12, "1.000e+09"},
      {7.13623857e76, 2, 12, "7.136e+76"},
      {1e30, 3, 10, "1.000e+30"},
      {-1e30, 3, 10, "-1.000e+30"},
      {1e300, 1, 8, "1.0e+300"},
      {-1e300, 1, 8, "-1.0e+300"},
      {NAN, 2, 12, "nan"},
      {-NAN, 2, 12, "nan"},
      {INFINITY, 2, 12, "inf"},
      {-INFINITY, 1, 8, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(Figure(c.v, c.decimals, c.width), c.want) << c.v;
}

TEST(Summary, FlatIntensitiesCompareWithAnUnsignedZero) {
  // Equal intensities: the least-squares slope is zero, and e = -slope
  // must not print as "-0.000".
  plot::Run run;
  run.number = 1;
  run.method = Method::kRain;
  run.e = "0.000", run.b = "3.0", run.d = "0.5";
  run.coefficients_known = true;
  run.ev = 0, run.bv = 3, run.dv = 0.5f;
  run.npoints = 5;
  const float durations[] = {5, 10, 15, 30, 60};
  for (int k = 0; k < 5; ++k) run.points[k] = {durations[k], 3.0f};
  std::string lines = SummaryLines(run);
  std::string compare = lines.substr(lines.find('\n') + 1);
  EXPECT_EQ(compare.substr(0, 33), "      compare      0.000         ") << compare;
  EXPECT_EQ(lines.find("-0."), std::string::npos) << lines;
}

}  // namespace
}  // namespace plot
