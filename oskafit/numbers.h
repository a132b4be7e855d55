// Numbers in and out: a table's cell read as the program reads a card's
// number field, and a value written in a card's 8-column field.
#ifndef OSKA_OSKAFIT_NUMBERS_H_
#define OSKA_OSKAFIT_NUMBERS_H_

#include <string>
#include <string_view>

namespace oskafit {

// A cell holding a plain decimal number (blanks around it allowed): an
// optional sign, digits with an optional point, an optional exponent of
// E or e, an optional sign and digits. Its value is what the program's
// field reader gives for the same characters: the decimal rounded to the
// nearest float. False with `why` set (a short phrase) otherwise, or when
// the value is beyond single precision.
bool ParseNumber(std::string_view cell, float& value, std::string& why);

// The text of a card's number field (kFieldWidth columns) for `value`: the
// shortest that the field reader reads back as exactly `value`; when none
// fits, the one read back closest to it (exact false); for a value that is
// not finite, no text (exact false).
struct FieldText {
  std::string text;
  bool exact;
};
FieldText FieldFor(float value);

// The field's text read back closest to `value` (ties: the shorter): as
// many digits as the field holds.
std::string ClosestField(double value);

// The value the program's field reader gives for `text`, a card field.
float ReadBack(std::string_view text);

// The shortest decimal text that reads back as `value` (for messages).
std::string Shortest(float value);
std::string Shortest(double value);

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_NUMBERS_H_
