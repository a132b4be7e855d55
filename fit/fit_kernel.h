// The fit's trials, W at a time in vectors of doubles: included by one
// source file per path, each compiled for its instruction set. Everything
// here has internal linkage, so no function compiled for a wider
// instruction set can stand in for one of another file.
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

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fit/fast_exp.h"
#include "fit/fit_fast.h"
#include "format/deck_format.h"
#include "runtime/numeric.h"

namespace oska::fastfit {
namespace {

// Two lanes in the vector extension's own conversions: the SSE2 path,
// which every x86-64 has, and the kernel's tests.
struct Lanes2 {
  typedef double D __attribute__((vector_size(16)));
  typedef float F __attribute__((vector_size(8)));
  typedef int64_t L __attribute__((vector_size(16)));
  // Between W floats and W doubles, rounding to nearest.
  static D Widen(F f) { return __builtin_convertvector(f, D); }
  static F Narrow(D v) { return __builtin_convertvector(v, F); }
  static constexpr int W = 2;
};

template <typename Lanes>
struct Kernel {
  using D = typename Lanes::D;  // W doubles
  using F = typename Lanes::F;  // W floats
  using L = typename Lanes::L;  // W 64-bit integers; comparisons give -1 or 0
  static constexpr int W = Lanes::W;
  static_assert(kTrials % W == 0);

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
    const D scale = FromBits(bits & 0x7FF0000000000000);
    const D half = ((bits & 0x000FFFFFFFFFFFFF) == 0) ? scale * 0x1p-25 : scale * 0x1p-24;
    return Abs(v - f) + r < half;
  }
  // True lanes where s = a + b, the double sum of a float and an exact
  // product, may round to another float than the extended sum (see above),
  // or is so small that single precision holds it denormal. A sum that is
  // exact (its rounding error, by the two-sum, is 0) is the extended sum
  // too, and rounds alike even on a midpoint.
  static L NearMidpoint(D s, D a, D b) {
    const L off = (Bits(s) & 0x1FFFFFFF) - 0x10000000;
    const D bb = s - a;
    const D error = (a - (s - bb)) + (b - bb);
    const D size = Abs(s);
    return ((off >= -2) & (off <= 2) & (error != 0.0)) | ((size != 0.0) & (size < 0x1p-100));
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

  // The sums, each stored after every addition, of B blocks of W trials
  // from k0 at once (each sum is a chain of dependent operations; B chains
  // side by side keep the processor busy). `bad` marks the sums not
  // decided.
  template <int B>
  static void Sums(const KernelInput& in, int k0, D* sx, D* sxx, D* sxy, L* bad) {
    for (int b = 0; b < B; ++b) sx[b] = sxx[b] = sxy[b] = D{}, bad[b] = L{};
    for (int j = 1; j <= in.n; ++j) {
      for (int b = 0; b < B; ++b) {
        const D x = LoadX(in, j, k0 + b * W);
        sx[b] = Single(sx[b] + x);
        D p = x * x;
        D s = sxx[b] + p;
        bad[b] |= NearMidpoint(s, sxx[b], p);
        sxx[b] = Single(s);
        p = in.Y[j] * x;
        s = sxy[b] + p;
        bad[b] |= NearMidpoint(s, sxy[b], p);
        sxy[b] = Single(s);
      }
    }
  }

  static void Run(const KernelInput& in, KernelOutput& out) {
    const int n = in.n;
    const double fn = in.FN, sy = in.SY;
    const double limit = static_cast<double>(kExpLimit);
    L lane{};
    for (int w = 0; w < W; ++w) lane[w] = w;

    D sums[3][2];
    L sums_bad[2];
    for (int k0 = 0; k0 < kTrials; k0 += W) {
      const int b = (k0 / W) % 2;
      if (b == 0) {
        if (k0 + 2 * W <= kTrials) {
          Sums<2>(in, k0, sums[0], sums[1], sums[2], sums_bad);
        } else {
          Sums<1>(in, k0, sums[0], sums[1], sums[2], sums_bad);
        }
      }
      const D sx = sums[0][b], sxx = sums[1][b], sxy = sums[2][b];
      L bad = sums_bad[b] | ((lane + k0) < in.first);
      D x[kMaxPoints + 1];
      for (int j = 1; j <= n; ++j) x[j] = LoadX(in, j, k0);

      // SLOPE and INTCPT. Numerator and denominator are differences of
      // exact products, rounded once (u in double, 2^-64 in extended), so
      // q = num / den is within 3u + 3 * 2^-64 of the extended slope
      // (relative). Then p = q * SX within 4.001u |p|, SY - p within
      // 4.001u |p| + 1.001u |SY - p|, and INTCPT = (SY - p) / FN within
      // (5.01u |p| + 1.01u |SY|) / FN + 1.001u |INTCPT|. The bound taken,
      // 16u (|p| + |SY|) / FN + 4u |INTCPT|, also covers the roundings of
      // the bound itself and of the test.
      const D num = sy * sx - fn * sxy;
      const D den = sx * sx - fn * sxx;
      const D q = num / den;
      const D p = q * sx;
      const D ic = (sy - p) / fn;
      const D ic_err = (Abs(p) + Abs(Splat(sy))) * (0x1p-49 / fn) + Abs(ic) * 0x1p-51;
      const D intcpt = Single(ic);
      bad |= ~RoundsTo(ic, ic_err, intcpt);
      // A slope of magnitude below 2^127 stays finite in single precision.
      bad |= ~(Abs(q) < 0x1p127);
      // ln b beyond exp's arguments: evaluated exactly (the trial is passed
      // over or its b is tiny).
      const L line_ok = Abs(intcpt) < limit;
      bad |= ~line_ok;

      // BLS, within kFastExpBound of expl (relative). On every argument
      // below the limit the float of the double exponential is that of
      // expl (tried on all of them): this check guards a change of the
      // exponential; without it no stored value would change now.
      const D e_line = Exp(line_ok ? intcpt : D{});
      const D bls = Single(e_line);
      bad |= ~RoundsTo(e_line, e_line * 0x1.00001p-50, bls);
      // BLS * 10 is exact in double; it must fit single precision.
      bad |= ~(Abs(Single(bls * 10.0)) <= 0x1.fffffep127);
      // A pair whose ln b lies below -89 has an e**APAIR below 2^-128;
      // against a BLS of at least 2^-60 it is below half a unit of BLS in
      // extended, whose deviation is then BLS exactly. (Every pair between
      // it and BLS has a deviation of at most BLS: expl is positive.)
      const L bls_big = bls >= 0x1p-60;

      // The score. Pair by pair the rules compare a deviation dev(j), in
      // extended, with DEVMAX, a float, and store the float of a greater
      // one. Rounding to float is monotonic, so this leaves DEVMAX = the
      // float of M, the largest dev(j) (0 with no pair): once the pair of
      // M is reached DEVMAX is float(M), or already a float of some
      // dev <= M at least M, hence float(M); any later raise is by a dev
      // between float(M) and M, whose float is float(M). So only M matters,
      // not the order.
      //
      // And M is the deviation of the largest or of the smallest APAIR,
      // within the bounds below. For e**A above BLS the deviation grows
      // with A, below BLS it shrinks; expl is within 1.26 * 2^-64 of e**x
      // (oska_exp_bound measures it on every argument), so for A(j)
      // between the extremes A_min and A_max,
      //   expl(A(j)) - BLS <= expl(A_max) - BLS + 2^-62 expl(A_max),
      //   BLS - expl(A(j)) <= BLS - expl(A_min) + 2^-62 expl(A_min),
      // margins that the bounds of the extremes' deviations cover many
      // times over. So M lies in [max lo, max hi] over the two extremes,
      // and DEVMAX is decided when both ends round to one float.
      const D inf = Splat(__builtin_inf());
      D a_min = inf, a_max = -inf;
      for (int j = 1; j <= n - 1; ++j) {
        const L active = x[j] != x[j + 1];
        // APAIR = Y(j) - X(j) * S(j). The differences are rounded once,
        // so s is within 3u + 3 * 2^-64 of the extended slope; X(j) * s
        // within 4.001u |p|, and Y(j) - p within 4.001u |p| + 1.001u |a|.
        // Bound taken: 16u (|p| + |a|).
        const D s = (static_cast<double>(in.Y[j]) - in.Y[j + 1]) / (x[j] - x[j + 1]);
        const D pj = x[j] * s;
        const D a = in.Y[j] - pj;
        const D apair = Single(a);
        bad |= active & ~RoundsTo(a, (Abs(pj) + Abs(a)) * 0x1p-49, apair);
        a_min = (active & (apair < a_min)) ? apair : a_min;
        a_max = (active & (apair > a_max)) ? apair : a_max;
      }
      const L any_pair = a_min <= a_max;
      D max_lo{}, max_hi{};
      for (const D extreme : {a_min, a_max}) {
        const L in_range = Abs(extreme) < static_cast<double>(kFastExpRange);
        const L below = extreme <= -static_cast<double>(kFastExpRange);
        const L above = extreme >= static_cast<double>(kFastExpRange);
        bad |= any_pair & ~(in_range | (below & bls_big) | above);
        // dev = |e**APAIR - BLS|: e within kFastExpBound of expl, and
        // 2^-62 e for the pairs between the extremes: 1.001 kFastExpBound e
        // covers both (the bound is relative to expl); then u dev for the
        // subtraction, 2^-64 dev for extended's, u dev for each end of the
        // interval: 4u dev.
        const D e_pair = Exp(in_range ? extreme : D{});
        const D dev = Abs(e_pair - bls);
        const D r = e_pair * 0x1.001p-50 + dev * 0x1p-51;
        D lo = dev - r, hi = dev + r;
        // A pair b below exp's range: dev is BLS exactly (above). Above
        // it, e**APAIR exceeds e**89 > 1.3 * 2^128, so dev exceeds 2^128
        // for any BLS whose ten times fits single precision: as a float,
        // infinity.
        lo = below ? bls : (above ? inf : lo);
        hi = below ? bls : (above ? inf : hi);
        max_lo = (any_pair & (lo > max_lo)) ? lo : max_lo;
        max_hi = (any_pair & (hi > max_hi)) ? hi : max_hi;
      }
      const D devmax = Single(max_hi);
      bad |= ~(Single(max_lo) == devmax);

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
