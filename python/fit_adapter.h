// The program's RAIN fit of one point set as the module calls it: the
// argument rules of a run's points first, then the fit and its refusals.
// Every function here is safe to call from several threads at once.
#ifndef OSKA_PYTHON_FIT_ADAPTER_H_
#define OSKA_PYTHON_FIT_ADAPTER_H_

#include <cstdint>
#include <string_view>

namespace oska::python {

// How one point set ended. Fitted, then the fit's refusals in the order the
// fit checks them, then the points that no deck can hold (a run of more
// than kMaxPoints points, a duration that is not a whole minute from 0 to
// 60, an intensity that is not a number).
enum class Status : int8_t {
  kFitted = 0,
  kMissingDuration = 1,
  kBadIntensity = 2,
  kNoFit = 3,
  kRising = 4,
  kTooSmall = 5,
  kTooManyPoints = 6,
  kBadDuration = 7,
  kNotANumber = 8,
};
constexpr int kStatuses = 9;

// The fit's refusals are the program's deck errors.
constexpr bool IsRefusal(Status s) { return s >= Status::kMissingDuration && s <= Status::kTooSmall; }

// The outcome: e, b, d as the program stores them and the number of the
// best trial (from 0) when fitted; otherwise NaN and -1. `at` is the index
// of the offending point for kBadDuration and kNotANumber, else -1.
struct Outcome {
  Status status;
  float e, b, d;
  int32_t best;
  int64_t at;
};

// Fits the n points t[0..n-1], i[0..n-1] in that order.
Outcome FitSeries(const float* t, const float* i, int64_t n);

// The program's deck-error record for a refusal, as the report shows it
// (it begins with a blank and ends with " - ABORT"); for the other statuses
// a phrase naming the rule.
std::string_view StatusText(Status s);

// The upper-case name of a status (FITTED, MISSING_DURATION, ...).
std::string_view StatusName(Status s);

}  // namespace oska::python

#endif  // OSKA_PYTHON_FIT_ADAPTER_H_
