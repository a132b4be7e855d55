// The least-squares fit beside the program's, on the same 20 points:
// BM_ProgramFit20 is the RAIN fit as oska-fit calls it (FitRain: the deck's
// rules, then 1000 trials), BM_LeastSquares20 the default fit of I (from the
// fit of ln I), BM_LeastSquaresLog20 the fit of ln I alone. BM_Table is
// oska-fit's whole work on a table of 20-point series held in memory (read,
// both fits, the figures and notes, the aligned table): items are series.
// BM_WriteSeries is the writing of one series' records as CSV or JSON.
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fit/rain_fit.h"
#include "lsq/lsq.h"
#include "oskafit/compare.h"
#include "oskafit/output.h"
#include "oskafit/series.h"
#include "system/env.h"

namespace oskafit {
namespace {

// Twenty durations, the standard ones among them, with intensities near
// I = 40 / (t + 8)**0.75 and a fixed scatter of up to 3 %, to two decimals.
const float kT[] = {2, 3, 4, 5, 6, 8, 10, 12, 15, 18, 20, 25, 30, 35, 40, 45, 50, 55, 58, 60};

std::vector<float> Intensities(int series) {
  std::vector<float> i;
  for (int j = 0; j < 20; ++j) {
    const double scatter = 1.0 + 0.03 * std::sin(1.7 * j + 0.3 * series);
    i.push_back(static_cast<float>(std::round(4000.0 / std::pow(kT[j] + 8.0, 0.75) * scatter) / 100));
  }
  return i;
}

void BM_ProgramFit20(benchmark::State& state) {
  const std::vector<float> i = Intensities(0);
  if (!oska::FitRain(kT, i).fitted()) state.SkipWithError("the points give no fit");
  for (auto _ : state) {
    oska::RainOutcome r = oska::FitRain(kT, i);
    benchmark::DoNotOptimize(r);
  }
}

void LeastSquares(benchmark::State& state, oska::lsq::Model model) {
  const std::vector<float> f = Intensities(0);
  const std::vector<double> t(std::begin(kT), std::end(kT)), i(f.begin(), f.end());
  oska::lsq::Options o;
  o.model = model;
  if (oska::lsq::FitCurve(t, i, o).status != oska::lsq::Status::kOk) state.SkipWithError("no fit");
  for (auto _ : state) {
    oska::lsq::Fit r = oska::lsq::FitCurve(t, i, o);
    benchmark::DoNotOptimize(r);
  }
}

void BM_LeastSquares20(benchmark::State& state) { LeastSquares(state, oska::lsq::Model::kIntensity); }
void BM_LeastSquaresLog20(benchmark::State& state) {
  LeastSquares(state, oska::lsq::Model::kLogIntensity);
}

BENCHMARK(BM_ProgramFit20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeastSquares20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeastSquaresLog20)->Unit(benchmark::kMicrosecond);

// A table of `n` series of 20 points, CR LF.
std::string Table(int n) {
  std::string s = "series,duration,intensity\r\n";
  char b[64];
  for (int k = 0; k < n; ++k) {
    const std::vector<float> i = Intensities(k);
    for (int j = 0; j < 20; ++j) {
      std::snprintf(b, sizeof b, "s%d,%g,%.2f\r\n", k, kT[j], i[j]);
      s += b;
    }
  }
  return s;
}

void BM_Table(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string table = Table(n);
  for (auto _ : state) {
    oska::sys::MemoryStream in(table, nullptr, 0);
    SeriesReader reader(in, Units::kInches);
    std::unique_ptr<Writer> w = MakeWriter(OutputOptions{});
    std::string out;
    Series s;
    int count = 0;
    while (reader.Next(s)) {
      w->Write(s, FitSeries(s, oska::lsq::Options{}), out);
      out.clear();
      ++count;
    }
    if (count != n) state.SkipWithError("series lost");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_Table)->Arg(100)->Unit(benchmark::kMillisecond);

// The writing alone: one 20-point series' two records (both fits, the
// band) in the given format, its fits made once beforehand; bytes a second
// are the output's.
void BM_WriteSeries(benchmark::State& state) {
  Series s;
  s.name = "s0";
  s.t.assign(std::begin(kT), std::end(kT));
  s.i = Intensities(0);
  const SeriesFits fits = FitSeries(s, oska::lsq::Options{});
  OutputOptions o;
  o.format = state.range(0) == 0 ? Format::kCsv : Format::kJson;
  std::unique_ptr<Writer> w = MakeWriter(o);
  std::string out;
  w->Write(s, fits, out);  // the CSV header, once
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    w->Write(s, fits, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_WriteSeries)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace oskafit
