#include "oskafit/output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "format/csv.h"
#include "oskafit/numbers.h"
#include "oskafit/text.h"

namespace oskafit {
namespace {

// A name or text shown on a line of its own: control characters as '?'.
std::string Printable(std::string_view s) {
  std::string out;
  // The cast matters where char is signed: a byte such as 0xC3 would be negative, hence below 32,
  // and UTF-8 text would turn into question marks.
  for (char c : s) out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  return out;
}

// `fmt` must take exactly one double. Text longer than 63 characters is cut by snprintf, not
// written past b.
std::string Format(const char* fmt, double x) {
  char b[64];
  std::snprintf(b, sizeof b, fmt, x);
  return b;
}

// The program's text of a refusal without its leading blank.
std::string ProgramText(const oska::RainOutcome& r) {
  // A text of blanks alone gives an empty string, as the test for empty comes before front() is
  // read.
  std::string_view t = r.text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  return std::string(t);
}

// ---- the table for people ----

// `s` in a column `w` wide; a cell as wide as its column or wider keeps a
// blank from its neighbour, so that the figures never run together.
std::string Pad(std::string s, size_t w, bool left = false) {
  // The test also protects the subtraction below, whose sizes are unsigned. Pad("ab", 5) gives
  // three blanks and ab; Pad("abcde", 5) gives one blank and abcde, six wide.
  if (s.size() >= w) return left ? s + ' ' : ' ' + s;
  return left ? s + std::string(w - s.size(), ' ') : std::string(w - s.size(), ' ') + s;
}

// The # flag keeps trailing zeros, so 5 shows as 5.000 and 12.5 as 12.50; a plain %g would drop
// them.
std::string Sig4(double x) { return std::isfinite(x) ? Format("%#.4g", x) : "-"; }
std::string Pct(double x) { return std::isfinite(x) ? Format("%.2f %%", x) : "-"; }
// The + flag shows the sign of positive values too, 1.5 giving +1.50 %, so the direction of each
// difference can be read down the column.
std::string SignedPct(double x) { return std::isfinite(x) ? Format("%+.2f %%", x) : "-"; }

class TableWriter : public Writer {
 public:
  explicit TableWriter(const OutputOptions& o) : o_(o) {}
  std::unique_ptr<Writer> Clone() const override { return std::make_unique<TableWriter>(*this); }
  void Begin(std::string&) override {}
  void End(std::string&) override {}

  void Write(const Series& s, const SeriesFits& f, std::string& out) override {
    const bool mm = o_.units == Units::kMillimetres;
    if (!first_) out += "\n";
    first_ = false;
    out += (s.name.empty() ? std::string("table") : "series " + Printable(s.name)) + " (" +
           std::to_string(s.t.size()) + (s.t.size() == 1 ? " point" : " points") + ", line " +
           std::to_string(s.first_line) + ")\n";
    std::string head = "  " + Pad("fit", 18, true) + Pad("e", 10) + Pad("b", 11) + Pad("d", 10);
    if (mm) head += Pad("b mm", 11);
    head += Pad("max |diff|", 12) + Pad("worst under", 13) + Pad("RMS", 10);
    out += head + "\n";

    const ProgramFit& p = f.program;
    if (p.outcome.fitted()) {
      out += Row("program", Format("%.3f", p.outcome.e), Format("%.1f", p.outcome.b),
                 Format("%.1f", p.outcome.d), Format("%.2f", p.outcome.b * kMillimetresPerInch),
                 Pct(p.figures.max_abs_pct), SignedPct(p.figures.worst_under_pct), Pct(p.figures.rms_pct));
    } else {
      out += "  " + Pad("program", 18, true) + "refused: " + p.reason + " (\"" + ProgramText(p.outcome) +
             "\")\n";
    }
    const lsq::Fit& l = f.lsq.fit;
    const std::string name = o_.model == lsq::Model::kIntensity ? "least squares" : "least sq. of ln I";
    if (l.status == lsq::Status::kOk) {
      out += Row(name, Sig4(l.coef.e), Sig4(l.coef.b), Sig4(l.coef.d),
                 Sig4(l.coef.b * kMillimetresPerInch), Pct(f.lsq.figures.max_abs_pct),
                 SignedPct(f.lsq.figures.worst_under_pct), Pct(f.lsq.figures.rms_pct));
      out += Row("  standard error", Sig4(l.se.e), Sig4(l.se.b), Sig4(l.se.d),
                 Sig4(l.se.b * kMillimetresPerInch), "", "", "");
      out += Row("  as printed", Format("%.3f", f.lsq.rounded.e), Format("%.1f", f.lsq.rounded.b),
                 Format("%.1f", f.lsq.rounded.d), Format("%.2f", f.lsq.rounded.b * kMillimetresPerInch),
                 Pct(f.lsq.rounded_figures.max_abs_pct), SignedPct(f.lsq.rounded_figures.worst_under_pct),
                 Pct(f.lsq.rounded_figures.rms_pct));
    } else {
      out += "  " + Pad(name, 18, true) + "not fitted: " + f.lsq.why_not + "\n";
    }

    // Intensities in the table's units: the points are held in in/hr.
    const double scale = mm ? kMillimetresPerInch : 1;
    out += "  " + Pad("minutes", 9) + Pad(mm ? "mm/hr" : "in/hr", 11) + Pad("program", 11) +
           Pad("least sq.", 11) + "   90 % band of least squares\n";
    for (size_t k = 0; k < s.t.size(); ++k) {
      std::string row = "  " + Pad(Shortest(s.t[k]), 9) + Pad(Sig4(s.i[k] * scale), 11);
      row += Pad(p.outcome.fitted() ? SignedPct(p.figures.diff_pct[k]) : "-", 11);
      row += Pad(l.status == lsq::Status::kOk ? SignedPct(f.lsq.figures.diff_pct[k]) : "-", 11);
      const float t = s.t[k];
      const bool minute = t >= lsq::kBandFirstMinute &&
                          t < lsq::kBandFirstMinute + static_cast<double>(l.band.size()) && t == std::floor(t);
      const int m = minute ? static_cast<int>(t) : 0;
      if (l.status == lsq::Status::kOk && minute && std::isfinite(l.band[m - lsq::kBandFirstMinute].lo)) {
        const lsq::BandPoint& b = l.band[m - lsq::kBandFirstMinute];
        row += "   " + Sig4(b.lo * scale) + " to " + Sig4(b.hi * scale);
      }
      out += row + "\n";
    }
    for (const std::string& n : p.notes) out += "  note (program): " + Printable(n) + "\n";
    for (const std::string& n : f.lsq.notes) out += "  note (least squares): " + Printable(n) + "\n";
    for (const std::string& n : f.notes) out += "  note: " + Printable(n) + "\n";
  }

 private:
  std::string Row(const std::string& name, const std::string& e, const std::string& b,
                  const std::string& d, const std::string& bmm, const std::string& mx,
                  const std::string& under, const std::string& rms) {
    std::string r = "  " + Pad(name, 18, true) + Pad(e, 10) + Pad(b, 11) + Pad(d, 10);
    if (o_.units == Units::kMillimetres) r += Pad(bmm, 11);
    r += Pad(mx, 12) + Pad(under, 13) + Pad(rms, 10);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r + "\n";
  }

  OutputOptions o_;
  bool first_ = true;
};

// ---- CSV and JSON: one record per series and fit, the same names ----

// The fields of a series' two records, in their order, given to a sink
// that writes each straight into the output: the CSV and the JSON writers
// share the names and the order, and no field is built as a value first.
// A sink has Begin(), End() and, for a field of each kind (c its Column):
//   Text(c, text)               Null(c)            Bool(c, truth)
//   Number(c, x)                a double; NaN: none
//   Single(c, x)                a float, shown as its shortest float
//   Numbers(c, n, at)           n doubles, at(k) the k-th (NaN: none)
//   Notes(c, own, series)       the fit's notes, then the series'
template <class Sink>
void EachField(const Series& s, const SeriesFits& f, const OutputOptions& o, Sink& sink) {
  const bool mm = o.units == Units::kMillimetres;
  const double kNaN = std::nan("");
  const size_t n = s.t.size();
  const auto none = [kNaN](size_t) { return kNaN; };

  const ProgramFit& p = f.program;
  const bool pf = p.outcome.fitted();
  sink.Begin();
  sink.Text(Column::kSeries, s.name);
  sink.Text(Column::kFit, "program");
  if (pf) {
    sink.Null(Column::kRefusal);
    sink.Null(Column::kProgramText);
    sink.Single(Column::kE, p.outcome.e);
    sink.Single(Column::kB, p.outcome.b);
    sink.Single(Column::kD, p.outcome.d);
  } else {
    sink.Text(Column::kRefusal, p.reason);
    sink.Text(Column::kProgramText, ProgramText(p.outcome));
    sink.Number(Column::kE, kNaN);
    sink.Number(Column::kB, kNaN);
    sink.Number(Column::kD, kNaN);
  }
  if (mm) sink.Number(Column::kBMm, pf ? p.outcome.b * kMillimetresPerInch : kNaN);
  sink.Number(Column::kSeE, kNaN);
  sink.Number(Column::kSeB, kNaN);
  sink.Number(Column::kSeD, kNaN);
  if (pf) {
    sink.Bool(Column::kDAtEdge, p.d_at_end);
  } else {
    sink.Null(Column::kDAtEdge);
  }
  sink.Number(Column::kMaxAbsPct, pf ? p.figures.max_abs_pct : kNaN);
  sink.Number(Column::kWorstUnderPct, pf ? p.figures.worst_under_pct : kNaN);
  sink.Number(Column::kRmsPct, pf ? p.figures.rms_pct : kNaN);
  if (pf) {
    sink.Numbers(Column::kDifferencesPct, n, [&](size_t k) { return p.figures.diff_pct[k]; });
    sink.Single(Column::kRoundedE, p.outcome.e);
    sink.Single(Column::kRoundedB, p.outcome.b);
    sink.Single(Column::kRoundedD, p.outcome.d);
  } else {
    sink.Numbers(Column::kDifferencesPct, n, none);
    sink.Number(Column::kRoundedE, kNaN);
    sink.Number(Column::kRoundedB, kNaN);
    sink.Number(Column::kRoundedD, kNaN);
  }
  sink.Number(Column::kRoundedMaxAbsPct, pf ? p.figures.max_abs_pct : kNaN);
  sink.Number(Column::kRoundedWorstUnderPct, pf ? p.figures.worst_under_pct : kNaN);
  sink.Number(Column::kRoundedRmsPct, pf ? p.figures.rms_pct : kNaN);
  sink.Null(Column::kBandLo);
  sink.Null(Column::kBandHi);
  sink.Notes(Column::kNotes, p.notes, f.notes);
  sink.End();

  const lsq::Fit& l = f.lsq.fit;
  const bool lf = l.status == lsq::Status::kOk;
  const auto num = [&](double x) { return lf ? x : kNaN; };
  sink.Begin();
  sink.Text(Column::kSeries, s.name);
  sink.Text(Column::kFit, LeastSquaresName(o.model));
  if (lf) {
    sink.Null(Column::kRefusal);
  } else {
    sink.Text(Column::kRefusal, f.lsq.why_not);
  }
  sink.Null(Column::kProgramText);
  sink.Number(Column::kE, num(l.coef.e));
  sink.Number(Column::kB, num(l.coef.b));
  sink.Number(Column::kD, num(l.coef.d));
  if (mm) sink.Number(Column::kBMm, num(l.coef.b * kMillimetresPerInch));
  sink.Number(Column::kSeE, num(l.se.e));
  sink.Number(Column::kSeB, num(l.se.b));
  sink.Number(Column::kSeD, num(l.se.d));
  if (lf) {
    sink.Bool(Column::kDAtEdge, l.d_at_edge);
  } else {
    sink.Null(Column::kDAtEdge);
  }
  sink.Number(Column::kMaxAbsPct, num(f.lsq.figures.max_abs_pct));
  sink.Number(Column::kWorstUnderPct, num(f.lsq.figures.worst_under_pct));
  sink.Number(Column::kRmsPct, num(f.lsq.figures.rms_pct));
  if (lf) {
    sink.Numbers(Column::kDifferencesPct, n, [&](size_t k) { return f.lsq.figures.diff_pct[k]; });
  } else {
    sink.Numbers(Column::kDifferencesPct, n, none);
  }
  sink.Number(Column::kRoundedE, num(f.lsq.rounded.e));
  sink.Number(Column::kRoundedB, num(f.lsq.rounded.b));
  sink.Number(Column::kRoundedD, num(f.lsq.rounded.d));
  sink.Number(Column::kRoundedMaxAbsPct, num(f.lsq.rounded_figures.max_abs_pct));
  sink.Number(Column::kRoundedWorstUnderPct, num(f.lsq.rounded_figures.worst_under_pct));
  sink.Number(Column::kRoundedRmsPct, num(f.lsq.rounded_figures.rms_pct));
  if (lf) {
    // In the table's units, as the points are.
    const double scale = mm ? kMillimetresPerInch : 1;
    sink.Numbers(Column::kBandLo, l.band.size(), [&](size_t k) { return l.band[k].lo * scale; });
    sink.Numbers(Column::kBandHi, l.band.size(), [&](size_t k) { return l.band[k].hi * scale; });
  } else {
    sink.Numbers(Column::kBandLo, l.band.size(), none);
    sink.Numbers(Column::kBandHi, l.band.size(), none);
  }
  sink.Notes(Column::kNotes, f.lsq.notes, f.notes);
  sink.End();
}

// The shortest text that reads back as x, written at `at` (room for 32
// characters); returns its end.
template <class T>
char* PutShortest(char* at, T x) {
  return std::to_chars(at, at + 32, x).ptr;
}

// The text of a series' records, gathered on the stack and appended to the
// output in pieces of a few kilobytes: a record is some two hundred cells,
// and each append to a string is a call of its own.
class Buffered {
 public:
  explicit Buffered(std::string& out) : out_(out) {}
  Buffered(const Buffered&) = delete;
  Buffered& operator=(const Buffered&) = delete;
  ~Buffered() { Flush(); }
  // Room for n bytes (n at most kRoom) at the cursor; Done(end) then says
  // where what was written there ends.
  char* Room(size_t n) {
    if (static_cast<size_t>(buf_ + kRoom - w_) < n) Flush();
    return w_;
  }
  void Done(char* end) { w_ = end; }
  void Put(char c) {
    *Room(1) = c;
    ++w_;
  }
  void Put(std::string_view s) {
    if (s.size() > kRoom / 4) {
      Whole().append(s);
      return;
    }
    w_ = std::copy(s.begin(), s.end(), Room(s.size()));
  }
  // A number, its shortest text.
  template <class T>
  void Shortest(T x) {
    w_ = PutShortest(Room(32), x);
  }
  // The output itself, everything put so far appended to it.
  std::string& Whole() {
    Flush();
    return out_;
  }

 private:
  static constexpr size_t kRoom = 4096;
  void Flush() {
    out_.append(buf_, static_cast<size_t>(w_ - buf_));
    w_ = buf_;
  }
  std::string& out_;
  char buf_[kRoom];
  char* w_ = buf_;
};

// Puts the n numbers at(0) .. at(n-1), each its shortest text (`none` in
// place of a number that is not finite), `sep` between them.
template <class At>
void PutNumbers(Buffered& out, size_t n, const At& at, char sep, std::string_view none) {
  for (size_t k = 0; k < n; ++k) {
    char* w = out.Room(40 + none.size());
    if (k) *w++ = sep;
    const double x = at(k);
    if (std::isfinite(x)) {
      w = PutShortest(w, x);
    } else {
      w = std::copy(none.begin(), none.end(), w);
    }
    out.Done(w);
  }
}

// oska-fit's CSV ends its lines with CR LF, as RFC 4180 asks (its manual
// says so).
constexpr oska::csv::LineEnd kCsvLineEnd = oska::csv::LineEnd::kCrLf;

// Writes a record's cells straight into the output. Only a cell of text can
// need quotes, or the guard that keeps a spreadsheet from taking it for a
// formula (format/csv.h); numbers, truth values and lists of numbers never
// do.
class CsvRecord {
 public:
  CsvRecord(Buffered& out, std::string* header, uint32_t columns)
      : out_(out), header_(header), columns_(columns) {}
  void Begin() { first_ = true; }
  void End() {
    out_.Put(oska::csv::LineEndText(kCsvLineEnd));
    if (header_ != nullptr) header_->append(oska::csv::LineEndText(kCsvLineEnd));
    header_ = nullptr;
  }
  void Text(Column c, std::string_view s) {
    if (Sep(c)) PutText(s);
  }
  void Null(Column c) { Sep(c); }
  void Bool(Column c, bool b) {
    if (Sep(c)) out_.Put(b ? "true" : "false");
  }
  void Number(Column c, double x) {
    if (Sep(c) && std::isfinite(x)) out_.Shortest(x);
  }
  void Single(Column c, float x) {
    if (Sep(c) && std::isfinite(x)) out_.Shortest(x);
  }
  // A list none of whose values exists (the differences of a refused fit)
  // is an empty field, as a single figure that does not exist is.
  template <class At>
  void Numbers(Column c, size_t n, const At& at) {
    if (!Sep(c)) return;
    size_t k = 0;
    while (k < n && !std::isfinite(at(k))) ++k;
    if (k < n) PutNumbers(out_, n, at, ' ', "nan");
  }
  void Notes(Column c, const std::vector<std::string>& own, const std::vector<std::string>& series) {
    if (!Sep(c)) return;
    // The notes joined by "; " are one cell of text.
    thread_local std::string cell;
    cell.clear();
    bool first = true;
    for (const auto* list : {&own, &series}) {
      for (const std::string& t : *list) {
        if (!first) cell += "; ";
        first = false;
        cell += t;
      }
    }
    PutText(cell);
  }

 private:
  // A cell of text: as it is, unless it needs quotes or a guard.
  void PutText(std::string_view s) {
    if (oska::csv::IsPlainText(s)) {
      out_.Put(s);
    } else {
      oska::csv::AppendTextField(out_.Whole(), s);
    }
  }
  // The separator before a column that is written; false for one left out.
  bool Sep(Column c) {
    if ((columns_ >> static_cast<int>(c) & 1) == 0) return false;
    if (!first_) out_.Put(',');
    if (header_ != nullptr) {
      if (!first_) *header_ += ',';
      *header_ += ColumnName(c);
    }
    first_ = false;
    return true;
  }
  Buffered& out_;
  std::string* header_;  // the names of the first record, when wanted
  uint32_t columns_;
  bool first_ = true;
};

class CsvWriter : public Writer {
 public:
  explicit CsvWriter(const OutputOptions& o) : o_(o) {}
  std::unique_ptr<Writer> Clone() const override { return std::make_unique<CsvWriter>(*this); }
  void Begin(std::string&) override {}
  void End(std::string&) override {}
  void Write(const Series& s, const SeriesFits& f, std::string& out) override {
    if (header_) {
      Buffered b(out);
      CsvRecord r(b, nullptr, o_.columns);
      EachField(s, f, o_, r);
      return;
    }
    // The first series gives the header: its first record's names.
    header_ = true;
    std::string head, body;
    {
      Buffered b(body);
      CsvRecord r(b, &head, o_.columns);
      EachField(s, f, o_, r);
    }
    out += head;
    out += body;
  }

 private:
  OutputOptions o_;
  bool header_ = false;
};

// A JSON string (RFC 8259) of any bytes: valid UTF-8 whatever the table
// holds, each ill-formed sequence as U+FFFD (a copy only then).
void PutJsonString(Buffered& out, std::string_view raw) {
  std::string valid;
  const std::string_view s = IsUtf8(raw) ? raw : std::string_view(valid = Utf8OrReplacement(raw));
  out.Put('"');
  size_t plain = 0;  // where the bytes not yet put begin
  for (size_t k = 0; k < s.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(s[k]);
    if (c != '"' && c != '\\' && c >= 32 && c != 127) continue;
    out.Put(s.substr(plain, k - plain));
    plain = k + 1;
    if (c == '"' || c == '\\') {
      out.Put('\\');
      out.Put(static_cast<char>(c));
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out.Put(std::string_view(b));
    }
  }
  out.Put(s.substr(plain));
  out.Put('"');
}

// Writes a record as a JSON object into the output, the series' name left
// out (the series' object holds it).
class JsonRecord {
 public:
  JsonRecord(Buffered& out, uint32_t columns) : out_(out), columns_(columns) {}
  void Begin() {
    out_.Put(first_record_ ? "{" : ",{");
    first_record_ = false;
    first_ = true;
  }
  void End() { out_.Put('}'); }
  void Text(Column c, std::string_view s) {
    if (Key(c)) PutJsonString(out_, s);
  }
  void Null(Column c) {
    if (Key(c)) out_.Put("null");
  }
  void Bool(Column c, bool b) {
    if (Key(c)) out_.Put(b ? "true" : "false");
  }
  void Number(Column c, double x) {
    if (Key(c)) Put(x);
  }
  void Single(Column c, float x) {
    if (Key(c)) Put(x);
  }
  template <class At>
  void Numbers(Column c, size_t n, const At& at) {
    if (!Key(c)) return;
    out_.Put('[');
    PutNumbers(out_, n, at, ',', "null");
    out_.Put(']');
  }
  void Notes(Column c, const std::vector<std::string>& own, const std::vector<std::string>& series) {
    if (!Key(c)) return;
    out_.Put('[');
    bool first = true;
    for (const auto* list : {&own, &series}) {
      for (const std::string& t : *list) {
        if (!first) out_.Put(',');
        first = false;
        PutJsonString(out_, t);
      }
    }
    out_.Put(']');
  }

 private:
  // Writes the key of a column; false for one left out, and for the
  // series' name (the series' object holds it).
  bool Key(Column c) {
    if (c == Column::kSeries || (columns_ >> static_cast<int>(c) & 1) == 0) return false;
    if (!first_) out_.Put(',');
    first_ = false;
    out_.Put('"');
    out_.Put(std::string_view(ColumnName(c)));
    out_.Put("\":");
    return true;
  }
  template <class T>
  void Put(T x) {
    if (!std::isfinite(x)) {
      out_.Put("null");
      return;
    }
    out_.Shortest(x);
  }
  Buffered& out_;
  uint32_t columns_;
  bool first_record_ = true;
  bool first_ = true;
};

// The n floats at(0) .. at(n-1), each its shortest float, ',' between them.
template <class At>
void PutFloats(Buffered& out, size_t n, const At& at) {
  for (size_t k = 0; k < n; ++k) {
    if (k) out.Put(',');
    out.Shortest(at(k));
  }
}

class JsonWriter : public Writer {
 public:
  explicit JsonWriter(const OutputOptions& o) : o_(o) {}
  std::unique_ptr<Writer> Clone() const override { return std::make_unique<JsonWriter>(*this); }
  void Begin(std::string& out) override { out += "["; }
  void End(std::string& out) override { out += first_ ? "]\n" : "\n]\n"; }
  void Write(const Series& s, const SeriesFits& f, std::string& out_text) override {
    Buffered out(out_text);
    out.Put(first_ ? "\n" : ",\n");
    first_ = false;
    out.Put("{\"series\":");
    PutJsonString(out, s.name);
    out.Put(",\"units\":");
    out.Put(o_.units == Units::kMillimetres ? "\"mm\"" : "\"in\"");
    out.Put(",\"points\":{\"duration\":[");
    PutFloats(out, s.t.size(), [&](size_t k) { return s.t[k]; });
    out.Put("],\"intensity\":[");
    if (o_.units == Units::kMillimetres) {
      // In the table's units: each point's in/hr times 25.4, as a float.
      PutFloats(out, s.i.size(), [&](size_t k) { return static_cast<float>(s.i[k] * kMillimetresPerInch); });
    } else {
      PutFloats(out, s.i.size(), [&](size_t k) { return s.i[k]; });
    }
    out.Put("]},\"notes\":[");
    for (size_t k = 0; k < f.notes.size(); ++k) {
      if (k) out.Put(',');
      PutJsonString(out, f.notes[k]);
    }
    out.Put("],\"fits\":[");
    JsonRecord r(out, o_.columns);
    EachField(s, f, o_, r);
    out.Put("]}");
  }

 private:
  OutputOptions o_;
  bool first_ = true;
};

constexpr const char* kColumnNames[kColumns] = {
    "series",      "fit",         "refusal",         "program_text",    "e",
    "b",           "d",           "b_mm",            "se_e",            "se_b",
    "se_d",        "d_at_edge",   "max_abs_pct",     "worst_under_pct", "rms_pct",
    "differences_pct", "rounded_e", "rounded_b",     "rounded_d",       "rounded_max_abs_pct",
    "rounded_worst_under_pct", "rounded_rms_pct", "band_lo", "band_hi", "notes"};

}  // namespace

const char* ColumnName(Column c) { return kColumnNames[static_cast<int>(c)]; }

bool ParseColumns(std::string_view list, Units units, uint32_t& columns, std::string& why) {
  columns = 0;
  for (size_t at = 0;;) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string_view name = list.substr(at, comma - at);
    int found = -1;
    for (int c = 0; c < kColumns; ++c) {
      if (name == kColumnNames[c]) found = c;
    }
    if (found == static_cast<int>(Column::kBMm) && units != Units::kMillimetres) {
      why = "b_mm is a column only with --units mm";
      return false;
    }
    if (found < 0) {
      std::string all;
      for (int c = 0; c < kColumns; ++c) {
        if (c == static_cast<int>(Column::kBMm) && units != Units::kMillimetres) continue;
        all += (all.empty() ? "" : ",") + std::string(kColumnNames[c]);
      }
      why = name.empty() ? "an empty column name" : "no column '" + std::string(name) + "'";
      why += " (the columns: " + all + ")";
      return false;
    }
    columns |= uint32_t{1} << found;
    if (comma == list.size()) return true;
    at = comma + 1;
  }
}

const char* LeastSquaresName(lsq::Model model) {
  return model == lsq::Model::kIntensity ? "least_squares" : "least_squares_log";
}

std::unique_ptr<Writer> MakeWriter(const OutputOptions& options) {
  switch (options.format) {
    case Format::kCsv: return std::make_unique<CsvWriter>(options);
    case Format::kJson: return std::make_unique<JsonWriter>(options);
    case Format::kTable: break;
  }
  // Reached for kTable and for a value outside the enumeration, so the result is never a null
  // pointer.
  return std::make_unique<TableWriter>(options);
}

}  // namespace oskafit
