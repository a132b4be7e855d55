// The fit tries d = 0.0, 0.1, ... 99.9. For each d it fits ln I on
// ln(tc + d) by least squares and scores the trial by the largest distance
// between the b of that line and the b of the line through a pair of
// consecutive points. Stored values are single precision; every formula is
// evaluated in extended precision from the stored values it names.
//
// Data the fit cannot use, after the check of the standard durations. A
// trial is passed over only when its score has no value:
// - an intensity that is not a positive finite number: the data are
//   refused (statement 124) before any logarithm is taken;
// - a trial in which some T(j) + DTRY is not positive (a duration 0 in the
//   first trial) has no X(j): the trial is passed over;
// - a trial whose slope or ln b is not a finite number, or whose b single
//   precision cannot hold (ln b at or above the arguments exp serves), has
//   no line to score against: the trial is passed over;
// - a trial whose b times 10 does not fit single precision could not give
//   B its last decimal: the trial is passed over, though its score exists
//   (no deck's data make such a trial score below the start value);
// - a pair of equal X (equal consecutive durations) has no slope: the pair
//   is passed over; the least-squares line still takes both points;
// - a b or a pair's b beyond the arguments exp serves is still formed in
//   extended precision, quietly: below them it is merely tiny (a pair's
//   deviation is then about BLS itself), above them the deviation exceeds
//   every score that can win (it may be stored as infinity);
// - when no trial scores below the start value the data are refused
//   (statement 125): the start values are never taken as coefficients;
// - when the best line rises (SBEST > 0) by enough that e, rounded to its
//   third decimal, is not 0.000, e = |SBEST| would make a falling curve of
//   rising intensities: the data are refused (statement 126). A slope that
//   rounds to e = 0.000 is flat data met with rounding in the sums: they
//   are fitted, or refused for what else is wrong with them;
// - when B rounds to 0.0 the table would be all zeros: the data are
//   refused (statement 127).
// So ln and round are only called on arguments they serve, exp quietly
// beyond them, and the fit itself never writes a run-time error report.
//
// Speed. The values of d that the trials try are the same in every fit,
// and point cards hold whole durations from 0 to 60, so ln(T(j) + DTRY) is
// the same in every fit of a deck: the table of logarithms (log_table.h)
// keeps it, a column per duration, filled on the first fit that needs it.
// Then the trials, which are independent of one another until the best is
// chosen, run several at a time in vectors of doubles (fit_fast.h,
// fit_kernel.h), each value with a bound on its distance from the
// extended-precision one; a trial whose stored values and comparisons that
// bound does not prove is evaluated again by Trial (trial.h), in extended
// precision, which settles it. The best trial is then chosen in order, as
// the rules do. Every value stored and
// every comparison that decides one are the same either way:
// fit_identity_test.cc holds the fit to the reference fit of
// fit_reference.cc, fit_fast_test.cc every path this processor runs.
#include "fit/fit.h"

#include <cstdint>

#include "fit/fit_fast.h"
#include "format/deck_format.h"

namespace oska {

FitResult FitPoints(int32_t n, const float (&t)[kMaxPoints + 1],
                    const float (&i)[kMaxPoints + 1]) {
  return fastfit::FitPointsOn(fastfit::Chosen(), n, t, i, nullptr);
}

}  // namespace oska
