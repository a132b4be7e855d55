// Reading an OSKA report run by run.
//
// The report is the program's unit 6 output: every record's line control
// comes before its text (CR LF for a new line, FF CR for the page eject),
// and the report ends with the final CR LF. It may follow the dialogue's
// console output when the report went to standard output. The reader
// follows the run driver card by card: the heading, the card copies (80
// columns each), each run's report (method, e, b, d, the equation, the
// headings, 60 table rows, the page eject) and the deck-error record that
// stops the program. Points come from the copies of the T= / I= cards, read
// with the program's own field reader. Anything else, or a report that
// stops short, is BadReport with the line (from 1, lines ending with LF)
// where the reader found it. Memory does not grow with the report.
#ifndef OSKA_PLOT_REPORT_READER_H_
#define OSKA_PLOT_REPORT_READER_H_

#include <stdexcept>
#include <string>

#include "format/deck_format.h"
#include "format/report_format.h"
#include "format/cards.h"
#include "plot/byte_input.h"

namespace plot {

struct BadReport : std::runtime_error {
  BadReport(long at, const std::string& what) : std::runtime_error(what), line(at) {}
  long line;
};

enum class Method { kNone, kRain, kEbd };
const char* MethodName(Method m);  // "-", "RAIN", "EBD"

struct Point {
  float t;  // minutes
  float i;  // inches per hour
};

// One row of the table: the fields as printed, blanks trimmed; given and
// pct are empty on a plain row.
struct Row {
  std::string tc, calc, given, pct;
  bool matched = false;
};

using oska::kCardWidth;
using oska::kMaxPoints;
using oska::kRows;

struct Run {
  int number = 0;   // from 1, in report order
  long line = 0;    // line of the RUN card's copy
  Method method = Method::kNone;
  bool refused = false;
  std::string abort_text;  // the ABORT record of a refused run, trimmed
  // The text of the run's first comment card that has any, after its "$",
  // blanks trimmed: the first since the run before (or the deck's start),
  // or since the last card "$ left out: ..." (which closes the comments of
  // a series left out of the deck). Empty when there is none. Bytes as the
  // card holds them.
  std::string label;
  std::string e, b, d;     // as printed, trimmed (empty when refused)
  // The coefficients the run used, as single-precision values: the deck's
  // or an earlier fit's for EBD, the printed ones for RAIN. False when a
  // printed value could not be read back (a field of asterisks).
  bool coefficients_known = false;
  float ev = 0, bv = 0, dv = 0;
  int npoints = 0;
  Point points[kMaxPoints];
  Row rows[kRows];  // unused when refused
};

class ReportReader {
 public:
  explicit ReportReader(ByteInput& in) : in_(in) {}

  // Reads up to the end of the next run into `run` (reused from call to
  // call). False at the normal end of the report. Throws BadReport.
  bool Next(Run& run);

  // After the end: the deck-error record that stopped the program outside a
  // run (a card not recognised, a bad duration ...), trimmed; else empty.
  const std::string& deck_error() const { return deck_error_; }
  // The deck's title: the text of its first comment card with any that
  // names no run (the first run's name is its first such card, so the
  // title is the next one before the first RUN card), blanks trimmed;
  // empty when there is none. Known once the first run has been read.
  const std::string& deck_title() const { return title_; }

 private:
  enum class Stop { kNo, kEnd, kError };  // what must follow the last card

  void Heading();
  bool AbortRecordAhead(std::string* text, size_t* length);
  [[noreturn]] void Bad(const std::string& what) const;
  [[noreturn]] void CutShort(const std::string& where) const;
  void LineEnd(const char* where);
  void PageEject();
  std::string_view Text(const char* where);
  void Expect(std::string_view want, const char* where);
  void Card(std::string_view card, Run& run, bool& is_run);
  void RunReport(Run& run);
  void Table(Run& run);

  ByteInput& in_;
  bool started_ = false, ended_ = false;
  std::string deck_error_;
  int runs_ = 0;
  long card_line_ = 0;
  Stop stop_ = Stop::kNo;
  char card_[kCardWidth];  // the card just read

  // The run driver's state, as the card copies set it (format/cards.h).
  oska::DeckData deck_;
  bool known_ = true;
  std::string label_;  // the next run's label, from the comment cards
  std::string title_;
};

}  // namespace plot

#endif  // OSKA_PLOT_REPORT_READER_H_
