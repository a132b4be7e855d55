// oska-idf as a function of its command line and a system: main calls it
// with the real system, the tests with one in memory.
#ifndef OSKA_OSKAIDF_APP_H_
#define OSKA_OSKAIDF_APP_H_

#include "system/env.h"

namespace oskaidf {

inline constexpr int kExitDone = 0;
inline constexpr int kExitBadInput = 1;  // bad input, or an output not written
inline constexpr int kExitBadUsage = 2;

int RunIdf(oska::sys::Env& env, int argc, const char* const* argv);

// The text of --help and of --version.
extern const char kUsageText[];
extern const char kVersionText[];

}  // namespace oskaidf

#endif  // OSKA_OSKAIDF_APP_H_
