// The page of a report: one self-contained HTML file that a browser shows
// offline. It holds the summary as a table, the family chart when there
// is one, the design table (the calculated intensities of every drawn run
// as the reports print them: durations down, runs across), and
// for each drawn run its notes, its chart inline, every one on one scale of
// intensity, and a link to its table's CSV file beside the page when that
// is written. Nothing is loaded from elsewhere.
//
// The page draws the first kPageMostRuns runs; the summary's table holds
// every run, and a line says which runs are not drawn. Runs come one at a
// time: the summary's rows wait in a scratch file, and only the drawn runs
// are kept, so that memory does not grow with the report.
#ifndef OSKA_PLOT_PAGE_H_
#define OSKA_PLOT_PAGE_H_

#include <memory>
#include <string>
#include <vector>

#include "plot/chart.h"
#include "plot/outputs.h"
#include "plot/report_reader.h"
#include "plot/run_analysis.h"
#include "plot/summary.h"
#include "system/env.h"

namespace plot {

inline constexpr int kPageMostRuns = 20;

class Page {
 public:
  // `name` names the report in the title; throws OutputError when there
  // is no room for the scratch file.
  Page(oska::sys::Env& env, std::string name);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // A run: its analysis, its summary, its name, and the file name of its
  // CSV beside the page (empty when the run's files are not written).
  void AddRun(const Run& run, const Analysis& analysis, const RunSummary& summary, const std::string& run_name,
              const std::string& csv_file);
  // The deck error that ended the report outside a run.
  void DeckError(const std::string& text);
  // The whole page into the extra output `path` of `outputs`, the runs'
  // charts drawn with `options` on one scale; `family` is the family
  // chart, or empty.
  void WriteTo(Outputs& outputs, const std::string& path, const std::string& family, const ChartOptions& options);

 private:
  struct Drawn {
    Run run;
    Analysis analysis;
    std::string name, csv_file;
  };

  oska::sys::Env& env_;
  std::string name_, deck_error_;
  int rows_ = -1;  // the scratch file of the summary's rows
  std::vector<std::unique_ptr<Drawn>> drawn_;
  int runs_ = 0;
};

// `svg` ready to stand inline in a page beside others: without its XML
// declaration, its clipping path's id made `id`.
std::string InlineSvg(const std::string& svg, const std::string& id);

}  // namespace plot

#endif  // OSKA_PLOT_PAGE_H_
