#include "plot/comparison.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plot {

Comparison CompareRun(const Run& run) {
  Comparison c;
  c.wanted = run.method == Method::kRain && !run.refused && run.npoints > 0;
  if (!c.wanted) return c;
  // In one order whatever the cards' order, so that the figures, whose
  // sums round as they go, do not depend on it.
  std::vector<Point> points(run.points, run.points + run.npoints);
  bool finite = true;
  for (const Point& p : points) finite = finite && std::isfinite(p.t) && std::isfinite(p.i);
  if (finite) {
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.t < b.t || (a.t == b.t && a.i < b.i); });
  }
  std::vector<double> t, i;
  for (const Point& p : points) {
    t.push_back(p.t);
    i.push_back(p.i);
  }
  c.fit = oska::lsq::FitCurve(t, i);
  if (c.fit.status != oska::lsq::Status::kOk) {
    c.why_not = oska::lsq::StatusText(c.fit.status);
    return c;
  }
  c.ok = true;
  c.rounded = oska::lsq::RoundAsReport(c.fit.coef);
  c.misfit = MeasureMisfit(c.rounded.e, c.rounded.b, c.rounded.d, points);
  return c;
}

}  // namespace plot
