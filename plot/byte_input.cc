#include "plot/byte_input.h"

#include <algorithm>
#include <cstring>

namespace plot {

std::string_view ByteInput::Peek(size_t n) {
  n = std::min(n, kWindow);
  if (len_ - pos_ < n) {
    std::memmove(buf_, buf_ + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    while (len_ < n) {
      size_t got = 0;
      if (file_ != nullptr) {
        if (!failed_) got = std::fread(buf_ + len_, 1, sizeof buf_ - len_, file_);
        if (got == 0 && std::ferror(file_)) failed_ = true;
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
