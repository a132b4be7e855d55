#include "plot/summary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "plot/comparison.h"
#include "plot/figures.h"
#include "plot/notes.h"

namespace plot {
namespace {

std::string Line(const std::string& run, const char* method, const std::string& e,
                 const std::string& b, const std::string& d, const std::string& points,
                 const std::string& max_pct, const std::string& signed_pct, const std::string& rms,
                 const std::string& notes) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%4s  %-7s %10s  %10s  %8s  %6s  %12s  %12s  %10s  %s", run.c_str(), method,
                e.c_str(), b.c_str(), d.c_str(), points.c_str(), max_pct.c_str(), signed_pct.c_str(), rms.c_str(),
                notes.c_str());
  std::string s = buf;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s + '\n';
}

// A value that rounds to zero prints as zero, without a sign ("-0.000"
// would be a least-squares e of flat intensities).
std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (buf[0] == '-' && std::strspn(buf + 1, "0.") == std::strlen(buf + 1)) return buf + 1;
  return buf;
}

// A d at either end of the values the search tries.
std::string EdgeNote(const std::string& d) {
  if (DAtEdge(d)) return "d at the edge of the search (" + d + ")";
  return "";
}

// A signed figure; not-a-number and the infinities as the fixed ones print.
std::string Signed(double v) { return std::isfinite(v) ? SignedFixed(v) : Fixed(v, 2); }

void Join(std::string& notes, const std::string& note) {
  if (note.empty()) return;
  if (!notes.empty()) notes += "; ";
  notes += note;
}

}  // namespace

std::string SummaryHeader() {
  return Line("run", "method", "e", "b", "d", "points", "max |diff| %", "signed max %", "RMS in/hr", "notes");
}

std::string SummaryLines(const Run& run) {
  std::span<const Point> points(run.points, static_cast<size_t>(run.npoints));
  const std::string number = std::to_string(run.number);
  const std::string count = std::to_string(run.npoints);
  if (run.refused) {
    return Line(number, MethodName(run.method), "-", "-", "-", count, "-", "-", "-",
                "refused: " + run.abort_text);
  }
  std::string notes, max_pct = "-", signed_pct = "-", rms = "-";
  if (run.method == Method::kRain) Join(notes, EdgeNote(run.d));
  if (points.empty()) {
    Join(notes, run.method == Method::kEbd ? "EBD run with no points to compare" : "no points");
  } else if (!run.coefficients_known) {
    Join(notes, "coefficients not readable from the report");
  } else {
    Misfit m = MeasureMisfit(run.ev, run.bv, run.dv, points);
    max_pct = Fixed(m.max_pct, 2);
    signed_pct = Signed(m.signed_pct);
    rms = Fixed(m.rms, 3);
  }
  std::string out =
      Line(number, MethodName(run.method), run.e, run.b, run.d, count, max_pct, signed_pct, rms, notes);

  const Comparison c = CompareRun(run);
  if (c.ok) {
    // Shown and measured as they would be printed: e to three decimals,
    // b and d to one.
    std::string cnotes = "comparison only: least squares of I, d from 0 to " + Fixed(c.fit.d_max, 0);
    if (c.fit.d_at_edge) Join(cnotes, "d at the edge of its range");
    out += Line("", "compare", Fixed(c.rounded.e, 3), Fixed(c.rounded.b, 1), Fixed(c.rounded.d, 1), count,
                Fixed(c.misfit.max_pct, 2), Signed(c.misfit.signed_pct), Fixed(c.misfit.rms, 3), cnotes);
  } else if (c.wanted) {
    out += Line("", "compare", "-", "-", "-", count, "-", "-", "-", "no comparison: " + c.why_not);
  }
  return out;
}

std::string DeckErrorLine(const std::string& text) {
  return "      the deck stops outside a run: " + text + "\n";
}

}  // namespace plot
