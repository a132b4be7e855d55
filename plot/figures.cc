/*
 * Evaluates the equation and condenses its differences from measured points into a largest
 * percentage, with and without sign, and a root mean square.
 */
#include "plot/figures.h"

#include <algorithm>
#include <cmath>


namespace plot {

double Intensity(double e, double b, double d, double t) { return b / std::pow(t + d, e); }

double SignedPct(double e, double b, double d, const Point& p) {
  return (Intensity(e, b, d, p.t) - p.i) * 100.0 / std::fabs(static_cast<double>(p.i));
}

Misfit MeasureMisfit(double e, double b, double d, std::span<const Point> points) {
  Misfit m{0, 0, 0};
  double sum = 0;
  bool not_a_number = false;
  for (const Point& p : points) {
    double diff = Intensity(e, b, d, p.t) - p.i;
    double pct = std::fabs(diff) * 100.0 / std::fabs(static_cast<double>(p.i));
    // A value that is not a number wins, wherever it comes, so that it shows.
    if (std::isnan(pct)) not_a_number = true;
    // A comparison with NaN is false, so such a percentage never enters here; the flag carries it
    // past the loop, where it overwrites both percentages.
    if (pct > m.max_pct) {
      m.max_pct = pct;
      m.signed_pct = diff < 0 ? -pct : pct;
    }
    sum += diff * diff;
  }
  if (not_a_number) m.max_pct = m.signed_pct = NAN;
  m.rms = std::sqrt(sum / static_cast<double>(points.size()));
  return m;
}

}  // namespace plot
