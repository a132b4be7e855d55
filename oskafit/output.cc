#include "oskafit/output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "oskafit/numbers.h"
#include "oskafit/text.h"

namespace oskafit {
namespace {

// A name or text shown on a line of its own: control characters as '?'.
std::string Printable(std::string_view s) {
  std::string out;
  for (char c : s) out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  return out;
}

std::string Format(const char* fmt, double x) {
  char b[64];
  std::snprintf(b, sizeof b, fmt, x);
  return b;
}

// The program's text of a refusal without its leading blank.
std::string ProgramText(const oska::RainOutcome& r) {
  std::string_view t = r.text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  return std::string(t);
}

// ---- the table for people ----

// `s` in a column `w` wide; a cell as wide as its column or wider keeps a
// blank from its neighbour, so that the figures never run together.
std::string Pad(std::string s, size_t w, bool left = false) {
  if (s.size() >= w) return left ? s + ' ' : ' ' + s;
  return left ? s + std::string(w - s.size(), ' ') : std::string(w - s.size(), ' ') + s;
}

std::string Sig4(double x) { return std::isfinite(x) ? Format("%#.4g", x) : "-"; }
std::string Pct(double x) { return std::isfinite(x) ? Format("%.2f %%", x) : "-"; }
std::string SignedPct(double x) { return std::isfinite(x) ? Format("%+.2f %%", x) : "-"; }

class TableWriter : public Writer {
 public:
  explicit TableWriter(const OutputOptions& o) : o_(o) {}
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
    head += Pad("max |diff|", 12) + Pad("RMS", 10);
    out += head + "\n";

    const ProgramFit& p = f.program;
    if (p.outcome.fitted()) {
      out += Row("program", Format("%.3f", p.outcome.e), Format("%.1f", p.outcome.b),
                 Format("%.1f", p.outcome.d), Format("%.2f", p.outcome.b * kMillimetresPerInch),
                 Pct(p.figures.max_abs_pct), Pct(p.figures.rms_pct));
    } else {
      out += "  " + Pad("program", 18, true) + "refused: " + p.reason + " (\"" + ProgramText(p.outcome) +
             "\")\n";
    }
    const lsq::Fit& l = f.lsq.fit;
    const std::string name = o_.model == lsq::Model::kIntensity ? "least squares" : "least sq. of ln I";
    if (l.status == lsq::Status::kOk) {
      out += Row(name, Sig4(l.coef.e), Sig4(l.coef.b), Sig4(l.coef.d),
                 Sig4(l.coef.b * kMillimetresPerInch), Pct(f.lsq.figures.max_abs_pct),
                 Pct(f.lsq.figures.rms_pct));
      out += Row("  standard error", Sig4(l.se.e), Sig4(l.se.b), Sig4(l.se.d),
                 Sig4(l.se.b * kMillimetresPerInch), "", "");
      out += Row("  as printed", Format("%.3f", f.lsq.rounded.e), Format("%.1f", f.lsq.rounded.b),
                 Format("%.1f", f.lsq.rounded.d), Format("%.2f", f.lsq.rounded.b * kMillimetresPerInch),
                 Pct(f.lsq.rounded_figures.max_abs_pct), Pct(f.lsq.rounded_figures.rms_pct));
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
      const bool minute = t >= lsq::kBandFirstMinute && t <= lsq::kBandLastMinute && t == std::floor(t);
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
                  const std::string& rms) {
    std::string r = "  " + Pad(name, 18, true) + Pad(e, 10) + Pad(b, 11) + Pad(d, 10);
    if (o_.units == Units::kMillimetres) r += Pad(bmm, 11);
    r += Pad(mx, 12) + Pad(rms, 10);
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
// A sink has Begin(), End() and, for a field of each kind:
//   Text(name, text)            Null(name)         Bool(name, truth)
//   Number(name, x)             a double; NaN: none
//   Single(name, x)             a float, shown as its shortest float
//   Numbers(name, n, at)        n doubles, at(k) the k-th (NaN: none)
//   Notes(name, own, series)    the fit's notes, then the series'
template <class Sink>
void EachField(const Series& s, const SeriesFits& f, const OutputOptions& o, Sink& sink) {
  const bool mm = o.units == Units::kMillimetres;
  const double kNaN = std::nan("");
  const size_t n = s.t.size();
  const auto none = [kNaN](size_t) { return kNaN; };

  const ProgramFit& p = f.program;
  const bool pf = p.outcome.fitted();
  sink.Begin();
  sink.Text("series", s.name);
  sink.Text("fit", "program");
  if (pf) {
    sink.Null("refusal");
    sink.Null("program_text");
    sink.Single("e", p.outcome.e);
    sink.Single("b", p.outcome.b);
    sink.Single("d", p.outcome.d);
  } else {
    sink.Text("refusal", p.reason);
    sink.Text("program_text", ProgramText(p.outcome));
    sink.Number("e", kNaN);
    sink.Number("b", kNaN);
    sink.Number("d", kNaN);
  }
  if (mm) sink.Number("b_mm", pf ? p.outcome.b * kMillimetresPerInch : kNaN);
  sink.Number("se_e", kNaN);
  sink.Number("se_b", kNaN);
  sink.Number("se_d", kNaN);
  if (pf) {
    sink.Bool("d_at_edge", p.d_at_end);
  } else {
    sink.Null("d_at_edge");
  }
  sink.Number("max_abs_pct", pf ? p.figures.max_abs_pct : kNaN);
  sink.Number("rms_pct", pf ? p.figures.rms_pct : kNaN);
  if (pf) {
    sink.Numbers("differences_pct", n, [&](size_t k) { return p.figures.diff_pct[k]; });
    sink.Single("rounded_e", p.outcome.e);
    sink.Single("rounded_b", p.outcome.b);
    sink.Single("rounded_d", p.outcome.d);
  } else {
    sink.Numbers("differences_pct", n, none);
    sink.Number("rounded_e", kNaN);
    sink.Number("rounded_b", kNaN);
    sink.Number("rounded_d", kNaN);
  }
  sink.Number("rounded_max_abs_pct", pf ? p.figures.max_abs_pct : kNaN);
  sink.Number("rounded_rms_pct", pf ? p.figures.rms_pct : kNaN);
  sink.Null("band_lo");
  sink.Null("band_hi");
  sink.Notes("notes", p.notes, f.notes);
  sink.End();

  const lsq::Fit& l = f.lsq.fit;
  const bool lf = l.status == lsq::Status::kOk;
  const auto num = [&](double x) { return lf ? x : kNaN; };
  sink.Begin();
  sink.Text("series", s.name);
  sink.Text("fit", LeastSquaresName(o.model));
  if (lf) {
    sink.Null("refusal");
  } else {
    sink.Text("refusal", f.lsq.why_not);
  }
  sink.Null("program_text");
  sink.Number("e", num(l.coef.e));
  sink.Number("b", num(l.coef.b));
  sink.Number("d", num(l.coef.d));
  if (mm) sink.Number("b_mm", num(l.coef.b * kMillimetresPerInch));
  sink.Number("se_e", num(l.se.e));
  sink.Number("se_b", num(l.se.b));
  sink.Number("se_d", num(l.se.d));
  if (lf) {
    sink.Bool("d_at_edge", l.d_at_edge);
  } else {
    sink.Null("d_at_edge");
  }
  sink.Number("max_abs_pct", num(f.lsq.figures.max_abs_pct));
  sink.Number("rms_pct", num(f.lsq.figures.rms_pct));
  if (lf) {
    sink.Numbers("differences_pct", n, [&](size_t k) { return f.lsq.figures.diff_pct[k]; });
  } else {
    sink.Numbers("differences_pct", n, none);
  }
  sink.Number("rounded_e", num(f.lsq.rounded.e));
  sink.Number("rounded_b", num(f.lsq.rounded.b));
  sink.Number("rounded_d", num(f.lsq.rounded.d));
  sink.Number("rounded_max_abs_pct", num(f.lsq.rounded_figures.max_abs_pct));
  sink.Number("rounded_rms_pct", num(f.lsq.rounded_figures.rms_pct));
  if (lf) {
    // In the table's units, as the points are.
    const double scale = mm ? kMillimetresPerInch : 1;
    sink.Numbers("band_lo", l.band.size(), [&](size_t k) { return l.band[k].lo * scale; });
    sink.Numbers("band_hi", l.band.size(), [&](size_t k) { return l.band[k].hi * scale; });
  } else {
    sink.Numbers("band_lo", l.band.size(), none);
    sink.Numbers("band_hi", l.band.size(), none);
  }
  sink.Notes("notes", f.lsq.notes, f.notes);
  sink.End();
}

// The shortest text that reads back as x, written at `at` (room for 32
// characters); returns its end.
template <class T>
char* PutShortest(char* at, T x) {
  return std::to_chars(at, at + 32, x).ptr;
}

// Appends the n numbers at(0) .. at(n-1), each its shortest text (`none` in
// place of a number that is not finite), `sep` between them, through a
// buffer on the stack: one append a run of numbers.
template <class At>
void PutNumbers(std::string& out, size_t n, const At& at, char sep, std::string_view none) {
  char buf[1024];
  char* w = buf;
  for (size_t k = 0; k < n; ++k) {
    if (w + 40 + none.size() > buf + sizeof buf) {
      out.append(buf, w);
      w = buf;
    }
    if (k) *w++ = sep;
    const double x = at(k);
    if (std::isfinite(x)) {
      w = PutShortest(w, x);
    } else {
      w = std::copy(none.begin(), none.end(), w);
    }
  }
  out.append(buf, w);
}

// True when a CSV cell holding s must be quoted.
bool CsvNeedsQuotes(std::string_view s) {
  for (char c : s) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

// s as the inside of a quoted CSV cell: every '"' doubled.
void PutCsvQuotedInside(std::string& out, std::string_view s) {
  for (size_t k = 0; k < s.size();) {
    const size_t q = s.find('"', k);
    if (q == std::string_view::npos) {
      out.append(s.substr(k));
      break;
    }
    out.append(s.substr(k, q + 1 - k));
    out += '"';
    k = q + 1;
  }
}

// Writes a record's cells straight into the output. Only a cell of text can
// need quotes; numbers, truth values and lists of numbers never do.
class CsvRecord {
 public:
  CsvRecord(std::string& out, std::string* header) : out_(out), header_(header) {}
  void Begin() { first_ = true; }
  void End() {
    out_ += "\r\n";
    if (header_ != nullptr) *header_ += "\r\n";
    header_ = nullptr;
  }
  void Text(const char* name, std::string_view raw) {
    Sep(name);
    // A text that a spreadsheet would take for a formula, or that holds a
    // control byte, is guarded first (a copy only then).
    std::string guarded;
    const std::string_view s = CsvTextIsPlain(raw) ? raw : std::string_view(guarded = CsvText(raw));
    if (!CsvNeedsQuotes(s)) {
      out_.append(s);
      return;
    }
    out_ += '"';
    PutCsvQuotedInside(out_, s);
    out_ += '"';
  }
  void Null(const char* name) { Sep(name); }
  void Bool(const char* name, bool b) {
    Sep(name);
    out_ += b ? "true" : "false";
  }
  void Number(const char* name, double x) {
    Sep(name);
    if (std::isfinite(x)) Put(x);
  }
  void Single(const char* name, float x) {
    Sep(name);
    if (std::isfinite(x)) Put(x);
  }
  template <class At>
  void Numbers(const char* name, size_t n, const At& at) {
    Sep(name);
    PutNumbers(out_, n, at, ' ', "nan");
  }
  void Notes(const char* name, const std::vector<std::string>& own,
             const std::vector<std::string>& series) {
    bool quote = false, plain = true;
    for (const auto* list : {&own, &series}) {
      for (const std::string& t : *list) {
        quote = quote || CsvNeedsQuotes(t);
        plain = plain && CsvTextIsPlain(t);
      }
    }
    if (!plain) {
      // Guarded as one text: the apostrophe goes before the first note only.
      std::string joined;
      for (const auto* list : {&own, &series}) {
        for (const std::string& t : *list) joined += (joined.empty() ? "" : "; ") + t;
      }
      Text(name, joined);
      return;
    }
    Sep(name);
    // "; " between notes needs no quotes of its own.
    if (quote) out_ += '"';
    bool first = true;
    for (const auto* list : {&own, &series}) {
      for (const std::string& t : *list) {
        if (!first) out_ += "; ";
        first = false;
        if (quote) {
          PutCsvQuotedInside(out_, t);
        } else {
          out_ += t;
        }
      }
    }
    if (quote) out_ += '"';
  }

 private:
  void Sep(const char* name) {
    if (!first_) out_ += ',';
    if (header_ != nullptr) {
      if (!first_) *header_ += ',';
      *header_ += name;
    }
    first_ = false;
  }
  template <class T>
  void Put(T x) {
    char b[32];
    out_.append(b, PutShortest(b, x));
  }
  std::string& out_;
  std::string* header_;  // the names of the first record, when wanted
  bool first_ = true;
};

class CsvWriter : public Writer {
 public:
  explicit CsvWriter(const OutputOptions& o) : o_(o) {}
  void Begin(std::string&) override {}
  void End(std::string&) override {}
  void Write(const Series& s, const SeriesFits& f, std::string& out) override {
    if (header_) {
      CsvRecord r(out, nullptr);
      EachField(s, f, o_, r);
      return;
    }
    // The first series gives the header: its first record's names.
    header_ = true;
    std::string head, body;
    CsvRecord r(body, &head);
    EachField(s, f, o_, r);
    out += head;
    out += body;
  }

 private:
  OutputOptions o_;
  bool header_ = false;
};

// A JSON string (RFC 8259) of any bytes: valid UTF-8 whatever the table
// holds, each ill-formed sequence as U+FFFD (a copy only then).
void PutJsonString(std::string& out, std::string_view raw) {
  std::string valid;
  const std::string_view s = IsUtf8(raw) ? raw : std::string_view(valid = Utf8OrReplacement(raw));
  out += '"';
  for (size_t k = 0; k < s.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(s[k]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c == 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// Writes a record as a JSON object into the output, the series' name left
// out (the series' object holds it).
class JsonRecord {
 public:
  explicit JsonRecord(std::string& out) : out_(out) {}
  void Begin() {
    out_ += first_record_ ? "{" : ",{";
    first_record_ = false;
    first_ = true;
  }
  void End() { out_ += '}'; }
  void Text(const char* name, std::string_view s) {
    if (Key(name)) PutJsonString(out_, s);
  }
  void Null(const char* name) {
    if (Key(name)) out_ += "null";
  }
  void Bool(const char* name, bool b) {
    if (Key(name)) out_ += b ? "true" : "false";
  }
  void Number(const char* name, double x) {
    if (Key(name)) Put(x);
  }
  void Single(const char* name, float x) {
    if (Key(name)) Put(x);
  }
  template <class At>
  void Numbers(const char* name, size_t n, const At& at) {
    if (!Key(name)) return;
    out_ += '[';
    PutNumbers(out_, n, at, ',', "null");
    out_ += ']';
  }
  void Notes(const char* name, const std::vector<std::string>& own,
             const std::vector<std::string>& series) {
    if (!Key(name)) return;
    out_ += '[';
    bool first = true;
    for (const auto* list : {&own, &series}) {
      for (const std::string& t : *list) {
        if (!first) out_ += ',';
        first = false;
        PutJsonString(out_, t);
      }
    }
    out_ += ']';
  }

 private:
  // Writes the key of a field; false for the series' name, not written.
  bool Key(const char* name) {
    if (std::string_view(name) == "series") return false;
    if (!first_) out_ += ',';
    first_ = false;
    PutJsonString(out_, name);
    out_ += ':';
    return true;
  }
  template <class T>
  void Put(T x) {
    if (!std::isfinite(x)) {
      out_ += "null";
      return;
    }
    char b[32];
    out_.append(b, PutShortest(b, x));
  }
  std::string& out_;
  bool first_record_ = true;
  bool first_ = true;
};

// The points' floats, each its shortest float, ',' between them.
void PutFloats(std::string& out, const std::vector<float>& v) {
  for (size_t k = 0; k < v.size(); ++k) {
    if (k) out += ',';
    char b[32];
    out.append(b, PutShortest(b, v[k]));
  }
}

class JsonWriter : public Writer {
 public:
  explicit JsonWriter(const OutputOptions& o) : o_(o) {}
  void Begin(std::string& out) override { out += "["; }
  void End(std::string& out) override { out += first_ ? "]\n" : "\n]\n"; }
  void Write(const Series& s, const SeriesFits& f, std::string& out) override {
    out += first_ ? "\n" : ",\n";
    first_ = false;
    out += "{\"series\":";
    PutJsonString(out, s.name);
    out += ",\"units\":";
    out += o_.units == Units::kMillimetres ? "\"mm\"" : "\"in\"";
    out += ",\"points\":{\"duration\":[";
    PutFloats(out, s.t);
    out += "],\"intensity\":[";
    if (o_.units == Units::kMillimetres) {
      // In the table's units: each point's in/hr times 25.4, as a float.
      std::vector<float> shown(s.i.begin(), s.i.end());
      for (float& x : shown) x = static_cast<float>(x * kMillimetresPerInch);
      PutFloats(out, shown);
    } else {
      PutFloats(out, s.i);
    }
    out += "]},\"notes\":[";
    for (size_t k = 0; k < f.notes.size(); ++k) {
      if (k) out += ',';
      PutJsonString(out, f.notes[k]);
    }
    out += "],\"fits\":[";
    JsonRecord r(out);
    EachField(s, f, o_, r);
    out += "]}";
  }

 private:
  OutputOptions o_;
  bool first_ = true;
};

}  // namespace

const char* LeastSquaresName(lsq::Model model) {
  return model == lsq::Model::kIntensity ? "least_squares" : "least_squares_log";
}

std::unique_ptr<Writer> MakeWriter(const OutputOptions& options) {
  switch (options.format) {
    case Format::kCsv: return std::make_unique<CsvWriter>(options);
    case Format::kJson: return std::make_unique<JsonWriter>(options);
    case Format::kTable: break;
  }
  return std::make_unique<TableWriter>(options);
}

}  // namespace oskafit
