// The chart of one run as a self-contained SVG picture: the equation's
// curve computed from e, b, d (the printed coefficients, or the deck's for
// EBD), the measured points as markers, each labelled with the signed
// difference of the equation from it, and for a RAIN run the least-squares
// comparison as a dashed curve over the shaded band in which the curve
// lies at the band's confidence level (lsq::kBandLevel). The title gives the run's number and
// method, the line under it the equation with e, b, d as printed, then the
// notes (see notes.h) and the legend. Classes name the parts for scripts
// and style sheets: "equation", "comparison", "marker" and "difference"
// (the last two with data-point, the point's number in the run, from 1).
#ifndef OSKA_PLOT_CHART_H_
#define OSKA_PLOT_CHART_H_

#include <string>

#include "plot/chart_frame.h"
#include "plot/report_reader.h"
#include "plot/run_analysis.h"

namespace plot {

// The colours the run charts use (the tests look for them in rendered
// charts).
constexpr const char* kCurveColour = "#1f5fa8";
constexpr const char* kMarkerColour = "#d6262b";
constexpr const char* kComparisonColour = "#e08000";
constexpr const char* kComparisonDash = "8 5";
constexpr double kLabelSize = 11;

// How a run's chart is drawn.
struct ChartOptions {
  // Both axes logarithmic.
  bool log = false;
  // The intensities the vertical axis spans at least, in/hr (charts drawn
  // side by side on one scale); unused unless `span` is set.
  bool span = false;
  double span_lo = 0, span_hi = 0;
};

// The least and the largest intensity a run's chart draws on axes of
// that kind (finite, above 0 on logarithmic ones): its table, its curves
// and its points. False when it draws none.
bool ChartIntensities(const Run& run, const Analysis& analysis, bool log, double& lo, double& hi);

// Points that have no place on the axes (a duration of 0 or an intensity
// not above 0 on a logarithmic axis) and values that are not finite
// numbers are left out.
std::string RunChart(const Run& run, const Analysis& analysis, const ChartOptions& options);
// The same, analysing the run first.
std::string RunChart(const Run& run, const ChartOptions& options);

// Where the chart puts a point (for tests): false when it is left out.
bool ChartPosition(const Run& run, const ChartOptions& options, double t, double i, double& x, double& y);

// The label of point k: the signed difference of the equation from it,
// "+4.84 %" or "-0.31 %", with the magnitude the report printed when the
// report's table matched the point; empty when it cannot be told.
std::string PointLabel(const Run& run, const Analysis& analysis, int k);

}  // namespace plot

#endif  // OSKA_PLOT_CHART_H_
