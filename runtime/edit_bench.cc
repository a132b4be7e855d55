// Number editing of the report's table rows: real(10.0) for the duration,
// real(10.2) for the calculated and the given intensity, real(6.2) for the
// percentage difference. The values are those of a 60-row RAIN table, so
// that the digits (and the branches they take) vary from row to row.
#include <benchmark/benchmark.h>

#include <cmath>

#include "runtime/edit.h"

namespace oska {
namespace {

constexpr int kRows = 60;

struct Row {
  float tc, calc, given, pct;
};

// I = 21.4 / (tc + 3.8)**0.563, and a measured value a few per cent off.
struct Table {
  Row row[kRows];
  Table() {
    for (int k = 0; k < kRows; ++k) {
      float tc = static_cast<float>(k + 1);
      float calc = static_cast<float>(21.4L / std::pow(tc + 3.8L, 0.563L));
      float given = calc * (1.0f + 0.03f * static_cast<float>((k * 7) % 11 - 5) / 5.0f);
      float pct = std::fabs(calc - given) * 100.0f / given;
      row[k] = {tc, calc, given, pct};
    }
  }
};

const Table& Rows() {
  static const Table table;
  return table;
}

// The four fields of one matched row, as the report edits them.
void BM_EditMatchedRow(benchmark::State& state) {
  const Table& t = Rows();
  char out[36];
  int k = 0;
  for (auto _ : state) {
    const Row& r = t.row[k];
    EditReal(out, 10, 0, r.tc);
    EditReal(out + 10, 10, 2, r.calc);
    EditReal(out + 20, 10, 2, r.given);
    EditReal(out + 30, 6, 2, r.pct);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    if (++k == kRows) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("row");
}
BENCHMARK(BM_EditMatchedRow);

// One field of width w with d decimals, over the column of the table that
// the report edits with it.
void BM_EditField(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int d = static_cast<int>(state.range(1));
  const Table& t = Rows();
  char out[16];
  int k = 0;
  for (auto _ : state) {
    const Row& r = t.row[k];
    float v = d == 0 ? r.tc : w == 6 ? r.pct : r.calc;
    EditReal(out, w, d, v);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    if (++k == kRows) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EditField)->Args({10, 0})->Args({10, 2})->Args({6, 2});

}  // namespace
}  // namespace oska
