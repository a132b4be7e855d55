// The summary table on standard output: one line per run, and for a RAIN
// run a comparison line with the least-squares fit of its points.
#ifndef OSKA_PLOT_SUMMARY_H_
#define OSKA_PLOT_SUMMARY_H_

#include <cstddef>
#include <string>

#include "plot/report_reader.h"
#include "plot/run_analysis.h"

namespace plot {

std::string SummaryHeader();
// `v` with `decimals` decimals when that fits in `width` columns, else in
// exponent form with four significant digits, or fewer to fit (two at
// least, wider than the column if need be): at its true magnitude, never
// cut. "nan" and "inf", "-inf" for values that are not finite numbers.
std::string Figure(double v, int decimals, size_t width);
// The fields of one line of the summary, as it prints them ("-" where a
// figure has no value).
struct SummaryRow {
  // under_pct: the worst under-prediction, the most negative difference
  // (the equation below the point, the unsafe side for design).
  std::string run, method, e, b, d, points, max_pct, signed_pct, under_pct, rms, notes;
};
// A run's line, and its comparison line (a RAIN run's).
struct RunSummary {
  SummaryRow line;
  bool has_compare = false;
  SummaryRow compare;
};
RunSummary Summarize(const Run& run, const Analysis& analysis);
// The same, analysing the run first.
RunSummary Summarize(const Run& run);
// A row as the summary prints it, ending with LF.
std::string SummaryLine(const SummaryRow& row);
// The run's line, and its comparison line when it has one; each ends with LF.
std::string SummaryLines(const Run& run);
// The last line when the report ends with a deck error outside a run.
std::string DeckErrorLine(const std::string& text);

}  // namespace plot

#endif  // OSKA_PLOT_SUMMARY_H_
