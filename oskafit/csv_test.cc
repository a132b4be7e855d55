/*
 * Runs CsvReader over strings served in small reads, and checks the records, the delimiter and the
 * place and wording of errors. The helper Read drives the reader in its required order, Start and
 * then Next until it returns false, and hands back the error, whose empty message marks a plain
 * end of input. Every case is repeated with several read sizes, because the result must not depend
 * on where the reads are cut.
 */
#include "oskafit/csv.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace oskafit {
namespace {

using namespace std::string_literals;

// A stream that gives `step` bytes a read, so that every field and line
// end falls across the reader's refills somewhere.
class Trickle : public oska::sys::Stream {
 public:
  Trickle(std::string data, long step) : data_(std::move(data)), step_(step) {}
  long Read(char* buf, long n) override {
    const long left = static_cast<long>(data_.size() - pos_);
    // Once the data is used up this is 0, which the reader takes as the end of the input.
    const long k = std::min({n, step_, left});
    data_.copy(buf, static_cast<size_t>(k), pos_);
    pos_ += static_cast<size_t>(k);
    return k;
  }
  long Put(const char*, long) override { return -1; }

 private:
  std::string data_;
  size_t pos_ = 0;
  long step_;
};

using Records = std::vector<std::vector<std::string>>;

// The records of `data`, read `step` bytes at a time, or the error.
Records Read(const std::string& data, long step, char* delim, CsvError* error) {
  // The reader keeps a reference to the stream, so `in` has to outlive `r`.
  Trickle in(data, step);
  CsvReader r(in);
  Records out;
  if (!r.Start()) {
    *error = r.error();
    return out;
  }
  *delim = r.delimiter();
  std::vector<CsvField> f;
  // Next returns false both at the end and on an error; the records before an error are still
  // returned, and the error is copied in either case.
  while (r.Next(f)) {
    out.emplace_back();
    for (const CsvField& x : f) out.back().push_back(x.text);
  }
  *error = r.error();
  return out;
}

TEST(Csv, ReadsTheFormsOfTheStandard) {
  struct Case {
    std::string data;
    char delim;
    Records want;
  } cases[] = {
      {"a,b\r\n1,2\r\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"a,b\n1,2", ',', {{"a", "b"}, {"1", "2"}}},  // no line end at the end
      {"a;b\n1,5;2\n", ';', {{"a", "b"}, {"1,5", "2"}}},
      {"a\tb;c\td\n1\t2;3\t4\n", '\t', {{"a", "b;c", "d"}, {"1", "2;3", "4"}}},
      {"\xEF\xBB\xBF" "a,b\n", ',', {{"a", "b"}}},  // a byte-order mark
      {"\"a,1\",\"say \"\"hi\"\"\"\r\n", ',', {{"a,1", "say \"hi\""}}},
      {"\"two\r\nlines\",x\r\n", ',', {{"two\r\nlines", "x"}}},
      {"\"\",,\r\n", ',', {{"", "", ""}}},
      {"a,b\n\n1,2\n", ',', {{"a", "b"}, {""}, {"1", "2"}}},
      {"duration\n5\n", ',', {{"duration"}, {"5"}}},  // no delimiter at all
      // A field as long as a field may be.
      {"a,b\n" + std::string(kMaxFieldBytes, '7') + ",x\n", ',', {{"a", "b"}, {std::string(kMaxFieldBytes, '7'), "x"}}},
  };
  for (const Case& c : cases) {
    // One byte a read parts every CR from its LF and every quote from its double; 4096 is more
    // than the longest input here, so that each comes in a single read.
    for (long step : {1L, 3L, 4096L}) {
      char delim = 0;
      CsvError e;
      EXPECT_EQ(Read(c.data, step, &delim, &e), c.want) << c.data << " step " << step;
      EXPECT_EQ(e.message, "") << c.data;
      EXPECT_EQ(delim, c.delim) << c.data;
    }
  }
}

TEST(Csv, NamesTheLineAndColumnOfWhatIsWrong) {
  struct Case {
    std::string data;
    long line, column;
    std::string message;
  } cases[] = {
      {"a,b\n1,2\"\n", 2, 4, "a quote inside a field that does not begin with one"},
      {"a,b\n1,\"2\n3\n", 2, 3, "a quoted field is not closed before the end"},
      {"a,b\n1,\"2\"x\n", 2, 6, "'x' after the closing quote of a field"},
      {"a,b\n1,2\r3\n", 2, 4, "a CR not followed by LF"},
      {"a,b\n1,2\n3,\0\n"s, 3, 3, "a NUL byte"},
      {"a,b\n1,2\n3,45\0\n"s, 3, 5, "a NUL byte"},
      {"a,b\n1,2\n3,45\"\n"s, 3, 5, "a quote inside a field that does not begin with one"},
      {"a,b\n\"x\ny\0\"\n"s, 3, 2, "a NUL byte"},
      {"a,b\n" + std::string(kMaxFieldBytes + 1, '7') + "\n", 2, 1, "a field longer than 1024 bytes"},
      {"a\n" + std::string(kMaxFields, ',') + "\n", 2, kMaxFields + 1, "more than 256 fields in a row"},
  };
  for (const Case& c : cases) {
    for (long step : {1L, 5L, 4096L}) {
      char delim = 0;
      CsvError e;
      Read(c.data, step, &delim, &e);
      EXPECT_EQ(e.message, c.message) << c.data << " step " << step;
      // The same for every step: columns count the bytes taken, not the reads.
      EXPECT_EQ(e.line, c.line) << c.data << " step " << step;
      EXPECT_EQ(e.column, c.column) << c.data << " step " << step;
    }
  }
}

}  // namespace
}  // namespace oskafit
