// Building records from layouts and values, and handing them to the units.
#include "runtime/record.h"

#include <cstring>

#include "runtime/edit.h"
#include "runtime/errors.h"
#include "runtime/record_length.h"
#include "runtime/runtime.h"
#include "runtime/state.h"
#include "runtime/units.h"

namespace oska {
namespace {

bool IsValueItem(Item::Kind kind) {
  return kind == Item::kReal || kind == Item::kInt || kind == Item::kText || kind == Item::kTextAll;
}

// Index of the End that closes the group opened at `open` (the layout's
// size when it is never closed).
size_t CloseOf(Layout layout, size_t open) {
  int depth = 0;
  for (size_t k = open + 1; k < layout.size(); ++k) {
    if (layout[k].kind == Item::kGroup) {
      ++depth;
    } else if (layout[k].kind == Item::kEnd) {
      if (depth == 0) return k;
      --depth;
    }
  }
  return layout.size();
}

bool HoldsValueItem(Layout layout, size_t begin, size_t end) {
  for (size_t k = begin; k < end; ++k) {
    if (IsValueItem(layout[k].kind)) return true;
  }
  return false;
}

// One statement: the walk of a layout over the values, records written to
// `unit`, or to a text variable when `unit` is kTextVariable.
class Walk {
 public:
  static constexpr int kTextVariable = -1;

  Walk(Layout layout, Values values, int stmt, int unit, char* cols, int limit)
      : layout_(layout), values_(values), stmt_(stmt), unit_(unit), cols_(cols), limit_(limit) {}

  void Run() {
    const size_t n = layout_.size();
    // The walk starts again at the last outermost group when it holds a
    // value item, else at the beginning.
    size_t restart = 0;
    for (size_t k = 0; k < n; ++k) {
      if (layout_[k].kind != Item::kGroup) continue;
      size_t close = CloseOf(layout_, k);
      restart = HoldsValueItem(layout_, k + 1, close) ? k : 0;
      k = close;
    }
    const bool any_value = HoldsValueItem(layout_, 0, n);

    size_t start = 0;
    for (;;) {
      size_t before = next_;
      if (!Range(start, n) || next_ == values_.size()) {
        Finish();
        return;
      }
      // Values remain; a pass that takes none would never end.
      if (!any_value || next_ == before) IoError(stmt_, errors::kNoValueItem);
      Finish();
      Begin();
      start = restart;
    }
  }

 private:
  // Walks items [begin, end) once; false when the values ran out.
  bool Range(size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      const Item& item = layout_[k];
      if (item.kind == Item::kGroup) {
        size_t close = CloseOf(layout_, k);
        if (close > end) close = end;
        for (int r = 0; r < item.w; ++r) {
          if (!Range(k + 1, close)) return false;
        }
        k = close;
      } else if (!Step(item)) {
        return false;
      }
    }
    return true;
  }

  bool Step(const Item& item) {
    switch (item.kind) {
      case Item::kBlank:
        Blank(item.w);
        return true;
      case Item::kLiteral:
        Place(item.literal.data(),
              Span(static_cast<long long>(item.literal.size()), errors::kLiteralBeyond));
        return true;
      case Item::kSlash:
        Finish();
        Begin();
        return true;
      case Item::kGroup:
      case Item::kEnd:
        return true;
      default:
        break;
    }
    if (next_ == values_.size()) return false;
    const Value& v = values_[next_++];
    const int w = item.w > 0 ? item.w : 0;
    switch (item.kind) {
      case Item::kReal:
        if (v.kind != Value::kFloat && v.kind != Value::kExtended) IoError(stmt_, errors::kWrongKind);
        Span(w, errors::kFieldBeyond);
        if (w > 0) {
          if (v.kind == Value::kFloat) {
            EditReal(cols_ + pos_ - 1, w, item.d, v.f);
          } else {
            EditReal(cols_ + pos_ - 1, w, item.d, v.x);
          }
        }
        Advance(w);
        break;
      case Item::kInt:
        if (v.kind != Value::kInt) IoError(stmt_, errors::kWrongKind);
        Span(w, errors::kFieldBeyond);
        if (w > 0) EditInt(cols_ + pos_ - 1, w, item.d, v.i);
        Advance(w);
        break;
      case Item::kText: {
        if (v.kind != Value::kText) IoError(stmt_, errors::kWrongKind);
        Span(w, errors::kFieldBeyond);
        // Right-aligned in a wider field, else its first w characters.
        size_t len = v.t.size();
        if (static_cast<size_t>(w) > len) {
          size_t lead = static_cast<size_t>(w) - len;
          std::memset(cols_ + pos_ - 1, ' ', lead);
          std::memcpy(cols_ + pos_ - 1 + lead, v.t.data(), len);
        } else if (w > 0) {
          std::memcpy(cols_ + pos_ - 1, v.t.data(), static_cast<size_t>(w));
        }
        Advance(w);
        break;
      }
      default:  // Item::kTextAll
        if (v.kind != Value::kText) IoError(stmt_, errors::kWrongKind);
        Place(v.t.data(), Span(static_cast<long long>(v.t.size()), errors::kFieldBeyond));
        break;
    }
    return true;
  }

  // Checks that k columns from the position fit the record; returns k.
  int Span(long long k, int beyond) {
    if (pos_ > limit_) IoError(stmt_, errors::kBeginsBeyond);
    if (pos_ + k - 1 > limit_) IoError(stmt_, beyond);
    return static_cast<int>(k);
  }

  void Place(const char* text, int k) {
    if (k > 0) std::memcpy(cols_ + pos_ - 1, text, static_cast<size_t>(k));
    Advance(k);
  }

  void Advance(int k) {
    pos_ += k;
    if (pos_ - 1 > extent_) extent_ = pos_ - 1;
  }

  // Blanks past the end of the record are dropped; the position stays just
  // beyond it, where every later item is refused alike.
  void Blank(int n) {
    if (n <= 0) return;
    long long end = pos_ + static_cast<long long>(n) - 1;
    if (end > limit_) end = limit_;
    if (end >= pos_) std::memset(cols_ + pos_ - 1, ' ', static_cast<size_t>(end - pos_ + 1));
    long long next = pos_ + static_cast<long long>(n);
    pos_ = next > limit_ + 1LL ? limit_ + 1 : static_cast<int>(next);
    if (end > extent_) extent_ = static_cast<int>(end);
  }

  void Finish() {
    if (unit_ != kTextVariable) EmitRecord(unit_, stmt_, cols_, extent_);
  }

  // A text variable holds one record only.
  void Begin() {
    if (unit_ == kTextVariable) IoError(stmt_, errors::kBeginsBeyond);
    pos_ = 1;
    extent_ = 0;
  }

  Layout layout_;
  Values values_;
  int stmt_;
  int unit_;
  char* cols_;
  int limit_;
  size_t next_ = 0;
  int pos_ = 1;     // where the next item begins, at most limit_ + 1
  int extent_ = 0;  // the columns covered so far, at most limit_
};

}  // namespace

void Write(int unit, int stmt, Layout layout, Values values) {
  Walk(layout, values, stmt, unit, State().record, MaxRecord()).Run();
}

void WriteText(std::span<char> var, int stmt, Layout layout, Values values) {
  if (!var.empty()) std::memset(var.data(), ' ', var.size());
  int limit = var.size() < static_cast<size_t>(kMaxRecordLimit) ? static_cast<int>(var.size())
                                                                : kMaxRecordLimit;
  Walk(layout, values, stmt, Walk::kTextVariable, var.data(), limit).Run();
}

void WriteFree(int unit, int stmt, std::span<const std::string_view> texts) {
  const int limit = MaxRecord();
  char* record = State().record;
  record[0] = ' ';
  int len = 1;
  for (std::string_view text : texts) {
    size_t at = 0;
    size_t left = text.size();
    if (left > 0 && limit < 2) IoError(stmt, errors::kBeginsBeyond);  // no column 2
    // A text that does not fit the rest of the record begins a new one; one
    // longer than a whole record fills records of the maximum length.
    if (left > static_cast<size_t>(limit - len) && len > 1) {
      EmitRecord(unit, stmt, record, len);
      len = 1;
    }
    while (left > static_cast<size_t>(limit - len)) {
      size_t part = static_cast<size_t>(limit - len);
      std::memcpy(record + len, text.data() + at, part);
      EmitRecord(unit, stmt, record, limit);
      at += part;
      left -= part;
      len = 1;
    }
    std::memcpy(record + len, text.data() + at, left);
    len += static_cast<int>(left);
  }
  EmitRecord(unit, stmt, record, len);
}

}  // namespace oska
