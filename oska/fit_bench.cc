// The fit of one run: 1000 trials over 5 and over 20 measured points. The
// logarithms ln(T(j) + DTRY) come from the fit's table, filled by the first
// call: the figures are those of every fit of a deck but its first, which
// fills the table for its durations and costs what a fit computing every
// X(j) in every trial costs.
#include <cmath>

#include <benchmark/benchmark.h>

#include "oska/deck.h"
#include "oska/fit.h"
#include "oska/fit_trials.h"

namespace oska {
namespace {

// Five standard durations with intensities as read from a gauge record.
PointSet Five() {
  PointSet p;
  const float t[] = {5, 10, 15, 30, 60};
  const float i[] = {6.0f, 5.0f, 4.3f, 3.0f, 2.0f};
  for (int j = 0; j < 5; ++j) p.Add(t[j], i[j]);
  return p;
}

// Twenty durations, the standard ones among them, with intensities near
// I = 30 / (tc + 8)**0.7 and a scatter of a few percent, to two decimals.
PointSet Twenty() {
  PointSet p;
  const float t[] = {2, 3, 4, 5, 6, 8, 10, 12, 15, 18, 20, 25, 30, 35, 40, 45, 50, 55, 58, 60};
  for (int j = 0; j < kMaxPoints; ++j) {
    double scatter = 1.0 + 0.03 * ((j * 7) % 5 - 2) / 2.0;
    double v = 30.0 / std::pow(t[j] + 8.0, 0.7) * scatter;
    p.Add(t[j], static_cast<float>(std::round(v * 100.0) / 100.0));
  }
  return p;
}

void Fit(benchmark::State& state, const PointSet& p) {
  if (!FitPoints(p.n, p.t, p.i).found) {
    state.SkipWithError("the points give no fit");
    return;
  }
  for (auto _ : state) {
    FitResult r = FitPoints(p.n, p.t, p.i);
    benchmark::DoNotOptimize(r);
  }
  state.counters["trials/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kTrials,
                         benchmark::Counter::kIsRate);
}

void BM_Fit5(benchmark::State& state) { Fit(state, Five()); }
void BM_Fit20(benchmark::State& state) { Fit(state, Twenty()); }

BENCHMARK(BM_Fit5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fit20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace oska
