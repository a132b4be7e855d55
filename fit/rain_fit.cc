/*
 * Copies the points into arrays numbered from 1, refuses what the deck rules forbid, runs
 * FitPoints on the rest and turns its result into coefficients or a late refusal. Refusals up to
 * kNoFit return at once with trial and score at their defaults. The outcomes after a found fit
 * share the last assignments, so a late refusal still tells its best trial.
 */
#include "fit/rain_fit.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "fit/fit.h"
#include "format/deck_errors.h"
#include "format/deck_format.h"

namespace oska {
namespace {

RainOutcome Refused(Refusal refusal) {
  RainOutcome r;
  r.refusal = refusal;
  r.text = DeckErrorOf(refusal).line;
  return r;
}

// True when each standard duration is among t(1..n).
bool HasStandardDurations(int32_t n, const float (&t)[kMaxPoints + 1]) {
  for (float standard : kStandardDurations) {
    bool found = false;
    for (int j = 1; j <= n && !found; ++j) found = t[j] == standard;
    if (!found) return false;
  }
  return true;
}

}  // namespace

RainOutcome FitRain(std::span<const float> t, std::span<const float> i) {
  if (t.size() != i.size()) throw std::invalid_argument("FitRain: durations and intensities differ in number");
  // The point cards one by one: the count, then the duration.
  float T[kMaxPoints + 1] = {}, I[kMaxPoints + 1] = {};
  int32_t n = 0;
  for (size_t k = 0; k < t.size(); ++k) {
    // Tested before the store, so index 20 is the last one written.
    if (n + 1 > kMaxPoints) return Refused(Refusal::kTooManyPoints);
    ++n;
    T[n] = t[k];
    I[n] = i[k];
    if (!GoodDuration(T[n])) return Refused(Refusal::kBadDuration);
  }
  // The run card.
  if (!HasStandardDurations(n, T)) return Refused(Refusal::kMissingDuration);
  for (int j = 1; j <= n; ++j) {
    if (!(I[j] > 0.0f && std::isfinite(I[j]))) return Refused(Refusal::kBadIntensity);
  }
  const FitResult fit = FitPoints(n, T, I);
  if (!fit.found) return Refused(Refusal::kNoFit);
  RainOutcome r;
  // fit.E has lost the sign, so SBEST supplies it. A slope of 0.0004 gives E = 0 and is not
  // refused as rising.
  if (fit.SBEST > 0.0f && fit.E != 0.0f) {
    r = Refused(Refusal::kRising);
  } else if (fit.B == 0.0f) {
    r = Refused(Refusal::kTooSmall);
  } else {
    r.e = fit.E;
    r.b = fit.B;
    r.d = fit.D;
  }
  r.trial = fit.best;
  r.score = fit.DEVBST;
  return r;
}

}  // namespace oska
