// oska-fit's table reader on arbitrary bytes, each series it reads fitted
// both ways and written in every format and both decks. Checks that reading
// ends with the end or an error that names a place and says what is wrong,
// that every series has points of the kind the reader promises, and that
// every card of the decks fits its 80 columns and ends with CR LF.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "oskafit/compare.h"
#include "oskafit/deck.h"
#include "oskafit/output.h"
#include "oskafit/series.h"
#include "system/env.h"
#include "tests/fuzz/check.h"

namespace {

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
  if (size < 1) return 0;
  // First byte: the units and the formats; the rest is the table.
  const bool mm = data[0] & 1;
  std::string_view table(reinterpret_cast<const char*>(data + 1), size - 1);
  oska::sys::MemoryStream in(table, nullptr, 0);
  oskafit::SeriesReader reader(in, mm ? oskafit::Units::kMillimetres : oskafit::Units::kInches);
  std::vector<std::unique_ptr<oskafit::Writer>> writers;
  for (oskafit::Format f : {oskafit::Format::kTable, oskafit::Format::kCsv, oskafit::Format::kJson}) {
    oskafit::OutputOptions o;
    o.format = f;
    o.units = mm ? oskafit::Units::kMillimetres : oskafit::Units::kInches;
    writers.push_back(oskafit::MakeWriter(o));
  }
  std::string out;
  for (auto& w : writers) w->Begin(out);
  oskafit::Series s;
  int series = 0;
  // Each series costs two fits: a few are enough to reach every writer.
  while (series < 4 && reader.Next(s)) {
    ++series;
    Check(!s.t.empty() && s.t.size() == s.i.size() && s.t.size() == s.lines.size(),
          "a series has points, each with its row");
    for (size_t k = 0; k < s.t.size(); ++k) {
      Check(s.t[k] >= 0 && std::isfinite(s.t[k]), "durations are finite and not negative");
      Check(std::isfinite(s.i[k]), "intensities are finite");
    }
    oskafit::SeriesFits fits = oskafit::FitSeries(s, {});
    std::string deck = oskafit::RainRun(s, fits, fits.program.notes) + oskafit::EndCard();
    CheckCards(deck);
    CheckCards(oskafit::EbdRun(s, fits, "least squares of I", oskafit::EbdDigits::kAsPrinted, fits.lsq.notes));
    for (auto& w : writers) w->Write(s, fits, out);
    out.clear();
  }
  if (series < 4) {
    const oskafit::InputError& e = reader.error();
    if (!e.message.empty()) Check(e.line >= 0 && e.column >= 0, "an error names its place");
  }
  for (auto& w : writers) w->End(out);
  return 0;
}
