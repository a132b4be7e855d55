#include "format/csv.h"

#include <gtest/gtest.h>

#include <string>

namespace oska::csv {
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
  for (auto [in, out] : cases) {
    EXPECT_EQ(Field(in), out) << in;
    EXPECT_EQ(TextField(in), out) << in;  // none of them needs the guard
  }
}

// Text from the user that a spreadsheet would run as a formula, or take as
// a control of its own, is kept as text by a leading apostrophe; figures
// are never guarded, and a guard sign later in the text is no formula.
TEST(Csv, TheFormulaGuard) {
  const std::pair<std::string, std::string> cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+1", "'+1"},
      {"-2-year", "'-2-year"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"\x1b[31m", "'\x1b[31m"},
      {std::string("\0x", 2), std::string("'\0x", 3)},
      {"\x7f", "'\x7f"},
      {"=a,b", "\"'=a,b\""},
      {"2-year", "2-year"},
      {"a=b", "a=b"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"'quoted", "'quoted"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TextField(in), out) << in;
  EXPECT_EQ(Field("-4.59"), "-4.59");
  EXPECT_EQ(Field("+1.00"), "+1.00");
}

TEST(Csv, RowsEndAsTheToolChose) {
  for (LineEnd end : {LineEnd::kLf, LineEnd::kCrLf}) {
    const std::string eol = end == LineEnd::kLf ? "\n" : "\r\n";
    std::string out = "head" + eol;
    Writer csv(out, end);
    csv.Cell("1").Text("=x").Cell("").Cell("a,b");
    csv.EndRow();
    csv.Cell("2");
    csv.EndRow();
    EXPECT_EQ(out, "head" + eol + "1,'=x,,\"a,b\"" + eol + "2" + eol);
  }
}

}  // namespace
}  // namespace oska::csv
