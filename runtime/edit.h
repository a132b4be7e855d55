// Number editing: real(w.d) and int(w.m) turn a number into exactly w
// characters. Values that do not fit give w asterisks; not-a-number gives
// "?", the infinities "+" and "-".
#ifndef OSKA_RUNTIME_EDIT_H_
#define OSKA_RUNTIME_EDIT_H_

#include <cstdint>

namespace oska {

// real(w.d) of a single-precision value: at most 9 significant digits show.
void EditReal(char* out, int w, int d, float v);
// real(w.d) of an extended-precision value: up to 18 significant digits.
void EditReal(char* out, int w, int d, long double v);
// int(w.m): at least m digits; int(w.0) of zero is all blanks.
void EditInt(char* out, int w, int m, int32_t v);

}  // namespace oska

#endif  // OSKA_RUNTIME_EDIT_H_
