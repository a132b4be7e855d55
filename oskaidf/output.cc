/*
 * Writes a finished analysis as text: two card decks, JSON, CSV, a plain table and the charts. The
 * analysis holds inches; Scale converts the per-duration figures to the unit asked for, while
 * equation coefficients stay in in/hr, the JSON adding b_mm and k_mm. NaN stands for a figure that
 * does not exist and becomes null in JSON and an empty cell in CSV. Return periods are matched by
 * position: equations[k], refusals[k], each duration's quantiles[k] and the general equation's
 * lists must keep one order. The deck writers add to the caller's list of notes, but the reports
 * read c.notes, so a deck's note reaches a report only if it is put there first.
 */
#include "oskaidf/output.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "format/csv.h"
#include "format/deck_format.h"
#include "oskafit/deck.h"
#include "oskafit/numbers.h"
#include "oskafit/text.h"
#include "plot/idf_charts.h"

namespace oskaidf {
namespace {

namespace analysis = ::oska::analysis;
namespace lsq = ::oska::lsq;
using oskafit::Shortest;

// The format must take exactly one double. Text longer than 63 characters is cut to fit the
// buffer.
std::string Fmt(const char* fmt, double x) {
  char b[64];
  std::snprintf(b, sizeof b, fmt, x);
  return b;
}

// Pads with blanks to w bytes, on the left unless `left` asks for left-aligned text. Text already
// w long or longer still gets one blank, so neighbouring columns never run together: Pad("12345",
// 5) is six characters, and the rest of that row shifts by one.
std::string Pad(std::string s, size_t w, bool left = false) {
  if (s.size() >= w) return left ? s + ' ' : ' ' + s;
  return left ? s + std::string(w - s.size(), ' ') : std::string(w - s.size(), ' ') + s;
}

// Four significant figures; whole numbers from 1000 on (never "1534.").
std::string Sig4(double x) {
  // The limit is 999.95 and not 1000 because four figures round 999.95 up to 1000, and the # flag,
  // which keeps the zeros of 1.500, would then print "1000." with its point.
  if (!std::isfinite(x)) return "-";
  return std::fabs(x) >= 999.95 ? Fmt("%.0f", x) : Fmt("%#.4g", x);
}
std::string Pct(double x) { return std::isfinite(x) ? Fmt("%.2f %%", x) : "-"; }

// Multiplies depths and intensities on the way out. Ratios, shapes, percentages and the
// coefficients e, d and m must not be multiplied by it, as they do not depend on the unit of
// depth.
double Scale(const Context& c) { return c.units == Units::kMillimetres ? kMillimetresPerInch : 1.0; }
const char* DepthUnit(const Context& c) { return c.units == Units::kMillimetres ? "mm" : "in"; }
const char* RateUnit(const Context& c) { return c.units == Units::kMillimetres ? "mm/hr" : "in/hr"; }

// The form is one that ParseTime takes, so a date from a report can be used again in a record.
std::string Date(int64_t minute) {
  const idf::CivilTime t = idf::CivilOf(minute);
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return b;
}

// Months count from 1, and 13 wraps round to January. m must not be below 1: the remainder of a
// negative number is negative in C++ and would index before the table.
const char* MonthName(int m) {
  static const char* kNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
  return kNames[(m - 1) % 12];
}

// Every note: the tool's, then the analysis', then each equation's own.
std::vector<std::string> AllNotes(const idf::Analysis& a, const Context& c) {
  // Joins two lists only; the notes of the single equations are picked up by JsonFits and
  // TableText themselves.
  std::vector<std::string> out = c.notes;
  out.insert(out.end(), a.notes.begin(), a.notes.end());
  return out;
}

// Notes about the points concern both fits, so they are kept whichever side is asked for; notes of
// the other side are dropped.
std::vector<std::string> NotesOf(const analysis::Analysis& an, analysis::Side side) {
  std::vector<std::string> out;
  for (const analysis::Note& n : an.notes) {
    if (n.side == side || n.side == analysis::Side::kPoints) out.push_back(n.text);
  }
  return out;
}

// ---- JSON ----

std::string JNum(double x) { return std::isfinite(x) ? Shortest(x) : "null"; }
// Hands Shortest the float itself; through JNum, 0.1f would first be widened to the double
// 0.10000000149011612.
std::string JFlt(float x) { return std::isfinite(x) ? Shortest(x) : "null"; }
std::string JStr(std::string_view s) {
  const std::string u = oskafit::Utf8OrReplacement(s);
  std::string out = "\"";
  // The bytes must be unsigned: where char is signed, a UTF-8 byte from 0x80 up would be negative,
  // test as below 0x20 and be escaped as a control character.
  for (unsigned char ch : u) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", ch);
      out += b;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}
template <class T, class F>
std::string JList(const std::vector<T>& v, F f) {
  // f turns one element into finished JSON text. The comma goes before every element but the
  // first, so an empty vector gives [].
  std::string out = "[";
  for (size_t k = 0; k < v.size(); ++k) out += (k ? "," : "") + f(v[k]);
  return out + "]";
}
std::string JNums(const std::vector<double>& v) { return JList(v, JNum); }
std::string JTexts(const std::vector<std::string>& v) { return JList(v, [](const std::string& s) { return JStr(s); }); }

// The two fits of a return period, with the names and figures oska-fit
// gives them.
std::string JsonFits(const idf::ReturnPeriodResult& e, const std::string& refusal, const Context& c) {
  // A fit that failed keeps its keys, with null as their values, so a reader can look up the same
  // names whatever the outcome. Only b_mm depends on the unit and is absent for inches.
  const bool mm = c.units == Units::kMillimetres;
  const idf::ProgramEquation& p = e.program;
  const bool pf = p.outcome.fitted();
  const analysis::Figures& pfig = p.analysis.program.figures;
  std::string text(p.outcome.text);
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  std::string out = "[{\"fit\":\"program\"";
  out += ",\"refusal\":" + (pf ? std::string("null") : JStr(refusal));
  out += ",\"program_text\":" + (pf ? std::string("null") : JStr(text));
  out += ",\"e\":" + (pf ? JFlt(p.outcome.e) : "null") + ",\"b\":" + (pf ? JFlt(p.outcome.b) : "null") +
         ",\"d\":" + (pf ? JFlt(p.outcome.d) : "null");
  if (mm) out += ",\"b_mm\":" + (pf ? JNum(p.outcome.b * kMillimetresPerInch) : "null");
  // The program's fit has no standard errors here; the null keys keep this object in step with the
  // least-squares one.
  out += ",\"se_e\":null,\"se_b\":null,\"se_d\":null";
  out += ",\"d_at_edge\":" + std::string(pf ? (p.analysis.program.d_at_end ? "true" : "false") : "null");
  out += ",\"max_abs_pct\":" + (pf ? JNum(pfig.max_abs_pct) : "null");
  out += ",\"signed_max_pct\":" + (pf ? JNum(pfig.signed_max_pct) : "null");
  out += ",\"rms_pct\":" + (pf ? JNum(pfig.rms_pct) : "null");
  // These are the program's own points, p.t and p.i; the least-squares object further down lists
  // e.t and e.i, and the two lists need not be equally long.
  out += ",\"durations\":" + JList(p.t, JFlt);
  out += ",\"intensities\":" + JList(p.i, JFlt);
  // A refused fit gives one null for each point, so the list can still be read alongside the
  // durations: three points give [null,null,null].
  out += ",\"differences_pct\":" + (pf ? JNums(pfig.diff_pct) : JNums(std::vector<double>(p.t.size(), NAN)));
  out += ",\"notes\":" + JTexts(NotesOf(p.analysis, analysis::Side::kProgram)) + "}";

  const analysis::LeastSquaresSide& l = e.all.least_squares;
  const bool lf = l.ok;
  out += ",{\"fit\":\"least_squares\"";
  out += ",\"refusal\":" + (lf ? std::string("null") : JStr(l.why_not));
  out += ",\"program_text\":null";
  // Without a fit NAN is passed, which JNum writes as null, so whatever l.fit holds then does not
  // show.
  out += ",\"e\":" + JNum(lf ? l.fit.coef.e : NAN) + ",\"b\":" + JNum(lf ? l.fit.coef.b : NAN) +
         ",\"d\":" + JNum(lf ? l.fit.coef.d : NAN);
  if (mm) out += ",\"b_mm\":" + JNum(lf ? l.fit.coef.b * kMillimetresPerInch : NAN);
  out += ",\"se_e\":" + JNum(lf ? l.fit.se.e : NAN) + ",\"se_b\":" + JNum(lf ? l.fit.se.b : NAN) +
         ",\"se_d\":" + JNum(lf ? l.fit.se.d : NAN);
  out += ",\"d_at_edge\":" + std::string(lf ? (l.fit.d_at_edge ? "true" : "false") : "null");
  out += ",\"max_abs_pct\":" + JNum(lf ? l.figures.max_abs_pct : NAN);
  out += ",\"signed_max_pct\":" + JNum(lf ? l.figures.signed_max_pct : NAN);
  out += ",\"rms_pct\":" + JNum(lf ? l.figures.rms_pct : NAN);
  out += ",\"durations\":" + JList(e.t, JFlt);
  out += ",\"intensities\":" + JList(e.i, JFlt);
  out += ",\"differences_pct\":" + JNums(lf ? l.figures.diff_pct : std::vector<double>(e.t.size(), NAN));
  // These are the coefficients EbdDeck puts on its cards, and the two rounded percentages that
  // follow show how far the rounded equation is from the points.
  out += ",\"rounded_e\":" + JNum(lf ? l.rounded.e : NAN) + ",\"rounded_b\":" + JNum(lf ? l.rounded.b : NAN) +
         ",\"rounded_d\":" + JNum(lf ? l.rounded.d : NAN);
  out += ",\"rounded_max_abs_pct\":" + JNum(lf ? l.rounded_figures.max_abs_pct : NAN);
  out += ",\"rounded_rms_pct\":" + JNum(lf ? l.rounded_figures.rms_pct : NAN);
  std::vector<double> lo, hi;
  for (const lsq::BandPoint& b : l.fit.band) lo.push_back(lf ? b.lo : NAN), hi.push_back(lf ? b.hi : NAN);
  out += ",\"band_lo\":" + JNums(lo) + ",\"band_hi\":" + JNums(hi);
  // The ends of the coefficient intervals are written whether or not the fit itself succeeded; an
  // end that is not finite comes out as null.
  out += ",\"e_lo\":" + JNum(e.e.lo) + ",\"e_hi\":" + JNum(e.e.hi) + ",\"b_lo\":" + JNum(e.b.lo) +
         ",\"b_hi\":" + JNum(e.b.hi) + ",\"d_lo\":" + JNum(e.d.lo) + ",\"d_hi\":" + JNum(e.d.hi);
  std::vector<double> ilo, ihi;
  for (const idf::Interval& i : e.intensity) ilo.push_back(i.lo * Scale(c)), ihi.push_back(i.hi * Scale(c));
  out += ",\"intensity_lo\":" + JNums(ilo) + ",\"intensity_hi\":" + JNums(ihi);
  out += ",\"resamples_fitted\":" + std::to_string(e.resamples_fitted);
  out += ",\"notes\":" + JTexts(NotesOf(e.all, analysis::Side::kLeastSquares)) + "}]";
  return out;
}

// ---- the decks ----

std::string Field(const std::string& text) {
  // The std::min keeps the unsigned subtraction from wrapping round to a huge count. Text longer
  // than the field gets no blanks and is not cut.
  return text + std::string(static_cast<size_t>(oska::kFieldWidth) - std::min<size_t>(text.size(), oska::kFieldWidth), ' ');
}

// Writes one card for each point. The T field is filled to its full width so that I= starts in the
// same column for 5 minutes as for 1440. i must be at least as long as t. An intensity that the
// field cannot hold exactly is written as the closest one and reported in `notes`.
std::string PointCards(const std::vector<float>& t, const std::vector<float>& i, std::vector<std::string>& notes) {
  std::string out;
  for (size_t k = 0; k < t.size(); ++k) {
    const oskafit::FieldText tt = oskafit::FieldFor(t[k]), it = oskafit::FieldFor(i[k]);
    if (!it.exact) {
      notes.push_back("the deck holds the intensity " + Shortest(i[k]) + " at " + tt.text + " minutes as " + it.text +
                      ", the closest value 8 columns hold");
    }
    out += oskafit::Card("T=" + Field(tt.text) + "I=" + it.text);
  }
  return out;
}

}  // namespace

std::string PeriodLabel(double T) { return idf::PeriodText(T) + "-year"; }

// Gives each return period the program fits a RAIN set of its points, closed by RUN, with a single
// end card after them all. The cards carry in/hr whatever c.units says; c serves only for the
// reasons of refusal.
std::string RainDeck(const idf::Analysis& a, const Context& c, std::vector<std::string>& notes) {
  std::string out;
  for (size_t k = 0; k < a.equations.size(); ++k) {
    const idf::ReturnPeriodResult& e = a.equations[k];
    out += oskafit::Card("$ " + PeriodLabel(e.return_period));
    // Refused points leave just their two $ cards, with no RAIN or RUN, so that the deck holds
    // only sets the program fits. The reason is found by k, which is why the loop counts instead
    // of ranging over the equations.
    if (!e.program.outcome.fitted()) {
      out += oskafit::Card("$ left out: the program refuses these points (" + c.refusals[k] + ")");
      continue;
    }
    out += oskafit::Card("RAIN");
    out += PointCards(e.program.t, e.program.i, notes);
    out += oskafit::Card("RUN");
  }
  return out + oskafit::EndCard();
}

// Writes the least-squares equations as E, B and D cards, each followed by the points to compare
// with. The Context is not used: units do not change the deck.
std::string EbdDeck(const idf::Analysis& a, const Context&, std::vector<std::string>& notes) {
  std::string out;
  for (const idf::ReturnPeriodResult& e : a.equations) {
    out += oskafit::Card("$ " + PeriodLabel(e.return_period) + ": least squares of I");
    const analysis::LeastSquaresSide& l = e.all.least_squares;
    // Here the reason goes on the card alone, with no note, since the JSON and the table both give
    // l.why_not themselves.
    if (!l.ok) {
      out += oskafit::Card("$ left out: no least-squares fit (" + l.why_not + ")");
      continue;
    }
    // Takes the rounded coefficients, those the JSON reports as rounded_e, rounded_b and
    // rounded_d, and not the full ones in l.fit.
    const double values[3] = {l.rounded.e, l.rounded.b, l.rounded.d};
    std::string fields[3];
    bool fits = true;
    for (int k = 0; k < 3; ++k) {
      // An empty string marks a value that cannot go on a card. NaN, infinity and anything of 1e30
      // or more never reach ClosestField, and a single empty field drops the whole equation: with
      // b at 1e31 the deck gets two $ cards and a note, and no EBD set.
      fields[k] = std::isfinite(values[k]) && std::fabs(values[k]) < 1e30 ? oskafit::ClosestField(values[k]) : "";
      fits = fits && !fields[k].empty();
    }
    if (!fits) {
      out += oskafit::Card("$ left out: a coefficient is beyond what a field holds");
      notes.push_back("the EBD deck leaves the " + PeriodLabel(e.return_period) +
                      " equation out: a coefficient is beyond what a field holds");
      continue;
    }
    out += oskafit::Card("EBD");
    out += oskafit::Card("E=" + fields[0]);
    out += oskafit::Card("B=" + fields[1]);
    out += oskafit::Card("D=" + fields[2]);
    // The quantiles the program's table covers, for its comparison.
    std::vector<std::string> ignored;
    // The points are written even where the program refused to fit them. Their notes on inexact
    // intensities are dropped, because RainDeck gives the same ones for the points it writes.
    out += PointCards(e.program.t, e.program.i, ignored);
    out += oskafit::Card("RUN");
  }
  return out + oskafit::EndCard();
}

// Builds the object by hand, so each block has to bring its own leading comma and closing bracket.
// Keys that come from the kind of input, record and annual_maxima, are left out when there is
// nothing for them; figures that could not be worked out are null.
std::string JsonText(const idf::Analysis& a, const Context& c) {
  const double f = Scale(c);
  std::string out = "{\"units\":" + std::string(c.units == Units::kMillimetres ? "\"mm\"" : "\"in\"");
  out += ",\"distribution\":" + JStr(a.distribution == idf::Distribution::kGumbel ? "gumbel" : "gev");
  out += ",\"method\":" + JStr(a.method == idf::Method::kLMoments ? "lmoments" : "ml");
  out += ",\"years\":" + std::to_string(a.years);
  out += ",\"resamples\":" + std::to_string(a.resamples);
  out += ",\"seed\":" + std::to_string(c.options.seed);
  out += ",\"level\":" + JNum(c.options.level);
  if (c.record) {
    const idf::RecordSummary& s = c.summary;
    out += ",\"record\":{\"step\":" + std::to_string(s.step) + ",\"first\":" + JStr(Date(s.first)) +
           ",\"last\":" + JStr(Date(s.last)) + ",\"values\":" + std::to_string(s.values) +
           ",\"missing\":" + std::to_string(s.missing) + ",\"year_starts\":" + JStr(MonthName(c.first_month)) +
           ",\"left_out\":" +
           JList(s.left_out, [](const idf::YearShare& y) {
             return "{\"year\":" + std::to_string(y.year) + ",\"share\":" + JNum(y.share) + "}";
           }) +
           "}";
  }
  std::vector<double> durations, periods;
  for (const idf::DurationResult& d : a.durations) durations.push_back(d.duration);
  for (const idf::ReturnPeriodResult& e : a.equations) periods.push_back(e.return_period);
  out += ",\"durations\":" + JNums(durations) + ",\"return_periods\":" + JNums(periods);
  // The maxima are optional. Each row of depths is a year and runs in the order of m.durations; a
  // missing maximum is NaN, stays NaN when scaled and becomes null, so rows keep their length.
  if (c.maxima != nullptr) {
    const idf::AnnualMaxima& m = *c.maxima;
    std::vector<double> years(m.years.begin(), m.years.end());
    out += ",\"annual_maxima\":{\"years\":" + JNums(years) + ",\"depths\":[";
    for (size_t y = 0; y < m.years.size(); ++y) {
      std::vector<double> row;
      for (size_t j = 0; j < m.durations.size(); ++j) row.push_back(m.At(y, j) * f);
      out += (y ? "," : "") + JNums(row);
    }
    out += "]}";
  }
  out += ",\"per_duration\":[";
  for (size_t j = 0; j < a.durations.size(); ++j) {
    // Location, scale, l1 and l2 are depths and take f: a location of 1.25 in is written as 31.75
    // in millimetres. L-CV and the other ratios have no unit. The years here count this duration's
    // own sample, which is a separate figure from a.years above.
    const idf::DurationResult& d = a.durations[j];
    out += std::string(j ? "," : "") + "\n{\"duration\":" + std::to_string(d.duration) +
           ",\"years\":" + std::to_string(d.sample.size()) + ",\"location\":" + JNum(d.params.location * f) +
           ",\"scale\":" + JNum(d.params.scale * f) +
           ",\"shape\":" + (a.distribution == idf::Distribution::kGev ? JNum(d.params.shape) : "null") +
           ",\"l1\":" + JNum(d.lmoments.l1 * f) + ",\"l2\":" + JNum(d.lmoments.l2 * f) +
           ",\"l_cv\":" + JNum(d.lmoments.cv) + ",\"l_skewness\":" + JNum(d.lmoments.skew) +
           ",\"l_kurtosis\":" + JNum(d.lmoments.kurt) + ",\"ppcc\":" + JNum(d.ppcc) +
           ",\"ppcc_critical\":" + JNum(d.ppcc_critical) + ",\"rejected\":" + (d.rejected ? "true" : "false") +
           ",\"failed_resamples\":" + std::to_string(d.failed_resamples) + "}";
  }
  out += "],\"quantiles\":[";
  // The quantiles form one flat list across all durations, and k starts again at 0 for each, so
  // the comma needs a flag that outlives the inner loop.
  bool first = true;
  for (const idf::DurationResult& d : a.durations) {
    for (size_t k = 0; k < d.quantiles.size(); ++k) {
      // A quantile is matched to its return period by position alone, so d.quantiles must not be
      // longer than a.equations or in another order.
      const idf::QuantileResult& q = d.quantiles[k];
      out += std::string(first ? "" : ",") + "\n{\"duration\":" + std::to_string(d.duration) +
             ",\"return_period\":" + JNum(a.equations[k].return_period) + ",\"depth\":" + JNum(q.depth * f) +
             ",\"intensity\":" + JNum(q.intensity * f) + ",\"lo\":" + JNum(q.intensity_interval.lo * f) +
             ",\"hi\":" + JNum(q.intensity_interval.hi * f) + ",\"depth_lo\":" + JNum(q.depth_interval.lo * f) +
             ",\"depth_hi\":" + JNum(q.depth_interval.hi * f) + "}";
      first = false;
    }
  }
  out += "],\"equations\":[";
  for (size_t k = 0; k < a.equations.size(); ++k) {
    const idf::ReturnPeriodResult& e = a.equations[k];
    out += std::string(k ? "," : "") + "\n{\"return_period\":" + JNum(e.return_period) +
           ",\"label\":" + JStr(PeriodLabel(e.return_period)) + ",\"fits\":" + JsonFits(e, c.refusals[k], c) + "}";
  }
  const idf::GeneralFit& g = a.general;
  // The object is written even without a fit, with ok false and its coefficients, errors and
  // overall percentages null; the two lists by return period are written as the analysis holds
  // them.
  out += "],\n\"general\":{\"ok\":" + std::string(g.ok ? "true" : "false") + ",\"k\":" + JNum(g.ok ? g.coef.k : NAN) +
         ",\"m\":" + JNum(g.ok ? g.coef.m : NAN) + ",\"e\":" + JNum(g.ok ? g.coef.e : NAN) +
         ",\"d\":" + JNum(g.ok ? g.coef.d : NAN);
  // T**m, like (t + d)**e, is the same in both units, so k alone is converted: 40 becomes 1016.
  if (c.units == Units::kMillimetres) out += ",\"k_mm\":" + JNum(g.ok ? g.coef.k * kMillimetresPerInch : NAN);
  out += ",\"se_k\":" + JNum(g.ok ? g.se.k : NAN) + ",\"se_m\":" + JNum(g.ok ? g.se.m : NAN) +
         ",\"se_e\":" + JNum(g.ok ? g.se.e : NAN) + ",\"se_d\":" + JNum(g.ok ? g.se.d : NAN) +
         ",\"d_at_edge\":" + (g.ok ? (g.d_at_edge ? "true" : "false") : "null") +
         ",\"max_abs_pct\":" + JNum(g.ok ? g.max_abs_pct : NAN) + ",\"rms_pct\":" + JNum(g.ok ? g.rms_pct : NAN) +
         ",\"max_abs_pct_by_return_period\":" + JNums(a.general_max_abs_pct) +
         ",\"signed_max_pct_by_return_period\":" + JNums(a.general_signed_max_pct) + "}";
  out += ",\n\"notes\":" + JTexts(AllNotes(a, c)) + "}\n";
  return out;
}

// Puts one figure on a row, under eight fixed columns, so a new figure is a new row and the header
// stays as it is. Every row has to fill all eight cells, including the notes at the end.
std::string CsvText(const idf::Analysis& a, const Context& c) {
  const double f = Scale(c);
  std::string out;
  oska::csv::Writer w(out, oska::csv::LineEnd::kCrLf);
  w.Cell("kind").Cell("duration").Cell("return_period").Cell("fit").Cell("figure").Cell("value").Cell("lo").Cell("hi");
  w.EndRow();
  // NAN means "does not apply" and leaves the cell empty. A row of kind duration for 60 minutes
  // with 31 years reads duration,60,,,years,31,, with return period, fit, lo and hi all blank.
  auto row = [&](const char* kind, double duration, double T, const char* fit, const char* figure, double v,
                 double lo = NAN, double hi = NAN) {
    auto num = [](double x) { return std::isfinite(x) ? Shortest(x) : std::string(); };
    w.Cell(kind).Cell(num(duration)).Cell(num(T)).Cell(fit).Cell(figure).Cell(num(v)).Cell(num(lo)).Cell(num(hi));
    w.EndRow();
  };
  for (const idf::DurationResult& d : a.durations) {
    const double t = d.duration;
    row("duration", t, NAN, "", "years", static_cast<double>(d.sample.size()));
    row("duration", t, NAN, "", "location", d.params.location * f);
    row("duration", t, NAN, "", "scale", d.params.scale * f);
    // For Gumbel the row is left out, where the JSON writes the key with null.
    if (a.distribution == idf::Distribution::kGev) row("duration", t, NAN, "", "shape", d.params.shape);
    row("duration", t, NAN, "", "l1", d.lmoments.l1 * f);
    row("duration", t, NAN, "", "l2", d.lmoments.l2 * f);
    row("duration", t, NAN, "", "l_cv", d.lmoments.cv);
    row("duration", t, NAN, "", "l_skewness", d.lmoments.skew);
    row("duration", t, NAN, "", "l_kurtosis", d.lmoments.kurt);
    row("duration", t, NAN, "", "ppcc", d.ppcc);
    row("duration", t, NAN, "", "ppcc_critical", d.ppcc_critical);
    row("duration", t, NAN, "", "rejected", d.rejected ? 1 : 0);
    row("duration", t, NAN, "", "failed_resamples", d.failed_resamples);
    for (size_t k = 0; k < d.quantiles.size(); ++k) {
      const idf::QuantileResult& q = d.quantiles[k];
      const double T = a.equations[k].return_period;
      row("quantile", t, T, "", "depth", q.depth * f, q.depth_interval.lo * f, q.depth_interval.hi * f);
      row("quantile", t, T, "", "intensity", q.intensity * f, q.intensity_interval.lo * f, q.intensity_interval.hi * f);
    }
  }
  for (const idf::ReturnPeriodResult& e : a.equations) {
    const double T = e.return_period;
    if (e.program.outcome.fitted()) {
      row("equation", NAN, T, "program", "e", e.program.outcome.e);
      row("equation", NAN, T, "program", "b", e.program.outcome.b);
      row("equation", NAN, T, "program", "d", e.program.outcome.d);
      row("equation", NAN, T, "program", "max_abs_pct", e.program.analysis.program.figures.max_abs_pct);
      row("equation", NAN, T, "program", "rms_pct", e.program.analysis.program.figures.rms_pct);
      // diff_pct runs parallel to the program's own points in p.t, not to the longer or different
      // list e.t used for least squares below.
      for (size_t j = 0; j < e.program.t.size(); ++j) {
        row("equation", e.program.t[j], T, "program", "difference_pct", e.program.analysis.program.figures.diff_pct[j]);
      }
    }
    const analysis::LeastSquaresSide& l = e.all.least_squares;
    if (l.ok) {
      row("equation", NAN, T, "least_squares", "e", l.fit.coef.e, e.e.lo, e.e.hi);
      row("equation", NAN, T, "least_squares", "b", l.fit.coef.b, e.b.lo, e.b.hi);
      row("equation", NAN, T, "least_squares", "d", l.fit.coef.d, e.d.lo, e.d.hi);
      row("equation", NAN, T, "least_squares", "se_e", l.fit.se.e);
      row("equation", NAN, T, "least_squares", "se_b", l.fit.se.b);
      row("equation", NAN, T, "least_squares", "se_d", l.fit.se.d);
      row("equation", NAN, T, "least_squares", "max_abs_pct", l.figures.max_abs_pct);
      row("equation", NAN, T, "least_squares", "rms_pct", l.figures.rms_pct);
      for (size_t j = 0; j < e.t.size(); ++j) {
        // This is the intensity the fitted equation gives at that duration, not the quantile it
        // was fitted to; the quantile has its own rows above. The equation yields in/hr, hence the
        // factor f.
        row("equation", e.t[j], T, "least_squares", "intensity", lsq::Intensity(l.fit.coef, e.t[j]) * f,
            e.intensity[j].lo * f, e.intensity[j].hi * f);
        row("equation", e.t[j], T, "least_squares", "difference_pct", l.figures.diff_pct[j]);
      }
    }
  }
  const idf::GeneralFit& g = a.general;
  if (g.ok) {
    // For the general equation lo and hi lie one standard error either side of the value: k of 40
    // with an error of 2 gives 38 and 42. In the equation rows above the same two columns hold the
    // interval kept with each coefficient.
    row("general", NAN, NAN, "least_squares", "k", g.coef.k, g.coef.k - g.se.k, g.coef.k + g.se.k);
    row("general", NAN, NAN, "least_squares", "m", g.coef.m, g.coef.m - g.se.m, g.coef.m + g.se.m);
    row("general", NAN, NAN, "least_squares", "e", g.coef.e, g.coef.e - g.se.e, g.coef.e + g.se.e);
    row("general", NAN, NAN, "least_squares", "d", g.coef.d, g.coef.d - g.se.d, g.coef.d + g.se.d);
    row("general", NAN, NAN, "least_squares", "max_abs_pct", g.max_abs_pct);
    row("general", NAN, NAN, "least_squares", "rms_pct", g.rms_pct);
    for (size_t k = 0; k < a.equations.size(); ++k) {
      row("general", NAN, a.equations[k].return_period, "least_squares", "max_abs_pct", a.general_max_abs_pct[k]);
    }
  }
  for (const std::string& n : AllNotes(a, c)) {
    // The text of a note sits in the value column, the sixth, so a reader must look at kind before
    // taking that column as a number.
    w.Cell("note").Cell("").Cell("").Cell("").Cell("").Text(n).Cell("").Cell("");
    w.EndRow();
  }
  return out;
}

// Lays the results out in blocks for reading: the method, the record if there was one, the figures
// of each duration, the intensities, the equations and the notes. With no resamples each mention
// of an interval is left out, in the headings as well as in the rows.
std::string TableText(const idf::Analysis& a, const Context& c) {
  const double f = Scale(c);
  std::string out;
  const bool gev = a.distribution == idf::Distribution::kGev;
  out += std::string(idf::DistributionName(a.distribution)) + " by " + idf::MethodName(a.method) + ", " +
         std::to_string(a.years) + " years";
  if (a.resamples > 0) {
    out += ", " + Fmt("%g", c.options.level * 100) + " % intervals from " + std::to_string(a.resamples) +
           " resamples (seed " + std::to_string(c.options.seed) + ")";
  }
  out += "\n";
  if (c.record) {
    const idf::RecordSummary& s = c.summary;
    out += "record: " + Date(s.first) + " to " + Date(s.last) + ", a value every " + std::to_string(s.step) +
           " minutes, " + std::to_string(s.missing) + " intervals missing; years from 1 " + MonthName(c.first_month);
    if (!s.left_out.empty()) {
      out += "; left out:";
      for (const idf::YearShare& y : s.left_out) out += " " + std::to_string(y.year) + Fmt(" (%.1f %%)", y.share * 100);
    }
    out += "\n";
  }
  out += "\nper duration (" + std::string(DepthUnit(c)) + ")\n";
  // The widths here are repeated in the row below, so the two have to be changed together; the
  // shape column appears in both or in neither.
  out += Pad("minutes", 9) + Pad("years", 7) + Pad("location", 11) + Pad("scale", 11) + (gev ? Pad("shape", 9) : "") +
         Pad("L-CV", 8) + Pad("L-skew", 8) + Pad("PPCC", 8) + Pad("critical", 10) + "\n";
  for (const idf::DurationResult& d : a.durations) {
    out += Pad(std::to_string(d.duration), 9) + Pad(std::to_string(d.sample.size()), 7) +
           Pad(Sig4(d.params.location * f), 11) + Pad(Sig4(d.params.scale * f), 11) +
           (gev ? Pad(Fmt("%.4f", d.params.shape), 9) : "") + Pad(Fmt("%.3f", d.lmoments.cv), 8) +
           Pad(Fmt("%.3f", d.lmoments.skew), 8) + Pad(Fmt("%.4f", d.ppcc), 8) +
           Pad(Fmt("%.4f", d.ppcc_critical), 10) + (d.rejected ? "  rejected at 10 %" : "") + "\n";
  }
  out += "\nintensity (" + std::string(RateUnit(c)) + ")" +
         (a.resamples > 0 ? std::string(" and its interval") : std::string()) + "\n";
  // Wide enough for an intensity with its interval: 0.1234 (0.1000-0.1500) takes 22 characters,
  // and Pad sets it to the right of the cell.
  constexpr size_t kCell = 24;
  out += Pad("minutes", 9);
  for (const idf::ReturnPeriodResult& e : a.equations) out += Pad(PeriodLabel(e.return_period), kCell);
  out += "\n";
  for (const idf::DurationResult& d : a.durations) {
    out += Pad(std::to_string(d.duration), 9);
    for (const idf::QuantileResult& q : d.quantiles) {
      std::string cell = Sig4(q.intensity * f);
      if (a.resamples > 0) cell += " (" + Sig4(q.intensity_interval.lo * f) + "-" + Sig4(q.intensity_interval.hi * f) + ")";
      out += Pad(cell, kCell);
    }
    out += "\n";
  }
  out += "\nequation of each return period, I = b / (t + d)**e (in/hr)\n";
  out += Pad("", 10) + Pad("fit", 16, true) + Pad("e", 9) + Pad("b", 10) + Pad("d", 8) + Pad("max |diff|", 12) +
         Pad("RMS", 9) + "  minutes\n";
  for (size_t k = 0; k < a.equations.size(); ++k) {
    const idf::ReturnPeriodResult& e = a.equations[k];
    const std::string label = PeriodLabel(e.return_period);
    const idf::ProgramEquation& p = e.program;
    // p.t can be empty, and front() of an empty vector is undefined, hence the dash.
    const std::string span = p.t.empty() ? "-" : Shortest(p.t.front()) + " to " + Shortest(p.t.back());
    if (p.outcome.fitted()) {
      const analysis::Figures& pf = p.analysis.program.figures;
      out += Pad(label, 10, true) + Pad("program", 16, true) + Pad(Fmt("%.3f", p.outcome.e), 9) +
             Pad(Fmt("%.1f", p.outcome.b), 10) + Pad(Fmt("%.1f", p.outcome.d), 8) + Pad(Pct(pf.max_abs_pct), 12) +
             Pad(Pct(pf.rms_pct), 9) + "  " + span + "\n";
    } else {
      out += Pad(label, 10, true) + Pad("program", 16, true) + " refuses the points: " + c.refusals[k] + "\n";
    }
    const analysis::LeastSquaresSide& l = e.all.least_squares;
    // Needs at least one duration in e.t, for front() and back() are taken without a test.
    const std::string all_span = Shortest(e.t.front()) + " to " + Shortest(e.t.back());
    if (l.ok) {
      out += Pad("", 10) + Pad("least squares", 16, true) + Pad(Fmt("%.4f", l.fit.coef.e), 9) +
             Pad(Sig4(l.fit.coef.b), 10) + Pad(Sig4(l.fit.coef.d), 8) + Pad(Pct(l.figures.max_abs_pct), 12) +
             Pad(Pct(l.figures.rms_pct), 9) + "  " + all_span + "\n";
      // The lower end of e is tested on behalf of all six ends: if it is not finite, the whole
      // interval line is left out.
      if (a.resamples > 0 && std::isfinite(e.e.lo)) {
        out += Pad("", 10) + Pad("  interval", 16, true) + " e " + Fmt("%.4f", e.e.lo) + " to " + Fmt("%.4f", e.e.hi) +
               ", b " + Sig4(e.b.lo) + " to " + Sig4(e.b.hi) + ", d " + Sig4(e.d.lo) + " to " + Sig4(e.d.hi) + "\n";
      }
    } else {
      out += Pad("", 10) + Pad("least squares", 16, true) + " no fit: " + l.why_not + "\n";
    }
  }
  const idf::GeneralFit& g = a.general;
  out += "\none equation for every return period, I = k T**m / (t + d)**e (in/hr)\n";
  if (g.ok) {
    out += "  k = " + Sig4(g.coef.k) + " (" + Sig4(g.se.k) + "), m = " + Fmt("%.4f", g.coef.m) + " (" +
           Sig4(g.se.m) + "), e = " + Fmt("%.4f", g.coef.e) + " (" + Sig4(g.se.e) + "), d = " + Sig4(g.coef.d) +
           " (" + Sig4(g.se.d) + "); standard errors in brackets\n";
    out += "  largest difference:";
    // The table gives the signed difference, so the reader sees on which side the general equation
    // lies for each return period; the CSV gives the absolute one.
    for (size_t k = 0; k < a.equations.size(); ++k) {
      out += std::string(k ? "," : "") + " " + PeriodLabel(a.equations[k].return_period) + " " +
             Fmt("%+.2f %%", a.general_signed_max_pct[k]);
    }
    out += "; RMS " + Pct(g.rms_pct) + "\n";
  } else {
    out += "  no fit: it needs two return periods and five quantiles, every one above 0\n";
  }
  const std::vector<std::string> notes = AllNotes(a, c);
  std::vector<std::string> eq_notes;
  // Each note is led by its return period and fit, as the list mixes them all. The least-squares
  // loop takes its own side only, where NotesOf would add the notes on the points too; in this
  // table those are printed under the program.
  for (const idf::ReturnPeriodResult& e : a.equations) {
    for (const std::string& n : NotesOf(e.program.analysis, analysis::Side::kProgram)) {
      eq_notes.push_back(PeriodLabel(e.return_period) + " (program): " + n);
    }
    for (const analysis::Note& n : e.all.notes) {
      if (n.side == analysis::Side::kLeastSquares) eq_notes.push_back(PeriodLabel(e.return_period) + " (least squares): " + n.text);
    }
  }
  if (!notes.empty() || !eq_notes.empty()) out += "\nnotes\n";
  for (const std::string& n : notes) out += "  " + oskafit::ShownBytes(n) + "\n";
  for (const std::string& n : eq_notes) out += "  " + oskafit::ShownBytes(n) + "\n";
  return out;
}

// Turns the results round: the analysis keeps quantiles by duration, while the chart wants one
// series for each return period with a point at every duration.
std::string IdfChartText(const idf::Analysis& a, const Context& c) {
  std::vector<plot::IdfSeries> series;
  for (size_t k = 0; k < a.equations.size(); ++k) {
    const idf::ReturnPeriodResult& e = a.equations[k];
    plot::IdfSeries s;
    s.label = PeriodLabel(e.return_period);
    for (size_t j = 0; j < a.durations.size(); ++j) {
      // j picks the duration and k the return period. e.intensity is read with the same j, so it
      // needs an interval for each entry of a.durations.
      const idf::QuantileResult& q = a.durations[j].quantiles[k];
      s.t.push_back(a.durations[j].duration);
      s.i.push_back(q.intensity);
      s.lo.push_back(q.intensity_interval.lo);
      s.hi.push_back(q.intensity_interval.hi);
      s.band_lo.push_back(e.intensity[j].lo);
      s.band_hi.push_back(e.intensity[j].hi);
    }
    s.fitted = e.all.least_squares.ok;
    // Coefficients are set only when there is a fit, so s.fitted has to be looked at before e, b
    // and d.
    if (s.fitted) s.e = e.lsq().coef.e, s.b = e.lsq().coef.b, s.d = e.lsq().coef.d;
    series.push_back(std::move(s));
  }
  std::vector<std::string> notes;
  if (a.resamples == 0) notes.push_back("no intervals: --bootstrap 0");
  const std::string title = "Intensity-duration-frequency: " + std::string(idf::DistributionName(a.distribution)) +
                            " by " + idf::MethodName(a.method) + ", " + std::to_string(a.years) + " years";
  // The series are handed over in in/hr with the scale as an argument; multiplying them here as
  // well, as FrequencyChartTexts does with its depths, would mix the two ways.
  return plot::IdfChart(title, series, c.units == Units::kMillimetres ? "millimetres per hour" : "inches per hour",
                        Scale(c), notes);
}

std::vector<std::string> FrequencyChartTexts(const idf::Analysis& a, const Context& c) {
  const double f = Scale(c);
  std::vector<std::string> out;
  // The curves reach at least the probability 0.99, the 100-year event, and go further if a longer
  // return period was asked for: 500 years needs 1 - 1/500 = 0.998.
  double top_f = 0.99;
  for (const idf::ReturnPeriodResult& e : a.equations) top_f = std::max(top_f, idf::NonExceedance(e.return_period));
  for (const idf::DurationResult& d : a.durations) {
    plot::FrequencyPanel p;
    p.title = std::to_string(d.duration) + " minutes: annual maxima on Gumbel paper";
    p.subtitle = std::string(idf::DistributionName(a.distribution)) + " by " + idf::MethodName(a.method) +
                 ": location " + Sig4(d.params.location * f) + ", scale " + Sig4(d.params.scale * f) +
                 (a.distribution == idf::Distribution::kGev ? ", shape " + Fmt("%.4f", d.params.shape) : "") +
                 "; PPCC " + Fmt("%.4f", d.ppcc) + " (critical " + Fmt("%.4f", d.ppcc_critical) + ")";
    p.unit = c.units == Units::kMillimetres ? "millimetres" : "inches";
    const int n = static_cast<int>(d.sample.size());
    for (int k = 0; k < n; ++k) {
      // The value at k gets the plotting position of rank k + 1, so d.sample has to be in
      // ascending order. Depths are scaled here; the positions are probabilities and are not.
      p.sorted.push_back(d.sample[static_cast<size_t>(k)] * f);
      p.positions.push_back(idf::PlottingPosition(k + 1, n));
    }
    // The curve starts at 0.05 or at the first point's position if that is lower: 0.02 starts it
    // at 0.02, 0.08 at 0.05. The upper end is widened in the same way, so the curve spans every
    // point. An empty sample is not allowed, as front() and back() need a value.
    const double lo = plot::GumbelVariate(std::min(0.05, p.positions.front()));
    const double hi = plot::GumbelVariate(std::max(top_f, p.positions.back()));
    constexpr int kSteps = 80;
    for (int k = 0; k <= kSteps; ++k) {
      // The 81 points, both ends included, are evenly spaced in the Gumbel variate y, which is the
      // scale of the paper; even steps in F would leave the rare end with few points. The next
      // line inverts y = -ln(-ln F): y = 0 gives F = 0.368 and y = 4.6 gives 0.99.
      const double y = lo + (hi - lo) * k / kSteps;
      const double F = std::exp(-std::exp(-y));
      p.curve_f.push_back(F);
      p.curve_depth.push_back(idf::Quantile(a.distribution, d.params, F) * f);
    }
    // The depth intervals go in at the return periods, not at the curve's points, so periods, lo
    // and hi have equal lengths of their own.
    for (size_t k = 0; k < a.equations.size(); ++k) {
      p.periods.push_back(a.equations[k].return_period);
      p.lo.push_back(d.quantiles[k].depth_interval.lo * f);
      p.hi.push_back(d.quantiles[k].depth_interval.hi * f);
    }
    if (d.rejected) {
      p.notes.push_back("the " + std::string(idf::DistributionName(a.distribution)) +
                        " distribution is rejected at 10 %: its PPCC is below the critical value");
    }
    out.push_back(plot::FrequencyChart(p));
  }
  return out;
}

}  // namespace oskaidf
