// oska-fit as a function of its command line and a system: main calls it
// with the real system, the tests with one in memory.
#ifndef OSKA_OSKAFIT_APP_H_
#define OSKA_OSKAFIT_APP_H_

#include "system/env.h"

namespace oskafit {

inline constexpr int kExitDone = 0;
inline constexpr int kExitBadInput = 1;  // bad input, or an output not written
inline constexpr int kExitBadUsage = 2;

int RunFit(oska::sys::Env& env, int argc, const char* const* argv);

// The text of --help and of --version.
extern const char kUsageText[];
extern const char kVersionText[];

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_APP_H_
