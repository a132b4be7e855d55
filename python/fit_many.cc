#include "python/fit_many.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "fit/rain_fit.h"

namespace oska::python {
namespace {

// Series a thread takes at a time: enough that taking them costs nothing
// beside the fits (microseconds each), few enough that the threads finish
// together.
constexpr int64_t kBlock = 64;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void FitBlocks(const SeriesTable& table, const SeriesResults& out, std::atomic<int64_t>& next) {
  for (;;) {
    const int64_t first = next.fetch_add(kBlock, std::memory_order_relaxed);
    if (first >= table.count) return;
    const int64_t last = std::min(first + kBlock, table.count);
    for (int64_t k = first; k < last; ++k) {
      const int64_t at = table.offsets[k];
      const size_t n = static_cast<size_t>(table.offsets[k + 1] - at);
      const RainOutcome r = FitRain(std::span<const float>(table.t + at, n),
                                    std::span<const float>(table.i + at, n));
      const bool fitted = r.fitted();
      out.e[k] = fitted ? r.e : kNaN;
      out.b[k] = fitted ? r.b : kNaN;
      out.d[k] = fitted ? r.d : kNaN;
      out.best[k] = fitted ? r.trial : -1;
      out.refusal[k] = r.refusal;
    }
  }
}

}  // namespace

void FitMany(const SeriesTable& table, const SeriesResults& out, int threads) {
  std::atomic<int64_t> next{0};
  const int64_t blocks = (table.count + kBlock - 1) / kBlock;
  const int helpers = static_cast<int>(std::min<int64_t>(std::max(threads, 1) - 1, blocks));
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(helpers));
  for (int h = 0; h < helpers; ++h) {
    // A thread the system cannot start leaves its share to the others.
    try {
      pool.emplace_back([&] { FitBlocks(table, out, next); });
    } catch (const std::system_error&) {
      break;
    }
  }
  FitBlocks(table, out, next);
  for (std::thread& thread : pool) thread.join();
}

}  // namespace oska::python
