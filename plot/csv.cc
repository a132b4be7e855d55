#include "plot/csv.h"

#include <string_view>

namespace plot {

std::string TableCsv(const Run& run) {
  std::string out;
  oska::csv::Writer csv(out, kCsvLineEnd);
  csv.Cell("duration (minutes)").Cell("calculated (inches/hr)").Cell("given (inches/hr)").Cell("% difference");
  csv.EndRow();
  for (const Row& row : run.rows) {
    // The duration as a whole number: the report prints "5.".
    std::string_view tc = row.tc;
    if (!tc.empty() && tc.back() == '.') tc.remove_suffix(1);
    csv.Cell(tc).Cell(row.calc).Cell(row.given).Cell(row.pct);
    csv.EndRow();
  }
  return out;
}

}  // namespace plot
