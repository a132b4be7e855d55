// The trials two at a time, with the SSE2 that every x86-64 processor has.
#include "fit/fit_kernel.h"

namespace oska::fastfit {

void DurationsSse2(const KernelInput& in, DurationSums& out) { Kernel<Lanes2>::Durations(in, out); }
void KernelSse2(const KernelInput& in, const DurationSums& ds, KernelOutput& out) {
  Kernel<Lanes2>::Run(in, ds, out);
}

}  // namespace oska::fastfit
