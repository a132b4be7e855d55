// The trials four at a time, for processors with AVX2. This file alone is
// compiled with -mavx2; it is only called when the processor has it.
#include <immintrin.h>

#include "fit/fit_kernel.h"

namespace oska::fastfit {
namespace {

struct Lanes4 {
  typedef double D __attribute__((vector_size(32)));
  typedef float F __attribute__((vector_size(16)));
  typedef int64_t L __attribute__((vector_size(32)));
  typedef uint64_t U __attribute__((vector_size(32)));
  // Between W floats and W doubles, rounding to nearest.
  static D Widen(F f) { return reinterpret_cast<D>(_mm256_cvtps_pd(reinterpret_cast<__m128>(f))); }
  static F Narrow(D v) { return reinterpret_cast<F>(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(v))); }
  // Whether any lane of a comparison's result is true.
  static bool Any(L v) {
    const __m256i i = reinterpret_cast<__m256i>(v);
    return !_mm256_testz_si256(i, i);
  }
  static constexpr int W = 4;
};

}  // namespace

void DurationsAvx2(const KernelInput& in, DurationSums& out) { Kernel<Lanes4>::Durations(in, out); }
void KernelAvx2(const KernelInput& in, const DurationSums& ds, KernelOutput& out) {
  Kernel<Lanes4>::Run(in, ds, out);
}

}  // namespace oska::fastfit
