// The analysis of a run of the report (analysis/analysis.h): its measured
// points, and the e, b and d the run used, as the report prints them; for
// a RAIN run the least-squares fit of the same points beside them. Each
// run is analysed once, and its chart, summary, page and CSV read the one
// result.
#ifndef OSKA_PLOT_RUN_ANALYSIS_H_
#define OSKA_PLOT_RUN_ANALYSIS_H_

#include "analysis/analysis.h"
#include "plot/report_reader.h"

namespace plot {

using oska::analysis::Analysis;

Analysis AnalyseRun(const Run& run);

}  // namespace plot

#endif  // OSKA_PLOT_RUN_ANALYSIS_H_
