/*
 * Runs FindDevice over names in mixed case and over near misses, such as a trailing blank, an
 * extension or a directory, which must not count as devices.
 */
#include "program/devices.h"

#include <gtest/gtest.h>

namespace oska {
namespace {

TEST(FindDeviceTest, KnowsTheDosNames) {
  struct Case {
    const char* name;
    Device device;
    // Null where no path is expected; the path is then not compared.
    const char* node;
  } cases[] = {
      {"CON", Device::kConsole, nullptr},   {"con", Device::kConsole, nullptr},
      {"Con", Device::kConsole, nullptr},   {"NUL", Device::kNull, "/dev/null"},
      {"nul", Device::kNull, "/dev/null"},  {"PRN", Device::kPrinter, "/dev/lp0"},
      {"LPT1", Device::kPrinter, "/dev/lp0"}, {"lpt2", Device::kPrinter, "/dev/lp1"},
      {"Lpt3", Device::kPrinter, "/dev/lp2"}, {"LPT4", Device::kNone, nullptr},
      {"LPT", Device::kNone, nullptr},      {"CONS", Device::kNone, nullptr},
      {"CON ", Device::kNone, nullptr},     {"PRN.TXT", Device::kNone, nullptr},
      {"./CON", Device::kNone, nullptr},    {"", Device::kNone, nullptr},
      {"AUX", Device::kNone, nullptr},
  };
  for (const Case& c : cases) {
    // Reset for each row, so that a path left by an earlier row cannot satisfy a later one.
    const char* node = nullptr;
    EXPECT_EQ(FindDevice(c.name, &node), c.device) << c.name;
    if (c.node != nullptr) {
      EXPECT_STREQ(node, c.node) << c.name;
    }
  }
}

}  // namespace
}  // namespace oska
