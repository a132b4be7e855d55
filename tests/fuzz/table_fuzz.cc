// oska-fit's table reader and its series splitting on arbitrary bytes, each
// series it reads fitted both ways and written in every format (to memory)
// and in both decks, and each deck run through the program in memory.
// Checks that reading ends with the end or an error that names a place and
// says what is wrong; that every series has points of the kind the reader
// promises; that JSON is UTF-8 whatever the table held and no CSV cell of a
// name begins a formula or holds a control byte; and that every card of the
// decks fits its 80 columns and ends with CR LF, no coefficient field is
// empty or beyond single precision, and the program makes every run of the
// decks (no ABORT), the RAIN runs with the e, b and d that oska-fit gives.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "program/deck.h"
#include "program/driver.h"
#include "oskafit/compare.h"
#include "oskafit/deck.h"
#include "oskafit/numbers.h"
#include "oskafit/output.h"
#include "oskafit/series.h"
#include "oskafit/text.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "runtime/test_util.h"
#include "runtime/units.h"
#include "system/env.h"
#include "tests/fuzz/check.h"

namespace {

char report[4 << 20];

void CheckCards(const std::string& deck) {
  size_t start = 0;
  while (start < deck.size()) {
    const size_t end = deck.find("\r\n", start);
    Check(end != std::string::npos, "every card ends with CR LF");
    Check(end - start <= 80, "a card fits its 80 columns");
    const std::string_view card(deck.data() + start, end - start);
    if (card.size() >= 2 && (card[0] == 'E' || card[0] == 'B' || card[0] == 'D') && card[1] == '=') {
      const std::string_view field = card.substr(2, 8);
      Check(field.find_first_not_of(' ') != std::string_view::npos, "no coefficient field is empty");
      Check(std::isfinite(oskafit::ReadBack(field)), "a coefficient field reads back as a finite number");
    }
    start = end + 2;
  }
}

// The program on `deck`, in memory: its exit status and report.
int RunProgram(const std::string& deck, std::string_view& out_report) {
  oska::sys::MemoryStream in(deck, nullptr, 0);
  oska::sys::MemoryStream sink({}, report, sizeof report);
  oska::testutil::Capture capture(2);
  oska::Session session(oska::Settings{.message_file = ""});
  oska::ConnectUnit5(&in);
  oska::ConnectUnit6(&sink);
  int status = -1;
  try {
    oska::Deck fresh;
    oska::CardLoop(fresh);
  } catch (const oska::ProgramExit& end) {
    status = end.status;
  }
  oska::ConnectUnit6(nullptr);
  capture.Take();
  out_report = sink.Written();
  return status;
}

// The value printed after "NAME =" in the report from `at` on, trimmed.
std::string Printed(std::string_view rep, const char* name, size_t at) {
  const std::string key = std::string("\r\n") + name + " =";
  const size_t k = rep.find(key, at);
  if (k == std::string_view::npos) return "";
  size_t b = k + key.size();
  while (b < rep.size() && rep[b] == ' ') ++b;
  size_t e = b;
  while (e < rep.size() && rep[e] != '\r' && rep[e] != ' ') ++e;
  return std::string(rep.substr(b, e - b));
}

std::string Fixed(const char* fmt, float x) {
  char b[64];
  std::snprintf(b, sizeof b, fmt, static_cast<double>(x));
  return b;
}

// No name cell of oska-fit's CSV begins a formula or holds a control byte:
// the first field of every record after the header.
void CheckCsv(const std::string& csv) {
  size_t start = csv.find("\r\n");
  while (start != std::string::npos && start + 2 < csv.size()) {
    start += 2;
    const char c = csv[start] == '"' && start + 1 < csv.size() ? csv[start + 1] : csv[start];
    Check(std::string_view("=+-@").find(c) == std::string_view::npos, "no name in the CSV begins a formula");
    // Inside quotes a record may hold CR LF: the next record begins after
    // the quotes close.
    bool quoted = false;
    size_t k = start;
    for (; k < csv.size(); ++k) {
      if (csv[k] == '"') quoted = !quoted;
      if (!quoted && csv[k] == '\r') break;
      const unsigned char u = static_cast<unsigned char>(csv[k]);
      Check(u >= 32 && u != 127, "no control byte in a CSV record");
    }
    start = k < csv.size() ? k : std::string::npos;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: the units, the least-squares model and the EBD deck's
  // digits; the rest is the table.
  const bool mm = data[0] & 1;
  const bool in_log = data[0] & 2;
  const auto digits = data[0] & 4 ? oskafit::EbdDigits::kFull : oskafit::EbdDigits::kAsPrinted;
  std::string_view table(reinterpret_cast<const char*>(data + 1), size - 1);
  oska::sys::MemoryStream in(table, nullptr, 0);
  const oskafit::Units units = mm ? oskafit::Units::kMillimetres : oskafit::Units::kInches;
  oskafit::SeriesReader reader(in, units);
  oskafit::lsq::Options options;
  options.model = in_log ? oskafit::lsq::Model::kLogIntensity : oskafit::lsq::Model::kIntensity;
  std::unique_ptr<oskafit::Writer> writers[3];
  const oskafit::Format formats[3] = {oskafit::Format::kTable, oskafit::Format::kCsv, oskafit::Format::kJson};
  std::string outs[3];
  for (int k = 0; k < 3; ++k) {
    oskafit::OutputOptions o;
    o.format = formats[k];
    o.units = units;
    o.model = options.model;
    writers[k] = oskafit::MakeWriter(o);
    writers[k]->Begin(outs[k]);
  }
  std::string rain_deck, ebd_deck;
  std::vector<oskafit::SeriesFits> fitted;  // of the RAIN runs, in deck order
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
    const std::vector<std::string> held = oskafit::HoldAsDeck(s);
    oskafit::SeriesFits fits = oskafit::FitSeries(s, options);
    fits.notes.insert(fits.notes.end(), held.begin(), held.end());
    const std::string run = oskafit::RainRun(s, fits, fits.program.notes);
    rain_deck += run;
    if (run.find("\r\nRUN\r\n") != std::string::npos) fitted.push_back(fits);
    ebd_deck += oskafit::EbdRun(s, fits, "least squares", digits, fits.lsq.notes);
    for (int k = 0; k < 3; ++k) writers[k]->Write(s, fits, outs[k]);
  }
  if (series < 4) {
    const oskafit::InputError& e = reader.error();
    if (!e.message.empty()) Check(e.line >= 0 && e.column >= 0, "an error names its place");
  }
  for (int k = 0; k < 3; ++k) writers[k]->End(outs[k]);
  Check(oskafit::IsUtf8(outs[2]), "JSON is UTF-8");
  CheckCsv(outs[1]);

  rain_deck += oskafit::EndCard();
  ebd_deck += oskafit::EndCard();
  CheckCards(rain_deck);
  CheckCards(ebd_deck);
  std::string_view rep;
  Check(RunProgram(ebd_deck, rep) == 0, "the program makes every run of the EBD deck");
  Check(RunProgram(rain_deck, rep) == 0, "the program makes every run of the RAIN deck");
  size_t at = 0;
  for (const oskafit::SeriesFits& f : fitted) {
    at = rep.find("Method Specified = RAIN", at);
    Check(at != std::string_view::npos, "every RAIN run of the deck has its report");
    const oska::RainOutcome& r = f.program.outcome;
    // A value wider than the report's field prints as asterisks.
    auto same = [&](const char* name, const char* fmt, float x) {
      const std::string printed = Printed(rep, name, at), want = Fixed(fmt, x);
      return printed == want || (printed.find('*') != std::string::npos && want.size() > printed.size());
    };
    Check(same("e", "%.3f", r.e) && same("b", "%.1f", r.b) && same("d", "%.1f", r.d),
          "the program's e, b and d of the deck are oska-fit's");
    ++at;
  }
  return 0;
}
