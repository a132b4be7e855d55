// The summary as CSV, for scripts (format/csv.h, LF line ends): one row
// per run with the figures of its summary line and, in columns of their
// own, those of its comparison line. A field the summary shows as "-" is
// empty; the run's name is guarded, so that a spreadsheet never takes it
// for a formula.
#ifndef OSKA_PLOT_SUMMARY_CSV_H_
#define OSKA_PLOT_SUMMARY_CSV_H_

#include <string>

#include "plot/report_reader.h"
#include "plot/summary.h"

namespace plot {

std::string SummaryCsvHeader();
// The row of `run`, whose summary is `summary` and name `name`.
std::string SummaryCsvRow(const RunSummary& summary, const std::string& name);

}  // namespace plot

#endif  // OSKA_PLOT_SUMMARY_CSV_H_
