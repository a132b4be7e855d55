// An input source of the units: a stream read strictly forward through a
// fixed buffer (its lines are read by lines.h). The run-time's state holds
// unit 5's.
#ifndef OSKA_RUNTIME_SOURCE_H_
#define OSKA_RUNTIME_SOURCE_H_

#include <string_view>

#include "system/env.h"

namespace oska {

// An input source read strictly forward through a fixed buffer.
struct Source {
  sys::Stream* stream = nullptr;
  bool lf_ends_line = false;  // a terminal: Enter sends LF alone
  bool eof = false;           // the end-of-file mark
  int refused = 0;            // non-zero: the file could not be opened, and
                              // the first read fails with this error
  // What the error report of a line without its line end (3023) or too long
  // (3024) adds when the line holds an LF that no CR precedes: the source's
  // lines end in LF alone. Lines separated by '\n'; empty for nothing.
  std::string_view lf_hint;
  char buf[4096];
  int pos = 0, len = 0;

  // Reads `s` from its start: `lf` when Enter sends LF alone, `hint` the
  // LF hint.
  void Reset(sys::Stream* s, bool lf, std::string_view hint = {}) {
    stream = s;
    lf_ends_line = lf;
    lf_hint = hint;
    eof = false;
    refused = 0;
    pos = len = 0;
  }
};

}  // namespace oska

#endif  // OSKA_RUNTIME_SOURCE_H_
