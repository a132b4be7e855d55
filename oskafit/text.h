// Texts from a table (series names above all) made safe for the programs
// that read oska-fit's output: JSON wants UTF-8, and a message shows every
// byte. (Its CSV is guarded by the one CSV writer, format/csv.h.)
#ifndef OSKA_OSKAFIT_TEXT_H_
#define OSKA_OSKAFIT_TEXT_H_

#include <string>
#include <string_view>

namespace oskafit {

// True when `s` is well-formed UTF-8: no overlong form, no surrogate, nothing
// above U+10FFFF, no sequence cut short.
bool IsUtf8(std::string_view s);

// `s` with each ill-formed sequence (its longest start that some character
// begins with, or else one byte) replaced by U+FFFD.
std::string Utf8OrReplacement(std::string_view s);

// `s` for a message: printable ASCII as it is, every other byte as \xHH.
std::string ShownBytes(std::string_view s);

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_TEXT_H_
