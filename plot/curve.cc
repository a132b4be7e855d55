#include "plot/curve.h"

#include <algorithm>
#include <cmath>

#include "format/report_format.h"
#include "lsq/lsq.h"

namespace plot {
namespace {

// Durations along the curve: a piece every 2.4 pixels or so of the plot
// area's width, so that no straight piece shows.
constexpr int kSteps = 240;
// The table's durations: 1 to kRows minutes.
constexpr double kFirstMinute = 1, kLastMinute = oska::kRows;
constexpr double kFar = 1e5;  // pixels

}  // namespace

std::vector<double> CurveDurations(bool log) {
  std::vector<double> t(kSteps + 1);
  for (int k = 0; k <= kSteps; ++k) {
    const double f = static_cast<double>(k) / kSteps;
    t[static_cast<size_t>(k)] = log ? std::exp(std::log(kFirstMinute) + f * (std::log(kLastMinute) - std::log(kFirstMinute)))
                                    : kFirstMinute + f * (kLastMinute - kFirstMinute);
  }
  t.front() = kFirstMinute;
  t.back() = kLastMinute;
  return t;
}

std::vector<svg::Polyline> EquationCurve(double e, double b, double d, const Scale& x, const Scale& y) {
  std::vector<svg::Polyline> pieces(1);
  for (double t : CurveDurations(x.log())) {
    const double v = oska::lsq::Intensity({e, b, d}, t);
    if (std::isfinite(v) && (!y.log() || v > 0) && x.Contains(t)) {
      // Far outside the picture the clipping cuts it; kept within reach so
      // that the numbers stay short.
      pieces.back().emplace_back(x(t), std::clamp(y(v), -kFar, kFar));
    } else if (!pieces.back().empty()) {
      pieces.emplace_back();
    }
  }
  if (pieces.back().empty()) pieces.pop_back();
  return pieces;
}

}  // namespace plot
