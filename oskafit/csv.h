// Records of a CSV file (RFC 4180), read a record at a time from a stream:
// fields separated by one delimiter (',', ';' or tab), records ended by LF
// or CR LF, a field in double quotes holding delimiters, line ends and
// doubled quotes. Memory stays within the limits below whatever the input.
#ifndef OSKA_OSKAFIT_CSV_H_
#define OSKA_OSKAFIT_CSV_H_

#include <string>
#include <vector>

#include "system/env.h"

namespace oskafit {

// A field longer than this many bytes, or a record of more fields, is an
// error: no column of a table of points needs more.
inline constexpr size_t kMaxFieldBytes = 1024;
inline constexpr size_t kMaxFields = 256;
// The header row, from which the delimiter is told, must fit the first read.
inline constexpr size_t kReadSize = 1 << 16;

struct CsvField {
  std::string text;
  long line, column;  // where the field begins, both from 1
};

struct CsvError {
  long line = 0, column = 0;  // 0: no place (a read that failed)
  std::string message;
};

class CsvReader {
 public:
  explicit CsvReader(oska::sys::Stream& in) : in_(in) {}

  // The delimiter, told from the header row: the one of ',', ';' and tab
  // that it holds most often outside quotes (',' when it holds none).
  // Call once, before the first Next. False with error() set when the
  // input cannot be read.
  bool Start();
  char delimiter() const { return delim_; }

  // The next record into `fields`. False at the end of the input, or on an
  // error (error() tells which: its message is not empty).
  bool Next(std::vector<CsvField>& fields);
  const CsvError& error() const { return error_; }

 private:
  int Peek();  // the next byte, -1 at the end, -2 when the read failed
  void Take() { ++pos_, ++column_; }
  bool Fail(long line, long column, std::string message);

  oska::sys::Stream& in_;
  char delim_ = ',';
  std::vector<char> buf_ = std::vector<char>(kReadSize);
  size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
  long line_ = 1, column_ = 1;
  CsvError error_;
};

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_CSV_H_
