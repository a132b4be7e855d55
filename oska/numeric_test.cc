#include "oska/numeric.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "oska/records/runtime.h"
#include "oska/records/test_util.h"

namespace oska {
namespace {

using ld = long double;
constexpr ld kInf = std::numeric_limits<ld>::infinity();
constexpr ld kNaN = std::numeric_limits<ld>::quiet_NaN();

// The report of a mathematical function called from OSKA at `site`, with no
// message file.
std::string Report(const char* tag, int number, const char* site) {
  return std::string("\r\nError in F@") + tag + "     Error number " + std::to_string(number) +
         "\r\nCalled at OSKA     + 0x" + site + "\r\n";
}

// Same value, NaN equal to NaN and zeros told apart by sign.
bool Same(ld a, ld b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

class NumericTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageFile(""); }
};

struct Case {
  ld x, y;      // argument(s)
  ld want;      // result
  bool report;  // whether a run-time error report is written
};

TEST_F(NumericTest, PowerTable) {
  const Case cases[] = {
      {4.0L, 0.5L, 2.0L, false},
      {2.0L, -1.0L, 0.5L, false},
      {8.0L, -3.0L, 1.0L / 512, false},
      {7.5L, 0.0L, 1.0L, false},
      {-2.0L, 0.0L, 1.0L, false},
      {-2.0L, 2.0L, kNaN, true},  // even a whole exponent has no value
      {-2.0L, -0.5L, kNaN, true},
      {0.0L, 0.75L, 0.0L, false},
      {0.0L, 0.0L, 1.0L, true},
      {0.0L, -0.75L, 0.0L, true},
      {3.0L, kInf, kInf, true},  // e not finite: e itself
      {3.0L, -kInf, -kInf, true},
      {-3.0L, kNaN, kNaN, true},
      {0.0L, kNaN, kNaN, true},
      {kInf, 0.5L, kInf, false},  // bases that are not finite
      {kInf, -0.5L, 0.0L, false},
      {kInf, 0.0L, 1.0L, false},
      {-kInf, 0.0L, 1.0L, false},
      {-kInf, 0.5L, kNaN, true},
      {kNaN, 0.5L, kNaN, true},
      {kNaN, 0.0L, kNaN, true},
  };
  for (const Case& c : cases) {
    ld got = 0;
    testutil::Outcome o = testutil::Catch([&] { got = Power(c.x, c.y, 0x227); });
    EXPECT_TRUE(Same(got, c.want)) << c.x << "**" << c.y << " gave " << got;
    EXPECT_EQ(o.err, c.report ? Report("EFF", 1230, "00227") : "") << c.x << "**" << c.y;
    EXPECT_EQ(o.status, -1);
  }
}

// A positive base goes through 2**(|e| log2 s) in extended precision: within
// a few units in the last place of the true power.
TEST_F(NumericTest, PowerOfPositiveBase) {
  for (ld s : {1.0L, 2.5L, 15.0L, 63.8L, 1e30L}) {
    for (ld e : {0.563L, 0.75L, 1.0L, -0.752L, 2.0L}) {
      ld want = std::pow(s, e);
      EXPECT_NEAR(static_cast<double>(Power(s, e, 1) / want), 1.0, 1e-16) << s << "**" << e;
    }
  }
  EXPECT_EQ(Power(15.0L, 0.75L, 1), std::exp2l(0.75L * std::log2l(15.0L)));
  EXPECT_EQ(Power(15.0L, -0.75L, 1), 1.0L / std::exp2l(0.75L * std::log2l(15.0L)));
}

TEST_F(NumericTest, LnTable) {
  const Case cases[] = {
      {1.0L, 0, 0.0L, false},
      {std::exp(1.0L), 0, std::log(std::exp(1.0L)), false},
      {std::numeric_limits<ld>::denorm_min(), 0, std::log(std::numeric_limits<ld>::denorm_min()),
       false},
      {0.0L, 0, -kInf, true},
      {-0.0L, 0, -kInf, true},
      {-1.0L, 0, kNaN, true},
      {kInf, 0, kInf, true},
      {kNaN, 0, kNaN, true},
  };
  for (const Case& c : cases) {
    ld got = 0;
    testutil::Outcome o = testutil::Catch([&] { got = Ln(c.x, 0x1A4); });
    EXPECT_TRUE(Same(got, c.want)) << "ln " << c.x << " gave " << got;
    EXPECT_EQ(o.err, c.report ? Report("LG3", 1012, "001A4") : "") << "ln " << c.x;
    EXPECT_EQ(o.status, -1);
  }
}

TEST_F(NumericTest, ExpTable) {
  constexpr ld kLimit = 88.72283935546875L;
  const ld below = std::nextafter(kLimit, 0.0L);
  const Case cases[] = {
      {0.0L, 0, 1.0L, false},
      {1.0L, 0, std::exp(1.0L), false},
      {below, 0, std::exp(below), false},
      {-below, 0, std::exp(-below), false},
      {kLimit, 0, std::exp(kLimit), true},  // still the value, with a report
      {-kLimit, 0, std::exp(-kLimit), true},
      {1000.0L, 0, std::exp(1000.0L), true},
      {kInf, 0, kInf, true},
      {-kInf, 0, 0.0L, true},
      {kNaN, 0, kNaN, true},
  };
  for (const Case& c : cases) {
    ld got = 0;
    testutil::Outcome o = testutil::Catch([&] { got = Exp(c.x, 0x25E); });
    EXPECT_TRUE(Same(got, c.want)) << "exp " << c.x << " gave " << got;
    EXPECT_EQ(o.err, c.report ? Report("EX3", 1008, "0025E") : "") << "exp " << c.x;
  }
  // Below the limit every single-precision argument keeps e**x within
  // single precision; at the limit it leaves it.
  const ld last = std::nextafter(88.72283935546875f, 0.0f);
  EXPECT_TRUE(std::isfinite(static_cast<float>(std::exp(last))));
  EXPECT_TRUE(std::isinf(static_cast<float>(std::exp(kLimit))));
}

TEST_F(NumericTest, RoundTable) {
  const ld just_below_half = 0.5L - 0x1p-65L;  // + 0.5 rounds up to 1 in extended
  const Case cases[] = {
      {0.0L, 0, 0.0L, false},
      {0.4L, 0, 0.0L, false},
      {0.5L, 0, 1.0L, false},
      {1.5L, 0, 2.0L, false},
      {2.5L, 0, 3.0L, false},  // halves away from zero, not to even
      {562.99999L, 0, 563.0L, false},
      {-0.4L, 0, -0.0L, false},
      {-0.5L, 0, -1.0L, false},
      {-2.5L, 0, -3.0L, false},
      {just_below_half, 0, 1.0L, false},
      {-just_below_half, 0, -1.0L, false},
      {0x1p63L, 0, 0x1p63L, false},
      {1e30L, 0, 1e30L, false},
      {kInf, 0, kInf, true},
      {-kInf, 0, -kInf, true},
      {kNaN, 0, kNaN, true},
  };
  for (const Case& c : cases) {
    ld got = 0;
    testutil::Outcome o = testutil::Catch([&] { got = Round(c.x, 0x3B0); });
    EXPECT_TRUE(Same(got, c.want)) << "round " << c.x << " gave " << got;
    EXPECT_EQ(o.err, c.report ? Report("AN3", 1106, "003B0") : "") << "round " << c.x;
  }
}

// The report names the calling unit and the chain above it; the program
// goes on.
TEST_F(NumericTest, ReportInsideAUnit) {
  testutil::Outcome o = testutil::Catch([] {
    UnitScope unit("PCOSKA", 0x41);
    Ln(0.0L, 0x12);
  });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.err,
            "\r\nError in F@LG3     Error number 1012\r\n"
            "Called at PCOSKA   + 0x00012\r\n"
            "Called at OSKA     + 0x00041\r\n");
}

}  // namespace
}  // namespace oska
