// The trials eight at a time, for processors with AVX-512F. This file alone
// is compiled with -mavx512f; it is only called when the processor has it.
#include <immintrin.h>

#include "oska/fit_kernel.h"

namespace oska::fastfit {
namespace {

struct Lanes8 {
  typedef double D __attribute__((vector_size(64)));
  typedef float F __attribute__((vector_size(32)));
  typedef int64_t L __attribute__((vector_size(64)));
  // Between W floats and W doubles, rounding to nearest.
  static D Widen(F f) { return reinterpret_cast<D>(_mm512_cvtps_pd(reinterpret_cast<__m256>(f))); }
  static F Narrow(D v) { return reinterpret_cast<F>(_mm512_cvtpd_ps(reinterpret_cast<__m512d>(v))); }
  static constexpr int W = 8;
};

}  // namespace

void KernelAvx512(const KernelInput& in, KernelOutput& out) { Kernel<Lanes8>::Run(in, out); }

}  // namespace oska::fastfit
