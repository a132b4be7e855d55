// The numeric field reader on arbitrary fields. Checks that it ends with a
// value or one of its two errors, that the next column lies within the
// field, and that an accepted value reads back the same from its shortest
// decimal form.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/lines.h"
#include "tests/fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: where the field starts; the rest is the card text.
  int c = 1 + data[0] % 16;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  oska::Field f = oska::ReadField(text, c, 8);
  Check(f.error == 0 || f.error == 2519 || f.error == 2530, "an error of the field reader");
  if (f.error != 0) return 0;
  Check(f.next > c && f.next <= c + 8, "the next item begins within the field or just after it");
  Check(!std::isnan(f.value), "a field never reads as not-a-number");

  oska::Field again = oska::ReadField(text, c, 8);
  Check(std::memcmp(&again, &f, sizeof f) == 0, "reading is repeatable");

  // Reparse the value from its shortest decimal form, written into a field
  // wide enough for it (an infinity is written as an overflowing number).
  char buf[64];
  std::to_chars_result r;
  if (std::isinf(f.value)) {
    std::memcpy(buf, f.value > 0 ? "1E39" : "-1E39", f.value > 0 ? 4 : 5);
    r.ptr = buf + (f.value > 0 ? 4 : 5);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, f.value, std::chars_format::scientific);
  }
  int len = static_cast<int>(r.ptr - buf);
  oska::Field back = oska::ReadField(std::string_view(buf, len), 1, len);
  Check(back.error == 0, "the value's own decimal form is a field");
  Check(std::memcmp(&back.value, &f.value, sizeof f.value) == 0, "the value reads back the same");
  return 0;
}
