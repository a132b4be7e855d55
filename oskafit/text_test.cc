#include "oskafit/text.h"

#include <gtest/gtest.h>

#include <string>

namespace oskafit {
namespace {

// Well-formed sequences at the edges of each range pass whole; each
// ill-formed one becomes U+FFFD, one for its longest start that some
// character begins with, or one a byte.
TEST(Text, Utf8OrReplacementAtTheEdgesOfEveryRange) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"\xC2\x80", "\xC2\x80"},                            // U+0080, the first of two bytes
      {"\xDF\xBF", "\xDF\xBF"},                            // U+07FF
      {"\xE0\xA0\x80", "\xE0\xA0\x80"},                    // U+0800
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},                    // U+D7FF, below the surrogates
      {"\xEE\x80\x80", "\xEE\x80\x80"},                    // U+E000, above them
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},                    // U+FFFF
      {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},            // U+10000
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},            // U+10FFFF, the last
      {"\xC0\xAF", R + R},                                 // overlong '/'
      {"\xC1\xBF", R + R},                                 // overlong
      {"\xE0\x80\xAF", R + R + R},                         // overlong '/'
      {"\xE0\x9F\xBF", R + R + R},                         // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", R + R + R + R},                 // overlong U+FFFF
      {"\xED\xA0\x80", R + R + R},                         // a surrogate
      {"\xED\xBF\xBF", R + R + R},                         // the last surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},                 // above U+10FFFF
      {"\xF5\x80\x80\x80", R + R + R + R},                 // no such lead byte
      {"\xFF", R},
      {"\x80", R},                                         // a lone continuation
      {"a\xE2\x82", "a" + R},                              // cut short at the end
      {"\xE2\x82" "b", R + "b"},                           // cut short before ASCII
      {"\xF0\x9F\x98", R},                                 // three of four
      {"\xC3\xBC\xFF\xC3\xBC", "\xC3\xBC" + R + "\xC3\xBC"},  // good around bad
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ShownBytes(c.in));
    EXPECT_EQ(Utf8OrReplacement(c.in), c.out);
    EXPECT_EQ(IsUtf8(c.in), c.in == c.out);
    EXPECT_TRUE(IsUtf8(Utf8OrReplacement(c.in)));
  }
}

TEST(Text, ShownBytesEscapesAllButPrintableAscii) {
  EXPECT_EQ(ShownBytes("a b~"), "a b~");
  EXPECT_EQ(ShownBytes(std::string("\xFF\x80\x00\t\\\"", 6)), "\\xFF\\x80\\x00\\x09\\x5C\"");
}

}  // namespace
}  // namespace oskafit
