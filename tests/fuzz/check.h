// A property of a fuzz target: when it does not hold, the input is a finding.
#ifndef OSKA_TESTS_FUZZ_CHECK_H_
#define OSKA_TESTS_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("property failed: %s\n", what);
    std::fflush(stdout);
    std::abort();
  }
}

#endif  // OSKA_TESTS_FUZZ_CHECK_H_
