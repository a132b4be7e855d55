/*
 * Turns a run's summary into one CSV row of twenty cells matched to the header by position alone,
 * so a column added, dropped or moved in one function must change in the other too.
 */
#include "plot/summary_csv.h"

#include "plot/csv.h"

namespace plot {
namespace {

// A figure's cell: empty where the summary shows "-".
std::string_view Figure(const std::string& s) { return s == "-" ? std::string_view() : std::string_view(s); }

}  // namespace

std::string SummaryCsvHeader() {
  std::string out;
  oska::csv::Writer csv(out, kCsvLineEnd);
  for (const char* column :
       {"run", "name", "method", "e", "b", "d", "points", "max_abs_diff_pct", "signed_max_diff_pct",
        "worst_under_pct", "rms_in_per_hr", "notes", "compare_e", "compare_b", "compare_d", "compare_max_abs_diff_pct",
        "compare_signed_max_diff_pct", "compare_worst_under_pct", "compare_rms_in_per_hr", "compare_notes"}) {
    csv.Cell(column);
  }
  csv.EndRow();
  return out;
}

std::string SummaryCsvRow(const RunSummary& summary, const std::string& name) {
  std::string out;
  oska::csv::Writer csv(out, kCsvLineEnd);
  const SummaryRow& r = summary.line;
  // The run's name is the deck's free text, or the user's label: guarded.
  csv.Cell(r.run).Text(name).Cell(Figure(r.method)).Cell(Figure(r.e)).Cell(Figure(r.b)).Cell(Figure(r.d));
  csv.Cell(Figure(r.points)).Cell(Figure(r.max_pct)).Cell(Figure(r.signed_pct)).Cell(Figure(r.under_pct));
  csv.Cell(Figure(r.rms)).Cell(r.notes);
  // A run without a comparison still writes its eight compare cells, all empty from a default row,
  // so that every row is as wide as the header. A comparison that failed has empty figures too,
  // but its notes say why.
  const SummaryRow empty;
  const SummaryRow& c = summary.has_compare ? summary.compare : empty;
  csv.Cell(Figure(c.e)).Cell(Figure(c.b)).Cell(Figure(c.d)).Cell(Figure(c.max_pct)).Cell(Figure(c.signed_pct));
  csv.Cell(Figure(c.under_pct)).Cell(Figure(c.rms)).Cell(c.notes);
  csv.EndRow();
  return out;
}

}  // namespace plot
