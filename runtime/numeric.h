// The numeric functions of the report and the fit, in extended precision.
// Outside the arguments they serve each writes its run-time error report
// (not fatal) and returns the value stated below. `site` locates the call
// in the "Called at" line of that report.
#ifndef OSKA_RUNTIME_NUMERIC_H_
#define OSKA_RUNTIME_NUMERIC_H_

namespace oska {

static_assert(__LDBL_MANT_DIG__ == 64, "extended precision needs a 64-bit significand");

// The logarithm of the largest single-precision number, rounded to single
// precision: exp serves arguments of smaller magnitude, whose powers of e
// single precision holds.
inline constexpr long double kExpLimit = 88.72283935546875L;

// s**e as 2**(|e| log2 s), the reciprocal for negative e; error 1230 (F@EFF)
// for a non-positive base with a non-zero exponent and for e not finite.
long double Power(long double s, long double e, unsigned site);

// Natural logarithm; error 1012 (F@LG3) unless x is positive and finite.
long double Ln(long double x, unsigned site);

// e**x; error 1008 (F@EX3) for |x| >= kExpLimit.
long double Exp(long double x, unsigned site);

// Whole number, halves away from zero; error 1106 (F@AN3) unless finite.
long double Round(long double x, unsigned site);

}  // namespace oska

#endif  // OSKA_RUNTIME_NUMERIC_H_
