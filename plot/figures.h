// How well coefficients e, b, d meet a run's measured points.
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
  double signed_pct;  // the difference of largest size, with its sign; the
                      // first point's of equal sizes
};
// At every point's duration; the points must not be empty. The sum of
// squares rounds in the order of the points (the summary gives them in one
// order, whatever the cards' order).
Misfit MeasureMisfit(double e, double b, double d, std::span<const Point> points);

// The signed difference of the equation from one point: (I(t) - given) x
// 100 / |given|. Negative where the equation is below the point, the
// unsafe side for design.
double SignedPct(double e, double b, double d, const Point& p);

}  // namespace plot

#endif  // OSKA_PLOT_FIGURES_H_
