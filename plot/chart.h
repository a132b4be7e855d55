// The chart of one run as a self-contained SVG picture: the table's
// calculated intensities as a curve, the measured points as markers, the
// matched rows' % differences beside their markers, a title with the run's
// number, method and e, b, d as printed, labelled axes and a legend.
#ifndef OSKA_PLOT_CHART_H_
#define OSKA_PLOT_CHART_H_

#include <string>

#include "plot/report_reader.h"

namespace plot {

// The picture's size in pixels and the colours the charts use (the tests
// look for them in rendered charts).
constexpr int kChartWidth = 720;
constexpr int kChartHeight = 480;
constexpr const char* kCurveColour = "#1f5fa8";
constexpr const char* kMarkerColour = "#d6262b";

// Log: both axes logarithmic. Points that have no place on the axes (a
// duration of 0 or an intensity not above 0 on a logarithmic axis) and
// rows whose value is not a finite number are left out.
std::string RunChart(const Run& run, bool log);

// Where the chart puts a point (for tests): false when it is left out.
bool ChartPosition(const Run& run, bool log, double t, double i, double& x, double& y);

}  // namespace plot

#endif  // OSKA_PLOT_CHART_H_
