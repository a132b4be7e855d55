// ASCII letter case, for the names that the program compares without
// regard to case (devices, environment variables, the locale's name).
#ifndef OSKA_SYSTEM_ASCII_H_
#define OSKA_SYSTEM_ASCII_H_

#include <string_view>

namespace oska {

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when `a` and `b` differ at most in the case of ASCII letters.
constexpr bool EqualCaseless(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (AsciiUpper(a[k]) != AsciiUpper(b[k])) return false;
  }
  return true;
}

}  // namespace oska

#endif  // OSKA_SYSTEM_ASCII_H_
