// The intensity table report of one run: method, coefficients, equation,
// headings, 60 rows for 1 to 60 minutes and the page eject, on unit 6.
#ifndef OSKA_REPORT_H_
#define OSKA_REPORT_H_

#include <cstdint>

#include "oska/records/record.h"

namespace oska {

// The table rows: a row that shows a given point, and one that does not.
inline constexpr Item kMatchedRow[] = {Blank(1),  Real(10, 0), Blank(8), Real(10, 2),
                                       Blank(11), Real(10, 2), Lit("   % DIFFERENCE="),
                                       Real(6, 2)};
inline constexpr Item kPlainRow[] = {Blank(1), Real(10, 0), Blank(8), Real(10, 2), Blank(11)};

// Reads METHOD, E, B, D, T, I and HEAD; changes none of them.
void MakeReport();

// Working values of the table: the duration of the row (61 after the last),
// its calculated intensity, the percentage difference of the last matched
// row, and the index of the next point to be matched.
extern float TC, CALC, PCT;
extern int32_t K;

}  // namespace oska

#endif  // OSKA_REPORT_H_
