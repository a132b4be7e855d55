// The RAIN fit: e, b and d fitted to the points of a run.
#ifndef OSKA_FIT_FIT_H_
#define OSKA_FIT_FIT_H_

#include <cstdint>

#include "fit/fit_result.h"
#include "format/deck_format.h"

namespace oska {

// The fit itself, writing nothing: points t(1..n), i(1..n), n at most
// kMaxPoints, every i(j) positive and finite. It never writes a run-time
// error report.
FitResult FitPoints(int32_t n, const float (&t)[kMaxPoints + 1],
                    const float (&i)[kMaxPoints + 1]);

}  // namespace oska

#endif  // OSKA_FIT_FIT_H_
