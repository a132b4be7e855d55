#include "oskafit/compare.h"

#include <string>
#include <utility>
#include <vector>

#include "oskafit/explain.h"

namespace oskafit {

SeriesFits FitSeries(const Series& s, const lsq::Options& options) {
  SeriesFits out;
  ProgramFit& prog = out.program;
  prog.outcome = oska::FitRain(s.t, s.i);

  analysis::Input in;
  in.t = s.t;
  in.i = s.i;
  in.program_fitted = prog.outcome.fitted();
  in.program = {prog.outcome.e, prog.outcome.b, prog.outcome.d};
  in.options = options;
  analysis::Analysis a = analysis::Analyse(in);

  if (!prog.outcome.fitted()) {
    prog.reason = Explain(prog.outcome.refusal, s.t, s.i);
    if (prog.outcome.refusal == oska::Refusal::kNoFit) prog.notes.push_back(prog.reason);
  }
  prog.figures = std::move(a.program.figures);
  prog.d_at_end = a.program.d_at_end;
  LeastSquaresFit& ls = out.lsq;
  ls.fit = a.least_squares.fit;
  ls.why_not = std::move(a.least_squares.why_not);
  ls.figures = std::move(a.least_squares.figures);
  ls.rounded = a.least_squares.rounded;
  ls.rounded_figures = std::move(a.least_squares.rounded_figures);
  for (analysis::Note& n : a.notes) {
    switch (n.side) {
      case analysis::Side::kProgram: prog.notes.push_back(std::move(n.text)); break;
      case analysis::Side::kLeastSquares: ls.notes.push_back(std::move(n.text)); break;
      case analysis::Side::kPoints: out.notes.push_back(std::move(n.text)); break;
    }
  }
  return out;
}

}  // namespace oskafit
