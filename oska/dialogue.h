// The start-up: the dialogue, or the names of the command line; the report
// heading.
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
// that is the deck) is one line on standard error, "oska: NAME: reason",
// and exit status 2; nothing has been created or emptied then.
void StartWithNames(const char* deck, const char* report);

// Fills `date` (MM/DD/YYYY and 6 blanks) and `time` (HH:MM:SS.hh and 5
// blanks) from the system clock.
void ReadRunTime(std::span<char, 16> date, std::span<char, 16> time);

// The two texts of ReadRunTime for the moment `t`.
void FormatRunTime(const sys::LocalTime& t, std::span<char, 16> date, std::span<char, 16> time);

// A typed name made ready for the system, into `path` with a final NUL:
// trailing blanks removed; a name equal, without regard to case, to the
// name of an environment variable stands for its value, leading blanks
// removed, unless it is one of the system's own variables. False, with
// `path` empty, when the typed name holds a NUL byte (it names no file) or
// the result does not fit.
bool FileName(std::string_view typed, std::span<char> path);

// True when `name`, without regard to case, is a variable that the system
// or the login session sets for every program (SHELL, HOME, MAIL, LC_ALL,
// XDG_RUNTIME_DIR, ...): such a variable never stands for a typed name.
bool IsSystemVariable(std::string_view name);
// The table behind it: the names, and the beginnings that make a name one.
std::span<const std::string_view> SystemVariables();
std::span<const std::string_view> SystemVariablePrefixes();

// The output devices, named without regard to case: CON the console
// (standard output), NUL nothing (/dev/null), PRN and LPT1-LPT3 the
// printers (/dev/lp0-/dev/lp2). For kNull and kPrinter, `node` receives
// the device's path.
enum class Device { kNone, kConsole, kNull, kPrinter };
Device FindDevice(std::string_view name, const char** node);

}  // namespace oska

#endif  // OSKA_DIALOGUE_H_
