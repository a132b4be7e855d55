// The short notes a chart shows under its title: what a reader of the
// chart must know before trusting it.
#ifndef OSKA_PLOT_NOTES_H_
#define OSKA_PLOT_NOTES_H_

#include <string>
#include <vector>

#include "plot/run_analysis.h"
#include "plot/report_reader.h"

namespace plot {

// For a run with a report: d at an edge of the program's search (0.0 or
// 99.9, RAIN only); the program's largest difference more than twice the
// comparison's; where that comparison is not to be trusted (not
// determined, its band conditional on d, a poor fit, scatter that grows
// with intensity); points not in increasing order of duration; table rows
// below the first measured duration (the curve there is extrapolated).
std::vector<std::string> RunNotes(const Run& run, const Analysis& analysis);

// The printed d at an edge of the program's search, and the edges as the
// report prints d.
bool DAtEdge(const std::string& d);
std::string FirstD();
std::string LastD();

// `v` with two decimals and its sign ("+4.84", "-0.31"; "0.00" for a value
// that rounds to zero).
std::string SignedFixed(double v);

}  // namespace plot

#endif  // OSKA_PLOT_NOTES_H_
