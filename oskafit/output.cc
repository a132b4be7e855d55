#include "oskafit/output.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "format/csv.h"
#include "oskafit/numbers.h"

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

// Every note of a fit: its own, then the series'.
std::vector<std::string> NotesOf(const std::vector<std::string>& own, const SeriesFits& f) {
  std::vector<std::string> out = own;
  out.insert(out.end(), f.notes.begin(), f.notes.end());
  return out;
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
                 Sig4(l.coef.b * kMillimetresPerInch), Pct(l.figures.max_abs_pct),
                 Pct(l.figures.rms_pct));
      out += Row("  standard error", Sig4(l.se.e), Sig4(l.se.b), Sig4(l.se.d),
                 Sig4(l.se.b * kMillimetresPerInch), "", "");
      out += Row("  as printed", Format("%.3f", l.rounded.e), Format("%.1f", l.rounded.b),
                 Format("%.1f", l.rounded.d), Format("%.2f", l.rounded.b * kMillimetresPerInch),
                 Pct(l.rounded_figures.max_abs_pct), Pct(l.rounded_figures.rms_pct));
    } else {
      out += "  " + Pad(name, 18, true) + "not fitted: " + lsq::StatusText(l.status) + "\n";
    }

    out += "  " + Pad("minutes", 9) + Pad("in/hr", 11) + Pad("program", 11) + Pad("least sq.", 11) +
           "   90 % band of least squares\n";
    for (size_t k = 0; k < s.t.size(); ++k) {
      std::string row = "  " + Pad(Shortest(s.t[k]), 9) + Pad(Sig4(s.i[k]), 11);
      row += Pad(p.outcome.fitted() ? SignedPct(p.figures.diff_pct[k]) : "-", 11);
      row += Pad(l.status == lsq::Status::kOk ? SignedPct(l.figures.diff_pct[k]) : "-", 11);
      const float t = s.t[k];
      const bool minute = t >= lsq::kBandFirstMinute && t <= lsq::kBandLastMinute && t == std::floor(t);
      const int m = minute ? static_cast<int>(t) : 0;
      if (l.status == lsq::Status::kOk && minute && std::isfinite(l.band[m - lsq::kBandFirstMinute].lo)) {
        const lsq::BandPoint& b = l.band[m - lsq::kBandFirstMinute];
        row += "   " + Sig4(b.lo) + " to " + Sig4(b.hi);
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

// A value of a record: a number (NaN: none), a text, a list of numbers or
// of texts, or a truth value.
struct Value {
  enum Kind { kNumber, kText, kNumbers, kTexts, kBool, kNull } kind;
  double number = 0;
  std::string text;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  bool single = false;  // the number is a float: shown as its shortest float
};

Value Num(double x) { return {Value::kNumber, x, {}, {}, {}, false}; }
Value Flt(float x) { return {Value::kNumber, x, {}, {}, {}, true}; }
Value Txt(std::string s) { return {Value::kText, 0, std::move(s), {}, {}, false}; }
Value Nums(std::vector<double> v) { return {Value::kNumbers, 0, {}, std::move(v), {}, false}; }
Value Txts(std::vector<std::string> v) { return {Value::kTexts, 0, {}, {}, std::move(v), false}; }
Value Bool(bool b) { return {Value::kBool, b ? 1.0 : 0.0, {}, {}, {}, false}; }
Value Null() { return {Value::kNull, 0, {}, {}, {}, false}; }

using Record = std::vector<std::pair<const char*, Value>>;

std::vector<Record> Records(const Series& s, const SeriesFits& f, const OutputOptions& o) {
  const bool mm = o.units == Units::kMillimetres;
  const double kNaN = std::nan("");
  std::vector<Record> out;

  const ProgramFit& p = f.program;
  const bool pf = p.outcome.fitted();
  Record a;
  a.push_back({"series", Txt(s.name)});
  a.push_back({"fit", Txt("program")});
  a.push_back({"refusal", pf ? Null() : Txt(p.reason)});
  a.push_back({"program_text", pf ? Null() : Txt(ProgramText(p.outcome))});
  a.push_back({"e", pf ? Flt(p.outcome.e) : Num(kNaN)});
  a.push_back({"b", pf ? Flt(p.outcome.b) : Num(kNaN)});
  a.push_back({"d", pf ? Flt(p.outcome.d) : Num(kNaN)});
  if (mm) a.push_back({"b_mm", pf ? Num(p.outcome.b * kMillimetresPerInch) : Num(kNaN)});
  a.push_back({"se_e", Num(kNaN)});
  a.push_back({"se_b", Num(kNaN)});
  a.push_back({"se_d", Num(kNaN)});
  a.push_back({"d_at_edge", pf ? Bool(p.outcome.d == 0.0f || p.outcome.d == 99.9f) : Null()});
  a.push_back({"max_abs_pct", Num(pf ? p.figures.max_abs_pct : kNaN)});
  a.push_back({"rms_pct", Num(pf ? p.figures.rms_pct : kNaN)});
  a.push_back({"differences_pct", Nums(pf ? p.figures.diff_pct : std::vector<double>(s.t.size(), kNaN))});
  a.push_back({"rounded_e", pf ? Flt(p.outcome.e) : Num(kNaN)});
  a.push_back({"rounded_b", pf ? Flt(p.outcome.b) : Num(kNaN)});
  a.push_back({"rounded_d", pf ? Flt(p.outcome.d) : Num(kNaN)});
  a.push_back({"rounded_max_abs_pct", Num(pf ? p.figures.max_abs_pct : kNaN)});
  a.push_back({"rounded_rms_pct", Num(pf ? p.figures.rms_pct : kNaN)});
  a.push_back({"band_lo", Null()});
  a.push_back({"band_hi", Null()});
  a.push_back({"notes", Txts(NotesOf(p.notes, f))});
  out.push_back(std::move(a));

  const lsq::Fit& l = f.lsq.fit;
  const bool lf = l.status == lsq::Status::kOk;
  std::vector<double> lo, hi;
  for (const lsq::BandPoint& b : l.band) lo.push_back(lf ? b.lo : kNaN), hi.push_back(lf ? b.hi : kNaN);
  Record r;
  r.push_back({"series", Txt(s.name)});
  r.push_back({"fit", Txt(LeastSquaresName(o.model))});
  r.push_back({"refusal", lf ? Null() : Txt(lsq::StatusText(l.status))});
  r.push_back({"program_text", Null()});
  r.push_back({"e", Num(lf ? l.coef.e : kNaN)});
  r.push_back({"b", Num(lf ? l.coef.b : kNaN)});
  r.push_back({"d", Num(lf ? l.coef.d : kNaN)});
  if (mm) r.push_back({"b_mm", Num(lf ? l.coef.b * kMillimetresPerInch : kNaN)});
  r.push_back({"se_e", Num(lf ? l.se.e : kNaN)});
  r.push_back({"se_b", Num(lf ? l.se.b : kNaN)});
  r.push_back({"se_d", Num(lf ? l.se.d : kNaN)});
  r.push_back({"d_at_edge", lf ? Bool(l.d_at_edge) : Null()});
  r.push_back({"max_abs_pct", Num(lf ? l.figures.max_abs_pct : kNaN)});
  r.push_back({"rms_pct", Num(lf ? l.figures.rms_pct : kNaN)});
  r.push_back({"differences_pct", Nums(lf ? l.figures.diff_pct : std::vector<double>(s.t.size(), kNaN))});
  r.push_back({"rounded_e", Num(lf ? l.rounded.e : kNaN)});
  r.push_back({"rounded_b", Num(lf ? l.rounded.b : kNaN)});
  r.push_back({"rounded_d", Num(lf ? l.rounded.d : kNaN)});
  r.push_back({"rounded_max_abs_pct", Num(lf ? l.rounded_figures.max_abs_pct : kNaN)});
  r.push_back({"rounded_rms_pct", Num(lf ? l.rounded_figures.rms_pct : kNaN)});
  r.push_back({"band_lo", Nums(lo)});
  r.push_back({"band_hi", Nums(hi)});
  r.push_back({"notes", Txts(NotesOf(f.lsq.notes, f))});
  out.push_back(std::move(r));
  return out;
}

std::string NumberText(double x, bool single) {
  return single ? Shortest(static_cast<float>(x)) : Shortest(x);
}

// oska-fit's CSV ends its lines with CR LF, as RFC 4180 asks (its manual
// says so).
constexpr oska::csv::LineEnd kCsvLineEnd = oska::csv::LineEnd::kCrLf;

class CsvWriter : public Writer {
 public:
  explicit CsvWriter(const OutputOptions& o) : o_(o) {}
  void Begin(std::string&) override {}
  void End(std::string&) override {}
  void Write(const Series& s, const SeriesFits& f, std::string& out) override {
    oska::csv::Writer csv(out, kCsvLineEnd);
    for (const Record& r : Records(s, f, o_)) {
      if (!header_) {
        header_ = true;
        for (const auto& [name, value] : r) csv.Cell(name);
        csv.EndRow();
      }
      // Texts (the series' name above all) are guarded; figures are not.
      for (const auto& [name, value] : r) {
        if (value.kind == Value::kText || value.kind == Value::kTexts) {
          csv.Text(Cell(value));
        } else {
          csv.Cell(Cell(value));
        }
      }
      csv.EndRow();
    }
  }

 private:
  static std::string Cell(const Value& v) {
    switch (v.kind) {
      case Value::kNumber: return std::isfinite(v.number) ? NumberText(v.number, v.single) : "";
      case Value::kText: return v.text;
      case Value::kBool: return v.number != 0 ? "true" : "false";
      case Value::kNull: return "";
      case Value::kNumbers: {
        std::string s;
        for (size_t k = 0; k < v.numbers.size(); ++k) {
          s += (k ? " " : "") + (std::isfinite(v.numbers[k]) ? Shortest(v.numbers[k]) : std::string("nan"));
        }
        return s;
      }
      case Value::kTexts: {
        std::string s;
        for (size_t k = 0; k < v.texts.size(); ++k) s += (k ? "; " : "") + v.texts[k];
        return s;
      }
    }
    return "";
  }
  OutputOptions o_;
  bool header_ = false;
};

// The length of the UTF-8 sequence at s[k], or 0 when none begins there.
size_t Utf8Length(std::string_view s, size_t k) {
  const unsigned char c = static_cast<unsigned char>(s[k]);
  const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || k + n > s.size()) return 0;
  for (size_t j = 1; j < n; ++j) {
    if ((static_cast<unsigned char>(s[k + j]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (size_t k = 0; k < s.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(s[k]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c == 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else if (c < 128) {
      out += static_cast<char>(c);
    } else if (const size_t n = Utf8Length(s, k); n > 0) {
      out += s.substr(k, n);
      k += n - 1;
    } else {
      // A byte that begins no UTF-8 character is shown as the Latin-1
      // character it would be, so the output is JSON whatever the table
      // holds.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out + "\"";
}

class JsonWriter : public Writer {
 public:
  explicit JsonWriter(const OutputOptions& o) : o_(o) {}
  void Begin(std::string& out) override { out += "["; }
  void End(std::string& out) override { out += first_ ? "]\n" : "\n]\n"; }
  void Write(const Series& s, const SeriesFits& f, std::string& out) override {
    out += first_ ? "\n" : ",\n";
    first_ = false;
    out += "{\"series\":" + JsonString(s.name) + ",\"units\":" +
           (o_.units == Units::kMillimetres ? "\"mm\"" : "\"in\"") + ",\"points\":{\"duration\":[";
    for (size_t k = 0; k < s.t.size(); ++k) out += (k ? "," : "") + Shortest(s.t[k]);
    out += "],\"intensity\":[";
    for (size_t k = 0; k < s.i.size(); ++k) out += (k ? "," : "") + Shortest(s.i[k]);
    out += "]},\"notes\":[";
    for (size_t k = 0; k < f.notes.size(); ++k) out += (k ? "," : "") + JsonString(f.notes[k]);
    out += "],\"fits\":[";
    bool first = true;
    for (const Record& r : Records(s, f, o_)) {
      out += first ? "{" : ",{";
      first = false;
      for (size_t k = 0; k < r.size(); ++k) {
        if (std::string_view(r[k].first) == "series") continue;
        out += (out.back() == '{' ? "" : ",") + JsonString(r[k].first) + ":" + Json(r[k].second);
      }
      out += "}";
    }
    out += "]}";
  }

 private:
  static std::string Json(const Value& v) {
    switch (v.kind) {
      case Value::kNumber: return std::isfinite(v.number) ? NumberText(v.number, v.single) : "null";
      case Value::kText: return JsonString(v.text);
      case Value::kBool: return v.number != 0 ? "true" : "false";
      case Value::kNull: return "null";
      case Value::kNumbers: {
        std::string s = "[";
        for (size_t k = 0; k < v.numbers.size(); ++k) {
          s += (k ? "," : "") + (std::isfinite(v.numbers[k]) ? Shortest(v.numbers[k]) : std::string("null"));
        }
        return s + "]";
      }
      case Value::kTexts: {
        std::string s = "[";
        for (size_t k = 0; k < v.texts.size(); ++k) s += (k ? "," : "") + JsonString(v.texts[k]);
        return s + "]";
      }
    }
    return "null";
  }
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
