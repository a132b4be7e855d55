// The two informative texts, of `oska --help` and `oska --version`: they
// go to standard output and end the program without a run.
#ifndef OSKA_USAGE_H_
#define OSKA_USAGE_H_

#include <string>
#include <string_view>

namespace oska {

enum class Info { kHelp, kVersion };

// The usage text: the command lines, the options and the exit statuses;
// the rest is the manual page's, which it names. The manual page and the sample deck are named where an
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
