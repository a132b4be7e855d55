/*
 * Fits one series twice, by the program's RAIN fit and by least squares, and words what a user
 * should notice about the results. FitSeries makes the program's fit first because a later note
 * weighs its figures against the least-squares ones. Notes go to the fit they concern, or to the
 * series when they concern its durations alone.
 */
#include "oskafit/compare.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "oskafit/explain.h"
#include "oskafit/numbers.h"

namespace oskafit {
namespace {

// The ends of the program's search of d.
constexpr float kProgramDLow = 0.0f;
// FitSeries compares d with this by ==, so it must be the very float at which the search ends.
constexpr float kProgramDHigh = 99.9f;

// The durations of the report's table.
constexpr float kTableFirst = 1.0f, kTableLast = 60.0f;

std::string Percent(double x) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f %%", x);
  return b;
}

}  // namespace

SeriesFits FitSeries(const Series& s, const lsq::Options& options) {
  SeriesFits out;
  // Measure and FitCurve take doubles; FitRain below gets the original floats.
  const std::vector<double> t(s.t.begin(), s.t.end()), i(s.i.begin(), s.i.end());

  ProgramFit& prog = out.program;
  prog.outcome = oska::FitRain(s.t, s.i);
  if (prog.outcome.fitted()) {
    prog.figures = lsq::Measure({prog.outcome.e, prog.outcome.b, prog.outcome.d}, t, i);
    if (prog.outcome.d == kProgramDLow || prog.outcome.d == kProgramDHigh) {
      char shown[16];
      std::snprintf(shown, sizeof shown, "%.1f", prog.outcome.d);
      prog.notes.push_back(std::string("d ") + shown +
                           " is at an end of the program's search of d (0.0 to 99.9)");
    }
  } else {
    prog.reason = Explain(prog.outcome.refusal, s.t, s.i);
    // Other refusals are told by the reason alone.
    if (prog.outcome.refusal == oska::Refusal::kNoFit) prog.notes.push_back(prog.reason);
  }
  // Equal neighbours are in order; 60 followed by 59 is not. The first such step is enough for the
  // one note.
  for (size_t k = 1; k < s.t.size(); ++k) {
    if (s.t[k] < s.t[k - 1]) {
      prog.notes.push_back(
          "points not in duration order: the program's fit pairs each point with the next, so "
          "it depends on their order");
      break;
    }
  }

  LeastSquaresFit& ls = out.lsq;
  ls.fit = lsq::FitCurve(t, i, options);
  if (ls.fit.status == lsq::Status::kOk) {
    if (ls.fit.d_at_edge) {
      const bool low = ls.fit.coef.d <= ls.fit.d_lo;
      ls.notes.push_back("d is at the " + std::string(low ? "lower" : "upper") +
                         " end of its search, " + Shortest(low ? ls.fit.d_lo : ls.fit.d_max) +
                         (low ? "" : " (--d-max widens it)"));
    }
    if (!ls.fit.converged) ls.notes.push_back("the iterations stopped at their limit");
    // The comparison is strict: against 2.00 % for least squares, 4.10 % earns the note and
    // exactly 4.00 % does not.
    if (prog.outcome.fitted() &&
        prog.figures.max_abs_pct > kWorseFactor * ls.fit.rounded_figures.max_abs_pct) {
      prog.notes.push_back("the program's largest difference, " + Percent(prog.figures.max_abs_pct) +
                           ", is more than twice that of least squares as printed, " +
                           Percent(ls.fit.rounded_figures.max_abs_pct));
    }
  }

  // Each duration outside the table once, in the order of the points.
  std::vector<float> outside;
  // Both ends count as inside. Durations 0.5, 60, 90, 90 and 120 leave 0.5, 90 and 120.
  for (float x : s.t) {
    if (x >= kTableFirst && x <= kTableLast) continue;
    if (std::find(outside.begin(), outside.end(), x) == outside.end()) outside.push_back(x);
  }
  if (!outside.empty()) {
    std::string shown;
    for (float x : outside) shown += (shown.empty() ? "" : ", ") + Shortest(x);
    out.notes.push_back("durations outside the report's table of 1 to 60 minutes: " + shown);
  }
  return out;
}

}  // namespace oskafit
