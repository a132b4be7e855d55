/*
 * Runs layouts and values through Write, WriteText and WriteFree and compares what reaches the
 * memory streams or the text variable, or else the error number in the report. The rules are laid
 * out as tables; each case starts from a fresh session, because the streams accumulate output, and
 * runs inside Catch, which turns a fatal error into a status and the report's text. Unit 7 shows
 * records as plain lines, while the last two tests use unit 6, where column 1 controls the line.
 */
#include "runtime/record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/record_length.h"
#include "runtime/session.h"
#include "runtime/test_util.h"
#include "runtime/units.h"

namespace oska {
namespace {

using testutil::Catch;

constexpr int kUnit = 7;  // records come out whole, each followed by CR LF

// Owns the session and the streams its units write to. Output is read back from the same stream
// objects that were connected, so they are members and keep their addresses when Fresh assigns new
// contents to them.
class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // A fresh session with empty streams on units 7 and 6, the maximum record
  // length `max`, no messages.
  void Fresh(int max = kMaxRecordDefault) {
    out_ = sys::MemoryStream({}, buf_, sizeof buf_);
    out6_ = sys::MemoryStream({}, buf6_, sizeof buf6_);
    // The old session ends before the next one is built, and the units are connected only once the
    // new one exists.
    session_.reset();
    session_.emplace(Settings{.max_record = max, .message_file = ""});
    ConnectOtherUnit(kUnit, &out_);
    ConnectUnit6(&out6_);
  }

  std::string Written() const { return std::string(out_.Written()); }
  std::string Written6() const { return std::string(out6_.Written()); }

  // The error number of a failed statement, from the report's first line.
  static std::string ErrorOf(const testutil::Outcome& o) {
    size_t at = o.err.find("Error number ");
    if (o.status != kExitError || at == std::string::npos) return "no error";
    // "Error number " is 13 characters long, so the number starts at at + 13 and runs up to the
    // carriage return that ends the line.
    return o.err.substr(at + 13, o.err.find('\r', at) - at - 13);
  }

  // Optional so that Fresh can replace the session several times within one test.
  std::optional<Session> session_;
  char buf_[4096];
  sys::MemoryStream out_{{}, buf_, sizeof buf_};
  char buf6_[4096];
  sys::MemoryStream out6_{{}, buf6_, sizeof buf6_};
};

// Follows Walk::Run through running out of values, restarting and repeating groups. Text items
// carry the values, so the expected records show which value landed in which pass.
TEST_F(RecordTest, LayoutWalks) {
  struct Case {
    const char* name;
    std::vector<Item> layout;
    std::vector<std::string_view> texts;
    std::string want;  // records, each with its CR LF
  };
  // In the case with five values, the first pass writes "<a,b,>" and leaves three. The walk
  // restarts at Group(2), not at "<", and writes "c,d,>". The third pass takes e and its comma,
  // then stops at the next text item with no value left, so ">" is not written.
  const Case cases[] = {
      {"values run out before blank(11) and a value item",
       {Lit("A="), Text(), Blank(11), Text(), Lit("Z")},
       {"x"},
       "A=x           \r\n"},
      {"no values: literals up to the first value item",
       {Lit("AB"), Blank(2), Text(), Lit("C")},
       {},
       "AB  \r\n"},
      {"slash after the last value item gives an empty record",
       {Text(), Slash()},
       {"x"},
       "x\r\n\r\n"},
      {"slash in the middle", {Text(), Slash(), Lit("-"), Text()}, {"a", "b"}, "a\r\n-b\r\n"},
      {"end of layout with no values left writes an empty record", {Text()}, {}, "\r\n"},
      {"restart at the start when there is no group",
       {Lit("<"), Text(), Lit(">")},
       {"a", "b", "c"},
       "<a>\r\n<b>\r\n<c>\r\n"},
      {"restart at the last outermost group with its full count",
       {Lit("<"), Group(2), Text(), Lit(","), End(), Lit(">")},
       {"a", "b", "c", "d", "e"},
       "<a,b,>\r\nc,d,>\r\ne,\r\n"},
      {"restart at the outer group, not the inner one",
       {Text(), Group(2), Lit("("), Group(2), Text(), End(), Lit(")"), End()},
       {"a", "b", "c", "d", "e", "f", "g", "h"},
       "a(bc)(de)\r\n(fg)(h\r\n"},
      {"last outermost group without a value item: restart at the start",
       {Lit("<"), Group(1), Text(), End(), Group(1), Lit("."), End()},
       {"a", "b"},
       "<a.\r\n<b.\r\n"},
      {"nested groups",
       {Group(2), Lit("x"), Group(3), Text(), End(), End()},
       {"a", "b", "c", "d", "e", "f"},
       "xabcxdef\r\n"},
      {"group of count zero is skipped",
       {Lit("["), Group(0), Lit("?"), Text(), End(), Text(), Lit("]")},
       {"a"},
       "[a]\r\n"},
      {"text(5) right-aligns, text(2) cuts, text keeps trailing blanks",
       {Text(5), Lit("|"), Text(2), Lit("|"), Text(), Lit("|"), Text(3)},
       {"ABC", "ABC", "AB  ", "ABC"},
       "  ABC|AB|AB  |ABC\r\n"},
      {"trailing blanks are written", {Text(), Blank(3)}, {"a"}, "a   \r\n"},
  };
  for (const Case& c : cases) {
    Fresh();
    // Each Value only views its text, so the table must outlive the call to Write.
    std::vector<Value> values(c.texts.begin(), c.texts.end());
    testutil::Outcome o = Catch([&] { Write(kUnit, 10, c.layout, Values(values)); });
    EXPECT_EQ(o.status, -1) << c.name << "\n" << o.err;
    EXPECT_EQ(Written(), c.want) << c.name;
  }
}

TEST_F(RecordTest, LayoutErrors) {
  struct Case {
    const char* name;
    std::vector<Item> layout;
    // A count of "v" texts to pass; -1 passes a single integer instead.
    int values;
    std::string want;
  };
  // In the case with three values, the first pass takes one and the walk restarts at Group(0).
  // That group repeats zero times, so the second pass takes nothing and ends in 2548 instead of
  // looping forever.
  const Case cases[] = {
      {"values left and no value item", {Lit("abc")}, 1, "2548"},
      {"a pass that takes no value", {Text(), Group(0), Text(), End()}, 3, "2548"},
      {"an integer for text", {Text()}, -1, "2505"},
  };
  for (const Case& c : cases) {
    Fresh();
    std::vector<Value> values;
    for (int k = 0; k < c.values; ++k) values.emplace_back(std::string_view("v"));
    if (c.values < 0) values.emplace_back(int32_t{5});
    testutil::Outcome o = Catch([&] { Write(kUnit, 10, c.layout, Values(values)); });
    EXPECT_EQ(ErrorOf(o), c.want) << c.name << "\n" << o.err;
    // The report must name the statement number given to Write, here 10.
    EXPECT_NE(o.err.find("Error at line 10 in OSKA"), std::string::npos) << c.name;
  }
}

// Against a maximum record length of 10.
TEST_F(RecordTest, MaximumRecordLength) {
  struct Case {
    const char* name;
    std::vector<Item> layout;
    std::vector<std::string_view> texts;
    std::string want;  // the record, or the error number
  };
  // Blank(9) leaves the position at column 10, so a field of 2 would end at column 11 and gives
  // 2504. Blank(10) and Blank(12) both leave it at 11, just past the record, so even an item of
  // one column gives 2532.
  const Case cases[] = {
      {"a value field filling the record", {Blank(9), Text(1)}, {"v"}, "         v\r\n"},
      {"a literal filling the record", {Blank(8), Lit("ab")}, {}, "        ab\r\n"},
      {"a value item beginning beyond it", {Blank(10), Text(1)}, {"v"}, "2532"},
      {"a literal beginning beyond it", {Blank(10), Lit("a")}, {}, "2532"},
      {"a text beginning beyond it", {Blank(12), Text()}, {"v"}, "2532"},
      {"a value field ending beyond it", {Blank(9), Text(2)}, {"v"}, "2504"},
      {"a text ending beyond it", {Blank(8), Text()}, {"vvv"}, "2504"},
      {"a literal running beyond it", {Blank(9), Lit("ab")}, {}, "2501"},
      {"trailing blanks beyond it are dropped", {Text(), Blank(20)}, {"v"}, "v         \r\n"},
      {"a later record starts again at column 1",
       {Text(), Slash(), Blank(9), Text()},
       {"1234567890", "z"},
       "1234567890\r\n         z\r\n"},
  };
  for (const Case& c : cases) {
    Fresh(10);
    std::vector<Value> values(c.texts.begin(), c.texts.end());
    testutil::Outcome o = Catch([&] { Write(kUnit, 10, c.layout, Values(values)); });
    // One string stands for either outcome, so a case that fails unexpectedly shows its error
    // number against the wanted record.
    std::string got = o.status == -1 ? Written() : ErrorOf(o);
    EXPECT_EQ(got, c.want) << c.name << "\n" << o.err;
  }
}

TEST_F(RecordTest, TextVariable) {
  // "ab" takes columns 1 and 2, the x is right-aligned in 3 to 5 and two blanks follow; columns 8
  // to 12 keep the blanks WriteText put there first.
  constexpr Item kLayout[] = {Lit("ab"), Text(3), Blank(2)};
  char var[12];
  testutil::Outcome o = Catch([&] { WriteText(var, 5, kLayout, {std::string_view("x")}); });
  EXPECT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(std::string(var, sizeof var), "ab  x       ");
  // A record for a text variable must not reach a unit as well.
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(Written6(), "");

  struct Case {
    const char* name;
    std::vector<Item> layout;
    int values;
    std::string want;
  };
  // A slash fails even with nothing after it, because beginning a second record is itself the
  // error. Values left over fail the same way when the walk tries to restart.
  const Case cases[] = {
      {"fills the variable exactly", {Blank(11), Text(1)}, 1, "           v"},
      {"blanks beyond it are dropped", {Text(1), Blank(30)}, 1, "v           "},
      {"a column beyond it", {Blank(11), Text(2)}, 1, "2504"},
      {"a slash needs a second record", {Text(1), Slash()}, 1, "2532"},
      {"values left need a second record", {Text(1)}, 2, "2532"},
      {"the maximum record length does not apply", {Blank(11), Lit("z")}, 0, "           z"},
  };
  for (const Case& c : cases) {
    // A record length of 4 is far below the 12 columns of the variable, which shows that only the
    // size of the variable limits the record.
    Fresh(4);
    std::vector<Value> values(c.values, Value(std::string_view("v")));
    // Any column the write leaves untouched would show up as '#'.
    std::fill(var, var + sizeof var, '#');
    testutil::Outcome o = Catch([&] { WriteText(var, 5, c.layout, Values(values)); });
    std::string got = o.status == -1 ? std::string(var, sizeof var) : ErrorOf(o);
    EXPECT_EQ(got, c.want) << c.name << "\n" << o.err;
  }
}

// Against a maximum record length of 10.
TEST_F(RecordTest, FreeFormTexts) {
  struct Case {
    const char* name;
    std::vector<std::string_view> texts;
    std::string want;
  };
  // Column 1 is a blank, so a record of 10 holds 9 characters of text. After "abc" only 6 columns
  // are left, so the 8 characters of "defghijk" move whole to the next record, while 21 letters
  // can only be cut, into 9, 9 and 3.
  const Case cases[] = {
      {"texts follow each other", {" ab", "cd"}, "  abcd\r\n"},
      {"a text filling the rest", {"123456789"}, " 123456789\r\n"},
      {"a text that does not fit begins a new record",
       {"abc", "defghijk"},
       " abc\r\n defghijk\r\n"},
      {"a text longer than a record is split",
       {"abcdefghijklmnopqrstu"},
       " abcdefghi\r\n jklmnopqr\r\n stu\r\n"},
      {"after a full record", {"123456789", "x"}, " 123456789\r\n x\r\n"},
      {"no texts", {}, " \r\n"},
  };
  for (const Case& c : cases) {
    Fresh(10);
    testutil::Outcome o = Catch([&] {
      // The free-form write takes a braced list; pass up to two texts.
      if (c.texts.empty()) {
        WriteFree(kUnit, 3, {});
      } else if (c.texts.size() == 1) {
        WriteFree(kUnit, 3, {c.texts[0]});
      } else {
        WriteFree(kUnit, 3, {c.texts[0], c.texts[1]});
      }
    });
    EXPECT_EQ(o.status, -1) << c.name << "\n" << o.err;
    EXPECT_EQ(Written(), c.want) << c.name;
  }
}

// Numbers are edited into exactly w columns; the kind of a real value
// chooses its editing.
TEST_F(RecordTest, NumberItems) {
  constexpr Item kLayout[] = {Real(6, 2), Lit("|"),     Int(4),   Lit("|"),    Int(5, 3),
                              Lit("|"),   Real(12, 10), Lit("|"), Real(12, 10)};
  // 0.1f and 0.1L share one layout item but print differently: the single-precision value shows
  // its error in the ninth decimal, which proves that it is edited as a float and not as an
  // extended number.
  Write(kUnit, 1, kLayout, {1.5f, int32_t{42}, int32_t{7}, 0.1f, 0.1L});
  EXPECT_EQ(Written(), "  1.50|  42|  007|0.1000000010|0.1000000000\r\n");

  constexpr Item kReal[] = {Real(6, 2)};
  constexpr Item kInt[] = {Int(4)};
  // Layout is a span, so the arrays above must stay alive while this table is used. The kind is
  // checked before the field is measured or edited, and an int item refuses both real kinds.
  const struct {
    const char* name;
    Layout layout;
    Value value;
  } wrong[] = {
      {"an integer for real", kReal, Value(int32_t{1})},
      {"a text for real", kReal, Value(std::string_view("1"))},
      {"a real for int", kInt, Value(1.0f)},
      {"an extended real for int", kInt, Value(1.0L)},
  };
  for (const auto& c : wrong) {
    Fresh();
    testutil::Outcome o = Catch([&] { Write(kUnit, 1, c.layout, {c.value}); });
    EXPECT_EQ(ErrorOf(o), "2505") << c.name;
  }

  Fresh(10);
  // The field begins inside the record at column 6 but would end at column 11, one past the limit.
  constexpr Item kTooWide[] = {Blank(5), Real(6, 2)};
  testutil::Outcome o = Catch([&] { Write(kUnit, 1, kTooWide, {1.0f}); });
  EXPECT_EQ(ErrorOf(o), "2504");
}

// The blank WriteFree puts in column 1 is used up as line control and comes out as the line end
// before the text. The blank still seen before "Durations" belongs to the text itself.
TEST_F(RecordTest, FreeFormOnUnit6BeginsANewLine) {
  WriteFree(kUnitOut, 96,
            {" Durations must be >= 0 and <= 60 and", " rounded to nearest minute - ABORT"});
  EXPECT_EQ(Written6(),
            "\r\n Durations must be >= 0 and <= 60 and rounded to nearest minute - ABORT");
}

TEST_F(RecordTest, CardCopyOnUnit6) {
  // Blank(1) supplies the line control, so the card's own first column is printed and not taken as
  // control.
  constexpr Item kCopy[] = {Blank(1), Text(80)};
  std::string card = "END";
  card.resize(80, ' ');
  Write(kUnitOut, 49, kCopy, {std::string_view(card)});
  // All 80 columns are expected, including the 77 blanks after "END", because a text field is
  // written at its full width.
  EXPECT_EQ(Written6(), "\r\n" + card);
}

}  // namespace
}  // namespace oska
