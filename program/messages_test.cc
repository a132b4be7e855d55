// The shipped message file against the causes that no deck or command line
// can reach: faults of the program's own layouts, and the fit's functions
// outside the arguments it gives them. Each cause is raised directly and
// the report must carry the file's text for its number. (Every cause that
// input can reach is run end to end by tests/messages/run.py.)
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/record.h"
#include "runtime/record_length.h"
#include "runtime/session.h"
#include "runtime/test_util.h"
#include "runtime/units.h"

namespace oska {
namespace {

#ifdef OSKA_SOURCE_DIR
const std::string kShipped = std::string(OSKA_SOURCE_DIR) + "/program/oska.msg";

// The text of `number` in the shipped file, empty when it has none.
std::string TextOf(int number) {
  std::ifstream in(kShipped);
  std::string line;
  const std::string key = std::to_string(number) + " ";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  }
  return {};
}

TEST(MessageTexts, CausesNoInputReaches) {
  struct Case {
    const char* cause;
    int number;
    std::function<void()> raise;
  };
  static constexpr Item kLiteral[] = {Blank(9), Lit("ab")};
  static constexpr Item kInteger[] = {Int(5)};
  static constexpr Item kNoField[] = {Lit("abc")};
  const Case cases[] = {
      {"a literal past the record length", errors::kLiteralBeyond,
       [] { Write(7, 1, kLiteral, {}); }},
      {"a text for an integer field", errors::kWrongKind,
       [] { Write(7, 1, kInteger, {Value(std::string_view("x"))}); }},
      {"a value and no field", errors::kNoValueItem,
       [] { Write(7, 1, kNoField, {Value(1)}); }},
      {"exp of 1000", errors::kExpRange, [] { Exp(1000.0L, 1); }},
      {"ln of 0", errors::kLnDomain, [] { Ln(0.0L, 1); }},
      {"rounding infinity", errors::kRoundRange,
       [] { Round(std::numeric_limits<long double>::infinity(), 1); }},
  };
  char buf[256];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    sys::MemoryStream out({}, buf, sizeof buf);
    testutil::Outcome o;
    {
      Session session(Settings{.max_record = 10, .message_file = kShipped.c_str()});
      ConnectOtherUnit(7, &out);
      o = testutil::Catch(c.raise);
    }
    const std::string text = TextOf(c.number);
    ASSERT_FALSE(text.empty()) << c.number;
    const std::string want =
        "Error number " + std::to_string(c.number) + "\r\n      " + text + "\r\n";
    EXPECT_NE(o.err.find(want), std::string::npos) << o.err;
  }
}
#endif

}  // namespace
}  // namespace oska
