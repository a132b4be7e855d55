// Many point sets fitted at once, on several threads: the series are
// independent, so each thread takes the next block of series until none is
// left, and every result lands in its series' place. The caller may stop
// the work part way (Ctrl-C in Python): the threads stop after the block at
// hand and are joined before the call returns.
#ifndef OSKA_PYTHON_FIT_MANY_H_
#define OSKA_PYTHON_FIT_MANY_H_

#include <cstdint>
#include <functional>

#include "format/deck_errors.h"

namespace oska::python {

// The points of `count` series laid end to end: series k is the points
// offsets[k] .. offsets[k+1]-1 of t and i, in that order.
struct SeriesTable {
  const float* t;
  const float* i;
  const int64_t* offsets;  // count + 1 values, never decreasing
  int64_t count;
};

// Where the program's fit puts its results, one element per series: e, b
// and d as the program stores them and the best trial when fitted, else NaN
// and -1; the refusal (Refusal::kNone when fitted); whether a duration
// stands before a shorter one (the fit scores consecutive points, so their
// order counts); and the figures of the fit on its points as the analysis
// of a run gives them to oska-fit (the largest and RMS difference and the
// worst under-prediction, in %; NaN unless fitted) and whether d is at an
// end of the program's search.
struct SeriesResults {
  float* e;
  float* b;
  float* d;
  int32_t* best;
  Refusal* refusal;
  bool* unsorted;
  double* max_abs_pct;
  double* rms_pct;
  double* worst_under_pct;
  bool* d_at_end;
};

// Asked by the calling thread between its blocks, at most every few
// milliseconds: false stops the work.
using KeepGoing = std::function<bool()>;

// Runs work(first, last) for blocks of the series 0 .. count-1 on `threads`
// threads (1 or more; the calling thread is one of them), `block` series at
// a time. Returns false when keep_going said to stop: then some series were
// never given to work. Every thread has ended when it returns.
bool ForEachBlock(int64_t count, int threads, int64_t block,
                  const std::function<void(int64_t first, int64_t last)>& work,
                  const KeepGoing& keep_going);

// The program's fit of every series of `table` on `threads` threads; false
// when keep_going stopped it (the results are then partly written).
bool FitMany(const SeriesTable& table, const SeriesResults& out, int threads,
             const KeepGoing& keep_going);

}  // namespace oska::python

#endif  // OSKA_PYTHON_FIT_MANY_H_
