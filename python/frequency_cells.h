// The frequency analysis of every cell of a grid of annual maxima, on
// several threads: each cell analysed as oska-idf analyses a station
// (idf/idf.h), its results written into columns the caller owns. Shared by
// the Python module's oska.frequency_xarray and the R package's frequency.
#ifndef OSKA_PYTHON_FREQUENCY_CELLS_H_
#define OSKA_PYTHON_FREQUENCY_CELLS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "idf/idf.h"

namespace oska::python {

// maxima[(cell * years + year) * durations + duration]: intensities in
// inches per hour, NaN for a year without that duration's maximum.
struct MaximaGrid {
  const double* maxima;
  int64_t cells;
  std::vector<int> durations;  // minutes, ascending
  std::vector<int> years;
};

// The figures of an equation, in the order of FrequencyColumns::equation.
inline constexpr int kEquationFigures = 6;
inline constexpr const char* kEquationNames[kEquationFigures] = {
    "e", "b", "d", "max_abs_pct", "rms_pct", "worst_under_pct"};

// Where the results go (cell-major; NaN where there is none):
//   quantile, lo, hi            [cell][duration][return period], in/hr
//   location, scale, shape, ppcc, critical   [cell][duration] (location
//                               and scale of the depths, inches)
//   equation[f]                 [cell][return period][fit]: fit 0 the
//                               program's, 1 least squares
//   refusal, lsq_status         [cell][return period]: the program's
//                               Refusal and the lsq::Status as numbers,
//                               -1 where the cell was not analysed
//   errors                      [cell]: why the analysis refused the cell,
//                               empty when it did not
struct FrequencyColumns {
  double *quantile, *lo, *hi;
  double *location, *scale, *shape, *ppcc, *critical;
  double* equation[kEquationFigures];
  int32_t *refusal, *lsq_status;
  std::string* errors;
};

// Analyses every cell on `threads` threads (1 or more; the calling thread
// is one of them).
void AnalyseCells(const MaximaGrid& grid, const idf::Options& options, const FrequencyColumns& out,
                  int threads);

}  // namespace oska::python

#endif  // OSKA_PYTHON_FREQUENCY_CELLS_H_
