#include "fit/log_table.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "fit/kernel_bounds.h"
#include "fit/call_sites.h"
#include "format/deck_format.h"
#include "format/search_grid.h"
#include "runtime/numeric.h"

namespace oska {
namespace {

using ld = long double;

// The scratch columns of the current fit on this thread.
thread_local float scratch[kMaxPoints + 1][kTrials];

}  // namespace

LogTable::LogTable() {
  float d = 0.0f;
  for (int k = 0; k < kTrials; ++k) {
    dtry_[k] = d;
    d = static_cast<float>(static_cast<ld>(d) + kTrialStep);
  }
}

// A negative zero takes the column of 0: its sums
// are those of +0 in every trial that reads one.
//
// A whole t up to 60 plus a DTRY below 100 needs at most 35 bits, so the
// sum is exact in double as in extended. The double log is within 2^-52 of
// logl (relative), so where v - r and v + r round to one float, with r =
// kDoubleLogBound |v|, logl's value rounds to it too; elsewhere Ln decides
// (`count` counts those). PROOF.md, "Table".
const float* LogTable::Column(float t, std::atomic<uint64_t>* count) {
  if (!(t >= 0.0f && t <= static_cast<float>(kLongestDuration))) return nullptr;
  const int w = static_cast<int>(t);
  if (t != static_cast<float>(w)) return nullptr;
  std::call_once(filled_[w], [this, w, count] {
    for (int k = 0; k < kTrials; ++k) {
      const double sum = w + static_cast<double>(dtry_[k]);
      if (!(sum > 0)) {
        table_[w][k] = std::numeric_limits<float>::quiet_NaN();
        continue;
      }
      const double v = std::log(sum);
      const double r = std::fabs(v) * bounds::kDoubleLogBound;
      const float lo = static_cast<float>(v - r), hi = static_cast<float>(v + r);
      if (lo == hi) {
        table_[w][k] = lo;
      } else {
        table_[w][k] = static_cast<float>(Ln(static_cast<ld>(w) + dtry_[k], kSiteX));
        if (count != nullptr) count->fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  return table_[w];
}

int32_t LogTable::FillColumns(int32_t n, const float (&t)[kMaxPoints + 1], Columns& xcol,
                    std::atomic<uint64_t>* count) {
  int32_t first = 0;
  for (int j = 1; j <= n; ++j) {
    xcol[j] = Column(t[j], count);
    if (xcol[j] == nullptr) {
      for (int k = 0; k < kTrials; ++k) {
        const ld sum = static_cast<ld>(t[j]) + dtry_[k];
        scratch[j][k] = sum > 0 ? static_cast<float>(Ln(sum, kSiteX))
                                 : std::numeric_limits<float>::quiet_NaN();
      }
      xcol[j] = scratch[j];
    }
    int32_t k = 0;
    while (k < kTrials && !(static_cast<ld>(t[j]) + dtry_[k] > 0)) ++k;
    if (k > first) first = k;
  }
  return first;
}

LogTable& FitLogTable() {
  static LogTable* table = new LogTable;  // about 330 kB, never freed
  return *table;
}

}  // namespace oska
