#include "oskafit/compare.h"

#include <string>
#include <utility>
#include <vector>

#include "oskafit/explain.h"
#include "oskafit/numbers.h"
#include "oskafit/text.h"

namespace oskafit {
namespace {

// About the most rain measured in an hour, in inches: a table that gives
// more at an hour or longer is most likely in mm/hr.
constexpr float kHourMinutes = 60;
constexpr double kMostInchesPerHour = 12;

// The series' own notes beside the analysis': a name that JSON shows
// changed, and intensities in in/hr that no rainfall reaches.
void AddNotes(const Series& s, SeriesFits& f) {
  if (!IsUtf8(s.name)) {
    f.notes.push_back("the series name \"" + ShownBytes(s.name) +
                      "\" is not UTF-8: JSON gives it with U+FFFD for each byte sequence that is not");
  }
  if (s.units != Units::kInches) return;
  for (size_t k = 0; k < s.t.size(); ++k) {
    if (s.t[k] >= kHourMinutes && s.i[k] > kMostInchesPerHour) {
      f.notes.push_back("the " + Shortest(s.t[k]) + "-minute intensity, " + Shortest(s.i[k]) +
                        " in/hr, is more than any rainfall reaches in an hour (" +
                        Shortest(kMostInchesPerHour) + " in/hr): if the table is in " +
                        (s.depth ? "mm" : "mm/hr") + ", give --units mm");
      break;
    }
  }
}

}  // namespace

SeriesFits FitSeries(const Series& s, const lsq::Options& options) {
  oska::RainOutcome outcome = oska::FitRain(s.t, s.i);
  analysis::Input in;
  in.t = s.t;
  in.i = s.i;
  in.program_fitted = outcome.fitted();
  in.program = {outcome.e, outcome.b, outcome.d};
  in.options = options;
  analysis::Analysis a = analysis::Analyse(in);

  // The least-squares fit moved in as the analysis made it (no default of
  // it made only to be dropped).
  SeriesFits out{.program = {.outcome = std::move(outcome)}, .lsq = {.fit = std::move(a.least_squares.fit)}};
  ProgramFit& prog = out.program;

  if (!prog.outcome.fitted()) {
    prog.reason = Explain(prog.outcome.refusal, s.t, s.i, s.units);
    if (prog.outcome.refusal == oska::Refusal::kNoFit) prog.notes.push_back(prog.reason);
  }
  prog.figures = std::move(a.program.figures);
  prog.d_at_end = a.program.d_at_end;
  LeastSquaresFit& ls = out.lsq;
  ls.why_not = std::move(a.least_squares.why_not);
  ls.undetermined = a.least_squares.undetermined;
  ls.figures = std::move(a.least_squares.figures);
  ls.rounded = a.least_squares.rounded;
  ls.rounded_figures = std::move(a.least_squares.rounded_figures);
  // Each side's notes, room made for them at once.
  size_t on[3] = {0, 0, 0};
  for (const analysis::Note& n : a.notes) ++on[static_cast<int>(n.side)];
  prog.notes.reserve(prog.notes.size() + on[static_cast<int>(analysis::Side::kProgram)]);
  ls.notes.reserve(on[static_cast<int>(analysis::Side::kLeastSquares)]);
  out.notes.reserve(on[static_cast<int>(analysis::Side::kPoints)]);
  for (analysis::Note& n : a.notes) {
    switch (n.side) {
      case analysis::Side::kProgram: prog.notes.push_back(std::move(n.text)); break;
      case analysis::Side::kLeastSquares: ls.notes.push_back(std::move(n.text)); break;
      case analysis::Side::kPoints: out.notes.push_back(std::move(n.text)); break;
    }
  }
  AddNotes(s, out);
  return out;
}

}  // namespace oskafit
