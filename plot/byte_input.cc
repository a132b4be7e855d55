/*
 * Peek slides and refills a fixed buffer, from the stream or the text, until the look-ahead asked
 * for is there; Skip then advances over bytes already peeked.
 */
#include "plot/byte_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plot {

std::string_view ByteInput::Peek(size_t n) {
  n = std::min(n, kWindow);
  if (len_ - pos_ < n) {
    // This overwrites what earlier views from Peek point at. Fewer than kWindow bytes remain here,
    // so over half the buffer is free for the refill.
    std::memmove(buf_, buf_ + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    while (len_ < n) {
      size_t got = 0;
      if (stream_ != nullptr) {
        errno = 0;
        long read = error_ != 0 ? 0 : stream_->Read(buf_ + len_, static_cast<long>(sizeof buf_ - len_));
        if (read < 0) {
          error_ = errno != 0 ? errno : EIO;
        } else {
          got = static_cast<size_t>(read);
        }
      } else {
        got = std::min(text_.size(), sizeof buf_ - len_);
        std::memcpy(buf_ + len_, text_.data(), got);
        text_.remove_prefix(got);
      }
      if (got == 0) break;
      len_ += got;
    }
  }
  return {buf_ + pos_, std::min(n, len_ - pos_)};
}

void ByteInput::Skip(size_t n) {
  line_ += std::count(buf_ + pos_, buf_ + pos_ + n, '\n');
  pos_ += n;
}

}  // namespace plot
