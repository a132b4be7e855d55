// The run driver: start-up, then one card at a time from unit 5. Every card
// is copied to the report before its kind is decided by fixed columns.
#include "program/driver.h"

#include <cstdint>
#include <string_view>

#include "program/deck.h"
#include "format/cards.h"
#include "format/deck_errors.h"
#include "format/deck_format.h"
#include "program/deck_error.h"
#include "program/dialogue.h"
#include "program/rain.h"
#include "program/report.h"
#include "runtime/lines.h"
#include "runtime/record.h"
#include "runtime/runtime.h"
#include "runtime/state.h"
#include "runtime/units.h"
#include "system/env.h"

namespace oska {
namespace {

// Statement numbers of the driver's reads and writes.
constexpr int kCallDialogue = 41;  // where unit OSKA calls unit PCOSKA
constexpr int kReadCard = 47;
constexpr int kCopyCard = 49;
constexpr int kReadE = 68;
constexpr int kReadB = 73;
constexpr int kReadD = 78;
constexpr int kReadPoint = 91;

std::string_view Card(const Deck& deck) { return {deck.CARD, kCardWidth}; }

// The run of a RUN card: the report of the deck's coefficients (EBD), or
// of the fit of its points (RAIN).
void RunCard(Deck& deck) {
  if (deck.METHOD == kMethodRain) FitCoefficients(deck);
  MakeReport(deck);
  EndRun(deck);
}

// The statement that reads the value fields of a card of this kind.
int ReadStatement(CardKind kind) {
  switch (kind) {
    case CardKind::kE: return kReadE;
    case CardKind::kB: return kReadB;
    case CardKind::kD: return kReadD;
    default: return kReadPoint;
  }
}

// A table of points given for a deck: its first card, of no kind, holds
// commas. One line on standard error says which program reads it.
void PointToOskaFit(std::string_view card) {
  if (card.find(',') == std::string_view::npos) return;
  constexpr std::string_view kHint =
      "oska: the deck's first card looks like a CSV table of points: oska-fit fits such a table "
      "and writes a deck of it (oska-fit --deck DECK TABLE)\n";
  System().Write(sys::kStderr, kHint.data(), static_cast<long>(kHint.size()));
}

}  // namespace

void CardLoop(Deck& deck) {
  for (bool first = true;; first = false) {
    if (!ReadLine(Unit5(), deck.CARD, kReadCard)) Stop();
    Write(kUnitOut, kCopyCard, kCardCopy, {Value(Card(deck))});

    const CardRead read = ReadCard(Card(deck), deck);
    switch (read.effect) {
      case CardEffect::kDone: break;
      case CardEffect::kEnd: Stop();
      case CardEffect::kRun: RunCard(deck); break;
      case CardEffect::kNoMethod: DeckError(Refusal::kNoMethod);
      case CardEffect::kBadField: IoError(ReadStatement(read.kind), read.error);
      case CardEffect::kTooManyPoints: DeckError(Refusal::kTooManyPoints);
      case CardEffect::kBadDuration: DeckError(Refusal::kBadDuration);
      case CardEffect::kNotRecognised:
        if (first) PointToOskaFit(Card(deck));
        DeckError(Refusal::kNotRecognised);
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
