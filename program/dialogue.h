// The start-up: the dialogue, or the names of the command line; the report
// heading. Its parts: the screens (screens.h), the typed names and their
// aliases (names.h), the devices (devices.h), the opening of the deck and
// the report (connect.h), a name as a shell reads it (shell_word.h).
#ifndef OSKA_DIALOGUE_H_
#define OSKA_DIALOGUE_H_

#include <span>
#include <string_view>

#include "system/env.h"

namespace oska {

// Clears the screen, shows the banner, asks for the deck and the report,
// connects units 5 and 6 and writes the report heading.
void RunDialogue();

// The start without the dialogue, for the names of the command line, used
// as given: the run date and time, unit 5 on the deck `deck`, unit 6 on
// `report` (a file, or a device named as in the dialogue; null for
// standard output) and the report heading. A name that cannot serve (a
// deck that is missing, not a regular file, unreadable or being written by
// another run; a report that cannot be created, is the deck under any
// name, link or descriptor, or is locked by another run; a standard output
// or a standard error that is the deck) is one line on standard error
// (standard output when standard error is the deck), "oska: NAME: reason",
// and exit status 2; nothing has been created or emptied then.
void StartWithNames(const char* deck, const char* report);

// Fills `date` (MM/DD/YYYY and 6 blanks) and `time` (HH:MM:SS.hh and 5
// blanks) from the system clock.
void ReadRunTime(std::span<char, 16> date, std::span<char, 16> time);

// The two texts of ReadRunTime for the moment `t`.
void FormatRunTime(const sys::LocalTime& t, std::span<char, 16> date, std::span<char, 16> time);

}  // namespace oska

#endif  // OSKA_DIALOGUE_H_
