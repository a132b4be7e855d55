#include "plot/report_reader.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "oska/records/edit.h"
#include "oska/records/lines.h"

namespace plot {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFfCr = "\f\r";
constexpr size_t kCardWidth = 80;
// No record of the program's own is longer than this (the dialogue's lines
// included, even with its frame characters shown as UTF-8).
constexpr size_t kLongestText = 256;

constexpr std::string_view kInputPrompt = "    Enter Input File Name......... ";
constexpr std::string_view kOutputPrompt = "    Enter Output File or Device... ";
constexpr std::string_view kAbort = " - ABORT";

constexpr std::string_view kMethodRain = "Method Specified = RAIN - Calculated e,b,d";
constexpr std::string_view kMethodEbd = "Method Specified = EBD  - e,b,d given";
constexpr std::string_view kEquation = "For use in the equation: I = b / (tc+d)**e";
constexpr std::string_view kHead1 =
    "                    Calculated               Given                  ";
constexpr std::string_view kHead2 =
    "   Duration     Rainfall Intensity     Rainfall Intensity          ";
constexpr std::string_view kHead3 =
    "   (minutes)       (inches/hr)           (inches/hr)               ";
constexpr std::string_view kPctLabel = "   % DIFFERENCE=";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool AllBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The value of a printed number field; false for asterisks, the fill
// characters of the infinities and not-a-number, or anything else.
bool ReadPrinted(std::string_view field, float& v) {
  field = Trim(field);
  if (field.empty()) return false;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  return ec == std::errc() && end == field.data() + field.size();
}

// The field real(w.d) gives for v, as the program edits it.
bool Prints(std::string_view field, int w, int d, float v) {
  char buf[16];
  oska::EditReal(buf, w, d, v);
  return field == std::string_view(buf, static_cast<size_t>(w));
}

// True when the program prints `field` in real(w.d) for some
// single-precision value: w asterisks (too wide), w "?", "+" or "-" (not a
// number, an infinity), or the edit of the value the field reads as. Any
// other byte, blank, sign, digit or decimal is not the program's.
bool PrintedByTheProgram(std::string_view field, int w, int d) {
  if (field.size() != static_cast<size_t>(w)) return false;
  if (std::strchr("*?+-", field[0]) != nullptr && field.find_first_not_of(field[0]) == std::string_view::npos) {
    return true;
  }
  float v;
  return ReadPrinted(field, v) && Prints(field, w, d, v);
}

// The bytes of the program's own texts: printable ASCII.
bool ProgramText(std::string_view s) {
  for (char c : s) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

// A whole number of minutes from 0 to 60, as the run driver accepts it.
bool GoodDuration(float x) {
  bool in_range = x > -2147483649.0f && x < 2147483648.0f;
  if (!in_range || x != static_cast<float>(static_cast<int32_t>(x))) return false;
  return !(x > 60.0f) && !(x < 0.0f);
}

}  // namespace

const char* MethodName(Method m) {
  switch (m) {
    case Method::kRain: return "RAIN";
    case Method::kEbd: return "EBD";
    default: return "-";
  }
}

void ReportReader::Bad(const std::string& what) const {
  throw BadReport(in_.Line(), "not an OSKA report: " + what);
}

void ReportReader::CutShort(const std::string& where) const {
  throw BadReport(in_.Line(), "the report is cut short " + where);
}

// The line control of the next record: CR LF.
void ReportReader::LineEnd(const char* where) {
  std::string_view w = in_.Peek(2);
  if (w == kCrLf) {
    in_.Skip(2);
    return;
  }
  if (w.size() < 2 && (w.empty() || w[0] == '\r')) CutShort(where);
  Bad(std::string("expected a line end ") + where);
}

void ReportReader::PageEject() {
  std::string_view w = in_.Peek(2);
  if (w == kFfCr) {
    in_.Skip(2);
    return;
  }
  if (w.size() < 2 && (w.empty() || w[0] == '\f')) CutShort("at the page eject");
  if (w == kCrLf) throw BadReport(in_.Line() + 1, "not an OSKA report: more than 60 rows in a table");
  Bad("expected the page eject after the table");
}

// The text of a record of the program's own: up to the next CR, LF or FF.
std::string_view ReportReader::Text(const char* where) {
  std::string_view w = in_.Peek(kLongestText + 1);
  size_t n = w.find_first_of("\r\n\f");
  if (n == std::string_view::npos) {
    if (w.size() > kLongestText) Bad(std::string("a line too long ") + where);
    CutShort(where);
  }
  std::string_view text = w.substr(0, n);
  in_.Skip(n);
  return text;
}

void ReportReader::Expect(std::string_view want, const char* where) {
  LineEnd(where);
  std::string_view got = Text(where);
  if (got != want) {
    Bad(std::string("expected ") + (want.empty() ? "an empty line" : "\"" + std::string(want) + "\"") +
        " " + where);
  }
}

// The heading, after the dialogue's console output when there is one.
void ReportReader::Heading() {
  if (in_.AtEnd()) Bad("the input is empty");
  bool dialogue = false, input_prompt = false, first = true;
  std::string last_copy, before_copy;  // the two records before the heading
  for (;;) {
    LineEnd("before the heading");
    std::string_view text = Text("before the heading");
    if (StartsWith(text, "OSKA - Version: ")) {
      if (text.size() != 71 || text.substr(20, 12) != "  RUN DATE: " ||
          text.substr(48, 7) != " TIME: ") {
        Bad("the heading is not the program's");
      }
      if (dialogue && !(input_prompt && last_copy.empty() && before_copy == kOutputPrompt)) {
        Bad("the heading follows console output that is not the dialogue's");
      }
      break;
    }
    // The dialogue's records: empty, the bell, or indented lines (the
    // banner, the prompts, the framed messages).
    bool ok = text.empty() || text == "\a" || StartsWith(text, "    ");
    if (!ok || (first && !text.empty())) Bad("no OSKA heading");
    first = false;
    dialogue = true;
    if (text == kInputPrompt) input_prompt = true;
    before_copy.swap(last_copy);
    last_copy.assign(text);
  }
  for (int k = 0; k < 3; ++k) Expect("", "after the heading");
}

// True, with the text trimmed, when the next record is a deck-error record
// that ends the report: program text beginning with a blank and ending
// with " - ABORT", then the final line end.
bool ReportReader::AbortRecordAhead(std::string* text, size_t* length) {
  std::string_view w = in_.Peek(kLongestText + 3);
  size_t n = w.find('\r');
  if (n == std::string_view::npos || w.substr(n) != kCrLf) return false;
  std::string_view t = w.substr(0, n);
  if (t.empty() || t[0] != ' ' || !EndsWith(t, kAbort)) return false;
  if (t.find_first_of("\n\f") != std::string_view::npos) return false;
  if (!ProgramText(t)) Bad("a deck-error record holds bytes the program never prints");
  text->assign(Trim(t));
  *length = n + 2;
  return true;
}

bool ReportReader::Next(Run& run) {
  if (ended_) return false;
  if (!started_) {
    Heading();
    started_ = true;
  }
  for (;;) {
    std::string_view w = in_.Peek(3);
    if (w == kCrLf) {  // the final line end
      in_.Skip(2);
      ended_ = true;
      return false;
    }
    if (w.empty()) CutShort("(no final line end)");
    LineEnd("before a card");
    std::string text;
    size_t length;
    if (AbortRecordAhead(&text, &length)) {
      if (stop_ == Stop::kEnd) Bad("a deck-error record after the END card");
      in_.Skip(length);
      deck_error_ = text;
      ended_ = true;
      return false;
    }
    if (stop_ != Stop::kNo) {
      Bad("the program stops after the card on line " + std::to_string(card_line_));
    }
    card_line_ = in_.Line();
    // A card holds no CR LF: the copy is the 80 columns before the next.
    std::string_view card = in_.Peek(kCardWidth + 2);
    if (card.substr(0, kCardWidth + 1).find(kCrLf) != std::string_view::npos) {
      Bad("a card copy is 80 columns");
    }
    if (card.size() < kCardWidth + 2) CutShort("in a card copy");
    if (card.substr(kCardWidth) != kCrLf) Bad("a card copy is 80 columns");
    std::memcpy(card_, card.data(), kCardWidth);  // the window moves on
    in_.Skip(kCardWidth);
    bool is_run = false;
    Card(std::string_view(card_, kCardWidth), run, is_run);
    if (is_run) return true;
  }
}

// Follows the run driver through one card.
void ReportReader::Card(std::string_view card, Run& run, bool& is_run) {
  auto columns = [&](size_t col, std::string_view word) { return card.substr(col - 1, word.size()) == word; };
  auto value = [&](float& v) {
    oska::Field f = oska::ReadField(card, 3, 8);
    if (f.error != 0) {
      stop_ = Stop::kError;
    } else {
      v = f.value;
    }
  };
  if (columns(1, "END")) {
    stop_ = Stop::kEnd;
  } else if (card[0] == '$') {
  } else if (columns(1, "RUN")) {
    is_run = true;
    RunReport(run);
  } else if (columns(1, "EBD")) {
    method_ = Method::kEbd;
  } else if (columns(1, "RAIN")) {
    method_ = Method::kRain;
  } else if (columns(1, "E=")) {
    value(e_);
  } else if (columns(1, "B=")) {
    value(b_);
  } else if (columns(1, "D=")) {
    value(d_);
  } else if (columns(1, "T=") && columns(11, "I=")) {
    if (++n_ > kMaxPoints) {
      stop_ = Stop::kError;
      return;
    }
    oska::Field t = oska::ReadField(card, 3, 8);
    oska::Field i = t.error ? t : oska::ReadField(card, t.next + 2, 8);
    if (t.error != 0 || i.error != 0 || !GoodDuration(t.value)) {
      stop_ = Stop::kError;
      return;
    }
    points_[n_ - 1] = {t.value, i.value};
  } else {
    stop_ = Stop::kError;
  }
}

// The report of one run, or the record that refused it.
void ReportReader::RunReport(Run& run) {
  run.number = ++runs_;
  run.line = card_line_;
  run.method = method_;
  run.npoints = n_;
  std::memcpy(run.points, points_, sizeof points_);
  run.refused = false;
  run.abort_text.clear();
  run.e.clear(), run.b.clear(), run.d.clear();
  n_ = 0;

  if (in_.Peek(3) == kCrLf) CutShort("after the RUN card");
  LineEnd("after the RUN card");
  size_t length;
  if (AbortRecordAhead(&run.abort_text, &length)) {
    in_.Skip(length);
    run.refused = true;
    run.coefficients_known = false;
    if (!in_.AtEnd()) Bad("the report goes on after a refused run");
    // The final line end was part of the record; the report is over.
    ended_ = true;
    return;
  }
  if (method_ == Method::kNone) Bad("a run without a method has no report");
  std::string_view first = Text("at the start of a run's report");
  if (!first.empty()) Bad("expected an empty line at the start of a run's report");
  Expect("", "at the start of a run's report");
  Expect(method_ == Method::kRain ? kMethodRain : kMethodEbd, "for the run's method");
  Expect("", "after the method");
  Expect("", "after the method");

  struct Coefficient {
    const char* label;
    int w, d;
    std::string* printed;
    float* value;
  } coefficients[] = {{"e =", 10, 3, &run.e, &e_}, {"b =", 8, 1, &run.b, &b_}, {"d =", 8, 1, &run.d, &d_}};
  bool fitted = method_ == Method::kRain;
  bool known = known_ || fitted;
  for (Coefficient& c : coefficients) {
    LineEnd("at the coefficients");
    std::string_view t = Text("at the coefficients");
    if (t.size() != 3 + static_cast<size_t>(c.w) || !StartsWith(t, c.label)) {
      Bad(std::string("expected \"") + c.label + "\" and its value");
    }
    std::string_view field = t.substr(3);
    if (!PrintedByTheProgram(field, c.w, c.d)) {
      Bad(std::string("the value after \"") + c.label + "\" is not a number the program prints");
    }
    if (fitted) {
      float v;
      if (ReadPrinted(field, v)) {
        *c.value = v;
      } else {
        known = false;
      }
    } else if (known_ && !Prints(field, c.w, c.d, *c.value)) {
      Bad(std::string("the printed ") + c.label + " is not the deck's value");
    }
    c.printed->assign(Trim(field));
  }
  known_ = known;
  run.coefficients_known = known;
  run.ev = e_, run.bv = b_, run.dv = d_;

  Expect("", "after the coefficients");
  Expect("", "after the coefficients");
  Expect(kEquation, "for the equation line");
  Expect("", "after the equation");
  Expect("", "after the equation");
  Expect(kHead1, "for the table's headings");
  Expect(kHead2, "for the table's headings");
  Expect(kHead3, "for the table's headings");
  Expect("", "after the table's headings");
  Table(run);
  PageEject();
}

// The 60 rows. Given points are matched as the report walks them: in card
// order, the next one only when its duration is the row's.
void ReportReader::Table(Run& run) {
  int k = 0;
  for (int r = 1; r <= kRows; ++r) {
    std::string where = "row " + std::to_string(r) + " of the table";
    const std::string in_row = "in " + where;
    if (in_.Peek(3) == kCrLf) CutShort(in_row);
    LineEnd(in_row.c_str());
    std::string_view t = Text(in_row.c_str());
    char tc[16];
    std::snprintf(tc, sizeof tc, "%9d.", r);
    bool matched = run.method == Method::kRain && k < run.npoints && run.points[k].t == static_cast<float>(r);
    size_t want = matched ? 71 : 39;
    if (t.size() != want || t.substr(0, 10) != tc || !AllBlank(t.substr(10, 8)) ||
        !AllBlank(t.substr(28, 11))) {
      Bad(where + (matched ? " is not the matched row of a point" : " is not a plain row"));
    }
    if (!PrintedByTheProgram(t.substr(18, 10), 10, 2)) {
      Bad("the calculated intensity in " + where + " is not a number the program prints");
    }
    Row& row = run.rows[r - 1];
    row.matched = matched;
    row.tc.assign(Trim(t.substr(0, 10)));
    row.calc.assign(Trim(t.substr(18, 10)));
    row.given.clear();
    row.pct.clear();
    if (matched) {
      if (t.substr(49, 16) != kPctLabel) Bad("no \"% DIFFERENCE=\" in " + where);
      if (!Prints(t.substr(39, 10), 10, 2, run.points[k].i)) {
        Bad("the given intensity in " + where + " is not the card's");
      }
      if (!PrintedByTheProgram(t.substr(65, 6), 6, 2)) {
        Bad("the % difference in " + where + " is not a number the program prints");
      }
      row.given.assign(Trim(t.substr(39, 10)));
      row.pct.assign(Trim(t.substr(65, 6)));
      ++k;
    }
  }
}

}  // namespace plot
