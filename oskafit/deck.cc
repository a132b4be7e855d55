#include "oskafit/deck.h"

#include <string>

#include "format/deck_format.h"
#include "oskafit/numbers.h"

namespace oskafit {
namespace {

std::string Comment(const Series& s) {
  return s.name.empty() ? "$ the points from line " + std::to_string(s.first_line)
                        : "$ series " + s.name;
}

std::string Field(const std::string& text) {
  return text + std::string(static_cast<size_t>(oska::kFieldWidth) - text.size(), ' ');
}

}  // namespace

std::string Card(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, static_cast<size_t>(oska::kCardWidth))) {
    out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "\r\n";
}

std::string RainRun(const Series& s, const SeriesFits& f, std::vector<std::string>& notes) {
  std::string out = Card(Comment(s));
  const oska::RainOutcome& r = f.program.outcome;
  // A refusal by the rules of the point cards or of the fit would end the
  // program at this run: the run is left out.
  if (!r.fitted()) {
    out += Card("$ left out: the program refuses these points (" + f.program.reason + ")");
    return out;
  }
  out += Card("RAIN");
  for (size_t k = 0; k < s.t.size(); ++k) {
    const FieldText t = FieldFor(s.t[k]), i = FieldFor(s.i[k]);
    if (!i.exact) {
      notes.push_back("the deck holds the intensity " + Shortest(s.i[k]) + " at " + t.text +
                      " minutes as " + i.text + ", the closest value 8 columns hold");
    }
    if (!t.exact) {
      notes.push_back("the deck holds the duration " + Shortest(s.t[k]) + " as " + t.text +
                      ", the closest value 8 columns hold");
    }
    out += Card("T=" + Field(t.text) + "I=" + i.text);
  }
  out += Card("RUN");
  return out;
}

std::string EbdRun(const Series& s, const SeriesFits& f, const char* fit_name) {
  std::string out = Card(Comment(s) + ": " + fit_name);
  const lsq::Fit& l = f.lsq.fit;
  if (l.status != lsq::Status::kOk) {
    out += Card(std::string("$ left out: no least-squares fit (") + f.lsq.why_not + ")");
    return out;
  }
  out += Card("EBD");
  out += Card("E=" + ClosestField(l.coef.e));
  out += Card("B=" + ClosestField(l.coef.b));
  out += Card("D=" + ClosestField(l.coef.d));
  out += Card("RUN");
  return out;
}

std::string EndCard() { return Card("END"); }

}  // namespace oskafit
