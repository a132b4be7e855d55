#include "runtime/edit.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace oska {

namespace {

constexpr int kDigits = 18;  // significant digits of the decimal expansion

// The magnitude as 0.D1D2...D18 times 10**e, the exact binary value rounded
// to 18 significant digits; digits beyond the first `take` read as 0 and
// `rest` tells whether one of them was not 0. Zero has all digits 0, e = 0.
struct Expansion {
  char digit[kDigits];  // 0..9
  int e = 0;
  bool rest = false;
};

template <typename T>
Expansion Expand(T magnitude, int take) {
  Expansion x;
  std::memset(x.digit, 0, sizeof x.digit);
  if (magnitude == 0) return x;
  char text[64];
  // d.ddddddddddddddddde+X: 18 significant digits, correctly rounded.
  std::to_chars_result r =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kDigits - 1);
  const char* p = text;
  for (int k = 0; k < kDigits; ++k, ++p) {
    if (*p == '.') ++p;
    x.digit[k] = static_cast<char>(*p - '0');
  }
  int exp10 = 0;  // p is at 'e', then a sign and at least two digits
  std::from_chars(p + 2, r.ptr, exp10);
  x.e = (p[1] == '-' ? -exp10 : exp10) + 1;
  for (int k = take; k < kDigits; ++k) {
    if (x.digit[k] != 0) x.rest = true;
    x.digit[k] = 0;
  }
  return x;
}

// Fills the field of w columns from the expansion by the rules of real(w.d).
// At most `limit` significant digits show; later ones are 0.
void Place(char* out, int w, int d, bool negative, Expansion& x, int limit) {
  const long long n = static_cast<long long>(x.e) + d;  // digits the field shows
  if (d < 0 || n >= w) {
    std::memset(out, '*', static_cast<size_t>(w));
    return;
  }
  bool shows_nonzero = false;
  if (n < 0) {
    // Below a tenth of the last place: d zeros, no rounding.
    x.e = -d;
  } else {
    const int keep = n < limit ? static_cast<int>(n) : limit;
    if (keep < kDigits) {
      const char r = x.digit[keep];
      bool later = x.rest;
      for (int k = keep + 1; k < kDigits && !later; ++k) later = x.digit[k] != 0;
      // An exact half goes toward zero.
      const bool up = r > 5 || (r == 5 && later);
      for (int k = keep; k < kDigits; ++k) x.digit[k] = 0;
      if (up) {
        int k = keep - 1;
        while (k >= 0 && x.digit[k] == 9) x.digit[k--] = 0;
        if (k >= 0) {
          ++x.digit[k];
        } else {
          x.digit[0] = 1;
          ++x.e;
        }
      }
    }
    for (int k = 0; k < kDigits && !shows_nonzero; ++k) shows_nonzero = x.digit[k] != 0;
  }

  const long long integer = x.e > 0 ? x.e : 0;
  const long long used = integer + 1 + d;
  if (used > w) {
    std::memset(out, '*', static_cast<size_t>(w));
    return;
  }
  long long room = w - used;
  if (integer == 0 && room >= (negative ? 2 : 1)) {
    out[--room] = '0';
  }
  if (negative && shows_nonzero) {
    if (room == 0) {
      std::memset(out, '*', static_cast<size_t>(w));
      return;
    }
    out[--room] = '-';
  }
  std::memset(out, ' ', static_cast<size_t>(room));

  // The digit of place i (1 = D1) after rounding; 0 outside the expansion.
  auto digit = [&x](long long i) -> char {
    return static_cast<char>('0' + (i >= 1 && i <= kDigits ? x.digit[i - 1] : 0));
  };
  char* p = out + (w - used);
  if (integer == 0) {
    *p++ = '.';
  } else {
    // Fields may be far wider than the expansion: past D18 all digits are 0.
    const long long copied = integer < kDigits ? integer : kDigits;
    for (long long i = 1; i <= copied; ++i) *p++ = digit(i);
    std::memset(p, '0', static_cast<size_t>(integer - copied));
    p += integer - copied;
    *p++ = '.';
  }
  for (long long j = 1; j <= d; ++j) {
    const long long i = x.e + j;
    if (i > kDigits) {
      std::memset(p, '0', static_cast<size_t>(d - j + 1));
      break;
    }
    *p++ = digit(i);
  }
}

template <typename T>
void Edit(char* out, int w, int d, T v, int take, int limit) {
  if (w <= 0) return;
  char fill = 0;
  if (std::isnan(v)) {
    fill = '?';
  } else if (std::isinf(v)) {
    fill = v > 0 ? '+' : '-';
  }
  if (fill != 0) {
    std::memset(out, fill, static_cast<size_t>(w));
    return;
  }
  const bool negative = v < 0;  // false for -0.0
  Expansion x = Expand(std::fabs(v), take);
  Place(out, w, d, negative, x, limit);
}

}  // namespace

void EditReal(char* out, int w, int d, float v) {
  // The double holds the float exactly, so its 18 digits are the float's.
  Edit(out, w, d, static_cast<double>(v), w < 10 ? w : 10, 9);
}

void EditReal(char* out, int w, int d, long double v) {
  Edit(out, w, d, v, w < kDigits ? w : kDigits, kDigits);
}

void EditInt(char* out, int w, int m, int32_t v) {
  if (w <= 0) return;
  if (m < 0) m = 0;
  uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  char digits[10];
  int k = 0;
  for (; mag != 0; mag /= 10) digits[k++] = static_cast<char>('0' + mag % 10);
  const long long shown = k > m ? k : m;
  const long long used = shown + (v < 0 ? 1 : 0);
  if (used > w) {
    std::memset(out, '*', static_cast<size_t>(w));
    return;
  }
  std::memset(out, ' ', static_cast<size_t>(w - used));
  char* p = out + (w - used);
  if (v < 0) *p++ = '-';
  std::memset(p, '0', static_cast<size_t>(shown - k));
  p += shown - k;
  while (k > 0) *p++ = digits[--k];
}

}  // namespace oska
