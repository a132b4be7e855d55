// How well coefficients e, b, d meet a run's measured points, and a
// least-squares fit of the same points for comparison.
#ifndef OSKA_PLOT_FIGURES_H_
#define OSKA_PLOT_FIGURES_H_

#include <span>

#include "plot/report_reader.h"

namespace plot {

// I = b / (t + d)**e in double precision.
double Intensity(double e, double b, double d, double t);

struct Misfit {
  double max_pct;  // largest |I(t) - given| x 100 / |given| over the points;
                   // not a number when any of them is not
  double rms;      // root mean square of I(t) - given, inches per hour
};
// At every point's duration; the points must not be empty. The sum of
// squares rounds in the order of the points (the summary gives them in one
// order, whatever the cards' order).
Misfit MeasureMisfit(double e, double b, double d, std::span<const Point> points);

// The e, b, d that minimise the sum of (ln given - ln I(t))**2 over the
// points, with d one of 0.0, 0.1 ... 99.9 (the earlier d of two equal
// sums). For each d the line of ln I on ln(t + d) is fitted by least
// squares. A d for which some t + d is not positive, or all t + d are
// equal, is passed over. False when the points do not allow it: fewer than
// two, an intensity not positive and finite, or no d left.
struct LeastSquares {
  double e, b, d;
  double sse;  // the minimum sum of squares
};
bool FitLeastSquares(std::span<const Point> points, LeastSquares& out);

// The sum of squares of ln given - ln(b / (t + d)**e) over the points.
double SumOfSquares(double e, double b, double d, std::span<const Point> points);

}  // namespace plot

#endif  // OSKA_PLOT_FIGURES_H_
