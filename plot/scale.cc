#include "plot/scale.h"

#include <cmath>
#include <cstdio>

namespace plot {

Scale Scale::Linear(double lo, double hi, double a, double b) {
  Scale s;
  s.lo_ = lo, s.hi_ = hi, s.a_ = a, s.b_ = b;
  return s;
}

Scale Scale::Log(double lo, double hi, double a, double b) {
  Scale s = Linear(lo, hi, a, b);
  s.log_ = true;
  return s;
}

double Scale::operator()(double v) const {
  // Not clamped: a value outside lo..hi lands outside a..b. A log scale needs positive, distinct
  // ends.
  double f = log_ ? (std::log(v) - std::log(lo_)) / (std::log(hi_) - std::log(lo_)) : (v - lo_) / (hi_ - lo_);
  return a_ + f * (b_ - a_);
}

bool Scale::Contains(double v) const {
  // A little room for rounding in the range's ends.
  double slack = log_ ? 0 : (hi_ - lo_) * 1e-9;
  return std::isfinite(v) && (!log_ || v > 0) && v >= lo_ * (log_ ? 1 - 1e-9 : 1) - slack &&
         v <= hi_ * (log_ ? 1 + 1e-9 : 1) + slack;
}

Ticks LinearTicks(double lo, double hi, int most) {
  // Equal ends would make the log10 below take zero, so 5 to 5 becomes 4.5 to 5.5.
  if (!(hi > lo)) {
    double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad, hi += pad;
  }
  // The smallest round step whose ticks, taken outward to whole steps,
  // make at most `most` intervals.
  double power = std::pow(10.0, std::floor(std::log10((hi - lo) / most)));
  double step = power;
  long first = 0, last = 0;
  for (int k = 0;; ++k) {
    // Steps run 1, 2, 5, 10, ... times power: 0 to 8.85 with most 5 rejects step 1 (9 intervals)
    // and takes 2, ending at 10.
    step = power * (k % 3 == 0 ? 1 : k % 3 == 1 ? 2 : 5) * std::pow(10.0, k / 3);
    // The 1e-9 keeps an end already on a step: 0.3 / 0.1 falls just below 3.
    first = static_cast<long>(std::floor(lo / step + 1e-9));
    last = static_cast<long>(std::ceil(hi / step - 1e-9));
    if (last - first <= most) break;
  }
  Ticks t;
  t.lo = first * step;
  t.hi = last * step;
  for (long k = first; k <= last; ++k) t.at.push_back(k * step);
  return t;
}

Ticks LogTicks(double lo, double hi) {
  // The steps 1, 2 and 5 times each power of ten, from the one at or below
  // lo to the one at or above hi: the range fits the values within a step.
  const int first = static_cast<int>(std::floor(std::log10(lo) + 1e-9));
  const int last = static_cast<int>(std::ceil(std::log10(hi) - 1e-9));
  std::vector<double> steps;
  for (int p = first; p <= last + 1; ++p) {
    for (double m : {1.0, 2.0, 5.0}) steps.push_back(m * std::pow(10.0, p));
  }
  size_t a = 0;
  while (a + 1 < steps.size() && steps[a + 1] <= lo * (1 + 1e-9)) ++a;
  size_t b = a + 1;  // at least one step
  while (b + 1 < steps.size() && steps[b] < hi * (1 - 1e-9)) ++b;
  Ticks t;
  t.lo = steps[a];
  t.hi = steps[b];
  t.at.assign(steps.begin() + static_cast<long>(a), steps.begin() + static_cast<long>(b) + 1);
  return t;
}

std::string TickLabel(double v, double step) {
  char buf[32];
  if (std::fabs(v) < step * 1e-9) v = 0;  // no "-0"
  double mag = std::fabs(v);
  if (mag != 0 && (mag >= 1e6 || mag < 1e-3)) {
    std::snprintf(buf, sizeof buf, "%.0e", v);
  } else {
    // Enough decimals for the step's leading digit: 0.05 gives 2.
    int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  }
  return buf;
}

}  // namespace plot
