// The RAIN fit as one call: a point set in, the coefficients e, b and d out,
// or the deck error with which the program refuses those points.
//
//   float t[] = {5, 10, 15, 30, 60}, i[] = {6.0f, 5.0f, 4.3f, 3.0f, 2.0f};
//   RainOutcome r = FitRain(t, i);
//   if (r.fitted()) use(r.e, r.b, r.d); else show(r.text);
//
// The outcome is the program's, bit for bit: a deck that holds these point
// cards, in this order, after a RAIN card and before a RUN card, prints
// these e, b and d, or this deck-error text. The rules, checked in the order
// the program meets them:
//   1. at most kMaxPoints (20) points: else kTooManyPoints;
//   2. every duration a whole number of minutes from 0 to 60
//      (GoodDuration), checked point by point after the count, as the
//      point cards are read: else kBadDuration;
//   3. the standard durations 5, 10, 15, 30 and 60 all among them (repeats
//      and other durations allowed, any order): else kMissingDuration;
//   4. every intensity positive and finite: else kBadIntensity;
//   5. some trial of d (0.0, 0.1, ... 99.9) scores below the start value:
//      else kNoFit;
//   6. the best line does not rise (or rises so little that e rounds to
//      0.000): else kRising;
//   7. b does not round to 0.0: else kTooSmall.
// It writes nothing, never reports a run-time error, and needs no session.
// Safe to call from several threads at once: each fit works in storage of
// its thread's own, and the table of logarithms that fits share is filled
// once.
#ifndef OSKA_FIT_RAIN_FIT_H_
#define OSKA_FIT_RAIN_FIT_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "format/deck_errors.h"

namespace oska {

struct RainOutcome {
  // kNone when fitted; otherwise which rule refused the points.
  Refusal refusal = Refusal::kNone;
  // The program's deck-error text for the refusal, as one line (leading
  // blank and " - ABORT" included); empty when fitted.
  std::string_view text;
  // The coefficients as the program stores them (single precision: e to
  // three decimals, b and d to one); 0 when refused.
  float e = 0.0f, b = 0.0f, d = 0.0f;
  // The best trial (0 to 999: d of about trial / 10) and its score, the
  // largest distance between the least-squares b and a pair's b: set
  // whenever a trial scored (fitted, kRising, kTooSmall); -1 and 0 when no
  // trial scored (kNoFit) or the rules refused the points before the fit.
  int32_t trial = -1;
  float score = 0.0f;

  bool fitted() const { return refusal == Refusal::kNone; }
};

// Durations t (minutes) and intensities i (inches per hour), one point per
// index, in the order given. Spans of unequal length throw
// std::invalid_argument.
RainOutcome FitRain(std::span<const float> t, std::span<const float> i);

}  // namespace oska

#endif  // OSKA_FIT_RAIN_FIT_H_
