// The CSV that the tools write, one writer for all: fields quoted as RFC
// 4180 asks (a field holding a comma, a double quote, CR or LF goes in
// double quotes, its double quotes doubled), and text that comes from the
// user (a name, a label, a note that quotes one) guarded, so that neither a
// spreadsheet nor a terminal takes it for a command: each control
// character in it shows as '?', and one beginning with =, +, - or @ gets a
// leading apostrophe. Figures are never guarded (a negative number keeps
// its minus sign).
//
// The line end is each tool's choice, made once and stated in its manual:
// oska-plot ends lines with LF, oska-fit with CR LF.
#ifndef OSKA_FORMAT_CSV_H_
#define OSKA_FORMAT_CSV_H_

#include <string>
#include <string_view>

namespace oska::csv {

enum class LineEnd { kLf, kCrLf };

// The bytes that end a line.
std::string_view LineEndText(LineEnd end);

// Appends `s` as one field to `out`, quoted when it must be.
void AppendField(std::string& out, std::string_view s);
// Appends `s`, a text from the user, as one field: guarded, then quoted.
void AppendTextField(std::string& out, std::string_view s);
// The same as new strings.
std::string Field(std::string_view s);
std::string TextField(std::string_view s);

// True when a field holding `s` must be quoted.
bool NeedsQuotes(std::string_view s);
// True when a spreadsheet would take a cell that begins as `s` for a
// formula.
bool BeginsFormula(std::string_view s);
// True when the text `s` is not written as it is: it begins a formula or
// holds a control character.
bool NeedsGuard(std::string_view s);
// True when a text from the user is written as it is (AppendTextField
// would append it unchanged): it needs neither quotes nor the guard.
bool IsPlainText(std::string_view s);

// Rows appended to a text: cells separated by commas, each row ended by
// the writer's line end.
class Writer {
 public:
  Writer(std::string& out, LineEnd end) : out_(out), end_(end) {}
  // A cell of figures or of the tool's own words.
  Writer& Cell(std::string_view s);
  // A cell of text from the user.
  Writer& Text(std::string_view s);
  // Ends the row.
  void EndRow();

 private:
  void Separate();
  std::string& out_;
  LineEnd end_;
  bool in_row_ = false;
};

}  // namespace oska::csv

#endif  // OSKA_FORMAT_CSV_H_
