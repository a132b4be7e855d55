// Pieces of the SVG pictures: numbers, escaped text, text elements and the
// boxes they take up, measured generously so that a box drawn from them is
// never smaller than the browser's.
#ifndef OSKA_PLOT_SVG_H_
#define OSKA_PLOT_SVG_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plot::svg {

// A number with two decimals, as every coordinate is written.
std::string Num(double v);
// `s` with &, <, > and " escaped for XML text and attributes.
std::string Escape(std::string_view s);
// `s` with every byte outside printable ASCII (a card's code page 437, a
// control character) shown as "?".
std::string Printable(std::string_view s);

// The width of `s` at font size `size`, at least what DejaVu Sans (the
// widest of the common sans-serif faces) gives it. Bytes of UTF-8 after the
// first of a character take no width of their own.
double TextWidth(std::string_view s, double size);
// A line of text takes this many times its font size from top to bottom;
// its baseline lies kAscent x size below the top.
inline constexpr double kLineHeight = 1.25;
inline constexpr double kAscent = 0.95;

struct Box {
  double left, top, right, bottom;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  bool Overlaps(const Box& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  bool Inside(const Box& o) const {
    return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom;
  }
  Box Grown(double by) const { return {left - by, top - by, right + by, bottom + by}; }
};

enum class Anchor { kStart, kMiddle, kEnd };

// The box of `s` drawn with its baseline at y and its anchor at x.
Box TextBox(double x, double y, double size, Anchor anchor, std::string_view s);
// A <text> element; `extra` holds further attributes, each with its
// leading blank.
std::string Text(double x, double y, double size, Anchor anchor, std::string_view s,
                 const std::string& extra = "");

// A polyline in pixels.
using Polyline = std::vector<std::pair<double, double>>;
// Whether a segment from a to b passes through the box (or touches it).
bool SegmentMeetsBox(std::pair<double, double> a, std::pair<double, double> b, const Box& box);
// The path data ("M x,y L x,y ...") of the pieces.
std::string PathData(const std::vector<Polyline>& pieces);

}  // namespace plot::svg

#endif  // OSKA_PLOT_SVG_H_
