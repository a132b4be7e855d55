/*
 * Sets out and writes the parts of an SVG chart around its data: title, notes, legend, grid, ticks
 * and axis titles. LayOut measures the header and puts the plot area below it, MakeAxes fits
 * scales and ticks to that area, and BeginChart writes the picture up to where the caller adds its
 * curves and markers; EndChart closes it. Nothing is kept between calls: LayOut and BeginChart
 * both work out the note lines and legend rows anew, so they must get the same header, or the
 * boxes will not fit the texts.
 */
#include "plot/chart_frame.h"

#include <algorithm>
#include <cmath>

#include "format/report_format.h"

namespace plot {
namespace {

using svg::Anchor;
using svg::Num;
using svg::Text;

constexpr const char* kGrid = "#dddddd";
constexpr const char* kInk = "#222222";
constexpr const char* kNoteInk = "#7a3b00";
constexpr double kMargin = 16;         // left and right of the header's texts
constexpr double kTitleBaseline = 26, kSubtitleBaseline = 48;
constexpr double kTitleSize = 17, kSubtitleSize = 13, kNoteSize = 12, kLegendSize = 12, kTickSize = 12;
constexpr double kNoteStep = 17;       // from one note's baseline to the next
constexpr double kLegendRow = 20;      // the height of a row of legend entries
constexpr double kLegendPad = 6;       // inside the legend's box
constexpr double kSwatch = 34;         // a swatch and the room after it
constexpr double kEntryGap = 22;       // between two entries of a row

// LegendRows, LayOut and BeginChart all measure entries with this, so row breaks, box width and
// drawn positions agree.
double EntryWidth(const LegendEntry& e) {
  return (e.swatch == LegendEntry::Swatch::kNone ? 0 : kSwatch) + svg::TextWidth(e.text, kLegendSize);
}

// The notes broken into lines that fit the picture, at word boundaries.
std::vector<std::string> NoteLines(const std::vector<std::string>& notes) {
  const double room = kChartWidth - 2 * kMargin;
  std::vector<std::string> lines;
  for (const std::string& note : notes) {
    std::string line;
    size_t at = 0;
    while (at < note.size()) {
      size_t end = note.find(' ', at);
      if (end == std::string::npos) end = note.size();
      std::string word = note.substr(at, end - at);
      std::string longer = line.empty() ? word : line + " " + word;
      // The test on an empty line lets a word wider than the room stand alone on its line, since
      // words are never split.
      if (!line.empty() && svg::TextWidth(longer, kNoteSize) > room) {
        lines.push_back(line);
        line = "  " + word;  // a continued note is indented
      } else {
        line = longer;
      }
      // Steps over the space; after the last word this passes the note's size and ends the loop.
      at = end + 1;
    }
    // An empty note gives no line and so takes up no height.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The legend's entries in rows that fit the picture: the index of each
// row's first entry.
std::vector<size_t> LegendRows(const std::vector<LegendEntry>& legend) {
  const double room = kChartWidth - 2 * kMargin - 2 * kLegendPad;
  std::vector<size_t> starts;
  double used = 0;
  for (size_t k = 0; k < legend.size(); ++k) {
    double w = EntryWidth(legend[k]);
    // The first entry always opens a row, even when it is wider than the room. After that the gap
    // counts too: entries of 100 and 80 use 100 + 22 + 80 = 202.
    if (starts.empty() || used + kEntryGap + w > room) {
      starts.push_back(k);
      used = w;
    } else {
      used += kEntryGap + w;
    }
  }
  return starts;
}

// The baseline of the last note line, or of the subtitle when there are no notes.
double NotesBottom(const Header& header) {
  return kSubtitleBaseline + kNoteStep * static_cast<double>(NoteLines(header.notes).size());
}

}  // namespace

// Stacks downwards from the notes, so a longer header moves the plot area down and makes the
// picture taller, while the plot keeps its size. With two note lines and two legend rows: 48 + 34
// + 10 = 92 for the legend's top, 92 + 40 + 6 = 138 for its bottom, 152 for the plot's top.
Frame LayOut(const Header& header) {
  Frame f;
  double y = NotesBottom(header) + 10;
  // Without entries the box stays empty, and BeginChart draws none.
  f.legend = {kMargin, y, kMargin, y};
  if (!header.legend.empty()) {
    std::vector<size_t> rows = LegendRows(header.legend);
    double widest = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      size_t end = r + 1 < rows.size() ? rows[r + 1] : header.legend.size();
      double w = 0;
      // The same sum LegendRows makes, with a gap before all but a row's first entry.
      for (size_t k = rows[r]; k < end; ++k) w += (k == rows[r] ? 0 : kEntryGap) + EntryWidth(header.legend[k]);
      widest = std::max(widest, w);
    }
    f.legend.right = kMargin + widest + 2 * kLegendPad;
    f.legend.bottom = y + kLegendRow * static_cast<double>(rows.size()) + kLegendPad;
    y = f.legend.bottom;
  }
  const double top = std::ceil(y + 14);
  f.plot = {kPlotLeft, top, kPlotRight, top + kPlotHeight};
  f.height = f.plot.bottom + kBelowPlot;
  return f;
}

// The vertical range comes from the intensities, the horizontal one is fixed by the table's
// minutes; a linear duration axis starts at 0, a logarithmic one at 1, as 0 has no logarithm.
Axes MakeAxes(const Frame& frame, bool log, const std::vector<double>& intensities) {
  Axes a;
  a.log = log;
  // Durations across the report's table: 1 to kRows minutes.
  constexpr double kLast = oska::kRows;
  if (log) {
    a.xt = {1, kLast, {1, 2, 5, 10, 15, 30, kLast}};
    a.x = Scale::Log(1, kLast, frame.plot.left, frame.plot.right);
  } else {
    a.xt = LinearTicks(0, kLast, 6);
    a.x = Scale::Linear(0, kLast, frame.plot.left, frame.plot.right);
  }
  double lo = INFINITY, hi = -INFINITY;
  for (double v : intensities) {
    // One infinite or NaN value would spoil the range, and values not above 0 have no place on a
    // logarithmic axis.
    if (!std::isfinite(v) || (log && !(v > 0))) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // With no usable value lo is still above hi, so a stand-by range of 0 to 1, or 1 to 10 on a
  // logarithmic axis, is used.
  if (!(lo <= hi)) lo = log ? 1 : 0, hi = log ? 10 : 1;
  if (log) {
    a.yt = LogTicks(lo, hi);
    // The scale spans the ticks' own limits, not the raw lo and hi. The bottom goes first because
    // y grows downwards in SVG, so larger intensities land higher.
    a.y = Scale::Log(a.yt.lo, a.yt.hi, frame.plot.bottom, frame.plot.top);
  } else {
    // Keeps 0 on a linear axis; a negative intensity extends it further down.
    a.yt = LinearTicks(std::min(lo, 0.0), hi, 8);
    a.y = Scale::Linear(a.yt.lo, a.yt.hi, frame.plot.bottom, frame.plot.top);
  }
  return a;
}

// `extra` is pasted in after the paint attributes, so it must start with a space. It must not set
// a stroke when `outline` is true, as an XML element may not repeat an attribute.
std::string Marker(Shape shape, double x, double y, const std::string& colour, bool outline, const std::string& extra) {
  const std::string paint =
      "fill=\"" + colour + "\"" + (outline ? " stroke=\"#ffffff\" stroke-width=\"1\"" : "") + extra;
  const double r = kMarkerRadius;
  auto polygon = [&](std::initializer_list<std::pair<double, double>> at) {
    std::string s = "<polygon points=\"";
    bool first = true;
    for (auto [px, py] : at) {
      s += (first ? "" : " ") + Num(x + px) + "," + Num(y + py);
      first = false;
    }
    return s + "\" " + paint + "/>\n";
  };
  switch (shape) {
    case Shape::kCircle:
      return "<circle cx=\"" + Num(x) + "\" cy=\"" + Num(y) + "\" r=\"" + Num(r) + "\" " + paint + "/>\n";
    case Shape::kSquare: {
      const double s = r * 0.9;
      return "<rect x=\"" + Num(x - s) + "\" y=\"" + Num(y - s) + "\" width=\"" + Num(2 * s) + "\" height=\"" +
             Num(2 * s) + "\" " + paint + "/>\n";
    }
    // Offsets from the centre, with negative y upwards: this apex is at the top, the next shape's
    // at the bottom.
    case Shape::kTriangle: return polygon({{0, -r}, {r, r * 0.8}, {-r, r * 0.8}});
    case Shape::kTriangleDown: return polygon({{0, r}, {r, -r * 0.8}, {-r, -r * 0.8}});
    case Shape::kDiamond: return polygon({{0, -r}, {r, 0}, {0, r}, {-r, 0}});
    case Shape::kPentagon:
      return polygon({{0, -r}, {r * 0.95, -r * 0.31}, {r * 0.59, r * 0.81}, {-r * 0.59, r * 0.81}, {-r * 0.95, -r * 0.31}});
  }
  return "";
}

std::string BeginChart(const Frame& frame, const Header& header, const Axes& a, const std::string& tooltip) {
  const std::string w = std::to_string(kChartWidth), h = Num(frame.height);
  const svg::Box& p = frame.plot;
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " +
       h + "\" font-family=\"sans-serif\" fill=\"" + kInk + "\">\n";
  s += "<title>" + svg::Escape(tooltip) + "</title>\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  // The caller's paths refer to this clip area by its id to stay inside the plot.
  s += "<defs><clipPath id=\"area\"><rect x=\"" + Num(p.left) + "\" y=\"" + Num(p.top) + "\" width=\"" +
       Num(p.Width()) + "\" height=\"" + Num(p.Height()) + "\"/></clipPath></defs>\n";
  s += Text(kChartWidth / 2.0, kTitleBaseline, kTitleSize, Anchor::kMiddle, header.title, " font-weight=\"bold\"");
  s += Text(kChartWidth / 2.0, kSubtitleBaseline, kSubtitleSize, Anchor::kMiddle, header.subtitle);
  double y = kSubtitleBaseline;
  for (const std::string& line : NoteLines(header.notes)) {
    y += kNoteStep;
    s += Text(kMargin, y, kNoteSize, Anchor::kStart, line, std::string(" fill=\"") + kNoteInk + "\" class=\"note\"");
  }

  // The legend.
  if (!header.legend.empty()) {
    const svg::Box& b = frame.legend;
    s += "<rect x=\"" + Num(b.left) + "\" y=\"" + Num(b.top) + "\" width=\"" + Num(b.Width()) + "\" height=\"" +
         Num(b.Height()) + "\" fill=\"#ffffff\" stroke=\"#999999\" class=\"legend\"/>\n";
    std::vector<size_t> rows = LegendRows(header.legend);
    for (size_t r = 0; r < rows.size(); ++r) {
      size_t end = r + 1 < rows.size() ? rows[r + 1] : header.legend.size();
      double x = b.left + kLegendPad;
      // The baseline of row r: 18 below the box's top for the first row, 20 more for the next.
      const double base = b.top + kLegendPad + kLegendRow * static_cast<double>(r) + 12;
      for (size_t k = rows[r]; k < end; ++k) {
        const LegendEntry& e = header.legend[k];
        using Sw = LegendEntry::Swatch;
        if (e.swatch == Sw::kBand) {
          // From 10 above the baseline to 2 below it, so the band is centred on base - 4, where
          // line and marker swatches sit.
          s += "<rect x=\"" + Num(x) + "\" y=\"" + Num(base - 10) + "\" width=\"28\" height=\"12\" fill=\"" + e.colour +
               "\" fill-opacity=\"" + Num(kBandOpacity) + "\"/>\n";
        }
        if (e.swatch == Sw::kLine || e.swatch == Sw::kLineAndMarker) {
          // The wider casing goes first, so the line painted over it leaves a rim of 1 on both
          // sides.
          if (!e.casing.empty()) {
            s += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(base - 4) + "\" x2=\"" + Num(x + 28) + "\" y2=\"" +
                 Num(base - 4) + "\" stroke=\"" + e.casing + "\" stroke-width=\"4.5\"/>\n";
          }
          s += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(base - 4) + "\" x2=\"" + Num(x + 28) + "\" y2=\"" +
               Num(base - 4) + "\" stroke=\"" + e.colour + "\" stroke-width=\"2.5\"" +
               (e.dash.empty() ? "" : " stroke-dasharray=\"" + e.dash + "\"") + "/>\n";
        }
        if (e.swatch == Sw::kMarker || e.swatch == Sw::kLineAndMarker) {
          // No white outline here, because the casing brings its own stroke.
          s += Marker(e.shape, x + 14, base - 4, e.colour, false,
                      e.casing.empty() ? "" : " stroke=\"" + e.casing + "\" stroke-width=\"1.5\"");
        }
        const double tx = x + (e.swatch == Sw::kNone ? 0 : kSwatch);
        s += Text(tx, base, kLegendSize, Anchor::kStart, e.text);
        // Must advance just as LegendRows counted, or a row would run past its box.
        x += EntryWidth(e) + kEntryGap;
      }
    }
  }

  // Grid, frame, ticks and their labels, the axes' titles.
  s += "<g stroke=\"" + std::string(kGrid) + "\" stroke-width=\"1\">\n";
  for (double v : a.xt.at) {
    s += "<line x1=\"" + Num(a.x(v)) + "\" y1=\"" + Num(p.top) + "\" x2=\"" + Num(a.x(v)) + "\" y2=\"" + Num(p.bottom) + "\"/>\n";
  }
  for (double v : a.yt.at) {
    s += "<line x1=\"" + Num(p.left) + "\" y1=\"" + Num(a.y(v)) + "\" x2=\"" + Num(p.right) + "\" y2=\"" + Num(a.y(v)) + "\"/>\n";
  }
  s += "</g>\n";
  s += "<rect x=\"" + Num(p.left) + "\" y=\"" + Num(p.top) + "\" width=\"" + Num(p.Width()) + "\" height=\"" +
       Num(p.Height()) + "\" fill=\"none\" stroke=\"" + kInk + "\" class=\"plot-area\"/>\n";
  // Linear ticks are taken as evenly spaced, so the first two give the step for the labels; with
  // fewer than two it is 1. Logarithmic ticks have no common step, so there each value serves as
  // its own.
  const double ystep = a.yt.at.size() > 1 ? a.yt.at[1] - a.yt.at[0] : 1;
  for (double v : a.xt.at) s += Text(a.x(v), p.bottom + 18, kTickSize, Anchor::kMiddle, TickLabel(v, 1));
  for (double v : a.yt.at) s += Text(p.left - 7, a.y(v) + 4, kTickSize, Anchor::kEnd, TickLabel(v, a.log ? v : ystep));
  s += Text((p.left + p.right) / 2, frame.height - 14, 13, Anchor::kMiddle,
            !a.x_title.empty() ? a.x_title : a.log ? "Duration tc (minutes, logarithmic)" : "Duration tc (minutes)");
  // Written at the origin and then moved, so that the text turns about its own middle and reads
  // upwards along the axis.
  s += Text(0, 0, 13, Anchor::kMiddle,
            !a.y_title.empty() ? a.y_title
            : a.log            ? "Intensity I (inches per hour, logarithmic)"
                               : "Intensity I (inches per hour)",
            " transform=\"translate(20 " + Num((p.top + p.bottom) / 2) + ") rotate(-90)\"");
  return s;
}

std::string EndChart() { return "</svg>\n"; }

}  // namespace plot
