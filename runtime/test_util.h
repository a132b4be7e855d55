// Test support for the input-output layer: what a piece of the program
// writes to a descriptor, and how it ended.
#ifndef OSKA_RUNTIME_TEST_UTIL_H_
#define OSKA_RUNTIME_TEST_UTIL_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/runtime.h"

namespace oska::testutil {

// While alive, descriptor `fd` (1 or 2) writes into memory; Take() puts the
// descriptor back and gives the bytes written meanwhile.
class Capture {
 public:
  explicit Capture(int fd) : fd_(fd) {
    std::fflush(nullptr);
    sink_ = memfd_create("capture", 0);
    saved_ = dup(fd_);
    dup2(sink_, fd_);
  }
  ~Capture() { Take(); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::string Take() {
    if (sink_ < 0) return text_;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(sink_, buf, sizeof buf, at)) > 0) {
      text_.append(buf, static_cast<size_t>(n));
      at += n;
    }
    close(sink_);
    sink_ = -1;
    return text_;
  }

 private:
  int fd_;
  int sink_ = -1;
  int saved_ = -1;
  std::string text_;
};

struct Outcome {
  int status;       // the ProgramExit status, -1 when `body` returned
  std::string err;  // the bytes written to standard error
};

// Runs `body` with standard error captured.
template <typename F>
Outcome Catch(F body) {
  Capture err(2);
  Outcome out{-1, {}};
  try {
    body();
  } catch (const ProgramExit& end) {
    out.status = end.status;
  }
  out.err = err.Take();
  return out;
}

}  // namespace oska::testutil

#endif  // OSKA_RUNTIME_TEST_UTIL_H_
