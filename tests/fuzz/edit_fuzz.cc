// Number editing on arbitrary single and extended values, widths and digits.
// Checks that exactly w characters are written, that they are one of the
// forms a field can take, and that a shown number lies within half a unit
// of its last place of the value (nine significant digits for a float).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/edit.h"
#include "tests/fuzz/check.h"

namespace {

constexpr int kMaxWidth = 600;
char field[kMaxWidth + 64];


bool All(const char* p, int w, char c) {
  for (int k = 0; k < w; ++k)
    if (p[k] != c) return false;
  return true;
}

// The field parsed back: blanks, an optional minus, digits, a point, digits.
bool Parse(const char* p, int w, int d, long double* value, bool* negative) {
  int k = 0;
  while (k < w && p[k] == ' ') ++k;
  *negative = k < w && p[k] == '-';
  if (*negative) ++k;
  long double v = 0;
  int point = -1;
  for (; k < w; ++k) {
    if (p[k] == '.') {
      if (point >= 0) return false;
      point = k;
    } else if (p[k] >= '0' && p[k] <= '9') {
      v = v * 10 + (p[k] - '0');
    } else {
      return false;
    }
  }
  if (point < 0 || w - 1 - point != d) return false;
  *value = v / std::pow(10.0L, d);
  return true;
}

void CheckReal(int w, int d, long double v, bool single) {
  std::memset(field, '#', sizeof field);
  if (single) {
    oska::EditReal(field, w, d, static_cast<float>(v));
  } else {
    oska::EditReal(field, w, d, v);
  }
  Check(All(field + w, sizeof field - w, '#'), "nothing is written past the field");
  if (std::isnan(v)) return Check(All(field, w, '?'), "not-a-number fills the field with ?");
  if (std::isinf(v)) return Check(All(field, w, v > 0 ? '+' : '-'), "an infinity fills the field with its sign");
  if (All(field, w, '*')) return;
  long double shown;
  bool negative;
  Check(Parse(field, w, d, &shown, &negative), "a number field is blanks, sign, digits, point, digits");
  Check(!negative || v < 0, "only a negative value shows a minus sign");
  long double mag = std::fabs(v);
  long double unit = std::pow(10.0L, -d);
  int digits = single ? 9 : 18;
  // Digits below the last one that can show count as zero.
  long double lost = mag > 0 ? std::pow(10.0L, std::floor(std::log10(mag)) + 1 - digits) : 0;
  Check(std::fabs(shown - mag) <= unit / 2 + 2 * lost + (mag + unit) * 1e-15L, "the shown number is the value rounded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 + sizeof(long double)) return 0;
  int w = 1 + (data[0] | data[1] << 8) % kMaxWidth;
  int d = data[2] % (w + 2);
  long double x;
  std::memcpy(&x, data + 3, sizeof x);
  bool single = size > 3 + sizeof x && (data[3 + sizeof x] & 1);
  if (single) {
    float f;
    std::memcpy(&f, data + 3, sizeof f);
    x = f;
  }
  if (std::isfinite(x) && std::fabs(x) > 1e300L) x = std::fmod(x, 1e300L);
  CheckReal(w, d, x, single);

  int32_t i;
  std::memcpy(&i, data + 3, sizeof i);
  int m = data[2] % (w + 2);
  std::memset(field, '#', sizeof field);
  oska::EditInt(field, w, m, i);
  Check(All(field + w, sizeof field - w, '#'), "nothing is written past an integer field");
  return 0;
}
