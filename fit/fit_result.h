// The outcome of the fit's trials, shared by the fit and its faster forms.
#ifndef OSKA_FIT_FIT_RESULT_H_
#define OSKA_FIT_FIT_RESULT_H_

#include <cstdint>

#include "format/search_grid.h"

namespace oska {

// The outcome of the trials: found false when no trial scored below the
// start value 999999.0; then nothing else holds a value. Otherwise best is
// the number of the best trial (from 0), DEVBST its score, SBEST its slope
// and E, B and D the coefficients.
struct FitResult {
  bool found;
  float E, B, D, SBEST;
  int32_t best;
  float DEVBST;
};

}  // namespace oska

#endif  // OSKA_FIT_FIT_RESULT_H_
