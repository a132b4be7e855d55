/*
 * Turns one report run into the analysis input: copies its points, passes its coefficients, and
 * sets two flags from its method and outcome.
 */
#include "plot/run_analysis.h"

#include <vector>

namespace plot {

Analysis AnalyseRun(const Run& run) {
  std::vector<float> t, i;
  for (int k = 0; k < run.npoints; ++k) {
    t.push_back(run.points[k].t);
    i.push_back(run.points[k].i);
  }
  oska::analysis::Input in;
  in.t = t;
  in.i = i;
  // The coefficients are passed on even when unread, as after a field of asterisks; this flag
  // alone marks them usable.
  in.program_fitted = run.coefficients_known && !run.refused;
  in.program = {run.ev, run.bv, run.dv};
  in.least_squares = run.method == Method::kRain && !run.refused && run.npoints > 0;
  return oska::analysis::Analyse(in);
}

}  // namespace plot
