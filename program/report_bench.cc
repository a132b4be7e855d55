// The record writer: a card echo and a table row walked from their layouts,
// edited and handed to unit 6. On a discarding stream the figures are the
// program's own work; on /dev/null they add the system write that every
// record costs (line control and text together), as in a real run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "program/deck.h"
#include "program/driver.h"
#include "format/report_format.h"
#include "program/report.h"
#include "runtime/record.h"
#include "runtime/units.h"
#include "system/env.h"

namespace oska {
namespace {

// Takes every byte and keeps only their count.
class DiscardStream : public sys::Stream {
 public:
  long Read(char*, long) override { return 0; }
  long Put(const char*, long n) override {
    bytes += n;
    return n;
  }
  long bytes = 0;
};

// Unit 6 on a discarding stream, or on /dev/null, for one benchmark.
class Unit6 {
 public:
  explicit Unit6(bool system) {
    if (system) {
      null_ = sys::FdStream(sys::Env::Default(), ::open("/dev/null", O_WRONLY));
      ConnectUnit6(&null_);
    } else {
      ConnectUnit6(&discard_);
    }
  }
  ~Unit6() {
    ConnectUnit6(nullptr);
    null_.Close();
  }
  long Bytes() const { return discard_.bytes; }

 private:
  DiscardStream discard_;
  sys::FdStream null_;
};

// A point card with a remark, blank-padded to 80 columns.
std::string_view Card(char (&card)[kCardWidth]) {
  constexpr std::string_view kText = "T=    15.0I=  4.3012  gauge 117";
  std::memset(card, ' ', sizeof card);
  std::memcpy(card, kText.data(), kText.size());
  return {card, kCardWidth};
}

void BM_CardEcho(benchmark::State& state) {
  Unit6 unit(state.range(0) != 0);
  char card[kCardWidth];
  std::string_view c = Card(card);
  for (auto _ : state) Write(kUnitOut, 49, kCardCopy, {Value(c)});
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "/dev/null" : "discard");
}
BENCHMARK(BM_CardEcho)->ArgName("system")->Arg(0)->Arg(1);

void BM_MatchedRow(benchmark::State& state) {
  Unit6 unit(state.range(0) != 0);
  float tc = 15.0f, calc = 4.33451f, given = 4.3012f, pct = 0.774f;
  for (auto _ : state) {
    Write(kUnitOut, 232, kMatchedRow, {Value(tc), Value(calc), Value(given), Value(pct)});
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "/dev/null" : "discard");
}
BENCHMARK(BM_MatchedRow)->ArgName("system")->Arg(0)->Arg(1);

void BM_PlainRow(benchmark::State& state) {
  Unit6 unit(false);
  float tc = 17.0f, calc = 4.09912f;
  for (auto _ : state) Write(kUnitOut, 235, kPlainRow, {Value(tc), Value(calc)});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainRow);

// The whole report of one RAIN run (its 60 rows and the lines around
// them, 60 powers), for scale.
void BM_WholeReport(benchmark::State& state) {
  const bool system = state.range(0) != 0;
  Deck deck;
  deck.METHOD = kMethodRain;
  deck.E = 0.563f;
  deck.B = 21.4f;
  deck.D = 3.8f;
  const float t[] = {5, 10, 15, 30, 60};
  const float i[] = {6.0f, 5.0f, 4.3f, 3.0f, 2.0f};
  deck.N = 5;
  for (int k = 0; k < 5; ++k) {
    deck.T[k + 1] = t[k];
    deck.I[k + 1] = i[k];
  }
  Unit6 unit(system);
  for (auto _ : state) MakeReport(deck);
  if (!system) {
    state.counters["bytes/report"] = static_cast<double>(unit.Bytes()) / state.iterations();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(system ? "/dev/null" : "discard");
}
BENCHMARK(BM_WholeReport)->ArgName("system")->Arg(0)->Arg(1);

}  // namespace
}  // namespace oska
