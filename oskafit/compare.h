// Both fits of one series side by side: the program's RAIN fit, bit for bit
// as the program makes it from the same point cards, and the analysis of
// the series (analysis/analysis.h: the least-squares fit, the figures of
// both fits, the notes), as oska-fit shows them.
#ifndef OSKA_OSKAFIT_COMPARE_H_
#define OSKA_OSKAFIT_COMPARE_H_

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "fit/rain_fit.h"
#include "lsq/lsq.h"
#include "oskafit/series.h"

namespace oskafit {

namespace lsq = ::oska::lsq;
namespace analysis = ::oska::analysis;

struct ProgramFit {
  oska::RainOutcome outcome{};
  std::string reason{};  // why it was refused, in one phrase; empty when fitted
  analysis::Figures figures{};  // of e, b and d; NaN when refused
  bool d_at_end = false;      // d at an end of the program's search
  std::vector<std::string> notes{};
};

struct LeastSquaresFit {
  lsq::Fit fit{};
  std::string why_not{};            // why it is not fitted; empty when fitted
  bool undetermined = false;        // coefficients not determined by the points
  analysis::Figures figures{};      // of fit.coef
  lsq::Coefficients rounded{};      // fit.coef as the report prints it
  analysis::Figures rounded_figures{};
  std::vector<std::string> notes{};
};

struct SeriesFits {
  ProgramFit program{};
  LeastSquaresFit lsq{};
  std::vector<std::string> notes{};  // of the series itself
};

SeriesFits FitSeries(const Series& s, const lsq::Options& options);

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_COMPARE_H_
