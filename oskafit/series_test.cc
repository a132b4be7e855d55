/*
 * Feeds small tables held in memory to SeriesReader and checks the grouping of rows, the
 * conversion to in/hr and the errors with their lines. Each test goes through All, which reads to
 * the end and so shows the series and the final error together.
 */
#include "oskafit/series.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace oskafit {
namespace {

struct Read {
  std::vector<Series> series;
  InputError error;
};

Read All(const std::string& data, Units units = Units::kInches) {
  oska::sys::MemoryStream in(data, nullptr, 0);
  SeriesReader r(in, units);
  Read out;
  Series s;
  while (r.Next(s)) out.series.push_back(s);
  // Next returns false at the end and on an error alike, so the error is taken after the loop; an
  // empty message means that the table was read through.
  out.error = r.error();
  return out;
}

TEST(Series, RowsOfANameMakeASeries) {
  const Read r = All(
      "Note,SERIES,Intensity,Duration\r\n"
      "x, north ,6.0,5\r\n"
      "y,north,5.0,10\r\n"
      "z,south,3.0,30\r\n"
      "\r\n"
      "z,south,2.0,60\r\n");
  ASSERT_EQ(r.error.message, "");
  // Stops the test on a wrong count, as the checks below index the series.
  ASSERT_EQ(r.series.size(), 2u);
  EXPECT_EQ(r.series[0].name, "north");
  EXPECT_EQ(r.series[0].t, (std::vector<float>{5, 10}));
  EXPECT_EQ(r.series[0].i, (std::vector<float>{6.0f, 5.0f}));
  EXPECT_EQ(r.series[0].first_line, 2);
  EXPECT_EQ(r.series[1].name, "south");
  EXPECT_EQ(r.series[1].lines, (std::vector<long>{4, 6}));
}

TEST(Series, WithoutASeriesColumnTheTableIsOne) {
  const Read r = All("duration;intensity\n5;6\n10;5\n");
  ASSERT_EQ(r.series.size(), 1u);
  EXPECT_EQ(r.series[0].name, "");
  EXPECT_EQ(r.series[0].t.size(), 2u);
}

// Depths become intensities (in/hr) and millimetres inches, in double
// precision, rounded once to single.
TEST(Series, DepthsAndMillimetresBecomeInchesPerHour) {
  struct Case {
    std::string data;
    Units units;
    // Exact equality holds because the wanted values also start from floats and are computed in
    // double: 4.8, 1, about 3.937 and 7.2 in/hr.
    float want;
  } cases[] = {
      {"duration,depth\n15,1.2\n", Units::kInches, static_cast<float>(1.2f * 60.0 / 15)},
      {"duration,intensity\n15,25.4\n", Units::kMillimetres, 1.0f},
      {"duration,intensity\n15,100\n", Units::kMillimetres, static_cast<float>(100 / 25.4)},
      {"duration,depth\n10,30.48\n", Units::kMillimetres, static_cast<float>(30.48f / 25.4 * 6)},
  };
  for (const Case& c : cases) {
    const Read r = All(c.data, c.units);
    ASSERT_EQ(r.series.size(), 1u) << c.data;
    EXPECT_EQ(r.series[0].i[0], c.want) << c.data;
  }
}

TEST(Series, RefusesWhatIsNotATableOfPoints) {
  struct Case {
    std::string data;
    long line;
    std::string message;
  } cases[] = {
      {"duration,intensity,depth\n", 1, "columns named both intensity and depth: keep one"},
      {"duration,Duration,intensity\n", 1, "a second column named duration"},
      {"series,duration,intensity\na,5,6\nb,5,6\nA,5,6\na,10,5\n", 5,
       "series \"a\" comes back after other series: keep the rows of each series together (sort "
       "the table by series)"},
      {"series,duration,intensity\n" + std::string(kMaxSeriesName + 1, 'n') + ",5,6\n", 2,
       "series: a name longer than 64 bytes"},
      {"duration,intensity\n5,6,7\n", 2, "3 fields where the header has 2"},
      {"duration,intensity\nfive,6\n", 2, "duration \"five\": not a number"},
  };
  for (const Case& c : cases) {
    const Read r = All(c.data);
    EXPECT_EQ(r.error.message, c.message) << c.data;
    EXPECT_EQ(r.error.line, c.line) << c.data;
  }
}

}  // namespace
}  // namespace oskafit
