// Places the labels of the measured points: each as near its marker as it
// can go without covering another label, any marker, a curve or anything
// else the chart lists, inside the plot area. A label set away from its
// marker gets a thin leader line to it; a label with no free place is left
// out (thinned) and the caller says so.
#ifndef OSKA_PLOT_LABELS_H_
#define OSKA_PLOT_LABELS_H_

#include <string>
#include <vector>

#include "plot/svg.h"

namespace plot {

struct LabelScene {
  svg::Box area;                          // every label stays inside it
  std::vector<svg::Box> markers;          // every marker's box
  std::vector<svg::Polyline> curves;      // in pixels
  std::vector<svg::Box> obstacles;        // anything else to keep clear of
};

struct LabelRequest {
  int marker;        // its marker, an index into LabelScene::markers
  std::string text;  // one line
};

struct Placement {
  bool shown = false;
  double x = 0, y = 0;  // the start of the text's baseline
  svg::Box box{};
  bool leader = false;  // a line from (x1, y1) at the marker to (x2, y2) at the label
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Labels placed one at a time, each at the nearest free place, in a few
// orders (as given, reversed, the most crowded markers first and last):
// the placements of the order that shows the most, in the labels' order.
std::vector<Placement> PlaceLabels(const LabelScene& scene, const std::vector<LabelRequest>& labels, double size);

}  // namespace plot

#endif  // OSKA_PLOT_LABELS_H_
