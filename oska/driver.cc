// The run driver: start-up, then one card at a time from unit 5. Every card
// is copied to the report before its kind is decided by fixed columns.
#include "oska/driver.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "oska/deck.h"
#include "oska/deck_error.h"
#include "oska/dialogue.h"
#include "oska/fit.h"
#include "oska/records/lines.h"
#include "oska/records/record.h"
#include "oska/records/runtime.h"
#include "oska/records/units.h"
#include "oska/report.h"

namespace oska {
namespace {

// Statement numbers of the driver's reads and writes.
constexpr int kCallDialogue = 41;  // where OSKA calls PCOSKA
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

void SetHead(int k, std::string_view text) {
  std::memset(HEAD[k], ' ', kHeadWidth);
  std::memcpy(HEAD[k], text.data(), text.size());
}

// True when the card holds `word` from column `column` on.
bool Columns(int column, std::string_view word) {
  return std::string_view(CARD + column - 1, word.size()) == word;
}

std::string_view Card() { return {CARD, kCardWidth}; }

// Columns 3-10 of an e, b or d card.
float ReadValue(int stmt) {
  int next;
  return RDREAL(Card(), 3, 8, next, stmt);
}

// A whole number of minutes from 0 to 60; a value outside the 32-bit range
// has no whole part and never passes.
bool GoodDuration(float x) {
  bool in_range = x > -2147483649.0f && x < 2147483648.0f;
  if (!in_range || x != static_cast<float>(static_cast<int32_t>(x))) return false;
  return !(x > 60.0f) && !(x < 0.0f);
}

void PointCard() {
  N = N + 1;
  if (N > kMaxPoints) DeckError(kTooManyPoints, {" Too Many Points - ABORT"});
  int next;
  T[N] = RDREAL(Card(), 3, 8, next, kReadPoint);
  I[N] = RDREAL(Card(), next + 2, 8, next, kReadPoint);
  if (!GoodDuration(T[N])) {
    DeckError(kBadDuration, {" Durations must be >= 0 and <= 60 and",
                             " rounded to nearest minute - ABORT"});
  }
}

void RunCard() {
  if (METHOD == kMethodEbd) {
    MakeReport();
  } else if (METHOD == kMethodRain) {
    FitCoefficients();
    MakeReport();
  } else {
    DeckError(kNoMethod, {" No method specified - ABORT"});
  }
  N = 0;
}

}  // namespace

void CardLoop() {
  for (;;) {
    if (!RDLINE(Unit5(), CARD, kReadCard)) Stop();
    Write(kUnitOut, kCopyCard, kCardCopy, {Value(Card())});

    if (Columns(1, "END")) {
      Stop();
    } else if (CARD[0] == '$') {
      // a comment: copied, nothing more
    } else if (Columns(1, "RUN")) {
      RunCard();
    } else if (Columns(1, "EBD")) {
      METHOD = kMethodEbd;
    } else if (Columns(1, "RAIN")) {
      METHOD = kMethodRain;
    } else if (Columns(1, "E=")) {
      E = ReadValue(kReadE);
    } else if (Columns(1, "B=")) {
      B = ReadValue(kReadB);
    } else if (Columns(1, "D=")) {
      D = ReadValue(kReadD);
    } else if (Columns(1, "T=") && Columns(11, "I=")) {
      PointCard();
    } else {
      DeckError(kNotRecognised, {" Preceeding Card not recognized - ABORT"});
    }
  }
}

void SetUpData() {
  SetHead(1, "                Calculated               Given");
  SetHead(2, "Duration     Rainfall Intensity     Rainfall Intensity");
  SetHead(3, "(minutes)       (inches/hr)           (inches/hr)");
  for (int k = 1; k <= kMaxPoints; ++k) T[k] = I[k] = 0.0f;
}

void OSKA() {
  {
    UnitScope dialogue("PCOSKA", kCallDialogue);
    PCOSKA();
  }
  SetUpData();
  CardLoop();
}

}  // namespace oska
