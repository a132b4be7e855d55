/*
 * Looks a report name up in a fixed table of device names, ignoring case, and gives the device and
 * its path.
 */
#include "program/devices.h"

#include "system/ascii.h"

namespace oska {

Device FindDevice(std::string_view name, const char** node) {
  static constexpr struct {
    std::string_view name;
    Device device;
    const char* node;
  } kDevices[] = {
      {"CON", Device::kConsole, nullptr},  {"NUL", Device::kNull, "/dev/null"},
      {"PRN", Device::kPrinter, "/dev/lp0"}, {"LPT1", Device::kPrinter, "/dev/lp0"},
      {"LPT2", Device::kPrinter, "/dev/lp1"}, {"LPT3", Device::kPrinter, "/dev/lp2"},
  };
  for (const auto& d : kDevices) {
    if (EqualCaseless(name, d.name)) {
      *node = d.node;
      return d.device;
    }
  }
  // Without a match, `node` stays as the caller set it.
  return Device::kNone;
}

}  // namespace oska
