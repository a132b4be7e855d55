// oska-fit as a function of its command line and a system: main calls it
// with the real system, the tests with one in memory.
#ifndef OSKA_OSKAFIT_APP_H_
#define OSKA_OSKAFIT_APP_H_

#include <string>

#include "system/env.h"

namespace oskafit {

inline constexpr int kExitDone = 0;
inline constexpr int kExitBadInput = 1;  // bad input, or an output not written
inline constexpr int kExitBadUsage = 2;
// Every series read and written, but some fit of some series refused or
// not made.
inline constexpr int kExitRefused = 3;

int RunFit(oska::sys::Env& env, int argc, const char* const* argv);

// The text of --help (which names the manual page: the installed one
// beside the program, else the one in the source tree) and of --version.
std::string UsageText(oska::sys::Env& env);
extern const char kVersionText[];

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_APP_H_
