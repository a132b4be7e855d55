/*
 * Scores one trial value of d and turns the winning trial into the stored coefficients. FormY runs
 * once per fit; Trial then reads its Y and FN with the DTRY the caller has set, and DEVMAX is the
 * trial's score only when kScored comes back. Comparing scores and keeping the best values is left
 * to the caller, before Coefficients.
 */
#include "fit/trial.h"

#include <cmath>
#include <cstdint>

#include "fit/call_sites.h"
#include "fit/fit_result.h"
#include "fit/log_table.h"
#include "runtime/numeric.h"

namespace oska {

using ld = long double;

ld ExpOf(float x, unsigned site) {
  const ld v = x;
  // Beyond the limit std::exp still gives a tiny or huge extended value, so a pair with APAIR near
  // -100 counts.
  return std::fabs(v) < kExpLimit ? Exp(v, site) : std::exp(v);
}

void FormY(FitWork& w, int32_t n, const float (&i)[kMaxPoints + 1]) {
  for (int j = 1; j <= n; ++j) w.Y[j] = static_cast<float>(Ln(i[j], kSiteY));
  w.FN = static_cast<float>(n);
}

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
  // Takes the extended slope, not the rounded SLOPE, which can change the coefficients.
  w.INTCPT = static_cast<float>((w.SY - slope * w.SX) / w.FN);
  if (!std::isfinite(w.SLOPE) || !std::isfinite(w.INTCPT) || w.INTCPT >= kExpLimit) {
    return kNoLine;
  }
  w.BLS = static_cast<float>(ExpOf(w.INTCPT, kSiteBls));
  // Coefficients stores b times 10 in a float, so that product must be finite too.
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
    // Compared before rounding: a pair may set its raised bit though DEVMAX keeps the same float.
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

FitResult Coefficients(const FitWork& w, int32_t best) {
  if (best < 0) return {false, 0.0f, 0.0f, 0.0f, 0.0f, best, w.DEVBST};
  FitResult r{true, 0.0f, 0.0f, 0.0f, w.SBEST, best, w.DEVBST};
  r.E = static_cast<float>(Round(std::fabs(static_cast<ld>(w.SBEST)) * 1000, kSiteE) / 1000);
  float b10 = static_cast<float>(static_cast<ld>(w.BBEST) * 10);
  r.B = static_cast<float>(Round(b10, kSiteB) / 10);
  // Rounding absorbs DTRY's drift: trial 38 holds 3.7999985, giving about 37.999985, then 38 and
  // 3.8.
  float d10 = static_cast<float>(static_cast<ld>(w.DBEST) * 10);
  r.D = static_cast<float>(Round(d10, kSiteD) / 10);
  return r;
}

}  // namespace oska
