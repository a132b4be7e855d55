#include "python/group_rows.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace oska::python {
namespace {

// Rows between two questions whether to go on: some milliseconds of
// look-ups in a table of a million labels (a question costs a
// microsecond), so that Ctrl-C stops the grouping well within a tenth of a
// second even where the table has long left the caches.
constexpr int64_t kAskEvery = 1 << 16;

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

template <int64_t kWidth>
uint64_t Hash(const uint8_t* key, int64_t width) {
  if constexpr (kWidth == 8) {
    uint64_t word;
    std::memcpy(&word, key, 8);
    return Mix(word);
  } else if constexpr (kWidth == 4) {
    uint32_t word;
    std::memcpy(&word, key, 4);
    return Mix(word);
  }
  uint64_t h = static_cast<uint64_t>(width);
  int64_t at = 0;
  for (; at + 8 <= width; at += 8) {
    uint64_t word;
    std::memcpy(&word, key + at, 8);
    h = Mix(h ^ word);
  }
  if (at < width) {
    uint64_t word = 0;
    std::memcpy(&word, key + at, static_cast<size_t>(width - at));
    h = Mix(h ^ word ^ 0x9e3779b97f4a7c15ULL);
  }
  return h;
}

// Whether the labels of two rows are one (kWidth: their width when known
// here, so that the comparison is a load; 0, any width).
template <int64_t kWidth>
bool Same(const uint8_t* a, const uint8_t* b, int64_t width) {
  if constexpr (kWidth > 0) {
    return std::memcmp(a, b, kWidth) == 0;
  } else {
    return std::memcmp(a, b, static_cast<size_t>(width)) == 0;
  }
}

// An open-addressing table of labels: each slot holds a label's code + 1
// (0: empty); the label's bytes are its first row's.
template <int64_t kWidth>
class Labels {
 public:
  Labels(const uint8_t* keys, int64_t width, const std::vector<int64_t>& first)
      : keys_(keys), width_(width), first_(first), slots_(1024, 0) {}

  // The code of the label at row j; kNew when it is not in the table yet
  // (then call Add with the code it gets).
  static constexpr int64_t kNew = -1;
  int64_t Find(int64_t j, uint64_t hash, size_t& slot) const {
    const uint8_t* key = keys_ + j * width_;
    const size_t mask = slots_.size() - 1;
    for (slot = hash & mask;; slot = (slot + 1) & mask) {
      const int64_t code = slots_[slot] - 1;
      if (code < 0) return kNew;
      if (Same<kWidth>(keys_ + first_[static_cast<size_t>(code)] * width_, key, width_)) return code;
    }
  }

  void Add(size_t slot, int64_t code) {
    slots_[slot] = code + 1;
    if (static_cast<size_t>(code + 1) * 2 > slots_.size()) Grow();
  }

 private:
  void Grow() {
    std::vector<int64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const int64_t entry : old) {
      if (entry == 0) continue;
      size_t slot = Hash<kWidth>(keys_ + first_[static_cast<size_t>(entry - 1)] * width_, width_) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = entry;
    }
  }

  const uint8_t* keys_;
  int64_t width_;
  const std::vector<int64_t>& first_;
  std::vector<int64_t> slots_;
};

template <int64_t kWidth>
bool GroupRowsOf(const uint8_t* keys, int64_t n, int64_t width, Grouping& out, const KeepGoing& keep_going) {
  out = Grouping{};
  std::vector<int64_t> code(static_cast<size_t>(n));
  Labels<kWidth> labels(keys, width, out.first);
  bool together = true;
  for (int64_t j = 0; j < n; ++j) {
    if ((j & (kAskEvery - 1)) == kAskEvery - 1 && !keep_going()) return false;
    // A row of the label before it, the usual table, needs no look-up.
    if (j > 0 && Same<kWidth>(keys + j * width, keys + (j - 1) * width, width)) {
      code[static_cast<size_t>(j)] = code[static_cast<size_t>(j - 1)];
      continue;
    }
    size_t slot;
    int64_t c = labels.Find(j, Hash<kWidth>(keys + j * width, width), slot);
    if (c == Labels<kWidth>::kNew) {
      c = static_cast<int64_t>(out.first.size());
      out.first.push_back(j);
      labels.Add(slot, c);
    } else {
      // A label met again after another's rows.
      together = false;
    }
    code[static_cast<size_t>(j)] = c;
  }
  const size_t count = out.first.size();
  out.offsets.assign(count + 1, 0);
  for (const int64_t c : code) ++out.offsets[static_cast<size_t>(c) + 1];
  for (size_t k = 0; k < count; ++k) out.offsets[k + 1] += out.offsets[k];
  if (!together) {
    std::vector<int64_t> next(out.offsets.begin(), out.offsets.end() - 1);
    out.rows.resize(static_cast<size_t>(n));
    for (int64_t j = 0; j < n; ++j) out.rows[static_cast<size_t>(next[static_cast<size_t>(code[static_cast<size_t>(j)])]++)] = j;
  }
  return true;
}

}  // namespace

bool GroupRows(const uint8_t* keys, int64_t n, int64_t width, Grouping& out, const KeepGoing& keep_going) {
  switch (width) {
    case 8: return GroupRowsOf<8>(keys, n, width, out, keep_going);
    case 4: return GroupRowsOf<4>(keys, n, width, out, keep_going);
    default: return GroupRowsOf<0>(keys, n, width, out, keep_going);
  }
}

}  // namespace oska::python
