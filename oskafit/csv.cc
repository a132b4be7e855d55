/*
 * Splits a byte stream into CSV records, holding one buffer of input at a time. Start fills the
 * buffer with the header row and picks the delimiter without taking the row, so the first Next
 * returns the header itself. Next then works through Peek, which refills the buffer when it runs
 * out, and Take, which moves the position and the column together. Line ends are counted in Next,
 * so that an error can name the line and column where it arose.
 */
#include "oskafit/csv.h"

#include <cstring>
#include <string>

namespace oskafit {
namespace {

constexpr char kQuote = '"';

// Names a byte for an error message: a printable one in single quotes, others in hex, as 0x07
// gives "the byte 0x07".
std::string Shown(int c) {
  if (c == '\t') return "a tab";
  if (c == '\r') return "a CR";
  if (c >= 32 && c < 127) return std::string("'") + static_cast<char>(c) + "'";
  char b[16];
  std::snprintf(b, sizeof b, "0x%02X", static_cast<unsigned>(c) & 0xFFu);
  return std::string("the byte ") + b;
}

}  // namespace

// Refills only when every byte held has been taken, and a refill overwrites the buffer, so an
// index into buf_ from before a Peek may be stale after it. The byte goes through unsigned char,
// as 0xFF would otherwise read as -1, the end.
int CsvReader::Peek() {
  if (pos_ == len_) {
    if (ended_) return -1;
    const long n = in_.Read(buf_.data(), static_cast<long>(buf_.size()));
    if (n < 0) return -2;
    if (n == 0) {
      ended_ = true;
      return -1;
    }
    pos_ = 0;
    len_ = static_cast<size_t>(n);
  }
  return static_cast<unsigned char>(buf_[pos_]);
}

// Returns false, so that a caller can record the error and return in one statement.
bool CsvReader::Fail(long line, long column, std::string message) {
  error_ = {line, column, std::move(message)};
  return false;
}

bool CsvReader::Start() {
  // The header row, whole, into the buffer (a pipe may give it in pieces).
  auto header_ends = [this] {
    // Each call scans again from the start of the buffer, so the quote state is right however the
    // reads were cut. A doubled quote flips the state twice and leaves it as it was.
    bool quoted = false;
    for (size_t k = 0; k < len_; ++k) {
      if (buf_[k] == kQuote) quoted = !quoted;
      if (!quoted && buf_[k] == '\n') return true;
    }
    return false;
  };
  while (!ended_ && len_ < buf_.size() && !header_ends()) {
    const long n = in_.Read(buf_.data() + len_, static_cast<long>(buf_.size() - len_));
    if (n < 0) return Fail(0, 0, "cannot be read");
    if (n == 0) ended_ = true;
    len_ += static_cast<size_t>(n);
  }
  // A byte-order mark, as spreadsheets write, is not part of the header.
  if (len_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  int counts[3] = {0, 0, 0};
  const char kinds[3] = {',', ';', '\t'};
  bool quoted = false;
  for (size_t k = pos_; k < len_ && (quoted || buf_[k] != '\n'); ++k) {
    if (buf_[k] == kQuote) quoted = !quoted;
    for (int j = 0; j < 3; ++j) counts[j] += !quoted && buf_[k] == kinds[j];
  }
  // Only a strictly larger count wins, so a tie goes to the earlier kind: a header "a,b;c" has one
  // of each and is split at the comma.
  int best = 0;
  for (int j = 1; j < 3; ++j) {
    if (counts[j] > counts[best]) best = j;
  }
  delim_ = kinds[best];
  return true;
}

bool CsvReader::Next(std::vector<CsvField>& fields) {
  fields.clear();
  int c = Peek();
  if (c == -2) return Fail(0, 0, "cannot be read");
  if (c == -1) return false;
  for (;;) {
    // Checked before the field is added: with 256 fields held, the place named is where the 257th
    // would begin.
    if (fields.size() == kMaxFields) {
      return Fail(line_, column_, "more than " + std::to_string(kMaxFields) + " fields in a row");
    }
    fields.push_back({std::string(), line_, column_});
    std::string& text = fields.back().text;
    c = Peek();
    if (c == kQuote) {
      // Kept for a quote that is never closed: the error is found only at the end of the input,
      // perhaps many lines on, but names the opening quote.
      const long open_line = line_, open_column = column_;
      Take();
      for (;;) {
        c = Peek();
        if (c == -2) return Fail(0, 0, "cannot be read");
        if (c == -1) {
          return Fail(open_line, open_column, "a quoted field is not closed before the end");
        }
        if (c == 0) return Fail(line_, column_, "a NUL byte");
        Take();
        if (c == kQuote) {
          // A quote followed by another stands for one: the second is taken, and `c`, still a
          // quote, is added once below. Followed by anything else, it closes the field.
          if (Peek() != kQuote) break;
          Take();
        } else if (c == '\n') {
          ++line_;
          column_ = 1;
        }
        if (text.size() == kMaxFieldBytes) {
          return Fail(fields.back().line, fields.back().column,
                      "a field longer than " + std::to_string(kMaxFieldBytes) + " bytes");
        }
        text.push_back(static_cast<char>(c));
      }
      c = Peek();
      if (c >= 0 && c != delim_ && c != '\r' && c != '\n') {
        return Fail(line_, column_, Shown(c) + " after the closing quote of a field");
      }
    } else {
      for (;;) {
        // Must come before the scan: a refill sets pos_ back to 0, where the scan then has to
        // start.
        c = Peek();
        if (c == -2) return Fail(0, 0, "cannot be read");
        // The run of the field's bytes in the buffer, taken whole: up to
        // the first that ends the field or is refused in it.
        size_t end = pos_;
        while (end < len_) {
          const char b = buf_[end];
          if (b == delim_ || b == '\r' || b == '\n' || b == kQuote || b == '\0') break;
          ++end;
        }
        if (end > pos_) {
          const size_t run = end - pos_;
          if (text.size() + run > kMaxFieldBytes) {
            return Fail(fields.back().line, fields.back().column,
                        "a field longer than " + std::to_string(kMaxFieldBytes) + " bytes");
          }
          text.append(buf_.data() + pos_, run);
          pos_ = end;
          column_ += static_cast<long>(run);
          // Round again, since the run may have stopped at the end of the buffer and not of the
          // field: "12" at the end of one read and "34" at the start of the next make "1234".
          continue;
        }
        if (c < 0 || c == delim_ || c == '\r' || c == '\n') break;
        if (c == 0) return Fail(line_, column_, "a NUL byte");
        if (c == kQuote) return Fail(line_, column_, "a quote inside a field that does not begin with one");
      }
    }
    if (c == delim_) {
      Take();
      // A delimiter always opens another field, even with nothing after it, so "a," is two fields,
      // the second empty.
      continue;
    }
    if (c == '\r') {
      Take();
      // Take has already moved past the CR, hence the 1 taken off to name the CR's own column.
      if (Peek() != '\n') return Fail(line_, column_ - 1, "a CR not followed by LF");
    }
    // After a CR, `c` still holds it and the LF is the next byte, so this Take removes the LF in
    // both cases. At the end of the input nothing is taken, and the following call returns false.
    if (c == '\r' || c == '\n') {
      Take();
      ++line_;
      column_ = 1;
    }
    return true;
  }
}

}  // namespace oskafit
