// The RAIN method: e, b and d fitted to the points of the current run.
#ifndef OSKA_FIT_H_
#define OSKA_FIT_H_

namespace oska {

// Fits E, B and D to N, T(1..N) and I(1..N). When the points cannot give
// coefficients it writes its deck-error record to unit 6 and stops.
void FitCoefficients();

}  // namespace oska

#endif  // OSKA_FIT_H_
