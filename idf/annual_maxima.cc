/*
 * Reduces a time series of depths to the largest total over each duration in each year. Times go
 * to Add in ascending order; the first is held back until the second gives the step, when Start
 * sizes the windows and opens the first year. From then on Push slides the windows along by one
 * interval, and CloseYear and OpenYear follow the times across year ends. Finish closes the last
 * year and sorts the years into kept and left out. The first error sticks and stops further work.
 */
#include "idf/annual_maxima.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oska::idf {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Days since 1970-01-01 of a civil date, and back (Howard Hinnant's
// algorithms, exact over the whole range of int).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so that a leap day comes last. For 1970-01-01, y becomes 1969,
  // era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before the division by 365, or the end of the 400 years would overrun:
  // day 146096 becomes 146096 - 100 + 4 - 1 = 145999, which gives year 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t MinuteOf(int year, int month, int day, int hour, int minute) {
  return DaysFromCivil(year, month, day) * 1440 + hour * 60 + minute;
}

CivilTime CivilOf(int64_t minute) {
  // Rounding down keeps times before 1970 on their own day: minute -1 gives day -1 and a rest of
  // 1439, which is 23:59.
  const int64_t days = FloorDiv(minute, 1440);
  const int64_t rest = minute - days * 1440;
  CivilTime c{};
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rest / 60);
  c.minute = static_cast<int>(rest % 60);
  return c;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

MaximaBuilder::MaximaBuilder(MaximaOptions options) : o_(std::move(options)) {}

bool MaximaBuilder::Fail(std::string message) {
  error_ = std::move(message);
  return false;
}

int MaximaBuilder::YearLabel(int64_t minute, int64_t& start, int64_t& end) const {
  const CivilTime c = CivilOf(minute);
  if (o_.first_month <= 1) {
    start = MinuteOf(c.year, 1, 1, 0, 0);
    end = MinuteOf(c.year + 1, 1, 1, 0, 0);
    return c.year;
  }
  // A year that begins after January bears the number of the calendar year it ends in: with
  // first_month 10, October 2019 belongs to 2020. The end is the first minute no longer in the
  // year.
  const int label = c.month >= o_.first_month ? c.year + 1 : c.year;
  start = MinuteOf(label - 1, o_.first_month, 1, 0, 0);
  end = MinuteOf(label, o_.first_month, 1, 0, 0);
  return label;
}

void MaximaBuilder::OpenYear(int64_t minute) {
  year_ = YearLabel(minute, year_start_, year_end_);
  open_ = true;
  in_year_ = present_ = 0;
  std::fill(sum_.begin(), sum_.end(), 0.0L);
  std::fill(missing_.begin(), missing_.end(), 0);
  std::fill(max_.begin(), max_.end(), kNaN);
  // With the sums and the ring emptied, no window reaches back into the year before.
  std::fill(ring_.begin(), ring_.end(), kNaN);
  pos_ = 0;
}

void MaximaBuilder::CloseYear() {
  if (!open_) return;
  // The share is of the whole year, so a record that starts partway through one lowers it.
  const double intervals = static_cast<double>((year_end_ - year_start_) / step_);
  years_.push_back({year_, static_cast<double>(present_) / intervals, max_});
  open_ = false;
}

// One interval of the open year: each window takes it in and lets go of the
// interval its length before.
void MaximaBuilder::Push(double depth) {
  const size_t w = ring_.size();
  const bool have = !std::isnan(depth);
  ++in_year_;
  present_ += have;
  for (size_t j = 0; j < steps_.size(); ++j) {
    const size_t n = static_cast<size_t>(steps_[j]);
    // A missing depth is counted, not added: one NaN in the running sum would never leave it.
    if (have) {
      sum_[j] += depth;
    } else {
      ++missing_[j];
    }
    if (in_year_ > static_cast<int64_t>(n)) {
      // The longest window's outgoing depth lies at pos_ itself, so this read must come before the
      // new depth is stored. Adding w keeps the unsigned index from wrapping: with w 12, n 3 and
      // pos_ 1 it reads slot 10.
      const double old = ring_[(pos_ + w - n) % w];
      if (std::isnan(old)) {
        --missing_[j];
      } else {
        sum_[j] -= old;
      }
    }
    if (in_year_ >= static_cast<int64_t>(n) && missing_[j] == 0) {
      // A window of zeros after rain may hold a rounding residue: a sum
      // below zero is zero.
      const double s = std::max(0.0, static_cast<double>(sum_[j]));
      if (std::isnan(max_[j]) || s > max_[j]) max_[j] = s;
    }
  }
  ring_[pos_] = depth;
  pos_ = (pos_ + 1) % w;
}

bool MaximaBuilder::Start() {
  bool allowed = false;
  for (int s : kSteps) allowed = allowed || step_ == s;
  if (!allowed) {
    return Fail("the step, " + std::to_string(step_) +
                " minutes from the first time to the second, is not 1, 5, 10, 15 or 60 minutes");
  }
  std::vector<int> kept;
  for (int d : o_.durations) {
    if (d % step_ == 0) {
      kept.push_back(d);
    } else if (o_.drop_unfit) {
      dropped_.push_back(d);
    } else {
      return Fail("duration " + std::to_string(d) + " is not a multiple of the record's step, " +
                  std::to_string(step_) + " minutes");
    }
  }
  if (kept.empty()) return Fail("no duration is a multiple of the record's step, " + std::to_string(step_) + " minutes");
  o_.durations = kept;
  int longest = 0;
  for (int d : kept) {
    steps_.push_back(d / step_);
    longest = std::max(longest, d / step_);
  }
  ring_.assign(static_cast<size_t>(longest), kNaN);
  sum_.assign(kept.size(), 0.0L);
  missing_.assign(kept.size(), 0);
  max_.assign(kept.size(), kNaN);
  // OpenYear only refills the arrays and Push divides by the ring's length, so both need the sizes
  // set above.
  OpenYear(first_);
  Push(first_depth_);
  return true;
}

bool MaximaBuilder::Add(int64_t minute, double depth) {
  if (!error_.empty()) return false;
  // NaN passes this test and the next, and stands for a missing depth.
  if (std::isinf(depth)) return Fail("a depth that is not finite");
  if (depth < 0) return Fail("a negative depth");
  if (count_ > 0 && minute <= last_) return Fail("the time is not after the one before it");
  if (count_ == 0) {
    first_ = last_ = minute;
    first_depth_ = depth;
    count_ = 1;
    values_ += !std::isnan(depth);
    return true;
  }
  const int64_t gap = minute - last_;
  if (count_ == 1) {
    // Checked in 64 bits before the narrowing to int, where a huge gap could turn into an allowed
    // step.
    if (gap > 1440) return Fail("the step, " + std::to_string(gap) + " minutes from the first time to the second, is not 1, 5, 10, 15 or 60 minutes");
    step_ = static_cast<int>(gap);
    if (!Start()) return false;
  } else if (gap % step_ != 0) {
    return Fail("the step changes: " + std::to_string(gap) + " minutes after the time before, in a record of " +
                std::to_string(step_) + "-minute steps");
  }
  // The intervals between the two times, missing, year by year: after as
  // many as the longest window holds, more change nothing but the count.
  int64_t at = last_ + step_;
  while (at < minute) {
    if (at >= year_end_) {
      CloseYear();
      OpenYear(at);
    }
    const int64_t until = std::min(minute, year_end_);
    // Rounded up, so that the next start is at or past the limit: with 60-minute steps from 23:30
    // and a year ending at 24:00, n is 1 and at moves to 00:30.
    const int64_t n = (until - at + step_ - 1) / step_;
    const int64_t pushed = std::min<int64_t>(n, static_cast<int64_t>(ring_.size()));
    for (int64_t k = 0; k < pushed; ++k) Push(kNaN);
    in_year_ += n - pushed;
    at += n * step_;
  }
  if (minute >= year_end_) {
    CloseYear();
    OpenYear(minute);
  }
  Push(depth);
  values_ += !std::isnan(depth);
  last_ = minute;
  ++count_;
  return true;
}

bool MaximaBuilder::Finish(AnnualMaxima& out, RecordSummary& summary) {
  if (!error_.empty()) return false;
  if (count_ < 2) return Fail("a record needs at least two times, to tell its step");
  CloseYear();
  out = AnnualMaxima{};
  out.durations = o_.durations;
  summary = RecordSummary{};
  summary.step = step_;
  summary.first = first_;
  summary.last = last_;
  summary.values = values_;
  // Skipped times and NaN depths both count as missing: step 5, first 0, last 20 and 3 values give
  // 5 - 3 = 2.
  summary.missing = (last_ - first_) / step_ + 1 - values_;
  summary.dropped = dropped_;
  // Every year of the span, those without a value at all among them.
  size_t k = 0;
  for (int y = years_.front().year; y <= years_.back().year; ++y) {
    if (k < years_.size() && years_[k].year == y) {
      const Year& yr = years_[k++];
      // A year without a value has no maxima to give, whatever share is asked.
      if (yr.share > 0 && yr.share >= o_.min_share) {
        out.years.push_back(y);
        // The depths lie flat, one per duration for each kept year, in the order of out.durations;
        // one is NaN when no window of that length was complete.
        out.depth.insert(out.depth.end(), yr.max.begin(), yr.max.end());
      } else {
        summary.left_out.push_back({y, yr.share});
      }
    } else {
      summary.left_out.push_back({y, 0.0});
    }
  }
  return true;
}

}  // namespace oska::idf
