// The names typed at the prompts: a name may stand for the value of an
// environment variable, in any letter case, unless that variable is one of
// those the system and the login session set for every program.
#ifndef OSKA_NAMES_H_
#define OSKA_NAMES_H_

#include <span>
#include <string_view>

namespace oska {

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

}  // namespace oska

#endif  // OSKA_NAMES_H_
