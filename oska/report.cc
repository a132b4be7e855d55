// The intensity table report. The empty records between the blocks belong
// to the statement before them (the two before the method line to the method
// statement), so a failing write names that statement.
#include "oska/report.h"

#include <cmath>
#include <string_view>

#include "oska/deck.h"
#include "oska/numeric.h"
#include "oska/records/record.h"
#include "oska/records/units.h"

namespace oska {

float TC, CALC, PCT;
int32_t K;

namespace {

// Statement numbers of the report's writes.
constexpr int kWriteRain = 214;
constexpr int kWriteEbd = 215;
constexpr int kWriteE = 217;
constexpr int kWriteB = 218;
constexpr int kWriteD = 219;
constexpr int kWriteEquation = 221;
constexpr int kWriteHeadings = 222;
constexpr int kWriteMatched = 232;
constexpr int kWritePlain = 235;
constexpr int kWriteEject = 240;

// Where the table row calls the power operation.
constexpr unsigned kPowerSite = 0x227;

constexpr int kRows = 60;

constexpr Item kRainLine[] = {Slash(), Slash(), Blank(1), Lit("Method Specified = "),
                              Lit("RAIN - Calculated e,b,d"), Slash(), Slash()};
constexpr Item kEbdLine[] = {Slash(), Slash(), Blank(1), Lit("Method Specified = "),
                             Lit("EBD  - e,b,d given"), Slash(), Slash()};
constexpr Item kELine[] = {Blank(1), Lit("e ="), Real(10, 3)};
constexpr Item kBLine[] = {Blank(1), Lit("b ="), Real(8, 1)};
constexpr Item kDLine[] = {Blank(1), Lit("d ="), Real(8, 1), Slash(), Slash()};
constexpr Item kEquation[] = {Blank(1), Lit("For use in the equation: I = b / (tc+d)**e"),
                              Slash(), Slash()};
constexpr Item kHeadings[] = {Blank(5), Text(kHeadWidth), Slash(),
                              Blank(4), Text(kHeadWidth), Slash(),
                              Blank(4), Text(kHeadWidth), Slash()};
constexpr Item kEject[] = {Lit("1")};

std::string_view Head(int k) { return {HEAD[k], kHeadWidth}; }

// True when this row shows the given point K: only in a RAIN run, and only
// while K is still one of the points of the run.
bool Matches() { return METHOD == kMethodRain && K >= 1 && K <= N && TC == T[K]; }

void Row() {
  long double s = static_cast<long double>(TC) + D;
  long double p = Power(s, E, kPowerSite);
  long double q = B / p;
  CALC = static_cast<float>(q);
  if (Matches()) {
    PCT = static_cast<float>(std::fabs(q - I[K]) * 100.0L / I[K]);
    Write(kUnitOut, kWriteMatched, kMatchedRow, {Value(TC), Value(CALC), Value(I[K]), Value(PCT)});
    K = K + 1;
  } else {
    Write(kUnitOut, kWritePlain, kPlainRow, {Value(TC), Value(CALC)});
  }
}

}  // namespace

void MakeReport() {
  if (METHOD == kMethodRain) {
    Write(kUnitOut, kWriteRain, kRainLine, {});
  } else {
    Write(kUnitOut, kWriteEbd, kEbdLine, {});
  }
  Write(kUnitOut, kWriteE, kELine, {Value(E)});
  Write(kUnitOut, kWriteB, kBLine, {Value(B)});
  Write(kUnitOut, kWriteD, kDLine, {Value(D)});
  Write(kUnitOut, kWriteEquation, kEquation, {});
  Write(kUnitOut, kWriteHeadings, kHeadings, {Value(Head(1)), Value(Head(2)), Value(Head(3))});

  K = 1;
  TC = 1.0f;
  for (int row = 1; row <= kRows; ++row) {
    Row();
    TC = TC + 1.0f;
  }
  Write(kUnitOut, kWriteEject, kEject, {});
}

}  // namespace oska
