/*
 * Builds one SVG picture from several runs' equations in two phases. Add takes the runs one at a
 * time and either keeps a compact copy or records why a run is left out; Chart then reads that
 * state without changing it, so Add has to come first. In Chart the header's notes and legend fix
 * the frame, the frame and the intensities fix the axes, and the axes place the curves and
 * markers. A member's position in the list picks its colour, casing and shape everywhere, which
 * keeps the legend and the drawing in step.
 */
#include "plot/family.h"

#include <algorithm>
#include <cmath>

#include "plot/chart.h"
#include "plot/chart_frame.h"
#include "plot/curve.h"
#include "plot/notes.h"
#include "analysis/analysis.h"
#include "lsq/lsq.h"
#include "plot/svg.h"

namespace plot {
namespace {

// The longest run name the legend shows whole; longer ones are cut there.
constexpr size_t kLongestName = 40;
// Six shapes against four colours: the pair first repeats after 12 members, the most that are
// kept, so no two drawn runs look the same. Changing either count or kFamilyMostRuns can break
// that.
constexpr Shape kShapes[] = {Shape::kCircle, Shape::kSquare, Shape::kTriangle,
                             Shape::kDiamond, Shape::kTriangleDown, Shape::kPentagon};
constexpr int kColours = sizeof kFamilyColours / sizeof kFamilyColours[0];
constexpr int kShapeCount = sizeof kShapes / sizeof kShapes[0];

using svg::Printable;

// The ink of the legend's entry for the dashed comparisons.
constexpr const char* kLegendInk = "#222222";

}  // namespace

std::string RunName(const Run& run, const std::vector<std::string>& given) {
  // Run numbers count from 1, the given names from 0. With names "A" and "", run 1 is "A" and run
  // 2 falls back to its label or "Run 2".
  const size_t k = static_cast<size_t>(run.number - 1);
  if (k < given.size() && !given[k].empty()) return Printable(given[k]);
  if (!run.label.empty()) return Printable(run.label);
  return "Run " + std::to_string(run.number);
}

void Family::Add(const Run& run, const Analysis& analysis) {
  const std::string name = RunName(run, given_);
  // A name that already starts with "Run " is not repeated in brackets: "Run 3", but "Run 3
  // (North)".
  const std::string who = "Run " + std::to_string(run.number) + (name.rfind("Run ", 0) == 0 ? "" : " (" + name + ")");
  if (run.refused) {
    notes_.push_back(who + " is not drawn: refused, " + Printable(run.abort_text));
    return;
  }
  if (!run.coefficients_known) {
    notes_.push_back(who + " is not drawn: its coefficients cannot be read from the report");
    return;
  }
  // Tested after the two refusals above, so only runs that could be drawn use up places. Returning
  // here also keeps the notes of runs beyond the limit out of the picture.
  if (static_cast<int>(members_.size()) >= kFamilyMostRuns) {
    if (not_drawn_++ == 0) first_not_drawn_ = run.number;
    last_not_drawn_ = run.number;
    return;
  }
  // A note that several runs share is told once, with their names.
  for (const std::string& n : RunNotes(run, analysis)) {
    // Notes match by their exact text; a linear search keeps them in the order they first came up.
    auto same = std::find_if(run_notes_.begin(), run_notes_.end(), [&](const auto& e) { return e.second == n; });
    if (same == run_notes_.end()) {
      run_notes_.emplace_back(name, n);
    } else {
      same->first += ", " + name;
    }
  }
  Member m;
  m.number = run.number;
  const oska::analysis::LeastSquaresSide& ls = analysis.least_squares;
  m.compared = ls.ok;
  if (ls.ok) m.compare = ls.fit.coef;
  // The dots count towards the limit: a name of 45 characters keeps its first 37 and ends at 40.
  // Only the legend gets the cut name; the notes above use the whole one.
  m.name = name.size() > kLongestName ? name.substr(0, kLongestName - 3) + "..." : name;
  // The coefficients are kept twice: as text for the legend, and as numbers for computing the
  // curve.
  m.e = run.e, m.b = run.b, m.d = run.d;
  m.ev = run.ev, m.bv = run.bv, m.dv = run.dv;
  m.npoints = run.npoints;
  // The member's array is fixed at kMaxPoints, so npoints must not exceed it.
  std::copy(run.points, run.points + run.npoints, m.points);
  members_.push_back(std::move(m));
}

std::string Family::Chart(const std::string& title, const ChartOptions& options) const {
  const bool log = options.log;
  Header header;
  header.title = Printable(title);
  header.subtitle = "Equation I = b / (tc + d)^e, with each run's e, b, d as its report prints them";
  header.notes = notes_;
  for (const auto& [names, note] : run_notes_) header.notes.push_back(names + ": " + note);
  if (not_drawn_ > 0) {
    header.notes.push_back(
        (not_drawn_ == 1 ? "Run " + std::to_string(first_not_drawn_) + " is"
                         : "Runs " + std::to_string(first_not_drawn_) + " to " + std::to_string(last_not_drawn_) + " are") +
        " not drawn: a family chart holds " + std::to_string(kFamilyMostRuns) + " runs");
  }
  if (members_.empty()) header.notes.push_back("No run of the report has an equation to draw.");
  bool any_compared = false;
  for (size_t k = 0; k < members_.size(); ++k) {
    const Member& m = members_[k];
    header.legend.push_back({m.npoints > 0 ? LegendEntry::Swatch::kLineAndMarker : LegendEntry::Swatch::kLine,
                             kFamilyColours[k % kColours], "", kShapes[k % kShapeCount],
                             m.name + ": e = " + m.e + ", b = " + m.b + ", d = " + m.d, kFamilyCasings[k % kColours]});
    any_compared = any_compared || m.compared;
  }
  if (any_compared) {
    header.legend.push_back({LegendEntry::Swatch::kLine, kLegendInk, kComparisonDash, Shape::kCircle,
                             "dashed: each run's least-squares comparison, in its colour"});
  }
  // The header must be complete by now, because each note and legend entry adds to the height
  // above the plot area.
  const Frame frame = LayOut(header);
  std::vector<double> values;
  for (const Member& m : members_) {
    // Sampled at the same durations as EquationCurve uses, so the intensity range comes from the
    // very values that are drawn.
    for (double t : CurveDurations(log)) {
      values.push_back(oska::lsq::Intensity({m.ev, m.bv, m.dv}, t));
      if (m.compared) values.push_back(oska::lsq::Intensity(m.compare, t));
    }
    for (int j = 0; j < m.npoints; ++j) {
      // A point off the duration axis must not stretch the intensity axis: one at duration 0
      // counts on linear axes but not on logarithmic ones.
      if (m.points[j].t >= (log ? 1 : 0) && m.points[j].t <= oska::analysis::kTableLastMinute) values.push_back(m.points[j].i);
    }
  }
  // The caller's span can widen the range but not narrow it, since the curves' own values stay in
  // the list.
  if (options.span) {
    values.push_back(options.span_lo);
    values.push_back(options.span_hi);
  }
  const Axes a = MakeAxes(frame, log, values);
  std::string s = BeginChart(frame, header, a, header.title);
  // The comparisons first, under the equations.
  for (size_t k = 0; k < members_.size(); ++k) {
    const Member& m = members_[k];
    if (!m.compared) continue;
    const std::string run = " data-run=\"" + std::to_string(m.number) + "\"";
    std::vector<svg::Polyline> curve = EquationCurve(m.compare.e, m.compare.b, m.compare.d, a.x, a.y);
    if (curve.empty()) continue;
    const std::string path = svg::PathData(curve);
    const char* casing = kFamilyCasings[k % kColours];
    // The casing goes first, under the same path and dashes: 3.5 wide beneath 1.5 leaves an edge
    // of 1 on either side.
    if (*casing != '\0') {
      s += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + casing + "\" stroke-width=\"3.5\" stroke-dasharray=\"" +
           kComparisonDash + "\" clip-path=\"url(#area)\" class=\"casing\"/>\n";
    }
    s += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + kFamilyColours[k % kColours] +
         "\" stroke-width=\"1.5\" stroke-dasharray=\"" + kComparisonDash +
         "\" clip-path=\"url(#area)\" class=\"comparison\"" + run + "/>\n";
  }
  for (size_t k = 0; k < members_.size(); ++k) {
    const Member& m = members_[k];
    const std::string run = " data-run=\"" + std::to_string(m.number) + "\"";
    std::vector<svg::Polyline> curve = EquationCurve(m.ev, m.bv, m.dv, a.x, a.y);
    if (!curve.empty()) {
      const std::string path = svg::PathData(curve);
      const char* casing = kFamilyCasings[k % kColours];
      if (*casing != '\0') {
        s += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + casing +
             "\" stroke-width=\"4.5\" stroke-linejoin=\"round\" clip-path=\"url(#area)\" class=\"casing\"/>\n";
      }
      s += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + kFamilyColours[k % kColours] +
           "\" stroke-width=\"2.5\" stroke-linejoin=\"round\" clip-path=\"url(#area)\" class=\"equation\"" + run +
           "/>\n";
    }
  }
  // Markers wait until every curve is down, so that no run's line crosses another run's points.
  for (size_t k = 0; k < members_.size(); ++k) {
    const Member& m = members_[k];
    for (int j = 0; j < m.npoints; ++j) {
      const Point& p = m.points[j];
      if (!a.x.Contains(p.t) || !a.y.Contains(p.i)) continue;
      const char* casing = kFamilyCasings[k % kColours];
      const std::string edge = *casing != '\0' ? " stroke=\"" + std::string(casing) + "\" stroke-width=\"1.5\"" : "";
      // The white outline is asked for only without a casing edge, as an element may not carry two
      // stroke attributes. Point numbers count from 1 over all the run's points, so a skipped
      // first point leaves the next as 2.
      s += Marker(kShapes[k % kShapeCount], a.x(p.t), a.y(p.i), kFamilyColours[k % kColours], edge.empty(),
                  edge + " class=\"marker\" data-run=\"" + std::to_string(m.number) + "\" data-point=\"" +
                      std::to_string(j + 1) + "\"");
    }
  }
  s += EndChart();
  return s;
}

}  // namespace plot
