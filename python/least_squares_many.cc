/*
 * Fits series by least squares and lays the results out in the caller's columns. LeastSquaresMany
 * hands out blocks of series, FitInto runs the analysis of one series, and Store writes its
 * least-squares side as element k. A series touches only its own elements, so blocks can run side
 * by side in any order.
 */
#include "python/least_squares_many.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace oska::python {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Series a thread takes at a time (a fit takes microseconds).
constexpr int64_t kBlock = 64;

void Store(const analysis::LeastSquaresSide& l, const LeastSquaresColumns& out, int64_t k) {
  const lsq::Fit& fit = l.fit;
  const bool ok = l.ok;
  // Every real column goes through here, so a refused series leaves NaN in all of them and not
  // what the fit held when it stopped.
  auto real = [&](double* column, double value) { column[k] = ok ? value : kNaN; };
  out.status[k] = static_cast<int8_t>(ok ? lsq::Status::kOk : fit.status);
  real(out.e, fit.coef.e);
  real(out.b, fit.coef.b);
  real(out.d, fit.coef.d);
  real(out.se_e, fit.se.e);
  real(out.se_b, fit.se.b);
  real(out.se_d, fit.se.d);
  out.d_at_edge[k] = ok && fit.d_at_edge;
  out.converged[k] = ok && fit.converged;
  real(out.sse, fit.sse);
  out.dof[k] = ok ? fit.dof : 0;
  real(out.max_abs_pct, l.figures.max_abs_pct);
  real(out.rms_pct, l.figures.rms_pct);
  real(out.worst_under_pct, l.figures.worst_under_pct);
  real(out.rounded_e, l.rounded.e);
  real(out.rounded_b, l.rounded.b);
  real(out.rounded_d, l.rounded.d);
  real(out.rounded_max_abs_pct, l.rounded_figures.max_abs_pct);
  real(out.rounded_rms_pct, l.rounded_figures.rms_pct);
  if (out.refusal != nullptr) out.refusal[k] = ok ? std::string() : l.why_not;
  if (out.band_fit != nullptr) {
    // With 100 band minutes, series 2 starts at element 200; if its own band has 60 points,
    // elements 260 to 299 are NaN.
    const int64_t at = k * out.band_minutes;
    for (int m = 0; m < out.band_minutes; ++m) {
      const bool here = ok && static_cast<size_t>(m) < fit.band.size();
      const lsq::BandPoint* p = here ? &fit.band[static_cast<size_t>(m)] : nullptr;
      out.band_fit[at + m] = here ? p->fit : kNaN;
      out.band_lo[at + m] = here ? p->lo : kNaN;
      out.band_hi[at + m] = here ? p->hi : kNaN;
    }
  }
}

}  // namespace

analysis::LeastSquaresSide FitInto(const float* t, const float* i, int64_t n, const lsq::Options& options,
                                   const LeastSquaresColumns& out, int64_t k, std::vector<std::string>* notes) {
  analysis::Input in;
  in.t = {t, static_cast<size_t>(n)};
  in.i = {i, static_cast<size_t>(n)};
  in.options = options;
  analysis::Analysis a = analysis::Analyse(in);
  Store(a.least_squares, out, k);
  if (notes != nullptr) {
    for (const analysis::Note& note : a.notes) {
      // Notes are appended, not replaced, and those of other sides are dropped.
      if (note.side == analysis::Side::kLeastSquares) notes->push_back(note.text);
    }
  }
  // Moved only now, after Store and the notes have read the analysis; a member is not moved from
  // by a plain return.
  return std::move(a.least_squares);
}

bool LeastSquaresMany(const SeriesTable& table, const lsq::Options& options,
                      const LeastSquaresColumns& out, int threads, const KeepGoing& keep_going) {
  return ForEachBlock(
      table.count, threads, kBlock,
      [&](int64_t first, int64_t last) {
        for (int64_t k = first; k < last; ++k) {
          // Offsets 0, 5, 12 make series 1 the 7 points from 5 to 11, so the table needs count + 1
          // offsets.
          const int64_t at = table.offsets[k];
          FitInto(table.t + at, table.i + at, table.offsets[k + 1] - at, options, out, k);
        }
      },
      keep_going);
}

}  // namespace oska::python
