/*
 * Turns a refusal code into a phrase that names the point or points at fault. Explain picks the
 * phrase by the code and searches the points for the first that breaks that rule. Most rules can
 * be read off the values, but a refusal for want of a fit needs the trials run again, which
 * CapPair does with the fit's own routines. Intensities come in as in/hr and are converted to the
 * table's units only when shown.
 */
#include "oskafit/explain.h"

#include <cmath>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "fit/log_table.h"
#include "fit/trial.h"
#include "format/deck_format.h"
#include "format/search_grid.h"
#include "oskafit/numbers.h"

namespace oskafit {
namespace {

std::string Minutes(float t) { return Shortest(t); }

// Gathers the standard durations that no point equals, then joins them so that the last carries
// the noun: 10, 15 and 60 missing give "no 10-, 15- or 60-minute point".
std::string MissingDurations(std::span<const float> t) {
  std::vector<std::string> missing;
  for (float standard : oska::kStandardDurations) {
    bool found = false;
    for (float x : t) found = found || x == standard;
    if (!found) missing.push_back(Minutes(standard));
  }
  std::string out = "no ";
  for (size_t k = 0; k < missing.size(); ++k) {
    if (k > 0) out += k + 1 == missing.size() ? " or " : ", ";
    out += missing[k] + (k + 1 == missing.size() ? "-minute point" : "-");
  }
  return out;
}

// The pair of consecutive points whose b lies at least the start score away
// from the line's b in every trial that is scored: each trial run by the
// fit's own Trial, with its pair loop recorded.
// An intensity in in/hr as the table gives it, in its units.
std::string Intensity(float i, Units units) {
  // The product is cut back to float before it is shown, so that the digits are those of a
  // single-precision value.
  return units == Units::kInches ? Shortest(i) : Shortest(static_cast<float>(i * kMillimetresPerInch));
}

std::string CapPair(std::span<const float> t, std::span<const float> i, Units units) {
  const int32_t n = static_cast<int32_t>(t.size());
  // The fit's arrays count from 1: t[0] goes to T[1], and element 0 is unused. They hold
  // kMaxPoints points, so `t` must not be longer.
  float T[oska::kMaxPoints + 1] = {}, I[oska::kMaxPoints + 1] = {};
  for (int32_t j = 1; j <= n; ++j) T[j] = t[j - 1], I[j] = i[j - 1];
  oska::LogTable& table = oska::FitLogTable();
  oska::Columns xcol;
  table.FillColumns(n, T, xcol, nullptr);
  oska::FitWork w{};
  oska::FormY(w, n, I);
  const long double cap = oska::kStartScore;
  // over[j] stands for the pair of points j and j + 1. It starts true and a trial can only clear
  // it, so what is left true passed the cap in every scored trial.
  std::vector<bool> over(static_cast<size_t>(n) + 1, true);
  bool scored = false;
  for (int32_t k = 0; k < oska::kTrials; ++k) {
    w.DTRY = table.Dtry(k);
    oska::PairLog log{};
    // A trial without a score says nothing about the pairs and must not clear them.
    if (oska::Trial(w, n, T, xcol, k, &log) != oska::kScored) continue;
    scored = true;
    for (int32_t j = 1; j < n; ++j) {
      const bool skipped = (log.skipped >> j) & 1u;
      // A[j] is the logarithm of the pair's b, so exp brings it to the scale of the line's b, BLS,
      // before the two are compared.
      const long double dev = std::fabs(std::exp(static_cast<long double>(log.A[j])) -
                                        static_cast<long double>(w.BLS));
      over[j] = over[j] && !skipped && dev >= cap;
    }
  }
  const std::string capped = Shortest(oska::kStartScore);
  // Returned before `over` is read: with no trial scored, its entries are all still true and would
  // blame every pair.
  if (!scored) return "no d from " + oska::analysis::ProgramSearchText() + " gives the points a line";
  int32_t first = 0, others = 0;
  for (int32_t j = 1; j < n; ++j) {
    if (!over[j]) continue;
    if (first == 0) {
      first = j;
    } else {
      ++others;
    }
  }
  // No one pair is past the cap throughout: the pair at fault changes with d, so none can be
  // named.
  if (first == 0) {
    return "at every d from " + oska::analysis::ProgramSearchText() + " some pair of consecutive points gives a b " + capped +
           " or more from the line's";
  }
  std::string out = "the points at " + Minutes(T[first]) + " and " + Minutes(T[first + 1]) +
                    " minutes (" + Intensity(I[first], units) + " and " + Intensity(I[first + 1], units) +
                    (units == Units::kInches ? " in/hr" : " mm/hr") + ") give a b " + capped +
                    " or more from the line's at every d";
  if (others > 0) out += " (and " + std::to_string(others) + " more such pairs)";
  return out;
}

}  // namespace

std::string TooManyPointsPhrase(size_t n) {
  return std::to_string(n) + " points, more than the " + std::to_string(oska::kMaxPoints) + " of a run";
}

std::string BadDurationPhrase(float t) {
  if (oska::GoodDuration(t)) return "";
  const std::string d = "duration " + Minutes(t);
  // The range is told before the fraction, so 120.5 would be called above 60. A value that gets
  // past both tests is left to the last phrase.
  if (t > oska::kLongestDuration) return d + " is above " + std::to_string(oska::kLongestDuration);
  if (t < 0) return d + " is below 0";
  return d + " is not a whole number of minutes";
}

// The code is taken as given, not checked against the points; the general sentences after the
// loops serve when no point is found to break the rule. `i` must be at least as long as `t`, whose
// size bounds the loop over both.
std::string Explain(oska::Refusal refusal, std::span<const float> t, std::span<const float> i,
                    Units units) {
  using oska::Refusal;
  switch (refusal) {
    case Refusal::kNone:
      return "";
    case Refusal::kTooManyPoints:
      return TooManyPointsPhrase(t.size());
    case Refusal::kBadDuration:
      for (size_t k = 0; k < t.size() && k < static_cast<size_t>(oska::kMaxPoints); ++k) {
        const std::string why = BadDurationPhrase(t[k]);
        if (!why.empty()) return why;
      }
      return "a duration is not a whole number from 0 to " + std::to_string(oska::kLongestDuration);
    case Refusal::kMissingDuration:
      return MissingDurations(t);
    case Refusal::kBadIntensity:
      for (size_t k = 0; k < t.size(); ++k) {
        // NaN fails the first test and infinity the second. Below, NaN is told first, then a value
        // still above 0 can only be infinity, and zero and negative values remain.
        if (i[k] > 0 && std::isfinite(i[k])) continue;
        const std::string at = "intensity " + Intensity(i[k], units) + " at " + Minutes(t[k]) + " minutes";
        if (std::isnan(i[k])) return at + " is not a number";
        if (i[k] > 0) return at + " is beyond single precision";
        return at + " is not above 0";
      }
      return "an intensity is not above 0";
    case Refusal::kNoFit:
      return CapPair(t, i, units);
    case Refusal::kRising:
      return "intensities rise with duration";
    case Refusal::kTooSmall:
      return "intensities so small that b rounds to 0.0";
    default:
      break;
  }
  return "refused";
}

}  // namespace oskafit
