// One analysis of a run: its measured points and the program's e, b and d
// (or none, when the program refused the points) in; the least-squares fit
// of the same points, its coefficients rounded as the report prints them,
// every figure of both fits and every note out. oska-plot, oska-fit and
// the Python module read a run's figures and notes from here and compute
// none of their own. May use oska_lsq (the fit) and oska_format (the
// program's search of d, the report's table).
//
// The equation is lsq::Intensity, I = b / (t + d)**e in double precision:
// the companions' one spelling of it (the program's own table keeps its
// single-precision arithmetic).
//
// A difference is (I(t) - measured) x 100 / |measured|: equation minus
// measured in % of measured, negative where the equation is below the
// point, the unsafe side for design. The figures over the points are summed
// in one order, by duration and then intensity in IEEE total order, so that
// no figure depends on the order of the points; a difference that is not a
// number makes every figure over the points not a number (it is never
// passed over, and a largest difference is never 0 because of it).
//
// A least-squares fit whose e, b or d, whose coefficients as printed or
// whose figures are not finite numbers is refused (status kNotFinite,
// why_not naming what), and no figure or band of it is given. A fit that is
// made is judged (LeastSquaresSide's flags, each with its note): a poor fit,
// coefficients not determined (then no band), a band conditional on d, and
// scatter that grows with intensity.
#ifndef OSKA_ANALYSIS_ANALYSIS_H_
#define OSKA_ANALYSIS_ANALYSIS_H_

#include <span>
#include <string>
#include <vector>

#include "format/report_format.h"
#include "format/search_grid.h"
#include "lsq/lsq.h"

namespace oska::analysis {

namespace lsq = ::oska::lsq;

// The ends of the program's search of d, as decimal values (0.0 and 99.9).
inline constexpr double kProgramDFirst = 0.0;
inline constexpr double kProgramDLast = (kTrials - 1) / static_cast<double>(kStepsPerMinute);
// The report's table: one row a minute, 1 to kRows.
inline constexpr int kTableFirstMinute = 1;
inline constexpr int kTableLastMinute = kRows;
static_assert(lsq::kBandFirstMinute == kTableFirstMinute && lsq::kBandLastMinute == kTableLastMinute);

// A note says so when the program's largest difference is more than this
// many times that of the least-squares fit as printed; kWorseFactorWord is
// the factor as the notes say it.
inline constexpr double kWorseFactor = 2.0;
inline constexpr const char* kWorseFactorWord = "twice";
static_assert(kWorseFactor == 2.0, "kWorseFactorWord says the factor in words");

// The least-squares curve fits its points poorly when its largest
// difference is above kPoorMaxPct or its RMS difference above kPoorRmsPct.
inline constexpr double kPoorMaxPct = 10.0;
inline constexpr double kPoorRmsPct = 5.0;
// The scatter grows with intensity when the residuals are more likely, by
// more than this factor, as scatter proportional to intensity than as
// scatter of constant size (the same number of parameters each, so the
// likelihoods compare directly); judged on kScatterMinPoints points or more.
inline constexpr double kScatterLikelihoodRatio = 20.0;
inline constexpr int kScatterMinPoints = 6;

struct Figures {
  std::vector<double> diff_pct;  // one a point, in the points' order
  double max_abs_pct = 0;        // the largest |difference|
  double signed_max_pct = 0;     // that difference with its sign (the first,
                                 // in the one order, of equal sizes)
  double worst_under_pct = 0;    // the most negative difference (the least
                                 // one: above 0 when the equation is above
                                 // every point)
  double rms_pct = 0;            // root mean square of the differences, %
  double rms_in_per_hr = 0;      // root mean square of I(t) - measured, in/hr
};

// The figures of coefficients c on the points t, i; every one NaN when
// there are no points.
Figures Measure(const lsq::Coefficients& c, std::span<const float> t, std::span<const float> i);

// c rounded as the report prints it (e to 3 decimals, b and d to 1):
// halves away from zero.
lsq::Coefficients RoundAsReport(const lsq::Coefficients& c);

// Whether a d of the program's, as the report prints it, is at an end of
// the program's search; the search as a text ("0.0 to 99.9").
bool ProgramDAtEnd(double d);
std::string ProgramSearchText();

// What the analysis is given.
struct Input {
  std::span<const float> t, i;  // minutes and in/hr, one point per index
  bool program_fitted = false;  // the program's e, b and d below are known
  lsq::Coefficients program;
  bool least_squares = true;    // fit the points by least squares too
  lsq::Options options;
};

// The order of the points' durations.
enum class Order {
  kIncreasing,  // each above the one before
  kRepeated,    // none below the one before, some equal to it
  kOutOfOrder,  // some below the one before
};

// Where a note belongs.
enum class Side { kProgram, kLeastSquares, kPoints };

struct Note {
  Side side;
  std::string text;  // as oska-fit and the module give it
};

struct ProgramSide {
  bool known = false;  // e, b, d given
  lsq::Coefficients coef{};
  Figures figures{};     // of coef (when known)
  bool d_at_end = false;  // d at an end of the program's search
};

struct LeastSquaresSide {
  bool wanted = false;  // asked for
  bool ok = false;      // fitted; else why_not says why
  std::string why_not{};
  // What may not be trusted in a fit (each with its note):
  bool poor = false;  // fits its points poorly (kPoorMaxPct, kPoorRmsPct)
  // The coefficients are not determined by the points: the iterations
  // stopped at their limit, or the standard error of e exceeds e. The band
  // is then withheld: every lo and hi of fit.band is NaN.
  bool undetermined = false;
  // d at an end of its search with a band: the band holds d there, so it is
  // conditional on d.
  bool band_conditional = false;
  bool scatter_grows = false;  // the scatter grows with intensity
  lsq::Fit fit{};
  Figures figures{};          // of fit.coef
  lsq::Coefficients rounded{};  // fit.coef as the report would print it
  Figures rounded_figures{};  // of rounded
};

struct Analysis {
  ProgramSide program{};
  LeastSquaresSide least_squares{};
  Order order = Order::kIncreasing;
  double first_duration = 0;  // the shortest measured duration (NaN: none)
  // Each measured duration outside the report's table, once, in the order
  // of the points.
  std::vector<float> outside_table{};
  // The program's largest difference more than kWorseFactor times that of
  // least squares as printed.
  bool program_worse = false;
  // Every note, each side's in the order it is told.
  std::vector<Note> notes{};
};

Analysis Analyse(const Input& in);

}  // namespace oska::analysis

#endif  // OSKA_ANALYSIS_ANALYSIS_H_
