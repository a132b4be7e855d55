// A name written so that a shell reads it back as it is, for the commands
// that the program's messages suggest.
#ifndef OSKA_SHELL_WORD_H_
#define OSKA_SHELL_WORD_H_

#include <string>
#include <string_view>

namespace oska {

// `name` as a shell reads it back: bare when the shell takes every
// character of it literally, else in single quotes; "./" before a leading
// "-", so that no command takes it for an option.
std::string ShellWord(std::string_view name);

}  // namespace oska

#endif  // OSKA_SHELL_WORD_H_
