#include "plot/chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "plot/curve.h"
#include "plot/labels.h"
#include "plot/notes.h"

namespace plot {
namespace {

using svg::Anchor;
using svg::Num;

// The value of a printed field; false for asterisks and the fill characters
// of values that are not finite numbers.
bool Printed(std::string_view s, double& v) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // test is what rejects a field like "12.5*". It also accepts "inf" and "nan", which isfinite
  // turns away.
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

// The table's own rows as a curve, for a run whose coefficients could not
// be read back from the report (a field of asterisks).
std::vector<svg::Polyline> TableCurve(const Run& run, const Axes& a) {
  // There is always a last piece to append to, possibly empty. Row r stands for the duration r + 1
  // minutes.
  std::vector<svg::Polyline> pieces(1);
  for (int r = 0; r < kRows; ++r) {
    double v;
    if (Printed(run.rows[r].calc, v) && a.x.Contains(r + 1) && a.y.Contains(v)) {
      pieces.back().emplace_back(a.x(r + 1), a.y(v));
    } else if (!pieces.back().empty()) {
      // An unusable row ends the current piece, so the curve is broken there and not drawn across
      // the gap. Further unusable rows find the new piece still empty and add nothing: with rows 4
      // and 5 unusable, rows 1 to 3 form one piece and row 6 starts the next.
      pieces.emplace_back();
    }
  }
  if (pieces.back().empty()) pieces.pop_back();
  for (svg::Polyline& p : pieces) {
    if (p.size() == 1) p.push_back(p[0]);
  }
  return pieces;
}

struct Built {
  Frame frame;
  Axes axes;
  std::string svg;
};

// Every intensity a run's chart draws, which decides its vertical range.
std::vector<double> DrawnIntensities(const Run& run, const Analysis& analysis, bool log) {
  const oska::analysis::LeastSquaresSide& cmp = analysis.least_squares;
  std::vector<double> values;
  for (const Row& row : run.rows) {
    double v;
    if (Printed(row.calc, v)) values.push_back(v);
  }
  for (double t : CurveDurations(log)) {
    if (run.coefficients_known) values.push_back(oska::lsq::Intensity({run.ev, run.bv, run.dv}, t));
    if (cmp.ok) values.push_back(oska::lsq::Intensity(cmp.fit.coef, t));
  }
  const double first_minute = log ? 1 : 0;
  for (int k = 0; k < run.npoints; ++k) {
    if (run.points[k].t >= first_minute && run.points[k].t <= oska::analysis::kTableLastMinute) {
      values.push_back(run.points[k].i);
    }
  }
  return values;
}

// The band of the least-squares fit as the outline of one area: its upper
// edge from the first minute to the last, its lower edge back; empty when
// the fit has no band (or not at every minute). On a logarithmic axis a
// lower edge not above 0 runs along the bottom of the axis.
svg::Polyline BandOutline(const oska::analysis::LeastSquaresSide& cmp, const Axes& a) {
  svg::Polyline upper, lower;
  if (!cmp.ok) return {};
  for (const oska::lsq::BandPoint& p : cmp.fit.band) {
    if (!std::isfinite(p.lo) || !std::isfinite(p.hi) || !(p.hi > 0 || !a.log) || !a.x.Contains(p.minute)) return {};
    const double lo = a.log && !(p.lo > 0) ? a.y.lo() : p.lo;
    upper.emplace_back(a.x(p.minute), a.y(p.hi));
    lower.emplace_back(a.x(p.minute), a.y(lo));
  }
  upper.insert(upper.end(), lower.rbegin(), lower.rend());
  return upper;
}

std::string BandWords() {
  return std::to_string(static_cast<int>(std::lround(oska::lsq::kBandLevel * 100))) + " % band of the least-squares fit";
}

Built Build(const Run& run, const Analysis& analysis, const ChartOptions& options) {
  const bool log = options.log;
  const oska::analysis::LeastSquaresSide& cmp = analysis.least_squares;
  Header header;
  header.title = "Run " + std::to_string(run.number) + ": " +
                 (run.method == Method::kRain ? "RAIN - e, b, d calculated" : "EBD - e, b, d given");
  header.subtitle = "Equation I = b / (tc + d)^e with e = " + run.e + ", b = " + run.b + ", d = " + run.d;
  header.notes = RunNotes(run, analysis);

  // Every intensity the chart shows decides the vertical range, with the
  // span the caller asks for.
  std::vector<double> values = DrawnIntensities(run, analysis, log);
  if (options.span) {
    values.push_back(options.span_lo);
    values.push_back(options.span_hi);
  }
  bool band = false;  // known once the axes are

  std::vector<std::string> labels(static_cast<size_t>(run.npoints));
  for (int k = 0; k < run.npoints; ++k) labels[static_cast<size_t>(k)] = PointLabel(run, analysis, k);

  auto legend = [&](bool points, bool any_label, int thinned) {
    std::vector<LegendEntry> l;
    l.push_back({LegendEntry::Swatch::kLine, kCurveColour, "", Shape::kCircle, "Equation I = b / (tc + d)^e"});
    if (points) l.push_back({LegendEntry::Swatch::kMarker, kMarkerColour, "", Shape::kCircle, "Measured point"});
    if (cmp.ok) {
      l.push_back({LegendEntry::Swatch::kLine, kComparisonColour, kComparisonDash, Shape::kCircle,
                   "Least squares (comparison)"});
    }
    if (band) l.push_back({LegendEntry::Swatch::kBand, kComparisonColour, "", Shape::kCircle, BandWords()});
    if (any_label) {
      l.push_back({LegendEntry::Swatch::kNone, "", "", Shape::kCircle,
                   "+/- n.nn %: equation above (+) or below (-) the point"});
    }
    if (thinned > 0) {
      l.push_back({LegendEntry::Swatch::kNone, "", "", Shape::kCircle,
                   std::to_string(thinned) + (thinned == 1 ? " label" : " labels") +
                       " left out where no place is free (the CSV and the summary give every figure)"});
    }
    return l;
  };

  // Laid out, the labels placed, and laid out again when some label found
  // no place and the legend says so (the plot area only moves down, and
  // everything in it with it).
  Built b;
  int thinned = 0;
  std::vector<Placement> placed;
  std::vector<int> marker_of;  // the point of each marker
  std::vector<svg::Box> markers;
  std::vector<svg::Polyline> curve, comparison;
  svg::Polyline outline;
  {
    // Whether the band shows does not depend on where the plot area sits.
    const Frame frame = LayOut(header);
    band = !BandOutline(cmp, MakeAxes(frame, log, values)).empty();
  }
  for (int pass = 0; pass < 2; ++pass) {
    markers.clear();
    marker_of.clear();
    bool any_label = false;
    // A first layout to know which points show, then the legend for them.
    header.legend = legend(run.npoints > 0, false, thinned);
    b.frame = LayOut(header);
    b.axes = MakeAxes(b.frame, log, values);
    for (int k = 0; k < run.npoints; ++k) {
      const Point& p = run.points[k];
      if (!b.axes.x.Contains(p.t) || !b.axes.y.Contains(p.i)) continue;
      marker_of.push_back(k);
      if (!labels[static_cast<size_t>(k)].empty()) any_label = true;
    }
    header.legend = legend(!marker_of.empty(), any_label, thinned);
    b.frame = LayOut(header);
    b.axes = MakeAxes(b.frame, log, values);
    const Axes& a = b.axes;
    for (int k : marker_of) {
      const double x = a.x(run.points[k].t), y = a.y(run.points[k].i);
      markers.push_back(svg::Box{x - kMarkerRadius, y - kMarkerRadius, x + kMarkerRadius, y + kMarkerRadius}.Grown(1));
    }
    curve = run.coefficients_known ? EquationCurve(run.ev, run.bv, run.dv, a.x, a.y) : TableCurve(run, a);
    comparison.clear();
    if (cmp.ok) comparison = EquationCurve(cmp.fit.coef.e, cmp.fit.coef.b, cmp.fit.coef.d, a.x, a.y);
    outline = BandOutline(cmp, a);
    LabelScene scene;
    scene.area = b.frame.plot.Grown(-2);
    scene.markers = markers;
    scene.curves = curve;
    scene.curves.insert(scene.curves.end(), comparison.begin(), comparison.end());
    std::vector<LabelRequest> requests;
    for (size_t m = 0; m < marker_of.size(); ++m) {
      const std::string& text = labels[static_cast<size_t>(marker_of[m])];
      if (!text.empty()) requests.push_back({static_cast<int>(m), text});
    }
    placed = PlaceLabels(scene, requests, kLabelSize);
    int left_out = 0;
    for (const Placement& p : placed) left_out += p.shown ? 0 : 1;
    if (left_out == thinned) break;
    thinned = left_out;
  }

  const Axes& a = b.axes;
  std::string s = BeginChart(b.frame, header, a, header.title + "; " + header.subtitle);
  // The band under everything, then the comparison under the equation,
  // which stays whole where they meet.
  if (!outline.empty()) {
    s += "<path d=\"" + svg::PathData({outline}) + " Z\" fill=\"" + kComparisonColour + "\" fill-opacity=\"" +
         Num(kBandOpacity) + "\" stroke=\"none\" clip-path=\"url(#area)\" class=\"band\"/>\n";
  }
  if (!comparison.empty()) {
    s += "<path d=\"" + svg::PathData(comparison) + "\" fill=\"none\" stroke=\"" + kComparisonColour +
         "\" stroke-width=\"2.5\" stroke-dasharray=\"" + kComparisonDash +
         "\" clip-path=\"url(#area)\" class=\"comparison\"/>\n";
  }
  if (!curve.empty()) {
    s += "<path d=\"" + svg::PathData(curve) + "\" fill=\"none\" stroke=\"" + kCurveColour +
         "\" stroke-width=\"2.5\" stroke-linejoin=\"round\" clip-path=\"url(#area)\" class=\"equation\"/>\n";
  } else {
    s += svg::Text((b.frame.plot.left + b.frame.plot.right) / 2, (b.frame.plot.top + b.frame.plot.bottom) / 2, 14,
                   Anchor::kMiddle, "no finite intensities in the table");
  }
  for (int k : marker_of) {
    s += Marker(Shape::kCircle, a.x(run.points[k].t), a.y(run.points[k].i), kMarkerColour, true,
                " class=\"marker\" data-point=\"" + std::to_string(k + 1) + "\"");
  }
  for (const Placement& p : placed) {
    if (p.shown && p.leader) {
      s += "<line x1=\"" + Num(p.x1) + "\" y1=\"" + Num(p.y1) + "\" x2=\"" + Num(p.x2) + "\" y2=\"" + Num(p.y2) +
           "\" stroke=\"#888888\" stroke-width=\"0.8\"/>\n";
    }
  }
  size_t n = 0;
  for (size_t m = 0; m < marker_of.size(); ++m) {
    const std::string& text = labels[static_cast<size_t>(marker_of[m])];
    if (text.empty()) continue;
    const Placement& p = placed[n++];
    if (p.shown) {
      s += svg::Text(p.x, p.y, kLabelSize, Anchor::kStart, text,
                     " class=\"difference\" data-point=\"" + std::to_string(marker_of[m] + 1) + "\"");
    }
  }
  s += EndChart();
  b.svg = std::move(s);
  return b;
}

}  // namespace

std::string PointLabel(const Run& run, const Analysis& analysis, int k) {
  // The report matches the points in card order, so the j-th matched row
  // belongs to the j-th point.
  int j = 0;
  const Row* row = nullptr;
  for (const Row& r : run.rows) {
    if (!r.matched) continue;
    if (j++ == k) row = &r;
  }
  double magnitude = NAN, sign = NAN;
  if (run.coefficients_known) {
    const double v = analysis.program.figures.diff_pct[static_cast<size_t>(k)];
    magnitude = std::fabs(v);
    sign = v;
  }
  double printed;
  if (row != nullptr && Printed(row->pct, printed)) magnitude = printed;
  if (std::isnan(sign) && row != nullptr) {
    double calc, given;
    if (Printed(row->calc, calc) && Printed(row->given, given)) sign = calc - given;
  }
  if (!std::isfinite(magnitude) || std::isnan(sign)) return "";
  return SignedFixed(sign < 0 ? -magnitude : magnitude) + " %";
}

bool ChartPosition(const Run& run, const ChartOptions& options, double t, double i, double& x, double& y) {
  Built b = Build(run, AnalyseRun(run), options);
  if (!b.axes.x.Contains(t) || !b.axes.y.Contains(i)) return false;
  x = b.axes.x(t);
  y = b.axes.y(i);
  return true;
}

bool ChartIntensities(const Run& run, const Analysis& analysis, bool log, double& lo, double& hi) {
  lo = INFINITY, hi = -INFINITY;
  for (double v : DrawnIntensities(run, analysis, log)) {
    if (!std::isfinite(v) || (log && !(v > 0))) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return lo <= hi;
}

std::string RunChart(const Run& run, const Analysis& analysis, const ChartOptions& options) {
  return Build(run, analysis, options).svg;
}

std::string RunChart(const Run& run, const ChartOptions& options) { return RunChart(run, AnalyseRun(run), options); }

}  // namespace plot
