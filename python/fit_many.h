// Many point sets fitted at once by the program's RAIN fit, on several
// threads: the series are independent, so each thread takes the next block
// of series until none is left, and every result lands in its series'
// place.
#ifndef OSKA_PYTHON_FIT_MANY_H_
#define OSKA_PYTHON_FIT_MANY_H_

#include <cstdint>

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

// Where the results go, one element per series: e, b and d as the program
// stores them and the best trial when fitted, else NaN and -1; the refusal
// (Refusal::kNone when fitted).
struct SeriesResults {
  float* e;
  float* b;
  float* d;
  int32_t* best;
  Refusal* refusal;
};

// Fits every series of `table` on `threads` threads (1 or more; the calling
// thread is one of them).
void FitMany(const SeriesTable& table, const SeriesResults& out, int threads);

}  // namespace oska::python

#endif  // OSKA_PYTHON_FIT_MANY_H_
