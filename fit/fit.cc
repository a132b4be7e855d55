// The fit tries d = 0.0, 0.1, ... 99.9. For each d it fits ln I on
// ln(tc + d) by least squares and scores the trial by the largest distance
// between the b of that line and the b of the line through a pair of
// consecutive points. Stored values are single precision; every formula is
// evaluated in extended precision from the stored values it names.
//
// Data the fit cannot use, after the check of the standard durations. A
// trial is passed over only when its score has no value:
// - an intensity that is not a positive finite number: the data are
//   refused (statement 124) before any logarithm is taken;
// - a trial in which some T(j) + DTRY is not positive (a duration 0 in the
//   first trial) has no X(j): the trial is passed over;
// - a trial whose slope or ln b is not a finite number, or whose b single
//   precision cannot hold (ln b at or above the arguments exp serves), has
//   no line to score against: the trial is passed over;
// - a trial whose b times 10 does not fit single precision could not give
//   B its last decimal: the trial is passed over, though its score exists
//   (no deck's data make such a trial score below the start value);
// - a pair of equal X (equal consecutive durations) has no slope: the pair
//   is passed over; the least-squares line still takes both points;
// - a b or a pair's b beyond the arguments exp serves is still formed in
//   extended precision, quietly: below them it is merely tiny (a pair's
//   deviation is then about BLS itself), above them the deviation exceeds
//   every score that can win (it may be stored as infinity);
// - when no trial scores below the start value the data are refused
//   (statement 125): the start values are never taken as coefficients;
// - when the best line rises (SBEST > 0) by enough that e, rounded to its
//   third decimal, is not 0.000, e = |SBEST| would make a falling curve of
//   rising intensities: the data are refused (statement 126). A slope that
//   rounds to e = 0.000 is flat data met with rounding in the sums: they
//   are fitted, or refused for what else is wrong with them;
// - when B rounds to 0.0 the table would be all zeros: the data are
//   refused (statement 127).
// So ln and round are only called on arguments they serve, exp quietly
// beyond them, and the fit itself never writes a run-time error report.
//
// Speed. The values of d that the trials try are the same in every fit,
// and point cards hold whole durations from 0 to 60, so ln(T(j) + DTRY) is
// the same in every fit of a deck: XTABLE keeps it, a column per duration,
// filled on the first fit that needs it. Then the trials, which are
// independent of one another until the best is chosen, run several at a
// time in vectors of doubles (fit_fast.h, fit_kernel.h), each value with a
// bound on its distance from the extended-precision one; a trial whose
// stored values and comparisons that bound does not prove is evaluated
// again by Trial below, in extended precision, which settles it. The best
// trial is then chosen in order, as the rules do. Every value stored and
// every comparison that decides one are the same either way:
// fit_identity_test.cc holds the fit to the reference fit of
// fit_reference.cc, fit_fast_test.cc every path this processor runs.
#include "fit/fit.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "fit/fit_fast.h"
#include "fit/fit_trials.h"
#include "format/deck_format.h"
#include "runtime/numeric.h"

namespace oska {
namespace {

// Where the fit calls the numeric functions.
constexpr unsigned kSiteY = 0x1A4;
constexpr unsigned kSiteX = 0x1C2;
constexpr unsigned kSiteBls = 0x25E;
constexpr unsigned kSitePair = 0x2D9;
constexpr unsigned kSiteE = 0x3B0;
constexpr unsigned kSiteB = 0x3D8;
constexpr unsigned kSiteD = 0x3FD;

constexpr float kStart = 999999.0f;

using ld = long double;

// DTRY of every trial, accumulated by single-precision addition of 0.1.
struct TrialDs {
  float DTRY[kTrials];
  TrialDs() {
    float d = 0.0f;
    for (int k = 0; k < kTrials; ++k) {
      DTRY[k] = d;
      d = static_cast<float>(static_cast<ld>(d) + kTrialStep);
    }
  }
};

const TrialDs& Ds() {
  static const TrialDs ds;
  return ds;
}

// Fits may run on several threads at once: what one fit works in is the
// thread's own (XSCRATCH, the kernel's input and output), the table of
// logarithms is filled once a column, and the counters count atomically.

// XTABLE[t][k] = ln(t + DTRY) in trial k, for the whole durations t; a
// column is filled by the first fit that needs it, once (xtable_once);
// NaN where the sum is 0 (t = 0 in the first trial), which no trial reads.
constexpr int kLongest = 60;
float XTABLE[kLongest + 1][kTrials];
std::once_flag xtable_once[kLongest + 1];

// Columns for the other durations (fractions, negatives, beyond 60: they
// reach the fit only from tests), for the current fit of this thread.
thread_local float XSCRATCH[kMaxPoints + 1][kTrials];

// The column of each point's duration in the current fit.
using Columns = const float* [kMaxPoints + 1];

struct AtomicCounters {
  std::atomic<uint64_t> fits{0}, trials{0}, exact_trials{0}, exact_logs{0};
};
AtomicCounters counters[3];

// e**x in extended precision, by Exp where it serves x and quietly beyond.
ld ExpOf(float x, unsigned site) {
  const ld v = x;
  return std::fabs(v) < kExpLimit ? Exp(v, site) : std::exp(v);
}

// The column of duration t, filled if need be; null unless t is one of the
// whole numbers 0 to 60. A negative zero takes the column of 0: its sums
// are those of +0 in every trial that reads one.
//
// A whole t up to 60 plus a DTRY below 100 needs at most 35 bits, so the
// sum is exact in double as in extended. The double log is within 2^-52 of
// logl (relative), so where v - r and v + r round to one float, with r =
// 2^-50 |v|, logl's value rounds to it too; elsewhere Ln decides (`count`
// counts those).
const float* Column(float t, std::atomic<uint64_t>* count) {
  if (!(t >= 0.0f && t <= static_cast<float>(kLongest))) return nullptr;
  const int w = static_cast<int>(t);
  if (t != static_cast<float>(w)) return nullptr;
  std::call_once(xtable_once[w], [w, count] {
    const TrialDs& ds = Ds();
    for (int k = 0; k < kTrials; ++k) {
      const double sum = w + static_cast<double>(ds.DTRY[k]);
      if (!(sum > 0)) {
        XTABLE[w][k] = std::numeric_limits<float>::quiet_NaN();
        continue;
      }
      const double v = std::log(sum);
      const double r = std::fabs(v) * 0x1p-50;
      const float lo = static_cast<float>(v - r), hi = static_cast<float>(v + r);
      if (lo == hi) {
        XTABLE[w][k] = lo;
      } else {
        XTABLE[w][k] = static_cast<float>(Ln(static_cast<ld>(w) + ds.DTRY[k], kSiteX));
        if (count != nullptr) count->fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  return XTABLE[w];
}

// The columns of t(1..n): the table's, or for another duration a column of
// XSCRATCH computed afresh. Returns the first trial in which every
// T(j) + DTRY is positive (kTrials if none).
int32_t FillColumns(int32_t n, const float (&t)[kMaxPoints + 1], Columns& xcol,
                    std::atomic<uint64_t>* count) {
  const TrialDs& ds = Ds();
  int32_t first = 0;
  for (int j = 1; j <= n; ++j) {
    xcol[j] = Column(t[j], count);
    if (xcol[j] == nullptr) {
      for (int k = 0; k < kTrials; ++k) {
        const ld sum = static_cast<ld>(t[j]) + ds.DTRY[k];
        XSCRATCH[j][k] = sum > 0 ? static_cast<float>(Ln(sum, kSiteX))
                                 : std::numeric_limits<float>::quiet_NaN();
      }
      xcol[j] = XSCRATCH[j];
    }
    int32_t k = 0;
    while (k < kTrials && !(static_cast<ld>(t[j]) + ds.DTRY[k] > 0)) ++k;
    if (k > first) first = k;
  }
  return first;
}

// Trial k of the points t(1..n), in extended precision, at w.DTRY with w.Y
// and w.FN formed, X(j) from the columns: stores
// X, the sums, the line, the pair slopes, APAIR and DEVMAX in w as the
// rules do, and tells how the trial ended; DEVMAX is its score when it was
// scored. `log`, when not null, receives the pair loop pair by pair.
TrialEnd Trial(FitWork& w, int32_t n, const float (&t)[kMaxPoints + 1], const Columns& xcol,
               int32_t k, PairLog* log) {
  for (int j = 1; j <= n; ++j) {
    ld sum = static_cast<ld>(t[j]) + w.DTRY;
    if (!(sum > 0)) return kNoX;
    w.X[j] = xcol[j][k];
  }
  w.SX = w.SY = w.SXY = w.SXX = 0.0f;
  for (int j = 1; j <= n; ++j) {
    w.SX = static_cast<float>(static_cast<ld>(w.SX) + w.X[j]);
    w.SY = static_cast<float>(static_cast<ld>(w.SY) + w.Y[j]);
    w.SXY = static_cast<float>(w.SXY + static_cast<ld>(w.Y[j]) * w.X[j]);
    w.SXX = static_cast<float>(w.SXX + static_cast<ld>(w.X[j]) * w.X[j]);
  }
  ld slope = (static_cast<ld>(w.SY) * w.SX - static_cast<ld>(w.FN) * w.SXY) /
             (static_cast<ld>(w.SX) * w.SX - static_cast<ld>(w.FN) * w.SXX);
  w.SLOPE = static_cast<float>(slope);
  w.INTCPT = static_cast<float>((w.SY - slope * w.SX) / w.FN);
  if (!std::isfinite(w.SLOPE) || !std::isfinite(w.INTCPT) || w.INTCPT >= kExpLimit) {
    return kNoLine;
  }
  w.BLS = static_cast<float>(ExpOf(w.INTCPT, kSiteBls));
  if (!std::isfinite(static_cast<float>(static_cast<ld>(w.BLS) * 10))) return kNoB;

  w.DEVMAX = 0.0f;
  for (int j = 1; j <= n - 1; ++j) {
    if (w.X[j] == w.X[j + 1]) {
      if (log != nullptr) log->skipped |= 1u << j;
      continue;
    }
    ld s = (static_cast<ld>(w.Y[j]) - w.Y[j + 1]) / (static_cast<ld>(w.X[j]) - w.X[j + 1]);
    w.S[j] = static_cast<float>(s);
    w.APAIR = static_cast<float>(w.Y[j] - w.X[j] * s);
    ld dev = std::fabs(ExpOf(w.APAIR, kSitePair) - w.BLS);
    if (dev > w.DEVMAX) {
      w.DEVMAX = static_cast<float>(dev);
      if (log != nullptr) log->raised |= 1u << j;
    }
    if (log != nullptr) {
      log->A[j] = w.APAIR;
      log->DEV[j] = w.DEVMAX;
    }
  }
  return kScored;
}

// The coefficients from the best trial, number `best`, or none when it is
// negative.
FitResult Coefficients(const FitWork& w, int32_t best) {
  if (best < 0) return {false, 0.0f, 0.0f, 0.0f, 0.0f, best, w.DEVBST};
  FitResult r{true, 0.0f, 0.0f, 0.0f, w.SBEST, best, w.DEVBST};
  r.E = static_cast<float>(Round(std::fabs(static_cast<ld>(w.SBEST)) * 1000, kSiteE) / 1000);
  float b10 = static_cast<float>(static_cast<ld>(w.BBEST) * 10);
  r.B = static_cast<float>(Round(b10, kSiteB) / 10);
  float d10 = static_cast<float>(static_cast<ld>(w.DBEST) * 10);
  r.D = static_cast<float>(Round(d10, kSiteD) / 10);
  return r;
}

// The fit of t(1..n), i(1..n); `records`, when not null, receives every
// trial.
FitResult Fit(int32_t n, const float (&t)[kMaxPoints + 1], const float (&i)[kMaxPoints + 1],
              TrialRecord* records) {
  FitWork w{};
  for (int j = 1; j <= n; ++j) w.Y[j] = static_cast<float>(Ln(i[j], kSiteY));
  w.FN = static_cast<float>(n);
  Columns xcol;
  FillColumns(n, t, xcol, nullptr);

  w.DEVBST = kStart;
  w.DBEST = 0.0f;
  w.DTRY = 0.0f;
  int32_t best = -1;
  for (int32_t k = 0; k < kTrials; ++k) {
    PairLog* log = nullptr;
    if (records != nullptr) {
      log = &records[k].pairs;
      *log = PairLog{};
    }
    TrialEnd end = Trial(w, n, t, xcol, k, log);
    if (end == kScored && w.DEVMAX < w.DEVBST) {
      w.DEVBST = w.DEVMAX;
      w.DBEST = w.DTRY;
      w.SBEST = w.SLOPE;
      w.BBEST = w.BLS;
      best = k;
    }
    if (records != nullptr) {
      records[k].work = w;
      records[k].end = end;
    }
    w.DTRY = static_cast<float>(static_cast<ld>(w.DTRY) + kTrialStep);
  }
  return Coefficients(w, best);
}

}  // namespace

FitResult FitPoints(int32_t n, const float (&t)[kMaxPoints + 1],
                    const float (&i)[kMaxPoints + 1]) {
  return fastfit::FitPointsOn(fastfit::Chosen(), n, t, i, nullptr);
}

namespace fastfit {

Counters CountersOf(Path path) {
  const AtomicCounters& c = counters[static_cast<int>(path)];
  return {c.fits.load(), c.trials.load(), c.exact_trials.load(), c.exact_logs.load()};
}

float TableLn(int t, int32_t k) { return Column(static_cast<float>(t), nullptr)[k]; }

float TrialD(int32_t k) { return Ds().DTRY[k]; }

FitResult FitPointsOn(Path path, int32_t n, const float (&t)[kMaxPoints + 1],
                      const float (&i)[kMaxPoints + 1], TrialValues* values) {
  thread_local KernelInput in;
  thread_local KernelOutput out;
  AtomicCounters& count = counters[static_cast<int>(path)];
  const TrialDs& ds = Ds();
  FitWork w{};
  for (int j = 1; j <= n; ++j) w.Y[j] = static_cast<float>(Ln(i[j], kSiteY));
  w.FN = static_cast<float>(n);
  // SY is the same in every trial.
  float SY = 0.0f;
  for (int j = 1; j <= n; ++j) SY = static_cast<float>(static_cast<ld>(SY) + w.Y[j]);

  Columns xcol;
  in.n = n;
  in.first = FillColumns(n, t, xcol, &count.exact_logs);
  in.FN = w.FN;
  in.SY = SY;
  for (int j = 1; j <= n; ++j) {
    in.Y[j] = w.Y[j];
    in.x[j] = xcol[j];
  }
  RunKernel(path, in, out);

  count.fits.fetch_add(1, std::memory_order_relaxed);
  count.trials.fetch_add(kTrials, std::memory_order_relaxed);
  w.DEVBST = kStart;
  int32_t best = -1;
  for (int32_t k = 0; k < kTrials; ++k) {
    TrialValues v{};
    if (out.decided[k]) {
      v = {out.SX[k], out.SXY[k], out.SXX[k], out.INTCPT[k], out.BLS[k], out.DEVMAX[k], true, false};
    } else {
      count.exact_trials.fetch_add(1, std::memory_order_relaxed);
      w.DTRY = ds.DTRY[k];
      const bool scored = Trial(w, n, t, xcol, k, nullptr) == kScored;
      v = {w.SX, w.SXY, w.SXX, w.INTCPT, w.BLS, w.DEVMAX, scored, true};
    }
    if (v.usable && v.DEVMAX < w.DEVBST) {
      w.DEVBST = v.DEVMAX;
      w.DBEST = ds.DTRY[k];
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

}  // namespace fastfit

FitResult FitPointsRecorded(int32_t n, const float (&t)[kMaxPoints + 1],
                            const float (&i)[kMaxPoints + 1], TrialRecord* records) {
  return Fit(n, t, i, records);
}

}  // namespace oska
