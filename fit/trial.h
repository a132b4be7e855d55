// One trial of the fit, evaluated as the rules state it: in extended
// precision from the stored values each formula names, every value stored in
// single precision. The fit's fast paths settle every trial they cannot
// prove with it; the recorded fit of the tests runs it on every trial.
#ifndef OSKA_FIT_TRIAL_H_
#define OSKA_FIT_TRIAL_H_

#include <cstdint>

#include "fit/fit_result.h"
#include "fit/log_table.h"
#include "format/deck_format.h"

namespace oska {

// The working storage of one fit: every value it stores, single precision,
// arrays numbered from 1. Y and FN are formed once per fit, the best-trial
// values as trials win, the rest anew in every trial. The names are the
// program's own:
struct FitWork {
  float Y[kMaxPoints + 1];  // ln I(j), the logarithm of each point's intensity
  float FN;                 // n, the number of points
  float DTRY;               // d of this trial, minutes
  float X[kMaxPoints + 1];  // ln(T(j) + DTRY)
  float SX, SY, SXY, SXX;   // the sums of X, Y, X times Y and X squared over the points
  float SLOPE, INTCPT, BLS;  // the line of Y on X: its slope (-e), its intercept (ln b), b = exp(INTCPT)
  float S[kMaxPoints + 1];  // the slope between points j and j + 1
  float APAIR, DEVMAX;      // ln b of that pair's line; the largest |exp(APAIR) - BLS| so far
  float DEVBST, DBEST, SBEST, BBEST;  // the best trial's DEVMAX (its score), d, slope and b
};

// How a trial ended: scored, or where it was passed over because its score
// has no value (see fit.cc).
enum TrialEnd : int32_t {
  kScored = 0,
  kNoX = 1,     // some T(j) + DTRY is not positive
  kNoLine = 2,  // the slope or ln b is not finite, or b beyond single precision
  kNoB = 3,     // b times 10 beyond single precision
};

// The pair loop of one trial, pair by pair: APAIR and DEVMAX as pair j left
// them (0 for pairs passed over or not reached), and which pairs were
// passed over (equal X) and which raised DEVMAX (bit j).
struct PairLog {
  float A[kMaxPoints + 1];
  float DEV[kMaxPoints + 1];
  uint32_t skipped;
  uint32_t raised;
};

// The score a trial must beat to be the best: no trial of this score or
// more ever gives coefficients.
constexpr float kStartScore = 999999.0f;

// e**x in extended precision, by Exp where it serves x and quietly beyond.
long double ExpOf(float x, unsigned site);

// Y(j) = ln I(j) and FN = n into `w`: what every trial of a fit shares.
void FormY(FitWork& w, int32_t n, const float (&i)[kMaxPoints + 1]);

// Trial k of the points t(1..n), in extended precision, at w.DTRY with w.Y
// and w.FN formed, X(j) from the columns: stores
// X, the sums, the line, the pair slopes, APAIR and DEVMAX in w as the
// rules do, and tells how the trial ended; DEVMAX is its score when it was
// scored. `log`, when not null, receives the pair loop pair by pair.
TrialEnd Trial(FitWork& w, int32_t n, const float (&t)[kMaxPoints + 1], const Columns& xcol,
               int32_t k, PairLog* log);

// The coefficients from the best trial, number `best`, or none when it is
// negative.
FitResult Coefficients(const FitWork& w, int32_t best);

}  // namespace oska

#endif  // OSKA_FIT_TRIAL_H_
