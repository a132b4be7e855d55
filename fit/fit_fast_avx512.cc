// The trials eight at a time, for processors with AVX-512F. This file alone
// is compiled with -mavx512f; it is only called when the processor has it.
#include <immintrin.h>

#include "fit/fit_kernel.h"

namespace oska::fastfit {
namespace {

struct Lanes8 {
  typedef double D __attribute__((vector_size(64)));
  typedef float F __attribute__((vector_size(32)));
  typedef int64_t L __attribute__((vector_size(64)));
  typedef uint64_t U __attribute__((vector_size(64)));
  // Between W floats and W doubles, rounding to nearest.
  // (The masked forms, all lanes on: the plain ones start from an
  // undefined register that -Wmaybe-uninitialized reports.)
  static D Widen(F f) {
    return reinterpret_cast<D>(_mm512_maskz_cvtps_pd(0xFF, reinterpret_cast<__m256>(f)));
  }
  static F Narrow(D v) {
    return reinterpret_cast<F>(_mm512_maskz_cvtpd_ps(0xFF, reinterpret_cast<__m512d>(v)));
  }
  // Whether any lane of a comparison's result is true.
  static bool Any(L v) {
    const __m512i i = reinterpret_cast<__m512i>(v);
    return _mm512_test_epi64_mask(i, i) != 0;
  }
  static constexpr int W = 8;
};

}  // namespace

void DurationsAvx512(const KernelInput& in, DurationSums& out) { Kernel<Lanes8>::Durations(in, out); }
void KernelAvx512(const KernelInput& in, const DurationSums& ds, KernelOutput& out) {
  Kernel<Lanes8>::Run(in, ds, out);
}

}  // namespace oska::fastfit
