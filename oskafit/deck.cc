#include "oskafit/deck.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "format/deck_format.h"
#include "oskafit/explain.h"
#include "oskafit/numbers.h"

namespace oskafit {
namespace {

std::string Comment(const Series& s) {
  return s.name.empty() ? "$ the points from line " + std::to_string(s.first_line)
                        : "$ series " + s.name;
}

std::string Field(const std::string& text) {
  // text may not be longer than kFieldWidth: the subtraction is unsigned and would wrap.
  return text + std::string(static_cast<size_t>(oska::kFieldWidth) - text.size(), ' ');
}

void AddOnce(std::vector<std::string>& notes, std::string note) {
  for (const std::string& n : notes) {
    if (n == note) return;
  }
  notes.push_back(std::move(note));
}

// " in/hr" after an intensity that a deck holds, when the table's are in
// other units.
std::string InPerHour(const Series& s) { return s.units == Units::kInches ? "" : " in/hr"; }

// The point cards of `s`, a note for each value written as the closest one.
std::string PointCards(const Series& s, std::vector<std::string>& notes) {
  std::string out;
  for (size_t k = 0; k < s.t.size(); ++k) {
    const FieldText t = FieldFor(s.t[k]), i = FieldFor(s.i[k]);
    if (!i.exact) {
      AddOnce(notes, "the deck holds the intensity " + Shortest(s.i[k]) + InPerHour(s) + " at " + t.text +
                         " minutes as " + i.text + ", the closest value 8 columns hold");
    }
    if (!t.exact) {
      AddOnce(notes, "the deck holds the duration " + Shortest(s.t[k]) + " as " + t.text +
                         ", the closest value 8 columns hold");
    }
    out += Card("T=" + Field(t.text) + "I=" + i.text);
  }
  return out;
}

// Why the program would refuse the points of `s` in a run, or empty.
std::string PointsRefused(const Series& s) {
  if (s.t.size() > static_cast<size_t>(oska::kMaxPoints)) return TooManyPointsPhrase(s.t.size());
  for (float t : s.t) {
    const std::string why = BadDurationPhrase(t);
    if (!why.empty()) return why;
  }
  return "";
}

// The text of a coefficient's field, or empty when no field holds it: a
// value beyond single precision, which the field would read back as an
// infinity.
std::string CoefficientField(double value) {
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return "";
  const std::string text = ClosestField(value);
  return text.empty() || !std::isfinite(ReadBack(text)) ? "" : text;
}

}  // namespace

std::string Card(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, static_cast<size_t>(oska::kCardWidth))) {
    // A line end in a series name becomes '?', so it cannot start a card of its own; bytes from
    // 0x80 up are kept.
    out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "\r\n";
}

std::vector<std::string> HoldAsDeck(Series& s) {
  std::vector<std::string> notes;
  for (size_t k = 0; k < s.t.size(); ++k) {
    const FieldText t = FieldFor(s.t[k]), i = FieldFor(s.i[k]);
    if (!i.exact) {
      notes.push_back("the deck holds the intensity " + Shortest(s.i[k]) + InPerHour(s) + " at " + t.text +
                      " minutes as " + i.text + ", the closest value 8 columns hold; both fits are of " +
                      i.text);
      s.i[k] = ReadBack(i.text);
    }
    if (!t.exact) {
      notes.push_back("the deck holds the duration " + Shortest(s.t[k]) + " as " + t.text +
                      ", the closest value 8 columns hold; both fits are of " + t.text);
      s.t[k] = ReadBack(t.text);
    }
  }
  return notes;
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
  // A deck holds in/hr, the program's unit, whatever the table's: with
  // other units the RAIN card says so after its keyword, where the program
  // reads nothing.
  out += Card(s.units == Units::kInches
                  ? "RAIN"
                  : "RAIN      intensities in in/hr, the program's unit (mm/hr / 25.4)");
  out += PointCards(s, notes);
  out += Card("RUN");
  return out;
}

std::string EbdRun(const Series& s, const SeriesFits& f, const char* fit_name, EbdDigits digits,
                   std::vector<std::string>& notes) {
  std::string out = Card(Comment(s) + ": " + fit_name);
  const lsq::Fit& l = f.lsq.fit;
  if (l.status != lsq::Status::kOk) {
    out += Card(std::string("$ left out: no least-squares fit (") + f.lsq.why_not + ")");
    return out;
  }
  const lsq::Coefficients& c = digits == EbdDigits::kAsPrinted ? f.lsq.rounded : l.coef;
  const char* names[3] = {"e", "b", "d"};
  const double values[3] = {c.e, c.b, c.d};
  std::string fields[3];
  for (int k = 0; k < 3; ++k) {
    fields[k] = CoefficientField(values[k]);
    if (fields[k].empty()) {
      char shown[32];
      std::snprintf(shown, sizeof shown, "%.8g", values[k]);
      const std::string why =
          std::string(names[k]) + " = " + shown + " is beyond what a field holds (single precision)";
      out += Card("$ left out: " + why);
      notes.push_back("the EBD deck leaves this series out: " + why);
      return out;
    }
  }
  out += Card(s.units == Units::kInches
                  ? "EBD"
                  : "EBD       b and intensities for in/hr, the program's unit (b mm = 25.4 b)");
  out += Card("E=" + fields[0]);
  out += Card("B=" + fields[1]);
  out += Card("D=" + fields[2]);
  const std::string refused = PointsRefused(s);
  if (refused.empty()) {
    out += PointCards(s, notes);
  } else {
    out += Card("$ points left out, which the program would refuse: " + refused);
  }
  out += Card("RUN");
  return out;
}

std::string EndCard() { return Card("END"); }

}  // namespace oskafit
