// Axis scales for the charts: a value range mapped onto a span of the
// picture, linear or logarithmic, with ticks at round values.
#ifndef OSKA_PLOT_SCALE_H_
#define OSKA_PLOT_SCALE_H_

#include <string>
#include <vector>

namespace plot {

class Scale {
 public:
  // Linear: from lo to hi (lo < hi), onto the pixels a to b.
  static Scale Linear(double lo, double hi, double a, double b);
  // Logarithmic: lo and hi positive, lo < hi.
  static Scale Log(double lo, double hi, double a, double b);

  double operator()(double v) const;
  bool Contains(double v) const;  // v lies in the range (and has a place)
  double lo() const { return lo_; }
  double hi() const { return hi_; }
  bool log() const { return log_; }

 private:
  double lo_ = 0, hi_ = 1, a_ = 0, b_ = 1;
  bool log_ = false;
};

// A linear range from round values that covers lo..hi, with its ticks: the
// step is 1, 2 or 5 times a power of ten, at most `most` steps.
struct Ticks {
  double lo, hi;
  std::vector<double> at;
};
Ticks LinearTicks(double lo, double hi, int most);
// A logarithmic range that covers lo..hi (both positive) and fits them:
// from the largest of 1, 2 and 5 times a power of ten at or below lo to
// the least at or above hi (a step at least), with ticks at each of those
// values inside it.
Ticks LogTicks(double lo, double hi);

// A tick's label: as few decimals as the step needs; exponent form for
// very large or small values.
std::string TickLabel(double v, double step);

}  // namespace plot

#endif  // OSKA_PLOT_SCALE_H_
