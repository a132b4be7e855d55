#include "plot/summary.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "plot/notes.h"

namespace plot {
namespace {

// The summary's columns: the widths its figures are fitted to.
constexpr size_t kCoefficientWidth = 10;  // e and b
constexpr size_t kDWidth = 8;
constexpr size_t kPctWidth = 12;
constexpr size_t kRmsWidth = 10;
// The longest fixed form of a double with up to three decimals: a sign,
// 309 integer digits, the point and the decimals.
constexpr size_t kMaxFixed = 1 + 309 + 1 + 3 + 8;

std::string Line(const std::string& run, const char* method, const std::string& e,
                 const std::string& b, const std::string& d, const std::string& points,
                 const std::string& max_pct, const std::string& signed_pct, const std::string& under_pct,
                 const std::string& rms, const std::string& notes) {
  // Every field whole, however long: the columns only pad.
  std::string s(run.size() + e.size() + b.size() + d.size() + points.size() + max_pct.size() + signed_pct.size() +
                    under_pct.size() + rms.size() + notes.size() + 128,
                '\0');
  int n = std::snprintf(s.data(), s.size(), "%4s  %-7s %10s  %10s  %8s  %6s  %12s  %12s  %13s  %10s  %s",
                        run.c_str(), method, e.c_str(), b.c_str(), d.c_str(), points.c_str(), max_pct.c_str(),
                        signed_pct.c_str(), under_pct.c_str(), rms.c_str(), notes.c_str());
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s + '\n';
}

// Every digit of `v` with `decimals` decimals; a value that rounds to zero
// prints as zero, without a sign ("-0.000" would be a least-squares e of
// flat intensities).
std::string WholeFixed(double v, int decimals) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[kMaxFixed];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, ec == std::errc() ? end : buf);
  if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

// A d at either end of the values the search tries (0.0 and 99.9).
std::string EdgeNote(const std::string& d) {
  if (DAtEdge(d)) return "d at the edge of the search (" + d + ")";
  return "";
}

void Join(std::string& notes, const std::string& note) {
  if (note.empty()) return;
  if (!notes.empty()) notes += "; ";
  notes += note;
}

}  // namespace

std::string SummaryHeader() {
  return Line("run", "method", "e", "b", "d", "points", "max |diff| %", "signed max %", "worst under %", "RMS in/hr",
              "notes");
}

std::string Figure(double v, int decimals, size_t width) {
  std::string fixed = WholeFixed(v, decimals);
  if (fixed.size() <= width || !std::isfinite(v)) return fixed;
  char buf[32];
  for (int digits = 3; digits >= 1; --digits) {
    std::snprintf(buf, sizeof buf, "%.*e", digits, v);
    if (std::strlen(buf) <= width) return buf;
  }
  return buf;  // two significant digits, wider than the column
}

namespace {

// A difference with its sign, "+" above the point and "-" below, at its
// true magnitude like every figure; "0.00" has no sign.
std::string Signed(double v) {
  std::string s = Figure(v, 2, kPctWidth);
  if (s == "0.00" || !(v > 0)) return s;
  return "+" + s;
}

}  // namespace

std::string SummaryLine(const SummaryRow& r) {
  return Line(r.run, r.method.c_str(), r.e, r.b, r.d, r.points, r.max_pct, r.signed_pct, r.under_pct, r.rms,
              r.notes);
}

RunSummary Summarize(const Run& run) { return Summarize(run, AnalyseRun(run)); }

RunSummary Summarize(const Run& run, const Analysis& analysis) {
  const std::string number = std::to_string(run.number);
  const std::string count = std::to_string(run.npoints);
  RunSummary out;
  if (run.refused) {
    out.line = {number, MethodName(run.method), "-", "-", "-", count, "-", "-", "-", "-", "refused: " + run.abort_text};
    return out;
  }
  std::string notes, max_pct = "-", signed_pct = "-", under_pct = "-", rms = "-";
  if (run.method == Method::kRain) Join(notes, EdgeNote(run.d));
  if (run.npoints == 0) {
    Join(notes, run.method == Method::kEbd ? "EBD run with no points to compare" : "no points");
  } else if (!run.coefficients_known) {
    Join(notes, "coefficients not readable from the report");
  } else {
    const oska::analysis::Figures& m = analysis.program.figures;
    max_pct = Figure(m.max_abs_pct, 2, kPctWidth);
    signed_pct = Signed(m.signed_max_pct);
    under_pct = Signed(m.worst_under_pct);
    rms = Figure(m.rms_in_per_hr, 3, kRmsWidth);
  }
  out.line = {number, MethodName(run.method), run.e, run.b, run.d, count, max_pct, signed_pct, under_pct, rms, notes};

  const oska::analysis::LeastSquaresSide& c = analysis.least_squares;
  if (c.ok) {
    // Measured at the values as they would be printed: e to three
    // decimals, b and d to one.
    std::string cnotes = "comparison only: least squares of I, d from 0 to " + WholeFixed(c.fit.d_max, 0);
    if (c.fit.d_at_edge) Join(cnotes, "d at the edge of its range");
    if (c.undetermined) Join(cnotes, "not determined by these points: no band");
    if (c.band_conditional) Join(cnotes, "band conditional on d");
    if (c.poor) Join(cnotes, "no single curve of this form fits these durations well");
    if (c.scatter_grows) Join(cnotes, "scatter grows with intensity");
    out.compare = {"", "compare", Figure(c.rounded.e, 3, kCoefficientWidth), Figure(c.rounded.b, 1, kCoefficientWidth),
                   Figure(c.rounded.d, 1, kDWidth), count, Figure(c.rounded_figures.max_abs_pct, 2, kPctWidth),
                   Signed(c.rounded_figures.signed_max_pct), Signed(c.rounded_figures.worst_under_pct),
                   Figure(c.rounded_figures.rms_in_per_hr, 3, kRmsWidth),
                   cnotes};
    out.has_compare = true;
  } else if (c.wanted) {
    out.compare = {"", "compare", "-", "-", "-", count, "-", "-", "-", "-", "no comparison: " + c.why_not};
    out.has_compare = true;
  }
  return out;
}

std::string SummaryLines(const Run& run) {
  RunSummary s = Summarize(run);
  return SummaryLine(s.line) + (s.has_compare ? SummaryLine(s.compare) : "");
}

std::string DeckErrorLine(const std::string& text) {
  return "      the deck stops outside a run: " + text + "\n";
}

}  // namespace plot
