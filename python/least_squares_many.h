// The least-squares fit of many series at once, on several threads, its
// results written into columns (one element per series): what
// oska.fit_least_squares_many hands back as arrays, and
// oska.fit_least_squares as one row.
#ifndef OSKA_PYTHON_LEAST_SQUARES_MANY_H_
#define OSKA_PYTHON_LEAST_SQUARES_MANY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "lsq/lsq.h"
#include "python/fit_many.h"

namespace oska::python {

// Element k of each column is series k. A series the fit refuses has its
// status (the lsq::Status code, 0 when fitted; kNotFinite when the analysis
// refused coefficients or figures that are not finite), NaN in every real, dof 0
// and both flags false. The band columns, when not null, hold band_minutes
// values a series, row after row: minutes 1 up, NaN past a series' own band.
struct LeastSquaresColumns {
  int8_t* status;
  double *e, *b, *d;
  double *se_e, *se_b, *se_d;
  bool* d_at_edge;
  bool* converged;
  double* sse;
  int32_t* dof;
  double *max_abs_pct, *rms_pct, *worst_under_pct;
  double *rounded_e, *rounded_b, *rounded_d, *rounded_max_abs_pct, *rounded_rms_pct;
  double *band_fit, *band_lo, *band_hi;  // null: no band wanted
  std::string* refusal;  // why the fit was refused ("" when fitted); null: not wanted
  int band_minutes = lsq::kBandMinutes;
};

// The least-squares fit of the float32 points t[0..n-1], i[0..n-1] and its
// figures, as the analysis of a run gives them to oska-fit, stored as
// element k of out. Returns that side of the analysis (why_not says why a
// fit was refused); with `notes`, the least-squares side's notes too, as
// oska-fit prints them.
analysis::LeastSquaresSide FitInto(const float* t, const float* i, int64_t n, const lsq::Options& options,
                                   const LeastSquaresColumns& out, int64_t k,
                                   std::vector<std::string>* notes = nullptr);

// The fit of every series of `table` on `threads` threads; false when
// keep_going stopped it (the columns are then partly written).
bool LeastSquaresMany(const SeriesTable& table, const lsq::Options& options,
                      const LeastSquaresColumns& out, int threads, const KeepGoing& keep_going);

}  // namespace oska::python

#endif  // OSKA_PYTHON_LEAST_SQUARES_MANY_H_
