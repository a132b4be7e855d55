// The curve of an equation I = b / (tc + d)**e across the table's 1 to 60
// minutes, computed from its coefficients at enough durations that it is
// smooth at the chart's size on linear and logarithmic axes alike.
#ifndef OSKA_PLOT_CURVE_H_
#define OSKA_PLOT_CURVE_H_

#include <vector>

#include "plot/scale.h"
#include "plot/svg.h"

namespace plot {

// The durations the curve is computed at: 1 to 60 minutes, evenly spaced
// along the axis (in log tc on a logarithmic one), ends included.
std::vector<double> CurveDurations(bool log);

// The curve in pixels, in pieces broken where the intensity is not a
// finite number or has no place on the axis (not above 0 on a
// logarithmic one). Outside the intensity range it is kept for the
// picture's clipping to cut.
std::vector<svg::Polyline> EquationCurve(double e, double b, double d, const Scale& x, const Scale& y);

}  // namespace plot

#endif  // OSKA_PLOT_CURVE_H_
