// The output devices a report may be sent to, named as the dialogue has
// always named them.
#ifndef OSKA_DEVICES_H_
#define OSKA_DEVICES_H_

#include <string_view>

namespace oska {

// The output devices, named without regard to case: CON the console
// (standard output), NUL nothing (/dev/null), PRN and LPT1-LPT3 the
// printers (/dev/lp0-/dev/lp2). For kNull and kPrinter, `node` receives
// the device's path.
enum class Device { kNone, kConsole, kNull, kPrinter };
Device FindDevice(std::string_view name, const char** node);

}  // namespace oska

#endif  // OSKA_DEVICES_H_
