// The trials four at a time, for processors with AVX2. This file alone is
// compiled with -mavx2; it is only called when the processor has it.
#include "oska/fit_kernel.h"

namespace oska::fastfit {
namespace {

struct Lanes4 {
  typedef double D __attribute__((vector_size(32)));
  typedef float F __attribute__((vector_size(16)));
  typedef int64_t L __attribute__((vector_size(32)));
  static constexpr int W = 4;
};

}  // namespace

void KernelAvx2(const KernelInput& in, KernelOutput& out) { Kernel<Lanes4>::Run(in, out); }

}  // namespace oska::fastfit
