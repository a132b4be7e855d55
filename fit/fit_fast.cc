// The choice of the fit's path: the widest the processor supports, found
// once.
#include "fit/fit_fast.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "fit/call_sites.h"
#include "fit/fit_result.h"
#include "fit/kernel_bounds.h"
#include "fit/log_table.h"
#include "fit/trial.h"
#include "format/search_grid.h"
#include "runtime/numeric.h"

namespace oska::fastfit {
namespace {

using ld = long double;

// The counters of every path; fits on several threads count at once.
struct AtomicCounters {
  std::atomic<uint64_t> fits{0}, trials{0}, exact_trials{0}, exact_logs{0}, duration_passes{0};
};
// Indexed by the enumerator's value, which works because kPaths lists the paths in the order of
// their declaration.
AtomicCounters counters[std::size(kPaths)];

// FormY's values with the double logarithm where it proves them: glibc's
// log is within 2^-52 of logl (relative), so where v - r and v + r round to
// one float, with r = kDoubleLogBound |v|, logl's value rounds to it too
// (PROOF.md, "Table"); elsewhere, and for an intensity with no logarithm
// (whose report the program's Ln writes), Ln decides.
void FormYFast(FitWork& w, int32_t n, const float (&i)[kMaxPoints + 1]) {
  for (int j = 1; j <= n; ++j) {
    const double x = i[j];
    if (x > 0 && x <= std::numeric_limits<double>::max()) {
      const double v = std::log(x);
      const double r = std::fabs(v) * bounds::kDoubleLogBound;
      const float lo = static_cast<float>(v - r), hi = static_cast<float>(v + r);
      if (lo == hi) {
        w.Y[j] = lo;
        continue;
      }
    }
    w.Y[j] = static_cast<float>(Ln(i[j], kSiteY));
  }
  w.FN = static_cast<float>(n);
}

}  // namespace

const char* Name(Path path) {
  switch (path) {
    case Path::kSse2:
      return "sse2";
    case Path::kAvx2:
      return "avx2";
    case Path::kAvx512:
      return "avx512";
  }
  return "?";
}

bool Available(Path path) {
  // Fills the processor data that __builtin_cpu_supports reads; a call during static
  // initialization could otherwise come before it is set.
  __builtin_cpu_init();
  switch (path) {
    case Path::kSse2:
      return true;
    case Path::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Path::kAvx512:
      return __builtin_cpu_supports("avx512f");
  }
  return false;
}

Counters CountersOf(Path path) {
  const AtomicCounters& c = counters[static_cast<int>(path)];
  return {c.fits.load(), c.trials.load(), c.exact_trials.load(), c.exact_logs.load(),
          c.duration_passes.load()};
}

float TableLn(int t, int32_t k) { return FitLogTable().Column(static_cast<float>(t), nullptr)[k]; }

float TrialD(int32_t k) { return FitLogTable().Dtry(k); }

Path Chosen() {
  static const Path path = Available(Path::kAvx512) ? Path::kAvx512
                           : Available(Path::kAvx2) ? Path::kAvx2
                                                    : Path::kSse2;
  return path;
}

void RunDurationKernel(Path path, const KernelInput& in, DurationSums& out) {
  if (!Available(path)) path = Path::kSse2;
  switch (path) {
    case Path::kAvx512:
      DurationsAvx512(in, out);
      return;
    case Path::kAvx2:
      DurationsAvx2(in, out);
      return;
    case Path::kSse2:
      break;
  }
  DurationsSse2(in, out);
}

void RunKernel(Path path, const KernelInput& in, const DurationSums& ds, KernelOutput& out) {
  if (!Available(path)) path = Path::kSse2;
  switch (path) {
    case Path::kAvx512:
      KernelAvx512(in, ds, out);
      return;
    case Path::kAvx2:
      KernelAvx2(in, ds, out);
      return;
    case Path::kSse2:
      break;
  }
  KernelSse2(in, ds, out);
}

FitResult FitPointsOn(Path path, int32_t n, const float (&t)[kMaxPoints + 1],
                      const float (&i)[kMaxPoints + 1], TrialValues* values) {
  // The kernel's input and output: the thread's own, for fits on several
  // threads at once.
  thread_local KernelInput in;
  thread_local KernelOutput out;
  AtomicCounters& count = counters[static_cast<int>(path)];
  LogTable& table = FitLogTable();
  FitWork w{};
  FormYFast(w, n, i);
  // SY is the same in every trial.
  float SY = 0.0f;
  for (int j = 1; j <= n; ++j) SY = static_cast<float>(static_cast<ld>(SY) + w.Y[j]);

  Columns xcol;
  in.n = n;
  in.first = table.FillColumns(n, t, xcol, &count.exact_logs);
  in.FN = w.FN;
  in.SY = SY;
  for (int j = 1; j <= n; ++j) {
    in.Y[j] = w.Y[j];
    in.x[j] = xcol[j];
  }
  // SX and SXX depend on the durations alone: the last durations fitted on
  // this thread keep theirs, and a fit of the same durations (the same
  // columns of the table, one per whole duration) takes them. A scratch
  // column is the current fit's alone.
  thread_local struct {
    DurationSums sums;
    Path path;
    int32_t n = -1;
    const float* x[kMaxPoints + 1];
  } last;
  bool kept = true, same = last.n == n && last.path == path;
  for (int j = 1; j <= n; ++j) {
    kept = kept && table.InTable(xcol[j]);
    same = same && last.x[j] == xcol[j];
  }
  if (!kept || !same) {
    RunDurationKernel(path, in, last.sums);
    count.duration_passes.fetch_add(1, std::memory_order_relaxed);
    last.n = kept ? n : -1;
    last.path = path;
    for (int j = 1; j <= n; ++j) last.x[j] = xcol[j];
  }
  RunKernel(path, in, last.sums, out);

  count.fits.fetch_add(1, std::memory_order_relaxed);
  count.trials.fetch_add(kTrials, std::memory_order_relaxed);
  w.DEVBST = kStartScore;
  int32_t best = -1;
  for (int32_t k = 0; k < kTrials; ++k) {
    // A trial the kernel decided that scores no better than the best so far
    // changes nothing: most trials of a fit end here.
    if (values == nullptr && out.decided[k] && !(out.DEVMAX[k] < w.DEVBST)) continue;
    TrialValues v{};
    if (out.decided[k]) {
      v = {out.SX[k], out.SXY[k], out.SXX[k], out.INTCPT[k], out.BLS[k], out.DEVMAX[k], true, false};
    } else {
      count.exact_trials.fetch_add(1, std::memory_order_relaxed);
      w.DTRY = table.Dtry(k);
      const bool scored = Trial(w, n, t, xcol, k, nullptr) == kScored;
      v = {w.SX, w.SXY, w.SXX, w.INTCPT, w.BLS, w.DEVMAX, scored, true};
    }
    if (v.usable && v.DEVMAX < w.DEVBST) {
      w.DEVBST = v.DEVMAX;
      w.DBEST = table.Dtry(k);
      w.BBEST = v.BLS;
      // SLOPE of the best trial, by the trial's own expression.
      w.SBEST = static_cast<float>(
          (static_cast<ld>(SY) * v.SX - static_cast<ld>(w.FN) * v.SXY) /
          (static_cast<ld>(v.SX) * v.SX - static_cast<ld>(w.FN) * v.SXX));
      best = k;
    }
    if (values != nullptr) values[k] = v;
  }
  return Coefficients(w, best);
}

}  // namespace oska::fastfit
