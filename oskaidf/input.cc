/*
 * Reads CSV input into annual maxima in inches, either from a table of maxima or from a record of
 * rain at fixed steps. Both readers start a CsvReader, find their columns by heading in the first
 * row, and then take the rows one by one. ReadMaxima collects the cells by year and duration and
 * lays them out as a grid at the end; ReadRecord passes each time and depth to a MaximaBuilder,
 * which forms the maxima. A failure goes through Fail, which stores line, column and message and
 * returns false, and `last_line` follows the rows so that later errors can point near the end of
 * the input.
 */
#include "oskaidf/input.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "oskafit/csv.h"
#include "oskafit/numbers.h"

namespace oskaidf {
namespace {

// Marks a value that is missing: a gap in the grid of maxima, or an interval of a record without a
// reading.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Trims blanks and tabs and lowers ASCII letters alone, whatever the locale: " Year " becomes
// "year", and bytes above 127 pass unchanged.
std::string Lower(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// A cell's text for a message, cut to 40 bytes so that a huge cell cannot flood it. Bytes outside
// printable ASCII are written in hex, a tab as \x09.
std::string Quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s.substr(0, 40)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  // The dots stand inside the closing quote and appear only when something was cut.
  return out + (s.size() > 40 ? "...'" : "'");
}

// Returns false so that a reader can write `return Fail(...)`. A line or column of 0 means that
// there is none to name.
bool Fail(InputError& e, long line, long column, std::string message) {
  e.line = line;
  e.column = column;
  e.message = std::move(message);
  return false;
}

// A whole number from `lo` to `hi` written in plain digits (blanks around
// it allowed).
bool ParseWhole(std::string_view s, long lo, long hi, long& value) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // At most 9 digits, leading zeros counted, so the sum below stays under 1000000000 and fits a
  // long of 32 bits.
  if (s.empty() || s.size() > 9) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  value = v;
  return true;
}

// An empty cell counts as blank too, since all_of holds for an empty range.
bool Blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A cell read as a depth or intensity: false with `why` set.
bool ParseValue(std::string_view cell, float& value, std::string& why) {
  if (!oskafit::ParseNumber(cell, value, why)) return false;
  // The comma operator sets `why` and then yields false as the result.
  if (value < 0) return why = "negative", false;
  return true;
}

// CsvReader::Next returns false at the end of the input as well as on an error; this tells the two
// apart. Mind the sense: true means failure, and `error` is then filled in.
bool CsvFailed(const oskafit::CsvReader& csv, InputError& error) {
  if (csv.error().message.empty()) return false;
  Fail(error, csv.error().line, csv.error().column, csv.error().message);
  return true;
}

}  // namespace

// Turns a date and time into the minute count of idf::MinuteOf. Both "2001-07-14T16:05" and
// "2001-07-14 16:05:00Z" are accepted; `minute` is set on success alone, `why` on failure.
bool ParseTime(std::string_view s, int64_t& minute, std::string& why) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && (s.back() == 'Z' || s.back() == 'z')) s.remove_suffix(1);
  // Reads exactly `n` digits at `at`, refusing to run past the end of the text.
  auto digits = [&](size_t at, size_t n, int& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (size_t k = at; k < at + n; ++k) {
      if (s[k] < '0' || s[k] > '9') return false;
      v = v * 10 + (s[k] - '0');
    }
    return true;
  };
  // `sec` starts at 0 for the form without seconds; the others are set by `digits` whenever the
  // shape is right.
  int y, mo, d, h, mi, sec = 0;
  // The length is tested first, which keeps the fixed indices below within the text: 16 characters
  // without seconds, 19 with them.
  const bool shape = (s.size() == 16 || s.size() == 19) && digits(0, 4, y) && s[4] == '-' &&
                     digits(5, 2, mo) && s[7] == '-' && digits(8, 2, d) &&
                     (s[10] == 'T' || s[10] == ' ' || s[10] == 't') && digits(11, 2, h) && s[13] == ':' &&
                     digits(14, 2, mi) && (s.size() == 16 || (s[16] == ':' && digits(17, 2, sec)));
  if (!shape) return why = "not a date and time such as 2001-07-14T16:05 (ISO 8601, no time zone but Z)", false;
  // The month is checked before the day, so DaysInMonth is asked about real months alone.
  if (mo < 1 || mo > 12 || d < 1 || d > idf::DaysInMonth(y, mo)) return why = "no such date", false;
  // 24:00 and a leap second written as 60 are refused.
  if (h > 23 || mi > 59 || sec > 59) return why = "no such time of day", false;
  if (sec != 0) return why = "not on a whole minute", false;
  minute = idf::MinuteOf(y, mo, d, h, mi);
  return true;
}

// A wide table's column heading as minutes: "60", or a number and a unit
// of time as published tables print them ("60 min", "10-min", "30min",
// "1 hr", "0.5 h", "2 hours", "1 day"), in any letter case, with a final
// dot allowed. 0: a heading that is no number; -1: a number followed by
// something that is no unit of time, or a duration that is not a whole
// number of minutes from 1 to 100000.
long HeadingMinutes(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  size_t k = 0;
  while (k < s.size() && ((s[k] >= '0' && s[k] <= '9') || s[k] == '.')) ++k;
  const std::string_view number = s.substr(0, k);
  // No digit at all, as in "station" or a lone ".", makes it an ordinary heading, not a faulty
  // duration.
  if (number.find_first_of("0123456789") == std::string_view::npos) return 0;
  std::string_view unit = s.substr(k);
  while (!unit.empty() && (unit.front() == ' ' || unit.front() == '-')) unit.remove_prefix(1);
  if (!unit.empty() && unit.back() == '.') unit.remove_suffix(1);
  const std::string u = Lower(unit);
  long per = 0;
  if (u.empty() || u == "min" || u == "mins" || u == "minute" || u == "minutes") {
    per = 1;
  } else if (u == "h" || u == "hr" || u == "hrs" || u == "hour" || u == "hours") {
    per = 60;
  } else if (u == "day" || u == "days") {
    per = 1440;
  } else {
    return -1;
  }
  // The number in tenths at most (0.5 h, 1.5 hr): exact in whole units.
  long whole = 0, tenths = 0;
  // -1 until a decimal point is met, then the number of digits after it. A second point is
  // refused, and so is a second decimal, as in "0.25 h".
  int after = -1;
  for (char c : number) {
    if (c == '.') {
      if (after >= 0) return -1;
      after = 0;
      continue;
    }
    if (after >= 0) {
      if (++after > 1) return -1;
      tenths = c - '0';
    } else {
      whole = whole * 10 + (c - '0');
      // The bound keeps the product below small: at most (100000 * 10 + 9) * 1440 = 1440012960,
      // which fits 32 bits.
      if (whole > 100000) return -1;
    }
  }
  // Minutes must be written whole: "60.0 min" is refused like "60.5 min".
  if (per == 1 && after >= 0) return -1;
  // Counted in tenths to stay in whole numbers: "0.5 h" is (0 * 10 + 5) * 60 = 300 tenths, or 30
  // minutes, and "1.5 hr" is 900 tenths, or 90.
  const long tenth_minutes = (whole * 10 + tenths) * per;
  if (tenth_minutes % 10 != 0) return -1;
  const long minutes = tenth_minutes / 10;
  return minutes >= 1 && minutes <= 100000 ? minutes : -1;
}

// Accepts a long table (one row for a year and duration) or a wide one (one row for a year, one
// column for a duration). With `chosen` empty the table's own durations are used. Headings it does
// not know go to `ignored` if that is given.
bool ReadMaxima(oska::sys::Stream& in, Units units, const std::vector<int>& chosen, idf::AnnualMaxima& out,
                long& last_line, InputError& error, std::vector<std::string>* ignored) {
  // Cleared first and filled after the last check, so a failed read leaves it empty.
  out = idf::AnnualMaxima{};
  oskafit::CsvReader csv(in);
  if (!csv.Start()) return CsvFailed(csv, error), false;
  std::vector<oskafit::CsvField> row;
  if (!csv.Next(row)) {
    if (CsvFailed(csv, error)) return false;
    return Fail(error, 0, 0, "the table is empty: a header row naming its columns is needed");
  }
  const long header_line = row.empty() ? 1 : row[0].line;
  last_line = header_line;
  int col_year = -1, col_duration = -1, col_value = -1;
  bool depth = true;
  std::vector<std::pair<int, int>> wide;  // (column, minutes)
  for (size_t c = 0; c < row.size(); ++c) {
    const std::string name = Lower(row[c].text);
    const int ci = static_cast<int>(c);
    long minutes = 0;
    // Records the column's index, or fails when that heading was seen before.
    auto once = [&](int& col) {
      if (col >= 0) return Fail(error, row[c].line, row[c].column, "the column " + name + " is named twice");
      col = ci;
      return true;
    };
    if (name == "year") {
      if (!once(col_year)) return false;
    } else if (name == "duration") {
      if (!once(col_duration)) return false;
    } else if (name == "depth" || name == "intensity") {
      // One value column at most: a second is refused whether it repeats the first or is the other
      // kind.
      if (col_value >= 0) {
        return Fail(error, row[c].line, row[c].column, "both depth and intensity columns: one of them, please");
      }
      col_value = ci;
      depth = name == "depth";
    } else if ((minutes = HeadingMinutes(name)) != 0) {
      if (minutes < 0) {
        return Fail(error, row[c].line, row[c].column,
                    "the column " + Quoted(row[c].text) +
                        " is headed by no duration: a whole number of minutes (60, 60 min), hours (1 hr) or days "
                        "(1 day), from 1 minute to 100000");
      }
      // Compared in minutes, not as text, so "60" and "1 hr" clash.
      for (const auto& w : wide) {
        if (w.second == minutes) {
          return Fail(error, row[c].line, row[c].column, "the duration " + name + " heads two columns");
        }
      }
      wide.push_back({ci, static_cast<int>(minutes)});
    } else if (ignored != nullptr) {
      ignored->push_back(row[c].text);
    }
  }
  if (col_year < 0) return Fail(error, header_line, 0, "no column named year in the header row");
  // The column duration decides the form: with it the table is long and needs a value column,
  // without it the table is wide and must not have one.
  const bool long_form = col_duration >= 0;
  if (long_form && col_value < 0) {
    return Fail(error, header_line, 0, "a column duration but none named depth or intensity");
  }
  if (!long_form && wide.empty()) {
    return Fail(error, header_line, 0,
                "neither a column duration (a long table) nor columns headed by minutes (a wide one)");
  }
  if (!long_form && col_value >= 0) {
    return Fail(error, header_line, 0, "columns headed by minutes hold depths: no depth or intensity column too");
  }
  if (wide.size() > kMaxDurations) {
    return Fail(error, header_line, 0, "more than " + std::to_string(kMaxDurations) + " durations");
  }

  // year -> duration -> (value, line)
  std::map<int, std::map<int, std::pair<double, long>>> cells;
  // Kept apart from `cells` because a year whose cells are all blank leaves nothing there, and a
  // second row of that year must still be refused.
  std::map<int, long> wide_rows;  // year -> its line, for a wide table
  std::vector<int> durations;
  for (const auto& w : wide) durations.push_back(w.second);
  size_t count = 0;
  // Brings depths in mm, and intensities in mm/hr, to inches.
  const double scale = units == Units::kMillimetres ? 1 / kMillimetresPerInch : 1.0;
  while (csv.Next(row)) {
    // A row of separators alone, such as ",,", is skipped. A row without fields counts as blank as
    // well, so row[0] below exists.
    bool blank = true;
    for (const auto& f : row) blank = blank && Blank(f.text);
    if (blank) continue;
    const long line = row[0].line;
    last_line = line;
    // The row's field in a column, or null when the row ends before it.
    auto cell = [&](int col) -> const oskafit::CsvField* {
      return static_cast<size_t>(col) < row.size() ? &row[static_cast<size_t>(col)] : nullptr;
    };
    const oskafit::CsvField* yc = cell(col_year);
    long year = 0;
    if (yc == nullptr) return Fail(error, line, 0, "the row has no year");
    if (!ParseWhole(yc->text, 1, 9999, year)) {
      return Fail(error, yc->line, yc->column, "year " + Quoted(yc->text) + ": not a whole number from 1 to 9999");
    }
    // Checks one value, converts it to a depth in inches and stores it under the row's year. False
    // with `error` set on a bad value, too many values or a repeated pair of year and duration.
    auto put = [&](int minutes, const oskafit::CsvField& vc, bool value_is_depth) {
      float v = 0;
      std::string why;
      const char* what = value_is_depth ? "depth" : "intensity";
      if (!ParseValue(vc.text, v, why)) {
        return Fail(error, vc.line, vc.column, std::string(what) + " " + Quoted(vc.text) + ": " + why);
      }
      if (++count > kMaxMaxima) return Fail(error, line, 0, "more than " + std::to_string(kMaxMaxima) + " maxima");
      auto& slot = cells[static_cast<int>(year)];
      const auto it = slot.find(minutes);
      if (it != slot.end()) {
        return Fail(error, yc->line, yc->column,
                    "year " + std::to_string(year) + " of " + std::to_string(minutes) + " minutes given twice (first on line " +
                        std::to_string(it->second.second) + ")");
      }
      double d = static_cast<double>(v) * scale;
      // An intensity times the duration in hours is a depth: 2 in/hr over 30 minutes is 2 * 30 /
      // 60 = 1 inch.
      if (!value_is_depth) d = d * minutes / 60;
      slot[minutes] = {d, line};
      return true;
    };
    if (long_form) {
      const oskafit::CsvField* dc = cell(col_duration);
      const oskafit::CsvField* vc = cell(col_value);
      if (dc == nullptr || vc == nullptr) return Fail(error, line, 0, "the row has fewer fields than the header");
      long minutes = 0;
      if (!ParseWhole(dc->text, 1, 100000, minutes)) {
        return Fail(error, dc->line, dc->column,
                    "duration " + Quoted(dc->text) + ": not a whole number of minutes from 1 to 100000");
      }
      // A long table's durations are gathered in the order they turn up and sorted after the last
      // row.
      if (std::find(durations.begin(), durations.end(), minutes) == durations.end()) {
        if (durations.size() == kMaxDurations) {
          return Fail(error, dc->line, dc->column, "more than " + std::to_string(kMaxDurations) + " durations");
        }
        durations.push_back(static_cast<int>(minutes));
      }
      if (!put(static_cast<int>(minutes), *vc, depth)) return false;
    } else {
      const auto seen = wide_rows.find(static_cast<int>(year));
      if (seen != wide_rows.end()) {
        return Fail(error, yc->line, yc->column,
                    "year " + std::to_string(year) + " given twice (first on line " + std::to_string(seen->second) + ")");
      }
      wide_rows[static_cast<int>(year)] = line;
      // A wide row may leave out durations, by blank cells or by ending early; a long row may not.
      for (const auto& [col, minutes] : wide) {
        const oskafit::CsvField* vc = cell(col);
        if (vc == nullptr || Blank(vc->text)) continue;  // none that year
        if (!put(minutes, *vc, true)) return false;
      }
    }
  }
  // The loop above also ends on a CSV error, which must not pass for the end of the table.
  if (CsvFailed(csv, error)) return false;
  std::sort(durations.begin(), durations.end());
  if (!chosen.empty()) {
    for (int d : chosen) {
      if (std::find(durations.begin(), durations.end(), d) == durations.end()) {
        return Fail(error, header_line, 0, "the duration " + std::to_string(d) + " asked for is not in the table");
      }
    }
    // The chosen durations replace the table's in the order given; values of other durations were
    // checked but are not passed on.
    durations = chosen;
  }
  out.durations = durations;
  for (const auto& [year, slot] : cells) {
    // A year without a value for the durations in use is left out, so that the grid has no row of
    // gaps alone.
    bool any = false;
    for (int d : durations) any = any || slot.count(d) > 0;
    if (!any) continue;
    out.years.push_back(year);
    for (int d : durations) {
      const auto it = slot.find(d);
      // Row by row: years ascending, as the map orders them, and within a year one value a
      // duration. With 3 durations, the second year's third is at index 1 * 3 + 2 = 5.
      out.depth.push_back(it == slot.end() ? kNaN : it->second.first);
    }
  }
  return true;
}

// Feeds the record to the builder row by row without keeping the rows here. Headings other than
// time and depth go to `ignored` if that is given.
bool ReadRecord(oska::sys::Stream& in, Units units, const idf::MaximaOptions& options, idf::AnnualMaxima& out,
                idf::RecordSummary& summary, long& last_line, InputError& error, std::vector<std::string>* ignored) {
  oskafit::CsvReader csv(in);
  if (!csv.Start()) return CsvFailed(csv, error), false;
  std::vector<oskafit::CsvField> row;
  if (!csv.Next(row)) {
    if (CsvFailed(csv, error)) return false;
    return Fail(error, 0, 0, "the record is empty: a header row naming time and depth is needed");
  }
  const long header_line = row.empty() ? 1 : row[0].line;
  int col_time = -1, col_depth = -1;
  for (size_t c = 0; c < row.size(); ++c) {
    const std::string name = Lower(row[c].text);
    if (name == "time" || name == "depth") {
      int& col = name == "time" ? col_time : col_depth;
      if (col >= 0) return Fail(error, row[c].line, row[c].column, "the column " + name + " is named twice");
      col = static_cast<int>(c);
    } else if (ignored != nullptr) {
      ignored->push_back(row[c].text);
    }
  }
  if (col_time < 0 || col_depth < 0) {
    return Fail(error, header_line, 0, "a record needs columns named time and depth in its header row");
  }
  idf::MaximaBuilder builder(options);
  const double scale = units == Units::kMillimetres ? 1 / kMillimetresPerInch : 1.0;
  last_line = header_line;
  // The fewest fields a row must have: with time in column 0 and depth in column 3 that is 4.
  // Checked before the two fields are indexed.
  const size_t need = static_cast<size_t>(std::max(col_time, col_depth)) + 1;
  while (csv.Next(row)) {
    // Skips an empty line alone; a row of several blank fields goes on and is refused for its
    // time.
    if (row.size() == 1 && Blank(row[0].text)) continue;
    const long line = row[0].line;
    last_line = line;
    if (row.size() < need) return Fail(error, line, 0, "the row has fewer fields than the header");
    const oskafit::CsvField& tc = row[static_cast<size_t>(col_time)];
    const oskafit::CsvField& dc = row[static_cast<size_t>(col_depth)];
    int64_t minute = 0;
    std::string why;
    if (!ParseTime(tc.text, minute, why)) return Fail(error, tc.line, tc.column, "time " + Quoted(tc.text) + ": " + why);
    // A missing depth (an empty cell, NA or NaN in any letter case) is still handed to the builder
    // with its time, as NaN, and so is not taken for a dry interval of 0.
    double depth = kNaN;
    const std::string lower = Lower(dc.text);
    if (!(lower.empty() || lower == "na" || lower == "nan")) {
      float v = 0;
      if (!oskafit::ParseNumber(dc.text, v, why)) {
        return Fail(error, dc.line, dc.column, "depth " + Quoted(dc.text) + ": " + why);
      }
      depth = static_cast<double>(v) * scale;
    }
    if (!builder.Add(minute, depth)) {
      // The builder gives a message but no column, so its wording decides: one that speaks of a
      // depth and not of a duration points at the depth cell, others at the time. Rewording the
      // builder's messages can move the reported column.
      const bool of_depth = builder.error().find("depth") != std::string::npos &&
                            builder.error().find("duration") == std::string::npos;
      return Fail(error, line, of_depth ? dc.column : tc.column, builder.error());
    }
  }
  // Asked before Finish, so that a record cut off by a CSV error is not summed up as if it were
  // whole.
  if (CsvFailed(csv, error)) return false;
  if (!builder.Finish(out, summary)) return Fail(error, last_line, 0, builder.error());
  return true;
}

}  // namespace oskaidf
