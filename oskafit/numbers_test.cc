#include "oskafit/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "runtime/lines.h"

namespace oskafit {
namespace {

// The value a point card's 8-column duration field gives for `text`.
float CardField(const std::string& text) {
  const std::string card = "T=" + text + std::string(8 - text.size(), ' ') + "I=";
  return oska::ReadField(card, 3, 8).value;
}

// A table's number is the card field's number, bit for bit.
TEST(Numbers, CellsReadAsTheCardFieldReads) {
  std::mt19937_64 rng(4);
  std::uniform_int_distribution<int> digits(0, 9), len(1, 7), exp(-40, 40);
  int compared = 0;
  for (int k = 0; k < 20000; ++k) {
    std::string s;
    const int n = len(rng);
    const int point = std::uniform_int_distribution<int>(0, n)(rng);
    for (int j = 0; j < n; ++j) {
      if (j == point) s += '.';
      s += static_cast<char>('0' + digits(rng));
    }
    if (k % 3 == 0) s = "-" + s;
    if (k % 5 == 0 && s.size() <= 4) s += "E" + std::to_string(exp(rng) / 10);
    if (s.size() > 8) continue;
    float v = 0;
    std::string why;
    if (!ParseNumber(s, v, why)) continue;
    ++compared;
    const float want = CardField(s);
    EXPECT_TRUE(v == want && std::signbit(v) == std::signbit(want)) << s;
  }
  EXPECT_GT(compared, 10000);
}

TEST(Numbers, CellsThatAreNotPlainNumbers) {
  struct Case {
    const char* cell;
    const char* why;
  } cases[] = {
      {"", "empty"},          {"  \t", "empty"},         {"5 min", "not a number"},
      {"1 2", "not a number"}, {"1.5-2", "not a number"}, {"15D1", "not a number"},
      {"1e", "not a number"},  {".", "not a number"},     {"--1", "not a number"},
      {"1.2.3", "not a number"}, {"6,5", "not a number (write a decimal point, not a comma)"},
      {"1e39", "beyond single precision"},
  };
  for (const Case& c : cases) {
    float v = 0;
    std::string why;
    EXPECT_FALSE(ParseNumber(c.cell, v, why)) << c.cell;
    EXPECT_EQ(why, c.why) << c.cell;
  }
  float v = 0;
  std::string why;
  ASSERT_TRUE(ParseNumber(" 4.3 ", v, why));
  EXPECT_EQ(v, 4.3f);
  ASSERT_TRUE(ParseNumber("1e-50", v, why));  // below single precision: 0, as the card reads it
  EXPECT_EQ(v, 0.0f);
}

// Half the place value of the last digit of a field's text.
double HalfLastDigit(const std::string& text) {
  const size_t e = text.find('E');
  const std::string mant = text.substr(0, e);
  const int exp10 = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
  const size_t point = mant.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(mant.size() - point - 1);
  return 0.5 * std::pow(10.0, exp10 - decimals);
}

// Every field written reads back as the value, when 8 columns hold it, and
// as the closest that they hold otherwise.
TEST(Numbers, FieldsReadBackAsWritten) {
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> mant(1, 10);
  std::uniform_int_distribution<int> exp(-8, 8), sig(1, 9);
  for (int k = 0; k < 20000; ++k) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*g", sig(rng), (k % 2 ? -1 : 1) * mant(rng) * std::pow(10.0, exp(rng)));
    const float v = std::strtof(b, nullptr);
    const FieldText f = FieldFor(v);
    ASSERT_LE(f.text.size(), 8u) << b;
    EXPECT_EQ(CardField(f.text), ReadBack(f.text));
    if (f.exact) {
      EXPECT_EQ(ReadBack(f.text), v) << b << " as " << f.text;
    } else {
      // The closest is within half a unit of its last digit (and of the
      // float that rounds to), and no plain %g text that fits is closer.
      for (int p = 1; p <= 9; ++p) {
        char g[64];
        std::snprintf(g, sizeof g, "%.*g", p, static_cast<double>(v));
        if (std::strlen(g) <= 8 && !std::strchr(g, 'e')) {
          EXPECT_LE(std::fabs(ReadBack(f.text) - v), std::fabs(ReadBack(g) - v)) << b << " " << g;
        }
      }
      EXPECT_LE(std::fabs(ReadBack(f.text) - v), HalfLastDigit(f.text) + std::fabs(v) * 0x1p-23)
          << b << " as " << f.text;
    }
  }
  // Seven significant digits fit with their point; eight do not.
  EXPECT_EQ(FieldFor(4.3f).text, "4.3");
  EXPECT_EQ(FieldFor(0.5f).text, ".5");
  EXPECT_EQ(FieldFor(60.0f).text, "60");
  EXPECT_EQ(FieldFor(1.234567f).text, "1.234567");
  EXPECT_TRUE(FieldFor(1.234567f).exact);
  EXPECT_FALSE(FieldFor(1.2345679f).exact);
  EXPECT_EQ(FieldFor(1.2345679f).text, "1.234568");
  EXPECT_EQ(FieldFor(1e-20f).text, "1E-20");
  // A sign after the digits is an exponent to the field reader, one column
  // shorter than E and a sign: the closest to 4.79957511e-6 takes it.
  EXPECT_EQ(FieldFor(4.79957511e-6f).text, "4.7996-6");
  // No field holds a value that is not finite (it used to crash).
  for (const float v : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(FieldFor(v).text, "") << v;
    EXPECT_FALSE(FieldFor(v).exact) << v;
  }
}

TEST(Numbers, CoefficientsGetTheClosestField) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0.8489868659750909, ".8489869"}, {77.5755460685691, "77.57555"},
               {15.343856810259389, "15.34386"}, {-0.25, "-.25"},
               {123456789.0, "1.2346E8"},       {0.000123456789, "1.2346-4"}};
  for (const Case& c : cases) EXPECT_EQ(ClosestField(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace oskafit
