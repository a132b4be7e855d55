// A run's table as CSV (RFC 4180 quoting, LF line ends): one row per
// duration with the fields as the report prints them.
#ifndef OSKA_PLOT_CSV_H_
#define OSKA_PLOT_CSV_H_

#include <string>
#include <string_view>

#include "plot/report_reader.h"

namespace plot {

// `s` as one CSV field: quoted when it holds a comma, a double quote, CR or
// LF, with its double quotes doubled.
std::string CsvField(std::string_view s);

// The header row and the 60 rows of `run`.
std::string TableCsv(const Run& run);

}  // namespace plot

#endif  // OSKA_PLOT_CSV_H_
