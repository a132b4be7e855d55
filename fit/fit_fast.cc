// The choice of the fit's path: the widest the processor supports, found
// once.
#include "fit/fit_fast.h"

namespace oska::fastfit {

const char* Name(Path path) {
  switch (path) {
    case Path::kSse2:
      return "sse2";
    case Path::kAvx2:
      return "avx2";
    case Path::kAvx512:
      return "avx512";
  }
  return "?";
}

bool Available(Path path) {
  __builtin_cpu_init();
  switch (path) {
    case Path::kSse2:
      return true;
    case Path::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Path::kAvx512:
      return __builtin_cpu_supports("avx512f");
  }
  return false;
}

Path Chosen() {
  static const Path path = Available(Path::kAvx512) ? Path::kAvx512
                           : Available(Path::kAvx2) ? Path::kAvx2
                                                    : Path::kSse2;
  return path;
}

void RunKernel(Path path, const KernelInput& in, KernelOutput& out) {
  if (!Available(path)) path = Path::kSse2;
  switch (path) {
    case Path::kAvx512:
      KernelAvx512(in, out);
      return;
    case Path::kAvx2:
      KernelAvx2(in, out);
      return;
    case Path::kSse2:
      break;
  }
  KernelSse2(in, out);
}

}  // namespace oska::fastfit
