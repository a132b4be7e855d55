// Test support: the recorded fit, every trial value by value, which the
// identity tests compare with the reference fit, and the point sets that the
// fit's tests and benchmark give it.
#ifndef OSKA_FIT_FIT_RECORDED_H_
#define OSKA_FIT_FIT_RECORDED_H_

#include <cstdint>

#include "fit/fit_result.h"
#include "fit/trial.h"
#include "format/deck_format.h"

namespace oska {

// The points of one run, numbered from 1 like the point cards.
struct PointSet {
  int32_t n = 0;
  float t[kMaxPoints + 1] = {};
  float i[kMaxPoints + 1] = {};

  void Add(float duration, float intensity) {
    ++n;
    t[n] = duration;
    i[n] = intensity;
  }
};

// One trial as it ended: the working storage after the comparison with the
// best trial so far (a plain copy; values that a trial passed over did not
// reach are those of an earlier trial of the same fit, or 0), how it
// ended, and its pair loop.
struct TrialRecord {
  FitWork work;
  TrialEnd end;
  PairLog pairs;
};

// The fit with every trial evaluated by Trial (no fast path), in the order
// of the rules, records[0..kTrials-1] receiving each: the same result as
// FitPoints (test support, not in the program).
FitResult FitPointsRecorded(int32_t n, const float (&t)[kMaxPoints + 1],
                            const float (&i)[kMaxPoints + 1], TrialRecord* records);

}  // namespace oska

#endif  // OSKA_FIT_FIT_RECORDED_H_
