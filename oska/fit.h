// The RAIN method: e, b and d fitted to the points of the current run.
#ifndef OSKA_FIT_H_
#define OSKA_FIT_H_

#include <cstdint>

#include "oska/deck.h"

namespace oska {

// Fits E, B and D to N, T(1..N) and I(1..N). When the points cannot give
// coefficients it writes its deck-error record to unit 6 and stops.
void FitCoefficients();

constexpr int kTrials = 1000;

// One trial of d: its `DTRY` and its score `DEVMAX`. A trial passed over
// (one of its values has none, see fit.cc) has usable false, DEVMAX NaN.
struct FitTrial {
  float DTRY;
  float DEVMAX;
  bool usable;
};

// The outcome of the trials: found false when no trial scored below the
// start value 999999.0; then nothing else holds a value.
struct FitResult {
  bool found;
  float E, B, D;
  int32_t best;   // trial number of the best trial, counting from 0
  float DEVBST;   // its score
};

// The fit itself, writing nothing: points t(1..n), i(1..n), n at most
// kMaxPoints, every i(j) positive and finite. When `trace` is not null it
// receives all kTrials trials in order.
FitResult FitPoints(int32_t n, const float (&t)[kMaxPoints + 1],
                    const float (&i)[kMaxPoints + 1], FitTrial* trace = nullptr);

}  // namespace oska

#endif  // OSKA_FIT_H_
