// The least-squares fit of the rainfall equation I = b / (t + d)**e: the
// second fit, beside the program's own, for comparison and for decks of
// the better equation. Standard library only; every function is pure and
// may run on many threads at once.
//
// Inputs: durations t (minutes) and intensities I, as doubles, point j of
// one holding point j of the other, in any order (the result does not
// depend on it). Every I must be positive and finite, every t finite and
// not negative; at least three different durations are needed.
//
// The fit of I (the default) minimises the sum of (b / (t + d)**e - I)**2,
// the fit of ln I the sum of (ln b - e ln(t + d) - ln I)**2, both by
// Levenberg-Marquardt in e, ln b and d with d held in [d_lo, d_max]. Both
// start where the straight line of ln I on ln(t + d) (e and ln b in closed
// form for each d) fits best on a coarse grid of d, moved to the vertex of
// a parabola through the least sample and its neighbours. d_lo is 0, or
// kDFloorAtZeroDuration when a duration is 0 (at d = 0 such a point has no
// finite I).
//
// Outputs: e, b, d; their standard errors (s**2 (J'J)**-1, s**2 the sum of
// squares over the degrees of freedom); a 90 % confidence band of the
// fitted curve at every minute from 1 to 60, or to the longest duration
// when that is longer. The band is the delta method's with a covariance
// that stays valid when the scatter changes with intensity: the HC2
// sandwich (J'J)**-1 J' diag(r_i**2 / (1 - h_i)) J (J'J)**-1, h_i the
// leverage of point i, and Student's t with the degrees of freedom of
// Bell and McCaffrey for the curve at that minute (the variance estimate's
// own, from the leverages: fewer where a few points carry the curve), so
// that it holds for scatter of constant size and for scatter proportional
// to intensity alike. The band's sums over the points are made once a fit,
// in the orthonormal basis of J's columns (from the Cholesky factor of J'J,
// its columns scaled), so that a minute costs the same few operations
// however many the points; no band is given where that factor does not
// exist (J'J not positive definite to a double's precision). The figures of a fit
// (its differences from the points) are the analysis layer's
// (analysis/analysis.h). When d ends at d_lo or d_max it is not estimated
// (d_at_edge): its standard error is NaN and the errors and the band come
// from e and b alone.
#ifndef OSKA_LSQ_LSQ_H_
#define OSKA_LSQ_LSQ_H_

#include <array>
#include <span>
#include <vector>

#include "lsq/band_level.h"

namespace oska::lsq {

// The widest d searched unless the caller says otherwise: the program's own
// search of d reaches 99.9 minutes.
inline constexpr double kDefaultDMax = 100.0;
// The lower limit of d when a duration is 0, minutes.
inline constexpr double kDFloorAtZeroDuration = 1e-3;

enum class Model { kIntensity, kLogIntensity };

struct Options {
  Model model = Model::kIntensity;
  double d_max = kDefaultDMax;  // finite, above d_lo
  // False: no band (Fit::band empty), for callers that fit many tables and
  // read only the coefficients and figures; nothing else changes.
  bool band = true;
};

enum class Status {
  kOk,
  kBadDuration,      // a duration negative or not finite
  kBadIntensity,     // an intensity not positive or not finite
  kTooFewDurations,  // fewer than three different durations
  kBadDMax,          // d_max not finite or not above d_lo
  kSizeMismatch,     // t and I of different lengths
  kNotFinite,        // the fit ends at an e, b or d that is not a finite
                     // number (points that this equation cannot meet)
};

struct Coefficients {
  double e = 0, b = 0, d = 0;
};

struct BandPoint {
  int minute;
  double fit, lo, hi;  // lo and hi are NaN when there is no band
};

struct Fit {
  Status status = Status::kOk;  // nothing below holds a value unless kOk
  Model model = Model::kIntensity;
  Coefficients coef;
  Coefficients se;  // NaN where not estimated (no degrees of freedom)
  bool d_at_edge = false;
  double d_lo = 0, d_max = 0;
  double sse = 0;    // the minimised sum of squares
  int dof = 0;       // points less the coefficients estimated
  bool converged = false;  // false only when the iteration limit ended it
  // Minutes kBandFirstMinute up, one a minute: kBandMinutes of them, or as
  // many as reach the longest duration measured (kBandFurthestMinute at
  // most).
  std::vector<BandPoint> band = std::vector<BandPoint>(kBandMinutes);
};

// The minutes of the band of points whose longest duration is `longest`:
// kBandMinutes, or as many as reach it (kBandFurthestMinute at most).
int BandMinutesFor(double longest);

Fit FitCurve(std::span<const double> t, std::span<const double> i, const Options& options = {});
// The same fit of points held as floats: each the double it equals.
Fit FitCurve(std::span<const float> t, std::span<const float> i, const Options& options = {});

// The equation, b / (t + d)**e: the one the companions compute it by.
double Intensity(const Coefficients& c, double t);

// A short English phrase for a status ("fewer than three different
// durations").
const char* StatusText(Status s);

}  // namespace oska::lsq

#endif  // OSKA_LSQ_LSQ_H_
