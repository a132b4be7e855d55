// The two inputs of oska-idf, read from a stream a record at a time: a
// table of annual maxima (long: columns year, duration and depth or
// intensity; wide: a column year and one column a duration, headed by its
// minutes), or a rainfall record (columns time and depth) turned into
// annual maxima as it streams. Column names in any letter case; other
// columns are passed over; fields separated by , or ; or a tab.
#ifndef OSKA_OSKAIDF_INPUT_H_
#define OSKA_OSKAIDF_INPUT_H_

#include <string>
#include <vector>

#include "idf/annual_maxima.h"
#include "system/env.h"

namespace oskaidf {

namespace idf = ::oska::idf;

// mm (or mm/hr) are divided by this to give inches (in/hr).
inline constexpr double kMillimetresPerInch = 25.4;
// The most maxima of a table and the most durations: they bound what
// reading a table holds.
inline constexpr size_t kMaxMaxima = 1000000;
inline constexpr size_t kMaxDurations = 64;

enum class Units { kInches, kMillimetres };

struct InputError {
  long line = 0, column = 0;  // 0: none
  std::string message;
};

// A table of annual maxima into `out` (inches), the durations ascending
// and the years ascending. `durations`, when not empty, chooses the columns
// kept (each must be in the table). False with `error` set otherwise.
// `last_line` is the table's last line (for a message about the whole).
// `ignored`, when given, receives the header's names of the columns not
// read, in their order.
bool ReadMaxima(oska::sys::Stream& in, Units units, const std::vector<int>& durations,
                idf::AnnualMaxima& out, long& last_line, InputError& error,
                std::vector<std::string>* ignored = nullptr);

// A rainfall record, streamed through idf::MaximaBuilder with `options`
// (durations, year, share).
bool ReadRecord(oska::sys::Stream& in, Units units, const idf::MaximaOptions& options,
                idf::AnnualMaxima& out, idf::RecordSummary& summary, long& last_line, InputError& error,
                std::vector<std::string>* ignored = nullptr);

// An ISO 8601 date and time, "2001-07-14T16:05", "2001-07-14 16:05:00" or
// with a final Z, into minutes since 1970; the seconds must be 00. False
// with `why` set otherwise.
bool ParseTime(std::string_view text, int64_t& minute, std::string& why);

}  // namespace oskaidf

#endif  // OSKA_OSKAIDF_INPUT_H_
