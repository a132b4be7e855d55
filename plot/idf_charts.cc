/*
 * Turns the results of a frequency analysis into two kinds of SVG chart, returned as strings. Both
 * charts work in the same order: gather the values to show, return an empty string when they give
 * no usable axis, build header, frame and scales, then append the drawing between BeginChart and
 * EndChart. SVG paints later elements over earlier ones, so bands come before curves and curves
 * before markers. Vectors that belong together are read with one index, so the caller must keep
 * them equally long.
 */
#include "plot/idf_charts.h"

#include <algorithm>
#include <cmath>

#include "lsq/lsq.h"
#include "plot/chart_frame.h"
#include "plot/family.h"
#include "plot/scale.h"
#include "plot/svg.h"

namespace plot {
namespace {

using svg::Num;

// The literal 6 in the `k % 6` of IdfChart is the length of this array: change both together.
constexpr Shape kShapes[] = {Shape::kCircle, Shape::kSquare, Shape::kTriangle, Shape::kDiamond,
                             Shape::kTriangleDown, Shape::kPentagon};
constexpr size_t kColours = sizeof(kFamilyColours) / sizeof(kFamilyColours[0]);

std::string Path(const svg::Polyline& line, const std::string& paint) {
  // One point makes no line, so a curve whose values were nearly all dropped adds nothing to the
  // chart.
  if (line.size() < 2) return "";
  return "<path d=\"" + svg::PathData({line}) + "\" fill=\"none\" " + paint + " clip-path=\"url(#area)\"/>\n";
}

// A closed shape through `upper` and then `lower` backwards.
std::string Band(const svg::Polyline& upper, const svg::Polyline& lower, const std::string& colour) {
  // Point k of both edges must belong to the same x. With upper A, B and lower C, D the outline
  // runs A, B, D, C and closes, so it does not cross itself.
  if (upper.size() < 2 || upper.size() != lower.size()) return "";
  std::string d;
  for (size_t k = 0; k < upper.size(); ++k) d += (k ? " L " : "M ") + Num(upper[k].first) + "," + Num(upper[k].second);
  // The test comes before the decrement, so the unsigned index visits size - 1 down to 0 and stops
  // without wrapping round.
  for (size_t k = lower.size(); k-- > 0;) d += " L " + Num(lower[k].first) + "," + Num(lower[k].second);
  return "<path d=\"" + d + " Z\" fill=\"" + colour + "\" fill-opacity=\"" + Num(kBandOpacity) +
         "\" stroke=\"none\" clip-path=\"url(#area)\"/>\n";
}

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

// f must lie strictly between 0 and 1, as either end gives an infinity. For a return period of 10
// years f = 1 - 1/10 = 0.9, -ln f = 0.105 and the variate is 2.25.
double GumbelVariate(double f) { return -std::log(-std::log(f)); }

std::string IdfChart(const std::string& title, const std::vector<IdfSeries>& series, const std::string& unit,
                     double factor, const std::vector<std::string>& notes) {
  // The range starts inside out, so the first duration replaces both ends; with no durations it
  // stays so and the test below returns early.
  double tlo = INFINITY, thi = -INFINITY;
  std::vector<double> values;
  for (const IdfSeries& s : series) {
    for (size_t k = 0; k < s.t.size(); ++k) {
      tlo = std::min(tlo, s.t[k]);
      thi = std::max(thi, s.t[k]);
      for (double v : {s.i[k], s.lo[k], s.hi[k]}) {
        // A logarithmic axis has no place for zero or less. The factor is applied here too, so
        // that the ticks are chosen in the axis's unit.
        if (Finite(v) && v > 0) values.push_back(v * factor);
      }
      // The band vectors are read only for a fitted series and may stay empty otherwise.
      if (s.fitted) {
        for (double v : {s.band_lo[k], s.band_hi[k]}) {
          if (Finite(v) && v > 0) values.push_back(v * factor);
        }
      }
    }
  }
  // Written as negations so that a NaN would fail as well. A single duration gives thi == tlo, no
  // width for the axis, and so no chart.
  if (values.empty() || !(tlo > 0) || !(thi > tlo)) return "";
  Header h;
  h.title = title;
  h.subtitle = "each return period: least-squares curve and 90 % band; quantiles with 90 % intervals";
  h.notes = notes;
  for (size_t k = 0; k < series.size(); ++k) {
    LegendEntry e;
    e.swatch = series[k].fitted ? LegendEntry::Swatch::kLineAndMarker : LegendEntry::Swatch::kMarker;
    e.colour = kFamilyColours[k % kColours];
    e.casing = kFamilyCasings[k % kColours];
    e.shape = kShapes[k % 6];
    e.text = series[k].label;
    h.legend.push_back(e);
  }
  LegendEntry band;
  band.swatch = LegendEntry::Swatch::kBand;
  band.colour = "#777777";
  band.text = "90 % band of the equation (bootstrap)";
  h.legend.push_back(band);
  const Frame f = LayOut(h);
  Axes a;
  a.log = true;
  a.xt = LogTicks(tlo, thi);
  a.yt = LogTicks(*std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
  a.x = Scale::Log(a.xt.lo, a.xt.hi, f.plot.left, f.plot.right);
  // Pixel y grows downwards in SVG: the low end of the scale goes to the bottom of the plot.
  a.y = Scale::Log(a.yt.lo, a.yt.hi, f.plot.bottom, f.plot.top);
  a.x_title = "Duration t (minutes, logarithmic)";
  a.y_title = "Intensity I (" + unit + ", logarithmic)";
  std::string s = BeginChart(f, h, a, title);
  for (size_t k = 0; k < series.size(); ++k) {
    const IdfSeries& r = series[k];
    const std::string colour = kFamilyColours[k % kColours];
    const std::string casing = kFamilyCasings[k % kColours];
    s += "<g class=\"return-period\" data-label=\"" + svg::Escape(r.label) + "\">\n";
    if (r.fitted) {
      svg::Polyline up, down, curve;
      for (size_t j = 0; j < r.t.size(); ++j) {
        // Both edges gain a point or neither does, which keeps them the same length as Band
        // requires. A duration without a band is bridged by a straight edge between its
        // neighbours.
        if (Finite(r.band_lo[j]) && Finite(r.band_hi[j]) && r.band_lo[j] > 0) {
          up.push_back({a.x(r.t[j]), a.y(r.band_hi[j] * factor)});
          down.push_back({a.x(r.t[j]), a.y(r.band_lo[j] * factor)});
        }
      }
      s += Band(up, down, colour);
      const oska::lsq::Coefficients equation{r.e, r.b, r.d};
      constexpr int kSteps = 120;
      for (int j = 0; j <= kSteps; ++j) {
        // Steps of equal ratio are equally spaced on the logarithmic axis. From 5 to 1440 minutes
        // the ratio is 288, so the middle step, j = 60, is 5 * sqrt(288), about 84.9 minutes. The
        // ends are those of all the series, so the curve may run past this series' own durations.
        const double t = tlo * std::pow(thi / tlo, static_cast<double>(j) / kSteps);
        const double i = oska::lsq::Intensity(equation, t) * factor;
        if (Finite(i) && i > 0) curve.push_back({a.x(t), a.y(i)});
      }
      // The casing goes under the curve and shows 1 pixel on either side: (4.5 - 2.5) / 2. An
      // empty casing colour means none.
      if (!casing.empty()) s += Path(curve, "stroke=\"" + casing + "\" stroke-width=\"4.5\"");
      s += Path(curve, "stroke=\"" + colour + "\" stroke-width=\"2.5\" class=\"curve\"");
    }
    for (size_t j = 0; j < r.t.size(); ++j) {
      const double x = a.x(r.t[j]);
      if (Finite(r.lo[j]) && Finite(r.hi[j]) && r.lo[j] > 0) {
        s += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(a.y(r.lo[j] * factor)) + "\" x2=\"" + Num(x) + "\" y2=\"" +
             Num(a.y(r.hi[j] * factor)) + "\" stroke=\"" + colour + "\" stroke-width=\"1.5\" class=\"interval\"/>\n";
      }
      s += Marker(kShapes[k % 6], x, a.y(r.i[j] * factor), colour, true,
                  " class=\"quantile\" data-duration=\"" + Num(r.t[j]) + "\"");
    }
    s += "</g>\n";
  }
  return s + EndChart();
}

std::string FrequencyChart(const FrequencyPanel& p) {
  std::vector<double> xs, ys;
  for (size_t k = 0; k < p.sorted.size(); ++k) xs.push_back(GumbelVariate(p.positions[k])), ys.push_back(p.sorted[k]);
  for (size_t k = 0; k < p.curve_f.size(); ++k) {
    if (Finite(p.curve_depth[k])) xs.push_back(GumbelVariate(p.curve_f[k])), ys.push_back(p.curve_depth[k]);
  }
  for (size_t k = 0; k < p.periods.size(); ++k) {
    // The period widens the x axis even when its interval is NaN and adds no depth, which is how
    // ys can be empty while xs is not.
    xs.push_back(GumbelVariate(1 - 1 / p.periods[k]));
    for (double v : {p.lo[k], p.hi[k]}) {
      if (Finite(v)) ys.push_back(v);
    }
  }
  if (xs.empty() || ys.empty()) return "";
  Header h;
  h.title = p.title;
  h.subtitle = p.subtitle;
  h.notes = p.notes;
  LegendEntry m, line, band;
  m.swatch = LegendEntry::Swatch::kMarker;
  m.colour = kFamilyColours[0];
  m.text = "annual maxima (Gringorten's positions)";
  line.swatch = LegendEntry::Swatch::kLine;
  line.colour = kFamilyColours[1];
  line.text = "fitted distribution";
  band.swatch = LegendEntry::Swatch::kBand;
  band.colour = kFamilyColours[1];
  band.text = "90 % interval (bootstrap)";
  h.legend = {m, line, band};
  const Frame f = LayOut(h);
  Axes a;
  // The variate of 0.05 is about -1.10, so the left end lies at -1.30 or lower and leaves room for
  // the 1.1-year line at -0.87.
  const double xlo = std::min(*std::min_element(xs.begin(), xs.end()), GumbelVariate(0.05));
  const double xhi = *std::max_element(xs.begin(), xs.end());
  // Only the ends of the x axis are set; the loop over kPeriods draws its grid lines and labels.
  a.xt.lo = xlo - 0.2;
  a.xt.hi = xhi + 0.2;
  a.yt = LinearTicks(std::min(0.0, *std::min_element(ys.begin(), ys.end())), *std::max_element(ys.begin(), ys.end()), 8);
  a.x = Scale::Linear(a.xt.lo, a.xt.hi, f.plot.left, f.plot.right);
  a.y = Scale::Linear(a.yt.lo, a.yt.hi, f.plot.bottom, f.plot.top);
  a.x_title = "Return period T (years), on Gumbel paper: -ln(-ln(1 - 1/T))";
  a.y_title = "Depth (" + p.unit + ")";
  std::string s = BeginChart(f, h, a, p.title);
  // The return periods along the top of the axis: their grid and labels.
  static constexpr double kPeriods[] = {1.1, 1.5, 2, 5, 10, 25, 50, 100, 200, 500, 1000};
  for (double T : kPeriods) {
    const double x = GumbelVariate(1 - 1 / T);
    // Periods outside the axis are skipped. If the largest variate is that of 50 years, 3.90, the
    // axis ends at 4.10 and the 100-year line at 4.60 is left out.
    if (x < a.xt.lo || x > a.xt.hi) continue;
    s += "<line x1=\"" + Num(a.x(x)) + "\" y1=\"" + Num(f.plot.top) + "\" x2=\"" + Num(a.x(x)) + "\" y2=\"" +
         Num(f.plot.bottom) + "\" stroke=\"#dddddd\" stroke-width=\"1\"/>\n";
    char label[16];
    std::snprintf(label, sizeof label, "%g", T);
    s += svg::Text(a.x(x), f.plot.bottom + 18, 11, svg::Anchor::kMiddle, label);
  }
  svg::Polyline up, down, curve;
  for (size_t k = 0; k < p.periods.size(); ++k) {
    // Skipping the whole period keeps the two edges paired. The points are joined in the order of
    // `periods`, so these must run steadily up or down for the band not to fold over itself.
    if (!Finite(p.lo[k]) || !Finite(p.hi[k])) continue;
    const double x = a.x(GumbelVariate(1 - 1 / p.periods[k]));
    up.push_back({x, a.y(p.hi[k])});
    down.push_back({x, a.y(p.lo[k])});
  }
  s += Band(up, down, kFamilyColours[1]);
  for (size_t k = 0; k < p.curve_f.size(); ++k) {
    if (Finite(p.curve_depth[k])) curve.push_back({a.x(GumbelVariate(p.curve_f[k])), a.y(p.curve_depth[k])});
  }
  s += Path(curve, std::string("stroke=\"") + kFamilyColours[1] + "\" stroke-width=\"2.5\" class=\"curve\"");
  for (size_t k = 0; k < p.sorted.size(); ++k) {
    s += Marker(Shape::kCircle, a.x(GumbelVariate(p.positions[k])), a.y(p.sorted[k]), kFamilyColours[0], true,
                " class=\"maximum\"");
  }
  return s + EndChart();
}

}  // namespace plot
