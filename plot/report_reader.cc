#include "plot/report_reader.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "format/deck_errors.h"
#include "format/deck_format.h"
#include "format/report_format.h"
#include "runtime/edit.h"
#include "runtime/lines.h"

namespace plot {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFfCr = "\f\r";
// No record of the program's own is longer than this (the dialogue's lines
// included, even with its frame characters shown as UTF-8).
constexpr size_t kLongestText = 256;

using oska::Layout;

const std::string kCardCopyColumns = "a card copy is " + std::to_string(kCardWidth) + " columns";
using oska::TextLength;
using oska::TextOffset;

// The printed text of a record of literals and blanks: the literal item
// `k` of `layout` after the blanks before it.
std::string Indented(Layout layout, size_t k) {
  return std::string(TextOffset(layout, k), ' ') + std::string(layout[k].literal);
}

const std::string kInputPrompt = Indented(oska::kPromptInput, 1);
const std::string kOutputPrompt = Indented(oska::kPromptOutput, 1);
const std::string kMethodRain = std::string(oska::kMethodLabel) + std::string(oska::kRainMethod);
const std::string kMethodEbd = std::string(oska::kMethodLabel) + std::string(oska::kEbdMethod);
const std::string kEquation = Indented(oska::kEquation, 1);

// Heading k of the table as its record prints it: the blanks before it and
// the heading padded to its width.
std::string TableHeading(int k) {
  std::string text(oska::kTableHeadings[k]);
  text.resize(oska::kHeadWidth, ' ');
  return std::string(TextOffset(oska::kHeadings, oska::kHeadingText[k]), ' ') + text;
}
const std::string kHeads[3] = {TableHeading(0), TableHeading(1), TableHeading(2)};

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
  // The fill characters, as a view: a NUL byte is none of them.
  constexpr std::string_view kFills = "*?+-";
  if (kFills.find(field[0]) != std::string_view::npos &&
      field.find_first_not_of(field[0]) == std::string_view::npos) {
    return true;
  }
  float v;
  return ReadPrinted(field, v) && Prints(field, w, d, v);
}

// True when `record` is the deck-error record of one of the program's
// refusals.
bool ProgramsRefusal(std::string_view record) {
  for (oska::Refusal r : oska::AllRefusals()) {
    if (oska::DeckErrorOf(r).line == record) return true;
  }
  return false;
}

// The `width` columns of `text` at item `k` of `layout`.
std::string_view ItemText(std::string_view text, Layout layout, size_t k) {
  return text.substr(TextOffset(layout, k), static_cast<size_t>(oska::ItemWidth(layout[k])));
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
  if (w == kCrLf) throw BadReport(in_.Line() + 1, "not an OSKA report: more than " + std::to_string(kRows) + " rows in a table");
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
    namespace item = oska::heading_item;
    constexpr Layout kHeading = oska::kHeading;
    if (StartsWith(text, kHeading[item::kVersionLabel].literal)) {
      if (text.size() != TextOffset(kHeading, item::kEnd) ||
          !AllBlank(ItemText(text, kHeading, item::kDateGap)) ||
          ItemText(text, kHeading, item::kDateLabel) != kHeading[item::kDateLabel].literal ||
          !AllBlank(ItemText(text, kHeading, item::kTimeGap)) ||
          ItemText(text, kHeading, item::kTimeLabel) != kHeading[item::kTimeLabel].literal) {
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
  if (t.empty() || t[0] != ' ' || !EndsWith(t, oska::kAbortSuffix)) return false;
  if (t.find_first_of("\n\f") != std::string_view::npos) return false;
  if (!ProgramsRefusal(t)) Bad("a deck-error record the program never writes");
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
      Bad(kCardCopyColumns);
    }
    if (card.size() < kCardWidth + 2) CutShort("in a card copy");
    if (card.substr(kCardWidth) != kCrLf) Bad(kCardCopyColumns);
    std::memcpy(card_, card.data(), kCardWidth);  // the window moves on
    in_.Skip(kCardWidth);
    bool is_run = false;
    Card(std::string_view(card_, kCardWidth), run, is_run);
    if (is_run) return true;
  }
}

// Follows the run driver through one card.
void ReportReader::Card(std::string_view card, Run& run, bool& is_run) {
  const oska::CardRead read = oska::ReadCard(card, deck_);
  switch (read.effect) {
    case oska::CardEffect::kDone:
      if (read.kind == oska::CardKind::kComment) {
        const std::string_view text = Trim(card.substr(1));
        // A series left out of a deck (as oska-fit writes it) ends with a card
        // "$ left out: why": the cards before it named that series, not the
        // next run.
        if (text.substr(0, 9) == "left out:") {
          label_.clear();
        } else if (label_.empty()) {
          label_.assign(text);
        } else if (runs_ == 0 && title_.empty()) {
          title_.assign(text);
        }
      }
      break;
    case oska::CardEffect::kEnd:
      stop_ = Stop::kEnd;
      break;
    case oska::CardEffect::kRun:
    case oska::CardEffect::kNoMethod:
      is_run = true;
      RunReport(run);
      break;
    default:  // the program stops at this card
      stop_ = Stop::kError;
      break;
  }
}

// The report of one run, or the record that refused it.
void ReportReader::RunReport(Run& run) {
  run.number = ++runs_;
  run.line = card_line_;
  run.method = deck_.METHOD == oska::kMethodRain  ? Method::kRain
               : deck_.METHOD == oska::kMethodEbd ? Method::kEbd
                                                  : Method::kNone;
  run.npoints = deck_.N;
  for (int k = 0; k < kMaxPoints; ++k) run.points[k] = {deck_.T[k + 1], deck_.I[k + 1]};
  run.refused = false;
  run.abort_text.clear();
  run.label.swap(label_);
  label_.clear();
  run.e.clear(), run.b.clear(), run.d.clear();
  oska::EndRun(deck_);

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
  if (run.method == Method::kNone) Bad("a run without a method has no report");
  std::string_view first = Text("at the start of a run's report");
  if (!first.empty()) Bad("expected an empty line at the start of a run's report");
  Expect("", "at the start of a run's report");
  Expect(run.method == Method::kRain ? kMethodRain : kMethodEbd, "for the run's method");
  Expect("", "after the method");
  Expect("", "after the method");

  struct Coefficient {
    Layout line;
    std::string* printed;
    float* value;
  } coefficients[] = {{oska::kELine, &run.e, &deck_.E}, {oska::kBLine, &run.b, &deck_.B}, {oska::kDLine, &run.d, &deck_.D}};
  bool fitted = run.method == Method::kRain;
  bool known = known_ || fitted;
  for (Coefficient& c : coefficients) {
    const std::string label(c.line[oska::kCoefficientLabel].literal);
    const oska::Item& item = c.line[oska::kCoefficientValue];
    LineEnd("at the coefficients");
    std::string_view t = Text("at the coefficients");
    if (t.size() != TextOffset(c.line, oska::kCoefficientValue + 1) ||
        ItemText(t, c.line, oska::kCoefficientLabel) != label) {
      Bad("expected \"" + label + "\" and its value");
    }
    std::string_view field = ItemText(t, c.line, oska::kCoefficientValue);
    if (!PrintedByTheProgram(field, item.w, item.d)) {
      Bad("the value after \"" + label + "\" is not a number the program prints");
    }
    if (fitted) {
      float v;
      if (ReadPrinted(field, v)) {
        *c.value = v;
      } else {
        known = false;
      }
    } else if (known_ && !Prints(field, item.w, item.d, *c.value)) {
      Bad("the printed " + label + " is not the deck's value");
    }
    c.printed->assign(Trim(field));
  }
  known_ = known;
  run.coefficients_known = known;
  run.ev = deck_.E, run.bv = deck_.B, run.dv = deck_.D;

  Expect("", "after the coefficients");
  Expect("", "after the coefficients");
  Expect(kEquation, "for the equation line");
  Expect("", "after the equation");
  Expect("", "after the equation");
  for (const std::string& head : kHeads) Expect(head, "for the table's headings");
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
    namespace item = oska::row_item;
    constexpr Layout kMatched = oska::kMatchedRow, kPlain = oska::kPlainRow;
    bool matched = run.method == Method::kRain && k < run.npoints && run.points[k].t == static_cast<float>(r);
    const oska::Item& duration = kMatched[item::kDuration];
    if (t.size() != (matched ? TextLength(kMatched) : TextLength(kPlain)) ||
        !Prints(ItemText(t, kMatched, item::kDuration), duration.w, duration.d, static_cast<float>(r)) ||
        !AllBlank(ItemText(t, kMatched, item::kDurationGap)) ||
        !AllBlank(ItemText(t, kMatched, item::kCalculatedGap))) {
      Bad(where + (matched ? " is not the matched row of a point" : " is not a plain row"));
    }
    const oska::Item& calculated = kMatched[item::kCalculated];
    if (!PrintedByTheProgram(ItemText(t, kMatched, item::kCalculated), calculated.w, calculated.d)) {
      Bad("the calculated intensity in " + where + " is not a number the program prints");
    }
    Row& row = run.rows[r - 1];
    row.matched = matched;
    row.tc.assign(Trim(ItemText(t, kMatched, item::kDuration)));
    row.calc.assign(Trim(ItemText(t, kMatched, item::kCalculated)));
    row.given.clear();
    row.pct.clear();
    if (matched) {
      if (ItemText(t, kMatched, item::kPctLabel) != oska::kPctLabel) {
        Bad("no \"" + std::string(Trim(oska::kPctLabel)) + "\" in " + where);
      }
      const oska::Item& given = kMatched[item::kGiven];
      if (!Prints(ItemText(t, kMatched, item::kGiven), given.w, given.d, run.points[k].i)) {
        Bad("the given intensity in " + where + " is not the card's");
      }
      const oska::Item& pct = kMatched[item::kPct];
      if (!PrintedByTheProgram(ItemText(t, kMatched, item::kPct), pct.w, pct.d)) {
        Bad("the % difference in " + where + " is not a number the program prints");
      }
      row.given.assign(Trim(ItemText(t, kMatched, item::kGiven)));
      row.pct.assign(Trim(ItemText(t, kMatched, item::kPct)));
      ++k;
    }
  }
}

}  // namespace plot
