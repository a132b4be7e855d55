#include "runtime/lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/record_length.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "runtime/test_util.h"
#include "runtime/units.h"

namespace oska {
namespace {

constexpr int kStmt = 47;

// The outcome of a statement that is expected to end the program.
struct Fatal {
  int status = -1;     // -1: the program did not end
  int stmt = -1;       // from "Error at line <stmt> "
  int number = 0;      // from "Error number <number>"
};

int NumberAfter(const std::string& s, const char* label) {
  size_t at = s.find(label);
  if (at == std::string::npos) return -1;
  return std::atoi(s.c_str() + at + std::strlen(label));
}

// Runs `f` with standard error captured; returns how the program ended.
Fatal RunFatal(const std::function<void()>& f) {
  testutil::Outcome o = testutil::Catch(f);
  Fatal out;
  out.status = o.status;
  const std::string& report = o.err;
  out.stmt = NumberAfter(report, "Error at line ");
  out.number = NumberAfter(report, "Error number ");
  return out;
}

// Hands its bytes over at most `chunk` at a time, then fails when asked.
class TestStream : public sys::Stream {
 public:
  explicit TestStream(std::string data, long chunk = 1 << 30, bool fail_at_end = false)
      : data_(std::move(data)), chunk_(chunk), fail_(fail_at_end) {}
  long Read(char* buf, long n) override {
    ++reads;
    size_t k = std::min({static_cast<size_t>(n), static_cast<size_t>(chunk_), data_.size() - pos_});
    if (k == 0 && fail_) return -1;
    std::memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    return static_cast<long>(k);
  }
  long Put(const char*, long) override { return 0; }
  int reads = 0;

 private:
  std::string data_;
  size_t pos_ = 0;
  long chunk_;
  bool fail_;
};

// A line of `limit` bytes of 'x' that never ends; counts what it hands over.
class EndlessLine : public sys::Stream {
 public:
  explicit EndlessLine(long limit) : left_(limit) {}
  long Read(char* buf, long n) override {
    long k = std::min(n, left_);
    std::memset(buf, 'x', static_cast<size_t>(k));
    left_ -= k;
    handed += k;
    return k;
  }
  long Put(const char*, long) override { return 0; }
  long handed = 0;

 private:
  long left_;
};

class LinesTest : public ::testing::Test {
 protected:
  // A fresh session with no messages and the maximum record length `max`.
  void Limit(int max) {
    session_.reset();
    session_.emplace(Settings{.max_record = max, .message_file = ""});
  }
  std::optional<Session> session_{std::in_place, Settings{.message_file = ""}};

  // Reads lines of width `w` until the end of the source.
  static std::vector<std::string> ReadAll(sys::Stream* s, size_t w = 80, bool lf = false) {
    Source src;
    src.Reset(s, lf);
    std::vector<std::string> lines;
    std::vector<char> text(w);
    while (ReadLine(src, text, kStmt)) lines.emplace_back(text.data(), w);
    return lines;
  }

  static std::string Card(std::string s, size_t w = 80) {
    s.resize(w, ' ');
    return s;
  }

  static Fatal ReadFails(const std::string& data, bool lf = false) {
    TestStream s(data);
    return RunFatal([&] { ReadAll(&s, 80, lf); });
  }
};

TEST_F(LinesTest, LinesArePaddedOrCut) {
  std::string hundred(100, 'h');
  hundred[0] = 'a';
  hundred[79] = 'z';
  TestStream s("0123456789\r\n" + hundred + "\r\n\r\nEND\r\n");
  std::vector<std::string> want = {Card("0123456789"), "a" + std::string(78, 'h') + "z",
                                   Card(""), Card("END")};
  EXPECT_EQ(ReadAll(&s), want);

  TestStream name("abc.dat\r\n");
  EXPECT_EQ(ReadAll(&name, 64), std::vector<std::string>{"abc.dat" + std::string(57, ' ')});
}

// The unpadded read stores the line's characters only and says how many;
// the padded read of the same lines is that text and blanks.
TEST_F(LinesTest, UnpaddedReadGivesTheLength) {
  const std::string data = "abc.dat  \r\n\r\n" + std::string(70, 'x') + "\r\n\x1a";
  const struct {
    size_t width;
    std::vector<long> lengths;
  } cases[] = {{64, {9, 0, 64}}, {80, {9, 0, 70}}};
  for (const auto& c : cases) {
    TestStream s(data);
    Source src;
    src.Reset(&s, false);
    std::vector<char> text(c.width, '#');
    std::vector<long> got;
    for (long n; (n = ReadLineText(src, text, kStmt)) >= 0;) {
      got.push_back(n);
      const auto untouched = std::find_if(text.begin() + n, text.end(), [](char ch) { return ch != '#'; });
      EXPECT_EQ(untouched, text.end()) << "width " << c.width << ", line " << got.size();
      std::fill(text.begin(), text.end(), '#');
    }
    EXPECT_EQ(got, c.lengths) << "width " << c.width;
    EXPECT_EQ(ReadLineText(src, text, kStmt), -1);

    TestStream padded(data);
    const auto lines = ReadAll(&padded, c.width);
    ASSERT_EQ(lines.size(), c.lengths.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find_first_not_of(' ', static_cast<size_t>(c.lengths[i])), std::string::npos);
    }
  }
}

TEST_F(LinesTest, OnlyCrLfEndsALine) {
  TestStream s("A\rB\nC\r\n\r\r\n\t\x1ax\r\n");
  std::vector<std::string> want = {Card("A\rB\nC"), Card("\r"), Card("\t\x1ax")};
  EXPECT_EQ(ReadAll(&s), want);

  // A Ctrl-Z inside a line is kept wherever it stands, past column 80 too.
  std::string longer(100, 'y');
  longer[90] = 26;
  TestStream t("a\x1a\r\n" + longer + "\r\nb\r\n");
  want = {Card("a\x1a"), std::string(80, 'y'), Card("b")};
  EXPECT_EQ(ReadAll(&t), want);
}

TEST_F(LinesTest, EndOfSource) {
  TestStream empty("");
  EXPECT_TRUE(ReadAll(&empty).empty());

  TestStream first("\x1a" "A\r\n");
  EXPECT_TRUE(ReadAll(&first).empty());

  // After a Ctrl-Z at the start of a line nothing more is read, and every
  // later read returns the end at once without asking the stream.
  TestStream s("A\r\n\x1a" "B\r\nC\r\n");
  Source src;
  src.Reset(&s, false);
  char text[80];
  ASSERT_TRUE(ReadLine(src, text, kStmt));
  EXPECT_EQ(std::string(text, 80), Card("A"));
  EXPECT_FALSE(ReadLine(src, text, kStmt));
  EXPECT_TRUE(src.eof);
  int reads = s.reads;
  EXPECT_FALSE(ReadLine(src, text, kStmt));
  EXPECT_FALSE(ReadLine(src, text, kStmt));
  EXPECT_EQ(s.reads, reads);

  // Reset starts a new source.
  TestStream again("D\r\n");
  src.Reset(&again, false);
  ASSERT_TRUE(ReadLine(src, text, kStmt));
  EXPECT_EQ(text[0], 'D');
}

TEST_F(LinesTest, LineWithoutItsEndFails) {
  struct Case {
    const char* data;
    int number;
  } cases[] = {
      {"END", 3023},                  // last line without CR LF
      {"A\r\nEND", 3023},             // ... after a good line
      {"END\nRUN\n", 3023},           // LF alone is not a line end
      {"END\r", 3023},                // CR at the very end
      {"END\n\r", 3023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    Fatal f = ReadFails(c.data);
    EXPECT_EQ(f.status, kExitError);
    EXPECT_EQ(f.stmt, kStmt);
    EXPECT_EQ(f.number, c.number);
  }

  // A deck of LF-ended lines longer than the maximum record length.
  std::string lf_deck;
  for (int k = 0; k < 200; ++k) lf_deck += "T=5 I=2\n";
  EXPECT_EQ(ReadFails(lf_deck).number, 3024);

  // The good line before the bad one was delivered.
  TestStream s("A\r\nEND");
  std::vector<std::string> got;
  Fatal f = RunFatal([&] {
    Source src;
    src.Reset(&s, false);
    char text[80];
    while (ReadLine(src, text, kStmt)) got.emplace_back(text, 80);
  });
  EXPECT_EQ(f.number, 3023);
  EXPECT_EQ(got, std::vector<std::string>{Card("A")});
}

// A line that fails for want of its line end, or for its length, carries
// the source's hint after the message exactly when it holds an LF with no
// CR before it; on a terminal, where LF ends a line, never.
TEST_F(LinesTest, BareLfHint) {
  const std::string hint = "first line\nsecond";
  const std::string hint_lines = "      first line\r\n      second\r\n";
  std::string lf_long;
  for (int k = 0; k < 200; ++k) lf_long += "T=5 I=2\n";
  struct Case {
    std::string data;
    bool terminal;
    int number;
    bool hinted;
  } cases[] = {
      {"EBD\nEND\n", false, 3023, true},
      {"A\r\nB\r\nEND\nRUN", false, 3023, true},   // the bad line only counts
      {"A\nB\r\nEND", false, 3023, false},          // an LF in a good line
      {"END", false, 3023, false},
      {"END\r", false, 3023, false},
      {"AB\rC", false, 3023, false},                // a lone CR is no LF
      {lf_long, false, 3024, true},
      {std::string(2000, 'x') + "\r\n", false, 3024, false},
      {std::string(5000, 'x') + "\n", false, 3024, false},  // too long before its LF
      {"abc", true, 3023, false},
      {std::string(2000, 'y') + "\n", true, 3024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.substr(0, 40));
    TestStream s(c.data);
    testutil::Outcome o = testutil::Catch([&] {
      Source src;
      src.Reset(&s, c.terminal, hint);
      char text[80];
      while (ReadLine(src, text, kStmt)) {
      }
    });
    EXPECT_EQ(o.status, kExitError);
    std::string first = "\r\nError at line 47 in OSKA      Error number " +
                        std::to_string(c.number) + "\r\n";
    EXPECT_EQ(o.err, c.hinted ? first + hint_lines : first);
  }
}

TEST_F(LinesTest, MaximumRecordLength) {
  const int max = MaxRecord();
  std::string full(static_cast<size_t>(max), 'm');
  full[0] = 'a';
  TestStream s(full + "\r\nEND\r\n");
  std::vector<std::string> want = {"a" + std::string(79, 'm'), Card("END")};
  EXPECT_EQ(ReadAll(&s), want);

  EXPECT_EQ(ReadFails(full + "m\r\n").number, 3024);
  // A lone CR is a character of the line like any other.
  EXPECT_EQ(ReadFails(full + "\rm\r\n").number, 3024);

  // The largest length, over many refills of the buffer.
  Limit(kMaxRecordLimit);
  std::string big(kMaxRecordLimit, 'b');
  TestStream b(big + "\r\nEND\r\n");
  want = {std::string(80, 'b'), Card("END")};
  EXPECT_EQ(ReadAll(&b), want);
  EXPECT_EQ(ReadFails(big + "b\r\n").number, 3024);

  // A maximum below the card width still bounds the line.
  Limit(50);
  TestStream c(std::string(50, 'c') + "\r\n");
  EXPECT_EQ(ReadAll(&c), std::vector<std::string>{Card(std::string(50, 'c'))});
  EXPECT_EQ(ReadFails(std::string(51, 'c') + "\r\n").number, 3024);
}

TEST_F(LinesTest, HugeLineIsRefusedEarly) {
  for (int max : {kMaxRecordDefault, kMaxRecordLimit}) {
    Limit(max);
    EndlessLine s(1L << 30);
    Fatal f = RunFatal([&] { ReadAll(&s); });
    EXPECT_EQ(f.number, 3024);
    EXPECT_GT(s.handed, max);
    EXPECT_LE(s.handed, max + static_cast<long>(sizeof(Source::buf)));
  }
}

TEST_F(LinesTest, FailedReads) {
  for (const char* data : {"", "AB", "A\r\n", "A\r"}) {
    SCOPED_TRACE(data);
    TestStream s(data, 1 << 30, /*fail_at_end=*/true);
    Fatal f = RunFatal([&] { ReadAll(&s); });
    EXPECT_EQ(f.status, kExitError);
    EXPECT_EQ(f.stmt, kStmt);
    EXPECT_EQ(f.number, 3087);
  }
}

TEST_F(LinesTest, BufferBoundaries) {
  const size_t kBuf = sizeof(Source::buf);
  // 49 cards of 82 bytes, then a line whose CR is the last byte of the
  // first buffer and whose LF is the first of the next.
  std::string deck;
  std::vector<std::string> want;
  for (int k = 0; k < 49; ++k) {
    std::string card(80, static_cast<char>('A' + k % 26));
    deck += card + "\r\n";
    want.push_back(card);
  }
  std::string split(kBuf - 1 - deck.size(), 's');
  deck += split + "\r\n";
  ASSERT_EQ(deck[kBuf - 1], '\r');
  ASSERT_EQ(deck[kBuf], '\n');
  want.push_back(Card(split));
  // A lone CR at a boundary stays in the line.
  std::string lone(2 * kBuf - 1 - deck.size(), 'l');
  deck += lone + "\rZ\r\n";
  ASSERT_EQ(deck[2 * kBuf - 1], '\r');
  want.push_back(std::string(80, 'l'));
  deck += "END\r\n";
  want.push_back(Card("END"));

  Limit(8000);
  TestStream s(deck);
  EXPECT_EQ(ReadAll(&s), want);
  // Each read of the stream fills the buffer: about one per 4096 bytes.
  EXPECT_LE(static_cast<size_t>(s.reads), deck.size() / kBuf + 2);

  // The lone CR and what follows it, at column 78 of a short line.
  std::string tail = std::string(kBuf - 1, '-') + "\r\n" + std::string(77, 't') + "\rZ\r\n";
  TestStream t(tail);
  want = {std::string(80, '-'), std::string(77, 't') + "\rZ "};
  EXPECT_EQ(ReadAll(&t), want);

  // A Ctrl-Z that is the first byte of a new buffer still ends the source.
  std::string z = std::string(kBuf - 2, 'z') + "\r\n\x1a" "A\r\n";
  TestStream u(z);
  EXPECT_EQ(ReadAll(&u), std::vector<std::string>{std::string(80, 'z')});
}

TEST_F(LinesTest, AnyChunking) {
  const std::string deck = "RAIN\r\nT=5,  1.5\r\r\n\r\n\ra\nb\r\n" + std::string(90, 'q') +
                           "\r\n\rEND\r\n\x1a" "after\r\n";
  const std::vector<std::string> want = {Card("RAIN"), Card("T=5,  1.5\r"), Card(""),
                                         Card("\ra\nb"), std::string(80, 'q'), Card("\rEND")};
  for (long chunk : {1L, 2L, 3L, 7L, 4096L}) {
    SCOPED_TRACE(chunk);
    TestStream s(deck, chunk);
    EXPECT_EQ(ReadAll(&s), want);
  }
}

TEST_F(LinesTest, TerminalLines) {
  for (long chunk : {1L, 4096L}) {
    SCOPED_TRACE(chunk);
    TestStream s("abc.dat\ndeck.out\r\n\nx\ry\n\r\r\n\x1a" "later\n", chunk);
    std::vector<std::string> want = {Card("abc.dat", 64), Card("deck.out", 64), Card("", 64),
                                     Card("x\ry", 64), Card("\r", 64)};
    EXPECT_EQ(ReadAll(&s, 64, /*lf=*/true), want);
  }
  EXPECT_EQ(ReadFails("abc", /*lf=*/true).number, 3023);
  EXPECT_EQ(ReadFails("abc\r", /*lf=*/true).number, 3023);
}

// Fields --------------------------------------------------------------------

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kOk = 0;

struct FieldCase {
  const char* text;
  int c, w;
  int error;
  float value;
  int next;  // 0: c + w
};

std::string Show(float v) {
  char s[64];
  std::snprintf(s, sizeof s, "%.9g (%a)", v, v);
  return s;
}

void CheckFields(std::initializer_list<FieldCase> cases) {
  for (const FieldCase& k : cases) {
    SCOPED_TRACE(std::string("field \"") + k.text + "\" at " + std::to_string(k.c));
    Field f = ReadField(k.text, k.c, k.w);
    EXPECT_EQ(f.error, k.error);
    if (k.error != kOk) continue;
    // Bit for bit: the sign of a zero and the infinities count.
    EXPECT_EQ(std::bit_cast<uint32_t>(f.value), std::bit_cast<uint32_t>(k.value))
        << Show(f.value) << " instead of " << Show(k.value);
    EXPECT_EQ(f.next, k.next != 0 ? k.next : k.c + k.w);
  }
}

TEST(FieldTest, FreeForm) {
  CheckFields({
      {"     5.0", 1, 8, kOk, 5.0f, 0},
      {"  -2.5  ", 1, 8, kOk, -2.5f, 0},
      {"1 2 3   ", 1, 8, kOk, 123.0f, 0},
      {"        ", 1, 8, kOk, 0.0f, 0},
      {"", 1, 8, kOk, 0.0f, 0},
      {"   .5   ", 1, 8, kOk, 0.5f, 0},
      {"1.5E 2  ", 1, 8, kOk, 150.0f, 0},
      {"15D-1   ", 1, 8, kOk, 1.5f, 0},
      {"\t5", 1, 8, kOk, 5.0f, 0},
      {"5\t\t\t\t\t\t\t", 1, 8, kOk, 5.0f, 0},
      {"1\t2", 1, 8, kOk, 12.0f, 0},
      {"+       ", 1, 8, kOk, 0.0f, 0},
      {"+", 1, 8, kOk, 0.0f, 0},
      {"-  \t", 1, 8, kOk, -0.0f, 0},
      {"125", 1, 8, kOk, 125.0f, 0},
      {"5       ", 1, 8, kOk, 5.0f, 0},
      {"+5", 1, 8, kOk, 5.0f, 0},
      {"- 5", 1, 8, kOk, -5.0f, 0},
      {"-.5", 1, 8, kOk, -0.5f, 0},
      {"5.", 1, 8, kOk, 5.0f, 0},
      {".", 1, 8, kOk, 0.0f, 0},
      {"-0", 1, 8, kOk, -0.0f, 0},
      {"-0.000", 1, 8, kOk, -0.0f, 0},
      {"0.1", 1, 8, kOk, 0.1f, 0},
      {"12345678", 1, 8, kOk, 12345678.0f, 0},
  });
}

TEST(FieldTest, Exponents) {
  CheckFields({
      {"1.5E2", 1, 8, kOk, 150.0f, 0},
      {"1.5e2", 1, 8, kOk, 150.0f, 0},
      {"15D1", 1, 8, kOk, 150.0f, 0},
      {"15d1", 1, 8, kOk, 150.0f, 0},
      {"1.5-2", 1, 8, kOk, 0.015f, 0},
      {"2+3", 1, 8, kOk, 2000.0f, 0},
      {"-2 +3", 1, 8, kOk, -2000.0f, 0},
      {".5-1", 1, 8, kOk, 0.05f, 0},
      {"1.5 E 2", 1, 8, kOk, 150.0f, 0},
      {"1E 2 3", 1, 8, kOk, 1e23f, 0},
      {"1E- 2", 1, 8, kOk, 0.01f, 0},
      {"1E+02", 1, 8, kOk, 100.0f, 0},
      {"E5", 1, 8, kOk, 0.0f, 0},  // no digits: zero
      {"-E5", 1, 8, kOk, -0.0f, 0},
      {"0E99", 1, 8, kOk, 0.0f, 0},
      {"0.000E99", 1, 8, kOk, 0.0f, 0},
      {"-0E-99", 1, 8, kOk, -0.0f, 0},
      {"1E38", 1, 8, kOk, 1e38f, 0},
  });
}

TEST(FieldTest, OutsideTheFloatRange) {
  CheckFields({
      {"1E99", 1, 8, kOk, kInf, 0},
      {"-1E99", 1, 8, kOk, -kInf, 0},
      {"1E-99", 1, 8, kOk, 0.0f, 0},
      {"-1E-99", 1, 8, kOk, -0.0f, 0},
      {"1E99999999", 1, 10, kOk, kInf, 0},
      {"-1E-999999999999", 1, 16, kOk, -0.0f, 0},
      {"3.4028235E38", 1, 12, kOk, std::numeric_limits<float>::max(), 0},
      {"3.4028236E38", 1, 12, kOk, kInf, 0},
      // Subnormals are rounded, not flushed: 2**-150 is about 7.0065E-46.
      {"1.4E-45", 1, 8, kOk, std::numeric_limits<float>::denorm_min(), 0},
      {"8E-46", 1, 8, kOk, std::numeric_limits<float>::denorm_min(), 0},
      {"7E-46", 1, 8, kOk, 0.0f, 0},
      {"-7E-46", 1, 8, kOk, -0.0f, 0},
      {"1E-40", 1, 8, kOk, 1e-40f, 0},
  });
}

TEST(FieldTest, SignificantDigits) {
  CheckFields({
      // 2**24 + 1 and 2**24 + 3 lie halfway between floats: ties go to even.
      {"16777217", 1, 8, kOk, 16777216.0f, 0},
      {"16777219", 1, 8, kOk, 16777220.0f, 0},
      // 18 significant digits take part; the 19th does not.
      {"16777217.0000000001", 1, 19, kOk, 16777218.0f, 0},
      {"16777217.00000000001", 1, 20, kOk, 16777216.0f, 0},
      {"16777217.00000000009", 1, 20, kOk, 16777216.0f, 0},
      // Leading zeros are not significant.
      {"0.0000000000000000001", 1, 21, kOk, 1e-19f, 0},
      {"00000000000000000016777217.0000000001", 1, 37, kOk, 16777218.0f, 0},
      // Digits past the 18th still move the point.
      {"3000000000000000000000", 1, 22, kOk, 3e21f, 0},
      {"1234567890123456789.5E-3", 1, 24, kOk, 1.23456789012345678e15f, 0},
  });
}

TEST(FieldTest, Commas) {
  CheckFields({
      {"5,", 1, 8, kOk, 5.0f, 3},
      {",", 1, 8, kOk, 0.0f, 2},
      {"1.5,9999", 1, 8, kOk, 1.5f, 5},
      {"- ,", 1, 8, kOk, -0.0f, 4},
      {"1E2,x", 1, 8, kOk, 100.0f, 5},
      {"T=5,    I=2.5", 3, 8, kOk, 5.0f, 5},
      {"12345678,", 1, 8, kOk, 12345678.0f, 0},  // comma past the field
  });
}

TEST(FieldTest, ColumnsAndTextEnd) {
  CheckFields({
      {"T=  5.0   I=  2.5", 3, 8, kOk, 5.0f, 11},
      {"T=  5.0   I=  2.5", 13, 8, kOk, 2.5f, 21},
      {"T=", 3, 8, kOk, 0.0f, 11},
      {"T=      -", 3, 8, kOk, -0.0f, 11},  // column 10 is past the text
      {"T=       -", 3, 8, 2530, 0.0f, 0},
      {"T=1234567899", 3, 8, kOk, 12345678.0f, 11},
  });
}

TEST(FieldTest, BadFields) {
  CheckFields({
      {"       -", 1, 8, 2530, 0.0f, 0},
      {"       +", 1, 8, 2530, 0.0f, 0},
      {"-", 1, 1, 2530, 0.0f, 0},
      {"-,", 1, 8, 2530, 0.0f, 0},
      {"  +,", 1, 8, 2530, 0.0f, 0},
      {"1.2.3", 1, 8, 2519, 0.0f, 0},
      {"5 min", 1, 8, 2519, 0.0f, 0},
      {"1E", 1, 8, 2519, 0.0f, 0},
      {"1E      ", 1, 8, 2519, 0.0f, 0},
      {"1E+", 1, 8, 2519, 0.0f, 0},
      {"1E,", 1, 8, 2519, 0.0f, 0},
      {"1.5-", 1, 8, 2519, 0.0f, 0},
      {"1.5- 2", 1, 8, 2519, 0.0f, 0},
      {"1.5-,2", 1, 8, 2519, 0.0f, 0},
      {"1E2.", 1, 8, 2519, 0.0f, 0},
      {"1E2E", 1, 8, 2519, 0.0f, 0},
      {"1E2-3", 1, 8, 2519, 0.0f, 0},
      {"1E+-2", 1, 8, 2519, 0.0f, 0},
      {"1EE2", 1, 8, 2519, 0.0f, 0},
      {"1-2-3", 1, 8, 2519, 0.0f, 0},
      {"--5", 1, 8, 2519, 0.0f, 0},
      {"+-5", 1, 8, 2519, 0.0f, 0},
      {"-E", 1, 8, 2519, 0.0f, 0},
      {"5x", 1, 8, 2519, 0.0f, 0},
      {"x", 1, 8, 2519, 0.0f, 0},
      {"5\r", 1, 8, 2519, 0.0f, 0},
      {"1.5F2", 1, 8, 2519, 0.0f, 0},
      {"5;", 1, 8, 2519, 0.0f, 0},
  });
}

TEST_F(LinesTest, RdrealStopsOnABadField) {
  int next = 0;
  EXPECT_EQ(ReadRealField("T=5.0     I=2.5", 3, 8, next, 91), 5.0f);
  EXPECT_EQ(next, 11);

  // The point-card layout: a comma moves the second field.
  std::string card = Card("T=5,  1.5     9.0");
  EXPECT_EQ(ReadRealField(card, 3, 8, next, 91), 5.0f);
  EXPECT_EQ(ReadRealField(card, next + 2, 8, next, 91), 1.5f);
  EXPECT_EQ(next, 15);

  struct Case {
    const char* text;
    int stmt, number;
  } cases[] = {{"E=1.2.3", 68, 2519}, {"B=       -", 73, 2530}, {"D=5 min", 78, 2519}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fatal f = RunFatal([&] { ReadRealField(c.text, 3, 8, next, c.stmt); });
    EXPECT_EQ(f.status, kExitError);
    EXPECT_EQ(f.stmt, c.stmt);
    EXPECT_EQ(f.number, c.number);
  }
}

}  // namespace
}  // namespace oska
