/*
 * Checks the fixed 16-character date and time texts, first for chosen moments, then for the system
 * clock.
 */
#include "program/dialogue.h"

#include <gtest/gtest.h>

#include <string>

namespace oska {
namespace {

// The arrays hold no closing NUL, so the length comes from the span and the trailing blanks are
// compared too.
std::string Text(std::span<char, 16> s) { return {s.data(), s.size()}; }

// The year is padded with a blank, not a zero: 987 gives "10/20/ 987", while month 3 gives "03".
TEST(SystimeTest, FormatsDateAndTime) {
  struct Case {
    sys::LocalTime t;
    const char* date;
    const char* time;
  } cases[] = {
      {{2026, 3, 7, 14, 5, 9, 37}, "03/07/2026      ", "14:05:09.37     "},
      {{1999, 12, 31, 0, 0, 0, 0}, "12/31/1999      ", "00:00:00.00     "},
      {{2000, 1, 1, 23, 59, 59, 99}, "01/01/2000      ", "23:59:59.99     "},
      {{987, 10, 20, 9, 10, 60, 5}, "10/20/ 987      ", "09:10:60.05     "},
  };
  for (const Case& c : cases) {
    char date[16], time[16];
    // A position the formatter left unwritten would show as 'x'.
    std::fill(std::begin(date), std::end(date), 'x');
    std::fill(std::begin(time), std::end(time), 'x');
    FormatRunTime(c.t, date, time);
    EXPECT_EQ(Text(date), c.date);
    EXPECT_EQ(Text(time), c.time);
  }
}

// The clock's date, read around the call (a change of day in between
// allows either).
TEST(SystimeTest, TakesTheSystemClock) {
  char want_before[16], want_after[16], ignored[16], date[16], time[16];
  FormatRunTime(sys::Env::Default().Now(), want_before, ignored);
  ReadRunTime(date, time);
  FormatRunTime(sys::Env::Default().Now(), want_after, ignored);
  EXPECT_TRUE(Text(date) == Text(want_before) || Text(date) == Text(want_after)) << Text(date);
  // The time itself cannot be foretold, so only its separators and the five closing blanks are
  // checked.
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  EXPECT_EQ(time[8], '.');
  EXPECT_EQ(std::string(time + 11, 5), "     ");
}

}  // namespace
}  // namespace oska
