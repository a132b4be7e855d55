#include "oskafit/text.h"

#include <cstdio>

namespace oskafit {
namespace {

// The length of the well-formed character at s[k], or 0 when none begins
// there; `taken` is then the length of the ill-formed start (at least 1).
size_t Character(std::string_view s, size_t k, size_t& taken) {
  const unsigned char c = static_cast<unsigned char>(s[k]);
  taken = 1;
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // below: overlong
    if (c == 0xED) hi = 0x9F;  // above: a surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // below: overlong
    if (c == 0xF4) hi = 0x8F;  // above: beyond U+10FFFF
  } else {
    return 0;  // a continuation byte, C0, C1 or F5 to FF
  }
  for (size_t j = 1; j < n; ++j) {
    if (k + j >= s.size()) return 0;
    const unsigned char b = static_cast<unsigned char>(s[k + j]);
    const bool ok = j == 1 ? b >= lo && b <= hi : b >= 0x80 && b <= 0xBF;
    if (!ok) return 0;
    taken = j + 1;
  }
  return n;
}

}  // namespace

bool IsUtf8(std::string_view s) {
  for (size_t k = 0; k < s.size();) {
    size_t taken = 0;
    const size_t n = Character(s, k, taken);
    if (n == 0) return false;
    k += n;
  }
  return true;
}

std::string Utf8OrReplacement(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t k = 0; k < s.size();) {
    size_t taken = 0;
    const size_t n = Character(s, k, taken);
    if (n > 0) {
      out.append(s.substr(k, n));
      k += n;
    } else {
      out += "\xEF\xBF\xBD";
      k += taken;
    }
  }
  return out;
}

std::string ShownBytes(std::string_view s) {
  std::string out;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127 && c != '\\') {
      out += ch;
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out;
}

}  // namespace oskafit
