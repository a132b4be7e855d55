/*
 * Both entry points fill a Deck and hand it to Run, which points unit 6 at a memory stream, makes
 * the report and returns a copy of what was written.
 */
#include "python/report_run.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "program/deck.h"
#include "program/rain.h"
#include "program/report.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "runtime/units.h"
#include "system/env.h"

namespace oska::python {
namespace {

// Room for the longest report of a run: 78 records of at most 72 columns
// and their line control, with a wide margin.
constexpr size_t kReportRoom = 1 << 16;

RunReport Run(Deck& deck) {
  std::vector<char> room(kReportRoom);
  sys::MemoryStream out({}, room.data(), room.size());
  Session session(Settings{.message_file = ""});
  ConnectUnit6(&out);
  bool refused = false;
  try {
    // An EBD deck arrives with its coefficients, a RAIN deck with only its points, so that one is
    // fitted before the report.
    if (deck.METHOD == kMethodRain) FitCoefficients(deck);
    MakeReport(deck);
  } catch (const ProgramExit& end) {
    // A refused deck is a result for the caller; an exit with another status becomes an exception.
    if (end.status != kExitRefused) throw std::runtime_error("the report could not be written");
    refused = true;
  }
  std::string bytes(out.Written());
  ConnectUnit6(nullptr);
  return {refused, bytes};
}

}  // namespace

RunReport RainReport(const float* t, const float* i, int64_t n) {
  Deck deck;
  deck.METHOD = kMethodRain;
  deck.N = static_cast<int32_t>(n);
  for (int64_t j = 0; j < n; ++j) {
    // The deck's points count from 1: t[0] goes to T[1], t[n-1] to T[n].
    deck.T[j + 1] = t[j];
    deck.I[j + 1] = i[j];
  }
  return Run(deck);
}

RunReport EbdReport(float e, float b, float d) {
  Deck deck;
  deck.METHOD = kMethodEbd;
  deck.E = e;
  deck.B = b;
  deck.D = d;
  return Run(deck);
}

}  // namespace oska::python
