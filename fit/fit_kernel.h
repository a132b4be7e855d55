// The fit's trials, W at a time in vectors of doubles: included by one
// source file per path, each compiled for its instruction set. Everything
// here has internal linkage, so no function compiled for a wider
// instruction set can stand in for one of another file. Why they give the
// program's bits, check by check: fit/PROOF.md.
//
// Notation: u = 2^-53, the unit roundoff of double. "Extended" is the
// evaluation the fit's stored values come from (64-bit significand, unit
// roundoff 2^-64). Products of two floats, and FN (at most 20) times a
// float, are exact both in double and in extended.
//
// Rounding to single precision. A float stored from one addition of two
// floats is the correctly rounded sum whether it went through double or
// extended first (53 >= 2 * 24 + 2, so rounding twice is innocuous). A sum
// of a float and an exact product is not that simple: extended rounds it to
// 64 bits, then to 24; double to 53, then to 24. Both give the correctly
// rounded float unless the double result lies within two units of its last
// place of a midpoint between floats (its 29 low bits near 1 followed by 28
// zeros): outside that, the exact sum, the extended sum and the double sum
// round alike. Near it, the trial is not decided, unless the double sum is
// exact (then so is the extended one).
//
// Everything else is decided by intervals: a value v computed in double,
// with a bound r on its distance from the extended value, is stored as the
// float of v when the whole interval from v - r to v + r lies strictly
// between the midpoints around that float (RoundsTo). The score is decided
// the same way from bounds of the largest deviation (see there).
#ifndef OSKA_FIT_FIT_KERNEL_H_
#define OSKA_FIT_FIT_KERNEL_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fit/fast_exp.h"
#include "fit/kernel_bounds.h"
#include "fit/fit_fast.h"
#include "format/deck_format.h"
#include "runtime/numeric.h"

namespace oska::fastfit {
namespace {

using namespace bounds;

// The fields of a double's bits.
constexpr int64_t kExponentField = 0x7FF0000000000000;
constexpr int64_t kFractionField = 0x000FFFFFFFFFFFFF;
// The bits of kTinySum.
constexpr uint64_t kTinySumBits = std::bit_cast<uint64_t>(kTinySum);


// Two lanes in the vector extension's own conversions: the SSE2 path,
// which every x86-64 has, and the kernel's tests.
struct Lanes2 {
  typedef double D __attribute__((vector_size(16)));
  typedef float F __attribute__((vector_size(8)));
  typedef int64_t L __attribute__((vector_size(16)));
  typedef uint64_t U __attribute__((vector_size(16)));
  // Between W floats and W doubles, rounding to nearest.
  static D Widen(F f) { return __builtin_convertvector(f, D); }
  static F Narrow(D v) { return __builtin_convertvector(v, F); }
  // Whether any lane of a comparison's result is true.
  static bool Any(L v) { return (v[0] | v[1]) != 0; }
  static constexpr int W = 2;
};

template <typename Lanes>
struct Kernel {
  using D = typename Lanes::D;  // W doubles
  using F = typename Lanes::F;  // W floats
  using L = typename Lanes::L;  // W 64-bit integers; comparisons give -1 or 0
  static constexpr int W = Lanes::W;
  // The sums run for kBlocks blocks of W trials side by side: each sum is a
  // chain of dependent operations, and five chains keep the processor's
  // vector units busy where two leave them waiting. The trials divide into
  // such groups on every path.
  static constexpr int kBlocks = 5;
  static_assert(kTrials % (kBlocks * W) == 0);

  static D Splat(double v) { return D{} + v; }
  static L Bits(D v) { return (L)v; }
  static D FromBits(L v) { return (D)v; }
  static D Abs(D v) { return FromBits(Bits(v) & 0x7FFFFFFFFFFFFFFF); }
  // v rounded to single precision, held as a double.
  static D Single(D v) { return Lanes::Widen(Lanes::Narrow(v)); }
  // True lanes where every value within r of v rounds to f, the float of v
  // (held as a double): v - f is exact, and |v - f| + r below half a unit
  // of f keeps the interval strictly between the midpoints around f. Half
  // a unit is 2^(e - 24) for f in [2^e, 2^(e+1)); below a power of two the
  // floats are twice as close, so there half of that is taken on both
  // sides; for a denormal f it is less than the true half unit. False for
  // NaN, infinities and f = 0.
  static L RoundsTo(D v, D r, D f) {
    const L bits = Bits(f);
    const D scale = FromBits(bits & kExponentField);
    const D half = ((bits & kFractionField) == 0) ? scale * (kFloatHalfUnit / 2)
                                                  : scale * kFloatHalfUnit;
    return Abs(v - f) + r < half;
  }
  // True lanes where s = a + b, the double sum of a float and an exact
  // product, may round to another float than the extended sum (see above),
  // or is so small that single precision holds it near its denormals. A sum
  // that is exact (its rounding error, by the two-sum, is 0) is the
  // extended sum too, and rounds alike even on a midpoint (PROOF.md,
  // "NearMidpoint").
  static L NearMidpoint(D s, D a, D b) {
    const L off = (Bits(s) & kExtraMask) - kMidpointBits;
    const D bb = s - a;
    const D error = (a - (s - bb)) + (b - bb);
    const D size = Abs(s);
    return ((off >= -kMidpointWindow) & (off <= kMidpointWindow) & (error != 0.0)) |
           ((size != 0.0) & (size < kTinySum));
  }
  // A cheap superset of NearMidpoint, for the lanes of every addition: the
  // sums whose low bits lie in the window of a midpoint or that are tiny,
  // exact or not; where it finds none, neither does NearMidpoint. Each test
  // is one unsigned comparison: the low bits less the window's start, taken
  // modulo 2^kExtraBits, lie in the window when they are at most its width;
  // and twice the bits less one (the sign shifted out, 0 wrapping to the
  // largest) lie below twice kTinySum's less one when s is not 0 and of
  // magnitude below kTinySum (never for NaN).
  static L MayBeNearMidpoint(D s) {
    using U = typename Lanes::U;
    const U bits = (U)s;
    const U off = (bits - static_cast<uint64_t>(kMidpointBits - kMidpointWindow)) &
                  static_cast<uint64_t>(kExtraMask);
    const U twice = bits + bits - 1;
    return (L)((off <= static_cast<uint64_t>(2 * kMidpointWindow)) |
               (twice < kTinySumBits * 2 - 1));
  }
  static D Exp(D x) {
    return ExpLanes<D, L>(
        x, [](D v) { return Bits(v); }, [](L v) { return FromBits(v); });
  }

  // The W floats of v (each a float held as a double) to `to`.
  static void Store(float* to, D v) {
    const F f = Lanes::Narrow(v);
    std::memcpy(to, &f, sizeof f);
  }

  // X(j) of the W trials from k0, in doubles.
  static D LoadX(const KernelInput& in, int j, int k0) {
    F xf;
    std::memcpy(&xf, in.x[j] + k0, sizeof xf);
    return Lanes::Widen(xf);
  }

  // Stage 1, the sums SX, SXX and SXY, each stored after every addition,
  // of B blocks of W trials from k0 at once, the chains side by side.
  // `bad` marks the sums not decided (PROOF.md, "Sums"). SX and SXX depend
  // on the durations alone, and series with the same durations share them
  // (DurationSums): SumsOfX forms them, SumsOfXY the rest.
  //
  // SX in floats: the float sum of two floats is the float of their double
  // or extended sum.
  template <int B>
  static void SumsOfX(const KernelInput& in, int k0, D* sx_out, D* sxx_out, L* bad_out) {
    // The chains in registers, the blocks side by side.
    F sxf[B];
    D sxx[B];
    L bad[B];
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) sxf[b] = F{}, sxx[b] = D{}, bad[b] = L{};
    for (int j = 1; j <= in.n; ++j) {
      const float* column = in.x[j] + k0;
      L maybe{};
      D s[B], p[B];
#pragma GCC unroll 8
      for (int b = 0; b < B; ++b) {
        F xf;
        std::memcpy(&xf, column + b * W, sizeof xf);
        sxf[b] += xf;
        const D x = Lanes::Widen(xf);
        p[b] = x * x;
        s[b] = sxx[b] + p[b];
        maybe |= MayBeNearMidpoint(s[b]);
      }
      if (Lanes::Any(maybe)) [[unlikely]] {
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) bad[b] |= NearMidpoint(s[b], sxx[b], p[b]);
      }
#pragma GCC unroll 8
      for (int b = 0; b < B; ++b) sxx[b] = Single(s[b]);
    }
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) sx_out[b] = Lanes::Widen(sxf[b]), sxx_out[b] = sxx[b], bad_out[b] = bad[b];
  }

  template <int B>
  static void SumsOfXY(const KernelInput& in, int k0, D* sxy_out, L* bad_out) {
    // The chains in registers, the blocks side by side.
    D sxy[B];
    L bad[B];
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) sxy[b] = D{}, bad[b] = L{};
    for (int j = 1; j <= in.n; ++j) {
      const float* column = in.x[j] + k0;
      const double y = in.Y[j];
      L maybe{};
      D s[B], p[B];
#pragma GCC unroll 8
      for (int b = 0; b < B; ++b) {
        F xf;
        std::memcpy(&xf, column + b * W, sizeof xf);
        p[b] = y * Lanes::Widen(xf);
        s[b] = sxy[b] + p[b];
        maybe |= MayBeNearMidpoint(s[b]);
      }
      if (Lanes::Any(maybe)) [[unlikely]] {
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b) bad[b] |= NearMidpoint(s[b], sxy[b], p[b]);
      }
#pragma GCC unroll 8
      for (int b = 0; b < B; ++b) sxy[b] = Single(s[b]);
    }
#pragma GCC unroll 8
    for (int b = 0; b < B; ++b) sxy_out[b] = sxy[b], bad_out[b] = bad[b];
  }


  // Stage 2, the line: INTCPT of the W trials from their sums, and
  // `line_ok` where ln b lies within exp's arguments. Marks `bad` where
  // INTCPT is not proven or the slope could overflow single precision.
  // Numerator and denominator are differences of exact products, rounded
  // once (u in double, 2^-64 in extended), so q = num / den is within
  // 3u + 3 * 2^-64 of the extended slope (relative); then p = q * SX, SY - p
  // and the division by FN give INTCPT within the bound taken (PROOF.md,
  // "Line").
  static D Line(D sx, D sxx, D sxy, double fn, double sy, L& bad, L& line_ok) {
    const D num = sy * sx - fn * sxy;
    const D den = sx * sx - fn * sxx;
    const D q = num / den;
    const D p = q * sx;
    const D ic = (sy - p) / fn;
    const D ic_err = (Abs(p) + Abs(Splat(sy))) * (kLineTermsBound / fn) + Abs(ic) * kLineOwnBound;
    const D intcpt = Single(ic);
    bad |= ~RoundsTo(ic, ic_err, intcpt);
    bad |= ~(Abs(q) < kSlopeLimit);
    // ln b beyond exp's arguments: evaluated exactly (the trial is passed
    // over or its b is tiny).
    line_ok = Abs(intcpt) < kLineLimit;
    bad |= ~line_ok;
    return intcpt;
  }

  // Stage 3, BLS = e**INTCPT as a float, where `line_ok`. Marks `bad` where
  // it is not proven, or where ten times BLS is no finite float. On every
  // argument below exp's limit the float of the double exponential is that
  // of expl (tried on all of them): this check guards a change of the
  // exponential; without it no stored value would change now (PROOF.md,
  // "BLS").
  static D Bls(D intcpt, L line_ok, L& bad) {
    const D e_line = Exp(line_ok ? intcpt : D{});
    const D bls = Single(e_line);
    bad |= ~RoundsTo(e_line, e_line * kBlsBound, bls);
    // BLS * 10 is exact in double; it must fit single precision.
    bad |= ~(Abs(Single(bls * 10.0)) <= kFloatMax);
    return bls;
  }

  // Stage 4, the pairs: the extremes of APAIR = Y(j) - X(j) S(j) over the
  // pairs of unequal X, each as a float (a_min > a_max when there is no
  // such pair). Marks `bad` where an extreme is not proven.
  //
  // Only the extremes are needed (stage 5), and rounding to float is
  // monotonic, so the largest float APAIR is the float of the largest
  // extended APAIR, and likewise the smallest: the pairs' own floats are
  // never formed. The differences are rounded once, so s is within
  // 3u + 3 * 2^-64 of the extended slope; X(j) * s within 4.001u |p|, and
  // Y(j) - p within 4.001u |p| + 1.001u |a|. Every pair is then within
  // kPairBound times the sum over the pairs of |p| + |a| of its extended
  // value, and so is each extreme; a NaN or an infinity anywhere makes
  // that sum no finite bound, and the trial is not decided (PROOF.md,
  // "Pairs").
  //
  // A pair of one duration twice reads one column of the table for both
  // points: its X are equal in every trial and it is passed over whole. Two
  // durations apart give X apart in every trial that has them (PROOF.md,
  // "Table"); a pair whose X meet anyway divides by zero, and its sum is
  // no bound.
  static void PairExtremes(const KernelInput& in, int k0, D& a_min, D& a_max, L& bad) {
    const D inf = Splat(__builtin_inf());
    D hi = -inf, lo = inf, size{};
    bool any_pair = false;
    D x_next = LoadX(in, 1, k0);
    for (int j = 1; j <= in.n - 1; ++j) {
      const D xj = x_next;
      x_next = LoadX(in, j + 1, k0);
      if (in.x[j] == in.x[j + 1]) continue;
      any_pair = true;
      const D s = (static_cast<double>(in.Y[j]) - in.Y[j + 1]) / (xj - x_next);
      const D pj = xj * s;
      const D a = in.Y[j] - pj;
      size += Abs(pj) + Abs(a);
      hi = a > hi ? a : hi;
      lo = a < lo ? a : lo;
    }
    a_max = Single(hi);
    a_min = Single(lo);
    if (!any_pair) return;
    const D r = size * kPairBound;
    bad |= ~(RoundsTo(hi, r, a_max) & RoundsTo(lo, r, a_min));
  }

  // Stage 5, the score: DEVMAX, the float of the largest deviation
  // |e**APAIR - BLS| over the pairs (0 with no pair), from the deviations
  // of the two extremes. Marks `bad` where it is not proven.
  //
  // Pair by pair the rules compare a deviation dev(j), in extended, with
  // DEVMAX, a float, and store the float of a greater one. Rounding to
  // float is monotonic, so this leaves DEVMAX = the float of M, the largest
  // dev(j), whatever the order. And M is the deviation of the largest or of
  // the smallest APAIR, within kExplSpread: for e**A above BLS the
  // deviation grows with A, below BLS it shrinks. So M lies in
  // [max lo, max hi] over the two extremes, and DEVMAX is decided when both
  // ends round to one float (PROOF.md, "Score").
  static D Score(D a_min, D a_max, D bls, L& bad) {
    const D inf = Splat(__builtin_inf());
    const L any_pair = a_min <= a_max;
    // A pair b below exp's range: its deviation is BLS exactly, if BLS is
    // not tiny.
    const L bls_big = bls >= kBlsFloor;
    D max_lo{}, max_hi{};
    for (const D extreme : {a_min, a_max}) {
      const L in_range = Abs(extreme) < static_cast<double>(kFastExpRange);
      const L below = extreme <= -static_cast<double>(kFastExpRange);
      const L above = extreme >= static_cast<double>(kFastExpRange);
      bad |= any_pair & ~(in_range | (below & bls_big) | above);
      // dev within kPairExpBound e**APAIR (the exponential's bound and the
      // spread of the pairs between the extremes) and kDevBound dev (the
      // roundings of the subtraction and of the interval's ends).
      const D e_pair = Exp(in_range ? extreme : D{});
      const D dev = Abs(e_pair - bls);
      const D r = e_pair * kPairExpBound + dev * kDevBound;
      D lo = dev - r, hi = dev + r;
      // Below exp's range: dev is BLS exactly. Above it: infinity as a
      // float, for any BLS whose ten times fits single precision.
      lo = below ? bls : (above ? inf : lo);
      hi = below ? bls : (above ? inf : hi);
      max_lo = (any_pair & (lo > max_lo)) ? lo : max_lo;
      max_hi = (any_pair & (hi > max_hi)) ? hi : max_hi;
    }
    const D devmax = Single(max_hi);
    bad |= ~(Single(max_lo) == devmax);
    return devmax;
  }

  // SX and SXX of every trial, and whether they were proven, from the
  // durations alone: kBlocks blocks of W trials at a time.
  static void Durations(const KernelInput& in, DurationSums& out) {
    D sx[kBlocks], sxx[kBlocks];
    L bad[kBlocks];
    for (int k0 = 0; k0 < kTrials; k0 += kBlocks * W) {
      SumsOfX<kBlocks>(in, k0, sx, sxx, bad);
      for (int b = 0; b < kBlocks; ++b) {
        Store(out.SX + k0 + b * W, sx[b]);
        Store(out.SXX + k0 + b * W, sxx[b]);
        std::memcpy(out.bad + k0 + b * W, &bad[b], sizeof bad[b]);
      }
    }
  }


  // The whole kernel: every trial of the fit, W at a time, with SX and SXX
  // from the durations' pass. SXY runs for kBlocks blocks of W trials at
  // once; the other stages one block at a time. A trial before in.first lacks
  // some X(j): not decided.
  static void Run(const KernelInput& in, const DurationSums& ds, KernelOutput& out) {
    const double fn = in.FN, sy = in.SY;
    L lane{};
    for (int w = 0; w < W; ++w) lane[w] = w;

    D sums[kBlocks];
    L sums_bad[kBlocks];
    for (int k0 = 0; k0 < kTrials; k0 += W) {
      const int b = (k0 / W) % kBlocks;
      if (b == 0) SumsOfXY<kBlocks>(in, k0, sums, sums_bad);
      F sxf, sxxf;
      L x_bad;
      std::memcpy(&sxf, ds.SX + k0, sizeof sxf);
      std::memcpy(&sxxf, ds.SXX + k0, sizeof sxxf);
      std::memcpy(&x_bad, ds.bad + k0, sizeof x_bad);
      const D sx = Lanes::Widen(sxf), sxx = Lanes::Widen(sxxf), sxy = sums[b];
      L bad = x_bad | sums_bad[b] | ((lane + k0) < in.first);

      L line_ok;
      const D intcpt = Line(sx, sxx, sxy, fn, sy, bad, line_ok);
      const D bls = Bls(intcpt, line_ok, bad);
      D a_min, a_max;
      PairExtremes(in, k0, a_min, a_max, bad);
      const D devmax = Score(a_min, a_max, bls, bad);

      Store(out.SX + k0, sx);
      Store(out.SXY + k0, sxy);
      Store(out.SXX + k0, sxx);
      Store(out.INTCPT + k0, intcpt);
      Store(out.BLS + k0, bls);
      Store(out.DEVMAX + k0, devmax);
      for (int w = 0; w < W; ++w) out.decided[k0 + w] = bad[w] == 0;
    }
  }
};

}  // namespace
}  // namespace oska::fastfit

#endif  // OSKA_FIT_FIT_KERNEL_H_
