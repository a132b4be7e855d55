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
// start value 999999.0; then nothing else holds a value. SBEST is the
// slope of the best trial, whose magnitude E is.
struct FitResult {
  bool found;
  float E, B, D, SBEST;
  int32_t best;   // trial number of the best trial, counting from 0
  float DEVBST;   // its score
};

// The fit itself, writing nothing: points t(1..n), i(1..n), n at most
// kMaxPoints, every i(j) positive and finite. When `trace` is not null it
// receives all kTrials trials in order.
FitResult FitPoints(int32_t n, const float (&t)[kMaxPoints + 1],
                    const float (&i)[kMaxPoints + 1], FitTrial* trace = nullptr);

// Every value the fit stores in one trial, for tests that hold it to the
// plain evaluation bit for bit. Y, X, S and the scalars are the working
// storage as the trial leaves it, after the comparison with the best trial
// so far (values of an earlier trial stay where a trial stopped early).
// A(j) and DEV(j) are APAIR and DEVMAX as pair j left them, 0 for pairs
// passed over or not reached; `stop` is 0 for a scored trial, else where
// it was passed over (see fit.cc).
struct FitTrialValues {
  float DTRY, FN;
  float Y[kMaxPoints + 1], X[kMaxPoints + 1], S[kMaxPoints + 1];
  float SX, SY, SXY, SXX, SLOPE, INTCPT, BLS, APAIR, DEVMAX;
  float A[kMaxPoints + 1], DEV[kMaxPoints + 1];
  uint32_t skipped;  // bit j: pair j passed over (equal X)
  uint32_t raised;   // bit j: pair j raised DEVMAX
  int32_t stop;
  float DEVBST, DBEST, SBEST, BBEST;
};

// FitPoints, with values[0..kTrials-1] receiving every trial.
FitResult FitPointsRecorded(int32_t n, const float (&t)[kMaxPoints + 1],
                            const float (&i)[kMaxPoints + 1], FitTrialValues* values);

}  // namespace oska

#endif  // OSKA_FIT_H_
