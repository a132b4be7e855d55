/*
 * Builds SVG fragments as strings and does the geometry needed to place them. Text is measured
 * from a table of character widths, the width and anchor give a box, and that box can be tested
 * against the segments of a curve. Coordinates pass through one number format, and text content is
 * escaped only when its element is written, so callers hand over raw text.
 */
#include "plot/svg.h"

#include <algorithm>
#include <cstdio>

namespace plot::svg {

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// One pass over the input, so the ampersand of an inserted entity is not escaped again.
// Apostrophes stay as they are, which suits attributes in double quotes.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Printable(std::string_view s) {
  std::string out;
  // The unsigned type keeps bytes from 0x80 up above 0x7f in the comparison. Replacement is per
  // byte, so a two-byte UTF-8 character becomes two question marks.
  for (unsigned char c : s) out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  return out;
}

namespace {

// Advance widths in ems, rounded up from DejaVu Sans.
double Advance(unsigned char c) {
  if (c >= '0' && c <= '9') return 0.64;
  // The wide and narrow letters must be tested before the general letter ranges below, which would
  // otherwise claim them.
  if (c == 'm' || c == 'w' || c == 'M' || c == 'W') return 1.0;
  if (c == 'i' || c == 'j' || c == 'l' || c == 'I' || c == '|' || c == '!') return 0.32;
  if (c == 'f' || c == 't' || c == 'r') return 0.45;
  if (c >= 'a' && c <= 'z') return 0.64;
  if (c >= 'A' && c <= 'Z') return 0.78;
  switch (c) {
    case ' ': case '.': case ',': case ':': case ';': case '\'': return 0.34;
    case '(': case ')': case '[': case ']': case '/': case '-': return 0.42;
    case '%': return 0.96;
    case '+': case '=': case '^': case '<': case '>': case '~': return 0.85;
    default: return 0.85;  // the first byte of anything wider (UTF-8 too)
  }
}

}  // namespace

double TextWidth(std::string_view s, double size) {
  double w = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte of UTF-8
    w += Advance(c);
  }
  return w * size;
}

// At size 20 with the baseline at y = 100, the top is 100 - 19 = 81 and the bottom 81 + 25 = 106,
// leaving 6 below the baseline for descenders.
Box TextBox(double x, double y, double size, Anchor anchor, std::string_view s) {
  const double w = TextWidth(s, size);
  const double left = anchor == Anchor::kStart ? x : anchor == Anchor::kMiddle ? x - w / 2 : x - w;
  const double top = y - kAscent * size;
  return {left, top, left + w, top + kLineHeight * size};
}

// The text is escaped here, but extra goes into the tag unchanged, so its values must already be
// escaped.
std::string Text(double x, double y, double size, Anchor anchor, std::string_view s, const std::string& extra) {
  const char* a = anchor == Anchor::kStart ? "start" : anchor == Anchor::kMiddle ? "middle" : "end";
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" font-size=\"" + Num(size) + "\" text-anchor=\"" + a +
         "\"" + extra + ">" + Escape(s) + "</text>\n";
}

bool SegmentMeetsBox(std::pair<double, double> a, std::pair<double, double> b, const Box& box) {
  // Liang-Barsky: clip the segment to the box; it meets the box when some
  // part is left.
  double t0 = 0, t1 = 1;
  const double dx = b.first - a.first, dy = b.second - a.second;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.first - box.left, box.right - a.first, a.second - box.top, box.bottom - a.second};
  for (int k = 0; k < 4; ++k) {
    // The segment runs parallel to this edge: it is either wholly outside it or not limited by it.
    // A segment of zero length takes this branch for all four edges and so becomes a point-in-box
    // test.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    // A negative p means the segment enters across this edge, a positive one that it leaves. For a
    // box from 0 to 10 and a segment from (-5, 5) to (15, 5), entry is at 5/20 = 0.25 and exit at
    // 15/20 = 0.75.
    if (p[k] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    // Strictly greater, so a segment that only touches a corner still counts.
    if (t0 > t1) return false;
  }
  return true;
}

std::string PathData(const std::vector<Polyline>& pieces) {
  std::string d;
  for (const Polyline& piece : pieces) {
    for (size_t k = 0; k < piece.size(); ++k) {
      if (!d.empty()) d += ' ';
      // Each piece starts with its own M, which leaves a gap between pieces instead of a joining
      // line.
      d += (k == 0 ? "M" : "L") + Num(piece[k].first) + "," + Num(piece[k].second);
    }
  }
  return d;
}

}  // namespace plot::svg
