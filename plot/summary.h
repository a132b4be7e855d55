// The summary table on standard output: one line per run, and for a RAIN
// run a comparison line with the least-squares fit of its points.
#ifndef OSKA_PLOT_SUMMARY_H_
#define OSKA_PLOT_SUMMARY_H_

#include <string>

#include "plot/report_reader.h"

namespace plot {

std::string SummaryHeader();
// The run's line, and its comparison line when it has one; each ends with LF.
std::string SummaryLines(const Run& run);
// The last line when the report ends with a deck error outside a run.
std::string DeckErrorLine(const std::string& text);

}  // namespace plot

#endif  // OSKA_PLOT_SUMMARY_H_
