// The report of one run as the program writes it, made in memory: the
// program's own fit and report on a deck of the given points or
// coefficients, with unit 6 in a buffer.
#ifndef OSKA_PYTHON_REPORT_RUN_H_
#define OSKA_PYTHON_REPORT_RUN_H_

#include <cstdint>
#include <string>

namespace oska::python {

// What the run wrote to unit 6, from the line control of its first record
// to its last record (the page eject, or the deck-error record of a refused
// run); `refused` tells which.
struct RunReport {
  bool refused;
  std::string bytes;
};

// A RAIN run of the n points t[0..n-1], i[0..n-1] (n at most the points a
// run holds, each duration a whole minute from 0 to 60).
RunReport RainReport(const float* t, const float* i, int64_t n);

// An EBD run with these coefficients.
RunReport EbdReport(float e, float b, float d);

}  // namespace oska::python

#endif  // OSKA_PYTHON_REPORT_RUN_H_
