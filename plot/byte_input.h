// Forward reading of a byte stream through a fixed buffer, with a bounded
// look-ahead and a count of the lines passed (a line ends with LF).
#ifndef OSKA_PLOT_BYTE_INPUT_H_
#define OSKA_PLOT_BYTE_INPUT_H_

#include <cstdio>
#include <string_view>

namespace plot {

class ByteInput {
 public:
  // Look-ahead never exceeds this many bytes.
  static constexpr size_t kWindow = 4096;

  // Reads `file`, which stays the caller's.
  explicit ByteInput(std::FILE* file) : file_(file) {}
  // Reads the bytes of `text` (tests).
  explicit ByteInput(std::string_view text) : text_(text) {}

  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  // The next min(n, kWindow) bytes, fewer only at the end of the input.
  std::string_view Peek(size_t n);
  // Moves past n bytes, which Peek has shown.
  void Skip(size_t n);
  bool AtEnd() { return Peek(1).empty(); }
  // True when reading failed (not merely ended).
  bool Failed() const { return failed_; }
  // The line of the next byte, from 1.
  long Line() const { return line_; }

 private:
  std::FILE* file_ = nullptr;
  std::string_view text_;
  char buf_[2 * kWindow];
  size_t pos_ = 0, len_ = 0;
  long line_ = 1;
  bool failed_ = false;
};

}  // namespace plot

#endif  // OSKA_PLOT_BYTE_INPUT_H_
