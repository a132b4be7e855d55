// Forward reading of a byte stream through a fixed buffer, with a bounded
// look-ahead and a count of the lines passed (a line ends with LF).
#ifndef OSKA_PLOT_BYTE_INPUT_H_
#define OSKA_PLOT_BYTE_INPUT_H_

#include <string_view>

#include "system/env.h"

namespace plot {

class ByteInput {
 public:
  // Look-ahead never exceeds this many bytes.
  static constexpr size_t kWindow = 4096;

  // Reads `stream`, which stays the caller's.
  explicit ByteInput(oska::sys::Stream& stream) : stream_(&stream) {}
  // Reads the bytes of `text` (tests).
  explicit ByteInput(std::string_view text) : text_(text) {}

  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  // The next min(n, kWindow) bytes, fewer only at the end of the input.
  std::string_view Peek(size_t n);
  // Moves past n bytes, which Peek has shown.
  void Skip(size_t n);
  bool AtEnd() { return Peek(1).empty(); }
  // True when reading failed (not merely ended); the system's errno then.
  bool Failed() const { return error_ != 0; }
  int Error() const { return error_; }
  // The line of the next byte, from 1.
  long Line() const { return line_; }

 private:
  oska::sys::Stream* stream_ = nullptr;
  std::string_view text_;
  char buf_[2 * kWindow];
  size_t pos_ = 0, len_ = 0;
  long line_ = 1;
  int error_ = 0;
};

}  // namespace plot

#endif  // OSKA_PLOT_BYTE_INPUT_H_
