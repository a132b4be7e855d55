#include "idf/annual_maxima.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace oska::idf {
namespace {

namespace chr = std::chrono;

// A record built here: one value a step from `start`, NaN where missing,
// and the year label of each value by the standard library's calendar.
struct Record {
  int step;
  std::vector<int64_t> minute;
  std::vector<double> depth;  // NaN: missing (a gap, or a value given as missing)
  std::vector<bool> given;    // false: the time is absent from the record
};

int64_t ChronoMinute(int y, unsigned m, unsigned d) {
  const chr::sys_days day = chr::year{y} / chr::month{m} / chr::day{d};
  return chr::duration_cast<chr::minutes>(day.time_since_epoch()).count();
}

int LabelOf(int64_t minute, int first_month) {
  const chr::sys_days day = chr::floor<chr::days>(chr::sys_time<chr::minutes>(chr::minutes(minute)));
  const chr::year_month_day ymd{day};
  const int y = static_cast<int>(ymd.year());
  const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
  return first_month > 1 && m >= first_month ? y + 1 : y;
}

// Three years and a bit of 15-minute rain, 2000 a leap year, with a week
// missing, single values given as missing, and a storm on 29 February and
// another across New Year.
Record Synthetic() {
  Record r{15, {}, {}, {}};
  const int64_t from = ChronoMinute(1999, 9, 20), to = ChronoMinute(2002, 1, 10);
  const int64_t gap_from = ChronoMinute(2001, 3, 1), gap_to = ChronoMinute(2001, 3, 8);
  const int64_t leap = ChronoMinute(2000, 2, 29) + 600, ny = ChronoMinute(2001, 1, 1) - 45;
  uint64_t s = 12345;
  for (int64_t t = from; t < to; t += r.step) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const double u = static_cast<double>(s >> 11) * 0x1.0p-53;
    double d = u < 0.93 ? 0.0 : std::round((u - 0.93) * 200) / 100;
    if (t >= leap && t < leap + 120) d = 0.6;
    if (t >= ny && t < ny + 90) d = 0.5;
    const bool absent = t >= gap_from && t < gap_to;
    const bool nan = (t / r.step) % 9973 == 5;
    r.minute.push_back(t);
    r.depth.push_back(absent || nan ? NAN : d);
    r.given.push_back(!absent);
  }
  return r;
}

// The maxima by brute force: every window of every year, summed afresh.
double BruteMax(const Record& r, int label, int first_month, int duration) {
  const size_t n = static_cast<size_t>(duration / r.step);
  double best = NAN;
  for (size_t a = 0; a + n <= r.minute.size(); ++a) {
    if (LabelOf(r.minute[a], first_month) != label || LabelOf(r.minute[a + n - 1], first_month) != label) continue;
    double sum = 0;
    bool whole = true;
    for (size_t k = a; k < a + n; ++k) {
      whole = whole && !std::isnan(r.depth[k]);
      sum += std::isnan(r.depth[k]) ? 0 : r.depth[k];
    }
    if (whole && (std::isnan(best) || sum > best)) best = sum;
  }
  return best;
}

double BruteShare(const Record& r, int label, int first_month) {
  double present = 0;
  for (size_t a = 0; a < r.minute.size(); ++a) {
    present += LabelOf(r.minute[a], first_month) == label && !std::isnan(r.depth[a]);
  }
  const int64_t start = first_month > 1 ? ChronoMinute(label - 1, first_month, 1) : ChronoMinute(label, 1, 1);
  const int64_t end = first_month > 1 ? ChronoMinute(label, first_month, 1) : ChronoMinute(label + 1, 1, 1);
  return present / static_cast<double>((end - start) / r.step);
}

TEST(AnnualMaxima, EqualABruteForceSumOverEveryWindow) {
  const Record r = Synthetic();
  const std::vector<int> durations{15, 30, 60, 120, 360, 1440};
  for (int first_month : {1, 10}) {
    for (double share : {0.9, 0.99}) {
      MaximaBuilder b({durations, false, first_month, share});
      for (size_t k = 0; k < r.minute.size(); ++k) {
        if (r.given[k]) {
          ASSERT_TRUE(b.Add(r.minute[k], r.depth[k])) << b.error();
        }
      }
      AnnualMaxima m;
      RecordSummary s;
      ASSERT_TRUE(b.Finish(m, s)) << b.error();
      EXPECT_EQ(s.step, 15);
      EXPECT_EQ(m.durations, durations);
      // Every label of the span is either kept or left out with its share.
      const int first = LabelOf(r.minute.front(), first_month), last = LabelOf(r.minute.back(), first_month);
      std::vector<int> seen = m.years;
      for (const YearShare& y : s.left_out) {
        seen.push_back(y.year);
        EXPECT_NEAR(y.share, BruteShare(r, y.year, first_month), 1e-12);
        EXPECT_LT(y.share, share);
      }
      std::sort(seen.begin(), seen.end());
      std::vector<int> span;
      for (int y = first; y <= last; ++y) span.push_back(y);
      EXPECT_EQ(seen, span);
      ASSERT_FALSE(m.years.empty());
      for (size_t y = 0; y < m.years.size(); ++y) {
        EXPECT_GE(BruteShare(r, m.years[y], first_month), share);
        for (size_t j = 0; j < durations.size(); ++j) {
          EXPECT_NEAR(m.At(y, j), BruteMax(r, m.years[y], first_month, durations[j]), 1e-9)
              << "year " << m.years[y] << " of " << durations[j] << " minutes, months from " << first_month;
        }
      }
      // The week missing in March 2001 keeps 2001 at the 99 % share out.
      const bool kept2001 = std::find(m.years.begin(), m.years.end(), 2001) != m.years.end();
      EXPECT_EQ(kept2001, share < 0.98);
    }
  }
}

TEST(AnnualMaxima, TheLeapDayCountsAndWindowsStayInTheirYear) {
  // 2000's storm on 29 February is its largest; the storm across New Year
  // is split between 2000 and 2001 (90 minutes, 45 on each side).
  const Record r = Synthetic();
  MaximaBuilder b({{120}, false, 1, 0.5});
  for (size_t k = 0; k < r.minute.size(); ++k) {
    if (r.given[k]) {
      ASSERT_TRUE(b.Add(r.minute[k], r.depth[k]));
    }
  }
  AnnualMaxima m;
  RecordSummary s;
  ASSERT_TRUE(b.Finish(m, s));
  const size_t y2000 = static_cast<size_t>(std::find(m.years.begin(), m.years.end(), 2000) - m.years.begin());
  ASSERT_LT(y2000, m.years.size());
  EXPECT_NEAR(m.At(y2000, 0), 0.6 * 8, 1e-9);
  EXPECT_EQ(MinuteOf(2000, 2, 29, 10, 0), ChronoMinute(2000, 2, 29) + 600);
  EXPECT_EQ(MinuteOf(1969, 12, 31, 23, 59), -1);
  const CivilTime c = CivilOf(ChronoMinute(2000, 2, 29) + 61);
  EXPECT_EQ(c.year * 10000 + c.month * 100 + c.day, 20000229);
  EXPECT_EQ(c.hour * 60 + c.minute, 61);
}

TEST(AnnualMaxima, AYearWithoutAValueIsLeftOutAtAnyShare) {
  // 2010 holds no value: its times absent (a gap across the year), or
  // given as missing. Even with no share asked it has no maxima to give.
  for (bool absent : {true, false}) {
    MaximaBuilder b({{60, 120}, false, 1, 0.0});
    for (int64_t t = ChronoMinute(2009, 1, 1); t < ChronoMinute(2012, 1, 1); t += 60) {
      const bool in2010 = t >= ChronoMinute(2010, 1, 1) && t < ChronoMinute(2011, 1, 1);
      if (in2010 && absent) continue;
      ASSERT_TRUE(b.Add(t, in2010 ? NAN : 0.01 * static_cast<double>(t % 7)));
    }
    AnnualMaxima m;
    RecordSummary s;
    ASSERT_TRUE(b.Finish(m, s));
    EXPECT_EQ(m.years, (std::vector<int>{2009, 2011})) << (absent ? "absent" : "given as missing");
    ASSERT_EQ(s.left_out.size(), 1u);
    EXPECT_EQ(s.left_out[0].year, 2010);
    EXPECT_EQ(s.left_out[0].share, 0.0);
  }
}

TEST(AnnualMaxima, RefusesARecordThatCannotServe) {
  const int64_t t0 = ChronoMinute(2010, 1, 1);
  struct Case {
    const char* what;
    std::vector<int> durations;
    std::vector<std::pair<int64_t, double>> values;
    const char* error;
  };
  const Case cases[] = {
      {"not increasing", {10}, {{t0, 0}, {t0 + 5, 0}, {t0 + 5, 0}}, "the time is not after the one before it"},
      {"step changes", {10}, {{t0, 0}, {t0 + 5, 0}, {t0 + 12, 0}}, "the step changes: 7 minutes"},
      {"negative", {10}, {{t0, 0}, {t0 + 5, -0.1}}, "a negative depth"},
      {"step not allowed", {14}, {{t0, 0}, {t0 + 7, 0}}, "the step, 7 minutes"},
      {"not a multiple", {5, 12}, {{t0, 0}, {t0 + 5, 0}}, "duration 12 is not a multiple"},
      {"infinite", {10}, {{t0, 0}, {t0 + 5, INFINITY}}, "a depth that is not finite"},
  };
  for (const Case& c : cases) {
    MaximaBuilder b({c.durations, false, 1, 0.9});
    bool ok = true;
    for (const auto& [t, d] : c.values) ok = ok && b.Add(t, d);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(b.error().find(c.error), std::string::npos) << c.what << ": " << b.error();
  }
  MaximaBuilder one({{5}, false, 1, 0.9});
  ASSERT_TRUE(one.Add(t0, 0.1));
  AnnualMaxima m;
  RecordSummary s;
  EXPECT_FALSE(one.Finish(m, s));
  // Dropped instead of refused when asked (the defaults of a 15-minute record).
  MaximaBuilder drop({{5, 10, 15, 30}, true, 1, 0.0});
  ASSERT_TRUE(drop.Add(t0, 0.1));
  ASSERT_TRUE(drop.Add(t0 + 15, 0.2));
  ASSERT_TRUE(drop.Finish(m, s));
  EXPECT_EQ(m.durations, (std::vector<int>{15, 30}));
  EXPECT_EQ(s.dropped, (std::vector<int>{5, 10}));
  EXPECT_NEAR(m.At(0, 1), 0.30000000000000004, 1e-12);
}

}  // namespace
}  // namespace oska::idf
