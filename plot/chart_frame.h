// What the run charts and the family chart share: the picture's frame
// (title, the lines under it, the legend above the plot area, the plot
// area), the axes with their grid and labels, and the markers.
//
// The top of the picture holds, in this order: the title, a second line
// (the equation and its coefficients), the notes, one line each, and the
// legend, its entries flowing in rows inside a box that fits them. The
// plot area comes below at a fixed size, so that the picture grows with
// the notes and the legend and nothing in it covers the plot.
#ifndef OSKA_PLOT_CHART_FRAME_H_
#define OSKA_PLOT_CHART_FRAME_H_

#include <string>
#include <vector>

#include "plot/scale.h"
#include "plot/svg.h"

namespace plot {

constexpr int kChartWidth = 720;
// The plot area's size; the picture's height follows from what is above.
constexpr double kPlotLeft = 76, kPlotRight = kChartWidth - 24, kPlotHeight = 340;
constexpr double kBelowPlot = 58;  // the tick labels and the axis title
constexpr double kMarkerRadius = 5;

enum class Shape { kCircle, kSquare, kTriangle, kDiamond, kTriangleDown, kPentagon };

struct LegendEntry {
  // kBand: a shaded box, `colour` at kBandOpacity.
  enum class Swatch { kLine, kMarker, kLineAndMarker, kBand, kNone } swatch = Swatch::kNone;
  std::string colour;
  std::string dash;  // stroke-dasharray; empty for a solid line
  Shape shape = Shape::kCircle;
  std::string text;
  // A darker edge drawn around the line and the marker, for a colour too
  // light to read on white alone; empty for none.
  std::string casing = "";
};

// The opacity of a shaded band (a confidence band) over its colour.
constexpr double kBandOpacity = 0.22;

struct Header {
  std::string title, subtitle;
  std::vector<std::string> notes;
  std::vector<LegendEntry> legend;
};

struct Frame {
  double height;
  svg::Box plot;    // the plot area
  svg::Box legend;  // the legend's box; empty when it has no entries
};

Frame LayOut(const Header& header);

// Durations across, 0 to 60 (1 to 60 on a logarithmic axis); intensities
// up, over the values given (finite ones; above 0 on a logarithmic axis).
struct Axes {
  Scale x, y;
  Ticks xt, yt;
  // The axes' titles; empty: duration and intensity, as the run charts
  // have them.
  std::string x_title, y_title;
  bool log = false;
};
Axes MakeAxes(const Frame& frame, bool log, const std::vector<double>& intensities);

// The picture's start (the svg element, its title for tooltips, the
// background, the plot area's clipping path "area"), the header's texts
// and legend, and the axes. The parts carry classes for scripts and style
// sheets: "note", "legend" (the legend's box), "plot-area".
std::string BeginChart(const Frame& frame, const Header& header, const Axes& axes, const std::string& tooltip);
std::string EndChart();

// A marker of `shape` centred at (x, y), `outline` white around it; `extra`
// holds further attributes, each with its leading blank.
std::string Marker(Shape shape, double x, double y, const std::string& colour, bool outline,
                   const std::string& extra = "");

}  // namespace plot

#endif  // OSKA_PLOT_CHART_FRAME_H_
