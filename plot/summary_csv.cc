#include "plot/summary_csv.h"

#include <string_view>

#include "plot/csv.h"

namespace plot {
namespace {

std::string Field(const std::string& s) { return s == "-" ? "" : CsvField(s); }

// A run's name is the deck's free text: one that a spreadsheet would take
// for a formula (=, +, -, @, a tab or CR first) is kept as text by a
// leading apostrophe.
std::string NameField(const std::string& name) {
  if (!name.empty() && std::string_view("=+-@\t\r").find(name[0]) != std::string_view::npos) {
    return CsvField("'" + name);
  }
  return CsvField(name);
}

}  // namespace

std::string SummaryCsvHeader() {
  return "run,name,method,e,b,d,points,max_abs_diff_pct,signed_max_diff_pct,worst_under_pct,rms_in_per_hr,notes,"
         "compare_e,compare_b,compare_d,compare_max_abs_diff_pct,compare_signed_max_diff_pct,"
         "compare_worst_under_pct,compare_rms_in_per_hr,compare_notes\n";
}

std::string SummaryCsvRow(const RunSummary& summary, const std::string& name) {
  const SummaryRow& r = summary.line;
  std::string out = r.run + ',' + NameField(name) + ',' + Field(r.method) + ',' + Field(r.e) + ',' + Field(r.b) + ',' +
                    Field(r.d) + ',' + Field(r.points) + ',' + Field(r.max_pct) + ',' + Field(r.signed_pct) + ',' +
                    Field(r.under_pct) + ',' + Field(r.rms) + ',' + CsvField(r.notes);
  const SummaryRow empty;
  const SummaryRow& c = summary.has_compare ? summary.compare : empty;
  out += ',' + Field(c.e) + ',' + Field(c.b) + ',' + Field(c.d) + ',' + Field(c.max_pct) + ',' + Field(c.signed_pct) +
         ',' + Field(c.under_pct) + ',' + Field(c.rms) + ',' + CsvField(c.notes);
  return out + '\n';
}

}  // namespace plot
