#include "python/fit_many.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "python/fit_adapter.h"

namespace oska::python {
namespace {

// Series a thread takes at a time: enough that taking them costs nothing
// beside the fits (tens of microseconds each), few enough that the threads
// finish together.
constexpr int64_t kBlock = 64;

void FitBlocks(const SeriesTable& table, const SeriesResults& out, std::atomic<int64_t>& next) {
  for (;;) {
    const int64_t first = next.fetch_add(kBlock, std::memory_order_relaxed);
    if (first >= table.count) return;
    const int64_t last = std::min(first + kBlock, table.count);
    for (int64_t k = first; k < last; ++k) {
      const int64_t at = table.offsets[k];
      const Outcome o = FitSeries(table.t + at, table.i + at, table.offsets[k + 1] - at);
      out.e[k] = o.e;
      out.b[k] = o.b;
      out.d[k] = o.d;
      out.best[k] = o.best;
      out.status[k] = static_cast<int8_t>(o.status);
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
