// The two informative command lines, `oska --help` and `oska --version`:
// they print to standard output and end the program without the dialogue.
#ifndef OSKA_USAGE_H_
#define OSKA_USAGE_H_

#include <string>
#include <string_view>

namespace oska {

enum class Info { kNone, kHelp, kVersion };

// kHelp or kVersion when the command line is exactly that one argument;
// kNone for every other command line, which runs the program as usual.
Info InfoRequest(int argc, const char* const* argv);

// The usage text. The manual page and the sample deck are named where an
// installation beside `exe_dir` holds them (bin/../share/...), otherwise
// by their places in the source tree.
std::string UsageText(std::string_view exe_dir);

// "oska 1.00" and a line end.
std::string_view VersionText();

// Prints the text asked for. Returns the exit status: 0, or 255 when
// standard output did not take the whole text.
int PrintInfo(Info what);

}  // namespace oska

#endif  // OSKA_USAGE_H_
