#include "python/least_squares_many.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace oska::python {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Series a thread takes at a time (a fit takes microseconds).
constexpr int64_t kBlock = 64;

void Store(const lsq::Fit& fit, const LeastSquaresColumns& out, int64_t k) {
  const bool ok = fit.status == lsq::Status::kOk;
  auto real = [&](double* column, double value) { column[k] = ok ? value : kNaN; };
  out.status[k] = static_cast<int8_t>(fit.status);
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
  real(out.max_abs_pct, fit.figures.max_abs_pct);
  real(out.rms_pct, fit.figures.rms_pct);
  real(out.worst_under_pct, WorstUnderPct(fit.figures));
  real(out.rounded_e, fit.rounded.e);
  real(out.rounded_b, fit.rounded.b);
  real(out.rounded_d, fit.rounded.d);
  real(out.rounded_max_abs_pct, fit.rounded_figures.max_abs_pct);
  real(out.rounded_rms_pct, fit.rounded_figures.rms_pct);
  if (out.band_fit != nullptr) {
    const int64_t at = k * lsq::kBandMinutes;
    for (int m = 0; m < lsq::kBandMinutes; ++m) {
      const lsq::BandPoint& p = fit.band[static_cast<size_t>(m)];
      out.band_fit[at + m] = ok ? p.fit : kNaN;
      out.band_lo[at + m] = ok ? p.lo : kNaN;
      out.band_hi[at + m] = ok ? p.hi : kNaN;
    }
  }
}

}  // namespace

double WorstUnderPct(const lsq::Figures& figures) {
  if (figures.diff_pct.empty()) return kNaN;
  double worst = figures.diff_pct.front();
  for (const double pct : figures.diff_pct) {
    if (std::isnan(pct)) return kNaN;
    if (pct < worst) worst = pct;
  }
  return worst;
}

lsq::Fit FitInto(const float* t, const float* i, int64_t n, const lsq::Options& options,
                 const LeastSquaresColumns& out, int64_t k) {
  // Each thread widens into columns of its own, kept from series to series.
  thread_local std::vector<double> td, id;
  td.assign(t, t + n);
  id.assign(i, i + n);
  lsq::Fit fit = lsq::FitCurve(td, id, options);
  Store(fit, out, k);
  return fit;
}

bool LeastSquaresMany(const SeriesTable& table, const lsq::Options& options,
                      const LeastSquaresColumns& out, int threads, const KeepGoing& keep_going) {
  return ForEachBlock(
      table.count, threads, kBlock,
      [&](int64_t first, int64_t last) {
        for (int64_t k = first; k < last; ++k) {
          const int64_t at = table.offsets[k];
          FitInto(table.t + at, table.i + at, table.offsets[k + 1] - at, options, out, k);
        }
      },
      keep_going);
}

}  // namespace oska::python
