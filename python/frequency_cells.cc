/*
 * Spreads the cells of a grid over the calling thread and its helpers, which draw cell numbers
 * from one shared counter until it passes the last cell. Each thread refills a table of its own
 * for the cell in hand, so that threads share only the read-only inputs, the counter and the
 * columns. A cell's results go to elements worked out from its number, so no two threads write the
 * same one and no lock is needed. A refused cell still fills its whole stretch of the columns.
 */
#include "python/frequency_cells.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "idf/idf.h"

namespace oska::python {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void AnalyseCell(const MaximaGrid& grid, const idf::Options& options, const FrequencyColumns& out,
                 int64_t k, idf::AnnualMaxima& table) {
  const size_t ny = grid.years.size(), nd = grid.durations.size(), nt = options.return_periods.size();
  const size_t cell = static_cast<size_t>(k);
  // With 2 years and 3 durations, year 1, duration 2 of cell 1 is read from maxima[11] and put in
  // depth[5]; 2 in/hr over 30 minutes becomes 1 inch. Every element is overwritten, so nothing of
  // the thread's last cell remains, and NaN stays NaN.
  for (size_t y = 0; y < ny; ++y) {
    for (size_t j = 0; j < nd; ++j) {
      // The analysis takes depths: the intensity over the duration.
      table.depth[y * nd + j] = grid.maxima[(cell * ny + y) * nd + j] * grid.durations[j] / 60.0;
    }
  }
  idf::Analysis a;
  const bool ok = idf::Analyse(table, options, a, out.errors[cell]);
  // Counts by the grid's durations, not the analysis's, so that a refused cell gets its NaNs too.
  for (size_t j = 0; j < nd; ++j) {
    const size_t at = cell * nd + j;
    const idf::DurationResult* r = ok ? &a.durations[j] : nullptr;
    out.location[at] = r ? r->params.location : kNaN;
    out.scale[at] = r ? r->params.scale : kNaN;
    out.shape[at] = r ? r->params.shape : kNaN;
    out.ppcc[at] = r ? r->ppcc : kNaN;
    out.critical[at] = r ? r->ppcc_critical : kNaN;
    for (size_t p = 0; p < nt; ++p) {
      const idf::QuantileResult* q = r ? &r->quantiles[p] : nullptr;
      out.quantile[at * nt + p] = q ? q->intensity : kNaN;
      out.lo[at * nt + p] = q ? q->intensity_interval.lo : kNaN;
      out.hi[at * nt + p] = q ? q->intensity_interval.hi : kNaN;
    }
  }
  for (size_t p = 0; p < nt; ++p) {
    const size_t at = cell * nt + p;
    const idf::ReturnPeriodResult* e = ok ? &a.equations[p] : nullptr;
    // The two fits succeed or fail apart: the codes are written for any analysed cell, the figures
    // only for the side that was fitted.
    const bool pf = e && e->program.outcome.fitted();
    const bool lf = e && e->all.least_squares.ok;
    out.refusal[at] = e ? static_cast<int32_t>(e->program.outcome.refusal) : -1;
    out.lsq_status[at] = e ? static_cast<int32_t>(e->all.least_squares.fit.status) : -1;
    const analysis::Figures* pg = pf ? &e->program.analysis.program.figures : nullptr;
    const analysis::Figures* lg = lf ? &e->all.least_squares.figures : nullptr;
    const lsq::Fit* f = lf ? &e->all.least_squares.fit : nullptr;
    // In the order of kEquationNames, since the loop below stores by position.
    const double program[kEquationFigures] = {
        pf ? e->program.outcome.e : kNaN, pf ? e->program.outcome.b : kNaN,
        pf ? e->program.outcome.d : kNaN, pg ? pg->max_abs_pct : kNaN, pg ? pg->rms_pct : kNaN,
        pg ? pg->worst_under_pct : kNaN};
    const double least[kEquationFigures] = {f ? f->coef.e : kNaN, f ? f->coef.b : kNaN,
                                            f ? f->coef.d : kNaN, lg ? lg->max_abs_pct : kNaN,
                                            lg ? lg->rms_pct : kNaN, lg ? lg->worst_under_pct : kNaN};
    for (int c = 0; c < kEquationFigures; ++c) {
      out.equation[c][at * 2] = program[c];
      out.equation[c][at * 2 + 1] = least[c];
    }
  }
}

}  // namespace

void AnalyseCells(const MaximaGrid& grid, const idf::Options& options, const FrequencyColumns& out,
                  int threads) {
  // Relaxed order is enough: the counter only has to give each number out once, and the joins
  // below make the results visible to the caller.
  std::atomic<int64_t> next{0};
  auto work = [&] {
    idf::AnnualMaxima table;
    table.durations = grid.durations;
    table.years = grid.years;
    table.depth.resize(grid.years.size() * grid.durations.size());
    for (int64_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < grid.cells;) {
      AnalyseCell(grid, options, out, k, table);
    }
  };
  std::vector<std::thread> pool;
  // 8 threads for 3 cells start 3 helpers; 1 thread or fewer starts none, and the calling thread
  // does all the work.
  const int64_t helpers = std::min<int64_t>(std::max(threads, 1) - 1, grid.cells);
  for (int64_t h = 0; h < helpers; ++h) {
    // A thread the system cannot start leaves its share to the others.
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  // The helpers use this function's locals by reference, so it must not return before they end.
  for (std::thread& thread : pool) thread.join();
}

}  // namespace oska::python
