// The start-up dialogue and the report heading.
#ifndef OSKA_DIALOGUE_H_
#define OSKA_DIALOGUE_H_

#include <span>

namespace oska {

// Clears the screen, shows the banner, asks for the deck and the report,
// connects units 5 and 6 and writes the report heading.
void PCOSKA();

// Fills `date` (MM/DD/YYYY and 6 blanks) and `time` (HH:MM:SS.hh and 5
// blanks) from the system clock.
void SYSTIME(std::span<char, 16> date, std::span<char, 16> time);

}  // namespace oska

#endif  // OSKA_DIALOGUE_H_
