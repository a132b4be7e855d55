// A whole deck through the driver, the report and the fit, with units 5 and
// 6 in memory. Checks that the run ends with one of the program's outcomes,
// that every card read is echoed in order, and that the report is made of
// whole records closed by the final line end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "program/deck.h"
#include "program/driver.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "runtime/test_util.h"
#include "runtime/units.h"
#include "system/env.h"
#include "tests/fuzz/check.h"

namespace {

char report[32 << 20];

// The cards of `deck` as the line rules cut them: CR LF ends a line, Ctrl-Z
// at the start of one ends the deck. Calls `card` with each complete line.
template <typename F>
void ForEachCard(std::string_view deck, F card) {
  size_t pos = 0;
  while (pos < deck.size() && deck[pos] != '\x1a') {
    size_t end = deck.find("\r\n", pos);
    if (end == std::string_view::npos || end - pos > 1024) return;
    if (!card(deck.substr(pos, end - pos))) return;
    pos = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view deck(reinterpret_cast<const char*>(data), size);
  oska::sys::MemoryStream in(deck, nullptr, 0);
  oska::sys::MemoryStream out({}, report, sizeof report);

  oska::testutil::Capture capture(2);
  oska::Session session(oska::Settings{.message_file = ""});
  oska::ConnectUnit5(&in);
  oska::ConnectUnit6(&out);
  int status = -1;
  try {
    oska::Deck fresh;
    oska::CardLoop(fresh);
  } catch (const oska::ProgramExit& end) {
    status = end.status;
  }
  oska::ConnectUnit6(nullptr);
  const std::string err = capture.Take();

  Check(status == 0 || status == 1 || status == 255,
        "the run ends by a stop, a deck error or a run-time error");
  if (status == 255) {
    Check(err.find("\r\nError at line ") != std::string_view::npos ||
              err.find("\r\nError in ") != std::string_view::npos,
          "a run-time error writes its report");
  }

  std::string_view rep = out.Written();
  if (status == 1) {
    Check(rep.size() >= 10 && rep.substr(rep.size() - 10) == " - ABORT\r\n",
          "a refused deck ends with its deck-error record and the final line end");
  }
  if (!rep.empty()) {
    Check(rep.size() >= 2 && rep.substr(rep.size() - 2) == "\r\n", "the report ends with a line end");
    Check(rep[0] == '\r' || rep[0] == '\f', "the report begins with line control");
  }

  // Every card read is echoed, in deck order, as CR LF and its 80 columns.
  // Where the echoes stop before the deck's last card, the last echoed card
  // must have stopped the program: an end card, a deck error or a run-time
  // error.
  size_t at = 0;
  int lines = 0, echoed = 0;
  std::string_view last;
  ForEachCard(deck, [&](std::string_view line) {
    ++lines;
    if (echoed + 1 < lines) return true;
    char echo[2 + 80];
    echo[0] = '\r';
    echo[1] = '\n';
    std::memset(echo + 2, ' ', 80);
    std::memcpy(echo + 2, line.data(), line.size() < 80 ? line.size() : 80);
    size_t found = rep.find(std::string_view(echo, sizeof echo), at);
    if (found == std::string_view::npos) return true;
    ++echoed;
    last = line;
    at = found + sizeof echo;
    return true;
  });
  if (echoed < lines) {
    bool end_card = last.substr(0, 3) == "END";
    bool aborted = rep.find(" - ABORT", at) != std::string_view::npos;
    Check(status == 255 || end_card || aborted, "the program reads on until something stops it");
  }
  return 0;
}
