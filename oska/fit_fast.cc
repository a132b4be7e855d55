// The fast trials: the choice of path, the table of logarithms they read,
// the extended-precision evaluation that settles what a kernel leaves
// undecided, and the choice of the best trial.
#include "oska/fit_fast.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "oska/deck.h"
#include "oska/numeric.h"

namespace oska::fastfit {
namespace {

using ld = long double;

constexpr float kStart = 999999.0f;
constexpr float kStep = 0.1f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Where the coefficients call round (the sites of the fit's own calls).
constexpr unsigned kSiteE = 0x3B0;
constexpr unsigned kSiteB = 0x3D8;
constexpr unsigned kSiteD = 0x3FD;

Counters counters[3];

Counters& Count(Path path) { return counters[static_cast<int>(path)]; }

struct Trials {
  float DTRY[kTrials];
  Trials() {
    float d = 0.0f;
    for (int k = 0; k < kTrials; ++k) {
      DTRY[k] = d;
      d = static_cast<float>(static_cast<ld>(d) + kStep);
    }
  }
};

const Trials& TheTrials() {
  static const Trials trials;
  return trials;
}

// ln(t + DTRY) of every trial for the whole durations 0 to 60, a column per
// duration filled on first use. The sum of a whole t up to 60 and a DTRY
// below 100 needs at most 35 bits, so it is exact in double as in extended.
// The double log is within 2^-52 of logl (relative) with room to spare, so
// where v - r and v + r (r = 2^-50 |v|) round to one float, logl's value
// rounds to it as well; elsewhere logl is called.
constexpr int kLongest = 60;
float XTABLE[kLongest + 1][kTrials];
bool xtable_ready[kLongest + 1];

// Column of t, or null unless t is one of the whole numbers 0 to 60 (a
// negative zero takes the column of 0: its sums are those of +0).
const float* Column(float t, Path path) {
  if (!(t >= 0.0f && t <= static_cast<float>(kLongest))) return nullptr;
  const int w = static_cast<int>(t);
  if (t != static_cast<float>(w)) return nullptr;
  if (!xtable_ready[w]) {
    const Trials& trials = TheTrials();
    for (int k = 0; k < kTrials; ++k) {
      const double sum = w + static_cast<double>(trials.DTRY[k]);
      if (!(sum > 0)) {
        XTABLE[w][k] = kNaN;
        continue;
      }
      const double v = std::log(sum);
      const double r = std::fabs(v) * 0x1p-50;
      const float lo = static_cast<float>(v - r), hi = static_cast<float>(v + r);
      if (lo == hi) {
        XTABLE[w][k] = lo;
      } else {
        XTABLE[w][k] = static_cast<float>(std::log(static_cast<ld>(w) + trials.DTRY[k]));
        ++Count(path).exact_logs;
      }
    }
    xtable_ready[w] = true;
  }
  return XTABLE[w];
}

// Columns of durations the table does not hold, for one fit.
float scratch[kMaxPoints + 1][kTrials];

// The first trial in which t + DTRY is positive (kTrials if none).
int32_t FirstWithX(float t) {
  const Trials& trials = TheTrials();
  int32_t k = 0;
  while (k < kTrials && !(static_cast<ld>(t) + trials.DTRY[k] > 0)) ++k;
  return k;
}

// Trial k evaluated as the fit's rules read, in extended precision from
// the stored values, the X(j) taken from the columns (which hold what
// ln(T(j) + DTRY) stores). False when the trial is passed over.
bool ExactTrial(const KernelInput& in, const float (&t)[kMaxPoints + 1], int32_t k,
                TrialValues& v) {
  const float DTRY = TheTrials().DTRY[k];
  const int32_t n = in.n;
  float X[kMaxPoints + 1];
  for (int j = 1; j <= n; ++j) {
    if (!(static_cast<ld>(t[j]) + DTRY > 0)) return false;
    X[j] = in.x[j][k];
  }
  float SX = 0.0f, SXY = 0.0f, SXX = 0.0f;
  for (int j = 1; j <= n; ++j) {
    SX = static_cast<float>(static_cast<ld>(SX) + X[j]);
    SXY = static_cast<float>(SXY + static_cast<ld>(in.Y[j]) * X[j]);
    SXX = static_cast<float>(SXX + static_cast<ld>(X[j]) * X[j]);
  }
  const float SY = in.SY, FN = in.FN;
  const ld slope = (static_cast<ld>(SY) * SX - static_cast<ld>(FN) * SXY) /
                   (static_cast<ld>(SX) * SX - static_cast<ld>(FN) * SXX);
  const float SLOPE = static_cast<float>(slope);
  const float INTCPT = static_cast<float>((SY - slope * SX) / FN);
  if (!std::isfinite(SLOPE) || !std::isfinite(INTCPT) || INTCPT >= kExpLimit) return false;
  const float BLS = static_cast<float>(std::exp(static_cast<ld>(INTCPT)));
  if (!std::isfinite(static_cast<float>(static_cast<ld>(BLS) * 10))) return false;
  float DEVMAX = 0.0f;
  for (int j = 1; j <= n - 1; ++j) {
    if (X[j] == X[j + 1]) continue;
    const ld s = (static_cast<ld>(in.Y[j]) - in.Y[j + 1]) / (static_cast<ld>(X[j]) - X[j + 1]);
    const float APAIR = static_cast<float>(in.Y[j] - X[j] * s);
    const ld dev = std::fabs(std::exp(static_cast<ld>(APAIR)) - BLS);
    if (dev > DEVMAX) DEVMAX = static_cast<float>(dev);
  }
  v = {SX, SXY, SXX, INTCPT, BLS, DEVMAX, true, true};
  return true;
}

KernelOutput kernel_out;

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

Path Chosen() {
  static const Path path = Available(Path::kAvx512) ? Path::kAvx512
                           : Available(Path::kAvx2) ? Path::kAvx2
                                                    : Path::kSse2;
  return path;
}

Counters CountersOf(Path path) { return Count(path); }

float TableLn(int t, int32_t k) { return Column(static_cast<float>(t), Chosen())[k]; }

float TrialD(int32_t k) { return TheTrials().DTRY[k]; }

FitResult FitPointsOn(Path path, int32_t n, const float (&t)[kMaxPoints + 1],
                      const float (&i)[kMaxPoints + 1], FitTrial* trace, TrialValues* values) {
  const Trials& trials = TheTrials();
  KernelInput in;
  in.n = n;
  in.FN = static_cast<float>(n);
  in.first = 0;
  float SY = 0.0f;
  for (int j = 1; j <= n; ++j) {
    in.Y[j] = static_cast<float>(std::log(static_cast<ld>(i[j])));
    SY = static_cast<float>(static_cast<ld>(SY) + in.Y[j]);
  }
  in.SY = SY;
  for (int j = 1; j <= n; ++j) {
    const float* column = Column(t[j], path);
    if (column == nullptr) {
      for (int k = 0; k < kTrials; ++k) {
        const ld sum = static_cast<ld>(t[j]) + trials.DTRY[k];
        scratch[j][k] = sum > 0 ? static_cast<float>(std::log(sum)) : kNaN;
      }
      column = scratch[j];
    }
    in.x[j] = column;
    const int32_t first = FirstWithX(t[j]);
    if (first > in.first) in.first = first;
  }

  switch (path) {
    case Path::kSse2:
      KernelSse2(in, kernel_out);
      break;
    case Path::kAvx2:
      KernelAvx2(in, kernel_out);
      break;
    case Path::kAvx512:
      KernelAvx512(in, kernel_out);
      break;
  }

  Counters& count = Count(path);
  ++count.fits;
  count.trials += kTrials;
  float DEVBST = kStart;
  int32_t best = -1;
  TrialValues best_values{};
  for (int32_t k = 0; k < kTrials; ++k) {
    TrialValues v{};
    if (kernel_out.decided[k]) {
      v = {kernel_out.SX[k],     kernel_out.SXY[k], kernel_out.SXX[k], kernel_out.INTCPT[k],
           kernel_out.BLS[k],    kernel_out.DEVMAX[k], true,          false};
    } else {
      ++count.exact_trials;
      if (!ExactTrial(in, t, k, v)) v = {0, 0, 0, 0, 0, 0, false, true};
    }
    if (v.usable && v.DEVMAX < DEVBST) {
      DEVBST = v.DEVMAX;
      best = k;
      best_values = v;
    }
    if (trace != nullptr) trace[k] = {trials.DTRY[k], v.usable ? v.DEVMAX : kNaN, v.usable};
    if (values != nullptr) values[k] = v;
  }
  if (best < 0) return {false, 0.0f, 0.0f, 0.0f, 0.0f, best, DEVBST};

  const TrialValues& b = best_values;
  const float SBEST = static_cast<float>(
      (static_cast<ld>(in.SY) * b.SX - static_cast<ld>(in.FN) * b.SXY) /
      (static_cast<ld>(b.SX) * b.SX - static_cast<ld>(in.FN) * b.SXX));
  const float BBEST = b.BLS, DBEST = trials.DTRY[best];
  FitResult r{true, 0.0f, 0.0f, 0.0f, SBEST, best, DEVBST};
  r.E = static_cast<float>(Round(std::fabs(static_cast<ld>(SBEST)) * 1000, kSiteE) / 1000);
  const float b10 = static_cast<float>(static_cast<ld>(BBEST) * 10);
  r.B = static_cast<float>(Round(b10, kSiteB) / 10);
  const float d10 = static_cast<float>(static_cast<ld>(DBEST) * 10);
  r.D = static_cast<float>(Round(d10, kSiteD) / 10);
  return r;
}

}  // namespace oska::fastfit
