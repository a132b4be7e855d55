#include "runtime/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "runtime/record_length.h"
#include "runtime/runtime.h"
#include "runtime/test_util.h"
#include "runtime/units.h"
#include "system/env.h"

namespace oska {
namespace {

// A message file that lives as long as the value.
class Messages {
 public:
  explicit Messages(const std::string& text) {
    char name[] = "/tmp/oska-session-XXXXXX";
    int fd = mkstemp(name);
    path_ = name;
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  ~Messages() { unlink(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// The message file a session reads shows in the report of an error.
std::string ReportOf3023() { return testutil::Catch([] { IoError(1, 3023); }).err; }

// A session starts every unit afresh, and its end lets them go without
// writing: a line left open is not ended on the old destination.
TEST(Session, StartsAndEndsTheUnitsAfresh) {
  char buf[64];
  sys::MemoryStream out({}, buf, sizeof buf);
  char other[64];
  sys::MemoryStream seven({}, other, sizeof other);
  {
    Session session(Settings{.message_file = ""});
    ConnectUnit6(&out);
    ConnectOtherUnit(7, &seven);
    EmitRecord(kUnitOut, 1, " open", 5);
  }
  EXPECT_EQ(out.Written(), "\r\nopen");
  Session fresh(Settings{.message_file = ""});
  EXPECT_TRUE(FinalLineEnd());  // nothing pending, nothing written
  EXPECT_EQ(out.Written(), "\r\nopen");
  // Unit 7 is gone with the old session.
  testutil::Outcome o = testutil::Catch([] { EmitRecord(7, 2, "x", 1); });
  EXPECT_EQ(o.status, kExitError);
  EXPECT_EQ(seven.Written(), "");
}

// Sessions nest: the inner one's settings hold while it lives, the outer
// one's come back when it ends.
TEST(Session, InnerSettingsLastAsLongAsTheInnerSession) {
  Messages messages("3023 from the file\n");
  Session outer(Settings{.max_record = 80, .message_file = ""});
  EXPECT_EQ(MaxRecord(), 80);
  EXPECT_EQ(ReportOf3023(), "\r\nError at line 1 in OSKA      Error number 3023\r\n");
  {
    Session inner(Settings{.max_record = 10, .message_file = messages.path()});
    EXPECT_EQ(MaxRecord(), 10);
    EXPECT_EQ(ReportOf3023(),
              "\r\nError at line 1 in OSKA      Error number 3023\r\n      from the file\r\n");
  }
  EXPECT_EQ(MaxRecord(), 80);
  EXPECT_EQ(ReportOf3023(), "\r\nError at line 1 in OSKA      Error number 3023\r\n");
}

}  // namespace
}  // namespace oska
