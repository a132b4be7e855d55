// The family chart: every run of a report that has an equation (a RAIN
// run's fit or an EBD run's given e, b, d) on one chart, log-log unless
// asked otherwise, each in a colour and marker of its own, with its name
// in the legend, its least-squares comparison dashed in the same colour,
// and its notes under the title; the intensity axis spans what is drawn.
// Runs come one at a time and only what the chart draws is kept: at most
// kFamilyMostRuns runs; the rest, and a refused run, are named in the
// notes.
//
// The colours are Paul Tol's high-contrast scheme (blue #004488, red
// #BB5566, yellow #DDAA33, with the scheme's black #000000): safe for the
// common colour-blindnesses and of lightnesses (L* 29, 50, 73, 0) that stay
// apart in grey print. The markers' shapes change with every run as well,
// so that the fifth run and after, which take the colours again, differ
// by shape. The yellow, light on white, is drawn with a darker casing
// around its lines and markers (kFamilyCasings).
#ifndef OSKA_PLOT_FAMILY_H_
#define OSKA_PLOT_FAMILY_H_

#include <string>
#include <vector>

#include "plot/chart.h"
#include "plot/report_reader.h"
#include "plot/run_analysis.h"

namespace plot {

inline constexpr const char* kFamilyColours[] = {"#004488", "#BB5566", "#DDAA33", "#000000"};
inline constexpr const char* kFamilyCasings[] = {"", "", "#6B4A00", ""};
inline constexpr int kFamilyMostRuns = 12;

// A run's name: the K-th of `given` (--labels) when there is one and it
// is not empty, else its first comment card's text, else "Run K". Bytes
// outside printable ASCII show as "?".
std::string RunName(const Run& run, const std::vector<std::string>& given);

class Family {
 public:
  explicit Family(std::vector<std::string> given) : given_(std::move(given)) {}
  // Every run of the report, in order, with its analysis.
  void Add(const Run& run, const Analysis& analysis);
  // The chart under `title`, drawn as `options` asks (logarithmic axes,
  // unless the caller asks for linear ones).
  std::string Chart(const std::string& title, const ChartOptions& options) const;
  int drawn() const { return static_cast<int>(members_.size()); }

 private:
  struct Member {
    int number;
    std::string name, e, b, d;
    float ev, bv, dv;
    bool compared = false;  // a least-squares comparison to draw
    oska::lsq::Coefficients compare;
    int npoints;
    Point points[kMaxPoints];
  };
  std::vector<std::string> given_;
  std::vector<Member> members_;
  std::vector<std::string> notes_;  // a few: a refused run ends the report
  // The drawn runs' notes: the names of the runs, and the note.
  std::vector<std::pair<std::string, std::string>> run_notes_;
  int not_drawn_ = 0, first_not_drawn_ = 0, last_not_drawn_ = 0;
};

}  // namespace plot

#endif  // OSKA_PLOT_FAMILY_H_
