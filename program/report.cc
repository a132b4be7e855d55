// The intensity table report. The empty records between the blocks belong
// to the statement before them (the two before the method line to the method
// statement), so a failing write names that statement.
#include "program/report.h"

#include <cmath>
#include <string_view>

#include "format/report_format.h"
#include "runtime/numeric.h"
#include "runtime/record.h"
#include "runtime/units.h"

namespace oska {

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

// The column headings of the table, blank-padded to their width.
struct HeadText {
  char c[kHeadWidth];
};
constexpr HeadText Heading(std::string_view text) {
  HeadText h{};
  for (char& ch : h.c) ch = ' ';
  for (size_t k = 0; k < text.size(); ++k) h.c[k] = text[k];
  return h;
}
constexpr HeadText HEAD[3 + 1] = {
    {},
    Heading(kTableHeadings[0]),
    Heading(kTableHeadings[1]),
    Heading(kTableHeadings[2]),
};

std::string_view Head(int k) { return {HEAD[k].c, kHeadWidth}; }

// True when this row shows the given point K: only in a RAIN run, and only
// while K is still one of the points of the run.
bool Matches(const Deck& deck, const TableValues& v) {
  return deck.METHOD == kMethodRain && v.K >= 1 && v.K <= deck.N && v.TC == deck.T[v.K];
}

void Row(const Deck& deck, TableValues& v) {
  long double q = CalculatedIntensity(v.TC, deck.E, deck.B, deck.D);
  v.CALC = static_cast<float>(q);
  if (Matches(deck, v)) {
    const float given = deck.I[v.K];
    v.PCT = static_cast<float>(std::fabs(q - given) * 100.0L / given);
    Write(kUnitOut, kWriteMatched, kMatchedRow,
          {Value(v.TC), Value(v.CALC), Value(given), Value(v.PCT)});
    v.K = v.K + 1;
  } else {
    Write(kUnitOut, kWritePlain, kPlainRow, {Value(v.TC), Value(v.CALC)});
  }
}

}  // namespace

long double CalculatedIntensity(float tc, float e, float b, float d) {
  long double s = static_cast<long double>(tc) + d;
  long double p = Power(s, e, kPowerSite);
  return b / p;
}

TableValues MakeReport(const Deck& deck) {
  if (deck.METHOD == kMethodRain) {
    Write(kUnitOut, kWriteRain, kRainLine, {});
  } else {
    Write(kUnitOut, kWriteEbd, kEbdLine, {});
  }
  Write(kUnitOut, kWriteE, kELine, {Value(deck.E)});
  Write(kUnitOut, kWriteB, kBLine, {Value(deck.B)});
  Write(kUnitOut, kWriteD, kDLine, {Value(deck.D)});
  Write(kUnitOut, kWriteEquation, kEquation, {});
  Write(kUnitOut, kWriteHeadings, kHeadings, {Value(Head(1)), Value(Head(2)), Value(Head(3))});

  TableValues v;
  v.K = 1;
  v.TC = 1.0f;
  for (int row = 1; row <= kRows; ++row) {
    Row(deck, v);
    v.TC = v.TC + 1.0f;
  }
  Write(kUnitOut, kWriteEject, kEject, {});
  return v;
}

}  // namespace oska
