#include "runtime/edit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

namespace oska {
namespace {

// Edits into a field with a guard column on each side; a write outside the
// w columns shows up as a changed guard.
template <typename T>
std::string Field(int w, T edit) {
  std::string buf(static_cast<size_t>(w) + 2, '#');
  edit(buf.data() + 1);
  EXPECT_EQ(buf.front(), '#') << "wrote left of the field";
  EXPECT_EQ(buf.back(), '#') << "wrote right of the field";
  return buf.substr(1, static_cast<size_t>(w));
}

std::string Real(int w, int d, float v) {
  return Field(w, [&](char* out) { EditReal(out, w, d, v); });
}
std::string Real(int w, int d, long double v) {
  return Field(w, [&](char* out) { EditReal(out, w, d, v); });
}
std::string Int(int w, int m, int32_t v) {
  return Field(w, [&](char* out) { EditInt(out, w, m, v); });
}

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr long double kNanX = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInfX = std::numeric_limits<long double>::infinity();

// One field: real(w.d) or int(w.d) of `v`, and the w characters it gives.
template <typename T>
struct Row {
  int w, d;
  T v;
  const char* field;
};
using FloatRow = Row<float>;
using ExtendedRow = Row<long double>;
using IntRow = Row<int32_t>;

std::string Edited(const FloatRow& r) { return Real(r.w, r.d, r.v); }
std::string Edited(const ExtendedRow& r) { return Real(r.w, r.d, r.v); }
std::string Edited(const IntRow& r) { return Int(r.w, r.d, r.v); }

template <typename T>
void PrintTo(const Row<T>& r, std::ostream* os) {
  *os << (std::is_integral_v<T> ? "int(" : "real(") << r.w << '.' << r.d << ") of " << r.v
      << (std::is_same_v<T, float> ? "f" : std::is_same_v<T, long double> ? "L" : "");
}

// The fields every editing rule is checked against.
const FloatRow kEdgeRows[] = {
    {10, 2, 0.5f, "      0.50"},
    {10, 2, -0.5f, "     -0.50"},
    {4, 2, -0.5f, "-.50"},  // no room for the leading zero
    {3, 2, 0.5f, ".50"},
    {3, 2, -0.5f, "***"},  // no room for the sign
    {10, 2, -0.001f, "      0.00"},  // nothing shown but zeros: no sign
    {10, 2, -0.0f, "      0.00"},
    {4, 2, -0.001f, " .00"},  // the unshown sign still takes the zero's room
    {10, 2, 0.125f, "      0.12"},  // exact half, toward zero
    {10, 2, 0.126f, "      0.13"},
    {10, 0, 0.5f, "        0."},
    {10, 0, 1.5f, "        1."},
    {10, 0, 2.5f, "        2."},
    {10, 0, 5.0f, "        5."},
    {10, 0, 0.4f, "        0."},
    {10, 3, 0.786f, "     0.786"},
    {5, 2, 123.45f, "*****"},
    {4, 2, 9.996f, "****"},  // 10.00 needs 5 columns
    {5, 3, 0.9996f, "1.000"},
    {14, 10, 0.1f, "  0.1000000010"},  // 9 significant digits, then 0
};

// Rounding of single-precision values; the exact binary value decides.
const FloatRow kFloatRows[] = {
    // Exact halves go toward zero, at any place.
    {10, 2, 0.375f, "      0.37"},
    {10, 2, -0.125f, "     -0.12"},
    {10, 0, -2.5f, "       -2."},
    {10, 0, 1234.5f, "     1234."},
    {10, 3, 0.0625f, "     0.062"},
    {10, 4, 0.25f, "    0.2500"},
    {4, 1, 0.25f, " 0.2"},
    // Above the half by a later digit that takes part ...
    {10, 2, 0.1251f, "      0.13"},
    // ... or only by digits past the 10th (1.01150000095...).
    {10, 3, 1.0115f, "     1.012"},
    // ... or only by digits past the w-th (0.250000029...).
    {5, 3, 1.0115f, "1.012"},
    {4, 1, 0x1.000002p-2f, " 0.3"},
    // Decimal halves that are not halves in binary.
    {10, 2, 0.005f, "      0.00"},  // 0.00499999988...
    {10, 1, 0.15f, "       0.2"},   // 0.150000006...
    {10, 1, 0.35f, "       0.3"},   // 0.349999994...
    {10, 2, 2.675f, "      2.67"},  // 2.67499995...
    // Carries.
    {5, 2, 9.996f, "10.00"},
    {5, 2, 0.996f, " 1.00"},
    {4, 3, 0.9999f, "****"},
    {6, 1, 999.96f, "1000.0"},
    {4, 1, 99.5f, "99.5"},
    {3, 0, 99.5f, "99."},
    {3, 0, 99.6f, "***"},
    {4, 0, 99.6f, "100."},
    {10, 2, 0.006f, "      0.01"},  // the carry makes the first digit
    {10, 2, -0.006f, "     -0.01"},
    {10, 4, 0.0001f, "    0.0001"},  // 0.0000999999974...
    // Below a tenth of the last place, or rounded away: zeros, no sign.
    {10, 2, 0.0004f, "      0.00"},
    {10, 2, -0.0004f, "      0.00"},
    {10, 2, 0.004f, "      0.00"},
    {10, 2, -0.004f, "      0.00"},
    {3, 2, -0.0001f, ".00"},
    {10, 2, std::numeric_limits<float>::denorm_min(), "      0.00"},
    {10, 2, -std::numeric_limits<float>::denorm_min(), "      0.00"},
    {3, 1, 0.04f, "0.0"},
    {3, 1, -0.04f, " .0"},
    // Large values and the 9-digit limit.
    {10, 2, 1e30f, "**********"},
    // 1.000000015047...e30: the 10th digit is 5 and later ones are not 0.
    {40, 2, 1e30f, "      1000000020000000000000000000000.00"},
    {10, 0, 123456789.0f, "123456792."},
    {11, 0, 1234567890.0f, "1234567940."},  // 1234567936, 10th digit rounds
    {14, 11, 0.99999994f, " 0.99999994000"},
    {25, 20, 0.1f, "   0.10000000100000000000"},
    {25, 20, 1.0f / 3.0f, "   0.33333334300000000000"},
    // Narrow fields, d = 0, d >= w.
    {1, 0, 0.0f, "."},
    {2, 0, 0.0f, "0."},
    {2, 1, 0.0f, ".0"},
    {1, 0, 5.0f, "*"},
    {2, 0, 5.0f, "5."},
    {2, 0, -5.0f, "**"},
    {3, 0, -5.0f, "-5."},
    {3, 3, 0.5f, "***"},
    {3, 3, 0.0f, "***"},
    {3, 5, 0.0f, "***"},
    {3, 4, 1e-20f, "***"},
    {10, 2, 0.0f, "      0.00"},
    {4, 2, -0.0f, "0.00"},  // negative zero is positive: the zero fits
    // Not finite numbers.
    {5, 2, kNanF, "?????"},
    {5, 2, -kNanF, "?????"},
    {5, 2, kInfF, "+++++"},
    {5, 2, -kInfF, "-----"},
    {1, 0, kNanF, "?"},
};

// Extended values: 18 significant digits, rounded once to 18 and then by the
// field's rule.
const ExtendedRow kExtendedRows[] = {
    {10, 2, 0.125L, "      0.12"},
    {10, 0, 2.5L, "        2."},
    {10, 2, 0.375L, "      0.37"},
    {10, 2, -0.375L, "     -0.37"},
    {5, 3, 0.9996L, "1.000"},
    // Above the half only past the 18th digit: a half after the 18-digit
    // rounding, so toward zero.
    {10, 2, 0.125L + 0x1p-66L, "      0.12"},
    {10, 1, 0.15L, "       0.1"},  // 0.1500000000000000000054...
    {10, 3, 1.0115L, "     1.011"},  // 1.0115000000000000000225...
    // Above the half within 18 digits.
    {10, 2, 0.125L + 0x1p-56L, "      0.13"},  // 0.125000000000000013...
    // No 9-digit limit.
    {14, 10, 0.1L, "  0.1000000000"},
    {25, 20, 0.1L, "   0.10000000000000000000"},
    {25, 20, 1.0L / 3.0L, "   0.33333333333333333300"},
    {25, 20, 2.0L / 3.0L, "   0.66666666666666666700"},  // ...6667 at the 18th
    {25, 17, 1.0L / 3.0L, "      0.33333333333333333"},
    {25, 17, 2.0L / 3.0L, "      0.66666666666666667"},
    {12, 0, 1234567890.0L, " 1234567890."},
    {22, 0, 12345678901234567890.0L, " 12345678901234567900."},
    {40, 2, 1e30L, "      1000000000000000000000000000000.00"},
    {10, 2, 1e30L, "**********"},
    {10, 2, 1e-4000L, "      0.00"},
    {10, 2, -1e-4000L, "      0.00"},
    {10, 2, -0.0L, "      0.00"},
    {4, 2, -0.0L, "0.00"},
    {4, 2, -0.5L, "-.50"},
    {3, 2, -0.5L, "***"},
    {5, 2, kNanX, "?????"},
    {5, 2, kInfX, "+++++"},
    {5, 2, -kInfX, "-----"},
};

const IntRow kIntRows[] = {
    {2, 2, 5, "05"},
    {2, 2, 123, "**"},
    {2, 2, -5, "**"},
    {3, 2, -5, "-05"},
    {4, 1, 0, "   0"},
    {4, 0, 0, "    "},
    {2, 2, 0, "00"},
    {3, 3, 0, "000"},
    {1, 1, 0, "0"},
    {4, 0, 7, "   7"},
    {5, 0, -3, "   -3"},
    {6, 4, -12, " -0012"},
    {4, 6, 7, "****"},
    {1, 1, -1, "*"},
    {2, 1, -1, "-1"},
    {4, 1, 1987, "1987"},
    {10, 1, INT32_MAX, "2147483647"},
    {9, 1, INT32_MAX, "*********"},
    {11, 1, INT32_MIN, "-2147483648"},
    {10, 1, INT32_MIN, "**********"},
    {12, 11, INT32_MIN, "-02147483648"},
};

template <typename T>
class FieldTest : public testing::TestWithParam<Row<T>> {
 protected:
  void Check() {
    const Row<T>& r = this->GetParam();
    EXPECT_EQ(Edited(r), r.field);
  }
};
using RealTest = FieldTest<float>;
using ExtendedTest = FieldTest<long double>;
using IntTest = FieldTest<int32_t>;

TEST_P(RealTest, Field) { Check(); }
TEST_P(ExtendedTest, Field) { Check(); }
TEST_P(IntTest, Field) { Check(); }
INSTANTIATE_TEST_SUITE_P(Edges, RealTest, testing::ValuesIn(kEdgeRows));
INSTANTIATE_TEST_SUITE_P(Values, RealTest, testing::ValuesIn(kFloatRows));
INSTANTIATE_TEST_SUITE_P(Edit, ExtendedTest, testing::ValuesIn(kExtendedRows));
INSTANTIATE_TEST_SUITE_P(Edit, IntTest, testing::ValuesIn(kIntRows));

std::string Rep(size_t n, char c) { return std::string(n, c); }

// Fields as wide as the longest record: digits past the expansion are zeros.
TEST(EditWide, FieldsUpToTheLongestRecord) {
  constexpr int kMax = 65527;
  EXPECT_EQ(Real(300, 280, 1.5f), Rep(18, ' ') + "1.5" + Rep(279, '0'));
  EXPECT_EQ(Real(kMax, 65000, 1.0L / 3.0L),
            Rep(525, ' ') + "0." + Rep(18, '3') + Rep(65000 - 18, '0'));
  EXPECT_EQ(Real(kMax, 2, 1e4000L), Rep(kMax - 4004, ' ') + "1" + Rep(4000, '0') + ".00");
  EXPECT_EQ(Real(kMax, kMax - 1, 0.5f), "." + Rep(1, '5') + Rep(kMax - 2, '0'));
  EXPECT_EQ(Real(kMax, kMax, 0.5f), Rep(kMax, '*'));
  EXPECT_EQ(Real(kMax, 0, -kInfX), Rep(kMax, '-'));
  EXPECT_EQ(Int(kMax, kMax - 1, -7), "-" + Rep(kMax - 2, '0') + "7");
}

}  // namespace
}  // namespace oska
