// The RAIN method: e, b and d fitted to the points of the current run.
#ifndef OSKA_FIT_H_
#define OSKA_FIT_H_

#include <cstdint>

#include "oska/deck.h"
#include "oska/fit_result.h"

namespace oska {

// Fits the deck's E, B and D to its N, T(1..N) and I(1..N). When the points
// cannot give coefficients, or give ones they contradict, it writes its
// deck-error record to unit 6 and the program ends.
void FitCoefficients(Deck& deck);

// The fit itself, writing nothing: points t(1..n), i(1..n), n at most
// kMaxPoints, every i(j) positive and finite. It never writes a run-time
// error report.
FitResult FitPoints(int32_t n, const float (&t)[kMaxPoints + 1],
                    const float (&i)[kMaxPoints + 1]);

}  // namespace oska

#endif  // OSKA_FIT_H_
