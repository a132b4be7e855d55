// Annual maxima from a rainfall record at a fixed step, streamed a value at
// a time: memory is bounded by the longest window, whatever the length of
// the record. Standard library only.
//
// Times are whole minutes since 1970-01-01 00:00 (the proleptic Gregorian
// calendar, no time zones, no leap seconds); each value is the depth that
// fell in the interval that starts at its time. The step is the difference
// of the first two times and must be one of kSteps; every later time must
// come a whole number of steps after the one before it. A time more than one
// step after the one before leaves the intervals between missing, and a
// value given as NaN is missing too: missing depths are never taken as
// zeros.
//
// The annual maximum of a duration (a whole number of steps) is the
// largest sum of the depths of consecutive intervals that span it, over
// every window that slides one step at a time and lies wholly within the
// year and holds no missing interval. A year is a calendar year, or a water
// year that starts on the first day of a chosen month and is named by the
// calendar year in which it ends (water year 2001 begins in October 2000
// when it starts in October). A year whose intervals are less than the
// chosen share present is left out of the maxima and listed with its share,
// and so is every year of the record's span with no value at all.
//
// No correction is applied for taking maxima from fixed steps: a window of
// n steps can miss part of a burst that straddles its ends, so the maxima
// of the shortest durations are low by up to some 13 % for a single step
// and by less as n grows (the usual factors are 1.13 for n = 1, about 1.04
// for 2 and near 1 from 6 on). Those factors are averages over many
// stations; the caller is told which durations are fewer than
// kFewSteps steps long and decides.
#ifndef OSKA_IDF_ANNUAL_MAXIMA_H_
#define OSKA_IDF_ANNUAL_MAXIMA_H_

#include <cstdint>
#include <string>
#include <vector>

namespace oska::idf {

inline constexpr int kSteps[] = {1, 5, 10, 15, 60};
inline constexpr int kFewSteps = 4;
inline constexpr double kDefaultShare = 0.90;

// Minutes since 1970-01-01 00:00 of a date and time; and back.
int64_t MinuteOf(int year, int month, int day, int hour, int minute);
struct CivilTime {
  int year, month, day, hour, minute;
};
CivilTime CivilOf(int64_t minute);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// A table of annual maxima: depth[y * durations.size() + j] is the maximum
// of durations[j] minutes in years[y]; NaN where the year has none.
struct AnnualMaxima {
  std::vector<int> durations;  // minutes, ascending
  std::vector<int> years;      // ascending
  std::vector<double> depth;
  double At(size_t y, size_t j) const { return depth[y * durations.size() + j]; }
};

struct YearShare {
  int year;
  double share;  // of the year's intervals present, 0 to 1
};

struct MaximaOptions {
  std::vector<int> durations;   // minutes, ascending, each above 0
  bool drop_unfit = false;      // durations that are no multiple of the step: dropped (else an error)
  int first_month = 1;          // 1: calendar years; 2 to 12: water years
  double min_share = kDefaultShare;
};

struct RecordSummary {
  int step = 0;                 // minutes
  int64_t first = 0, last = 0;  // the first and the last time
  int64_t values = 0;           // present
  int64_t missing = 0;          // intervals between the first and the last time without a value
  std::vector<int> dropped;     // durations dropped (drop_unfit)
  std::vector<YearShare> left_out;
};

class MaximaBuilder {
 public:
  explicit MaximaBuilder(MaximaOptions options);

  // The next value (NaN: missing). False with error() set when the time or
  // the depth cannot follow; nothing more may then be added.
  bool Add(int64_t minute, double depth);
  // The maxima of the years kept; false with error() set when the record
  // gave fewer than two values.
  bool Finish(AnnualMaxima& out, RecordSummary& summary);
  const std::string& error() const { return error_; }
  int step() const { return step_; }

 private:
  bool Fail(std::string message);
  void OpenYear(int64_t minute);
  void CloseYear();
  void Push(double depth);
  bool Start();
  int YearLabel(int64_t minute, int64_t& start, int64_t& end) const;

  MaximaOptions o_;
  std::string error_;
  int step_ = 0;
  int64_t count_ = 0, first_ = 0, last_ = 0;
  double first_depth_ = 0;
  std::vector<int> steps_;  // of each duration
  std::vector<int> dropped_;
  std::vector<double> ring_;
  size_t pos_ = 0;
  std::vector<long double> sum_;
  std::vector<int> missing_;
  // The year open now.
  bool open_ = false;
  int year_ = 0;
  int64_t year_start_ = 0, year_end_ = 0, in_year_ = 0, present_ = 0;
  std::vector<double> max_;
  // Every year closed: its label, share and maxima.
  struct Year {
    int year;
    double share;
    std::vector<double> max;
  };
  std::vector<Year> years_;
  int64_t values_ = 0;
};

}  // namespace oska::idf

#endif  // OSKA_IDF_ANNUAL_MAXIMA_H_
