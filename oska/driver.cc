// The run driver: start-up, then one card at a time from unit 5. Every card
// is copied to the report before its kind is decided by fixed columns.
#include "oska/driver.h"

#include <cstdint>
#include <string_view>

#include "oska/deck.h"
#include "oska/deck_error.h"
#include "oska/dialogue.h"
#include "oska/rain.h"
#include "oska/report.h"
#include "runtime/lines.h"
#include "runtime/record.h"
#include "runtime/runtime.h"
#include "runtime/units.h"

namespace oska {
namespace {

// Statement numbers of the driver's reads and writes.
constexpr int kCallDialogue = 41;  // where unit OSKA calls unit PCOSKA
constexpr int kReadCard = 47;
constexpr int kCopyCard = 49;
constexpr int kReadE = 68;
constexpr int kReadB = 73;
constexpr int kReadD = 78;
constexpr int kTooManyPoints = 87;
constexpr int kReadPoint = 91;
constexpr int kBadDuration = 96;
constexpr int kNotRecognised = 105;
constexpr int kNoMethod = 114;

std::string_view Card(const Deck& deck) { return {deck.CARD, kCardWidth}; }

// True when the card holds `word` from column `column` on.
bool Columns(const Deck& deck, int column, std::string_view word) {
  return Card(deck).substr(column - 1, word.size()) == word;
}

// Columns 3-10 of an e, b or d card.
float ReadValue(const Deck& deck, int stmt) {
  int next;
  return ReadRealField(Card(deck), 3, 8, next, stmt);
}

// A whole number of minutes from 0 to 60; a value outside the 32-bit range
// has no whole part and never passes.
bool GoodDuration(float x) {
  bool in_range = x > -2147483649.0f && x < 2147483648.0f;
  if (!in_range || x != static_cast<float>(static_cast<int32_t>(x))) return false;
  return !(x > 60.0f) && !(x < 0.0f);
}

void PointCard(Deck& deck) {
  int32_t& N = deck.N;
  N = N + 1;
  if (N > kMaxPoints) DeckError(kTooManyPoints, {" Too Many Points - ABORT"});
  int next;
  deck.T[N] = ReadRealField(Card(deck), 3, 8, next, kReadPoint);
  deck.I[N] = ReadRealField(Card(deck), next + 2, 8, next, kReadPoint);
  if (!GoodDuration(deck.T[N])) {
    DeckError(kBadDuration, {" Durations must be >= 0 and <= 60 and",
                             " rounded to nearest minute - ABORT"});
  }
}

void RunCard(Deck& deck) {
  if (deck.METHOD == kMethodEbd) {
    MakeReport(deck);
  } else if (deck.METHOD == kMethodRain) {
    FitCoefficients(deck);
    MakeReport(deck);
  } else {
    DeckError(kNoMethod, {" No method specified - ABORT"});
  }
  deck.N = 0;
}

}  // namespace

void CardLoop(Deck& deck) {
  for (;;) {
    if (!ReadLine(Unit5(), deck.CARD, kReadCard)) Stop();
    Write(kUnitOut, kCopyCard, kCardCopy, {Value(Card(deck))});

    if (Columns(deck, 1, "END")) {
      Stop();
    } else if (deck.CARD[0] == '$') {
      // a comment: copied, nothing more
    } else if (Columns(deck, 1, "RUN")) {
      RunCard(deck);
    } else if (Columns(deck, 1, "EBD")) {
      deck.METHOD = kMethodEbd;
    } else if (Columns(deck, 1, "RAIN")) {
      deck.METHOD = kMethodRain;
    } else if (Columns(deck, 1, "E=")) {
      deck.E = ReadValue(deck, kReadE);
    } else if (Columns(deck, 1, "B=")) {
      deck.B = ReadValue(deck, kReadB);
    } else if (Columns(deck, 1, "D=")) {
      deck.D = ReadValue(deck, kReadD);
    } else if (Columns(deck, 1, "T=") && Columns(deck, 11, "I=")) {
      PointCard(deck);
    } else {
      DeckError(kNotRecognised, {" Preceeding Card not recognized - ABORT"});
    }
  }
}

void RunProgram(const char* deck_name, const char* report_name) {
  {
    // Both starts are the same unit in the error reports.
    UnitScope start("PCOSKA", kCallDialogue);
    if (deck_name == nullptr) {
      RunDialogue();
    } else {
      StartWithNames(deck_name, report_name);
    }
  }
  Deck deck;
  CardLoop(deck);
}

}  // namespace oska
