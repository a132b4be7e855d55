/*
 * Puts the findings of a run's analysis into sentences for its chart. RunNotes makes independent
 * tests in a fixed order, each adding at most one note, so several may appear together and the
 * order of the tests is the order shown. The judgements on the fit arrive as flags in Analysis and
 * are only worded here. The edges of the search for d are formatted as the report prints them, so
 * they can be compared with the run's d as text.
 */
#include "plot/notes.h"

#include <cmath>
#include <cstdio>
#include <span>

#include "format/report_format.h"
#include "format/search_grid.h"
#include "runtime/edit.h"

namespace plot {
namespace {

std::string Minutes(double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", t);
  return buf;
}

std::string Pct(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f %%", v);
  return buf;
}

// d as the report prints it, blanks trimmed.
std::string PrintedD(float d) {
  // Width and decimals come from the report's own field, so the text follows any change of its
  // layout. Exactly field.w characters are taken from the buffer, which must hold them.
  const oska::Item& field = oska::kDLine[oska::kCoefficientValue];
  char buf[32];
  oska::EditReal(buf, field.w, field.d, d);
  std::string s(buf, static_cast<size_t>(field.w));
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

}  // namespace

std::string FirstD() { return PrintedD(0.0f); }
std::string LastD() {
  // Trials count from zero, so the last is kTrials - 1 steps up: 1000 trials at 10 to the minute
  // would end at 999 / 10 = 99.9. The cast avoids integer division.
  return PrintedD(static_cast<float>((oska::kTrials - 1) / static_cast<double>(oska::kStepsPerMinute)));
}

bool DAtEdge(const std::string& d) {
  // Formatted once, on the first call. The match is exact, so d must come without blanks and with
  // the report's decimals.
  static const std::string first = FirstD(), last = LastD();
  return d == first || d == last;
}

std::string SignedFixed(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%+.2f", v);
  std::string s = buf;
  // The test follows the rounding: -0.004 prints as "-0.00" and loses its sign, while -0.006 stays
  // "-0.01".
  if (s == "+0.00" || s == "-0.00") return "0.00";
  return s;
}

std::vector<std::string> RunNotes(const Run& run, const Analysis& analysis) {
  std::vector<std::string> notes;
  if (run.refused) return notes;
  if (run.method == Method::kRain && DAtEdge(run.d)) {
    notes.push_back("d = " + run.d + " is at the edge of the program's search (" + FirstD() + " to " + LastD() +
                    "): the fit may want a d beyond it.");
  }
  std::span<const Point> points(run.points, static_cast<size_t>(run.npoints));
  if (analysis.program_worse) {
    notes.push_back("The equation's largest difference (" + Pct(analysis.program.figures.max_abs_pct) +
                    ") is more than " + oska::analysis::kWorseFactorWord + " the least-squares comparison's (" +
                    Pct(analysis.least_squares.rounded_figures.max_abs_pct) + ").");
  }
  const oska::analysis::LeastSquaresSide& l = analysis.least_squares;
  if (l.ok && l.undetermined) {
    notes.push_back(std::string("The least-squares comparison is not determined by these points (") +
                    (l.fit.converged ? "a standard error exceeds its coefficient" : "its iterations stopped at their limit") +
                    "): no band is drawn.");
  }
  if (l.ok && l.band_conditional) {
    char d[32];
    std::snprintf(d, sizeof d, "%g", l.fit.coef.d);
    notes.push_back(std::string("The least-squares comparison's d is at the end of its search (") + d +
                    "): its band holds d there and is conditional on it.");
  }
  if (l.ok && l.poor) {
    notes.push_back("No single curve of this form fits these durations well (least squares: largest difference " +
                    Pct(l.figures.max_abs_pct) + ", RMS " + Pct(l.figures.rms_pct) +
                    "): fit the shorter and the longer durations apart.");
  }
  if (l.ok && l.scatter_grows) {
    notes.push_back("The scatter of the points grows with their intensity: the least-squares band allows for it.");
  }
  const double first = analysis.first_duration;
  if (analysis.order != oska::analysis::Order::kIncreasing) {
    int matched = 0;
    for (const Row& row : run.rows) matched += row.matched ? 1 : 0;
    std::string note = "The points are not in increasing order of duration";
    if (run.method == Method::kRain) {
      note += ": the program's fit depends on their order, and the report's table shows " + std::to_string(matched) +
              " of " + std::to_string(points.size());
    }
    notes.push_back(note + ".");
  }
  if (!points.empty() && first > 1) {
    // The last whole minute strictly below the first duration: 5 gives 4, and 7.5 gives 7. When it
    // is 1, the "to" part is left out.
    const double last_below = std::ceil(first) - 1;
    notes.push_back("Below the first measured duration (" + Minutes(first) + " min) the curve and the table's rows 1" +
                    (last_below > 1 ? " to " + Minutes(last_below) : "") + " are extrapolated.");
  }
  return notes;
}

}  // namespace plot
