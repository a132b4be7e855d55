// The trials two at a time, with the SSE2 that every x86-64 processor has.
#include "fit/fit_kernel.h"

namespace oska::fastfit {

void KernelSse2(const KernelInput& in, KernelOutput& out) { Kernel<Lanes2>::Run(in, out); }

}  // namespace oska::fastfit
