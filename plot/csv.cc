/*
 * Builds the CSV text of a run's table, passing each cell through the quoting helper so that a
 * comma inside a report field cannot shift the columns.
 */
#include "plot/csv.h"

namespace plot {

std::string CsvField(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string TableCsv(const Run& run) {
  std::string out = "duration (minutes),calculated (inches/hr),given (inches/hr),% difference\n";
  for (const Row& row : run.rows) {
    // The duration as a whole number: the report prints "5.".
    std::string_view tc = row.tc;
    // One trailing point goes: "5." gives "5", while "2.5" and an empty field stay as they are.
    if (!tc.empty() && tc.back() == '.') tc.remove_suffix(1);
    out += CsvField(tc) + ',' + CsvField(row.calc) + ',' + CsvField(row.given) + ',' +
           CsvField(row.pct) + '\n';
  }
  return out;
}

}  // namespace plot
