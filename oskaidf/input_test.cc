/*
 * Feeds short texts to ParseTime and ReadMaxima and checks both the values they give and the
 * messages they refuse with. Read wraps a table in a memory stream, so a case is a string with the
 * expected result beside it. Messages are compared by their beginning only, so their endings can
 * change without breaking a case.
 */
#include "oskaidf/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace oskaidf {
namespace {

TEST(ParseTime, TakesTheIsoFormsAndRefusesTheRest) {
  int64_t m = 0;
  std::string why;
  // A small t in place of T and blanks at either end are taken too; 29 February exists in 2000 but
  // not in 2001, which the refusals below use.
  for (const char* text : {"2000-02-29T13:05", "2000-02-29 13:05:00", "2000-02-29T13:05Z", " 2000-02-29t13:05 "}) {
    ASSERT_TRUE(ParseTime(text, m, why)) << text << ": " << why;
    EXPECT_EQ(m, idf::MinuteOf(2000, 2, 29, 13, 5)) << text;
  }
  struct Bad {
    const char* text;
    const char* why;
  };
  for (const Bad& b : {Bad{"2001-02-29T00:00", "no such date"}, Bad{"2001-13-01T00:00", "no such date"},
                       Bad{"2001-01-01T24:00", "no such time of day"}, Bad{"2001-01-01T00:00:30", "not on a whole minute"},
                       Bad{"2001-01-01T00:00+02:00", "not a date and time"}, Bad{"2001-1-1T0:00", "not a date and time"},
                       Bad{"", "not a date and time"}}) {
    EXPECT_FALSE(ParseTime(b.text, m, why)) << b.text;
    EXPECT_EQ(why.find(b.why), 0u) << b.text << ": " << why;
  }
}

bool Read(const std::string& text, idf::AnnualMaxima& m, InputError& e, Units units = Units::kInches,
          std::vector<int> durations = {}) {
  oska::sys::MemoryStream in(text, nullptr, 0);
  long last = 0;
  return ReadMaxima(in, units, durations, m, last, e);
}

TEST(ReadMaxima, LongAndWideTablesGiveOneTable) {
  idf::AnnualMaxima a, b, c;
  InputError e;
  ASSERT_TRUE(Read("Year;Duration;Intensity;station\n1991;60;1.5;x\n1990;5;6.0;x\n1990;60;1.25;x\n", a, e)) << e.message;
  // In both texts 1991 comes before 1990, and the empty field under 5 stands for a missing
  // maximum, which is read as NaN.
  ASSERT_TRUE(Read("station,year,5,60\nx,1991,,1.5\nx,1990,0.5,1.25\n", b, e)) << e.message;
  EXPECT_EQ(a.durations, (std::vector<int>{5, 60}));
  EXPECT_EQ(a.years, (std::vector<int>{1990, 1991}));
  EXPECT_EQ(b.durations, a.durations);
  EXPECT_EQ(b.years, a.years);
  // 6 in/hr for 5 minutes is half an inch; 1991 has no 5-minute maximum.
  for (const idf::AnnualMaxima* m : {&a, &b}) {
    EXPECT_DOUBLE_EQ(m->At(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(m->At(0, 1), 1.25);
    EXPECT_TRUE(std::isnan(m->At(1, 0)));
    EXPECT_DOUBLE_EQ(m->At(1, 1), 1.5);
  }
  ASSERT_TRUE(Read("year,duration,depth\n1990,60,25.4\n", c, e, Units::kMillimetres));
  EXPECT_NEAR(c.At(0, 0), 1.0, 1e-6);
  // Keeping 60 and 120 drops column 5, so index 1 is the 120-minute column and holds 2.
  ASSERT_TRUE(Read("year,5,60,120\n1990,0.5,1.25,2\n", c, e, Units::kInches, {60, 120}));
  EXPECT_EQ(c.durations, (std::vector<int>{60, 120}));
  EXPECT_DOUBLE_EQ(c.At(0, 1), 2.0);
}

TEST(ReadMaxima, NamesTheLineAndColumnOfWhatItRefuses) {
  struct Case {
    const char* text;
    long line, column;
    const char* message;
  };
  // Columns count characters from 1 to the start of the field: in 1990,5,-0.4 the depth begins at
  // 8. A column of 0 goes with refusals that concern the header as a whole.
  const Case cases[] = {
      {"year,duration,depth\n1990,5,0.4\n1990,5,0.5\n", 3, 1, "year 1990 of 5 minutes given twice (first on line 2)"},
      {"year,duration,depth\n1990,5,-0.4\n", 2, 8, "depth '-0.4': negative"},
      {"year,duration,depth\n1990,7.5,0.4\n", 2, 6, "duration '7.5': not a whole number of minutes"},
      {"year,5\n1990,0.4\n1990,0.5\n", 3, 1, "year 1990 given twice (first on line 2)"},
      {"year,5\nMCMXC,0.4\n", 2, 1, "year 'MCMXC': not a whole number"},
      {"duration,depth\n5,0.4\n", 1, 0, "no column named year"},
      {"year,depth,intensity\n", 1, 12, "both depth and intensity columns"},
      {"year,station\n1990,x\n", 1, 0, "neither a column duration"},
      {"year,5,60\n1990,0.4,1\n", 1, 0, "the duration 120 asked for is not in the table"},
  };
  for (const Case& c : cases) {
    idf::AnnualMaxima m;
    InputError e;
    // Only the case whose message holds 120 asks for a duration; a new message with those digits
    // would get the same filter.
    EXPECT_FALSE(Read(c.text, m, e, Units::kInches, std::string(c.message).find("120") != std::string::npos
                                                        ? std::vector<int>{120}
                                                        : std::vector<int>{}))
        << c.text;
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_EQ(e.column, c.column) << c.text;
    EXPECT_EQ(e.message.find(c.message), 0u) << c.text << ": " << e.message;
  }
}

}  // namespace
}  // namespace oskaidf
