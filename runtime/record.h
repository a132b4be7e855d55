// Printed records. A layout is a constant array of items walked left to
// right; value items take the caller's values in order:
//
//   constexpr Item kEcho[] = {Blank(1), Text(80)};
//   Write(kUnitOut, 49, kEcho, {Value(CARD)});
//
// Groups are Group(n) ... End(). When values run out at a value item the
// record so far is written and the statement ends; when the layout ends
// with values left, the walk starts again at the last outermost group when
// that group holds a value item (else at the start; 2548 when the layout
// has no value item).
#ifndef OSKA_RUNTIME_RECORD_H_
#define OSKA_RUNTIME_RECORD_H_

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace oska {

struct Item {
  enum Kind : uint8_t { kBlank, kReal, kInt, kText, kTextAll, kLiteral, kSlash, kGroup, kEnd };
  Kind kind;
  int w = 0;  // blank(n): n; real, int, text: the width; group: the count
  int d = 0;  // real: digits after the point; int: least digits
  std::string_view literal = {};
};

constexpr Item Blank(int n) { return {Item::kBlank, n}; }
constexpr Item Real(int w, int d) { return {Item::kReal, w, d}; }
constexpr Item Int(int w, int m = 1) { return {Item::kInt, w, m}; }
constexpr Item Text(int w) { return {Item::kText, w}; }
constexpr Item Text() { return {Item::kTextAll}; }
constexpr Item Lit(std::string_view s) { return {Item::kLiteral, 0, 0, s}; }
constexpr Item Slash() { return {Item::kSlash}; }
constexpr Item Group(int n) { return {Item::kGroup, n}; }
constexpr Item End() { return {Item::kEnd}; }

using Layout = std::span<const Item>;

// The columns item `item` fills: blank(n) n, a value field its width, a
// literal its length; 0 for slashes, groups and text without a width.
constexpr int ItemWidth(const Item& item) {
  switch (item.kind) {
    case Item::kBlank:
    case Item::kReal:
    case Item::kInt:
    case Item::kText:
      return item.w;
    case Item::kLiteral:
      return static_cast<int>(item.literal.size());
    default:
      return 0;
  }
}

// The column (from 1) where item `k` of a layout without groups begins,
// counted from the start of its record (the slash before it, if any); with
// k = layout.size(), the column after the last record's last item. On unit 6
// column 1 holds the line control, so the printed text of a record begins
// at column 2.
constexpr int ItemColumn(Layout layout, size_t k) {
  int column = 1;
  for (size_t j = 0; j < k; ++j) {
    if (layout[j].kind == Item::kGroup || layout[j].kind == Item::kEnd) throw "a group";
    column = layout[j].kind == Item::kSlash ? 1 : column + ItemWidth(layout[j]);
  }
  return column;
}

// One value of a write: a single-precision real, an extended-precision
// real, an integer or a text.
struct Value {
  enum Kind : uint8_t { kFloat, kExtended, kInt, kText };
  Kind kind;
  float f = 0;
  long double x = 0;
  int32_t i = 0;
  std::string_view t = {};

  Value(float v) : kind(kFloat), f(v) {}
  Value(long double v) : kind(kExtended), x(v) {}
  Value(int32_t v) : kind(kInt), i(v) {}
  Value(std::string_view v) : kind(kText), t(v) {}
};

using Values = std::span<const Value>;

// Formatted write to `unit`; `stmt` is the statement number a failure names.
// Records beyond the maximum record length: an item beginning beyond it is
// 2532, a value field ending beyond it 2504, a literal running beyond it
// 2501; blanks beyond it are dropped.
void Write(int unit, int stmt, Layout layout, Values values);
inline void Write(int unit, int stmt, Layout layout, std::initializer_list<Value> values) {
  Write(unit, stmt, layout, Values(values.begin(), values.size()));
}

// Write to a text variable: `var` is filled with blanks, then receives one
// record; no line end. A second record or a column beyond var.size() is a
// run-time error of statement `stmt`.
void WriteText(std::span<char> var, int stmt, Layout layout, Values values);
inline void WriteText(std::span<char> var, int stmt, Layout layout,
                      std::initializer_list<Value> values) {
  WriteText(var, stmt, layout, Values(values.begin(), values.size()));
}

// Free-form write of texts: one record, a blank in column 1 and the texts
// one after another; a text that does not fit the rest of the record begins
// a new one.
void WriteFree(int unit, int stmt, std::span<const std::string_view> texts);
inline void WriteFree(int unit, int stmt, std::initializer_list<std::string_view> texts) {
  WriteFree(unit, stmt, std::span<const std::string_view>(texts.begin(), texts.size()));
}

}  // namespace oska

#endif  // OSKA_RUNTIME_RECORD_H_
