// One equation for every return period, I = k T**m / (t + d)**e, fitted by
// least squares of I to a table of intensities (durations t in minutes,
// return periods T in years). Standard library only; pure.
//
// For each d on a grid the logarithm of the equation is a plane in
// (ln T, ln(t + d)): its least-squares plane gives ln k, m and e in closed
// form; the best d of the grid starts Levenberg-Marquardt on I itself, with
// d held in [0, d_max]. Standard errors are s**2 (J'J)**-1, s**2 the sum of
// squares over the degrees of freedom (points less 4, or less 3 when d ends
// at a bound and is not estimated: its error is then NaN).
#ifndef OSKA_IDF_GENERAL_H_
#define OSKA_IDF_GENERAL_H_

#include <span>
#include <vector>

namespace oska::idf {

struct GeneralCoefficients {
  double k = 0, m = 0, e = 0, d = 0;
};

struct GeneralFit {
  bool ok = false;  // false: fewer than five points, two durations or two return periods, or a value not positive
  GeneralCoefficients coef, se;
  bool d_at_edge = false;
  bool converged = false;
  double sse = 0;
  int dof = 0;
  std::vector<double> diff_pct;  // (equation - table) x 100 / table, point by point
  double max_abs_pct = 0, rms_pct = 0;
};

double GeneralIntensity(const GeneralCoefficients& c, double t, double T);

// Points j of t, T and i belong together.
GeneralFit FitGeneral(std::span<const double> t, std::span<const double> T,
                      std::span<const double> i, double d_max = 100.0);

}  // namespace oska::idf

#endif  // OSKA_IDF_GENERAL_H_
