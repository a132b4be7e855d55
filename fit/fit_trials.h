// The fit's working storage and its trials, value by value: what the
// identity tests compare with a reference fit, and the point sets that the
// fit's tests and benchmark give it.
#ifndef OSKA_FIT_FIT_TRIALS_H_
#define OSKA_FIT_FIT_TRIALS_H_

#include <cstdint>

#include "fit/fit_result.h"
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

// The working storage of one fit: every value it stores, single precision,
// arrays numbered from 1. Y and FN are formed once per fit, the best-trial
// values as trials win, the rest anew in every trial.
struct FitWork {
  float Y[kMaxPoints + 1];
  float FN;
  float DTRY;
  float X[kMaxPoints + 1];
  float SX, SY, SXY, SXX;
  float SLOPE, INTCPT, BLS;
  float S[kMaxPoints + 1];
  float APAIR, DEVMAX;
  float DEVBST, DBEST, SBEST, BBEST;
};

// How a trial ended: scored, or where it was passed over because its score
// has no value (see fit.cc).
enum TrialEnd : int32_t {
  kScored = 0,
  kNoX = 1,     // some T(j) + DTRY is not positive
  kNoLine = 2,  // the slope or ln b is not finite, or b beyond single precision
  kNoB = 3,     // b times 10 beyond single precision
};

// The pair loop of one trial, pair by pair: APAIR and DEVMAX as pair j left
// them (0 for pairs passed over or not reached), and which pairs were
// passed over (equal X) and which raised DEVMAX (bit j).
struct PairLog {
  float A[kMaxPoints + 1];
  float DEV[kMaxPoints + 1];
  uint32_t skipped;
  uint32_t raised;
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

// FitPoints, with records[0..kTrials-1] receiving every trial in order.
FitResult FitPointsRecorded(int32_t n, const float (&t)[kMaxPoints + 1],
                            const float (&i)[kMaxPoints + 1], TrialRecord* records);

}  // namespace oska

#endif  // OSKA_FIT_FIT_TRIALS_H_
