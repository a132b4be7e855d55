// The frequency analysis at the sizes of a real station. BM_Station: 30
// years and 10 durations, 1000 resamples, every resample refitted for 6
// return periods and to each return period's equation (Gumbel and GEV by
// L-moments, and by maximum likelihood). BM_RecordMaxima: 30 years of a
// 5-minute record (3.2 million values, in memory) to the annual maxima of
// 10 durations; BM_RecordRead: the same record's CSV text read to times
// and depths as oska-idf reads it (the fields, the time, the number), with
// no maxima taken: the two side by side say what the windows cost beside
// reading. Items are values.
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "idf/annual_maxima.h"
#include "idf/idf.h"
#include "oskaidf/input.h"
#include "oskafit/csv.h"
#include "oskafit/numbers.h"
#include "system/env.h"

namespace oska::idf {
namespace {

const std::vector<int> kDurations(std::begin(kDefaultDurations), std::end(kDefaultDurations));

AnnualMaxima Station() {
  AnnualMaxima m;
  m.durations = kDurations;
  Random rng(7);
  for (int y = 0; y < 30; ++y) {
    m.years.push_back(1991 + y);
    double last = 0;
    for (int t : kDurations) {
      const double loc = 30 / std::pow(t + 8.0, 0.8) * t / 60;
      last = std::max(last, loc - 0.3 * loc * std::log(-std::log(rng.Uniform())));
      m.depth.push_back(last);
    }
  }
  return m;
}

void BM_Station(benchmark::State& state) {
  const AnnualMaxima m = Station();
  Options o;
  o.distribution = state.range(0) ? Distribution::kGev : Distribution::kGumbel;
  o.method = state.range(1) ? Method::kMaximumLikelihood : Method::kLMoments;
  o.bootstrap = 1000;
  for (auto _ : state) {
    Analysis a;
    std::string error;
    if (!Analyse(m, o, a, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(a.equations.back().e.hi);
  }
}
BENCHMARK(BM_Station)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

// Thirty years at 5 minutes: rain in a tenth of the intervals.
struct Record {
  std::vector<int64_t> t;
  std::vector<double> depth;
  std::string csv;
};

const Record& TheRecord() {
  static const Record r = [] {
    Record out;
    const int64_t first = MinuteOf(1991, 1, 1, 0, 0), last = MinuteOf(2021, 1, 1, 0, 0);
    Random rng(3);
    out.csv = "time,depth\n";
    for (int64_t m = first; m < last; m += 5) {
      const double d = rng.Uniform() < 0.1 ? std::round(-std::log(rng.Uniform()) * 5) / 100 : 0.0;
      out.t.push_back(m);
      out.depth.push_back(d);
      const CivilTime c = CivilOf(m);
      char line[40];
      std::snprintf(line, sizeof line, "%04d-%02d-%02dT%02d:%02d,%.2f\n", c.year, c.month, c.day, c.hour, c.minute, d);
      out.csv += line;
    }
    return out;
  }();
  return r;
}

void BM_RecordMaxima(benchmark::State& state) {
  const Record& r = TheRecord();
  for (auto _ : state) {
    MaximaBuilder b({kDurations, false, 1, kDefaultShare});
    for (size_t k = 0; k < r.t.size(); ++k) b.Add(r.t[k], r.depth[k]);
    AnnualMaxima m;
    RecordSummary s;
    if (!b.Finish(m, s)) state.SkipWithError(b.error().c_str());
    benchmark::DoNotOptimize(m.depth.back());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r.t.size()));
}
BENCHMARK(BM_RecordMaxima)->Unit(benchmark::kMillisecond);

void BM_RecordRead(benchmark::State& state) {
  const Record& r = TheRecord();
  for (auto _ : state) {
    sys::MemoryStream in(r.csv, nullptr, 0);
    oskafit::CsvReader csv(in);
    csv.Start();
    std::vector<oskafit::CsvField> row;
    csv.Next(row);
    double sum = 0;
    int64_t minute = 0;
    std::string why;
    while (csv.Next(row)) {
      float v = 0;
      oskaidf::ParseTime(row[0].text, minute, why);
      oskafit::ParseNumber(row[1].text, v, why);
      sum += v + static_cast<double>(minute & 1);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r.t.size()));
}
BENCHMARK(BM_RecordRead)->Unit(benchmark::kMillisecond);

void BM_RecordReadAndMaxima(benchmark::State& state) {
  const Record& r = TheRecord();
  for (auto _ : state) {
    sys::MemoryStream in(r.csv, nullptr, 0);
    AnnualMaxima m;
    RecordSummary s;
    oskaidf::InputError e;
    long last = 0;
    if (!oskaidf::ReadRecord(in, oskaidf::Units::kInches, {kDurations, false, 1, kDefaultShare}, m, s, last, e)) {
      state.SkipWithError(e.message.c_str());
    }
    benchmark::DoNotOptimize(m.depth.back());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r.t.size()));
}
BENCHMARK(BM_RecordReadAndMaxima)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace oska::idf
