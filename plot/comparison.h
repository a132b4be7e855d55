// The comparison beside a RAIN run: the least-squares fit of I to the
// run's points (the second fit, from the shared library: d free over a
// continuous range), its coefficients rounded as the report prints them,
// and the figures at those rounded values.
#ifndef OSKA_PLOT_COMPARISON_H_
#define OSKA_PLOT_COMPARISON_H_

#include <string>

#include "lsq/lsq.h"
#include "plot/figures.h"
#include "plot/report_reader.h"

namespace plot {

struct Comparison {
  bool wanted = false;  // a RAIN run with a report and points
  bool ok = false;      // fitted; else why_not says why
  std::string why_not;
  oska::lsq::Fit fit;
  oska::lsq::Coefficients rounded;  // e to 3 decimals, b and d to 1
  Misfit misfit{0, 0, 0};           // at the rounded coefficients
};

Comparison CompareRun(const Run& run);

}  // namespace plot

#endif  // OSKA_PLOT_COMPARISON_H_
