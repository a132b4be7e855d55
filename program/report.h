// The intensity table report of one run: method, coefficients, equation,
// headings, 60 rows for 1 to 60 minutes and the page eject, on unit 6.
#ifndef OSKA_REPORT_H_
#define OSKA_REPORT_H_

#include <cstdint>

#include "program/deck.h"
#include "runtime/record.h"

namespace oska {

// The working values of the table as the report leaves them: the duration
// of the row (61 after the last), its calculated intensity, the percentage
// difference of the last matched row, and the index of the next point to
// be matched.
struct TableValues {
  float TC = 0.0f, CALC = 0.0f, PCT = 0.0f;
  int32_t K = 0;
};

// Writes the report of `deck`'s run: METHOD, E, B, D and the points.
TableValues MakeReport(const Deck& deck);

// The calculated intensity of the table row for duration tc, b / (tc+d)**e,
// in extended precision before it is stored: CALC is this value rounded to
// single precision, and a matched row's difference takes it unrounded. The
// power writes its run-time error report where the row's would.
long double CalculatedIntensity(float tc, float e, float b, float d);

}  // namespace oska

#endif  // OSKA_REPORT_H_
