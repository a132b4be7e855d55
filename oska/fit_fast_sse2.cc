// The trials two at a time, with the SSE2 that every x86-64 processor has.
#include "oska/fit_kernel.h"

namespace oska::fastfit {
namespace {

struct Lanes2 {
  typedef double D __attribute__((vector_size(16)));
  typedef float F __attribute__((vector_size(8)));
  typedef int64_t L __attribute__((vector_size(16)));
  // Between W floats and W doubles, rounding to nearest.
  static D Widen(F f) { return __builtin_convertvector(f, D); }
  static F Narrow(D v) { return __builtin_convertvector(v, F); }
  static constexpr int W = 2;
};

}  // namespace

void KernelSse2(const KernelInput& in, KernelOutput& out) { Kernel<Lanes2>::Run(in, out); }

}  // namespace oska::fastfit
