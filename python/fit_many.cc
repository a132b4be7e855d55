#include "python/fit_many.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "fit/rain_fit.h"

namespace oska::python {
namespace {

// How often the calling thread asks whether to go on: often enough that
// Ctrl-C takes well under a tenth of a second, seldom enough to cost
// nothing beside the fits.
constexpr auto kAskEvery = std::chrono::milliseconds(5);

// Series a thread takes at a time: enough that taking them costs nothing
// beside the fits (microseconds each), few enough that the threads finish
// together and stop soon when told.
constexpr int64_t kBlock = 64;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaNDouble = std::numeric_limits<double>::quiet_NaN();

}  // namespace

bool ForEachBlock(int64_t count, int threads, int64_t block,
                  const std::function<void(int64_t, int64_t)>& work, const KeepGoing& keep_going) {
  std::atomic<int64_t> next{0};
  std::atomic<bool> stop{false};
  // The first exception of any thread (memory, say) stops them all and is
  // thrown again here once they have ended.
  std::mutex failed_lock;
  std::exception_ptr failed;
  auto fail = [&] {
    const std::lock_guard<std::mutex> hold(failed_lock);
    if (!failed) failed = std::current_exception();
    stop.store(true, std::memory_order_relaxed);
  };
  auto run = [&] {
    try {
      while (!stop.load(std::memory_order_relaxed)) {
        const int64_t first = next.fetch_add(block, std::memory_order_relaxed);
        if (first >= count) return;
        work(first, std::min(first + block, count));
      }
    } catch (...) {
      fail();
    }
  };
  const int64_t blocks = (count + block - 1) / block;
  const int helpers = static_cast<int>(std::min<int64_t>(std::max(threads, 1) - 1, blocks));
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(helpers));
  for (int h = 0; h < helpers; ++h) {
    // A thread the system cannot start leaves its share to the others.
    try {
      pool.emplace_back(run);
    } catch (const std::system_error&) {
      break;
    }
  }
  // The calling thread works too, and between its blocks asks whether to
  // go on.
  bool stopped = false;
  try {
    auto asked = std::chrono::steady_clock::now();
    while (!stop.load(std::memory_order_relaxed)) {
      const int64_t first = next.fetch_add(block, std::memory_order_relaxed);
      if (first >= count) break;
      work(first, std::min(first + block, count));
      const auto now = std::chrono::steady_clock::now();
      if (now - asked >= kAskEvery) {
        asked = now;
        if (!keep_going()) {
          stopped = true;
          stop.store(true, std::memory_order_relaxed);
        }
      }
    }
  } catch (...) {
    fail();
  }
  for (std::thread& thread : pool) thread.join();
  if (failed) std::rethrow_exception(failed);
  return !stopped;
}

bool FitMany(const SeriesTable& table, const SeriesResults& out, int threads,
             const KeepGoing& keep_going) {
  return ForEachBlock(
      table.count, threads, kBlock,
      [&](int64_t first, int64_t last) {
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
          if (fitted) {
            const analysis::Figures f = analysis::Measure({r.e, r.b, r.d}, std::span<const float>(table.t + at, n),
                                                          std::span<const float>(table.i + at, n));
            out.max_abs_pct[k] = f.max_abs_pct;
            out.rms_pct[k] = f.rms_pct;
            out.worst_under_pct[k] = f.worst_under_pct;
          } else {
            out.max_abs_pct[k] = out.rms_pct[k] = out.worst_under_pct[k] = kNaNDouble;
          }
          out.d_at_end[k] = fitted && analysis::ProgramDAtEnd(r.d);
          bool unsorted = false;
          for (size_t j = 1; j < n && !unsorted; ++j) unsorted = table.t[at + j] < table.t[at + j - 1];
          out.unsorted[k] = unsorted;
        }
      },
      keep_going);
}

}  // namespace oska::python
