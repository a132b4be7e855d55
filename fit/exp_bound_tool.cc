// oska_exp_bound: checks the bound of the fit's double exponential over
// every single-precision argument it serves (|x| < kFastExpRange, 89: about
// 2.24e9 values), against expl, which the fit's stored values come from,
// and against quad precision. Exit status 0 when
// |FastExp(x) - expl(x)| <= kFastExpBound * expl(x) for every x checked.
//
//   oska_exp_bound [--threads N] [--stride S] [--no-quad]
//
// --stride S checks every S-th argument only (a quick look); --no-quad
// leaves out the comparisons with quad precision, which take most of the
// time. Not part of the program: it links libquadmath.
#include <quadmath.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "fit/fast_exp.h"

namespace {

using q = __float128;

// The bits of kFastExpRange: the arguments served are the floats of
// magnitude below it.
constexpr uint32_t kLimitBits = std::bit_cast<uint32_t>(oska::kFastExpRange);

struct Worst {
  q err = 0;
  float x = 0;
};

struct Tally {
  Worst fast_expl, fast_quad, expl_quad;
  uint64_t checked = 0;
  uint64_t over = 0;  // arguments where the bound fails
};

void Keep(Worst& w, q err, float x) {
  if (err > w.err) w = {err, x};
}

q Rel(q a, q b) { return fabsq(a - b) / b; }

void Check(uint64_t first, uint64_t last, uint64_t stride, bool quad, Tally& t) {
  // Index i < kLimitBits is the positive float of bits i; from kLimitBits
  // on, the negative float of bits i - kLimitBits.
  for (uint64_t i = first; i < last; i += stride) {
    uint32_t b = i < kLimitBits ? static_cast<uint32_t>(i)
                                : static_cast<uint32_t>(i - kLimitBits) | 0x80000000u;
    float x = std::bit_cast<float>(b);
    double d = oska::FastExp(x);
    long double l = std::exp(static_cast<long double>(x));
    q e = Rel(d, l);
    Keep(t.fast_expl, e, x);
    if (e > static_cast<q>(oska::kFastExpBound)) ++t.over;
    if (quad) {
      q exact = expq(static_cast<q>(x));
      Keep(t.fast_quad, Rel(d, exact), x);
      Keep(t.expl_quad, Rel(l, exact), x);
    }
    ++t.checked;
  }
}

void Print(const char* what, const Worst& w, int unit_exp) {
  double units = static_cast<double>(ldexpq(w.err, unit_exp));
  std::printf("%-22s max %.4f * 2^-%d  (%.3e)  at x = %a (%.9g)\n", what, units, unit_exp,
              static_cast<double>(w.err), static_cast<double>(w.x), static_cast<double>(w.x));
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  uint64_t stride = 1;
  bool quad = true;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--threads") == 0 && a + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++a])));
    } else if (std::strcmp(argv[a], "--stride") == 0 && a + 1 < argc) {
      stride = static_cast<uint64_t>(std::max(1LL, std::atoll(argv[++a])));
    } else if (std::strcmp(argv[a], "--no-quad") == 0) {
      quad = false;
    } else {
      std::fprintf(stderr, "usage: %s [--threads N] [--stride S] [--no-quad]\n", argv[0]);
      return 2;
    }
  }
  const uint64_t total = 2ull * kLimitBits;
  // Slices of whole strides, so that the arguments checked are those of
  // one pass with the stride whatever the number of threads.
  const uint64_t steps = (total + stride - 1) / stride;
  std::vector<Tally> tallies(threads);
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < threads; ++w) {
    uint64_t first = steps * w / threads * stride;
    uint64_t last = std::min(total, steps * (w + 1) / threads * stride);
    pool.emplace_back(Check, first, last, stride, quad, std::ref(tallies[w]));
  }
  for (auto& th : pool) th.join();

  Tally all;
  for (const Tally& t : tallies) {
    Keep(all.fast_expl, t.fast_expl.err, t.fast_expl.x);
    Keep(all.fast_quad, t.fast_quad.err, t.fast_quad.x);
    Keep(all.expl_quad, t.expl_quad.err, t.expl_quad.x);
    all.checked += t.checked;
    all.over += t.over;
  }
  std::printf("arguments checked: %llu of %llu (every float of magnitude below %g",
              static_cast<unsigned long long>(all.checked),
              static_cast<unsigned long long>(total), static_cast<double>(oska::kFastExpRange));
  if (stride > 1) std::printf(", every %llu-th", static_cast<unsigned long long>(stride));
  std::printf("), %u threads\n", threads);
  Print("FastExp vs expl:", all.fast_expl, 53);
  if (quad) {
    Print("FastExp vs exact:", all.fast_quad, 53);
    Print("expl vs exact:", all.expl_quad, 64);
  }
  std::printf("bound 2^-50 vs expl: %s (%llu arguments over it)\n",
              all.over == 0 ? "holds" : "FAILS", static_cast<unsigned long long>(all.over));
  return all.over == 0 ? 0 : 1;
}
