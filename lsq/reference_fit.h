// The least-squares search of d as it stood before the fit took fewer
// passes, for the tests only (never linked into a tool): the production
// fit must reach an optimum at least as good on every set of points.
#ifndef OSKA_LSQ_REFERENCE_FIT_H_
#define OSKA_LSQ_REFERENCE_FIT_H_

#include <span>

#include "lsq/lsq.h"

namespace oska::lsq::reference {

struct Result {
  Coefficients coef;
  bool converged = false;  // false when the iteration limit ended it
};

// The points must be valid for lsq::FitCurve (it is not checked here).
Result FitCurve(std::span<const double> t, std::span<const double> i, Model model,
                double d_max = kDefaultDMax);

}  // namespace oska::lsq::reference

#endif  // OSKA_LSQ_REFERENCE_FIT_H_
