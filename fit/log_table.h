// The table of logarithms that the fit's trials read: X(j) = ln(T(j) + DTRY)
// as single precision stores it, for every trial. The values of d that the
// trials try are the same in every fit, and point cards hold whole durations
// from 0 to kLongestDuration, so a column per such duration serves every fit
// of a deck: it is filled on the first fit that needs it and kept. Other
// durations (fractions, negatives, beyond the longest: they reach the fit
// only from tests) get a scratch column for the current fit.
//
// Fits may run on several threads at once: a column is filled once, by the
// first fit that needs it, while the others that need it wait; the scratch
// columns are the thread's own.
#ifndef OSKA_FIT_LOG_TABLE_H_
#define OSKA_FIT_LOG_TABLE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "format/deck_format.h"
#include "format/search_grid.h"

namespace oska {

// The column of each point's duration in the current fit: kTrials values.
using Columns = const float* [kMaxPoints + 1];

class LogTable {
 public:
  LogTable();
  LogTable(const LogTable&) = delete;
  LogTable& operator=(const LogTable&) = delete;

  // DTRY of trial k, accumulated by single-precision addition of
  // kTrialStep from 0.
  float Dtry(int32_t k) const { return dtry_[k]; }

  // The column of duration t, filled if need be; null unless t is one of
  // the whole numbers 0 to kLongestDuration. NaN where t + DTRY is 0 (t = 0
  // in the first trial), which no trial reads. `count`, when not null,
  // counts the entries that needed the extended-precision logarithm.
  const float* Column(float t, std::atomic<uint64_t>* count);

  // The columns of t(1..n) into `xcol`: the table's, or for another
  // duration a scratch column computed afresh (good until the next call on
  // the same thread).
  // Returns the first trial in which every T(j) + DTRY is positive
  // (kTrials if none).
  // Whether `column` is one of the table's (not a scratch column).
  bool InTable(const float* column) const {
    return std::less_equal<const float*>()(&table_[0][0], column) &&
           std::less<const float*>()(column, &table_[0][0] + sizeof table_ / sizeof(float));
  }

  int32_t FillColumns(int32_t n, const float (&t)[kMaxPoints + 1], Columns& xcol,
                      std::atomic<uint64_t>* count);

 private:
  float dtry_[kTrials];
  float table_[kLongestDuration + 1][kTrials];
  std::once_flag filled_[kLongestDuration + 1];
};

// The table of the program's fits, made on first use.
LogTable& FitLogTable();

}  // namespace oska

#endif  // OSKA_FIT_LOG_TABLE_H_
