// Test support for the input-output layer: runs a piece of the program with
// standard error caught, and gives back how it ended and what it wrote.
#ifndef OSKA_RECORDS_TEST_UTIL_H_
#define OSKA_RECORDS_TEST_UTIL_H_

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "oska/records/runtime.h"

namespace oska::testutil {

struct Outcome {
  int status;       // the ProgramExit status, -1 when `body` returned
  std::string err;  // the bytes written to standard error
};

template <typename F>
Outcome Catch(F body) {
  int sink = memfd_create("stderr", 0);
  int saved = dup(2);
  dup2(sink, 2);
  Outcome out{-1, {}};
  try {
    body();
  } catch (const ProgramExit& end) {
    out.status = end.status;
  }
  dup2(saved, 2);
  close(saved);
  char buf[4096];
  ssize_t n;
  off_t at = 0;
  while ((n = pread(sink, buf, sizeof buf, at)) > 0) {
    out.err.append(buf, static_cast<size_t>(n));
    at += n;
  }
  close(sink);
  return out;
}

}  // namespace oska::testutil

#endif  // OSKA_RECORDS_TEST_UTIL_H_
