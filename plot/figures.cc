#include "plot/figures.h"

#include <algorithm>
#include <cmath>

#include "format/search_grid.h"

namespace plot {

double Intensity(double e, double b, double d, double t) { return b / std::pow(t + d, e); }

Misfit MeasureMisfit(double e, double b, double d, std::span<const Point> points) {
  Misfit m{0, 0};
  double sum = 0;
  bool not_a_number = false;
  for (const Point& p : points) {
    double diff = Intensity(e, b, d, p.t) - p.i;
    double pct = std::fabs(diff) * 100.0 / std::fabs(static_cast<double>(p.i));
    // A value that is not a number wins, wherever it comes, so that it shows.
    if (std::isnan(pct)) not_a_number = true;
    m.max_pct = std::max(m.max_pct, pct);
    sum += diff * diff;
  }
  if (not_a_number) m.max_pct = NAN;
  m.rms = std::sqrt(sum / static_cast<double>(points.size()));
  return m;
}

double SumOfSquares(double e, double b, double d, std::span<const Point> points) {
  double sse = 0;
  for (const Point& p : points) {
    double r = std::log(static_cast<double>(p.i)) - (std::log(b) - e * std::log(p.t + d));
    sse += r * r;
  }
  return sse;
}

bool FitLeastSquares(std::span<const Point> points, LeastSquares& out) {
  if (points.size() < 2) return false;
  for (const Point& p : points) {
    if (!(p.i > 0) || !std::isfinite(p.i)) return false;
  }
  const double n = static_cast<double>(points.size());
  bool found = false;
  for (int k = 0; k < oska::kTrials; ++k) {
    const double d = k / static_cast<double>(oska::kStepsPerMinute);
    double sx = 0, sy = 0;
    bool usable = true;
    for (const Point& p : points) {
      if (!(p.t + d > 0)) usable = false;
      if (!usable) break;
      sx += std::log(p.t + d);
      sy += std::log(static_cast<double>(p.i));
    }
    if (!usable) continue;
    const double mx = sx / n, my = sy / n;
    double sxx = 0, sxy = 0;
    for (const Point& p : points) {
      double dx = std::log(p.t + d) - mx;
      sxx += dx * dx;
      sxy += dx * (std::log(static_cast<double>(p.i)) - my);
    }
    if (!(sxx > 0)) continue;
    const double slope = sxy / sxx;
    const double e = -slope, b = std::exp(my - slope * mx);
    const double sse = SumOfSquares(e, b, d, points);
    if (!found || sse < out.sse) {
      out = {e, b, d, sse};
      found = true;
    }
  }
  return found;
}

}  // namespace plot
