#include "runtime/units.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "runtime/session.h"
#include "runtime/test_util.h"

namespace oska {
namespace {

using testutil::Catch;

// A stream whose first failing write (the `fail_at`-th, from 1) takes only
// the first `room` bytes it is given; every other write is taken whole.
// Counts the writes.
class FailingStream : public sys::Stream {
 public:
  FailingStream(int fail_at, long room) : fail_at_(fail_at), room_(room) {}
  long Read(char*, long) override { return -1; }
  long Put(const char* buf, long n) override {
    long take = ++writes_ == fail_at_ && room_ < n ? room_ : n;
    bytes_.append(buf, static_cast<size_t>(take));
    return take;
  }
  int writes_ = 0;
  std::string bytes_;

 private:
  int fail_at_;
  long room_;
};

class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // A fresh session, no messages, and an empty stream to connect.
  void Fresh() {
    out_ = sys::MemoryStream({}, buf_, sizeof buf_);
    session_.reset();
    session_.emplace(Settings{.message_file = ""});
  }
  void Emit(int unit, std::string_view rec) {
    EmitRecord(unit, 1, rec.data(), static_cast<int>(rec.size()));
  }
  std::string Written() const { return std::string(out_.Written()); }

  std::optional<Session> session_;
  char buf_[1024];
  sys::MemoryStream out_{{}, buf_, sizeof buf_};
};

TEST_F(UnitsTest, LineControlOnUnit6) {
  struct Case {
    std::string_view record;
    std::string_view bytes;
  };
  const Case cases[] = {
      {" ab", "\r\nab"}, {"0ab", "\r\n\r\nab"}, {"1ab", "\f\rab"}, {"+ab", "\rab"}, {"-ab", "ab"},
      {"Xab", "\r\nab"}, {"", "\r\n"},          {" ", "\r\n"},     {"1", "\f\r"},   {"-", ""},
  };
  for (const Case& c : cases) {
    Fresh();
    ConnectUnit6(&out_);
    Emit(kUnitOut, c.record);
    EXPECT_EQ(Written(), c.bytes) << "record \"" << c.record << "\"";
  }
}

TEST_F(UnitsTest, OtherUnitsEndEveryRecord) {
  ConnectOtherUnit(7, &out_);
  Emit(7, "1ab");
  Emit(7, "");
  Emit(7, " x ");
  EXPECT_EQ(Written(), "1ab\r\n\r\n x \r\n");
  EXPECT_TRUE(FinalLineEnd());
  EXPECT_EQ(Written(), "1ab\r\n\r\n x \r\n");
}

TEST_F(UnitsTest, FinalLineEndAfterTheLastRecord) {
  ConnectUnit6(&out_);
  EXPECT_TRUE(FinalLineEnd());  // nothing written yet: nothing to end
  EXPECT_EQ(Written(), "");
  Emit(kUnitOut, " a");
  Emit(kUnitOut, "1");
  EXPECT_TRUE(FinalLineEnd());
  EXPECT_TRUE(FinalLineEnd());  // once only
  EXPECT_EQ(Written(), "\r\na\f\r\r\n");
}

TEST_F(UnitsTest, StopEndsTheReport) {
  ConnectUnit6(&out_);
  Emit(kUnitOut, " last");
  testutil::Outcome o = Catch([] { Stop(); });
  EXPECT_EQ(o.status, kExitStop);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(Written(), "\r\nlast\r\n");
}

TEST_F(UnitsTest, ReconnectingEndsTheOldLine) {
  char other[64];
  sys::MemoryStream second({}, other, sizeof other);
  ConnectUnit6(&out_);
  Emit(kUnitOut, " a");
  ConnectUnit6(&second);
  EXPECT_EQ(Written(), "\r\na\r\n");
  EXPECT_TRUE(FinalLineEnd());
  EXPECT_EQ(second.Written(), "");  // no record yet on the new one
  Emit(kUnitOut, "");
  EXPECT_TRUE(FinalLineEnd());
  EXPECT_EQ(second.Written(), "\r\n");  // an empty record does not open a line
}

// Unit 6 never connected goes to standard output on its first write, and
// that write opens a line even when the record is empty.
TEST_F(UnitsTest, Unit6AttachesToStandardOutput) {
  testutil::Capture out(1);
  EXPECT_TRUE(FinalLineEnd());
  Emit(kUnitOut, "");
  Emit(kUnitOut, " hi");
  EXPECT_TRUE(FinalLineEnd());
  ConnectUnit6(&out_);
  Emit(kUnitOut, " file");
  ConnectUnit6(nullptr);
  Emit(kUnitOut, "");
  ConnectUnit6(nullptr);
  EXPECT_EQ(out.Take(), "\r\n\r\nhi\r\n\r\n\r\n");
  EXPECT_EQ(Written(), "\r\nfile\r\n");
}

// A write cut short anywhere: inside the line control it is 3032, inside
// the text 3033, and what went out before the cut stays written.
TEST_F(UnitsTest, FailedWrites) {
  struct Case {
    int unit;
    std::string_view record;
    size_t room;  // bytes the destination takes
    const char* number;
  };
  const Case cases[] = {
      {kUnitOut, " ab", 0, "3032"},  {kUnitOut, " ab", 1, "3032"}, {kUnitOut, " ab", 2, "3033"},
      {kUnitOut, " ab", 3, "3033"},  {kUnitOut, "0ab", 3, "3032"}, {kUnitOut, "0ab", 4, "3033"},
      {kUnitOut, "1ab", 1, "3032"},  {kUnitOut, "+ab", 1, "3033"}, {kUnitOut, "", 0, "3032"},
      {kUnitOut, "", 1, "3032"},     {kUnitOut, "1", 0, "3032"},   {kUnitOut, "1", 1, "3032"},
      {kUnitOut, "-ab", 0, "3033"},  {kUnitOut, "-ab", 1, "3033"}, {7, "ab", 0, "3033"},
      {7, "ab", 2, "3033"},          {7, "ab", 3, "3033"},         {7, "", 1, "3033"},
  };
  for (const Case& c : cases) {
    Fresh();
    char small[8];
    sys::MemoryStream bad({}, small, c.room);
    if (c.unit == kUnitOut)
      ConnectUnit6(&bad);
    else
      ConnectOtherUnit(c.unit, &bad);
    testutil::Outcome o =
        Catch([&] { EmitRecord(c.unit, 12, c.record.data(), static_cast<int>(c.record.size())); });
    EXPECT_EQ(o.status, kExitError);
    std::string want =
        std::string("Error at line 12 in OSKA      Error number ") + c.number + "\r\n";
    EXPECT_NE(o.err.find(want), std::string::npos)
        << "unit " << c.unit << " record \"" << c.record << "\" room " << c.room << "\n"
        << o.err;
    // The bytes of the whole record, cut where the destination was full.
    char whole[16];
    sys::MemoryStream good({}, whole, sizeof whole);
    Fresh();
    if (c.unit == kUnitOut)
      ConnectUnit6(&good);
    else
      ConnectOtherUnit(c.unit, &good);
    EmitRecord(c.unit, 12, c.record.data(), static_cast<int>(c.record.size()));
    EXPECT_EQ(bad.Written(), good.Written().substr(0, c.room)) << "record \"" << c.record << "\"";
    Fresh();
  }
}

// Every record is one write, the longest the program builds included.
TEST_F(UnitsTest, OneWriteARecord) {
  Session longest_records(Settings{.max_record = kMaxRecordLimit, .message_file = ""});
  std::string longest(kMaxRecordLimit, 'x');
  longest[0] = '0';
  FailingStream counted(0, 0);
  ConnectUnit6(&counted);
  const std::string_view records[] = {" ab", "", "1", "-ab", "+", longest};
  int writes = 0;
  for (std::string_view r : records) {
    Emit(kUnitOut, r);
    EXPECT_EQ(counted.writes_, ++writes) << r.substr(0, 8);
  }
  EXPECT_EQ(counted.bytes_, "\r\nab\r\n\f\rab\r\r\n\r\n" + longest.substr(1));
  ConnectOtherUnit(7, &counted);
  Emit(7, "ab");
  EXPECT_EQ(counted.writes_, writes + 1);
  EXPECT_EQ(counted.bytes_.substr(counted.bytes_.size() - 4), "ab\r\n");
  // Longer than any record the program builds: whole, in more writes.
  std::string beyond(100000, 'y');
  counted.bytes_.clear();
  Emit(7, beyond);
  EXPECT_EQ(counted.bytes_, beyond + "\r\n");
}

// The line is open before the text goes out: when the text fails, the
// report on the error still ends that line.
TEST_F(UnitsTest, LineOpenBeforeTheText) {
  FailingStream stream(1, 2);
  ConnectUnit6(&stream);
  testutil::Outcome o = Catch([] { EmitRecord(kUnitOut, 3, " text", 5); });
  EXPECT_EQ(o.status, kExitError);
  EXPECT_EQ(stream.bytes_, "\r\n\r\n");
}

}  // namespace
}  // namespace oska
