// oska-idf's readers on arbitrary bytes: the table of annual maxima (long
// or wide) and the rainfall record, as the first byte chooses (bit 0 a
// record, bit 1 mm, bit 2 water years from October, bit 3 the GEV, bit 4
// maximum likelihood); what they read analysed with a few resamples and
// written in every format and both decks, in memory. Checks that reading
// ends with the end or an error that says what is wrong at a line of the
// input; that the maxima are years and durations ascending with depths
// that are not negative; that every quantile of an analysis is finite and
// inside its interval; that JSON and CSV are whole; and that every card of
// the decks fits its 80 columns and ends with CR LF.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "idf/idf.h"
#include "oskaidf/input.h"
#include "oskaidf/output.h"
#include "system/env.h"
#include "tests/fuzz/check.h"

namespace {

// Whether a NaN or an infinity stands as a value of the JSON text: the
// text outside its strings spells one (a refusal's own words, "(inf)", are
// inside a string and count for nothing).
bool HasBareNonFinite(const std::string& json) {
  std::string outside;
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
      outside += ' ';
    } else {
      outside += c;
    }
  }
  for (const char* word : {"nan", "NaN", "inf", "Inf"}) {
    if (outside.find(word) != std::string::npos) return true;
  }
  return false;
}

void CheckCards(const std::string& deck) {
  size_t start = 0;
  while (start < deck.size()) {
    const size_t end = deck.find("\r\n", start);
    Check(end != std::string::npos, "every card ends with CR LF");
    Check(end - start <= 80, "a card fits its 80 columns");
    start = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  oska::sys::MemoryStream in(text, nullptr, 0);
  const oskaidf::Units units = mode & 2 ? oskaidf::Units::kMillimetres : oskaidf::Units::kInches;
  oska::idf::AnnualMaxima maxima;
  oskaidf::InputError error;
  oskaidf::Context ctx;
  ctx.units = units;
  long last = 0;
  bool ok;
  if (mode & 1) {
    oska::idf::MaximaOptions mo;
    mo.durations = {5, 10, 15, 30, 60, 120, 1440};
    mo.drop_unfit = true;
    mo.first_month = mode & 4 ? 10 : 1;
    mo.min_share = 0.5;
    ctx.record = true;
    ok = oskaidf::ReadRecord(in, units, mo, maxima, ctx.summary, last, error);
  } else {
    ok = oskaidf::ReadMaxima(in, units, {}, maxima, last, error);
  }
  if (!ok) {
    Check(!error.message.empty(), "a refusal says what is wrong");
    Check(error.line >= 0 && error.column >= 0, "a refusal's place is a line and a column");
    return 0;
  }
  for (size_t j = 1; j < maxima.durations.size(); ++j) Check(maxima.durations[j] > maxima.durations[j - 1], "durations ascend");
  for (size_t y = 1; y < maxima.years.size(); ++y) Check(maxima.years[y] > maxima.years[y - 1], "years ascend");
  Check(maxima.depth.size() == maxima.years.size() * maxima.durations.size(), "a depth for every year and duration");
  for (double v : maxima.depth) Check(std::isnan(v) || (v >= 0 && std::isfinite(v)), "depths are not negative");

  oska::idf::Options o;
  o.distribution = mode & 8 ? oska::idf::Distribution::kGev : oska::idf::Distribution::kGumbel;
  o.method = mode & 16 ? oska::idf::Method::kMaximumLikelihood : oska::idf::Method::kLMoments;
  o.bootstrap = 8;
  o.return_periods = {2, 10, 100};
  oska::idf::Analysis a;
  std::string why;
  if (!oska::idf::Analyse(maxima, o, a, why)) {
    Check(!why.empty(), "a refused analysis says why");
    return 0;
  }
  for (const oska::idf::DurationResult& d : a.durations) {
    for (const oska::idf::QuantileResult& q : d.quantiles) {
      Check(std::isfinite(q.depth), "every quantile is finite");
      if (!std::isnan(q.depth_interval.lo)) {
        Check(q.depth_interval.lo <= q.depth_interval.hi, "an interval's ends are in order");
      }
    }
  }
  ctx.options = o;
  ctx.maxima = &maxima;
  for (const oska::idf::ReturnPeriodResult& e : a.equations) ctx.refusals.push_back(e.program.outcome.fitted() ? "" : "refused");
  std::vector<std::string> notes;
  CheckCards(oskaidf::RainDeck(a, ctx, notes));
  CheckCards(oskaidf::EbdDeck(a, ctx, notes));
  const std::string json = oskaidf::JsonText(a, ctx);
  Check(json.size() > 2 && json.front() == '{' && json.substr(json.size() - 2) == "}\n", "JSON is one object");
  Check(!HasBareNonFinite(json), "JSON holds no NaN or infinity");
  const std::string csv = oskaidf::CsvText(a, ctx);
  Check(csv.size() >= 2 && csv.substr(csv.size() - 2) == "\r\n", "CSV rows end with CR LF");
  oskaidf::TableText(a, ctx);
  oskaidf::IdfChartText(a, ctx);
  oskaidf::FrequencyChartTexts(a, ctx);
  return 0;
}
