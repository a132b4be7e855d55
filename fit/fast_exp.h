// e**x in double precision for the fit's fast trials, one lane or a whole
// vector of lanes at a time, with a bound on its distance from the
// extended-precision exponential that the fit's stored values come from.
//
// Contract: for every single-precision x with |x| < kFastExpRange (89),
//   |ExpLanes(x) - expl(x)| <= kFastExpBound * expl(x).
// That is the range of exp's arguments, |x| < 88.72283935546875, and a
// little beyond, where a pair's deviation may still be finite in single
// precision. The arguments are few enough to try every one: oska_exp_bound
// does, and the figure it measured is in fit/PROOF.md. Outside that range
// the result means nothing; callers check the range first.
//
// How: x = k ln2 + r with k = round(x / ln2) and |r| <= ln2 / 2 (the
// product k * kLn2Hi is exact and so is x - k * kLn2Hi); e**r by its Taylor
// polynomial of degree 13 (truncation below 2^-57); then times 2^k, built
// in the exponent bits. Every operation is a plain IEEE double operation,
// written out; no fused multiply-add (the build forbids contraction).
#ifndef OSKA_FIT_FAST_EXP_H_
#define OSKA_FIT_FAST_EXP_H_

#include <cstdint>
#include <cstring>

namespace oska {

// 2^-50: a margin of about four over what the exhaustive check measures.
constexpr double kFastExpBound = 0x1p-50;
constexpr float kFastExpRange = 89.0f;

namespace fastexp {

constexpr double kLog2e = 0x1.71547652b82fep0;
constexpr double kLn2Hi = 0x1.62e42feep-1;            // 32 significant bits
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;      // ln 2 - kLn2Hi
constexpr double kShifter = 0x1.8p52;                 // x + kShifter rounds x to a whole number
constexpr int64_t kShifterBits = 0x4338000000000000;  // the bits of kShifter

// 1/k! for k = 2..13, rounded to double.
constexpr double kC2 = 0x1p-1;
constexpr double kC3 = 0x1.5555555555555p-3;
constexpr double kC4 = 0x1.5555555555555p-5;
constexpr double kC5 = 0x1.1111111111111p-7;
constexpr double kC6 = 0x1.6c16c16c16c17p-10;
constexpr double kC7 = 0x1.a01a01a01a01ap-13;
constexpr double kC8 = 0x1.a01a01a01a01ap-16;
constexpr double kC9 = 0x1.71de3a556c734p-19;
constexpr double kC10 = 0x1.27e4fb7789f5cp-22;
constexpr double kC11 = 0x1.ae64567f544e4p-26;
constexpr double kC12 = 0x1.1eed8eff8d898p-29;
constexpr double kC13 = 0x1.6124613a86d09p-33;

}  // namespace fastexp

// e**x for each lane of x. D is double or a vector of doubles (GCC vector
// extension), L the signed 64-bit integer type of the same shape; Bits and
// FromBits reinterpret between them.
template <typename D, typename L, typename Bits, typename FromBits>
inline D ExpLanes(D x, Bits bits, FromBits from_bits) {
  using namespace fastexp;
  const D shifted = x * kLog2e + kShifter;
  const D k = shifted - kShifter;
  const D hi = x - k * kLn2Hi;
  const D r = hi - k * kLn2Lo;
  // e**r = 1 + r (1 + r q(r)), q(r) = kC2 + kC3 r + ... + kC13 r^11 by
  // Estrin's scheme (a short chain of dependent operations; its rounding
  // errors reach the result scaled by r^2 <= 0.121).
  const D r2 = r * r;
  const D r4 = r2 * r2;
  const D r8 = r4 * r4;
  const D q01 = (r * kC3 + kC2) + r2 * (r * kC5 + kC4);
  const D q23 = (r * kC7 + kC6) + r2 * (r * kC9 + kC8);
  const D q45 = (r * kC11 + kC10) + r2 * (r * kC13 + kC12);
  const D q = (q01 + r4 * q23) + r8 * q45;
  const D p = (q * r + 1.0) * r + 1.0;
  // 2^k: k sits in the low bits of `shifted`; shifting them into the
  // exponent field drops the rest.
  const L scale = (bits(shifted) - kShifterBits + 1023) << 52;
  return p * from_bits(scale);
}

// One lane.
inline double FastExp(double x) {
  return ExpLanes<double, int64_t>(
      x,
      [](double v) {
        int64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
      },
      [](int64_t b) {
        double v;
        std::memcpy(&v, &b, sizeof v);
        return v;
      });
}

}  // namespace oska

#endif  // OSKA_FIT_FAST_EXP_H_
