// The page of a report: one self-contained HTML file that a browser shows
// offline. It holds the summary as a table, the family chart when there is
// one, and for every run its notes, its chart drawn inline and a link to
// its table's CSV file beside the page. Nothing is loaded from elsewhere.
//
// Runs come one at a time; the table's rows and the runs' sections wait in
// two scratch files, so that memory does not grow with the report.
#ifndef OSKA_PLOT_PAGE_H_
#define OSKA_PLOT_PAGE_H_

#include <string>
#include <vector>

#include "plot/outputs.h"
#include "plot/report_reader.h"
#include "plot/summary.h"
#include "system/env.h"

namespace plot {

class Page {
 public:
  // `name` names the report in the title; throws OutputError when there
  // is no room for the scratch files.
  Page(oska::sys::Env& env, std::string name);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // A run: its summary, its name, its notes, and for a run with files its
  // chart (SVG) and the file name of its CSV, beside the page.
  void AddRun(const Run& run, const RunSummary& summary, const std::string& run_name,
              const std::vector<std::string>& notes, const std::string& chart, const std::string& csv_file);
  // The deck error that ended the report outside a run.
  void DeckError(const std::string& text);
  // The whole page into the extra output `path` of `outputs`; `family` is
  // the family chart, or empty.
  void WriteTo(Outputs& outputs, const std::string& path, const std::string& family);

 private:
  void Keep(int fd, const std::string& text);

  oska::sys::Env& env_;
  std::string name_, deck_error_;
  int rows_ = -1, sections_ = -1;  // the scratch files
};

// `svg` ready to stand inline in a page beside others: without its XML
// declaration, its clipping path's id made `id`.
std::string InlineSvg(const std::string& svg, const std::string& id);

}  // namespace plot

#endif  // OSKA_PLOT_PAGE_H_
