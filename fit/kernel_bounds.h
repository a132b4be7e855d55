// Every bound and threshold of the fit's fast trials, named and derived from
// what it depends on: the precisions of float, double and extended, the
// bound of the double exponential (kFastExpBound, fast_exp.h) and the range
// of exp (kExpLimit, numeric.h). The lemma behind each is in fit/PROOF.md
// under the name given here; the kernel (fit_kernel.h) and the table of
// logarithms (log_table.cc) use only these names.
#ifndef OSKA_FIT_KERNEL_BOUNDS_H_
#define OSKA_FIT_KERNEL_BOUNDS_H_

#include <cstdint>
#include <limits>

#include "fit/fast_exp.h"
#include "runtime/numeric.h"

namespace oska::bounds {

// 2^e, exactly, for the exponents of double's normal range.
constexpr double Pow2(int e) {
  double v = 1.0;
  for (; e > 0; --e) v *= 2.0;
  for (; e < 0; ++e) v /= 2.0;
  return v;
}

constexpr int kFloatDigits = std::numeric_limits<float>::digits;    // 24
constexpr int kDoubleDigits = std::numeric_limits<double>::digits;  // 53
constexpr int kExtendedDigits = std::numeric_limits<long double>::digits;  // 64
static_assert(kExtendedDigits == 64, "the fit's stored values come from a 64-bit significand");

// u, the unit roundoff of double: 2^-53.
constexpr double kU = Pow2(-kDoubleDigits);

// ---- Rounding to single precision (PROOF.md, "RoundsTo") ----

// Half a unit in the last place of a float of [1, 2): 2^-24. Scaled by the
// float's power of two; below a power of two the floats are twice as close,
// and half of it is taken on both sides.
constexpr double kFloatHalfUnit = Pow2(-kFloatDigits);

// ---- Sums of a float and an exact product (PROOF.md, "NearMidpoint") ----

// The bits a double carries below a float's last place: 29. A double whose
// low kExtraBits bits lie within kMidpointWindow units of the pattern of a
// midpoint (1 followed by 28 zeros) may round to another float than the
// extended sum.
constexpr int kExtraBits = kDoubleDigits - kFloatDigits;
constexpr int64_t kExtraMask = (int64_t{1} << kExtraBits) - 1;
constexpr int64_t kMidpointBits = int64_t{1} << (kExtraBits - 1);
constexpr int64_t kMidpointWindow = 2;
// Double rounding is innocuous only when 53 >= 2 * 24 + 2 (the sums of two
// floats, SX and SY, need no test).
static_assert(kDoubleDigits >= 2 * kFloatDigits + 2);
// Sums below this magnitude are not decided: near the denormals of single
// precision a float's unit is no longer 2^-23 of its power of two. Well
// above the smallest normal float, 2^-126.
constexpr double kTinySum = Pow2(-100);
static_assert(kTinySum > std::numeric_limits<float>::min());

// ---- The line (PROOF.md, "Line") ----

// INTCPT = (SY - q SX) / FN, with q the slope: within kLineTermsBound
// (|q SX| + |SY|) / FN + kLineOwnBound |INTCPT| of the extended value. The
// exact bound is (5.01u |p| + 1.01u |SY|) / FN + 1.001u |INTCPT|; the
// margin covers the roundings of the bound itself and of the test.
constexpr double kLineTermsBound = 16 * kU;
constexpr double kLineOwnBound = 4 * kU;
// A slope of magnitude below this stays finite as a float.
constexpr double kSlopeLimit = Pow2(std::numeric_limits<float>::max_exponent - 1);
// ln b at or beyond exp's limit has no b single precision holds (the
// trial is evaluated exactly).
constexpr double kLineLimit = static_cast<double>(kExpLimit);

// ---- BLS (PROOF.md, "BLS") ----

// BLS = e**INTCPT by the double exponential, within kFastExpBound of expl,
// relative to expl. The bound is formed from the double value, not from
// expl, and rounded: a relative margin of 2^-20 covers both (it needs only
// about kFastExpBound + u).
constexpr double kBlsBound = kFastExpBound * (1 + Pow2(-20));
static_assert(kFastExpBound + 2 * kU < Pow2(-20));
// Ten times BLS must be a finite float.
constexpr double kFloatMax = std::numeric_limits<float>::max();

// ---- The pairs (PROOF.md, "Pairs") ----

// APAIR = Y(j) - X(j) S(j): within kPairBound (|X(j) S(j)| + |APAIR|).
constexpr double kPairBound = 16 * kU;

// ---- The score (PROOF.md, "Score") ----

// expl is within 1.26 * 2^-64 of e**x on every argument (measured by
// oska_exp_bound): a pair between the extremes deviates by at most
// kExplSpread expl(extreme) more than the extreme does.
constexpr double kExplSpread = Pow2(-62);
static_assert(2 * 1.26 * Pow2(-kExtendedDigits) <= kExplSpread);
// A deviation |e**APAIR - BLS|: e**APAIR within kFastExpBound of expl and
// the spread for the pairs between the extremes, relative to e**APAIR...
constexpr double kPairExpBound = kFastExpBound + kExplSpread;
// ... and kDevBound |dev| for the subtraction (u), extended's own rounding
// (2^-64) and each end of the interval (u): 4u.
constexpr double kDevBound = 4 * kU;
static_assert(2 * kU + Pow2(-kExtendedDigits) + kU <= kDevBound);

// A pair whose ln b lies at or below -kFastExpRange has e**APAIR below
// kTinyPairExp; against a BLS of at least kBlsFloor that is below half a
// unit of BLS in extended, so its deviation is BLS exactly.
constexpr double kTinyPairExp = Pow2(-128);
constexpr double kBlsFloor = Pow2(-60);
static_assert(static_cast<double>(kFastExpRange) * fastexp::kLog2e > 128,
              "e**-kFastExpRange must lie below kTinyPairExp");
static_assert(kTinyPairExp < kBlsFloor * Pow2(-kExtendedDigits) / 2);
// A pair at or above kFastExpRange has e**APAIR above 1.1 * 2^128, so its
// deviation from any BLS whose ten times is a finite float (BLS below
// 2^128 / 10) exceeds 2^128, and its float is infinity.
static_assert(static_cast<double>(kFastExpRange) * fastexp::kLog2e > 128.2);

// ---- The table of logarithms (PROOF.md, "Table") ----

// glibc's double log is within 2^-52 of logl (relative); the table stores
// the float of v when v +- kDoubleLogBound |v| round to one float.
constexpr double kDoubleLogBound = Pow2(-50);

}  // namespace oska::bounds

#endif  // OSKA_FIT_KERNEL_BOUNDS_H_
