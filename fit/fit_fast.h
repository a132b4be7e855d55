// The fit's trials in double precision, several trials at a time, giving the
// very values the extended-precision evaluation stores.
//
// Each trial's values are computed in doubles together with a bound on
// their distance from the extended-precision values. A value is stored in
// single precision only when the whole interval rounds to one float; a
// trial with a value not so proven is evaluated again, exactly, in
// extended precision (expl, logl), which settles it. So every path gives
// the same bits; they differ only in how many trials they take at once:
//   kSse2    two trials, any x86-64;
//   kAvx2    four trials, processors with AVX2;
//   kAvx512  eight trials, processors with AVX-512F.
// The path is chosen at first use from what the processor supports.
#ifndef OSKA_FIT_FIT_FAST_H_
#define OSKA_FIT_FIT_FAST_H_

#include <cstdint>

#include "fit/fit_result.h"
#include "format/deck_format.h"

namespace oska::fastfit {

enum class Path { kSse2, kAvx2, kAvx512 };
constexpr Path kPaths[] = {Path::kSse2, Path::kAvx2, Path::kAvx512};

const char* Name(Path path);

// Whether this processor can run `path`.
bool Available(Path path);

// The widest path available, chosen once.
Path Chosen();

// What one trial leaves, as the fit stores it. The sums, INTCPT and BLS
// hold values only when `usable`.
struct TrialValues {
  float SX, SXY, SXX, INTCPT, BLS, DEVMAX;
  bool usable;
  bool exact;  // settled by the extended-precision evaluation
};

// Counts since the start of the program, per path: fits, trials, trials
// that needed the extended-precision evaluation, table entries of
// ln(t + DTRY) that needed logl (counted under the path of the fit that
// filled them), and passes over the durations alone (a fit of the durations
// that the fit before it on the same thread had takes that one's).
struct Counters {
  uint64_t fits, trials, exact_trials, exact_logs, duration_passes;
};
Counters CountersOf(Path path);

// The fit of points t(1..n), i(1..n) on `path` (which must be available);
// FitPoints is this on Chosen(). `values`, when not null, receives all
// kTrials trials.
FitResult FitPointsOn(Path path, int32_t n, const float (&t)[kMaxPoints + 1],
                      const float (&i)[kMaxPoints + 1], TrialValues* values = nullptr);

// ln(t + DTRY) of trial k as the fit stores it, for the whole durations t
// from 0 to 60 (a trial with t + DTRY = 0 has none: NaN): the table the
// trials read, filled on first use by a double logarithm with the same kind
// of decision, logl settling what it does not prove.
float TableLn(int t, int32_t k);

// DTRY of trial k, accumulated by single-precision addition of 0.1.
float TrialD(int32_t k);

// ---- Shared with the kernels of each path ----

// One fit's data as the kernels read them. x[j] points to kTrials values:
// X(j) of every trial.
struct KernelInput {
  int32_t n;
  int32_t first;  // trials before it lack some X(j)
  float FN, SY;
  float Y[kMaxPoints + 1];
  const float* x[kMaxPoints + 1];
};

// Every trial's values; `decided` false where the kernel did not prove
// them (they are then to be evaluated exactly).
struct KernelOutput {
  float SX[kTrials], SXY[kTrials], SXX[kTrials], INTCPT[kTrials], BLS[kTrials], DEVMAX[kTrials];
  bool decided[kTrials];
};

// SX and SXX of every trial, which the durations alone decide, and where
// the kernel did not prove them (-1, else 0). Fits of the same durations
// share them.
struct DurationSums {
  float SX[kTrials], SXX[kTrials];
  int64_t bad[kTrials];
};

// The kernel of `path`: the durations' pass, then the rest of every trial.
void RunDurationKernel(Path path, const KernelInput& in, DurationSums& out);
void RunKernel(Path path, const KernelInput& in, const DurationSums& ds, KernelOutput& out);

void DurationsSse2(const KernelInput& in, DurationSums& out);
void DurationsAvx2(const KernelInput& in, DurationSums& out);
void DurationsAvx512(const KernelInput& in, DurationSums& out);
void KernelSse2(const KernelInput& in, const DurationSums& ds, KernelOutput& out);
void KernelAvx2(const KernelInput& in, const DurationSums& ds, KernelOutput& out);
void KernelAvx512(const KernelInput& in, const DurationSums& ds, KernelOutput& out);

}  // namespace oska::fastfit

#endif  // OSKA_FIT_FIT_FAST_H_
