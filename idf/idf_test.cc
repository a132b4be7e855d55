#include "idf/idf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace oska::idf {
namespace {

// A station of `years` years whose maxima of each duration follow a
// Gumbel whose location and scale fall with duration as rainfall does.
AnnualMaxima Station(int years, uint64_t seed, std::vector<int> durations = {5, 10, 15, 30, 60, 120, 360, 1440}) {
  AnnualMaxima m;
  m.durations = durations;
  Random rng(seed);
  for (int y = 0; y < years; ++y) {
    m.years.push_back(1990 + y);
    const double u = rng.Uniform();  // one storm a year drives every duration
    for (int t : durations) {
      const double i = 30 / std::pow(t + 8.0, 0.8);  // in/hr
      const double loc = i * t / 60, scale = 0.3 * loc;
      const double mix = 0.7 * u + 0.3 * rng.Uniform();
      m.depth.push_back(loc - scale * std::log(-std::log(mix)));
    }
  }
  // Depths that rise with duration in every year, as sums over longer windows do.
  for (int y = 0; y < years; ++y) {
    for (size_t j = 1; j < durations.size(); ++j) {
      double& v = m.depth[static_cast<size_t>(y) * durations.size() + j];
      v = std::max(v, m.depth[static_cast<size_t>(y) * durations.size() + j - 1]);
    }
  }
  return m;
}

TEST(Analyse, EquationsOfEachReturnPeriodBothWays) {
  const AnnualMaxima m = Station(20, 11);
  Options o;
  o.bootstrap = 200;
  Analysis a;
  std::string error;
  ASSERT_TRUE(Analyse(m, o, a, error)) << error;
  ASSERT_EQ(a.equations.size(), o.return_periods.size());
  for (const ReturnPeriodResult& e : a.equations) {
    // The program's points: the durations a deck accepts, in single
    // precision, and its fit of exactly those points.
    EXPECT_EQ(e.program.t, (std::vector<float>{5, 10, 15, 30, 60}));
    ASSERT_EQ(e.program.i.size(), 5u);
    const RainOutcome r = FitRain(e.program.t, e.program.i);
    ASSERT_TRUE(e.program.outcome.fitted());
    EXPECT_EQ(e.program.outcome.e, r.e);
    EXPECT_EQ(e.program.outcome.b, r.b);
    EXPECT_EQ(e.program.outcome.d, r.d);
    for (size_t j = 0; j < 5; ++j) EXPECT_EQ(e.program.i[j], e.i[j]);
    // Beside it, as oska-fit shows that table: the program's figures and
    // least squares of the same five points.
    EXPECT_TRUE(e.program.analysis.program.known);
    EXPECT_EQ(e.program.analysis.program.figures.diff_pct.size(), 5u);
    EXPECT_TRUE(e.program.analysis.least_squares.ok);
    // Least squares over every duration.
    ASSERT_EQ(e.t.size(), m.durations.size());
    const std::vector<double> td(e.t.begin(), e.t.end()), id(e.i.begin(), e.i.end());
    const lsq::Fit l = lsq::FitCurve(td, id);
    ASSERT_EQ(e.lsq().status, lsq::Status::kOk);
    EXPECT_EQ(e.lsq().coef.e, l.coef.e);
    EXPECT_EQ(e.lsq().coef.d, l.coef.d);
    EXPECT_FALSE(e.all.program.known);
    // The record's uncertainty in the equation: intervals about the fit.
    EXPECT_EQ(e.resamples_fitted, o.bootstrap);
    EXPECT_LT(e.e.lo, e.lsq().coef.e);
    EXPECT_GT(e.e.hi, e.lsq().coef.e);
    EXPECT_LT(e.b.lo, e.b.hi);
    for (size_t j = 0; j < e.t.size(); ++j) {
      const double fit = lsq::Intensity(e.lsq().coef, td[j]);
      EXPECT_LT(e.intensity[j].lo, fit) << e.t[j];
      EXPECT_GT(e.intensity[j].hi, fit) << e.t[j];
    }
  }
  // The quantile intervals hold the quantiles, and intensities are depths
  // over hours.
  for (const DurationResult& d : a.durations) {
    for (const QuantileResult& q : d.quantiles) {
      EXPECT_LT(q.depth_interval.lo, q.depth);
      EXPECT_GT(q.depth_interval.hi, q.depth);
      EXPECT_DOUBLE_EQ(q.intensity, q.depth * 60 / d.duration);
    }
    EXPECT_GT(d.ppcc, 0.9);
  }
  EXPECT_TRUE(a.general.ok);
  // 100 years is beyond what 20 years support; 50 is not.
  bool noted_100 = false, noted_50 = false;
  for (const std::string& n : a.notes) {
    noted_100 = noted_100 || n.find("the 100-year return period is beyond") == 0;
    noted_50 = noted_50 || n.find("the 50-year return period is beyond") == 0;
  }
  EXPECT_TRUE(noted_100);
  EXPECT_FALSE(noted_50);
}

TEST(Analyse, TheSeedDecidesTheIntervals) {
  const AnnualMaxima m = Station(20, 5, {5, 10, 15, 30, 60});
  auto interval = [&](uint64_t seed, Distribution dist, Method method) {
    Options o;
    o.bootstrap = 100;
    o.seed = seed;
    o.distribution = dist;
    o.method = method;
    Analysis a;
    std::string error;
    EXPECT_TRUE(Analyse(m, o, a, error)) << error;
    return std::pair(a.durations[2].quantiles[2].depth_interval.lo, a.equations[2].e.hi);
  };
  for (Distribution dist : {Distribution::kGumbel, Distribution::kGev}) {
    for (Method method : {Method::kLMoments, Method::kMaximumLikelihood}) {
      EXPECT_EQ(interval(1, dist, method), interval(1, dist, method));
      EXPECT_NE(interval(1, dist, method), interval(2, dist, method));
    }
  }
}

// The resamples shared among threads give the figures of one thread, bit
// for bit, for every distribution and method.
TEST(Analyse, ThreadsChangeNoFigure) {
  const AnnualMaxima m = Station(25, 8);
  for (Distribution dist : {Distribution::kGumbel, Distribution::kGev}) {
    for (Method method : {Method::kLMoments, Method::kMaximumLikelihood}) {
      Analysis one, many;
      std::string error;
      Options o;
      o.distribution = dist;
      o.method = method;
      o.bootstrap = 97;  // not a multiple of the threads
      ASSERT_TRUE(Analyse(m, o, one, error)) << error;
      o.threads = 4;
      ASSERT_TRUE(Analyse(m, o, many, error)) << error;
      for (size_t j = 0; j < one.durations.size(); ++j) {
        EXPECT_EQ(one.durations[j].failed_resamples, many.durations[j].failed_resamples);
        for (size_t k = 0; k < one.durations[j].quantiles.size(); ++k) {
          const QuantileResult &a = one.durations[j].quantiles[k], &b = many.durations[j].quantiles[k];
          EXPECT_EQ(a.depth_interval.lo, b.depth_interval.lo);
          EXPECT_EQ(a.depth_interval.hi, b.depth_interval.hi);
        }
      }
      for (size_t k = 0; k < one.equations.size(); ++k) {
        const ReturnPeriodResult &a = one.equations[k], &b = many.equations[k];
        EXPECT_EQ(a.resamples_fitted, b.resamples_fitted);
        for (auto [x, y] : {std::pair{a.e, b.e}, {a.b, b.b}, {a.d, b.d}}) {
          EXPECT_EQ(x.lo, y.lo);
          EXPECT_EQ(x.hi, y.hi);
        }
        for (size_t j = 0; j < a.intensity.size(); ++j) {
          EXPECT_EQ(a.intensity[j].lo, b.intensity[j].lo);
          EXPECT_EQ(a.intensity[j].hi, b.intensity[j].hi);
        }
      }
    }
  }
}

TEST(Analyse, RefusesWhatCannotBeAnalysed) {
  struct Case {
    const char* what;
    int years;
    std::vector<double> return_periods;
    int bootstrap;
    const char* error;
  };
  const Case cases[] = {
      {"nine years", 9, {2, 10}, 10, "5 minutes: 9 years of maxima, fewer than 10"},
      {"a return period of 1", 12, {1, 10}, 10, "a return period must be above 1 year"},
      {"too many resamples", 12, {2}, kMaxBootstrap + 1, "the resamples must number"},
  };
  for (const Case& c : cases) {
    Options o;
    o.return_periods = c.return_periods;
    o.bootstrap = c.bootstrap;
    Analysis a;
    std::string error;
    EXPECT_FALSE(Analyse(Station(c.years, 3, {5, 10, 60}), o, a, error)) << c.what;
    EXPECT_EQ(error.find(c.error), 0u) << c.what << ": " << error;
  }
  // A duration of a longer-lasting gauge's table left empty in some years.
  AnnualMaxima m = Station(12, 3, {5, 10, 60});
  for (size_t y = 0; y < 3; ++y) m.depth[y * 3 + 2] = NAN;
  Analysis a;
  std::string error;
  EXPECT_FALSE(Analyse(m, Options{}, a, error));
  EXPECT_EQ(error, "60 minutes: 9 years of maxima, fewer than 10");
}

TEST(Analyse, NotesDepthsAndIntensitiesOutOfOrder) {
  AnnualMaxima m = Station(15, 9, {5, 10, 15, 30, 60});
  // 15 minutes as deep as 30 in every year: its intensity is twice as high
  // at 15 as at 30 minutes, so a 30-minute intensity above it is noted
  // as... the opposite: 30-minute maxima made shallower than 15.
  for (size_t y = 0; y < 15; ++y) m.depth[y * 5 + 3] = 0.9 * m.depth[y * 5 + 2];
  for (size_t y = 0; y < 15; ++y) m.depth[y * 5 + 1] = 0.4 * m.depth[y * 5 + 0];
  Options o;
  o.bootstrap = 0;
  o.return_periods = {10};
  Analysis a;
  std::string error;
  ASSERT_TRUE(Analyse(m, o, a, error)) << error;
  std::vector<std::string> want = {"the 10-year depth is less at 30 minutes than at 15",
                                   "the 10-year depth is less at 10 minutes than at 5",
                                   "the 10-year intensity does not decrease from 30 to 60 minutes"};
  for (const std::string& w : want) {
    bool found = false;
    for (const std::string& n : a.notes) found = found || n.find(w) == 0;
    EXPECT_EQ(found, w.find("30 to 60") == std::string::npos) << w;
  }
  // Without resamples there are no intervals.
  EXPECT_TRUE(std::isnan(a.durations[0].quantiles[0].depth_interval.lo));
  EXPECT_TRUE(std::isnan(a.equations[0].e.lo));
}

// The bootstrap's 90 % interval of the 10-year quantile holds the true
// quantile of a known Gumbel in 85 to 95 % of seeded 30-year records
// (OSKA_COVERAGE_RECORDS of them; the long run takes 500).
TEST(Analyse, BootstrapIntervalCoversTheTrueQuantile) {
  const char* env = std::getenv("OSKA_COVERAGE_RECORDS");
  const int records = env ? std::atoi(env) : 200;
  const Params truth{1.0, 0.3, 0};
  const double q10 = Quantile(Distribution::kGumbel, truth, 0.9);
  int held = 0;
  for (int r = 0; r < records; ++r) {
    Random rng(1000 + static_cast<uint64_t>(r));
    AnnualMaxima m;
    m.durations = {60};
    for (int y = 0; y < 30; ++y) {
      m.years.push_back(y);
      m.depth.push_back(Quantile(Distribution::kGumbel, truth, rng.Uniform()));
    }
    Options o;
    o.return_periods = {10};
    o.seed = static_cast<uint64_t>(r) + 1;
    Analysis a;
    std::string error;
    ASSERT_TRUE(Analyse(m, o, a, error)) << error;
    const Interval& i = a.durations[0].quantiles[0].depth_interval;
    held += i.lo <= q10 && q10 <= i.hi;
  }
  const double coverage = static_cast<double>(held) / records;
  RecordProperty("coverage", std::to_string(coverage));
  std::printf("coverage of the 10-year quantile over %d records: %.3f\n", records, coverage);
  EXPECT_GE(coverage, 0.85);
  EXPECT_LE(coverage, 0.95);
}

}  // namespace
}  // namespace oska::idf
