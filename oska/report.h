// The intensity table report of one run: method, coefficients, equation,
// headings, 60 rows for 1 to 60 minutes and the page eject, on unit 6.
#ifndef OSKA_REPORT_H_
#define OSKA_REPORT_H_

namespace oska {

// Reads METHOD, E, B, D, T, I and HEAD; changes none of them.
void MakeReport();

}  // namespace oska

#endif  // OSKA_REPORT_H_
