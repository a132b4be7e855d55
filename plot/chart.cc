#include "plot/chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "plot/scale.h"

namespace plot {
namespace {

// The plot area inside the picture.
constexpr double kLeft = 76, kRight = kChartWidth - 24, kTop = 70, kBottom = kChartHeight - 58;
constexpr double kMarkerRadius = 5;
constexpr const char* kGrid = "#dddddd";
constexpr const char* kInk = "#222222";

// The value of a printed field; false for asterisks and the fill characters
// of values that are not finite numbers.
bool Printed(std::string_view s, double& v) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A generous width for text in a generic sans-serif face.
double TextWidth(std::string_view s, double size) { return 0.62 * size * static_cast<double>(s.size()); }

std::string Text(double x, double y, double size, const char* anchor, std::string_view s,
                 const std::string& extra = "") {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" font-size=\"" + Num(size) + "\" text-anchor=\"" +
         anchor + "\"" + extra + ">" + Escape(s) + "</text>\n";
}

struct Axes {
  Scale x, y;
  Ticks xt, yt;
};

// Durations across, 0 to 60 (1 to 60 on a logarithmic axis); intensities
// up, over the table's values and the points.
Axes MakeAxes(const Run& run, bool log) {
  Axes a;
  if (log) {
    a.xt = {1, 60, {1, 2, 5, 10, 15, 30, 60}};
    a.x = Scale::Log(1, 60, kLeft, kRight);
  } else {
    a.xt = LinearTicks(0, 60, 6);
    a.x = Scale::Linear(0, 60, kLeft, kRight);
  }
  double lo = INFINITY, hi = -INFINITY;
  auto take = [&](double v) {
    if (!std::isfinite(v) || (log && !(v > 0))) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  for (const Row& row : run.rows) {
    double v;
    if (Printed(row.calc, v)) take(v);
  }
  for (int k = 0; k < run.npoints; ++k) {
    if (a.x.Contains(run.points[k].t)) take(run.points[k].i);
  }
  if (!(lo <= hi)) lo = log ? 1 : 0, hi = log ? 10 : 1;
  if (log) {
    a.yt = LogTicks(lo, hi);
    a.y = Scale::Log(a.yt.lo, a.yt.hi, kBottom, kTop);
  } else {
    a.yt = LinearTicks(std::min(lo, 0.0), hi, 8);
    a.y = Scale::Linear(a.yt.lo, a.yt.hi, kBottom, kTop);
  }
  return a;
}

// A smooth path through the points (Catmull-Rom splines as cubic curves).
std::string SmoothPath(const std::vector<std::pair<double, double>>& p) {
  std::string d = "M" + Num(p[0].first) + "," + Num(p[0].second);
  for (size_t k = 0; k + 1 < p.size(); ++k) {
    auto p0 = p[k == 0 ? 0 : k - 1], p1 = p[k], p2 = p[k + 1], p3 = p[k + 2 < p.size() ? k + 2 : k + 1];
    d += " C" + Num(p1.first + (p2.first - p0.first) / 6) + "," + Num(p1.second + (p2.second - p0.second) / 6) +
         " " + Num(p2.first - (p3.first - p1.first) / 6) + "," + Num(p2.second - (p3.second - p1.second) / 6) +
         " " + Num(p2.first) + "," + Num(p2.second);
  }
  return d;
}

}  // namespace

bool ChartPosition(const Run& run, bool log, double t, double i, double& x, double& y) {
  Axes a = MakeAxes(run, log);
  if (!a.x.Contains(t) || !a.y.Contains(i)) return false;
  x = a.x(t);
  y = a.y(i);
  return true;
}

std::string RunChart(const Run& run, bool log) {
  const Axes a = MakeAxes(run, log);
  const std::string title = "Run " + std::to_string(run.number) + ": " +
                            (run.method == Method::kRain ? "RAIN - e, b, d calculated" : "EBD - e, b, d given");
  const std::string coefficients = "I = b / (tc+d)**e with e = " + run.e + ", b = " + run.b + ", d = " + run.d;

  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kChartWidth) + "\" height=\"" +
       std::to_string(kChartHeight) + "\" viewBox=\"0 0 " + std::to_string(kChartWidth) + " " +
       std::to_string(kChartHeight) + "\" font-family=\"sans-serif\" fill=\"" + kInk + "\">\n";
  s += "<title>" + Escape(title + "; " + coefficients) + "</title>\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  s += "<defs><clipPath id=\"area\"><rect x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" +
       Num(kRight - kLeft) + "\" height=\"" + Num(kBottom - kTop) + "\"/></clipPath></defs>\n";
  s += Text(kChartWidth / 2.0, 26, 17, "middle", title, " font-weight=\"bold\"");
  s += Text(kChartWidth / 2.0, 48, 13, "middle", coefficients);

  // Grid, ticks and their labels.
  s += "<g stroke=\"" + std::string(kGrid) + "\" stroke-width=\"1\">\n";
  for (double v : a.xt.at) s += "<line x1=\"" + Num(a.x(v)) + "\" y1=\"" + Num(kTop) + "\" x2=\"" + Num(a.x(v)) + "\" y2=\"" + Num(kBottom) + "\"/>\n";
  for (double v : a.yt.at) s += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(a.y(v)) + "\" x2=\"" + Num(kRight) + "\" y2=\"" + Num(a.y(v)) + "\"/>\n";
  s += "</g>\n";
  s += "<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" + Num(kRight - kLeft) + "\" height=\"" +
       Num(kBottom - kTop) + "\" fill=\"none\" stroke=\"" + kInk + "\"/>\n";
  const double ystep = a.yt.at.size() > 1 ? a.yt.at[1] - a.yt.at[0] : 1;
  for (double v : a.xt.at) s += Text(a.x(v), kBottom + 18, 12, "middle", TickLabel(v, 1));
  for (double v : a.yt.at) s += Text(kLeft - 7, a.y(v) + 4, 12, "end", TickLabel(v, log ? v : ystep));
  s += Text((kLeft + kRight) / 2, kChartHeight - 14, 13, "middle",
            log ? "Duration tc (minutes, logarithmic)" : "Duration tc (minutes)");
  s += Text(0, 0, 13, "middle", log ? "Intensity I (inches per hour, logarithmic)" : "Intensity I (inches per hour)",
            " transform=\"translate(20 " + Num((kTop + kBottom) / 2) + ") rotate(-90)\"");

  // The curve: the table's rows, broken where a value is not a number.
  std::string curve;
  std::vector<std::pair<double, double>> piece;
  auto flush = [&] {
    if (piece.size() == 1) piece.push_back(piece[0]);
    if (!piece.empty()) curve += (curve.empty() ? "" : " ") + SmoothPath(piece);
    piece.clear();
  };
  for (int r = 0; r < kRows; ++r) {
    double v;
    if (Printed(run.rows[r].calc, v) && a.x.Contains(r + 1) && a.y.Contains(v)) {
      piece.emplace_back(a.x(r + 1), a.y(v));
    } else {
      flush();
    }
  }
  flush();
  if (!curve.empty()) {
    s += "<path d=\"" + curve + "\" fill=\"none\" stroke=\"" + kCurveColour +
         "\" stroke-width=\"2.5\" clip-path=\"url(#area)\"/>\n";
  } else {
    s += Text((kLeft + kRight) / 2, (kTop + kBottom) / 2, 14, "middle", "no finite intensities in the table");
  }

  // The measured points, then the matched rows' differences beside them.
  // The report matches the points in card order, so the k-th matched row
  // belongs to the k-th point.
  std::vector<int> matched;
  for (int r = 0; r < kRows; ++r) {
    if (run.rows[r].matched) matched.push_back(r);
  }
  int shown = 0;
  std::string labels;
  for (int k = 0; k < run.npoints; ++k) {
    const Point& p = run.points[k];
    if (!a.x.Contains(p.t) || !a.y.Contains(p.i)) continue;
    ++shown;
    double x = a.x(p.t), y = a.y(p.i);
    s += "<circle cx=\"" + Num(x) + "\" cy=\"" + Num(y) + "\" r=\"" + Num(kMarkerRadius) + "\" fill=\"" +
         kMarkerColour + "\" stroke=\"#ffffff\" stroke-width=\"1\"/>\n";
    if (k < static_cast<int>(matched.size())) {
      std::string label = run.rows[matched[k]].pct + "%";
      double w = TextWidth(label, 11);
      bool left = x + 8 + w > kRight - 2;
      double ly = std::clamp(y - 8, kTop + 12, kBottom - 3);
      labels += Text(left ? x - 8 : x + 8, ly, 11, left ? "end" : "start", label);
    }
  }
  s += labels;

  // The legend, in the upper right corner of the plot area.
  std::vector<std::string> entries = {"Equation: the report's table"};
  if (shown > 0) entries.push_back("Measured point (T= / I= cards)");
  if (!labels.empty()) entries.push_back("n.nn%  difference at a matched row");
  double width = 0;
  for (const std::string& e : entries) width = std::max(width, TextWidth(e, 12));
  width += 46;
  const double lx = kRight - width - 8, ly = kTop + 8, lh = 18.0 * static_cast<double>(entries.size()) + 8;
  s += "<rect x=\"" + Num(lx) + "\" y=\"" + Num(ly) + "\" width=\"" + Num(width) + "\" height=\"" + Num(lh) +
       "\" fill=\"#ffffff\" fill-opacity=\"0.9\" stroke=\"#999999\"/>\n";
  double ey = ly + 17;
  s += "<line x1=\"" + Num(lx + 8) + "\" y1=\"" + Num(ey - 4) + "\" x2=\"" + Num(lx + 34) + "\" y2=\"" +
       Num(ey - 4) + "\" stroke=\"" + kCurveColour + "\" stroke-width=\"2.5\"/>\n";
  s += Text(lx + 40, ey, 12, "start", entries[0]);
  for (size_t k = 1; k < entries.size(); ++k) {
    ey += 18;
    if (entries[k][0] == 'M') {
      s += "<circle cx=\"" + Num(lx + 21) + "\" cy=\"" + Num(ey - 4) + "\" r=\"" + Num(kMarkerRadius) +
           "\" fill=\"" + kMarkerColour + "\"/>\n";
      s += Text(lx + 40, ey, 12, "start", entries[k]);
    } else {
      s += Text(lx + 8, ey, 12, "start", entries[k]);
    }
  }
  s += "</svg>\n";
  return s;
}

}  // namespace plot
