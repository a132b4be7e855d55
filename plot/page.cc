/*
 * Builds the HTML page of a report in two stages. As runs arrive, each has its summary row written
 * to a scratch file, and the first ones are also copied into memory. Once all runs are in, WriteTo
 * streams the page into an extra output: head, summary rows copied from the scratch file, family
 * chart, design table, then a section per kept run. Text from the report goes through Html on its
 * way into the markup, and charts go through InlineSvg so that their ids do not clash within the
 * one document.
 */
#include "plot/page.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plot/notes.h"
#include "plot/svg.h"

namespace plot {
namespace {

namespace sys = oska::sys;

// Text for the page: escaped, and bytes outside printable ASCII (a card's
// code page 437) shown as "?".
std::string Html(std::string_view s) { return svg::Escape(svg::Printable(s)); }

// A file name as a relative link: every byte but the unreserved ones
// percent-encoded.
std::string Href(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte is taken unsigned so that the shift below gives an index from 0 to 15 even above
  // 0x7F: a blank becomes %20, byte 0xE6 becomes %E6. A slash is encoded too, so the result stays
  // one path segment.
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:24px;color:#222;max-width:760px}"
    "table{border-collapse:collapse;font-size:13px}"
    "th,td{border:1px solid #bbbbbb;padding:3px 7px;text-align:right;vertical-align:top}"
    "th{background:#f2f2f2}td.text{text-align:left}tr.compare td{color:#555555}"
    "ul.notes{color:#7a3b00}svg{display:block;margin:8px 0}"
    "table.design{margin-bottom:12px}table.design th{font-weight:normal}";

std::string Cell(const std::string& s, bool text = false) {
  return std::string(text ? "<td class=\"text\">" : "<td>") + Html(s) + "</td>";
}

// The cells stand in the order of the twelve headings that WriteTo prints; a column added or moved
// here must change there too.
std::string TableRow(const SummaryRow& r, const std::string& name, bool compare) {
  return std::string(compare ? "<tr class=\"compare\">" : "<tr>") + Cell(r.run) + Cell(name, true) +
         Cell(r.method, true) + Cell(r.e) + Cell(r.b) + Cell(r.d) + Cell(r.points) + Cell(r.max_pct) +
         Cell(r.signed_pct) + Cell(r.under_pct) + Cell(r.rms) + Cell(r.notes, true) + "</tr>\n";
}

}  // namespace

std::string InlineSvg(const std::string& svg, const std::string& id) {
  std::string s = svg;
  // With no newline, find gives npos, which plus 1 wraps to 0, so nothing is erased.
  if (s.rfind("<?xml", 0) == 0) s.erase(0, s.find('\n') + 1);
  // The id and the references to it must change together. With `id` "area-3", url(#area) becomes
  // url(#area-3); left alike, the references of several charts in one page would meet duplicate
  // ids. The search resumes after the replacement, so new text is never scanned again.
  for (const std::string& from : {std::string("id=\"area\""), std::string("url(#area)")}) {
    const std::string to = from[0] == 'i' ? "id=\"" + id + "\"" : "url(#" + id + ")";
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
      s.replace(at, from.size(), to);
    }
  }
  return s;
}

Page::Page(sys::Env& env, std::string name) : env_(env), name_(std::move(name)) {
  sys::Opened rows = env_.OpenScratchFile();
  if (rows.fd < 0) throw OutputError(std::string("no room for the page: ") + std::strerror(rows.code));
  rows_ = rows.fd;
}

Page::~Page() { env_.CloseFile(rows_); }

void Page::AddRun(const Run& run, const Analysis& analysis, const RunSummary& summary, const std::string& run_name,
                  const std::string& csv_file) {
  std::string rows = TableRow(summary.line, run_name, false);
  if (summary.has_compare) rows += TableRow(summary.compare, "", true);
  // A short write may leave errno untouched; clearing it first keeps a stale error out of the
  // message, and EIO stands in when none is set.
  errno = 0;
  if (env_.Write(rows_, rows.data(), static_cast<long>(rows.size())) != static_cast<long>(rows.size())) {
    throw OutputError(std::string("no room for the page: ") + std::strerror(errno != 0 ? errno : EIO));
  }
  ++runs_;
  // The row is already written and the run counted, so a run past the limit still shows in the
  // summary and in WriteTo's line about runs not drawn.
  if (static_cast<int>(drawn_.size()) >= kPageMostRuns) return;
  drawn_.push_back(std::make_unique<Drawn>(Drawn{run, analysis, run_name, csv_file}));
}

void Page::DeckError(const std::string& text) { deck_error_ = text; }

void Page::WriteTo(Outputs& outputs, const std::string& path, const std::string& family,
                   const ChartOptions& options) {
  outputs.BeginExtra(path);
  outputs.AppendText("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>OSKA report " +
                     Html(name_) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>OSKA report " +
                     Html(name_) + "</h1>\n<h2>Summary</h2>\n<table>\n<thead><tr><th>run</th><th>name</th>"
                     "<th>method</th><th>e</th><th>b</th><th>d</th><th>points</th><th>max |diff| %</th>"
                     "<th>signed max %</th><th>worst under %</th><th>RMS in/hr</th><th>notes</th></tr></thead>\n"
                     "<tbody>\n");
  outputs.AppendFile(rows_);
  outputs.AppendText("</tbody>\n</table>\n");
  if (!deck_error_.empty()) outputs.AppendText("<p>The deck stops outside a run: " + Html(deck_error_) + "</p>\n");
  // With 23 runs added and 20 kept, this reads "Runs 21 to 23".
  if (runs_ > static_cast<int>(drawn_.size())) {
    outputs.AppendText("<p class=\"not-drawn\">Runs " + std::to_string(drawn_.size() + 1) + " to " +
                       std::to_string(runs_) + " are in the summary only: the page draws the first " +
                       std::to_string(kPageMostRuns) + " runs.</p>\n");
  }

  if (!family.empty()) outputs.AppendText("<h2 id=\"family\">Family</h2>\n" + InlineSvg(family, "area-family"));

  // The design table: the drawn runs' calculated intensities as their
  // reports print them, one row a minute.
  std::vector<const Drawn*> tables;
  for (const auto& d : drawn_) {
    // A refused run has no table of its own, so it gets no column.
    if (!d->run.refused) tables.push_back(d.get());
  }
  if (!tables.empty()) {
    std::string t = "<h2 id=\"design\">Design table</h2>\n<p>Calculated intensity I (inches per hour) as each "
                    "run's report prints it.</p>\n<table class=\"design\">\n<thead><tr><th>tc (minutes)</th>";
    for (const Drawn* d : tables) t += "<th>Run " + std::to_string(d->run.number) + "<br>" + Html(d->name) + "</th>";
    t += "</tr></thead>\n<tbody>\n";
    for (int r = 0; r < kRows; ++r) {
      // The first run's durations serve for all columns, since the reader accepts a table only
      // when row r prints duration r.
      t += "<tr><th>" + Html(tables[0]->run.rows[r].tc) + "</th>";
      for (const Drawn* d : tables) t += "<td>" + Html(d->run.rows[r].calc) + "</td>";
      t += "</tr>\n";
    }
    outputs.AppendText(t + "</tbody>\n</table>\n");
  }

  // Every drawn run's chart on one scale of intensity.
  ChartOptions shared = options;
  for (const auto& d : drawn_) {
    double lo, hi;
    // lo and hi are unset until ChartIntensities succeeds, so a run it turns down must be skipped
    // before they are read.
    if (d->run.refused || !ChartIntensities(d->run, d->analysis, options.log, lo, hi)) continue;
    // The first usable run seeds the span unless the options brought one; later runs only widen
    // it. Spans 0.5 to 6 and 0.2 to 4 give 0.2 to 6.
    if (!shared.span) {
      shared.span = true;
      shared.span_lo = lo, shared.span_hi = hi;
    }
    shared.span_lo = std::min(shared.span_lo, lo);
    shared.span_hi = std::max(shared.span_hi, hi);
  }
  // Drawing needs a second pass, because the shared span is final only after every kept run has
  // been measured.
  for (const auto& d : drawn_) {
    const Run& run = d->run;
    const std::string number = std::to_string(run.number);
    std::string s = "<h2 id=\"run-" + number + "\">Run " + number + ": " + Html(d->name) + "</h2>\n";
    if (run.refused) {
      s += "<p>Refused: " + Html(run.abort_text) + "</p>\n";
    } else {
      const std::vector<std::string> notes = RunNotes(run, d->analysis);
      if (!notes.empty()) {
        s += "<ul class=\"notes\">\n";
        for (const std::string& n : notes) s += "<li>" + Html(n) + "</li>\n";
        s += "</ul>\n";
      }
      s += InlineSvg(RunChart(run, d->analysis, shared), "area-" + number);
      if (!d->csv_file.empty()) {
        // The file name is encoded twice over, differently: percent-encoded for the link, escaped
        // for the visible text.
        s += "<p><a href=\"" + Href(d->csv_file) + "\">The table of run " + number + " as CSV (" +
             Html(d->csv_file) + ")</a></p>\n";
      }
    }
    outputs.AppendText(s);
  }
  outputs.AppendText("</body>\n</html>\n");
  // Ends the extra output begun above; the page takes its final name only when the caller commits
  // `outputs`.
  outputs.EndExtra();
}

}  // namespace plot
