// The rows of a long table grouped by their series label, in the order the
// labels first appear, as fit_many and fit_least_squares_many take them:
// one pass over the rows with a hash table of the labels seen, so that it
// takes time in proportion to the rows and can be stopped part way
// (Ctrl-C) between them.
#ifndef OSKA_PYTHON_GROUP_ROWS_H_
#define OSKA_PYTHON_GROUP_ROWS_H_

#include <cstdint>
#include <vector>

#include "python/fit_many.h"

namespace oska::python {

struct Grouping {
  std::vector<int64_t> first;    // the first row of each label, in order
  std::vector<int64_t> offsets;  // first.size() + 1: label k's rows are
                                 // rows[offsets[k] .. offsets[k+1]-1]
  std::vector<int64_t> rows;     // every row, label by label, each label's
                                 // in table order; empty when the rows of
                                 // each label already stand together in
                                 // that order (rows[j] would be j)
};

// Groups the n rows whose labels are the `width` bytes at keys + j * width
// (two labels are one when their bytes are). keep_going is asked every
// million rows or so; false when it said to stop.
bool GroupRows(const uint8_t* keys, int64_t n, int64_t width, Grouping& out, const KeepGoing& keep_going);

}  // namespace oska::python

#endif  // OSKA_PYTHON_GROUP_ROWS_H_
