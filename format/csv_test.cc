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
  for (auto [in, out] : cases) EXPECT_EQ(Field(in), out) << in;
}

// Text from the user that a spreadsheet would run as a formula is kept as
// text by a leading apostrophe, and a control character anywhere in it
// shows as '?'; figures are never guarded, and a guard sign later in the
// text is no formula.
TEST(Csv, TheFormulaGuard) {
  const std::pair<std::string, std::string> cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-2-year", "'-2-year"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "?x"},
      {"\rx", "?x"},
      {"two\nlines", "two?lines"},
      {"a\x1b[31mred", "a?[31mred"},
      {std::string("\0x", 2), "?x"},
      {"\x7f", "?"},
      {"=a,b\t", "\"'=a,b?\""},
      {"2-year", "2-year"},
      {"a=b", "a=b"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"'quoted", "'quoted"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TextField(in), out) << in;
  EXPECT_EQ(Field("-4.59"), "-4.59");
  EXPECT_EQ(Field("+1.00"), "+1.00");
  EXPECT_EQ(Field("two\nlines"), "\"two\nlines\"");
}

// A text is plain exactly when it is written unchanged: every byte at
// every place of texts up to 19 bytes long (eight bytes are looked at
// together, then the rest one by one), among letters and among the bytes
// of UTF-8.
TEST(Csv, PlainTextIsWhatIsWrittenUnchanged) {
  for (char filler : {'a', '\xc3'}) {
    for (size_t size = 1; size <= 19; ++size) {
      for (size_t at = 0; at < size; ++at) {
        for (int c = 0; c < 256; ++c) {
          std::string text(size, filler);
          text[at] = static_cast<char>(c);
          ASSERT_EQ(IsPlainText(text), TextField(text) == text) << "byte " << c << " at " << at << " of " << size;
        }
      }
    }
  }
  EXPECT_TRUE(IsPlainText(""));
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
