// A run's table as CSV (format/csv.h): one row per duration with the fields
// as the report prints them.
#ifndef OSKA_PLOT_CSV_H_
#define OSKA_PLOT_CSV_H_

#include <string>

#include "format/csv.h"
#include "plot/report_reader.h"

namespace plot {

// oska-plot's CSV files, the tables and the summary, end their lines with
// LF (its manual says so).
inline constexpr oska::csv::LineEnd kCsvLineEnd = oska::csv::LineEnd::kLf;

// The header row and the 60 rows of `run`.
std::string TableCsv(const Run& run);

}  // namespace plot

#endif  // OSKA_PLOT_CSV_H_
