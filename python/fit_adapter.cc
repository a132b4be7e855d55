// INTERIM, not to land: the deck rules copied from the program until the
// fit's own API offers them.
#include "python/fit_adapter.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "oska/deck.h"
#include "oska/fit.h"

namespace oska::python {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The range test comes first because converting a float outside int32_t's range is undefined; NaN
// fails it too. The round trip through an integer then rejects fractions: 7.5 comes back as 7.
bool GoodDurationInterim(float x) {
  bool in_range = x > -2147483649.0f && x < 2147483648.0f;
  if (!in_range || x != static_cast<float>(static_cast<int32_t>(x))) return false;
  return !(x > 60.0f) && !(x < 0.0f);
}

Outcome Refused(Status s, int64_t at = -1) { return {s, kNaN, kNaN, kNaN, -1, at}; }

}  // namespace

// The order of the checks decides which status is given when several rules are broken. A bad
// duration at any index is reported before a NaN intensity, even one at a lower index. With no
// points at all, the result is a missing duration.
Outcome FitSeries(const float* t, const float* i, int64_t n) {
  // Must precede the copy below, whose arrays have room for kMaxPoints points only.
  if (n > kMaxPoints) return Refused(Status::kTooManyPoints);
  for (int64_t j = 0; j < n; ++j) {
    if (!GoodDurationInterim(t[j])) return Refused(Status::kBadDuration, j);
  }
  for (int64_t j = 0; j < n; ++j) {
    if (std::isnan(i[j])) return Refused(Status::kNotANumber, j);
  }
  // The points are stored from index 1, leaving element 0 at zero, so point j of the input is at j
  // + 1.
  float T[kMaxPoints + 1] = {}, I[kMaxPoints + 1] = {};
  for (int64_t j = 0; j < n; ++j) {
    T[j + 1] = t[j];
    I[j + 1] = i[j];
  }
  const float tstd[] = {5, 10, 15, 30, 60};
  for (float s : tstd) {
    bool found = false;
    // Exact comparison is enough, since the durations are known to be whole numbers by now.
    for (int j = 1; j <= n && !found; ++j) found = T[j] == s;
    if (!found) return Refused(Status::kMissingDuration);
  }
  for (int j = 1; j <= n; ++j) {
    // NaN was refused earlier, so this catches zero, negative and infinite values. The index is
    // not passed on: at stays -1 for this status.
    if (!(I[j] > 0.0f && std::isfinite(I[j]))) return Refused(Status::kBadIntensity);
  }
  FitResult fit = FitPoints(static_cast<int32_t>(n), T, I);
  if (!fit.found) return Refused(Status::kNoFit);
  if (fit.SBEST > 0.0f) return Refused(Status::kRising);
  if (fit.B == 0.0f) return Refused(Status::kTooSmall);
  return {Status::kFitted, fit.E, fit.B, fit.D, fit.best, -1};
}

// The views point at string literals, so they stay valid for the life of the program. A value
// outside the enumeration gives an empty text.
std::string_view StatusText(Status s) {
  switch (s) {
    case Status::kFitted: return "fitted";
    case Status::kMissingDuration: return " Program requires 5,10,15,30 and 60 minute Intensities - ABORT";
    case Status::kBadIntensity: return " Intensities must be greater than 0 and finite - ABORT";
    case Status::kNoFit: return " No d from 0.0 to 99.9 fits these intensities - ABORT";
    case Status::kRising: return " Intensities must decrease as durations increase - ABORT";
    case Status::kTooSmall: return " Intensities too small for b to one decimal - ABORT";
    case Status::kTooManyPoints: return "a run holds at most 20 points";
    case Status::kBadDuration: return "durations must be whole minutes from 0 to 60";
    case Status::kNotANumber: return "intensities must be numbers (NaN is none)";
  }
  return "";
}

std::string_view StatusName(Status s) {
  switch (s) {
    case Status::kFitted: return "FITTED";
    case Status::kMissingDuration: return "MISSING_DURATION";
    case Status::kBadIntensity: return "BAD_INTENSITY";
    case Status::kNoFit: return "NO_FIT";
    case Status::kRising: return "RISING";
    case Status::kTooSmall: return "TOO_SMALL";
    case Status::kTooManyPoints: return "TOO_MANY_POINTS";
    case Status::kBadDuration: return "BAD_DURATION";
    case Status::kNotANumber: return "NOT_A_NUMBER";
  }
  return "";
}

}  // namespace oska::python
