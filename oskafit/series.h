// The series of a table of points: the CSV's header names the columns
// duration, intensity or depth, and optionally series (any letter case;
// other columns are passed over, and named, unless a name is a near miss of
// one of these that is missing, which is an error); each row is a point. A series is the
// rows of one series name, which must stand together: a name that comes
// back after another series began is an error, so a series is complete
// when the name changes and only one is held at a time.
#ifndef OSKA_OSKAFIT_SERIES_H_
#define OSKA_OSKAFIT_SERIES_H_

#include <string>
#include <unordered_set>
#include <vector>

#include "oskafit/csv.h"
#include "system/env.h"

namespace oskafit {

// The most points of one series, the most series of one table and the
// longest series name: they bound the memory that reading holds (the
// points of one series, and the names of the series already read, which
// tell a name that comes back).
inline constexpr size_t kMaxSeriesPoints = 10000;
inline constexpr size_t kMaxSeries = 1000000;
inline constexpr size_t kMaxSeriesName = 64;
// A column name within this many edits (insertions, deletions, changes of
// a letter, in any letter case) of a known name is taken for it misspelt.
inline constexpr size_t kNearMiss = 2;

// mm/hr (or mm of depth) are divided by this to give in/hr (inches).
inline constexpr double kMillimetresPerInch = 25.4;

enum class Units { kInches, kMillimetres };

struct Series {
  std::string name;  // empty when the table has no series column
  long first_line = 0;
  // Durations (minutes) and intensities (in/hr) as a deck's point cards
  // hold them: single precision, each converted as the program reads a
  // card's field (a depth, or a value in mm, then converted in double and
  // rounded to single precision).
  std::vector<float> t, i;
  std::vector<long> lines;  // the row of each point
  Units units = Units::kInches;  // those of the table, in which the outputs show intensities
  bool depth = false;            // the table gave depths, not intensities

  // As a Series{}, keeping the storage of the points for the next series.
  void Clear() {
    name.clear();
    first_line = 0;
    t.clear(), i.clear(), lines.clear();
    units = Units::kInches;
    depth = false;
  }
};

struct InputError {
  long line = 0, column = 0;  // 0: none
  std::string message;
};

class SeriesReader {
 public:
  SeriesReader(oska::sys::Stream& in, Units units) : csv_(in), units_(units) {}

  // The next series, in the order series first appear. False at the end of
  // the table, or at an error (error() then has a message).
  bool Next(Series& series);
  const InputError& error() const { return error_; }
  bool has_series_column() const { return col_series_ >= 0; }
  bool depth() const { return depth_; }
  // The names of the header's columns that the reader passes over, once
  // the header has been read.
  const std::vector<std::string>& ignored() const { return ignored_; }

 private:
  bool Header();
  bool Fail(long line, long column, std::string message);
  // Reads the next non-blank row into row_; false at the end or an error.
  bool NextRow();

  CsvReader csv_;
  Units units_;
  bool started_ = false, depth_ = false;
  int col_duration_ = -1, col_value_ = -1, col_series_ = -1;
  size_t columns_ = 0;
  std::vector<CsvField> row_;
  bool pending_ = false;  // row_ holds the first row of the next series
  std::unordered_set<std::string> seen_;
  // The text and value of each duration read, by its place in its series.
  struct Duration {
    std::string text;
    float value;
  };
  std::vector<Duration> durations_;
  std::vector<std::string> ignored_;
  InputError error_;
};

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_SERIES_H_
