#include "runtime/numeric.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "runtime/session.h"
#include "runtime/test_util.h"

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
  Session session_{Settings{.message_file = ""}};
};

// One call of a numeric function: its argument(s), its result and whether
// it writes a run-time error report (which never ends the program).
struct Case {
  ld x, y;  // y: the exponent of a power, unused otherwise
  ld want;
  bool report;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << "(" << c.x << ", " << c.y << ")";
}

// A function under test, the report it writes and the site it is called at.
struct Function {
  const char* name;
  ld (*call)(ld x, ld y, unsigned site);
  const char* tag;
  int number;
  unsigned site;
  const char* site_text;
};

std::ostream& operator<<(std::ostream& out, const Function& f) { return out << f.name; }

const Function kPower{"power", [](ld x, ld y, unsigned site) { return Power(x, y, site); },
                      "EFF", 1230, 0x227, "00227"};
const Function kLn{"ln", [](ld x, ld, unsigned site) { return Ln(x, site); }, "LG3", 1012,
                   0x1A4, "001A4"};
const Function kExp{"exp", [](ld x, ld, unsigned site) { return Exp(x, site); }, "EX3", 1008,
                    0x25E, "0025E"};
const Function kRound{"round", [](ld x, ld, unsigned site) { return Round(x, site); }, "AN3",
                      1106, 0x3B0, "003B0"};

class NumericCaseTest : public NumericTest,
                        public ::testing::WithParamInterface<std::tuple<Function, Case>> {};

TEST_P(NumericCaseTest, ValueAndReport) {
  const Function& f = std::get<0>(GetParam());
  const Case& c = std::get<1>(GetParam());
  ld got = 0;
  testutil::Outcome o = testutil::Catch([&] { got = f.call(c.x, c.y, f.site); });
  EXPECT_TRUE(Same(got, c.want)) << f.name << " gave " << got << ", want " << c.want;
  EXPECT_EQ(o.err, c.report ? Report(f.tag, f.number, f.site_text) : "") << f.name;
  EXPECT_EQ(o.status, -1) << f.name;
}

const Case kPowerCases[] = {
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
INSTANTIATE_TEST_SUITE_P(Power, NumericCaseTest,
                         ::testing::Combine(::testing::Values(kPower),
                                            ::testing::ValuesIn(kPowerCases)));

const Case kLnCases[] = {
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
INSTANTIATE_TEST_SUITE_P(Ln, NumericCaseTest,
                         ::testing::Combine(::testing::Values(kLn), ::testing::ValuesIn(kLnCases)));

const ld kBelowLimit = std::nextafter(kExpLimit, 0.0L);
const Case kExpCases[] = {
    {0.0L, 0, 1.0L, false},
    {1.0L, 0, std::exp(1.0L), false},
    {kBelowLimit, 0, std::exp(kBelowLimit), false},
    {-kBelowLimit, 0, std::exp(-kBelowLimit), false},
    {kExpLimit, 0, std::exp(kExpLimit), true},  // still the value, with a report
    {-kExpLimit, 0, std::exp(-kExpLimit), true},
    {1000.0L, 0, std::exp(1000.0L), true},
    {kInf, 0, kInf, true},
    {-kInf, 0, 0.0L, true},
    {kNaN, 0, kNaN, true},
};
INSTANTIATE_TEST_SUITE_P(Exp, NumericCaseTest,
                         ::testing::Combine(::testing::Values(kExp),
                                            ::testing::ValuesIn(kExpCases)));

const ld kJustBelowHalf = 0.5L - 0x1p-65L;  // + 0.5 rounds up to 1 in extended
const Case kRoundCases[] = {
    {0.0L, 0, 0.0L, false},
    {0.4L, 0, 0.0L, false},
    {0.5L, 0, 1.0L, false},
    {1.5L, 0, 2.0L, false},
    {2.5L, 0, 3.0L, false},  // halves away from zero, not to even
    {562.99999L, 0, 563.0L, false},
    {-0.4L, 0, -0.0L, false},
    {-0.5L, 0, -1.0L, false},
    {-2.5L, 0, -3.0L, false},
    {kJustBelowHalf, 0, 1.0L, false},
    {-kJustBelowHalf, 0, -1.0L, false},
    {0x1p63L, 0, 0x1p63L, false},
    {1e30L, 0, 1e30L, false},
    {kInf, 0, kInf, true},
    {-kInf, 0, -kInf, true},
    {kNaN, 0, kNaN, true},
};
INSTANTIATE_TEST_SUITE_P(Round, NumericCaseTest,
                         ::testing::Combine(::testing::Values(kRound),
                                            ::testing::ValuesIn(kRoundCases)));

// A positive base goes through 2**(|e| log2 s) in extended precision: within
// a few units in the last place of the true power.
class PowerOfPositiveBaseTest : public ::testing::TestWithParam<std::tuple<ld, ld>> {};

TEST_P(PowerOfPositiveBaseTest, CloseToTheTruePower) {
  const auto [s, e] = GetParam();
  ld want = std::pow(s, e);
  EXPECT_NEAR(static_cast<double>(Power(s, e, 1) / want), 1.0, 1e-16) << s << "**" << e;
}

INSTANTIATE_TEST_SUITE_P(Bases, PowerOfPositiveBaseTest,
                         ::testing::Combine(::testing::Values(1.0L, 2.5L, 15.0L, 63.8L, 1e30L),
                                            ::testing::Values(0.563L, 0.75L, 1.0L, -0.752L,
                                                              2.0L)));

TEST_F(NumericTest, PowerIsTheFormulaOfExtendedPrecision) {
  EXPECT_EQ(Power(15.0L, 0.75L, 1), std::exp2l(0.75L * std::log2l(15.0L)));
  EXPECT_EQ(Power(15.0L, -0.75L, 1), 1.0L / std::exp2l(0.75L * std::log2l(15.0L)));
}

// Below the limit every single-precision argument keeps e**x within single
// precision; at the limit it leaves it.
TEST(ExpLimitTest, IsWhereSinglePrecisionEnds) {
  const float limit = static_cast<float>(kExpLimit);
  ASSERT_EQ(static_cast<ld>(limit), kExpLimit);  // a single-precision value
  const ld last = std::nextafter(limit, 0.0f);
  EXPECT_TRUE(std::isfinite(static_cast<float>(std::exp(last))));
  EXPECT_TRUE(std::isinf(static_cast<float>(std::exp(kExpLimit))));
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
