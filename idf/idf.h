// The intensity-duration-frequency analysis of a station: from its annual
// maxima (idf/annual_maxima.h) to the quantile of every duration and
// return period with a bootstrap interval, the equation of each return
// period both ways, and one equation for them all. The layer of oska-idf
// and of the Python module's oska.frequency and oska.idf.
//
// Uses the standard library, and for the equation of each return period
// the program's RAIN fit (fit/rain_fit.h, bit for bit as the program fits
// the same point cards), the least-squares fit (lsq/lsq.h) and the analysis
// of a run (analysis/analysis.h) for both fits' figures and notes. Pure: no
// input or output, no global state; Analyse may run on many threads at
// once.
//
// Depths are inches and intensities inches per hour (the program's units:
// a caller with millimetres converts on the way in and out). For each
// duration with at least kMinYears maxima:
//   - the sample L-moments, the distribution fitted by the method asked,
//     its probability-plot correlation coefficient and the critical value
//     at gof_level (frequency.h): "rejected" when below it;
//   - the quantile of each return period, its depth and intensity, with
//     the interval at `level` of a bootstrap over the years: `bootstrap`
//     resamples of the years with replacement (a year's maxima of every
//     duration drawn together, so that their dependence is kept), every
//     resample refitted by the same distribution and method. The interval
//     is the studentized one (bootstrap-t): each resample's difference from
//     the estimate over its own jackknife standard error (JackknifeSe), the
//     percentiles of those ratios scaled by the sample's standard error.
//     The plain percentile interval is too narrow for records this short:
//     over 30-year Gumbel records it holds the true 10-year quantile only
//     about 83 % of the time for a 90 % interval, missing mostly above.
//     A resample whose fit fails is left out and counted.
// For each return period:
//   - the program's fit of the quantiles at the durations a deck accepts
//     (whole minutes from 0 to 60, the first kMaxPoints of them), as
//     single-precision in/hr like point cards; or its refusal;
//   - the least-squares fit (lsq::FitCurve) of the intensities of every
//     duration, through the analysis of a run (analysis/analysis.h); and the same fit of every bootstrap resample, whose
//     percentiles (linear between order statistics) give intervals of e, b
//     and d and of the equation's intensity at each duration: the record's
//     sampling error carried into the equation.
// And FitGeneral (general.h) over the whole table of quantiles.
#ifndef OSKA_IDF_IDF_H_
#define OSKA_IDF_IDF_H_

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "fit/rain_fit.h"
#include "idf/annual_maxima.h"
#include "idf/frequency.h"
#include "idf/general.h"
#include "lsq/lsq.h"

namespace oska::idf {

inline constexpr int kMinYears = 10;
inline constexpr int kMaxBootstrap = 50000;
// A return period beyond this many times the years of record is noted.
inline constexpr double kSupportedFactor = 4.0;
inline constexpr double kDefaultReturnPeriods[] = {2, 5, 10, 25, 50, 100};
inline constexpr int kDefaultDurations[] = {5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};

struct Options {
  Distribution distribution = Distribution::kGumbel;
  Method method = Method::kLMoments;
  std::vector<double> return_periods{std::begin(kDefaultReturnPeriods), std::end(kDefaultReturnPeriods)};
  int bootstrap = 1000;  // 0: no intervals
  uint64_t seed = 1;
  double level = 0.90;      // of the intervals
  double gof_level = 0.10;  // of the goodness-of-fit test
  lsq::Options lsq;
  // The intensity a deck's point card holds for an intensity, when the
  // program's points are to be what a deck gives the program (the closest
  // value its 8 columns hold); none: the single-precision value itself.
  float (*as_card)(float) = nullptr;
  // The threads the bootstrap's resamples are shared among (1: this one);
  // the figures do not depend on them.
  int threads = 1;
};

struct Interval {
  double lo = 0, hi = 0;  // NaN when there is none
};

struct QuantileResult {
  double depth = 0, intensity = 0;
  Interval depth_interval, intensity_interval;
};

struct DurationResult {
  int duration = 0;
  std::vector<double> sample;  // the maxima, ascending
  LMoments lmoments;
  Params params;
  double ppcc = 0, ppcc_critical = 0;
  bool rejected = false;
  int failed_resamples = 0;
  std::vector<QuantileResult> quantiles;  // one per return period
};

struct ProgramEquation {
  std::vector<float> t, i;  // the points the deck holds
  RainOutcome outcome;
  // The analysis of those points (analysis/analysis.h): the program's
  // figures, and the least-squares fit of the same points beside it, as
  // oska-fit gives them for that table.
  analysis::Analysis analysis;
};

struct ReturnPeriodResult {
  double return_period = 0;
  // Every duration's intensity, in single precision as a table's cells
  // are read.
  std::vector<float> t, i;
  ProgramEquation program;
  // The least-squares fit of every duration, its figures and notes.
  analysis::Analysis all;
  const lsq::Fit& lsq() const { return all.least_squares.fit; }
  Interval e, b, d;
  std::vector<Interval> intensity;  // of the equation, at each duration
  int resamples_fitted = 0;
};

struct Analysis {
  Distribution distribution = Distribution::kGumbel;
  Method method = Method::kLMoments;
  int years = 0;  // rows of the table
  int resamples = 0;
  std::vector<DurationResult> durations;
  std::vector<ReturnPeriodResult> equations;
  GeneralFit general;
  std::vector<double> general_max_abs_pct;  // per return period
  std::vector<double> general_signed_max_pct;
  std::vector<std::string> notes;
};

// False with `error` set (a phrase naming the duration) when a duration has
// fewer than kMinYears maxima or a fit of its own sample fails, or the
// options cannot serve (a return period not above 1, a level outside
// (0, 1), more than kMaxBootstrap resamples).
bool Analyse(const AnnualMaxima& table, const Options& options, Analysis& out, std::string& error);

// A return period as its labels print it: a whole number in plain digits
// (1000000, never 1e+06), another in the fewest digits that read back as
// it (2.33, 1.0000001), so that no two periods share a label.
std::string PeriodText(double T);

const char* DistributionName(Distribution d);  // "Gumbel", "GEV"
const char* MethodName(Method m);              // "L-moments", "maximum likelihood"

}  // namespace oska::idf

#endif  // OSKA_IDF_IDF_H_
