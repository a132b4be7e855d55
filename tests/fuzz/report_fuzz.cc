// oska-plot on an arbitrary report: the reader, each run's chart on both
// kinds of axes, its CSV table, its summary lines and CSV row, and the
// family chart of all the runs. Checks that the
// reader either reads to the end or refuses at a line of the input, and
// that whatever it accepts comes out as figures only: the chart is a whole
// picture of printable ASCII, the table has its header and 60 rows with no
// cell a spreadsheet would take for a formula, and the summary is lines of
// printable ASCII, whatever bytes the input held.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "plot/byte_input.h"
#include "plot/chart.h"
#include "plot/csv.h"
#include "plot/family.h"
#include "plot/report_reader.h"
#include "plot/summary.h"
#include "plot/summary_csv.h"
#include "tests/fuzz/check.h"

namespace {

// Printable ASCII and line feeds only: nothing a terminal, a browser or a
// spreadsheet would take for more than text.
bool Plain(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '\n' || (c >= ' ' && c <= '~'); });
}

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

void CheckChart(const std::string& svg) {
  Check(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0) == 0, "a chart begins as SVG");
  Check(EndsWith(svg, "</svg>\n"), "a chart ends its picture");
  Check(Plain(svg), "a chart holds printable ASCII only");
  Check(std::count(svg.begin(), svg.end(), '<') == std::count(svg.begin(), svg.end(), '>'),
        "every tag of a chart is closed");
}

void CheckTable(const std::string& csv) {
  Check(Plain(csv), "a table holds printable ASCII only");
  Check(std::count(csv.begin(), csv.end(), '\n') == 1 + plot::kRows, "a table has its header and 60 rows");
  bool field_start = true;
  for (char c : csv) {
    if (field_start) Check(c != '=' && c != '@', "no cell of a table begins a formula");
    field_start = c == ',' || c == '\n';
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view report(reinterpret_cast<const char*>(data), size);
  plot::ByteInput in(report);
  plot::ReportReader reader(in);
  auto run = std::make_unique<plot::Run>();
  int runs = 0;
  plot::Family family({});
  try {
    while (reader.Next(*run)) {
      ++runs;
      Check(run->number == runs, "runs are numbered in order");
      std::string lines = plot::SummaryLines(*run);
      Check(Plain(lines) && EndsWith(lines, "\n"), "the summary is lines of printable ASCII");
      const std::string row = plot::SummaryCsvRow(plot::Summarize(*run), plot::RunName(*run, {}));
      Check(EndsWith(row, "\n"), "a summary CSV row ends its line");
      const size_t name = row.find(',') + 1;
      Check(std::string_view("=+-@\t\r").find(row[name]) == std::string_view::npos,
            "no run's name in the summary CSV begins a formula");
      family.Add(*run, plot::AnalyseRun(*run));
      if (run->refused) continue;
      CheckChart(plot::RunChart(*run, plot::ChartOptions{.log = false}));
      CheckChart(plot::RunChart(*run, plot::ChartOptions{.log = true}));
      CheckTable(plot::TableCsv(*run));
    }
    Check(Plain(plot::DeckErrorLine(reader.deck_error())), "the deck-error line is printable ASCII");
    CheckChart(family.Chart(reader.deck_title().empty() ? "report" : reader.deck_title(), plot::ChartOptions{.log = true}));
  } catch (const plot::BadReport& e) {
    Check(e.line >= 1 && e.line <= 1 + std::count(report.begin(), report.end(), '\n'),
          "a refusal names a line of the report");
    Check(Plain(e.what()), "a refusal's message is printable ASCII");
  }
  return 0;
}
