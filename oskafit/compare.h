// Both fits of one series side by side: the program's RAIN fit, bit for bit
// as the program makes it from the same point cards, and the least-squares
// fit, with their figures and the notes a user should read.
#ifndef OSKA_OSKAFIT_COMPARE_H_
#define OSKA_OSKAFIT_COMPARE_H_

#include <string>
#include <vector>

#include "fit/rain_fit.h"
#include "lsq/lsq.h"
#include "oskafit/series.h"

namespace oskafit {

namespace lsq = ::oska::lsq;

struct ProgramFit {
  oska::RainOutcome outcome;
  std::string reason;   // why it was refused, in one phrase; empty when fitted
  lsq::Figures figures;  // of e, b and d when fitted
  std::vector<std::string> notes;
};

struct LeastSquaresFit {
  lsq::Fit fit;
  std::vector<std::string> notes;
};

struct SeriesFits {
  ProgramFit program;
  LeastSquaresFit lsq;
  std::vector<std::string> notes;  // of the series itself
};

SeriesFits FitSeries(const Series& s, const lsq::Options& options);

// A note says so when the program's largest difference is more than this
// many times that of the least-squares fit as printed.
inline constexpr double kWorseFactor = 2.0;

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_COMPARE_H_
