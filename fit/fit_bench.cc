// The fit of one run: 1000 trials over 5 and over 20 measured points.
// BM_Fit5 and BM_Fit20 are the fit as the program calls it (the widest path
// the processor has); BM_FitPath the same on each path; BM_FitExtended
// every trial in extended precision with the table (what the paths fall
// back to); BM_FitReference the reference fit, every X(j) by logl in every
// trial. The logarithms come from the fit's table, filled by the first
// call: the figures are those of every fit of a deck but its first. Each
// fits one set again and again, so the sums of X that its durations alone
// decide come from the fit before; BM_Fit20NewDurations changes the
// durations every fit.
// Counters: per fit, the trials that the extended evaluation settled.
#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include "fit/fit.h"
#include "fit/fit_fast.h"
#include "fit/fit_reference.h"
#include "fit/fit_recorded.h"
#include "format/deck_format.h"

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

// Trials settled in extended precision per fit, on `path`, over the
// iterations since `before`.
void CountExact(benchmark::State& state, fastfit::Path path, const fastfit::Counters& before) {
  const fastfit::Counters after = fastfit::CountersOf(path);
  const double fits = static_cast<double>(after.fits - before.fits);
  if (fits > 0) {
    state.counters["exact/fit"] = static_cast<double>(after.exact_trials - before.exact_trials) / fits;
  }
}

void Fit(benchmark::State& state, const PointSet& p) {
  if (!FitPoints(p.n, p.t, p.i).found) {
    state.SkipWithError("the points give no fit");
    return;
  }
  const fastfit::Counters before = fastfit::CountersOf(fastfit::Chosen());
  for (auto _ : state) {
    FitResult r = FitPoints(p.n, p.t, p.i);
    benchmark::DoNotOptimize(r);
  }
  CountExact(state, fastfit::Chosen(), before);
  state.SetLabel(fastfit::Name(fastfit::Chosen()));
}

void BM_Fit5(benchmark::State& state) { Fit(state, Five()); }
void BM_Fit20(benchmark::State& state) { Fit(state, Twenty()); }

BENCHMARK(BM_Fit5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fit20)->Unit(benchmark::kMicrosecond);

// Arguments: points (5 or 20), path (0 sse2, 1 avx2, 2 avx512).
void BM_FitPath(benchmark::State& state) {
  const PointSet p = state.range(0) == 5 ? Five() : Twenty();
  const fastfit::Path path = fastfit::kPaths[state.range(1)];
  state.SetLabel(fastfit::Name(path));
  if (!fastfit::Available(path)) {
    state.SkipWithError("not on this processor");
    return;
  }
  fastfit::FitPointsOn(path, p.n, p.t, p.i);
  const fastfit::Counters before = fastfit::CountersOf(path);
  for (auto _ : state) {
    FitResult r = fastfit::FitPointsOn(path, p.n, p.t, p.i);
    benchmark::DoNotOptimize(r);
  }
  CountExact(state, path, before);
}
BENCHMARK(BM_FitPath)->ArgsProduct({{5, 20}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// Twenty points whose durations differ from the fit before's in every
// fit: the first point alternates between 2 and 1 minutes, so no fit takes
// the sums of X of the one before it. As the program calls it.
void BM_Fit20NewDurations(benchmark::State& state) {
  PointSet p[2] = {Twenty(), Twenty()};
  p[1].t[1] = 1;
  const fastfit::Counters before = fastfit::CountersOf(fastfit::Chosen());
  int which = 0;
  for (auto _ : state) {
    FitResult r = FitPoints(p[which].n, p[which].t, p[which].i);
    benchmark::DoNotOptimize(r);
    which ^= 1;
  }
  CountExact(state, fastfit::Chosen(), before);
  const fastfit::Counters after = fastfit::CountersOf(fastfit::Chosen());
  state.counters["passes/fit"] = static_cast<double>(after.duration_passes - before.duration_passes) /
                                 static_cast<double>(after.fits - before.fits);
  state.SetLabel(fastfit::Name(fastfit::Chosen()));
}
BENCHMARK(BM_Fit20NewDurations)->Unit(benchmark::kMicrosecond);

// Every trial in extended precision, X(j) from the table, each trial's
// values copied out.
void BM_FitExtended(benchmark::State& state) {
  const PointSet p = state.range(0) == 5 ? Five() : Twenty();
  auto records = std::make_unique<TrialRecord[]>(kTrials);
  for (auto _ : state) {
    FitResult r = FitPointsRecorded(p.n, p.t, p.i, records.get());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FitExtended)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);

// The reference: every X(j) by logl in every trial, each trial's values
// copied out.
void BM_FitReference(benchmark::State& state) {
  const PointSet p = state.range(0) == 5 ? Five() : Twenty();
  auto records = std::make_unique<TrialRecord[]>(kTrials);
  for (auto _ : state) {
    FitResult r = reference::Fit(p, records.get());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FitReference)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace oska
