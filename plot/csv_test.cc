/*
 * Runs the field quoting over pairs of input and exact output: plain text, even empty, stays bare,
 * and each character that forces quotes has a case.
 */
#include "plot/csv.h"

#include <gtest/gtest.h>

namespace plot {
namespace {

TEST(Csv, QuotesOnlyWhatNeedsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"8.85", "8.85"},
      {"**********", "**********"},
      {"a,b", "\"a,b\""},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(CsvField(in), out) << in;
}

}  // namespace
}  // namespace plot
