// oska-plot as a function of its command line and a system: main calls it
// with the real system, the tests with one in memory.
#ifndef OSKA_PLOT_APP_H_
#define OSKA_PLOT_APP_H_

#include "system/env.h"

namespace plot {

inline constexpr int kExitDone = 0;
// The input is not a whole report, cannot be read, or an output could not
// be written.
inline constexpr int kExitBadInput = 1;
// Bad usage, or an output that would be the report being read or another
// output of the same run: refused before anything is written.
inline constexpr int kExitBadUsage = 2;

int RunPlot(oska::sys::Env& env, int argc, const char* const* argv);

// The text of --help and of --version.
extern const char kUsageText[];
extern const char kVersionText[];

}  // namespace plot

#endif  // OSKA_PLOT_APP_H_
