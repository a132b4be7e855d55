/*
 * Reads a table of points row by row and groups consecutive rows of one series name, holding one
 * series at a time. The first call of Next has Header match columns to names; every call then
 * pulls rows through NextRow until the name changes or the table ends. The row that shows the
 * change stays in row_, with pending_ set, and opens the next series. Errors from all stages pass
 * through Fail into error_, and once a message is there Next gives nothing more.
 */
#include "oskafit/series.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "oskafit/numbers.h"

namespace oskafit {
namespace {

// Trims blanks and tabs at both ends before lowering, so " Duration " matches "duration". The cast
// to unsigned char is needed because tolower is undefined for negative values, which bytes above
// 127 can be where char is signed.
std::string Lower(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Text from the table goes into messages through here: control characters become '?' so that a
// message stays on one line, and only the first 40 bytes are shown.
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s.substr(0, 40)) out += (static_cast<unsigned char>(c) < 32 ? '?' : c);
  if (s.size() > 40) out += "...";
  return out + "\"";
}

// The edit distance of a and b (insertions, deletions and substitutions),
// or limit + 1 when it is above limit.
size_t EditDistance(std::string_view a, std::string_view b, size_t limit) {
  // Each edit changes the length by at most one, so lengths further apart than limit settle the
  // answer without the table.
  if (a.size() > b.size() + limit || b.size() > a.size() + limit) return limit + 1;
  // One row of the usual distance table is enough: before row i is worked out, row[j] holds the
  // distance from the first i - 1 letters of a to the first j of b. "serie" against "series" ends
  // at 1, the one insertion.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is overwritten next, yet it is the diagonal neighbour of the following
      // column, so it is saved first.
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return std::min(row[b.size()], limit + 1);
}

// The header's columns for a message: "serie", "duration", "intensity".
std::string Columns(const std::vector<CsvField>& head) {
  std::string out;
  for (const CsvField& f : head) out += (out.empty() ? "" : ", ") + Quoted(f.text);
  return out;
}

}  // namespace

// Returns false so that a caller can record the error and leave in one statement.
bool SeriesReader::Fail(long line, long column, std::string message) {
  error_ = {line, column, std::move(message)};
  return false;
}

bool SeriesReader::Header() {
  started_ = true;
  if (!csv_.Start()) return Fail(0, 0, csv_.error().message);
  std::vector<CsvField> head;
  // False from the CSV reader means either the end or an error; only a message tells them apart.
  if (!csv_.Next(head)) {
    if (!csv_.error().message.empty()) {
      return Fail(csv_.error().line, csv_.error().column, csv_.error().message);
    }
    return Fail(1, 0, "no header row (it names the columns duration and intensity or depth)");
  }
  int intensity = -1, depth = -1;
  std::vector<size_t> others;
  for (size_t k = 0; k < head.size(); ++k) {
    const std::string name = Lower(head[k].text);
    int* slot = name == "duration"    ? &col_duration_
                : name == "intensity" ? &intensity
                : name == "depth"     ? &depth
                : name == "series"    ? &col_series_
                                      : nullptr;
    if (slot == nullptr) {
      others.push_back(k);
      continue;
    }
    if (*slot >= 0) return Fail(head[k].line, head[k].column, "a second column named " + name);
    *slot = static_cast<int>(k);
  }
  // A column whose name is within kNearMiss edits of a name the reader
  // knows, and that name missing, is taken for a misspelling: passed over,
  // it would drop the column (the series, or the values) without a word.
  const bool value = intensity >= 0 || depth >= 0;
  // Intensity and depth count as present together, since a table needs just one of them: with
  // intensity there, a column "depths" is passed over instead of being reported as a misspelt
  // depth.
  const struct {
    const char* name;
    bool present;
  } known[] = {{"duration", col_duration_ >= 0},
               {"intensity", value},
               {"depth", value},
               {"series", col_series_ >= 0}};
  for (size_t k : others) {
    const std::string name = Lower(head[k].text);
    for (const auto& kn : known) {
      if (kn.present || name.empty() || EditDistance(name, kn.name, kNearMiss) > kNearMiss) continue;
      return Fail(head[k].line, head[k].column,
                  "column " + Quoted(head[k].text) + " is not one oska-fit reads: did you mean \"" +
                      kn.name + "\"? (the header holds " + Columns(head) + ")");
    }
    ignored_.push_back(head[k].text);
  }
  // Comes after the search for near misses, so that "duratoin" (two edits) gets the suggestion and
  // not just this message.
  if (col_duration_ < 0) {
    return Fail(1, 0, "no column named duration (the header holds " + Columns(head) + ")");
  }
  if (intensity >= 0 && depth >= 0) {
    return Fail(1, 0, "columns named both intensity and depth: keep one");
  }
  if (intensity < 0 && depth < 0) {
    return Fail(1, 0, "no column named intensity or depth (the header holds " + Columns(head) + ")");
  }
  depth_ = depth >= 0;
  col_value_ = depth_ ? depth : intensity;
  columns_ = head.size();
  return true;
}

bool SeriesReader::NextRow() {
  for (;;) {
    if (!csv_.Next(row_)) {
      if (!csv_.error().message.empty()) {
        return Fail(csv_.error().line, csv_.error().column, csv_.error().message);
      }
      return false;
    }
    // An empty line is no row.
    if (row_.size() == 1 && row_[0].text.empty() && columns_ > 1) continue;
    // Equal counts are what let Next index row_ by the header's column positions without a check.
    // A short row has no field to point at, hence column 0.
    if (row_.size() != columns_) {
      const CsvField& last = row_.back();
      return Fail(last.line, row_.size() < columns_ ? 0 : last.column,
                  std::to_string(row_.size()) + (row_.size() == 1 ? " field" : " fields") +
                      " where the header has " + std::to_string(columns_));
    }
    return true;
  }
}

bool SeriesReader::Next(Series& s) {
  // On an error further down, s may be left with some points of an unfinished series, so its
  // contents count only when Next returns true.
  s.Clear();
  if (!started_ && !Header()) return false;
  if (!error_.message.empty()) return false;
  bool any = false;
  for (;;) {
    if (!pending_ && !NextRow()) {
      if (!error_.message.empty()) return false;
      // An empty seen_ means no series was ever begun, which is an error; otherwise this is the
      // ordinary end. The last series is returned as true here, and the call after it gives false
      // with no message.
      if (!any && seen_.empty()) {
        return Fail(csv_.error().line > 0 ? csv_.error().line : 2, 0, "no rows of points");
      }
      return any;
    }
    pending_ = false;
    const CsvField* name = col_series_ >= 0 ? &row_[static_cast<size_t>(col_series_)] : nullptr;
    if (name != nullptr) {
      std::string_view n = name->text;
      while (!n.empty() && (n.front() == ' ' || n.front() == '\t')) n.remove_prefix(1);
      while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.remove_suffix(1);
      if (n.empty()) return Fail(name->line, name->column, "series: empty (every row names its series)");
      if (n.size() > kMaxSeriesName) {
        return Fail(name->line, name->column,
                    "series: a name longer than " + std::to_string(kMaxSeriesName) + " bytes");
      }
      // Names are compared trimmed but with their letter case, so "A" and "a" are two series.
      if (any && n != s.name) {
        pending_ = true;  // this row begins the next series
        return true;
      }
      if (!any) {
        // One look into the names: the series' own goes in unless it is
        // there already (an error, as one name too many is: reading ends).
        if (!seen_.emplace(n).second) {
          return Fail(name->line, name->column,
                      "series " + Quoted(n) +
                          " comes back after other series: keep the rows of each series together "
                          "(sort the table by series)");
        }
        if (seen_.size() > kMaxSeries) {
          return Fail(name->line, name->column,
                      "more than " + std::to_string(kMaxSeries) + " series in one table");
        }
        s.name = std::string(n);
      }
    } else if (!any) {
      // Marks that a series was begun, so that the call after the only series ends quietly instead
      // of reporting no rows.
      seen_.emplace("");
    }
    if (!any) s.first_line = row_[0].line, s.units = units_, s.depth = depth_;
    any = true;
    if (s.t.size() == kMaxSeriesPoints) {
      return Fail(row_[0].line, 0,
                  "more than " + std::to_string(kMaxSeriesPoints) + " points in one series");
    }
    const CsvField& dc = row_[static_cast<size_t>(col_duration_)];
    const CsvField& vc = row_[static_cast<size_t>(col_value_)];
    const char* what = depth_ ? "depth" : "intensity";
    float t = 0, v = 0;
    std::string why;
    // The series of a table mostly share their durations: a duration
    // written as the one at the same place in the series before is that
    // number again.
    const size_t at = s.t.size();
    if (at < durations_.size() && durations_[at].text == dc.text) {
      t = durations_[at].value;
    } else {
      if (!ParseNumber(dc.text, t, why)) return Fail(dc.line, dc.column, "duration " + Quoted(dc.text) + ": " + why);
      if (t < 0) return Fail(dc.line, dc.column, "duration " + Quoted(dc.text) + ": negative");
      if (at >= durations_.size()) durations_.resize(at + 1);
      // Stored only once parsed and found not negative, so a match above can skip both checks. The
      // place at is never more than one past the end, as points are added one by one.
      durations_[at] = {dc.text, t};
    }
    if (!ParseNumber(vc.text, v, why)) {
      return Fail(vc.line, vc.column, std::string(what) + " " + Quoted(vc.text) + ": " + why);
    }
    double value = v;
    if (units_ == Units::kMillimetres) value /= kMillimetresPerInch;
    if (depth_) {
      // Tested before the division below; an intensity at duration 0 is let through.
      if (t == 0) return Fail(vc.line, vc.column, "a depth at duration 0 gives no intensity");
      // Depth over minutes becomes a rate per hour: 1.5 inches in 30 minutes is 1.5 * 60 / 30 = 3
      // in/hr.
      value = value * 60 / t;
    }
    const float i = static_cast<float>(value);
    // A tiny duration can push a modest depth past the float range: 1 inch in 1e-38 minutes would
    // be 6e39 in/hr, above the limit of about 3.4e38.
    if (std::isinf(i)) return Fail(vc.line, vc.column, std::string(what) + " " + Quoted(vc.text) + ": beyond single precision");
    s.t.push_back(t);
    s.i.push_back(units_ == Units::kInches && !depth_ ? v : i);
    s.lines.push_back(row_[0].line);
  }
}

}  // namespace oskafit
