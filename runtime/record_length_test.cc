/*
 * Feeds command tails to the parser from one table and checks either the limit it leaves or the
 * error it ends with. Optional blanks, both letter cases, text after the digits, ignored tails and
 * numbers out of range are covered.
 */
#include "runtime/record_length.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/runtime.h"
#include "runtime/session.h"
#include "runtime/test_util.h"

namespace oska {
namespace {

using testutil::Catch;

TEST(RecordLength, FromTheCommand) {
  struct Case {
    std::string_view tail;
    int max;             // the length afterwards, when accepted
    const char* number;  // the error, when refused
  };
  // Without digits the parsed number stays 0, so "/R" and "/Rabc" fail just as "/R 0" does.
  const Case cases[] = {
      {"", kMaxRecordDefault, nullptr},
      {"/R80", 80, nullptr},
      {"/r 72", 72, nullptr},
      {"   /R   1 and more", 1, nullptr},
      {"/R65527", 65527, nullptr},
      {"/R 080x", 80, nullptr},
      {"R80", kMaxRecordDefault, nullptr},
      {"/ R80", kMaxRecordDefault, nullptr},
      {"/X80", kMaxRecordDefault, nullptr},
      {"x /R80", kMaxRecordDefault, nullptr},
      {"/", kMaxRecordDefault, nullptr},
      {"/R", 0, "3070"},
      {"/R 0", 0, "3070"},
      {"/Rabc", 0, "3070"},
      {"/R65528", 0, "3088"},
      {"/R 99999999999999999999999", 0, "3088"},
  };
  for (const Case& c : cases) {
    // A new session puts the limit back to its default, so a case whose tail is ignored cannot see
    // the length an earlier case set.
    Session session(Settings{.message_file = ""});
    testutil::Outcome o = Catch([&] { SetMaxRecordFromCommand(c.tail); });
    if (c.number == nullptr) {
      EXPECT_EQ(o.status, -1) << c.tail;
      EXPECT_EQ(MaxRecord(), c.max) << c.tail;
    } else {
      EXPECT_EQ(o.status, kExitError) << c.tail;
      EXPECT_EQ(o.err, std::string("\r\nError in OSKA      Error number ") + c.number + "\r\n")
          << c.tail;
    }
  }
}

}  // namespace
}  // namespace oska
