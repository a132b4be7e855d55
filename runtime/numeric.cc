#include "runtime/numeric.h"

#include <cmath>
#include <limits>

#include "runtime/errors.h"
#include "runtime/runtime.h"

namespace oska {
namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

}  // namespace

// A base that is not finite arises only from a d that is not finite. It is
// taken like the finite bases of its sign: +inf gives +inf for e > 0, 0
// for e < 0 and 1 for e = 0, without a report; -inf gives 1 for e = 0 and
// otherwise NaN with a report. A NaN base gives NaN with a report, whatever
// e is, so that a d without a value never yields a plain number.
long double Power(long double s, long double e, unsigned site) {
  if (!std::isfinite(e)) {
    MathError("EFF", errors::kPowerRange, site);
    return e;
  }
  if (std::isnan(s)) {
    MathError("EFF", errors::kPowerRange, site);
    return kNaN;
  }
  if (e == 0) {
    if (s == 0) MathError("EFF", errors::kPowerRange, site);
    return 1.0L;
  }
  if (s > 0) {
    long double p = std::exp2l(std::fabs(e) * std::log2l(s));
    return e < 0 ? 1.0L / p : p;
  }
  if (s < 0) {
    MathError("EFF", errors::kPowerRange, site);
    return kNaN;
  }
  if (e < 0) MathError("EFF", errors::kPowerRange, site);
  return 0.0L;
}

long double Ln(long double x, unsigned site) {
  if (!(x > 0 && std::isfinite(x))) MathError("LG3", errors::kLnDomain, site);
  return std::log(x);
}

long double Exp(long double x, unsigned site) {
  if (!(std::fabs(x) < kExpLimit)) MathError("EX3", errors::kExpRange, site);
  return std::exp(x);
}

long double Round(long double x, unsigned site) {
  if (!std::isfinite(x)) {
    MathError("AN3", errors::kRoundRange, site);
    return x;
  }
  return x >= 0 ? std::trunc(x + 0.5L) : std::trunc(x - 0.5L);
}

}  // namespace oska
