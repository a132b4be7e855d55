// The charts of a frequency analysis (oska-idf --plot): the
// intensity-duration-frequency chart, every return period's equation with
// its band and its quantiles with their intervals, log-log to the longest
// duration; and a frequency chart of each duration, its annual maxima on
// Gumbel paper with the fitted distribution and its interval. Plain data
// in, SVG out, drawn with the run charts' frame, colours and markers.
#ifndef OSKA_PLOT_IDF_CHARTS_H_
#define OSKA_PLOT_IDF_CHARTS_H_

#include <string>
#include <vector>

namespace plot {

// One return period on the IDF chart.
struct IdfSeries {
  std::string label;  // "10-year"
  // Its quantiles: durations (minutes), intensities and their interval
  // (NaN: none).
  std::vector<double> t, i, lo, hi;
  // Its equation b / (t + d)**e, when fitted, and the band of the
  // equation's intensity at each duration of t (NaN: none).
  bool fitted = false;
  double e = 0, b = 0, d = 0;
  std::vector<double> band_lo, band_hi;
};

// `unit_factor` multiplies in/hr for the axis (25.4 for mm/hr) and
// `unit` names it ("inches per hour").
std::string IdfChart(const std::string& title, const std::vector<IdfSeries>& series, const std::string& unit,
                     double unit_factor, const std::vector<std::string>& notes);

// One duration's frequency chart: the sorted maxima at their plotting
// positions, the fitted distribution's depth at each of `curve_f`
// (non-exceedance probabilities), and the interval of the depth at each
// return period asked.
struct FrequencyPanel {
  std::string title, subtitle, unit;  // unit: "inches"
  std::vector<double> sorted, positions;
  std::vector<double> curve_f, curve_depth;
  std::vector<double> periods, lo, hi;
  std::vector<std::string> notes;
};

std::string FrequencyChart(const FrequencyPanel& p);

// The Gumbel reduced variate of a non-exceedance probability,
// -ln(-ln f): the axis of Gumbel paper.
double GumbelVariate(double f);

}  // namespace plot

#endif  // OSKA_PLOT_IDF_CHARTS_H_
